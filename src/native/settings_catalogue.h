#pragma once
// The game settings the pause menu changes by name: where each lives in game memory, its
// type there, how a web value (an int) becomes the game's value and back, and its fallback. The
// names themselves are core's (core/setting_names.h), so that the bridge knows them without the game.

#include <cstdint>
#include <string>
#include <vector>

#include "core/setting_names.h"

enum GameType { GAME_INT32, GAME_FLOAT, GAME_BYTE };

enum Conversion {
    CONVERT_PERCENT_FLOAT,  // percent p, written as p / 100 * scale + offset
    CONVERT_BOOL,           // byte 1 for any non-zero web value
    CONVERT_BRIGHTNESS,     // percent, 0..512 in the game
    CONVERT_CLAMP_0_2,      // radar mode
    CONVERT_VOLUME,         // percent, 0..64 in the game, then the row's apply routine
    CONVERT_MODE_INDEX,     // video-mode index, tested against the mode list
};

// A value as the game stores it: `number` for int32 and byte rows, `real` for float rows.
struct GameValue {
    int32_t number;
    float real;
};

struct SettingRow {
    uint32_t address;
    GameType type;
    Conversion conversion;
    float scale;   // CONVERT_PERCENT_FLOAT only
    float offset;  // CONVERT_PERCENT_FLOAT only
    GameValue fallback;
};

// SETTINGS[i] is the setting named SETTING_NAMES[i].
extern const SettingRow SETTINGS[SETTING_COUNT];

// Second place the resolution mode is written to.
const uint32_t RESOLUTION_MODE_SHADOW = 0xBA6820;
const int32_t MAX_VIDEO_MODES = 512;
const int32_t MIN_MODE_WIDTH = 640;
const int32_t MIN_MODE_HEIGHT = 480;

struct ResolutionOption {
    int32_t mode;
    int32_t width;
    int32_t height;
};

// Pure conversions, in single precision in the order written.
GameValue webToGame(const SettingRow& row, int32_t web);
int32_t gameToWeb(const SettingRow& row, GameValue game);

const SettingRow* findSetting(const std::string& name);
const char* settingName(const SettingRow& row);
// Reads the row from game memory; a faulting read gives the fallback.
GameValue readSetting(const SettingRow& row);

// ok when the mode count is 1..512, the index within it, and the game filled the record.
bool queryVideoMode(int32_t index, int32_t* width, int32_t* height);
// Each selectable size once (at least 640 x 480), under its lowest mode index unless the current
// mode has that size; sorted by width, then height.
std::vector<ResolutionOption> listResolutionOptions(int32_t currentMode);
