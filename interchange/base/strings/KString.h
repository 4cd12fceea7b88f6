#pragma once
// KString: the kit's narrow, byte-oriented string. Lengths and indexes count
// bytes (also for UTF-8). A null text pointer given as an argument is the empty
// text for constructors, assignment, comparisons and searches; AssignN and
// AppendN through a null pointer leave the string unchanged. Numbers print in the
// C locale ("%d" for int, "%f" for float and double). Searches answer -1 when
// nothing is found. Storage comes from the standard allocator.

#include <string>

class KString {
public:
  KString() = default;
  KString(const KString& other) = default;
  KString(KString&& other) noexcept = default;
  KString(const char* text);
  // The first length bytes, NUL bytes included; null buffer = empty.
  KString(const char* buffer, int length);
  // count copies of c; a count of 0 or below gives the empty text.
  KString(char c, int count);
  explicit KString(int value);
  explicit KString(float value);
  explicit KString(double value);
  ~KString() = default;

  int GetLen() const { return int(mText.size()); }
  bool IsEmpty() const { return mText.empty(); }
  // NUL-terminated text, valid until the string changes or is destroyed.
  const char* Text() const { return mText.c_str(); }
  const char* Buffer() const { return mText.c_str(); }
  // Index 0 to the length (the terminating NUL); outside, the terminating NUL.
  const char* CharAt(int index) const;
  char GetChar(int index) const;

  int Compare(const char* text) const;
  int CompareIgnoreCase(const char* text) const;
  bool operator==(const KString& other) const { return mText == other.mText; }
  bool operator!=(const KString& other) const { return !(*this == other); }
  bool operator<(const KString& other) const { return mText.compare(other.mText) < 0; }
  bool operator<=(const KString& other) const { return mText.compare(other.mText) <= 0; }
  bool operator>(const KString& other) const { return mText.compare(other.mText) > 0; }
  bool operator>=(const KString& other) const { return mText.compare(other.mText) >= 0; }
  bool operator==(const char* text) const { return Compare(text) == 0; }
  bool operator!=(const char* text) const { return Compare(text) != 0; }
  bool operator<(const char* text) const { return Compare(text) < 0; }
  bool operator<=(const char* text) const { return Compare(text) <= 0; }
  bool operator>(const char* text) const { return Compare(text) > 0; }
  bool operator>=(const char* text) const { return Compare(text) >= 0; }

  int FindChar(char c, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int FindLastChar(char c) const;
  int FindFirstOf(const char* set, int start = 0) const;

  KString& operator=(const KString& other) = default;
  KString& operator=(KString&& other) noexcept = default;
  KString& operator=(const char* text);
  KString& operator=(char c);
  KString& operator=(int value);
  KString& operator=(float value);
  KString& operator=(double value);
  KString& AssignN(const char* text, int n);
  KString& operator+=(const KString& other);
  KString& operator+=(const char* text);
  KString& operator+=(char c);
  KString& operator+=(int value);
  KString& operator+=(float value);
  KString& operator+=(double value);
  KString& AppendN(const char* text, int n);
  void Clear() { mText.clear(); }
  void Swap(KString& other) { mText.swap(other.mText); }

  bool ReplaceChar(char from, char to);
  bool ReplaceFirst(const char* from, const char* to, int start = 0);
  // An empty from text replaces nothing and answers false.
  bool ReplaceAll(const char* from, const char* to);

  // A start beyond the length gives the empty text.
  KString Mid(int start) const;
  KString Mid(int start, int count) const;
  KString Left(int n) const;
  KString Right(int n) const;
  enum EPadMode { eRight = 0, eLeft = 1, eBoth = 2 };
  // Mode 0 trailing, 1 leading, other both.
  KString Trim(int mode = 2) const;
  KString Pad(int mode, int width, char fill = ' ') const;
  KString ToUpper() const;
  KString ToLower() const;
  int CountTokens(const char* delimiters) const;
  KString GetToken(int index, const char* delimiters) const;

  const std::string& Std() const { return mText; }

private:
  explicit KString(std::string text) : mText(std::move(text)) {}
  friend KString operator+(const KString& left, const KString& right);
  std::string mText;
};

KString operator+(const KString& left, const KString& right);
KString operator+(const KString& left, const char* right);
KString operator+(const KString& left, char right);
KString operator+(const KString& left, int right);
KString operator+(const KString& left, float right);
KString operator+(const KString& left, double right);

// ASCII case-insensitive three-way comparison (C locale); null = empty.
int KFbxCompareIgnoreCase(const char* a, const char* b);

// Destroys a KString made with KFbxNew; null does nothing.
void KStringDelete(KString* string);
// A new KString from the kit allocator, a copy of the given one.
KString* KStringDuplicate(const KString& string);
