#include "bridge/refusal_log.h"

#include "log/log_text.h"

namespace {

// Where the folds of a full table go: one entry per reason (refusals) or one for every request
// without effect, whatever the origin.
const char* const ANY_ORIGIN = "*";
const char* const LINE_TAG = "[BRIDGE] ";
const char* const REQUESTS_PAST_FULL_TABLE = " requests without effect";

RefusalFoldEntry* findEntry(RefusalLog& log, const std::string& label, const std::string& origin) {
    for (RefusalFoldEntry& entry : log.entries)
        if (entry.label == label && entry.origin == origin) return &entry;
    return nullptr;
}

// True when the line is to be written now; false when it is counted in a window still open.
// `spareLabel`: under what a line goes once the table is full and it has no entry of its own.
bool noteLine(RefusalLog& log, const std::string& label, const std::string& origin, const std::string& spareLabel, uint64_t now) {
    RefusalFoldEntry* entry = findEntry(log, label, origin);
    bool full = log.entries.size() >= REFUSAL_FOLD_ENTRIES;
    if (!entry && full) entry = findEntry(log, spareLabel, ANY_ORIGIN);
    if (entry && now - entry->windowStart < REFUSAL_FOLD_MS) {
        ++entry->folded;
        return false;
    }
    if (entry) {
        // Its time is up but nobody took its count: start a new window on it.
        entry->windowStart = now;
        return true;
    }
    if (full) log.entries.push_back({spareLabel, ANY_ORIGIN, now, 0});
    else log.entries.push_back({label, origin, now, 0});
    return true;
}

} // namespace

bool noteRefusal(RefusalLog& log, const std::string& reason, const std::string& origin, uint64_t now) {
    std::string label = " refused: " + escapeForLog(reason);
    return noteLine(log, label, origin, label, now);
}

bool noteRepeatedRequest(RefusalLog& log, const std::string& requestLine, const std::string& origin, uint64_t now) {
    size_t tag = requestLine.compare(0, 9, LINE_TAG) == 0 ? 9 : 0;
    return noteLine(log, ": " + requestLine.substr(tag), origin, REQUESTS_PAST_FULL_TABLE, now);
}

std::vector<std::string> takeFoldedRefusals(RefusalLog& log, uint64_t now, bool all) {
    std::vector<std::string> lines;
    size_t kept = 0;
    for (size_t i = 0; i < log.entries.size(); ++i) {
        RefusalFoldEntry& entry = log.entries[i];
        if (!all && now - entry.windowStart < REFUSAL_FOLD_MS) {
            if (kept != i) log.entries[kept] = std::move(entry);
            ++kept;
            continue;
        }
        if (entry.folded > 0) lines.push_back("[BRIDGE] (" + std::to_string(entry.folded) + " more" + entry.label + ")");
    }
    log.entries.resize(kept);
    return lines;
}
