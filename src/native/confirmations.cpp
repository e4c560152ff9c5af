/*
 * Builds the JSON replies to a page's confirmed setting and binding requests from what the game
 * holds afterwards. head opens the object with the request number and the ok flag, leaving the
 * brace open. Each result appends its own members and closes the brace. For a binding,
 * readBindingTable is taken before and after the change, and bindResult compares the two tables to
 * list the actions that lost their key.
 */
#include "native/confirmations.h"

#include "core/plugin_state.h"
#include "native/game_access.h"
#include "native/settings_catalogue.h"

namespace {

// No closing brace here: every caller appends its own members and the final "}".
std::string head(int32_t request, bool ok) {
    return "{\"request\":" + std::to_string(request) + ",\"ok\":" + (ok ? "true" : "false");
}

} // namespace

void readBindingTable(BindingTable* table) {
    for (uint32_t action = 0; action < ACTION_COUNT; ++action) {
        for (uint32_t type = 0; type < 3; ++type) {
            int32_t key = 0;
            // Action 2, slot 1 is read at BINDING_TABLE + 64 + 8. A failed read leaves key at its
            // preset 0, so an unreadable slot is stored as 0.
            gameReadInt32(BINDING_TABLE + 32 * action + 8 * type, key);
            table->keys[action][type] = (uint32_t)key;
        }
    }
}

std::string settingResult(int32_t request, const std::string& name, bool applied) {
    const SettingRow* row = findSetting(name);
    // The support check comes before the name check, so on an unsupported game every name, known
    // or not, gets "not supported".
    if (!native.nativeSupported) return head(request, false) + ",\"error\":\"not supported\"}";
    // Only catalogue names are echoed: they are known to be plain ASCII.
    if (!row) return head(request, false) + ",\"error\":\"unknown setting\"}";
    std::string out = head(request, applied) + ",\"setting\":\"" + settingName(*row) + "\"";
    if (!applied) return out + ",\"error\":\"refused\"}";
    // The value is read back from the game after the apply and passed through gameToWeb. The page
    // therefore sees what the game now holds, not what it asked for.
    return out + ",\"value\":" + std::to_string(gameToWeb(*row, readSetting(*row))) + "}";
}

std::string bindResult(int32_t request, uint32_t action, bool applied, const BindingTable& before,
                       const BindingTable& after) {
    if (!native.nativeSupported) return head(request, false) + ",\"error\":\"not supported\"}";
    std::string out = head(request, applied) + ",\"action\":" + std::to_string(action);
    if (!applied) return out + ",\"error\":\"refused\"}";
    out += ",\"binding\":[";
    for (uint32_t type = 0; type < 3; ++type) {
        if (type) out += ',';
        out += std::to_string(after.keys[action][type]);
    }
    out += "],\"displaced\":[";
    bool first = true;
    // An action counts as displaced when any of its three slots differs between the before and
    // after tables; the bound action itself is skipped. Example: binding key 75 to action 12 while
    // action 3 held it changes a slot of action 3, which gives "displaced":[3].
    for (uint32_t other = 0; other < ACTION_COUNT; ++other) {
        if (other == action) continue;
        bool changed = false;
        for (uint32_t type = 0; type < 3; ++type) changed = changed || before.keys[other][type] != after.keys[other][type];
        if (!changed) continue;
        // first puts commas only between entries, so no change at all gives "displaced":[].
        if (!first) out += ',';
        out += std::to_string(other);
        first = false;
    }
    return out + "]}";
}
