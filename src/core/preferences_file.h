#pragma once
// Reading and writing the player's preferences file (see core/preferences.h).

#include <cstdint>

// The language the system's user interface uses, when the pages have it; else English.
int32_t systemLanguage();
// At start: the file's choice, or the defaults (the system's language, 100 %) when there is no file.
// A damaged or unreadable file gives the defaults and one log line. Publishes the result.
void loadPreferences();
// Writes the choice in force; a failure is logged and leaves the old file as it was.
bool savePreferences();
