#pragma once
// Scanning of the numbers and words of OBJ and MTL lines, with the semantics
// of the C library's scanf conversions the formats were defined with (%d, %f,
// %s: leading white space skipped; literal characters matched exactly) but
// without fixed buffers and independent of the locale.

#include <algorithm>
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

/// An OBJ index: an optional sign and at least one digit, as written (`text`)
/// and as a number saturated at +-2^62, far past any array a file can fill;
/// false when there is no number.
inline bool ScanIndex(Cursor& c, int64_t& value, std::string_view& text) {
  SkipSpace(c);
  const char* p = c.p;
  bool negative = false;
  if (p < c.end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  constexpr int64_t kLimit = int64_t{1} << 62;
  int64_t v = 0;
  const char* digits = p;
  while (p < c.end && *p >= '0' && *p <= '9') {
    v = v <= kLimit / 10 ? v * 10 + (*p - '0') : kLimit;
    ++p;
  }
  if (p == digits) return false;
  value = negative ? -std::min(v, kLimit) : std::min(v, kLimit);
  text = std::string_view(c.p, static_cast<size_t>(p - c.p));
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
