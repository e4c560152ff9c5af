#pragma once
// Lines that repeat without news are logged once and folded: a page that floods the bridge with
// refusals, or a tool that polls it as fast as it can, must not grow the log without bound nor
// push the earlier history out of it. Pure; no Windows headers.

#include <cstdint>
#include <string>
#include <vector>

const uint64_t REFUSAL_FOLD_MS = 10000;
// Distinct lines folded apart in one table; past this the origin (for refusals) or the line itself
// (for requests without effect) no longer separates them.
const size_t REFUSAL_FOLD_ENTRIES = 32;
// How much of a refused request's target the log keeps.
const size_t REFUSED_TARGET_LOG_CHARS = 200;

struct RefusalFoldEntry {
    std::string label;    // what the count line says after "N more", e.g. " refused: origin not allowed"
    std::string origin;
    uint64_t windowStart = 0;
    uint32_t folded = 0;  // lines counted, not logged, since windowStart
};

// One table of folds: refusals and accepted requests each have their own.
struct RefusalLog {
    std::vector<RefusalFoldEntry> entries;
};

// True when this refusal is to be logged now; false when an identical one (same reason and
// origin) was logged less than REFUSAL_FOLD_MS ago, in which case it is counted. Take the folds
// whose time is up first, so that their lines come before this one.
bool noteRefusal(RefusalLog& log, const std::string& reason, const std::string& origin, uint64_t now);
// The same for an accepted request that changes nothing (a read, a stream, a preflight, an answer
// of 400 or 404): `requestLine` is the whole line it would log ("[BRIDGE] GET /state (origin=none)").
bool noteRepeatedRequest(RefusalLog& log, const std::string& requestLine, const std::string& origin, uint64_t now);
// The count lines of every fold whose time is up (of all of them with `all`), which are then
// forgotten: "[BRIDGE] (N more refused: reason)", "[BRIDGE] (N more: GET /state (origin=none))",
// and "[BRIDGE] (N more requests without effect)" for those past a full table.
std::vector<std::string> takeFoldedRefusals(RefusalLog& log, uint64_t now, bool all);
