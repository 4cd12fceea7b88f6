/*
 * Wraps a std::string behind int lengths and indexes, clamping or rejecting out-of-range arguments
 * before they reach the standard calls. Null pointers are turned into empty text or skipped at the
 * same boundary. Numbers are first printed into local buffers and then assigned or appended as
 * text. Token counting and extraction share one scanner, and the mixed-type plus operators copy
 * the left side and use the matching append.
 */
#include "interchange/base/strings/KString.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/strings/KTextNumbers.h"

#include <cstring>

namespace {
// std::string and strlen must not be given null, so pointer arguments pass through here or are
// tested first.
const char* OrEmpty(const char* text) { return text ? text : ""; }

std::string IntText(int value) {
  char buffer[32];
  size_t length = KFbxPrintInt(buffer, sizeof(buffer), value);
  return std::string(buffer, length);
}

std::string FixedText(double value) {
  char buffer[400];
  size_t length = KFbxPrintFixed(buffer, sizeof(buffer), value);
  // Capped at 399, so a reported length beyond the buffer cannot make the copy read past it.
  return std::string(buffer, length < sizeof(buffer) ? length : sizeof(buffer) - 1);
}

// The range covers codes 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// C-locale case mapping: the kit does not depend on the program's locale.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences intact.
unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// The set ends at its NUL, so a NUL byte inside a text is not matched.
bool InSet(char c, const char* set) {
  for (const char* p = set; *p; ++p)
    if (*p == c) return true;
  return false;
}

// Token boundaries as (start, length) pairs, computed afresh on every call.
template <typename Visit> int ForEachToken(const std::string& text, const char* delimiters, Visit visit) {
  // Runs of delimiters act as one and yield no empty tokens: ",a,,b" split at "," visits (start 1,
  // length 1) and (start 4, length 1) and returns 2. With an empty set the whole text is one
  // token.
  const char* set = OrEmpty(delimiters);
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && InSet(text[i], set))
      ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && !InSet(text[i], set))
      ++i;
    // A visitor answering true ends the scan, and the token it stopped at is not counted.
    if (visit(count, start, i - start)) return count;
    ++count;
  }
  return count;
}
}  // namespace

KString::KString(const char* text) : mText(OrEmpty(text)) {}

KString::KString(const char* buffer, int length) {
  if (buffer && length > 0) mText.assign(buffer, size_t(length));
}

KString::KString(char c, int count) {
  if (count > 0) mText.assign(size_t(count), c);
}

KString::KString(int value) : mText(IntText(value)) {}
KString::KString(float value) : mText(FixedText(double(value))) {}
KString::KString(double value) : mText(FixedText(value)) {}

const char* KString::CharAt(int index) const {
  // Negative indexes also go to the terminator, so GetChar answers 0 for them.
  if (index < 0 || index > GetLen()) index = GetLen();
  return mText.c_str() + index;
}

char KString::GetChar(int index) const { return *CharAt(index); }

int KString::Compare(const char* text) const {
  // Byte-wise on the whole held text (which may contain NUL bytes) against a
  // NUL-terminated right operand.
  const char* right = OrEmpty(text);
  size_t rightLength = std::strlen(right);
  size_t common = mText.size() < rightLength ? mText.size() : rightLength;
  int order = std::memcmp(mText.data(), right, common);
  if (order != 0) return order;
  // The common part is equal here, so the shorter text sorts first: "ab" against "abc" gives -1. A
  // held "ab" followed by a NUL byte has length 3 and gives 1 against "ab".
  if (mText.size() == rightLength) return 0;
  return mText.size() < rightLength ? -1 : 1;
}

// Passes C strings, so unlike Compare it ignores whatever follows a NUL byte in the held text.
int KString::CompareIgnoreCase(const char* text) const { return KFbxCompareIgnoreCase(mText.c_str(), text); }

int KFbxCompareIgnoreCase(const char* left, const char* right) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(OrEmpty(left));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(OrEmpty(right));
  for (;; ++a, ++b) {
    int difference = int(Lower(*a)) - int(Lower(*b));
    // Testing the left byte is enough: if the right text ends first, the difference is already
    // nonzero.
    if (difference != 0 || *a == 0) return difference;
  }
}

