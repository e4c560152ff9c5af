// Real key presses: a key named in a command becomes SendInput events carrying its scan code, with
// the game window in front, so they pass the plug-in's low-level hook like a player's keys.
#include "host.h"

#include <cctype>

namespace {

struct NamedKey {
    const char* name;
    WORD vk;
    bool extended;
};

const NamedKey NAMED_KEYS[] = {
    {"ESC", VK_ESCAPE, false},     {"ESCAPE", VK_ESCAPE, false}, {"ENTER", VK_RETURN, false},
    {"SPACE", VK_SPACE, false},    {"TAB", VK_TAB, false},       {"BACKSPACE", VK_BACK, false},
    {"LSHIFT", VK_LSHIFT, false},  {"RSHIFT", VK_RSHIFT, false}, {"LCTRL", VK_LCONTROL, false},
    {"RCTRL", VK_RCONTROL, true},  {"LALT", VK_LMENU, false},    {"RALT", VK_RMENU, true},
    {"UP", VK_UP, true},           {"DOWN", VK_DOWN, true},      {"LEFT", VK_LEFT, true},
    {"RIGHT", VK_RIGHT, true},     {"INSERT", VK_INSERT, true},  {"DELETE", VK_DELETE, true},
    {"HOME", VK_HOME, true},       {"END", VK_END, true},        {"PAGEUP", VK_PRIOR, true},
    {"PAGEDOWN", VK_NEXT, true},   {"CAPSLOCK", VK_CAPITAL, false},
    {"F1", VK_F1, false},          {"F2", VK_F2, false},         {"F3", VK_F3, false},
    {"F4", VK_F4, false},          {"F5", VK_F5, false},         {"F6", VK_F6, false},
    {"F7", VK_F7, false},          {"F8", VK_F8, false},         {"F9", VK_F9, false},
    {"F10", VK_F10, false},        {"F11", VK_F11, false},       {"F12", VK_F12, false},
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool keyByName(const std::string& name, KeyCodes* out) {
    std::string key = upper(name);
    WORD vk = 0;
    bool extended = false;
    if (key.size() == 1 && (isalnum(static_cast<unsigned char>(key[0])))) {
        vk = static_cast<WORD>(key[0]);
    } else {
        for (const NamedKey& named : NAMED_KEYS)
            if (key == named.name) {
                vk = named.vk;
                extended = named.extended;
            }
    }
    if (!vk) return false;
    out->vk = vk;
    out->scan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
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
