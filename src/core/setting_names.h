#pragma once
// The names of the game settings a page may change, in the order of the state document.
// They are fixed data, known without the game: the bridge refuses any other name at once, and the
// native settings catalogue (native/settings_catalogue.h) holds each one's place in game memory,
// row for row in this order.
// This header and setting_names.cpp take no Windows headers: the bridge's pure route code uses them.

#include <string>

const int SETTING_COUNT = 16;
extern const char* const SETTING_NAMES[SETTING_COUNT];

// The position of the setting with exactly this name (same length, same bytes: case matters), or -1.
int settingIndex(const std::string& name);
