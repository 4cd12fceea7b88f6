/*
 * Escapes byte by byte, so limit counts input bytes, not output: byte 0x0A becomes the four
 * characters \x0A, while a backslash passes through unchanged.
 */
#include "interchange/base/strings/KQuotedText.h"

std::string KQuotedText(std::string_view text, size_t limit) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      quoted += char(c);
    } else {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    }
  }
  if (text.size() > limit) quoted += "...";
  return quoted;
}
