#pragma once
// KMotionTextFile: the line-oriented text file every text motion format reads
// and writes through. Reading delivers one meaningful line at a time (lines of
// separators only and comment lines are skipped) with a cursor inside it, and
// small scanners that consume what they read plus the separators after it;
// none of them reads a further line. Writing goes through Print into a
// replaced file (framework/CdnReplacedFile.h): the target changes only when
// Close places the whole file; a failed write, Abandon or destroying the
// object while writing leaves the target as it was and no temporary file.
// Numbers are read and written in the C locale whatever the process locale
// is.

#include "framework/CdnReplacedFile.h"
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

class KString;

// One entry of a keyword table; a table ends with an entry whose keyword is "".
struct KMotionKeyword {
  const char* keyword;
  int hits;
};

class KMotionTextFile {
public:
  using Callback = void (*)(const char* message);

  // separators also serve as the delimiter set. The texts are not copied: they
  // must outlive the object (the formats pass literals).
  KMotionTextFile(const char* formatName, const char* separators, const char* commentChars, bool exactInfinity,
                  bool messagesEnabled);
  KMotionTextFile(const KMotionTextFile&) = delete;
  KMotionTextFile& operator=(const KMotionTextFile&) = delete;
  virtual ~KMotionTextFile();

  // mode "r" or "w". Reading loads the first meaningful line. A file that
  // cannot be opened for writing gives its reason in GetFailure.
  bool Open(const char* path, const char* mode);
  // Ends the file; a written file is placed over its target here: false
  // (the reason in GetFailure) when any write, the close or the rename
  // failed, the target then as it was.
  bool Close();
  // Ends a written file without placing it (a read file is closed).
  void Abandon();
  // "<target>: <reason>" of the last write that failed; empty while none.
  const std::string& GetFailure() const {
    return mWritten && !mWritten->GetFailure().empty() ? mWritten->GetFailure() : mFailure;
  }
  bool IsOpen() const { return mStream != nullptr; }
  bool Rewind();
  // Loads the next meaningful line; false (and end of file set) when none.
  bool NextLine();
  bool AtEnd() const { return mEndOfFile; }
  // Size of the open file in bytes (-1 when none): counts read from a file are
  // checked against it before anything is sized by them.
  long GetFileSize() const;
  int GetLineNumber() const { return mLineNumber; }
  // The rest of the current line.
  const char* GetCursor() const { return mCursor; }

  // Why reading stopped, for a reader's error text: the first fault kept
  // since the file was opened or rewound ("<reason>, at line N", or "<reason>
  // (the file ends after line N)" once the lines ran out), else what the file
  // shows where reading stopped: "the file is empty", its end after line N
  // (inside `context` when given), or line N's text.
  std::string DescribeReadFailure(const char* context = nullptr) const;
  // Keeps the reason (printf-style) with the current line as the read fault
  // unless one is kept already. False, for a failing check to return.
  bool Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // First entry the text at the cursor starts with (case-insensitive); moves
  // past it and the separators after it and counts a hit; -1 leaves the cursor.
  int MatchKeyword(KMotionKeyword* table);
  int FindKeyword(const KMotionKeyword* table) const;
  static void ResetKeywords(KMotionKeyword* table);

  // Copies up to n characters up to a delimiter; buffer holds n + 1 bytes.
  bool ReadToken(char* buffer, int n);
  bool ReadTokenString(KString& text);
  bool ReadInt(int& value);
  bool ReadDouble(double& value, double scale);
  bool ReadDoublePair(double values[2], double scale);
  bool ReadVector(double values[3], double scale);

  const char* SetSeparators(const char* separators);
  const char* SetDelimiters(const char* delimiters);
  bool PeekChar(char& c) const;
  bool GetChar(char& c);

  // Two blanks per level, then the formatted text.
  int Print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Messages over the 1024-byte buffer are cut. ReportError also keeps its
  // message as the read fault (Fault).
  bool ReportDebug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool ReportWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetDebugCallback(Callback callback) { mDebug = callback; }
  void SetWarningCallback(Callback callback) { mWarning = callback; }
  void SetErrorCallback(Callback callback) { mError = callback; }

protected:
  bool IsSeparator(char c) const { return InSet(mSeparators, c); }
  bool IsDelimiter(char c) const { return InSet(mDelimiters, c); }
  static bool InSet(const char* set, char c);
  char* SkipSeparators(char* at) const;
  // Locale-free scan of one decimal real at `at` (leading white space
  // skipped, as the C scanners do); the number of characters consumed, 0 when
  // none was converted.
  static int ScanReal(const char* at, double& value);
  static int ScanInt(const char* at, int& value);

private:
  // To the start of the file, past a UTF-8 byte order mark.
  bool SeekFirstLine();
  bool ReadRawLine();
  void Report(Callback callback, const char* level, const char* format, va_list args);
  // sentence: a message of ReportError, its first capital lowered.
  void KeepFault(const char* format, va_list args, bool sentence);

  FILE* mStream = nullptr;
  std::unique_ptr<CdnReplacedFile> mWritten;  // while writing
  std::string mFailure;
  int mLineNumber = 0;
  int mCapacity = 10240;
  char* mBuffer = nullptr;
  char* mCursor = nullptr;
  bool mMessagesEnabled;
  bool mExactInfinity;
  const char* mSeparators;
  const char* mDelimiters;
  const char* mCommentChars;
  const char* mFormatName;
  bool mEndOfFile = true;
  Callback mDebug = nullptr;
  Callback mWarning = nullptr;
  Callback mError = nullptr;
  // Kept after the fields the line reading uses.
  std::string mReadFault;  // "<reason>, at line N" of the first read fault
  bool mLineSeen = false;  // a meaningful line was read since the open or rewind
};
