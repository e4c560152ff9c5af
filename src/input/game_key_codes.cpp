// The game's key codes: letters and digits keep their character codes, Space and punctuation map to
// their characters, every other bindable key has a code from 1000 up.

#include "input/keyboard.h"

namespace {

struct GameKeyRow {
    uint8_t firstVk;
    uint8_t lastVk;
    int16_t firstCode;     // code of firstVk; the following keys of the row count up from it
    int16_t extendedCode;  // code when LLKHF_EXTENDED is set, 0 when the flag does not matter
};

// One row per key or run of keys. The flag matters only for the generic Enter, Ctrl and Alt codes:
// the left and right Ctrl, Alt and Shift have codes of their own.
const GameKeyRow GAME_KEY_TABLE[] = {
    {48, 57, 48, 0},       // 0 to 9
    {65, 90, 65, 0},       // A to Z
    {8, 8, 1042, 0},       // Backspace
    {9, 9, 1043, 0},       // Tab
    {13, 13, 1045, 1039},  // Enter, keypad Enter when extended
    {16, 16, 1048, 0},     // Shift
    {17, 17, 1049, 1050},  // Ctrl, right Ctrl when extended
    {18, 18, 1051, 1052},  // Alt, right Alt when extended
    {19, 19, 1041, 0},     // Pause
    {20, 20, 1044, 0},     // Caps Lock
    {27, 27, 1000, 0},     // Esc
    {32, 32, 32, 0},       // Space
    {33, 33, 1017, 0},     // Page Up
    {34, 34, 1018, 0},     // Page Down
    {35, 35, 1016, 0},     // End
    {36, 36, 1015, 0},     // Home
    {37, 37, 1021, 0},     // Left arrow
    {38, 38, 1019, 0},     // Up arrow
    {39, 39, 1022, 0},     // Right arrow
    {40, 40, 1020, 0},     // Down arrow
    {45, 45, 1013, 0},     // Insert
    {46, 46, 1014, 0},     // Delete
    {91, 91, 1053, 0},     // left Windows key
    {92, 92, 1054, 0},     // right Windows key
    {93, 93, 1055, 0},     // Applications key
    {96, 96, 1038, 0},     // keypad 0
    {97, 101, 1028, 0},    // keypad 1 to 5
    {102, 105, 1034, 0},   // keypad 6 to 9 (Num Lock sits at 1033 between them)
    {106, 106, 1024, 0},   // keypad *
    {107, 107, 1025, 0},   // keypad +
    {109, 109, 1026, 0},   // keypad -
    {110, 110, 1027, 0},   // keypad decimal point
    {111, 111, 1023, 0},   // keypad /
    {112, 123, 1001, 0},   // F1 to F12
    {144, 144, 1033, 0},   // Num Lock
    {145, 145, 1040, 0},   // Scroll Lock
    {160, 160, 1046, 0},   // left Shift
    {161, 161, 1047, 0},   // right Shift
    {162, 162, 1049, 0},   // left Ctrl
    {163, 163, 1050, 0},   // right Ctrl
    {164, 164, 1051, 0},   // left Alt
    {165, 165, 1052, 0},   // right Alt
    {186, 186, 59, 0},     // ; :
    {187, 187, 61, 0},     // = +
    {188, 188, 44, 0},     // , <
    {189, 189, 45, 0},     // - _
    {190, 190, 46, 0},     // . >
    {191, 191, 47, 0},     // / ?
    {192, 192, 96, 0},     // ` ~
    {219, 219, 91, 0},     // [ {
    {220, 220, 92, 0},     // backslash |
    {221, 221, 93, 0},     // ] }
    {222, 222, 39, 0},     // ' "
};

} // namespace

int32_t gameKeyCodeForVirtualKey(uint32_t vk, bool extended) {
    for (const GameKeyRow& row : GAME_KEY_TABLE) {
        if (vk < row.firstVk || vk > row.lastVk) continue;
        if (extended && row.extendedCode != 0) return row.extendedCode;
        return row.firstCode + int32_t(vk - row.firstVk);
    }
    return -1;
}

int32_t toGameKeyCode(const KBDLLHOOKSTRUCT* event) {
    if (!event) return -1;
    // The scan code names the physical key, so it wins over the virtual key when it translates.
    // Scan code 0 is no key at all (Wine maps it to a media key), so it is never translated.
    UINT vk = event->scanCode != 0 ? MapVirtualKeyW(event->scanCode, MAPVK_VSC_TO_VK_EX) : 0;
    if (vk == 0) vk = event->vkCode;
    return gameKeyCodeForVirtualKey(vk, (event->flags & LLKHF_EXTENDED) != 0);
}
