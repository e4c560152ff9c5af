/*
 * Maps each named setting to game memory and converts between the pages' integer values and the
 * game's stored values. applySetting finds the row by name. It converts the value with webToGame
 * and writes it through writeSetting. For the resolution mode it instead checks the index with
 * queryVideoMode and writes the index to two places. A successful write marks the settings dirty
 * with a time stamp, which flushSettingsSave uses. readSetting and gameToWeb run the other way for
 * the state document, and listResolutionOptions builds the list of sizes with duplicates removed,
 * sorted.
 */
#include "native/settings_catalogue.h"

#include <algorithm>

#include "core/clock.h"
#include "core/plugin_state.h"
#include "native/game_access.h"
#include "native/native.h"

// Row for row in the order of SETTING_NAMES; each row's name in its comment.
const SettingRow SETTINGS[SETTING_COUNT] = {
    {0xB6EC1C, GAME_FLOAT, CONVERT_PERCENT_FLOAT, 0.00475f, 0.00025f, {0, 0.0025f}},  // mouseSensitivity
    {0xBA6745, GAME_BYTE, CONVERT_BOOL, 0, 0, {0, 0}},  // invertY
    {0xC1CC02, GAME_BYTE, CONVERT_BOOL, 0, 0, {0, 0}},  // mouseSteer
    {0xC1CC03, GAME_BYTE, CONVERT_BOOL, 0, 0, {0, 0}},  // mouseFly
    {0xBA6784, GAME_INT32, CONVERT_BRIGHTNESS, 0, 0, {256, 0}},  // brightness
    {0xBA6788, GAME_FLOAT, CONVERT_PERCENT_FLOAT, 0.99999994f, 0.8f, {0, 1.2f}},  // drawDistance
    {0xBA6793, GAME_BYTE, CONVERT_BOOL, 0, 0, {0, 0}},  // widescreen
    {0xBA6794, GAME_BYTE, CONVERT_BOOL, 0, 0, {1, 0}},  // frameLimiter
    {0xBA6769, GAME_BYTE, CONVERT_BOOL, 0, 0, {1, 0}},  // hud
    {0xBA678C, GAME_BYTE, CONVERT_BOOL, 0, 0, {0, 0}},  // subtitles
    {0xBA676C, GAME_INT32, CONVERT_CLAMP_0_2, 0, 0, {0, 0}},  // radarMode
    {0xBA6797, GAME_BYTE, CONVERT_VOLUME, 0, 0, {64, 0}},  // sfxVolume
    {0xBA6798, GAME_BYTE, CONVERT_VOLUME, 0, 0, {64, 0}},  // musicVolume
    {0xBA6799, GAME_BYTE, CONVERT_BOOL, 0, 0, {1, 0}},  // radioEq
    {0xBA6795, GAME_BYTE, CONVERT_BOOL, 0, 0, {1, 0}},  // radioAuto
    {0xBA681C, GAME_INT32, CONVERT_MODE_INDEX, 0, 0, {0, 0}},  // resolutionMode
};

namespace {

// applySetting compares a volume row's address with this one to pick the sfx routine over the
// music one; it equals the sfxVolume row's address.
const uint32_t SFX_VOLUME_ADDRESS = 0xBA6797;

// Compares in 64 bits and narrows only a value already inside [low, high].
int32_t clampInt(int64_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : (int32_t)value;
}

// Web values are pinned to 0..100: 150 gives 100, -5 gives 0.
int32_t percent(int32_t web) {
    return clampInt(web, 0, 100);
}

// The row's type picks the write width. Byte rows keep only the low 8 bits of number, and any type
// other than float or byte is written as int32.
bool writeSetting(const SettingRow& row, GameValue value) {
    switch (row.type) {
    case GAME_FLOAT: return gameWriteFloat(row.address, value.real);
    case GAME_BYTE: return gameWriteByte(row.address, (uint8_t)value.number);
    default: return gameWriteInt32(row.address, value.number);
    }
}

} // namespace

GameValue webToGame(const SettingRow& row, int32_t web) {
    // Zeroed, so the member a row does not use stays 0.
    GameValue game = {0, 0.0f};
    switch (row.conversion) {
    // drawDistance row, web 50: t = 0.5, times 0.8 gives 0.4, plus 0.99999994 gives about 1.4.
    case CONVERT_PERCENT_FLOAT: {
        float t = (float)percent(web) / 100.0f;
        t = t * row.scale;
        game.real = t + row.offset;
        break;
    }
    case CONVERT_BOOL: game.number = web != 0 ? 1 : 0; break;
    // Web 50 gives 50 * 512 / 100 = 256.
    case CONVERT_BRIGHTNESS: game.number = clampInt(percent(web) * 512 / 100, 0, 512); break;
    case CONVERT_CLAMP_0_2: game.number = clampInt(web, 0, 2); break;
    // Rounds to nearest: web 50 gives (3200 + 50) / 100 = 32, web 1 gives 114 / 100 = 1.
    case CONVERT_VOLUME: game.number = (percent(web) * 64 + 50) / 100; break;
    // Passed through unchecked; applySetting checks mode indexes against the mode list before this
    // row is written.
    case CONVERT_MODE_INDEX: game.number = web; break;
    }
    return game;
}

