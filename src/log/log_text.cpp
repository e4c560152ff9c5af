#include "log/log_text.h"

#include <cstdio>

std::string escapeForLog(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char code[5];
            snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += (char)c;
        }
    }
    return out;
}
