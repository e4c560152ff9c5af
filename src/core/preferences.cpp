#include "core/preferences.h"

#include <cstdlib>

std::atomic<int32_t> preferredLanguage{ENGLISH};
std::atomic<int32_t> preferredUiScale{UI_SCALE_DEFAULT};

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return i == a.size() && !b[i];
}

// Whole decimal digits only: no sign, no spaces, nothing after.
bool readScale(const std::string& text, int32_t* scale) {
    if (text.empty() || text.size() > 3) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *scale = value;
    return true;
}

} // namespace

int32_t languageIndex(const std::string& tag) {
    for (int32_t i = 0; i < LANGUAGE_COUNT; ++i)
        if (sameIgnoringCase(tag, SUPPORTED_LANGUAGES[i])) return i;
    return -1;
}

const char* languageTag(int32_t index) {
    return index >= 0 && index < LANGUAGE_COUNT ? SUPPORTED_LANGUAGES[index] : SUPPORTED_LANGUAGES[ENGLISH];
}

const char* checkPreference(const std::string& name, const std::string& value, Preferences* into) {
    bool isLanguage = name == "language";
    if (!isLanguage && name != "uiScale") return "unknown preference";
    if (value.empty()) return "missing value";
    if (value.size() > PREFERENCE_VALUE_LIMIT) return "value too long";
    if (isLanguage) {
        int32_t index = languageIndex(value);
        if (index < 0) return "unsupported language";
        into->language = index;
        return nullptr;
    }
    int32_t scale = 0;
    if (!readScale(value, &scale) || scale < UI_SCALE_MIN || scale > UI_SCALE_MAX) return "scale out of range";
    into->uiScale = scale;
    return nullptr;
}

std::string preferencesFileText(const Preferences& preferences) {
    return std::string("language=") + languageTag(preferences.language) + "\r\nuiScale=" +
           std::to_string(preferences.uiScale) + "\r\n";
}

bool parsePreferencesFile(const std::string& text, Preferences* into) {
    Preferences read = *into;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        std::string name = line.substr(0, eq);
        if (name != "language" && name != "uiScale") continue;
        if (checkPreference(name, line.substr(eq + 1), &read)) return false;
    }
    *into = read;
    return true;
}

Preferences currentPreferences() {
    Preferences preferences;
    preferences.language = preferredLanguage.load();
    preferences.uiScale = preferredUiScale.load();
    return preferences;
}

void setCurrentPreferences(const Preferences& preferences) {
    preferredLanguage.exchange(preferences.language);
    preferredUiScale.exchange(preferences.uiScale);
}
