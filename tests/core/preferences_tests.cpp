/*
 * Tests the preferences functions that touch no file or thread. wellFormedLanguageTag returns a
 * tag rewritten in BCP 47 letter case, or empty when it is not well formed. checkPreference
 * validates one name and value and changes the Preferences only when it returns no error.
 * preferencesFileText and parsePreferencesFile write and read the line-based text as a whole. Each
 * table row pairs an input with the exact expected result.
 */
#include <doctest.h>

#include <string>

#include "core/preferences.h"

TEST_CASE("a language tag is taken when BCP 47 can write it, in its letter case") {
    struct Row { std::string tag, taken; };
    // Letter case follows the part: language lower, script title case (Hant), region upper (BR,
    // TW), private use lower (x-test). A whole private-use tag, the i- form, "en-US-abc" and the
    // 36-character last row are refused, while "en-abc" and the 29-character row are kept.
    const Row rows[] = {
        {"ru", "ru"},
        {"PT-br", "pt-BR"},
        {"es-419", "es-419"},
        {"de", "de"},
        {"zh-hant-tw", "zh-Hant-TW"},
        {"sr-Latn", "sr-Latn"},
        {"en-XA", "en-XA"},
        {"fil", "fil"},
        {"zh-yue-HK", "zh-yue-HK"},
        {"sl-rozaj-biske", "sl-rozaj-biske"},
        {"de-CH-1996", "de-CH-1996"},
        {"en-US-u-ca-gregory", "en-US-u-ca-gregory"},
        {"de-x-Test", "de-x-test"},
        {"abcdefgh", "abcdefgh"},
        {"en-" + std::string(8, 'a') + "-" + std::string(8, 'b') + "-" + std::string(8, 'c'), "en-aaaaaaaa-bbbbbbbb-cccccccc"},
        // Not well formed: kept out, whatever a page sends.
        {"", ""},
        {"e", ""},
        {"123", ""},
        {"x-private", ""},
        {"i-klingon", ""},
        {"en--US", ""},
        {"en-", ""},
        {"-en", ""},
        {"en_US", ""},
        {"ru ", ""},
        {"en-US-x", ""},
        {"en-u", ""},
        {"en-u-x", ""},
        {"en-abc", "en-abc"},
        {"en-US-abc", ""},
        {"en-verylongsubtag", ""},
        {"abcdefghi", ""},
        {"de\"},{", ""},
        {"ру", ""},
        {std::string("en\0US", 5), ""},
        {"en-aaaaaaaa-bbbbbbbb-cccccccc-dddddd", ""},  // 36 characters
    };
    for (const Row& r : rows) {
        CAPTURE(r.tag);
        // A refused tag gives the empty string, never a partial one.
        CHECK(wellFormedLanguageTag(r.tag) == r.taken);
    }
}

TEST_CASE("a preference is checked before it changes anything") {
    struct Row { std::string name, value; const char* error; std::string language; int32_t uiScale; };
    // A default Preferences is "en" at 100, and an error leaves it so. Scale accepts only plain
    // decimals from 85 to 130, so "0100" and "1e2" fail. Names are case-sensitive. The 36 'r' and
    // 40 '1' rows report length rather than form or range.
    const Row rows[] = {
        {"language", "ru", nullptr, "ru", 100},
        {"language", "PT-br", nullptr, "pt-BR", 100},
        {"language", "de", nullptr, "de", 100},
        {"language", "pt", nullptr, "pt", 100},
        {"language", "ru ", "malformed language tag", "en", 100},
        {"language", "klingon!", "malformed language tag", "en", 100},
        {"language", "", "missing value", "en", 100},
        {"language", std::string(36, 'r'), "value too long", "en", 100},
        {"uiScale", "85", nullptr, "en", 85},
        {"uiScale", "130", nullptr, "en", 130},
        {"uiScale", "115", nullptr, "en", 115},
        {"uiScale", "84", "scale out of range", "en", 100},
        {"uiScale", "131", "scale out of range", "en", 100},
        {"uiScale", "-100", "scale out of range", "en", 100},
        {"uiScale", "1e2", "scale out of range", "en", 100},
        {"uiScale", "0100", "scale out of range", "en", 100},
        {"uiScale", "99999999999", "scale out of range", "en", 100},
        {"uiScale", std::string(40, '1'), "value too long", "en", 100},
        {"theme", "dark", "unknown preference", "en", 100},
        {"", "ru", "unknown preference", "en", 100},
        {"Language", "ru", "unknown preference", "en", 100},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        CAPTURE(r.value);
        Preferences p;
        const char* error = checkPreference(r.name, r.value, &p);
        // A null error means accepted; both sides map null to "" so they can be compared.
        CHECK(std::string(error ? error : "") == std::string(r.error ? r.error : ""));
        CHECK(p.language == r.language);
        CHECK(p.uiScale == r.uiScale);
    }
}

TEST_CASE("the preferences file: written whole, read back, and a damaged one refused as a whole") {
    Preferences chosen;
    chosen.language = "pt-BR";
    chosen.uiScale = 115;
    // One name=value line per setting, CRLF-ended, language first.
    CHECK(preferencesFileText(chosen) == "language=pt-BR\r\nuiScale=115\r\n");
    Preferences read;
    REQUIRE(parsePreferencesFile(preferencesFileText(chosen), &read));
    CHECK(read.language == chosen.language);
    CHECK(read.uiScale == 115);

    struct Row { std::string text; bool good; std::string language; int32_t uiScale; };
    // Empty text, blank lines, LF alone and unknown names pass. A bad value, a line without '=',
    // an empty name, stray bytes or a cut-short last line refuse the whole file. Even the good
    // "ru" before the damage is then not kept.
    const Row rows[] = {
        {"", true, "en", 100},
        {"language=ru\n", true, "ru", 100},
        {"language=uk\r\n", true, "uk", 100},
        {"\r\nuiScale=85\r\n\r\n", true, "en", 85},
        {"language=es\r\ntheme=dark\r\n", true, "es", 100},  // a later version's choice is passed over
        {"language=x-y-\r\nuiScale=115\r\n", false, "en", 100},
        {"language=ru\r\nuiScale=500\r\n", false, "en", 100},
        {"language ru\r\n", false, "en", 100},
        {"=ru\r\n", false, "en", 100},
        {std::string("language=ru\0\x01\xff", 14), false, "en", 100},
        {"language=ru\r\nuiSca", false, "en", 100},  // cut short
    };
    for (const Row& r : rows) {
        CAPTURE(r.text);
        Preferences p;
        // On refusal p keeps its defaults, as the expected columns show.
        CHECK(parsePreferencesFile(r.text, &p) == r.good);
        CHECK(p.language == r.language);
        CHECK(p.uiScale == r.uiScale);
    }
}
