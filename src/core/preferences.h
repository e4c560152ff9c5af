#pragma once
// The player's own choices for the pages: the language and the UI scale. The pages live on
// different origins (the pause page from a file, the HUD and loading screen from the host), so no
// page's storage reaches the others; the plug-in holds the choice, publishes it in the state
// document and keeps it in a small file of its own beside the game's executable.
// This header and preferences.cpp take no Windows headers: the bridge's pure route code uses them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Which languages the pages come in is theirs to know (pages/lang/): the plug-in holds any
// well-formed language tag, so that a language arrives with its file and needs no new plug-in.
// A page shows English where it has no file for the tag.
const char* const DEFAULT_LANGUAGE = "en";
// The longest tag taken: every implementation of BCP 47 is asked to handle at least 35 characters,
// which covers a language, script, region and variants.
const size_t LANGUAGE_TAG_LIMIT = 35;

const int32_t UI_SCALE_MIN = 85;
const int32_t UI_SCALE_MAX = 130;
const int32_t UI_SCALE_DEFAULT = 100;
// Longest value a request may give (a tag; a scale is 3 digits).
const size_t PREFERENCE_VALUE_LIMIT = LANGUAGE_TAG_LIMIT;

struct Preferences {
    std::string language = DEFAULT_LANGUAGE;  // a well-formed tag, in BCP 47's letter case
    int32_t uiScale = UI_SCALE_DEFAULT;
};

// The tag written in BCP 47's letter case ("PT-br" gives "pt-BR", "zh-hant-tw" gives "zh-Hant-TW"),
// or "" when it is not well formed: subtags of ASCII letters and digits joined by single hyphens,
// in the order language (2 to 3 letters with up to three 3-letter extensions, or 4 to 8 letters),
// script (4 letters), region (2 letters or 3 digits), variants, extensions and a private use part,
// at most LANGUAGE_TAG_LIMIT characters. A tag that is only private use ("x-...") or one of the
// grandfathered irregular ones is not taken.
std::string wellFormedLanguageTag(const std::string& tag);

// Checks one preference as a request gives it and, when it is good, writes it into `into`. Null for a
// good one, else the error the bridge answers with ("unknown preference", "missing value",
// "value too long", "malformed language tag", "scale out of range").
const char* checkPreference(const std::string& name, const std::string& value, Preferences* into);

// The file's text: one "name=value" line each, CR LF ended.
std::string preferencesFileText(const Preferences& preferences);
// Reads the file's text over `into`. False when it is damaged: a line that is not name=value, or a
// value that checkPreference refuses. Unknown names are passed over (a later version's choices).
bool parsePreferencesFile(const std::string& text, Preferences* into);

// The choice in force. Written by the bridge thread (a request) and by start-up; read by whoever
// builds the state document, on either thread: no reader ever sees half of a tag being written.
extern std::atomic<int32_t> preferredUiScale;
Preferences currentPreferences();
void setCurrentPreferences(const Preferences& preferences);
// Puts one checked preference (`name` is "language" or "uiScale") of `checked` in force.
void setCurrentPreference(const std::string& name, const Preferences& checked);
