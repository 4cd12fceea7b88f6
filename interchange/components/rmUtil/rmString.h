/*
 * Both string classes build on one template, rmBasicString, which holds the text in a
 * std::basic_string and takes the final class as Self, so that edits can return it for chaining.
 * An edit changes mText and then calls touch(), which does nothing for narrow strings and marks
 * the cached conversion stale for wide ones. The positions given to insert(), replace() and
 * erase() are clamped into the text, whereas at() and substring() answer an outside position with
 * 0 or an empty string.
 */
#pragma once
// The cache code's strings: rmNarrowString (bytes) and rmWideString (UTF-16,
// with a cached narrow copy in a chosen encoding: 1 UTF-8, 0 the locale).
// Both share the rmStringBase interface. Positions are longs; -1 is the
// not-found position and, as a length, means "up to the end".
//
// Formats use %s for narrow text (const char*) and %S for wide text
// (const char16_t*) in narrow and wide formats alike; %c and %C likewise.

#include <algorithm>
#include <cstdarg>
#include <string>

class rmStringBase {
public:
  virtual ~rmStringBase() = default;
  virtual bool isEmpty() const = 0;
  virtual bool empty() const { return isEmpty(); }
  virtual long length() const = 0;
  virtual long firstIndex() const { return 0; }
  // An empty string answers 0, the same as a string of one character, so check isEmpty() before
  // using the index.
  virtual long lastIndex() const { return length() == 0 ? 0 : length() - 1; }
  virtual long size() const { return length(); }
  // Returns the capacity; a request below the length or equal to the capacity changes nothing.
  virtual long reserve(long capacity) = 0;
  virtual long maxSize() const = 0;
  // `other` must be of the same class.
  virtual rmStringBase& appendString(const rmStringBase& other) = 0;
};

// Character classes (narrow: the low byte; wide: the runtime's wide tests plus
// the extra letters U+2103, U+3005, U+309B-U+309E, U+30FC-U+30FE).
namespace rmChar {
bool isAscii(char c);
bool isAscii(char16_t c);
bool isUpper(char c);
bool isUpper(char16_t c);
bool isLower(char c);
bool isLower(char16_t c);
bool isDigit(char c);
bool isDigit(char16_t c);
bool isHexDigit(char c);
bool isHexDigit(char16_t c);
bool isSpace(char c);
bool isSpace(char16_t c);
bool isControl(char c);
bool isControl(char16_t c);
bool isPunctuation(char c);
bool isPunctuation(char16_t c);
bool isLineBreak(char c);
bool isLineBreak(char16_t c);
bool isTab(char c);
bool isTab(char16_t c);
bool isAlnum(char c);
bool isAlnum(char16_t c);
bool isLetter(char c);
bool isLetter(char16_t c);
bool isPrintable(char c);
bool isPrintable(char16_t c);
bool isGraphic(char c);
bool isGraphic(char16_t c);
bool never(char c);
bool isExtraLetter(char16_t c);
constexpr char kNarrowReplacement = '?';
constexpr char16_t kWideReplacement = u'?';
}  // namespace rmChar

// Formats into `out`; -1 for an empty result or a failure (out unchanged).
long rmFormatNarrow(std::string& out, const char* format, va_list args);
long rmFormatWide(std::u16string& out, const char16_t* format, va_list args);

