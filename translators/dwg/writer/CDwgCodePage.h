// Text of the drawing file: stored in the ANSI_1252 code page (code 30 of
// the file header); a character outside that page is written as "\U+XXXX"
// (four upper-case hex digits of its UTF-16 unit, a pair for characters
// beyond the basic plane), as the format's readers expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint16_t kDwgCodePageAnsi1252 = 30;

// UTF-8 to code-page bytes with escapes. Invalid UTF-8 bytes become '?'.
std::string DwgEncodeText(std::string_view utf8);
// Code-page bytes (with escapes) to UTF-8.
std::string DwgDecodeText(std::string_view bytes);

// The AC1021 and later forms keep text as UTF-16 (char16_t, written
// little-endian by the bit writer). Unpaired surrogates read as '?'.
std::u16string DwgUtf8ToUtf16(std::string_view utf8);
std::string DwgUtf16ToUtf8(std::u16string_view utf16);
