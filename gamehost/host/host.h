#pragma once
// The runnable host: a driver DLL for gta_sa.exe that loads TavrinUI.dll from its own folder and
// drives it the way the browser host does inside the game. It keeps a model of every browser,
// paints it in the game window, and prints everything it does and sees as a transcript. It is
// steered through a line-based control channel on standard input (see control_channel.cpp).

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_api.h"

// ---- Transcript (transcript.cpp) -------------------------------------------------------------

// Milliseconds since the host started.
uint64_t hostMs();
// One transcript line: "[   1234] tag message".
void say(const char* tag, const std::string& text);
std::string hexId(uint32_t id);

// Log lines of the plug-in, as read so far (without time stamps' CR LF).
extern std::vector<std::string> pluginLogLines;
// Reads what the plug-in appended to TavrinUI.log since the last call and prints it.
void followPluginLog();
// Prints game routine calls made since the last call (from the game simulation's record).
void followGameCalls();
std::string describeGameCall(int index);
bool isVideoModeQuery(int index);

// ---- Browser model (browser_model.cpp) --------------------------------------------------------

struct Browser {
    uint32_t id = 0;
    std::string url;
    bool server = false;     // announced by the server, not requested by the plug-in
    bool ready = false;      // cef_browser_created has been reported
    bool hidden = false;
    bool focused = false;
    uint64_t reportAt = 0;   // hostMs() at which the creation is reported; 0 once reported
    int32_t lastHiddenCall = -1;  // argument of the last setHidden, -1 before any
    int32_t lastFocusCall = -1;
};

extern std::vector<Browser> browsers;
extern uint64_t readyDelayMs;
// Browsers report ready when the browser side says their page has loaded ("!ready"), not after
// readyDelayMs. Off again when the browser side ends.
extern bool readyFromPages;
extern HWND gameWindow;

// The plug-in's view of the host: the four-entry table it is handed.
extern HostApi hostApi;
bool secondEntryWasCalled();

Browser* findBrowser(uint32_t id);
std::string browserName(uint32_t id);
// A server browser appears and the plug-in is told at once.
void announceServerBrowser(uint32_t id, int32_t status);
// Reports every requested browser whose delay has passed (cef_browser_created).
void reportDueBrowsers();
// The browser side says a page has loaded (status 0) or failed to load (another status).
bool reportPageLoaded(const std::string& name, int32_t status);
// The browser side has ended: browsers not yet reported, and later ones, report after the delay.
void fallBackToReadyDelay();
// Every browser, the lowest layer first (server pages, minimap, HUD, loading screen, pause menu).
std::vector<const Browser*> browsersInLayerOrder();
// The layers a player would see, bottom to top, one line each.
std::vector<std::string> screenModelLines();

// ---- The plug-in (host_main.cpp) --------------------------------------------------------------

struct PluginExports {
    HMODULE module = nullptr;
    void(__cdecl* initialize)(const HostApi*) = nullptr;
    void(__cdecl* mainloop)() = nullptr;
    void(__cdecl* browserCreated)(uint32_t, int32_t) = nullptr;
    void(__cdecl* connect)() = nullptr;
    void(__cdecl* disconnect)() = nullptr;
    void(__cdecl* dxreset)() = nullptr;
    void(__cdecl* quit)() = nullptr;
};
extern PluginExports plugin;

// Moves the plug-in's clock (its GetTickCount64) forward by this much from now on.
void skewPluginClock(uint64_t ms);

// ---- Keys (keys.cpp) --------------------------------------------------------------------------

struct KeyCodes {
    WORD vk = 0;
    WORD scan = 0;
    bool extended = false;
};
bool keyByName(const std::string& name, KeyCodes* out);
// A real key event through SendInput, named by its scan code.
void sendKeyEvent(const KeyCodes& key, bool down);
bool bringGameToFront();

// ---- Game window (game_window.cpp) ------------------------------------------------------------

// Names of the keys whose presses reached the game window (the plug-in's hook let them through).
extern std::vector<std::string> gameKeys;
HWND createGameWindow();
void showGameWindow();
void repaintGameWindow();
// The game's own menu (the byte the game sets while its menu is shown).
bool gameMenuActive();
void setGameMenuActive(bool active);
// The window shows this picture (a PNG of the real pages over the game, from the browser side)
// instead of its labelled layers; an empty path goes back to the layers.
void showPicture(const std::wstring& path);

// ---- Control channel (control_channel.cpp) ----------------------------------------------------

void startControlChannel();
// Runs queued commands; a command that waits stays current across frames.
void stepControlChannel();
// Set when an expectation failed; the exit code then reports it.
extern bool expectationFailed;
// Set by "quit" and by WM_CLOSE: the main loop ends.
extern bool closeRequested;
// Asks the bridge for its state document from inside the process (for printing).
std::string fetchStateDocument();
