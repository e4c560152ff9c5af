#pragma once
// Reading and writing the player's preferences file (see core/preferences.h).

#include <string>

// The tag of the language the system's user interface uses, when the shipped pages have it; else English.
std::string systemLanguage();
// At start: the file's choice, or the defaults (the system's language, 100 %) when there is no file.
// A damaged or unreadable file gives the defaults and one log line. Publishes the result.
void loadPreferences();
// Writes the choice in force; a failure is logged and leaves the old file as it was.
bool savePreferences();
