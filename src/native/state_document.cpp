/*
 * Builds the JSON state document by hand into one string. Top-level menu and capture counters come
 * first, then the settings read from game memory and converted to page values, then the key
 * bindings, preferences, escBackCounter and request results. Numbers are written by appendInt and
 * appendUnsigned. Keys and settings names go in as they are, without escaping.
 */
#include "native/state_document.h"

#include <cstdint>

#include "core/plugin_state.h"
#include "core/preferences.h"
#include "core/request_results.h"
#include "native/control_bindings.h"
#include "native/game_access.h"
#include "native/settings_catalogue.h"

namespace {

// Digits are collected least significant first and emitted in reverse. The do-while makes 0 print
// as "0", and 24 bytes hold the 20 digits of the largest uint64.
void appendUnsigned(std::string& out, uint64_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (count) out += digits[--count];
}

void appendInt(std::string& out, int64_t value) {
    if (value < 0) {
        out += '-';
        // Negating value + 1 cannot overflow even for INT64_MIN; adding 1 back in unsigned gives
        // its magnitude, as -5 gives 4 + 1 = 5.
        appendUnsigned(out, (uint64_t)(-(value + 1)) + 1);
    } else {
        appendUnsigned(out, (uint64_t)value);
    }
}

void appendKey(std::string& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendIntMember(std::string& out, const char* key, int64_t value) {
    appendKey(out, key);
    appendInt(out, value);
}

void appendBoolMember(std::string& out, const char* key, bool value) {
    appendKey(out, key);
    out += value ? "true" : "false";
}

void appendSettings(std::string& out) {
    GameValue values[SETTING_COUNT];
    // All rows are read before any is formatted.
    for (int i = 0; i < SETTING_COUNT; ++i) values[i] = readSetting(SETTINGS[i]);

    int32_t mode = 0;
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingRow& row = SETTINGS[i];
        if (i) out += ',';
        // Bool rows become JSON true or false; all others are integers.
        if (row.conversion == CONVERT_BOOL) {
            appendBoolMember(out, SETTING_NAMES[i], gameToWeb(row, values[i]) != 0);
        } else {
            appendIntMember(out, SETTING_NAMES[i], gameToWeb(row, values[i]));
        }
        // The resolution row's raw game value is kept as the mode index for the size lookup and
        // the options list; mode stays 0 if no row uses that conversion.
        if (row.conversion == CONVERT_MODE_INDEX) mode = values[i].number;
    }

    // Width and height use no minimum size; the options do.
    int32_t width = 0, height = 0;
    // A failed lookup reports 0 x 0 rather than a partial size.
    if (!queryVideoMode(mode, &width, &height)) width = height = 0;
    out += ',';
    appendIntMember(out, "resolutionWidth", width);
    out += ',';
    appendIntMember(out, "resolutionHeight", height);
    out += ",\"resolutionOptions\":[";
    bool first = true;
    // Passing the current mode lets its own index stand for its size in the options.
    for (const ResolutionOption& option : listResolutionOptions(mode)) {
        if (!first) out += ',';
        first = false;
        out += '{';
        appendIntMember(out, "mode", option.mode);
        out += ',';
        appendIntMember(out, "width", option.width);
        out += ',';
        appendIntMember(out, "height", option.height);
        out += '}';
    }
    out += ']';
}

void appendBindings(std::string& out) {
    // The whole table in one guarded read; only if that faults, slot by slot (a failed slot is 0).
    int32_t table[ACTION_COUNT * 8];
    // Each action takes 32 bytes (8 int32s). Each of the three binding types sits at byte 8 *
    // type, which is int32 index type * 2.
    bool whole = gameReadBytes(BINDING_TABLE, table, sizeof table);
    for (uint32_t action = 0; action < ACTION_COUNT; ++action) {
        if (action) out += ',';
        out += '"';
        appendUnsigned(out, action);
        out += "\":[";
        for (uint32_t type = 0; type < 3; ++type) {
            int32_t key = 0;
            // table[action * 8 + type * 2] is the same int32 that the slot read below fetches at
            // byte 32 * action + 8 * type.
            if (whole) key = table[action * 8 + type * 2];
            else gameReadInt32(BINDING_TABLE + 32 * action + 8 * type, key);
            if (type) out += ',';
            // Written as unsigned, so a stored -1 prints as 4294967295.
            appendUnsigned(out, (uint32_t)key);
        }
        out += ']';
    }
}

} // namespace

void buildStateDocumentInto(std::string& out) {
    // Read before the string is cleared and before any game memory is read.
    int32_t open = menu.menuOpen.load();
    int32_t generation = menu.menuGeneration.load();
    int32_t cancels = capture.captureCancelCounter.load();

    out.clear();
    out += '{';
    appendBoolMember(out, "supported", native.nativeSupported);
    out += ',';
    appendBoolMember(out, "menuOpen", open != 0);
    out += ',';
    appendIntMember(out, "menuGeneration", generation);
    out += ',';
    appendIntMember(out, "captureCancelCounter", cancels);
    out += ',';
    // The counter is read before the key: the hook stores the key before it counts.
    int32_t counter = capture.capturedKeyCounter.load();
    int32_t key = capture.capturedKey.load();
    appendIntMember(out, "capturedKey", key);
    out += ',';
    appendIntMember(out, "capturedKeyCounter", counter);
    out += ",\"settings\":{";
    // When unsupported, the settings and bindings objects are still present but empty.
    if (native.nativeSupported) appendSettings(out);
    out += "},\"bindings\":{";
    if (native.nativeSupported) appendBindings(out);
    // The player's choices for the pages come last, so every member before keeps its place.
    Preferences preferences = currentPreferences();
    out += "},\"preferences\":{\"language\":\"";
    out += preferences.language;  // letters, digits and hyphens only: nothing to escape
    out += "\",";
    appendIntMember(out, "uiScale", preferences.uiScale);
    out += "},";
    appendIntMember(out, "escBackCounter", menu.escBackCounter.load());
    out += ",\"results\":[";
    appendResults(out);
    out += "]}";
}

std::string buildStateDocument() {
    std::string out;
    // Large enough for a full document with many resolutions: one allocation per build.
    out.reserve(STATE_DOCUMENT_CAPACITY);
    buildStateDocumentInto(out);
    return out;
}
