#pragma once
// The player's own choices for the pages: the language and the UI scale. The pages live on
// different origins (the pause page from a file, the HUD and loading screen from the host), so no
// page's storage reaches the others; the plug-in holds the choice, publishes it in the state
// document and keeps it in a small file of its own beside the game's executable.
// This header and preferences.cpp take no Windows headers: the bridge's pure route code uses them.

#include <atomic>
#include <cstdint>
#include <string>

// The languages the pages are written in, by their tags. English is the fallback of every page.
const char* const SUPPORTED_LANGUAGES[] = {"en", "ru", "pt-BR", "es"};
const int32_t LANGUAGE_COUNT = sizeof SUPPORTED_LANGUAGES / sizeof SUPPORTED_LANGUAGES[0];
const int32_t ENGLISH = 0;

const int32_t UI_SCALE_MIN = 85;
const int32_t UI_SCALE_MAX = 130;
const int32_t UI_SCALE_DEFAULT = 100;
// Longest value a request may give (the longest tag is 5 bytes; a scale 3 digits).
const size_t PREFERENCE_VALUE_LIMIT = 16;

struct Preferences {
    int32_t language = ENGLISH;  // index into SUPPORTED_LANGUAGES
    int32_t uiScale = UI_SCALE_DEFAULT;
};

// The index of a language tag, letter case aside ("PT-br" is "pt-BR"); -1 when not supported.
int32_t languageIndex(const std::string& tag);
const char* languageTag(int32_t index);

// Checks one preference as a request gives it and, when it is good, writes it into `into`. Null for a
// good one, else the error the bridge answers with ("unknown preference", "missing value",
// "value too long", "unsupported language", "scale out of range").
const char* checkPreference(const std::string& name, const std::string& value, Preferences* into);

// The file's text: one "name=value" line each, CR LF ended.
std::string preferencesFileText(const Preferences& preferences);
// Reads the file's text over `into`. False when it is damaged: a line that is not name=value, or a
// value that checkPreference refuses. Unknown names are passed over (a later version's choices).
bool parsePreferencesFile(const std::string& text, Preferences* into);

// The choice in force. Written by the bridge thread (a request) and by start-up; read by whoever
// builds the state document.
extern std::atomic<int32_t> preferredLanguage;
extern std::atomic<int32_t> preferredUiScale;
Preferences currentPreferences();
void setCurrentPreferences(const Preferences& preferences);
