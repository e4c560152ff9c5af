/*
 * Holds the settable names in state-document order and finds a name's position by a linear, exact
 * scan.
 */
#include "core/setting_names.h"

const char* const SETTING_NAMES[SETTING_COUNT] = {
    "mouseSensitivity", "invertY", "mouseSteer", "mouseFly", "brightness", "drawDistance",
    "widescreen", "frameLimiter", "hud", "subtitles", "radarMode", "sfxVolume",
    "musicVolume", "radioEq", "radioAuto", "resolutionMode",
};

int settingIndex(const std::string& name) {
    for (int i = 0; i < SETTING_COUNT; ++i)
        if (name == SETTING_NAMES[i]) return i;
    return -1;
}
