/*
 * Reads named fields out of a URL query string: queryField splits it at "&", decodes each key with
 * urlDecode and returns the decoded value of the first match; parseIntOr turns such text into a
 * clamped 32-bit number.
 */
#include "bridge/request_fields.h"

#include <climits>
#include <cstdlib>

namespace {

// Either case is accepted; -1 marks a byte that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += (char)(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string queryField(const std::string& query, const std::string& name) {
    size_t pos = 0;
    for (;;) {
        size_t amp = query.find('&', pos);
        size_t end = amp == std::string::npos ? query.size() : amp;
        std::string segment = query.substr(pos, end - pos);
        size_t eq = segment.find('=');
        // A segment without "=" is all key: looking up "a" in "a&b=2" matches and yields an empty
        // value.
        std::string key = urlDecode(eq == std::string::npos ? segment : segment.substr(0, eq));
        if (key == name) return eq == std::string::npos ? std::string() : urlDecode(segment.substr(eq + 1));
        if (amp == std::string::npos) return std::string();
        pos = amp + 1;
    }
}

int32_t parseIntOr(const std::string& text, int32_t fallback) {
    if (text.empty()) return fallback;
    const char* start = text.c_str();
    char* end = nullptr;
    // Leading spaces and trailing junk are tolerated, so "12abc" gives 12, while "abc" gives the
    // fallback.
    long long value = strtoll(start, &end, 10);
    if (end == start) return fallback;
    // Clamped to 32 bits as a 32-bit strtol would, whatever the width of long here.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}
