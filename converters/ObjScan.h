#pragma once
// Scanning of the numbers and words of OBJ and MTL lines, with the semantics
// of the C library's scanf conversions the formats were defined with (%d, %f,
// %s: leading white space skipped; literal characters matched exactly) but
// without fixed buffers and independent of the locale.

#include <charconv>
#include <cstdint>
#include <string_view>

namespace converters::objscan {

/// A cursor over the rest of a line.
struct Cursor {
  const char* p;
  const char* end;
  explicit Cursor(std::string_view s) : p(s.data()), end(s.data() + s.size()) {}
};

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline void SkipSpace(Cursor& c) {
  while (c.p < c.end && IsSpace(*c.p))
    ++c.p;
}

/// %d: an optional sign and at least one digit; false on no number or a value
/// outside int.
inline bool ScanInt(Cursor& c, int& value) {
  SkipSpace(c);
  const char* p = c.p;
  bool negative = false;
  if (p < c.end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  const char* digits = p;
  while (p < c.end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    if (v > int64_t{1} << 31) return false;
    ++p;
  }
  if (p == digits) return false;
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int>(v);
  c.p = p;
  return true;
}

/// %f: a decimal or "inf"/"nan" number; false on none or one out of float's range.
inline bool ScanFloat(Cursor& c, float& value) {
  SkipSpace(c);
  const char* p = c.p;
  if (p < c.end && *p == '+') {
    ++p;
    if (p < c.end && *p == '-') return false;
  }
  float v = 0;
  const auto r = std::from_chars(p, c.end, v, std::chars_format::general);
  if (r.ec != std::errc()) return false;
  value = v;
  c.p = r.ptr;
  return true;
}

/// %s: one or more characters other than white space.
inline bool ScanWord(Cursor& c, std::string_view& word) {
  SkipSpace(c);
  const char* p = c.p;
  while (p < c.end && !IsSpace(*p))
    ++p;
  if (p == c.p) return false;
  word = std::string_view(c.p, static_cast<size_t>(p - c.p));
  c.p = p;
  return true;
}

/// A literal character of the format, matched without skipping white space.
inline bool Literal(Cursor& c, char ch) {
  if (c.p < c.end && *c.p == ch) {
    ++c.p;
    return true;
  }
  return false;
}

}  // namespace converters::objscan
