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
  void Seek(size_t position) { mPosition = mLast = position; }

private:
  bool Line(std::string_view& line);

  std::string_view mText;
  size_t mPosition = 0;
  size_t mLast = 0;
};
