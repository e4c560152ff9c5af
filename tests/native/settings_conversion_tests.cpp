/*
 * Checks the settings catalogue's conversions between page values and stored game values.
 * webToGame clamps and scales a page value into a GameValue, and gameToWeb turns a GameValue back
 * into what the document reports. Table rows trace each setting both ways, and odd raw contents
 * check that reports are clamped. The two float settings are checked bit for bit and round-tripped
 * over every percent, and findSetting is checked for exact-name lookup.
 */
#include <doctest.h>

#include <cstring>
#include <string>

#include "native/settings_catalogue.h"

namespace {

// REQUIRE stops the case on an unknown name instead of dereferencing null.
const SettingRow& row(const char* name) {
    const SettingRow* found = findSetting(name);
    REQUIRE(found != nullptr);
    return *found;
}

// Returns the raw bit pattern, so comparisons catch a difference in the last bit that == with
// Approx would let pass.
uint32_t floatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

TEST_CASE("web values become game values and back") {
    // Each row gives the page input, the stored number and the value reported back. For example,
    // sfxVolume 2 is stored as 1 (1.28 truncated) and reported as 1, and brightness 1 is stored as
    // 5 and reported as 0.
    struct Row { const char* name; int32_t web; int32_t game; int32_t reported; };
    const Row rows[] = {
        {"sfxVolume", 100, 64, 100}, {"sfxVolume", 50, 32, 50},  {"sfxVolume", 2, 1, 1},
        {"sfxVolume", 150, 64, 100}, {"sfxVolume", -5, 0, 0},    {"musicVolume", 75, 48, 75},
        {"brightness", 50, 256, 50}, {"brightness", 1, 5, 0},    {"brightness", 100, 512, 100},
        {"brightness", 101, 512, 100}, {"invertY", 7, 1, 1},     {"hud", 0, 0, 0},
        {"hud", -1, 1, 1},           {"radarMode", 5, 2, 2},     {"radarMode", -1, 0, 0},
        {"radarMode", 1, 1, 1},      {"resolutionMode", 7, 7, 7},
    };
    for (const Row& r : rows) {
        // CAPTURE makes a failing check print the row's name and input.
        CAPTURE(r.name);
        CAPTURE(r.web);
        GameValue game = webToGame(row(r.name), r.web);
        CHECK(game.number == r.game);
        CHECK(gameToWeb(row(r.name), game) == r.reported);
    }
}

TEST_CASE("reported values of odd game contents are clamped") {
    // Reports stay in 0..100 even for INT32_MAX and negative contents. GameValue holds the integer
    // first and the float second.
    CHECK(gameToWeb(row("brightness"), {2048, 0}) == 100);
    CHECK(gameToWeb(row("brightness"), {-512, 0}) == 0);
    CHECK(gameToWeb(row("brightness"), {INT32_MAX, 0}) == 100);
    CHECK(gameToWeb(row("sfxVolume"), {255, 0}) == 100);
    CHECK(gameToWeb(row("radarMode"), {-9, 0}) == 0);
    CHECK(gameToWeb(row("invertY"), {200, 0}) == 1);
    CHECK(gameToWeb(row("mouseSensitivity"), {0, 1.0f}) == 100);
    CHECK(gameToWeb(row("mouseSensitivity"), {0, -1.0f}) == 0);
    CHECK(gameToWeb(row("drawDistance"), {0, 0.5f}) == 0);
    // The fallbacks as the document reports them.
    CHECK(gameToWeb(row("mouseSensitivity"), row("mouseSensitivity").fallback) == 47);
    CHECK(gameToWeb(row("drawDistance"), row("drawDistance").fallback) == 40);
    CHECK(gameToWeb(row("brightness"), row("brightness").fallback) == 50);
    CHECK(gameToWeb(row("sfxVolume"), row("sfxVolume").fallback) == 100);
}

TEST_CASE("mouse sensitivity and draw distance: single precision, every percent reported back as itself") {
    CHECK(floatBits(webToGame(row("mouseSensitivity"), 0).real) == floatBits(0.00025f));
    CHECK(floatBits(webToGame(row("mouseSensitivity"), 100).real) == floatBits(0.005f));
    CHECK(floatBits(webToGame(row("drawDistance"), 0).real) == floatBits(0.8f));
    CHECK(webToGame(row("drawDistance"), 100).real == doctest::Approx(1.8f));
    // Page values are clamped to 0..100 before scaling.
    CHECK(webToGame(row("mouseSensitivity"), -3).real == webToGame(row("mouseSensitivity"), 0).real);
    CHECK(webToGame(row("drawDistance"), 300).real == webToGame(row("drawDistance"), 100).real);
    // Every percent from 0 to 100 must survive the trip to single precision and back unchanged.
    for (const char* name : {"mouseSensitivity", "drawDistance"}) {
        for (int32_t p = 0; p <= 100; ++p) {
            CAPTURE(name);
            CAPTURE(p);
            CHECK(gameToWeb(row(name), webToGame(row(name), p)) == p);
        }
    }
}

TEST_CASE("setting names match exactly") {
    CHECK(findSetting("sfxVolume") != nullptr);
    CHECK(findSetting("sfxvolume") == nullptr);
    CHECK(findSetting("SfxVolume") == nullptr);
    CHECK(findSetting("") == nullptr);
    CHECK(findSetting("nosuch") == nullptr);
    // Five characters with an embedded NUL: the lookup compares the full length, so this does not
    // match "hud".
    CHECK(findSetting(std::string("hud\0x", 5)) == nullptr);
}
