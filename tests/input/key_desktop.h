#pragma once
// A desktop for tests of the keyboard hook: the plug-in started with its real hook, a visible
// game-class window of this process in front that records the key messages it receives, and real
// key events sent through SendInput.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct KeyMessage {
    UINT message;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
    WPARAM vk;
    bool operator==(const KeyMessage& other) const { return message == other.message && vk == other.vk; }
};

// Pumps this thread's messages until the condition holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

// One real key event. With KEYEVENTF_SCANCODE in flags the scan code names the key.
void sendKey(WORD vk, bool down, WORD scan = 0, DWORD flags = 0);
void pressKey(WORD vk, WORD scan = 0, DWORD flags = 0);

// The window is made once and kept for the whole run.
struct HookedGame {
    HWND window = nullptr;
    bool ready = false;  // hook installed and the window in front with the focus

    HookedGame();
    ~HookedGame();

    // Brings the window back to the front (after another process took it).
    bool bringToFront();
    // Key messages the window received since the last clear.
    std::vector<KeyMessage> received() const;
    void clearReceived();
    // Sends a key that no capture or ESC rule touches and waits until the window has it, so every
    // key sent before it has been through the hook. Its own messages are not kept.
    bool settle();
};

// Log lines of one tag, e.g. "[CAPTURE]", in order.
std::vector<std::string> taggedLogLines(const std::string& tag);
