/*
 * Converts text between UTF-8, the drawing's single-byte page with escapes, and UTF-16. Each
 * conversion goes through whole code points: one is taken from the input, surrogate pairs being
 * joined, and then written in the target form. Malformed UTF-8 is replaced with '?' rather than
 * reported, so no function here returns an error. The escape writer and the escape parser must
 * agree on the same seven-character shape.
 */
#include "translators/dwg/writer/CDwgCodePage.h"

#include <cstdio>

namespace {

// Code points of the bytes 0x80-0x9F in the 1252 page (0 = unassigned).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The page byte of a code point; 0 when it has none (and is not NUL).
unsigned char Cp1252Byte(char32_t c) {
  // Below 0x80 and from 0xA0 to 0xFF the page byte equals the code point. The control code points
  // 0x80 to 0x9F are not in the table, so they yield 0 and end up as escapes.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] && kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Next code point of UTF-8 text at i; U+FFFD... as '?' for invalid input.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size(). At least one byte is consumed on each call, which is what
  // lets the callers' loops end.
  const unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return U'?';
  // The mask keeps the payload of the lead byte: five bits for one continuation byte, four for
  // two, three for three.
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed and is decoded next in its own right: 0xC3
    // 0x41 gives '?' and then 'A'.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return U'?';
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c > 0x10FFFF ? U'?' : c;
}

void AppendEscape(std::string& out, unsigned unit) {
  char buffer[12];
  // Gives exactly four digits, because EscapeAt accepts no other length; the seven characters and
  // the terminator fit the buffer.
  std::snprintf(buffer, sizeof buffer, "\\U+%04X", unit & 0xFFFF);
  out += buffer;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The unit of an escape "\U+XXXX" at i, or -1.
int EscapeAt(std::string_view s, std::size_t i) {
  // The length test comes first, so the indexing after it stays inside the text. Both cases of the
  // letter are accepted, though only the capital is written.
  if (i + 7 > s.size() || s[i] != '\\' || (s[i + 1] != 'U' && s[i + 1] != 'u') || s[i + 2] != '+') return -1;
  int v = 0;
  for (std::size_t k = 3; k < 7; ++k) {
    const int d = HexDigit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::string DwgEncodeText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextUtf8(utf8, i);
    const unsigned char b = Cp1252Byte(c);
    // A zero byte means "not in the page" except for NUL itself, hence the second test.
    if (b || c == 0) {
      out.push_back(static_cast<char>(b));
    } else if (c >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two surrogates: U+1F600 leaves 0xF600 and is written
      // as \U+D83D\U+DE00.
      const char32_t v = c - 0x10000;
      AppendEscape(out, 0xD800 + (v >> 10));
      AppendEscape(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

std::string DwgDecodeText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    int unit = EscapeAt(bytes, i);
    if (unit >= 0) {
      i += 7;
      char32_t c = static_cast<char32_t>(unit);
      if (unit >= 0xD800 && unit < 0xDC00) {
        const int low = EscapeAt(bytes, i);
        // The second escape is consumed only if it completes the pair; otherwise the next pass
        // decodes it separately.
        if (low >= 0xDC00 && low < 0xE000) {
          i += 7;
          c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        }
      }
      AppendUtf8(out, c);
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(bytes[i++]);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0) c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : U'?';
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string DwgUtf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for the whole result: no UTF-8 sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextUtf8(utf8, i);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string DwgUtf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // The pair test comes first, so the branch below sees only surrogates without a partner.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = U'?';
    }
    AppendUtf8(out, c);
  }
  return out;
}
