#pragma once
// The tokenizer of ASCII FBX text. One KFbxAsciiTokenizer is the state of one
// reader scope: it gathers the depth-0 text of the scope's block from the
// shared stream, line by line (comments and blank lines dropped, each nested
// block replaced by " <file offset of the byte after its '{'>@"), and splits
// that text into tokens, each ended by its terminator: ':' a field name, ','
// or ' ' a value, '@' the offset of a nested block.

#include "interchange/base/files/KFbxChainedStream.h"

#include <cstdint>
#include <string>

// One escape of string values: the character, the character as text, the
// escape text and its length.
struct KFbxAsciiEscape {
  char character;
  char characterText[2];
  const char* escape;
  int length;
};
// "&quot;", "&lf;", "&cr;", in the order they are undone.
extern const KFbxAsciiEscape kFbxAsciiEscapes[3];

// Replaces, in place, every occurrence of the row's escape text in the
// zero-terminated text by its character.
void KFbxUnescape(char* text, const KFbxAsciiEscape& row);

struct KFbxAsciiToken {
  std::string text;
  char terminator = ' ';
  bool emptyQuoted = false;
};

// A token as it stands in the tokenizer's text (escapes not undone); valid
// until the tokenizer's next call.
struct KFbxAsciiTokenSpan {
  const char* text = nullptr;
  int64_t length = 0;
  char terminator = ' ';
  bool emptyQuoted = false;
};

class KFbxAsciiTokenizer {
public:
  static constexpr int kLineSize = 6144;
  static constexpr int64_t kFirstCapacity = 10240;

  KFbxAsciiTokenizer() = default;
  ~KFbxAsciiTokenizer();
  KFbxAsciiTokenizer(const KFbxAsciiTokenizer&) = delete;
  KFbxAsciiTokenizer& operator=(const KFbxAsciiTokenizer&) = delete;

  // Starts a block at start (the start of the file for the top level, or the
  // byte after a block's '{'); the stream is borrowed.
  void Begin(KFbxFileStream* stream, int64_t start);
  // The same over text held in memory (not copied; it must outlive the
  // reads); start is an index into it. A NUL byte ends its line.
  void Begin(const char* text, int64_t size, int64_t start);

  // Appends the next lines of the block's depth-0 text when the unread text
  // is blank; nothing once the block is closed.
  void ReadText();
  // The next token, its terminator and whether it was an empty quoted
  // string; false when the block has no more text.
  bool NextToken(KFbxAsciiToken& token);
  // The same without copying the token's text.
  bool NextToken(KFbxAsciiTokenSpan& token);

  // Finds the next token in t (blanks before it already skipped): the index
  // of its terminator (0 when t starts with one); the token is [start, end).
  static int64_t ScanToken(const char* t, int64_t* start, int64_t* end, char* terminator, bool* emptyQuoted);
  // From the blank at i, the index of the ':' that follows in the same run
  // of text, or -1.
  static int64_t FindNameColon(const char* text, int64_t i);

  // The closing brace of the block was met.
  bool IsBlockClosed() const { return mBlockClosed; }
  // The input ended inside a nested block (an unbalanced '{').
  bool EndedInsideNestedBlock() const { return mInputEnded && mDepth > 0; }
  // A token began a quoted string that its text did not close.
  bool MetUnterminatedQuote() const { return mUnterminatedQuote; }
  const char* GetText() const { return mText ? mText : ""; }
  int64_t GetLength() const { return mLength; }
  int64_t GetReadOffset() const { return mReadOffset; }

private:
  bool Append(const char* text, int64_t n);
  // The next whole line (line end included) and its file offset; false at
  // the end of the input.
  bool NextLine(const char*& line, int64_t& length, int64_t& position);

  // The state kept for the scope.
  KFbxFileStream* mStream = nullptr;
  const char* mSource = nullptr;
  int64_t mSourceSize = 0;
  int64_t mStartPosition = 0;
  char* mText = nullptr;
  int64_t mCapacity = 0;
  int64_t mReadOffset = 0;
  int64_t mLength = 0;
  bool mBlockClosed = false;
  bool mInputEnded = false;
  bool mUnterminatedQuote = false;
  // Carried from line to line: the nesting depth inside the block, and where
  // the next line starts (the stream is shared with other scopes).
  int mDepth = 0;
  int64_t mNextLine = 0;
  // Stream input: the line being assembled from the stream's pieces.
  std::string mLine;
};

// Undoes the three escapes of a value token, in the table's order.
void KFbxUnescapeToken(std::string& text);
// Appends the n bytes at text to out with the three escapes undone.
void KFbxAppendUnescaped(std::string& out, const char* text, size_t n);
