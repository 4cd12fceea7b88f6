#pragma once
// KFbxDxfGroups: the groups of an ASCII DXF text held in memory. A group is
// two lines: the group code (an integer) and the value, which is its whole
// line less the line end (LF, CR LF or CR) and outer blanks. Numbers parse in
// the C format whatever the locale; a value that is no number reads as 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct KFbxDxfGroup {
  int code = 0;
  std::string_view value;

  bool Is(int groupCode, std::string_view text) const { return code == groupCode && value == text; }
  double Number() const;
  int Integer() const;
};

class KFbxDxfGroups {
public:
  explicit KFbxDxfGroups(std::string_view text) : mText(text) {}

  // The next group; false at the end of the text or at a code line that is
  // no integer.
  bool Read(KFbxDxfGroup& group);
  // Back to where the group last read began.
  void Unread() { mPosition = mLast; }
  size_t Tell() const { return mPosition; }
  // Where the group last read began.
  size_t LastStart() const { return mLast; }
  // True when no group is left: the text ends, or only blank lines follow.
  bool AtEnd() const;
  // The 1-based line of a position of the text.
  size_t LineAt(size_t position) const;
  // The last line that holds more than blanks (1 for a blank text).
  size_t LastLine() const;
  // The line that begins at a position, less its line end.
  std::string_view LineText(size_t position) const;
  void Seek(size_t position) { mPosition = mLast = position; }

private:
  bool Line(std::string_view& line);

  std::string_view mText;
  size_t mPosition = 0;
  size_t mLast = 0;
};
