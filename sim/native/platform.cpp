// What the plug-in's shared code needs from Windows and from its Windows-only files, as the
// simulator provides it: the module runs on Node's one thread, so the bridge and keyboard threads
// are never started (Node feeds their work in through exports.cpp), locks have nothing to do, the
// game window is the simulated one, the log and the host's browser calls go to the Node side, and
// the pause page is the one the simulator serves.
#include <winsock2.h>
#include <bcrypt.h>

#include <cstring>
#include <string>

#include "bridge/bridge.h"
#include "core/game_window.h"
#include "core/host_api.h"
#include "core/page_secret.h"
#include "core/preferences.h"
#include "core/preferences_file.h"
#include "imports.h"
#include "input/keyboard.h"
#include "log/log_file.h"
#include "log/log_handoff.h"
#include "native/fault_guard.h"
#include "platform.h"
#include "screens/screens.h"

namespace {

// Handles that are never waited on for real: any non-null value will do.
HANDLE const STARTED_THREAD = reinterpret_cast<HANDLE>(1);
HWND const GAME_WINDOW = reinterpret_cast<HWND>(2);
const DWORD GAME_PROCESS_ID = 1;

std::string pausePageUrl = "http://127.0.0.1:47650/pause/index.html";
bool pausePageDeclaresSecret = true;
std::string pausePageUnreadableLine;
std::string logOriginShown;
std::string logOriginAlias;

} // namespace

// Windows, as far as the shared code uses it.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION*) {}
void LeaveCriticalSection(CRITICAL_SECTION*) {}
uint64_t GetTickCount64() { return (uint64_t)simNowMs(); }
DWORD GetLastError() { return 0; }
DWORD GetCurrentProcessId() { return GAME_PROCESS_ID; }
HMODULE GetModuleHandleW(const wchar_t*) { return reinterpret_cast<HMODULE>(0x400000); }
HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE, LPVOID, DWORD, DWORD* threadId) {
    if (threadId) *threadId = 0;
    return STARTED_THREAD;
}
DWORD WaitForSingleObject(HANDLE, DWORD) { return 0; }
BOOL CloseHandle(HANDLE) { return TRUE; }
BOOL PostThreadMessageW(DWORD, UINT, WPARAM, LPARAM) { return TRUE; }
BOOL PostMessageW(HWND window, UINT message, WPARAM, LPARAM) {
    if (window == GAME_WINDOW && message == WM_CLOSE) simCloseGame();
    return TRUE;
}
// The game has the keyboard: the simulator's pages are the pages over the game.
HWND GetForegroundWindow() { return GAME_WINDOW; }
DWORD GetWindowThreadProcessId(HWND, DWORD* processId) {
    if (processId) *processId = GAME_PROCESS_ID;
    return 1;
}
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }
// Key events from the browser carry no scan code, so this is never asked to translate one.
UINT MapVirtualKeyW(UINT, UINT) { return 0; }
void SecureZeroMemory(void* memory, size_t size) {
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(memory);
    while (size--) *bytes++ = 0;
}
NTSTATUS BCryptGenRandom(void*, unsigned char* buffer, DWORD size, DWORD) {
    simRandomBytes(buffer, size);
    return 0;
}

int shutdown(SOCKET, int) { return 0; }
int closesocket(SOCKET) { return 0; }

// The plug-in's threads: never started here.
DWORD WINAPI bridgeThreadMain(LPVOID) { return 0; }
DWORD WINAPI keyboardThreadMain(LPVOID) { return 0; }

// Nothing in the module can fault: the body always returns.
bool runGuarded(void (*body)(void*), void* context) {
    body(context);
    return true;
}

void findGameWindow(GameWindowSearch* search) {
    if (search->processId == GAME_PROCESS_ID) search->window = GAME_WINDOW;
}

// The log: every line goes to the Node side, which prints and keeps it.
void resetLogFile() {}
// Nothing here waits for the log: a deferred line goes out at once.
bool deferLogLine(const ShortLine& line) {
    logLine(std::string(line.text, line.length));
    return true;
}
void logLine(const std::string& message) {
    std::string line = message;
    std::string shown = " (origin=" + logOriginShown + ")";
    size_t at = line.rfind(shown);
    if (!logOriginAlias.empty() && at != std::string::npos && at + shown.size() == line.size())
        line.replace(at, shown.size(), " (origin=" + logOriginAlias + ")");
    simLogLine(line.data(), (uint32_t)line.size());
}

// The pause page is the simulator's own, served over HTTP; whether it declares the secret is read
// from the file by the Node side. File pages then follow the same rules as in the game.
PausePageLocation locatePausePage() {
    PausePageLocation page;
    page.url = pausePageUrl;
    page.isFile = true;
    page.declaresSecret = pausePageDeclaresSecret;
    page.unreadableSecretLine = pausePageUnreadableLine;
    return page;
}

// The player's preferences live as long as the simulated game: there is no file.
std::string systemLanguage() { return DEFAULT_LANGUAGE; }
void loadPreferences() {
    Preferences defaults;
    defaults.language = systemLanguage();
    setCurrentPreferences(defaults);
    logLine("[UI] Preferences: language=" + defaults.language + ", uiScale=" +
            std::to_string(defaults.uiScale) + " (defaults).");
}
bool savePreferences() { return true; }


void simSetLogOriginAlias(const std::string& shown, const std::string& origin) {
    logOriginShown = shown;
    logOriginAlias = origin;
}

void simSetPausePage(const std::string& url, bool declaresSecret, const std::string& unreadableLine) {
    pausePageUrl = url;
    pausePageDeclaresSecret = declaresSecret;
    pausePageUnreadableLine = unreadableLine;
}
