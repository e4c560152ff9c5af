#pragma once
// Refused requests are logged briefly and folded: a page that floods the bridge with refusals
// must not grow the log without bound. Pure; no Windows headers.

#include <cstdint>
#include <string>
#include <vector>

const uint64_t REFUSAL_FOLD_MS = 10000;
// Distinct (reason, origin) pairs folded apart; past this the origin no longer separates them.
const size_t REFUSAL_FOLD_ENTRIES = 32;
// How much of a refused request's target the log keeps.
const size_t REFUSED_TARGET_LOG_CHARS = 200;

struct RefusalFoldEntry {
    std::string reason;
    std::string origin;
    uint64_t windowStart = 0;
    uint32_t folded = 0;  // refusals counted, not logged, since windowStart
};

struct RefusalLog {
    std::vector<RefusalFoldEntry> entries;
};

// True when this refusal is to be logged now; false when an identical one (same reason and
// origin) was logged less than REFUSAL_FOLD_MS ago, in which case it is counted. Take the folds
// whose time is up first, so that their lines come before this one.
bool noteRefusal(RefusalLog& log, const std::string& reason, const std::string& origin, uint64_t now);
// The "(N more refused: reason)" lines of every fold whose time is up (of all of them with `all`),
// which are then forgotten.
std::vector<std::string> takeFoldedRefusals(RefusalLog& log, uint64_t now, bool all);
