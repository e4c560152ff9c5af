#pragma once
// The plug-in's own pages: where they are, when their browsers are created, the pause menu and the loading screen.

#include <cstdint>
#include <string>

std::string pauseMenuUrl();

void createLoadingBrowser();
void createPauseBrowser();
void createHudBrowser();
// Body of the cef_browser_created export.
void handleBrowserCreated(uint32_t id, int32_t status);

void openPauseMenu();
void closePauseMenu();
void handleEscRequest();

void requestLoadingHide();
void maintainLoadingScreen(uint64_t now);
