#include "log/log_text.h"

// Formatting by hand keeps the C library's printf machinery (and its floating-point code) out of
// the plug-in.
std::string upperHex(uint32_t value, int minDigits) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string out(minDigits > count ? minDigits - count : 0, '0');
    while (count > 0) out += digits[--count];
    return out;
}

std::string escapeForLog(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) {
            out += "\\x";
            out += upperHex(c, 2);
        } else {
            out += (char)c;
        }
    }
    return out;
}
