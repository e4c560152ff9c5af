#pragma once
// Named fields of a query string. Pure functions on byte strings; no Windows headers.

#include <cstdint>
#include <string>

// The decoded value of the first field called `name` (compared byte for byte after decoding the
// key); empty when absent or without "=".
std::string queryField(const std::string& query, const std::string& name);
// Form-style decoding in one pass: "+" is a space, "%XX" one byte; a broken "%" stays as it is.
std::string urlDecode(const std::string& text);
// strtol in base 10, clamped to 32 bits; the fallback when empty or without digits.
int32_t parseIntOr(const std::string& text, int32_t fallback);
