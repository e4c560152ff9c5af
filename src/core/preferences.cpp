#include "core/preferences.h"

#include <cstring>
#include <vector>

std::atomic<int32_t> preferredUiScale{UI_SCALE_DEFAULT};

namespace {

// The language tag in force, shared by the bridge thread and the game thread without a lock: its
// bytes in 32-bit words, and a version that a writer makes odd while it writes them. A reader that
// saw the version change (or odd) under it reads again, so it never takes half of two tags.
const size_t TAG_WORDS = (LANGUAGE_TAG_LIMIT + 1 + 3) / 4;
std::atomic<uint32_t> tagWords[TAG_WORDS] = {};
std::atomic<uint32_t> tagVersion{0};

void storeLanguage(const std::string& tag) {
    char bytes[TAG_WORDS * 4] = {};
    memcpy(bytes, tag.data(), tag.size() < LANGUAGE_TAG_LIMIT ? tag.size() : LANGUAGE_TAG_LIMIT);
    // One writer at a time: a second one waits while the first has the version odd.
    uint32_t version = tagVersion.load();
    while ((version & 1) != 0 || !tagVersion.compare_exchange_weak(version, version + 1)) version = tagVersion.load();
    for (size_t i = 0; i < TAG_WORDS; ++i) {
        uint32_t word = 0;
        memcpy(&word, bytes + 4 * i, 4);
        tagWords[i].store(word);
    }
    tagVersion.store(version + 2);
}

std::string loadLanguage() {
    char bytes[TAG_WORDS * 4];
    for (;;) {
        uint32_t before = tagVersion.load();
        if ((before & 1) != 0) continue;
        for (size_t i = 0; i < TAG_WORDS; ++i) {
            uint32_t word = tagWords[i].load();
            memcpy(bytes + 4 * i, &word, 4);
        }
        if (tagVersion.load() == before) break;
    }
    bytes[LANGUAGE_TAG_LIMIT] = '\0';
    std::string tag(bytes);
    return tag.empty() ? DEFAULT_LANGUAGE : tag;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allOf(const std::string& text, bool (*test)(char)) {
    for (char c : text)
        if (!test(c)) return false;
    return true;
}

bool isAlphanumeric(char c) {
    return isLetter(c) || isDigit(c);
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return text;
}

std::string raised(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return text;
}

// Whole decimal digits only: no sign, no spaces, nothing after.
bool readScale(const std::string& text, int32_t* scale) {
    if (text.empty() || text.size() > 3) return false;
    int32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    *scale = value;
    return true;
}

} // namespace

std::string wellFormedLanguageTag(const std::string& tag) {
    if (tag.empty() || tag.size() > LANGUAGE_TAG_LIMIT) return "";
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t end = tag.find('-', start);
        std::string part = tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part.size() > 8 || !allOf(part, isAlphanumeric)) return "";
        parts.push_back(lowered(part));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const size_t n = parts.size();
    // The language: 2 to 3 letters with up to three 3-letter extended subtags, or 4 to 8 letters.
    if (parts[0].size() < 2 || !allOf(parts[0], isLetter)) return "";
    size_t i = 1;
    if (parts[0].size() <= 3)
        for (int extlangs = 0; extlangs < 3 && i < n && parts[i].size() == 3 && allOf(parts[i], isLetter); ++extlangs) ++i;
    // The script, in title case.
    if (i < n && parts[i].size() == 4 && allOf(parts[i], isLetter)) {
        parts[i][0] = (char)(parts[i][0] - 'a' + 'A');
        ++i;
    }
    // The region, in capitals.
    if (i < n && ((parts[i].size() == 2 && allOf(parts[i], isLetter)) || (parts[i].size() == 3 && allOf(parts[i], isDigit)))) {
        parts[i] = raised(parts[i]);
        ++i;
    }
    // Variants: 5 to 8 characters, or 4 beginning with a digit.
    while (i < n && (parts[i].size() >= 5 || (parts[i].size() == 4 && isDigit(parts[i][0])))) ++i;
    // Extensions: a single character other than x, then one or more subtags of 2 to 8.
    while (i < n && parts[i].size() == 1 && parts[i] != "x") {
        size_t first = ++i;
        while (i < n && parts[i].size() >= 2) ++i;
        if (i == first) return "";
    }
    // The private use part: x, then one or more subtags.
    if (i < n && parts[i] == "x") {
        if (i + 1 == n) return "";
        i = n;
    }
    if (i != n) return "";
    std::string out = parts[0];
    for (size_t k = 1; k < n; ++k) out += "-" + parts[k];
    return out;
}

const char* checkPreference(const std::string& name, const std::string& value, Preferences* into) {
    bool isLanguage = name == "language";
    if (!isLanguage && name != "uiScale") return "unknown preference";
    if (value.empty()) return "missing value";
    if (value.size() > PREFERENCE_VALUE_LIMIT) return "value too long";
    if (isLanguage) {
        std::string tag = wellFormedLanguageTag(value);
        if (tag.empty()) return "malformed language tag";
        into->language = tag;
        return nullptr;
    }
    int32_t scale = 0;
    if (!readScale(value, &scale) || scale < UI_SCALE_MIN || scale > UI_SCALE_MAX) return "scale out of range";
    into->uiScale = scale;
    return nullptr;
}

std::string preferencesFileText(const Preferences& preferences) {
    return "language=" + preferences.language + "\r\nuiScale=" + std::to_string(preferences.uiScale) + "\r\n";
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
    preferences.language = loadLanguage();
    preferences.uiScale = preferredUiScale.load();
    return preferences;
}

void setCurrentPreferences(const Preferences& preferences) {
    storeLanguage(preferences.language);
    preferredUiScale.exchange(preferences.uiScale);
}

void setCurrentPreference(const std::string& name, const Preferences& checked) {
    if (name == "language") storeLanguage(checked.language);
    else preferredUiScale.exchange(checked.uiScale);
}