int KString::FindChar(char c, int start) const {
  if (start < 0) start = 0;
  if (start >= GetLen()) return -1;
  size_t position = mText.find(c, size_t(start));
  return position == std::string::npos ? -1 : int(position);
}

int KString::Find(const char* text, int start) const {
  if (start < 0) start = 0;
  // A start equal to the length is allowed, unlike in FindChar, because an empty text matches
  // there: finding "" from 3 in "abc" gives 3.
  if (start > GetLen()) return -1;
  size_t position = mText.find(OrEmpty(text), size_t(start));
  return position == std::string::npos ? -1 : int(position);
}

int KString::FindLastChar(char c) const {
  size_t position = mText.rfind(c);
  return position == std::string::npos ? -1 : int(position);
}

int KString::FindFirstOf(const char* set, int start) const {
  const char* characters = OrEmpty(set);
  if (start < 0) start = 0;
  if (!*characters || start >= GetLen()) return -1;
  size_t position = mText.find_first_of(characters, size_t(start));
  return position == std::string::npos ? -1 : int(position);
}

KString& KString::operator=(const char* text) {
  mText = OrEmpty(text);
  return *this;
}

KString& KString::operator=(char c) {
  // A NUL character gives a string of length 1, not an empty one.
  mText.assign(1, c);
  return *this;
}

KString& KString::operator=(int value) {
  mText = IntText(value);
  return *this;
}

KString& KString::operator=(float value) {
  mText = FixedText(double(value));
  return *this;
}

KString& KString::operator=(double value) {
  mText = FixedText(value);
  return *this;
}

KString& KString::AssignN(const char* text, int n) {
  if (text) {
    // strnlen reads at most n bytes, so the source needs no terminator if n bytes are readable. An
    // n of 0 or below empties the string, whereas AppendN then leaves it as it was.
    size_t length = n > 0 ? strnlen(text, size_t(n)) : 0;
    mText.assign(text, length);
  }
  return *this;
}

KString& KString::operator+=(const KString& other) {
  mText += other.mText;
  return *this;
}

KString& KString::operator+=(const char* text) {
  // Appending null directly to a std::string is undefined, hence the test.
  if (text) mText += text;
  return *this;
}

KString& KString::operator+=(char c) {
  mText += c;
  return *this;
}

KString& KString::operator+=(int value) {
  mText += IntText(value);
  return *this;
}

KString& KString::operator+=(float value) {
  mText += FixedText(double(value));
  return *this;
}

KString& KString::operator+=(double value) {
  mText += FixedText(value);
  return *this;
}

KString& KString::AppendN(const char* text, int n) {
  if (text && n > 0) mText.append(text, strnlen(text, size_t(n)));
  return *this;
}

bool KString::ReplaceChar(char from, char to) {
  bool found = false;
  for (char& c : mText) {
    if (c == from) {
      c = to;
      found = true;
    }
  }
  return found;
}

bool KString::ReplaceFirst(const char* from, const char* to, int start) {
  // An empty from matches at start, making this an insertion: replacing "" by "x" from 1 in "ab"
  // gives "axb".
  int position = Find(from, start);
  if (position < 0) return false;
  mText.replace(size_t(position), std::strlen(OrEmpty(from)), OrEmpty(to));
  return true;
}

bool KString::ReplaceAll(const char* from, const char* to) {
  const char* pattern = OrEmpty(from);
  size_t patternLength = std::strlen(pattern);
  // An empty pattern would match at every position and the loop below would not end.
  if (patternLength == 0) return false;
  const char* replacement = OrEmpty(to);
  size_t replacementLength = std::strlen(replacement);
  bool replaced = false;
  size_t position = 0;
  while ((position = mText.find(pattern, position, patternLength)) != std::string::npos) {
    mText.replace(position, patternLength, replacement, replacementLength);
    // Continues behind the inserted text, so a replacement containing the pattern is not replaced
    // again: "a" to "aa" turns "aba" into "aabaa".
    position += replacementLength;
    replaced = true;
  }
  return replaced;
}

KString KString::Mid(int start) const {
  if (start < 0) start = 0;
  if (start >= GetLen()) return KString();
  return KString(mText.substr(size_t(start)));
}

