// Base64 (RFC 4648, alphabet A-Z a-z 0-9 + /, "=" padding) for the whole
// client: whole texts, and the digit tables for readers and writers that
// work piece by piece (the scene document's binary objects).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The digit of a six-bit value (only the low six bits are used).
char CdnBase64Digit(unsigned value);
// The six-bit value of a digit; -1 for anything else ("=" included).
int CdnBase64Value(char32_t c);

// The padded encoding on one line; "" for no bytes.
std::string CdnBase64Encode(const void* bytes, std::size_t length);
inline std::string CdnBase64Encode(std::string_view bytes) { return CdnBase64Encode(bytes.data(), bytes.size()); }
// Decodes a padded text: false, with out empty, when its length is not a
// multiple of 4, a character is not a digit, or "=" stands anywhere but in
// the last two places.
bool CdnBase64Decode(std::string_view text, std::string& out);
