#pragma once
// The results a page is told of its confirmed requests: what the game holds after a setting or a
// binding was applied, read back from game memory (see core/request_results.h).

#include <cstdint>
#include <string>

#include "native/control_bindings.h"

struct BindingTable {
    uint32_t keys[ACTION_COUNT][3];
};

// Every slot of the binding table; a slot that cannot be read is 0.
void readBindingTable(BindingTable* table);

// {"request":N,"ok":true,"setting":"brightness","value":32}, or "ok":false with "error":
// "unknown setting", "refused" (the game did not take it) or "not supported" (this game version).
std::string settingResult(int32_t request, const std::string& name, bool applied);
// {"request":N,"ok":true,"action":12,"binding":[75,0,0],"displaced":[3]}: the action's three slots
// now, and every other action whose slots the binding changed (it lost the key). Or "ok":false.
std::string bindResult(int32_t request, uint32_t action, bool applied, const BindingTable& before,
                       const BindingTable& after);
