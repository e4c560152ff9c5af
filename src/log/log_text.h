#pragma once
// Text that goes into the log. Pure; no Windows headers.

#include <cstdint>
#include <string>

// Outside text for a log line: every byte but printable ASCII (0x20 to 0x7E) becomes \xNN, so that
// it can neither break a line nor, read as UTF-8 in a viewer, draw one (U+2028, U+202E, C1 controls).
std::string escapeForLog(const std::string& text);

// A number in upper-case hexadecimal, at least `minDigits` digits (leading zeros), without "0x".
std::string upperHex(uint32_t value, int minDigits = 1);
