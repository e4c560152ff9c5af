#pragma once
// The runnable host: a driver DLL for gta_sa.exe that loads TavrinUI.dll from its own folder and
// drives it the way the browser host does inside the game. It does only what has to happen inside
// the game's process and on its thread: it answers the plug-in's browser table and keeps the model
// of every browser, calls the plug-in's exports, sends real key events, and touches the game's
// memory and clock. What it does and sees leaves on standard output as events (events.cpp), and its
// commands come in on standard input (control_channel.cpp); gamehost/runner is the other end.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_api.h"

// ---- Events (events.cpp) ----------------------------------------------------------------------

// Milliseconds since the host started.
uint64_t hostMs();
// The wall clock in microseconds since 1970, as precisely as the system keeps it: the clock that
// Chromium's performance.timeOrigin and the runner's Date.now() count in too, so that a time here
// and one in a page can be compared (the ESC benchmark, scripts/bench_esc.js).
long long wallMicros();
// The frame the host is in (counted from 1 when the game window is up) and when its call of the
// plug-in's tick began (wallMicros).
extern uint64_t frameNumber;
extern long long tickStartedAt;
// The host's own time inside the plug-in's calls of its browser table during this tick, microseconds.
extern long long tableCallMicros;

// A JSON object, built field by field.
class JsonObject {
public:
    JsonObject& text(const char* key, const std::string& value);
    JsonObject& number(const char* key, long long value);
    JsonObject& flag(const char* key, bool value);
    JsonObject& json(const char* key, const std::string& value);  // a value that is JSON already
    std::string finish() const;

private:
    std::string fields;
};

// One line of the host's output: "@" and a JSON object whose "ev" names the event, e.g.
//   @{"ev":"view","change":"hidden","browser":{"name":"pause",...}}
// Every line the host writes is one of these; gamehost/runner/host-protocol.js reads them.
void sendEvent(const char* kind, const JsonObject& fields = JsonObject());

// The host is in trouble or the plug-in broke a rule of the host: the run has failed, and the exit
// code says so.
void reportError(const std::string& text);
extern bool runFailed;
// Reports game routine calls made since the last call (from the game simulation's record).
void followGameCalls();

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
// Browsers report ready when the browser side says their page has loaded ("ready"), not after
// readyDelayMs. Off again when the browser side ends.
extern bool readyFromPages;
extern HWND gameWindow;

// The plug-in's view of the host: the four-entry table it is handed.
extern HostApi hostApi;
bool secondEntryWasCalled();

// "hud", "loading", "pause", "minimap", "login", or a number (0x12345) for another server page.
bool browserIdByName(const std::string& name, uint32_t* id);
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
// A key as the runner sends it: the virtual-key code in decimal, "e" after it for an extended key
// ("27", "38e"). The runner owns the key names.
bool keyFromCode(const std::string& code, KeyCodes* out);
// A real key event through SendInput, named by its scan code.
void sendKeyEvent(const KeyCodes& key, bool down);
bool bringGameToFront();

// ---- Game window (game_window.cpp) ------------------------------------------------------------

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
// Runs the commands that have come in since the last frame.
void stepControlChannel();
// Set by "quit" and by WM_CLOSE: the main loop ends.
extern bool closeRequested;
