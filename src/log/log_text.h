#pragma once
// Text that goes into the log. Pure; no Windows headers.

#include <cstdint>
#include <string>

// Outside text for a log line: bytes below 0x20 and 0x7F become \xNN, so it cannot forge lines.
std::string escapeForLog(const std::string& text);

// A number in upper-case hexadecimal, at least `minDigits` digits (leading zeros), without "0x".
std::string upperHex(uint32_t value, int minDigits = 1);