KString KString::Mid(int start, int count) const {
  // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc". A count
  // past the end is cut by substr.
  if (start < 0) start = 0;
  if (start >= GetLen() || count <= 0) return KString();
  return KString(mText.substr(size_t(start), size_t(count)));
}

KString KString::Left(int n) const {
  if (n <= 0) return KString();
  return KString(mText.substr(0, size_t(n)));
}

KString KString::Right(int n) const {
  if (n <= 0) return KString();
  // Limits n to the length so that the subtraction below cannot wrap around.
  size_t keep = size_t(n) < mText.size() ? size_t(n) : mText.size();
  return KString(mText.substr(mText.size() - keep));
}

KString KString::Trim(int mode) const {
  size_t begin = 0;
  size_t end = mText.size();
  // Mode 0 skips this loop and mode 1 the next one: " a " becomes " a" in mode 0 and "a " in mode
  // 1. In a text of spaces alone, the begin < end test stops at the end and the result is empty.
  if (mode != 0)
    while (begin < end && IsSpace(static_cast<unsigned char>(mText[begin])))
      ++begin;
  if (mode != 1)
    while (end > begin && IsSpace(static_cast<unsigned char>(mText[end - 1])))
      --end;
  return KString(mText.substr(begin, end - begin));
}

KString KString::Pad(int mode, int width, char fill) const {
  // Left also cuts texts longer than width, so the result has exactly width bytes for the three
  // named modes: width 3 makes "abcdef" into "abc". A width of 0 or below gives the empty text.
  KString result = Left(width);
  int missing = width - result.GetLen();
  if (missing <= 0) return result;
  switch (mode) {
    case eRight: result.mText.append(size_t(missing), fill); break;
    case eLeft: result.mText.insert(0, size_t(missing), fill); break;
    case eBoth:
      // An odd remainder goes to the end: 3 missing bytes become 1 in front and 2 behind.
      result.mText.insert(0, size_t(missing / 2), fill);
      result.mText.append(size_t(missing - missing / 2), fill);
      break;
    default: break;
  }
  return result;
}

KString KString::ToUpper() const {
  std::string converted;
  for (char c : mText) {
    // Conversion ends at the first NUL byte, so the result can be shorter than the source. ToLower
    // does the same.
    if (c == 0) break;
    converted += char(Upper(static_cast<unsigned char>(c)));
  }
  return KString(std::move(converted));
}

KString KString::ToLower() const {
  std::string converted;
  for (char c : mText) {
    if (c == 0) break;
    converted += char(Lower(static_cast<unsigned char>(c)));
  }
  return KString(std::move(converted));
}

int KString::CountTokens(const char* delimiters) const {
  // The visitor answers false each time, so the scan reaches the end and returns the full count.
  return ForEachToken(mText, delimiters, [](int, size_t, size_t) { return false; });
}

// Tokens have at least one byte, so an empty answer means there is no token at that index.
KString KString::GetToken(int index, const char* delimiters) const {
  KString token;
  if (index < 0) return token;
  ForEachToken(mText, delimiters, [&](int i, size_t start, size_t length) {
    if (i != index) return false;
    token.mText = mText.substr(start, length);
    return true;
  });
  return token;
}

// Joins the full lengths, NUL bytes included, through the private std::string constructor that the
// friend declaration opens to it.
KString operator+(const KString& left, const KString& right) { return KString(left.mText + right.mText); }

KString operator+(const KString& left, const char* right) {
  KString result(left);
  result += right;
  return result;
}

KString operator+(const KString& left, char right) {
  KString result(left);
  result += right;
  return result;
}

// The number is appended as decimal text: "a" + 65 gives "a65", while the char overload would
// append the single byte 65.
KString operator+(const KString& left, int right) {
  KString result(left);
  result += right;
  return result;
}

KString operator+(const KString& left, float right) {
  KString result(left);
  result += right;
  return result;
}

KString operator+(const KString& left, double right) {
  KString result(left);
  result += right;
  return result;
}

void KStringDelete(KString* string) { KFbxDelete(string); }

// The caller owns the copy and releases it with KStringDelete, not with plain delete, because it
// comes from the kit's allocator.
KString* KStringDuplicate(const KString& string) { return KFbxNew<KString>(string); }