int32_t gameToWeb(const SettingRow& row, GameValue game) {
    switch (row.conversion) {
    case CONVERT_PERCENT_FLOAT: {
        // Inverse of the write: a drawDistance of about 1.4 gives (1.4 - 0.99999994) / 0.8, about
        // 0.5, which rounds to 50.
        float t = (game.real - row.offset) / row.scale;
        // NaN compares false both ways and ends at 1, as "else at most 1" reads.
        if (t < 0.0f) t = 0.0f;
        else if (!(t <= 1.0f)) t = 1.0f;
        return (int32_t)(t * 100.0f + 0.5f);
    }
    case CONVERT_BOOL: return game.number != 0 ? 1 : 0;
    // The 64-bit product keeps large game values from overflowing before the clamp; 256 gives 50.
    case CONVERT_BRIGHTNESS: return clampInt((int64_t)game.number * 100 / 512, 0, 100);
    case CONVERT_CLAMP_0_2: return clampInt(game.number, 0, 2);
    // 32 gives 50 and 64 gives 100.
    case CONVERT_VOLUME: return clampInt((int64_t)game.number * 100 / 64, INT32_MIN, 100);
    case CONVERT_MODE_INDEX: return game.number;
    }
    // Reached only for a conversion outside the enum.
    return 0;
}

const SettingRow* findSetting(const std::string& name) {
    int index = settingIndex(name);
    // settingIndex gives a negative index for an unknown name, which becomes null here.
    return index < 0 ? nullptr : &SETTINGS[index];
}

const char* settingName(const SettingRow& row) {
    // The index comes from pointer difference, so row must be an element of SETTINGS itself, not a
    // copy.
    return SETTING_NAMES[&row - SETTINGS];
}

GameValue readSetting(const SettingRow& row) {
    // Starting from the fallback means a read that fails leaves the fallback in place.
    GameValue value = row.fallback;
    switch (row.type) {
    case GAME_FLOAT: gameReadFloat(row.address, value.real); break;
    case GAME_BYTE: {
        // The byte goes through a temporary so that only a successful read replaces number.
        uint8_t byte = (uint8_t)value.number;
        if (gameReadByte(row.address, byte)) value.number = byte;
        break;
    }
    default: gameReadInt32(row.address, value.number); break;
    }
    return value;
}

bool queryVideoMode(int32_t index, int32_t* width, int32_t* height) {
    int32_t count = 0;
    // A count outside 1..MAX_VIDEO_MODES rejects every index.
    if (!gameVideoModeCount(count) || count < 1 || count > MAX_VIDEO_MODES) return false;
    if (index < 0 || index >= count) return false;
    int32_t w = 0, h = 0;
    // The outputs are written only on success, so a caller's zeros stay on failure.
    if (!gameVideoModeInfo(index, w, h)) return false;
    *width = w;
    *height = h;
    return true;
}

std::vector<ResolutionOption> listResolutionOptions(int32_t currentMode) {
    std::vector<ResolutionOption> options;
    int32_t count = 0;
    // Returns an empty list when unsupported or when the mode count is out of range.
    if (!native.nativeSupported || !gameVideoModeCount(count) || count < 1 || count > MAX_VIDEO_MODES) return options;
    for (int32_t i = 0; i < count; ++i) {
        int32_t width = 0, height = 0;
        if (!native.nativeSupported || !queryVideoMode(i, &width, &height)) continue;
        // Modes smaller than 640 x 480 are left out.
        if (width < MIN_MODE_WIDTH || height < MIN_MODE_HEIGHT) continue;
        auto same = std::find_if(options.begin(), options.end(),
                                 [&](const ResolutionOption& o) { return o.width == width && o.height == height; });
        if (same != options.end()) {
            // For a repeated size, the first index seen is kept unless the current mode is the
            // later one: if modes 3 and 7 are both 1024 x 768 and 7 is current, the option carries
            // 7.
            if (i == currentMode) same->mode = i;
        } else {
            options.push_back({i, width, height});
        }
    }
    // Width first, then height: 800 x 600 before 1024 x 600 before 1024 x 768.
    std::stable_sort(options.begin(), options.end(), [](const ResolutionOption& a, const ResolutionOption& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    return options;
}

// Returns false when unsupported, for an unknown name, for a rejected mode index, or when a write
// fails.
bool applySetting(const std::string& name, int32_t value) {
    if (!native.nativeSupported) return false;
    const SettingRow* row = findSetting(name);
    if (!row) return false;

    bool ok;
    if (row->conversion == CONVERT_MODE_INDEX) {
        int32_t width = 0, height = 0;
        // Only indexes that listResolutionOptions could also offer, at least 640 x 480, are
        // accepted.
        if (!queryVideoMode(value, &width, &height) || width < MIN_MODE_WIDTH || height < MIN_MODE_HEIGHT)
            return false;
        // Both writes are attempted even if the first fails; the result is true only when both
        // succeed.
        bool first = gameWriteInt32(row->address, value);
        bool second = gameWriteInt32(RESOLUTION_MODE_SHADOW, value);
        ok = first && second;
    } else {
        GameValue game = webToGame(*row, value);
        ok = writeSetting(*row, game);
        // The volume takes effect through the game's own routine; its fault does not change the result.
        if (row->conversion == CONVERT_VOLUME) {
            if (row->address == SFX_VOLUME_ADDRESS) gameApplySfxVolume((uint8_t)game.number);
            else gameApplyMusicVolume((uint8_t)game.number);
        }
    }
    if (ok) {
        // Every successful change restarts flushSettingsSave's wait from this tick.
        native.settingsDirty = true;
        native.settingsDirtyTick = tickNow();
    }
    return ok;
}
