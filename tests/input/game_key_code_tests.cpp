#include <doctest.h>

#include <cstdint>
#include <initializer_list>

#include "input/keyboard.h"

namespace {

struct ExpectedRow {
    uint32_t firstVk;
    uint32_t lastVk;
    int32_t firstCode;  // the keys of a run count up from it
};

// The game's codes, written out independently of the plug-in's table.
const ExpectedRow EXPECTED_CODES[] = {
    {48, 57, 48},     {65, 90, 65},     {8, 8, 1042},     {9, 9, 1043},     {13, 13, 1045},   {16, 16, 1048},
    {17, 17, 1049},   {18, 18, 1051},   {19, 19, 1041},   {20, 20, 1044},   {27, 27, 1000},   {32, 32, 32},
    {33, 33, 1017},   {34, 34, 1018},   {35, 35, 1016},   {36, 36, 1015},   {37, 37, 1021},   {38, 38, 1019},
    {39, 39, 1022},   {40, 40, 1020},   {45, 45, 1013},   {46, 46, 1014},   {91, 91, 1053},   {92, 92, 1054},
    {93, 93, 1055},   {96, 96, 1038},   {97, 101, 1028},  {102, 105, 1034}, {106, 106, 1024}, {107, 107, 1025},
    {109, 109, 1026}, {110, 110, 1027}, {111, 111, 1023}, {112, 123, 1001}, {144, 144, 1033}, {145, 145, 1040},
    {160, 160, 1046}, {161, 161, 1047}, {162, 162, 1049}, {163, 163, 1050}, {164, 164, 1051}, {165, 165, 1052},
    {186, 186, 59},   {187, 187, 61},   {188, 188, 44},   {189, 189, 45},   {190, 190, 46},   {191, 191, 47},
    {192, 192, 96},   {219, 219, 91},   {220, 220, 92},   {221, 221, 93},   {222, 222, 39},
};

int32_t expectedCode(uint32_t vk, bool extended) {
    if (extended && vk == 13) return 1039;  // keypad Enter
    if (extended && vk == 17) return 1050;  // right Ctrl
    if (extended && vk == 18) return 1052;  // right Alt
    for (const ExpectedRow& row : EXPECTED_CODES)
        if (vk >= row.firstVk && vk <= row.lastVk) return row.firstCode + int32_t(vk - row.firstVk);
    return -1;
}

int32_t codeOf(uint32_t vk, uint32_t scan, bool extended) {
    KBDLLHOOKSTRUCT event = {};
    event.vkCode = vk;
    event.scanCode = scan;
    event.flags = extended ? LLKHF_EXTENDED : 0;
    return toGameKeyCode(&event);
}

} // namespace

TEST_CASE("every virtual key gives its game code, -1 outside the table, the flag only for Enter, Ctrl and Alt") {
    // With scan code 0 nothing is translated and the event's own virtual key decides.
    int mapped = 0;
    for (uint32_t vk = 0; vk < 256; ++vk) {
        for (bool extended : {false, true}) {
            INFO("vk=" << vk << " extended=" << extended);
            CHECK(codeOf(vk, 0, extended) == expectedCode(vk, extended));
        }
        if (expectedCode(vk, false) >= 0) ++mapped;
    }
    CHECK(mapped == 10 + 26 + 69);  // digits, letters and the 69 other keys of the table
    CHECK(codeOf(0x1234, 0, false) == -1);
    CHECK(codeOf(0xFFFFFFFF, 0, true) == -1);
}

TEST_CASE("the scan code names the key whenever it translates") {
    REQUIRE(MapVirtualKeyW(0x1D, MAPVK_VSC_TO_VK_EX) == VK_LCONTROL);
    REQUIRE(MapVirtualKeyW(0x38, MAPVK_VSC_TO_VK_EX) == VK_LMENU);
    // Left Ctrl and Alt have codes of their own: the extended flag does not turn them right.
    for (bool extended : {false, true}) {
        CHECK(codeOf(VK_CONTROL, 0x1D, extended) == 1049);
        CHECK(codeOf(VK_MENU, 0x38, extended) == 1051);
    }
    CHECK(codeOf(VK_RETURN, 0x1C, false) == 1045);
    CHECK(codeOf(VK_RETURN, 0x1C, true) == 1039);
    CHECK(codeOf(0, 0x3F, false) == 1005);    // F5 by its scan code alone
    CHECK(codeOf('B', 0x1E, false) == 'A');   // the translation wins over a different virtual key
    CHECK(codeOf(108, 0x1E, false) == 'A');
}

TEST_CASE("a scan code without translation falls back to the event's virtual key") {
    CHECK(codeOf('Q', 0, false) == 'Q');
    CHECK(codeOf(VK_F5, 0, false) == 1005);
    CHECK(codeOf(108, 0, false) == -1);

    uint32_t untranslated = 0;
    for (uint32_t scan = 1; scan < 256 && !untranslated; ++scan)
        if (MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX) == 0) untranslated = scan;
    REQUIRE(untranslated != 0);
    CHECK(codeOf('Q', untranslated, false) == 'Q');
    CHECK(codeOf(VK_RETURN, untranslated, true) == 1039);

    CHECK(toGameKeyCode(nullptr) == -1);
}
