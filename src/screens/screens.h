#pragma once
// The plug-in's own pages: where they are, when their browsers are created, the pause menu and the loading screen.

#include <cstdint>
#include <string>

// Least time between two accepted ESC requests.
const uint64_t ESC_DEBOUNCE_MS = 200;

// Pause page address: a "file:///" URL of the first local page file below the game's folder, else the
// host-served page. Probes anew on every call.
std::string pauseMenuUrl();
// The same probe below a given folder (wide text, no trailing separator).
std::string pauseMenuUrlIn(const std::wstring& directory);
struct PausePageLocation {
    std::string url;              // never with the secret
    bool isFile = false;          // false: the host-served page
    bool declaresSecret = false;  // the file declares the secret line, or names it in a way not read
    std::string unreadableSecretLine;  // what named the line but could not be read as it; empty if none
};
// The same probe, and whether the page found declares that it sends the run's secret back. A
// missing or odd (not a disk file) file does not declare; one too large to read whole does.
PausePageLocation locatePausePage();
PausePageLocation locatePausePageIn(const std::wstring& directory);
// How the bridge takes file:/// pages follows the pause page: one that declares gets the secret and
// file pages need it; one that does not keeps file pages open; with the host's page none gets in.
// Logs the rule at start and whenever it changes.
void takeFilePageAccessFrom(const PausePageLocation& page, bool atStart);
// Copies "A-Z a-z 0-9 - . / : _ ~" and writes every other byte as "%XX" (upper-case hex).
std::string percentEncode(const std::string& text);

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