// Self must be the class that derives from this template, because self() and appendString() cast
// to it without a check.
template <class C, class Self> class rmBasicString : public rmStringBase {
public:
  using Text = std::basic_string<C>;
  // Differs in type and value from Text::npos, so results of the standard searches are translated
  // before they are returned.
  static constexpr long npos = -1;

  rmBasicString() = default;
  explicit rmBasicString(C c) : mText(1, c) {}
  rmBasicString(long count, C c) : mText(count > 0 ? static_cast<size_t>(count) : 0, c) {}
  rmBasicString(const C* text) : mText(text ? text : Text()) {}
  // Here a count of -1 gives an empty string, not the rest of the text. Otherwise text must hold
  // at least n characters.
  rmBasicString(const C* text, long n) : mText(text && n > 0 ? Text(text, static_cast<size_t>(n)) : Text()) {}
  rmBasicString(const Text& text) : mText(text) {}

  bool isEmpty() const override { return mText.empty(); }
  long length() const override { return static_cast<long>(mText.size()); }
  long reserve(long capacity) override {
    if (capacity >= length() && capacity != static_cast<long>(mText.capacity())) {
      mText.reserve(static_cast<size_t>(capacity));
      touch();
    }
    return static_cast<long>(mText.capacity());
  }
  rmStringBase& appendString(const rmStringBase& other) override {
    mText += static_cast<const Self&>(other).mText;
    touch();
    return *this;
  }

  const Text& text() const { return mText; }
  const C* c_str() const { return mText.c_str(); }

  Self& assign(const Self& other) {
    // Assigning a string to itself skips touch(), so a cached conversion remains usable.
    if (&other != this) {
      mText = other.mText;
      touch();
    }
    return self();
  }
  Self& assign(const C* text) {
    // A temporary string is built before the old text is dropped, so the pointer may lie inside
    // this string, as in s.assign(s.c_str() + 2).
    mText = text ? text : Text();
    touch();
    return self();
  }
  Self& append(C c) {
    return edit([&] { mText.push_back(c); });
  }
  Self& append(const Self& other) {
    appendString(other);
    return self();
  }
  Self& append(const C* text) { return append(Self(text)); }
  Self operator+(const Self& other) const {
    Self r(self());
    r.append(other);
    return r;
  }

  // With "abc", position 99 appends and -5 puts the text in front; unclamped, the standard insert
  // would throw for both.
  Self& insert(long pos, const Self& other) {
    return edit([&] { mText.insert(clamp(pos), other.mText); });
  }
  Self& insert(long pos, const C* text) { return insert(pos, Self(text)); }
  Self& insert(long pos, C c) {
    return edit([&] { mText.insert(clamp(pos), 1, c); });
  }
  Self& prepend(const Self& other) { return insert(0, other); }

  // The count runs from the clamped position: replace(-2, 3, x) replaces the first three
  // characters. On "hello", replace(1, -1, "i") gives "hi", and a position past the end appends.
  Self& replace(long pos, long n, const Self& other) {
    return edit([&] { mText.replace(clamp(pos), span(pos, n), other.mText); });
  }
  Self& replace(long pos, long n, const C* text) { return replace(pos, n, Self(text)); }
  Self& replace(long pos, long n, C c) { return replace(pos, n, Self(c)); }

  Self& erase(long pos, long n = npos) {
    // An empty string has nothing to erase, so the cache is left valid.
    if (mText.empty()) return self();
    return edit([&] { mText.erase(clamp(pos), span(pos, n)); });
  }

  long find(const Self& what, long from = 0) const {
    // An empty search text is never found, unlike in the standard library, where it matches at the
    // start position. replaceAll() relies on this to leave the text alone for an empty pattern.
    if (mText.empty() || what.mText.empty() || from < 0) return npos;
    const size_t at = mText.find(what.mText, static_cast<size_t>(from));
    return at == Text::npos ? npos : static_cast<long>(at);
  }
  long find(const C* what, long from = 0) const { return find(Self(what), from); }
  long find(C c, long from = 0) const { return find(Self(c), from); }
  // The position is the last place where a match may start, not where it must end: in "abcabc",
  // rfind("abc", 2) returns 0. A negative position searches from the end.
  long rfind(const Self& what, long from = npos) const {
    if (mText.empty() || what.mText.empty()) return npos;
    const size_t at = mText.rfind(what.mText, from < 0 ? Text::npos : static_cast<size_t>(from));
    return at == Text::npos ? npos : static_cast<long>(at);
  }
  long rfind(const C* what, long from = npos) const { return rfind(Self(what), from); }
  long rfind(C c, long from = npos) const { return rfind(Self(c), from); }

  // The order goes by code unit, not by language rules, so a wide character stored as a surrogate
  // pair sorts before U+E000.
  int compare(const Self& other) const { return mText.compare(other.mText); }
  bool operator==(const Self& o) const { return mText == o.mText; }
  bool operator!=(const Self& o) const { return mText != o.mText; }
  bool operator<(const Self& o) const { return mText < o.mText; }
  bool operator>(const Self& o) const { return mText > o.mText; }
  bool operator<=(const Self& o) const { return mText <= o.mText; }
  bool operator>=(const Self& o) const { return mText >= o.mText; }
  int compareNoCase(const Self& other) const {
    // Lowers copies and leaves both strings unchanged. Lowering also affects the order: "_" sorts
    // after "A" in compare() but before it here.
    Self a(self()), b(other);
    a.toLower();
    b.toLower();
    return a.compare(b);
  }

  Self& trimStart(C c) {
    // Counts the matches first and erases them in one step, so the rest of the text moves only
    // once.
    size_t k = 0;
    while (k < mText.size() && mText[k] == c)
      ++k;
    return edit([&] { mText.erase(0, k); });
  }
  Self& trimEnd(C c) {
    while (!mText.empty() && mText.back() == c)
      mText.pop_back();
    touch();
    return self();
  }
  Self& trimLeadingSpace() {
    size_t k = 0;
    while (k < mText.size() && rmChar::isSpace(mText[k]))
      ++k;
    return edit([&] { mText.erase(0, k); });
  }
  Self& trimTrailingSpace() {
    while (!mText.empty() && rmChar::isSpace(mText.back()))
      mText.pop_back();
    touch();
    return self();
  }

  // True for an empty string, since no character fails the test.
  bool all(bool (*test)(C)) const {
    for (C c : mText)
      if (!test(c)) return false;
    return true;
  }
  long firstIndexOf(bool (*test)(C), long from = 0) const {
    for (long i = std::max(from, 0L); i < length(); ++i)
      if (test(mText[static_cast<size_t>(i)])) return i;
    return npos;
  }
  long lastIndexOf(bool (*test)(C), long from = npos) const {
    // A start outside the text means the last character. For an empty string that is -1, so the
    // loop does not run.
    for (long i = (from < 0 || from >= length()) ? length() - 1 : from; i >= 0; --i)
      if (test(mText[static_cast<size_t>(i)])) return i;
    return npos;
  }

  Self& toLower() {
    return edit([&] { caseMap(false); });
  }
  Self& toUpper() {
    return edit([&] { caseMap(true); });
  }

  // Character at an index; 0 outside the text.
  C at(long i) const { return i >= 0 && i < length() ? mText[static_cast<size_t>(i)] : C(0); }
  // The index length() gives null, not a pointer to the terminator. The pointer holds only until
  // the text changes.
  const C* pointerAt(long i) const { return i >= 0 && i < length() ? mText.c_str() + i : nullptr; }
  Self substring(long pos, long n = npos) const {
    // A start outside the text yields nothing, but a count that is too large is cut: on "hello",
    // substring(3, 10) gives "lo".
    if (pos < 0 || pos >= length()) return Self();
    return Self(mText.substr(static_cast<size_t>(pos), span(pos, n)));
  }
  void swap(Self& other) {
    mText.swap(other.mText);
    touch();
    // Only the texts are exchanged, so both caches must be marked stale. The call goes through the
    // base class because a derived touch() may be protected.
    static_cast<rmBasicString&>(other).touch();
  }
  // Counts the terminator too: three wide characters give (3 + 1) * 2 = 8 bytes.
  long byteCount() const { return static_cast<long>((mText.size() + 1) * sizeof(C)); }
  // A malloc'ed copy with its terminator; the caller frees it.
  C* copyText() const;

protected:
  // Called after a change to mText. A derived class overrides it to drop whatever it computed from
  // the old text.
  virtual void touch() {}
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  template <class F> Self& edit(F f) {
    f();
    touch();
    return self();
  }
  // The result lies between 0 and length() inclusive; length() itself is the position for
  // appending.
  size_t clamp(long pos) const { return static_cast<size_t>(std::min(std::max(pos, 0L), length())); }
  // Turns a count into one that fits behind the clamped position. With length 5, position 3 and
  // count 10 give 2, and a negative count also gives 2.
  size_t span(long pos, long n) const {
    const long start = static_cast<long>(clamp(pos));
    return static_cast<size_t>(n < 0 || start + n > length() ? length() - start : n);
  }
  void caseMap(bool upper);

  // Code that changes this directly must call touch() afterwards, or narrow() may return the old
  // text.
  Text mText;
};

