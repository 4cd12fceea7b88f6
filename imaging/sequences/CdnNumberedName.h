// CdnNumberedName: finds a frame-number placeholder in a file name (a run
// of "#" or "@", "*" counting as "@", or digits followed by one such
// character, as in take_###.avi or take_12#.avi) and gives the name without
// it.
#pragma once

#include "framework/CdnString.h"

namespace zp {
inline namespace imaging {

class CdnNumberedName {
public:
  explicit CdnNumberedName(const CdnString& name);

  // The name without its placeholder; the name itself when it has none.
  CdnString GetBaseName() const;

  const CdnString& GetPattern() const { return pattern; }
  int GetPosition() const { return position; }
  int GetCount() const { return count; }
  int GetNumber() const { return number; }

private:
  CdnString pattern;  // the name with the placeholder's "*" turned into "@"
  int position = -1;  // first character of the placeholder (of its digits)
  int count = 0;      // run length, or digits before a single character
  int number = -1;    // value of those digits, -1 without
};

}  // namespace imaging
}  // namespace zp
