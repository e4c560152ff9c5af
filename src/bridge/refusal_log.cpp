#include "bridge/refusal_log.h"

#include "log/log_text.h"

namespace {

// Where the folds of a full table go: one entry per reason, whatever the origin.
const char* const ANY_ORIGIN = "*";

RefusalFoldEntry* findEntry(RefusalLog& log, const std::string& reason, const std::string& origin) {
    for (RefusalFoldEntry& entry : log.entries)
        if (entry.reason == reason && entry.origin == origin) return &entry;
    return nullptr;
}

} // namespace

bool noteRefusal(RefusalLog& log, const std::string& reason, const std::string& origin, uint64_t now) {
    RefusalFoldEntry* entry = findEntry(log, reason, origin);
    if (!entry && log.entries.size() >= REFUSAL_FOLD_ENTRIES) entry = findEntry(log, reason, ANY_ORIGIN);
    if (entry && now - entry->windowStart < REFUSAL_FOLD_MS) {
        ++entry->folded;
        return false;
    }
    if (entry) {
        // Its time is up but nobody took its count: start a new window on it.
        entry->windowStart = now;
        return true;
    }
    bool full = log.entries.size() >= REFUSAL_FOLD_ENTRIES;
    log.entries.push_back({reason, full ? std::string(ANY_ORIGIN) : origin, now, 0});
    return true;
}

std::vector<std::string> takeFoldedRefusals(RefusalLog& log, uint64_t now, bool all) {
    std::vector<std::string> lines;
    std::vector<RefusalFoldEntry> kept;
    for (const RefusalFoldEntry& entry : log.entries) {
        if (!all && now - entry.windowStart < REFUSAL_FOLD_MS) {
            kept.push_back(entry);
            continue;
        }
        if (entry.folded > 0)
            lines.push_back("[BRIDGE] (" + std::to_string(entry.folded) + " more refused: " + escapeForLog(entry.reason) + ")");
    }
    log.entries.swap(kept);
    return lines;
}