class rmNarrowString : public rmBasicString<char, rmNarrowString> {
public:
  using rmBasicString::rmBasicString;
  rmNarrowString() = default;
  long maxSize() const override { return 4294967294L; }
  rmNarrowString& operator=(const char* text) { return assign(text); }
  // printf-style; the new length or -1 (string unchanged).
  long format(const char* fmt, ...);
  long formatV(const char* fmt, va_list args);
};

class rmWideString : public rmBasicString<char16_t, rmWideString> {
public:
  using rmBasicString::rmBasicString;
  rmWideString() = default;
  // Copies the text alone: the new object starts with a stale cache and a conversion count of 0.
  rmWideString(const rmWideString& other) : rmBasicString(other.mText) {}
  rmWideString& operator=(const rmWideString& other) { return assign(other); }
  rmWideString(const char* narrow, int encoding) { assignNarrow(narrow, encoding); }
  rmWideString(const rmNarrowString& narrow, int encoding) { assignNarrow(narrow.c_str(), encoding); }
  rmWideString(char c, int encoding) {
    const char t[2] = {c, 0};
    assignNarrow(t, encoding);
  }
  rmWideString(long count, char c, int encoding) {
    assignNarrow(std::string(count > 0 ? count : 0, c).c_str(), encoding);
  }
  long maxSize() const override { return 2147483646L; }

