#include <doctest.h>

#include <string>

#include "core/preferences.h"

TEST_CASE("a preference is checked before it changes anything") {
    struct Row { std::string name, value; const char* error; int32_t language, uiScale; };
    const int32_t RU = 1, PT = 2, ES = 3;
    const Row rows[] = {
        {"language", "ru", nullptr, RU, 100},
        {"language", "pt-BR", nullptr, PT, 100},
        {"language", "PT-br", nullptr, PT, 100},
        {"language", "es", nullptr, ES, 100},
        {"language", "en", nullptr, 0, 100},
        {"language", "de", "unsupported language", 0, 100},
        {"language", "pt", "unsupported language", 0, 100},
        {"language", "ru ", "unsupported language", 0, 100},
        {"language", "", "missing value", 0, 100},
        {"language", std::string(17, 'r'), "value too long", 0, 100},
        {"uiScale", "85", nullptr, 0, 85},
        {"uiScale", "130", nullptr, 0, 130},
        {"uiScale", "115", nullptr, 0, 115},
        {"uiScale", "84", "scale out of range", 0, 100},
        {"uiScale", "131", "scale out of range", 0, 100},
        {"uiScale", "-100", "scale out of range", 0, 100},
        {"uiScale", "1e2", "scale out of range", 0, 100},
        {"uiScale", "0100", "scale out of range", 0, 100},
        {"uiScale", "99999999999", "scale out of range", 0, 100},
        {"uiScale", std::string(40, '1'), "value too long", 0, 100},
        {"theme", "dark", "unknown preference", 0, 100},
        {"", "ru", "unknown preference", 0, 100},
        {"Language", "ru", "unknown preference", 0, 100},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        CAPTURE(r.value);
        Preferences p;
        const char* error = checkPreference(r.name, r.value, &p);
        CHECK(std::string(error ? error : "") == std::string(r.error ? r.error : ""));
        CHECK(p.language == r.language);
        CHECK(p.uiScale == r.uiScale);
    }
}

TEST_CASE("the preferences file: written whole, read back, and a damaged one refused as a whole") {
    Preferences chosen;
    chosen.language = languageIndex("pt-BR");
    chosen.uiScale = 115;
    CHECK(preferencesFileText(chosen) == "language=pt-BR\r\nuiScale=115\r\n");
    Preferences read;
    REQUIRE(parsePreferencesFile(preferencesFileText(chosen), &read));
    CHECK(read.language == chosen.language);
    CHECK(read.uiScale == 115);

    struct Row { std::string text; bool good; int32_t language, uiScale; };
    const Row rows[] = {
        {"", true, 0, 100},
        {"language=ru\n", true, 1, 100},
        {"\r\nuiScale=85\r\n\r\n", true, 0, 85},
        {"language=es\r\ntheme=dark\r\n", true, 3, 100},  // a later version's choice is passed over
        {"language=xx\r\nuiScale=115\r\n", false, 0, 100},
        {"language=ru\r\nuiScale=500\r\n", false, 0, 100},
        {"language ru\r\n", false, 0, 100},
        {"=ru\r\n", false, 0, 100},
        {std::string("language=ru\0\x01\xff", 14), false, 0, 100},
        {"language=ru\r\nuiSca", false, 0, 100},  // cut short
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        Preferences p;
        CHECK(parsePreferencesFile(r.text, &p) == r.good);
        CHECK(p.language == r.language);
        CHECK(p.uiScale == r.uiScale);
    }
}
