// Real key presses: a key in a command becomes SendInput events carrying its scan code, with the
// game window in front, so they pass the plug-in's low-level hook like a player's keys. The runner
// names the keys; the host takes virtual-key codes.
#include "host.h"

#include <cstdlib>

bool keyFromCode(const std::string& code, KeyCodes* out) {
    char* end = nullptr;
    unsigned long vk = strtoul(code.c_str(), &end, 10);
    if (code.empty() || end == code.c_str() || vk == 0 || vk > 0xFE) return false;
    bool extended = *end == 'e';
    if (extended) end++;
    if (*end) return false;
    out->vk = static_cast<WORD>(vk);
    out->scan = static_cast<WORD>(MapVirtualKeyW(out->vk, MAPVK_VK_TO_VSC));
    out->extended = extended;
    return out->scan != 0;
}

void sendKeyEvent(const KeyCodes& key, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.vk;
    input.ki.wScan = key.scan;
    input.ki.dwFlags = KEYEVENTF_SCANCODE | (key.extended ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP);
    SendInput(1, &input, sizeof input);
}

bool bringGameToFront() {
    if (!gameWindow) return false;
    if (GetForegroundWindow() != gameWindow) {
        SetForegroundWindow(gameWindow);
        SetFocus(gameWindow);
    }
    return GetForegroundWindow() == gameWindow;
}
