/*
 * Cuts a text held elsewhere into pairs of code and value without copying it, so the text must
 * outlive the reader and the group values taken from it. Read fetches two lines through Line and
 * marks where the pair began, which is what Unread goes back to. The number conversions run on a
 * value only when asked for, and the line functions turn byte positions into line numbers for
 * messages.
 */
#include "interchange/formats/dxf/KFbxDxfGroups.h"

#include <charconv>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

std::string_view DxfTrim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace

double KFbxDxfGroup::Number() const {
  const char* begin = value.data();
  const char* end = begin + value.size();
  // from_chars accepts no leading plus sign, so it is skipped first.
  if (begin != end && *begin == '+') ++begin;
  double number = 0;
  const auto [next, error] = std::from_chars(begin, end, number);
  // Text after the number is ignored, so "2.5x" gives 2.5; overflow, infinity and NaN give 0.
  if (error != std::errc() || next == begin || !std::isfinite(number)) return 0.0;
  return number;
}

int KFbxDxfGroup::Integer() const {
  const char* begin = value.data();
  const char* end = begin + value.size();
  if (begin != end && *begin == '+') ++begin;
  long long number = 0;
  const auto [next, error] = std::from_chars(begin, end, number);
  // A value too large even for long long is clamped like one too large for int; its sign picks the
  // end.
  if (error == std::errc::result_out_of_range) return (begin != end && *begin == '-') ? INT_MIN : INT_MAX;
  if (error != std::errc() || next == begin) return 0;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return int(number);
}

bool KFbxDxfGroups::Line(std::string_view& line) {
  if (mPosition >= mText.size()) return false;
  size_t end = mPosition;
  while (end < mText.size() && mText[end] != '\n' && mText[end] != '\r')
    ++end;
  line = mText.substr(mPosition, end - mPosition);
  if (end < mText.size() && mText[end] == '\r' && end + 1 < mText.size() && mText[end + 1] == '\n') ++end;
  // After a last line without a line end this is one past the size, so positions are compared with
  // >= and not ==.
  mPosition = end + 1;
  return true;
}

bool KFbxDxfGroups::Read(KFbxDxfGroup& group) {
  mLast = mPosition;
  std::string_view codeLine, valueLine;
  if (!Line(codeLine) || !Line(valueLine)) {
    // A failed read moves nothing, so Tell still gives the code line that stopped it and a message
    // can name it.
    mPosition = mLast;
    return false;
  }
  codeLine = DxfTrim(codeLine);
  const char* begin = codeLine.data();
  const char* end = begin + codeLine.size();
  if (begin != end && *begin == '+') ++begin;
  int code = 0;
  const auto [next, error] = std::from_chars(begin, end, code);
  if (error != std::errc() || next != end) {
    mPosition = mLast;
    return false;
  }
  group.code = code;
  group.value = DxfTrim(valueLine);
  return true;
}

bool KFbxDxfGroups::AtEnd() const {
  for (size_t at = mPosition; at < mText.size(); ++at)
    if (mText[at] != '\n' && mText[at] != '\r' && mText[at] != ' ' && mText[at] != '\t') return false;
  return true;
}

size_t KFbxDxfGroups::LineAt(size_t position) const {
  size_t line = 1;
  const size_t end = std::min(position, mText.size());
  // A CR before an LF is not counted; the LF counts the pair once.
  for (size_t at = 0; at < end; ++at)
    if (mText[at] == '\n' || (mText[at] == '\r' && (at + 1 >= mText.size() || mText[at + 1] != '\n'))) ++line;
  return line;
}

size_t KFbxDxfGroups::LastLine() const {
  size_t end = mText.size();
  while (end > 0 &&
         (mText[end - 1] == '\n' || mText[end - 1] == '\r' || mText[end - 1] == ' ' || mText[end - 1] == '\t'))
    --end;
  return LineAt(end);
}

std::string_view KFbxDxfGroups::LineText(size_t position) const {
  if (position >= mText.size()) return {};
  size_t end = position;
  while (end < mText.size() && mText[end] != '\n' && mText[end] != '\r')
    ++end;
  return mText.substr(position, end - position);
}