  // An empty input empties the string; a conversion that yields nothing keeps it.
  rmWideString& assignNarrow(const char* narrow, int encoding);
  rmWideString& appendNarrow(const char* narrow);  // encoding 0
  bool equalsNarrow(const char* narrow) const;     // encoding 0, exact
  // The overload for const char* would hide the base class's operator==, so the comparison of two
  // strings is declared again.
  bool operator==(const rmWideString& o) const { return mText == o.mText; }
  bool operator==(const char* narrow) const { return equalsNarrow(narrow); }
  bool operator!=(const char* narrow) const { return !equalsNarrow(narrow); }

  // The cached narrow copy, converted again only after a change or for another encoding.
  const char* narrow(int encoding) const;
  const char* utf8() const { return narrow(1); }
  const char* local() const { return narrow(0); }
  long narrowByteCount(int encoding) const;
  char* narrowCopy(int encoding) const;  // malloc'ed
  // Goes through the cache and leaves it in UTF-8, so a pointer obtained earlier from local() no
  // longer refers to the locale text.
  rmNarrowString toNarrowString() const { return rmNarrowString(utf8()); }
  // How many conversions the narrow cache made (for callers checking reuse).
  long narrowConversions() const { return mConversions; }

  // Replaces every occurrence of `pattern` after the previous replacement.
  rmWideString& replaceAll(const rmWideString& pattern, const rmWideString& replacement);

  long format(const char16_t* fmt, ...);
  long formatV(const char16_t* fmt, va_list args);
  // The narrow format is converted with encoding 0 first.
  long formatNarrow(const char* fmt, ...);

protected:
  // Only sets the flag, so a series of edits costs one conversion at the next narrow() call.
  void touch() override { mDirty = true; }

private:
  mutable std::string mNarrow;
  mutable int mNarrowEncoding = 0;
  // Starts true so that the initial encoding 0 is not mistaken for a finished locale conversion.
  mutable bool mDirty = true;
  mutable long mConversions = 0;
};
