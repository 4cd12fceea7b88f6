/*
 * Looks for the last placeholder in a name, notes where it is and what number it carries, and
 * later cuts it out by these notes. The constructor does all the searching; GetBaseName relies on
 * the position, count and number it left.
 */
#include "imaging/sequences/CdnNumberedName.h"

#include <string>

namespace zp {
inline namespace imaging {

namespace {
bool IsMark(char16_t c) { return c == u'#' || c == u'@'; }
}  // namespace

CdnNumberedName::CdnNumberedName(const CdnString& name) {
  std::u16string text = name.Text();
  int found = -1;
  for (int i = static_cast<int>(text.size()) - 1; i >= 0; --i)
    if (text[i] == u'#' || text[i] == u'*' || text[i] == u'@') {
      found = i;
      break;
    }
  if (found >= 0)
    for (int i = found; i >= 0 && (text[i] == u'*' || IsMark(text[i])); --i)
      if (text[i] == u'*') text[i] = u'@';
  pattern = CdnString(text);
  if (found < 0) return;
  int first = found;
  while (first > 0 && IsMark(text[first - 1]))
    --first;
  const int run = found - first + 1;
  position = first;
  // A run of two or more ends the search here, so digits before it stay part of the name: in a12##
  // the placeholder starts at 3.
  if (run >= 2) {
    count = run;
    return;
  }
  int digits = 0;
  long long value = 0;
  while (found - digits - 1 >= 0 && text[found - digits - 1] >= u'0' && text[found - digits - 1] <= u'9')
    ++digits;
  if (digits == 0) {
    count = text[found] == u'#' ? 1 : 0;
    return;
  }
  position = found - digits;
  // Eleven nines stop at 999999999; the digits after that are dropped.
  for (int i = position; i < found; ++i)
    value = value < 100000000 ? value * 10 + (text[i] - u'0') : value;  // held below 2^31
  count = digits;
  number = static_cast<int>(value);
}

CdnString CdnNumberedName::GetBaseName() const {
  if (position < 0) return pattern;
  std::u16string text = pattern.Text();
  const auto at = static_cast<std::size_t>(position);
  if (at >= text.size()) return pattern;
  // For take_12#.avi the two digits and the mark go, three characters from position 5.
  std::size_t remove = number >= 0 ? static_cast<std::size_t>(count) + 1
                       : count > 0 ? static_cast<std::size_t>(count)
                                   : 1;
  text.erase(at, remove);
  return CdnString(text);
}

}  // namespace imaging
}  // namespace zp
