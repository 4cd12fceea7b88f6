#include "interchange/io/KFbxAsciiTokenizer.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const KFbxAsciiEscape kFbxAsciiEscapes[3] = {
    {'"', {'"', '\0'}, "&quot;", 6},
    {'\n', {'\n', '\0'}, "&lf;", 4},
    {'\r', {'\r', '\0'}, "&cr;", 4},
};

void KFbxUnescape(char* text, const KFbxAsciiEscape& row) {
  if (!text) return;
  char* at = text;
  while ((at = std::strstr(at, row.escape)) != nullptr) {
    *at = row.character;
    std::memmove(at + 1, at + row.length, std::strlen(at + row.length) + 1);
    ++at;
  }
}

void KFbxUnescapeToken(std::string& text) {
  if (text.find('&') == std::string::npos) return;
  for (const KFbxAsciiEscape& row : kFbxAsciiEscapes) {
    std::string::size_type at = 0;
    while ((at = text.find(row.escape, at)) != std::string::npos) {
      text.replace(at, size_t(row.length), 1, row.character);
      ++at;
    }
  }
}

void KFbxAppendUnescaped(std::string& out, const char* text, size_t n) {
  if (!std::memchr(text, '&', n)) {
    out.append(text, n);
    return;
  }
  std::string value(text, n);
  KFbxUnescapeToken(value);
  out += value;
}

namespace {
bool IsTokenizerBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

KFbxAsciiTokenizer::~KFbxAsciiTokenizer() { KFbxFree(mText); }

void KFbxAsciiTokenizer::Begin(KFbxFileStream* stream, int64_t start) {
  mStream = stream;
  mSource = nullptr;
  mSourceSize = 0;
  mStartPosition = start;
  mNextLine = start;
  mReadOffset = mLength = 0;
  if (mText) mText[0] = '\0';
  mBlockClosed = false;
  mInputEnded = false;
  mUnterminatedQuote = false;
  mDepth = 0;
}

void KFbxAsciiTokenizer::Begin(const char* text, int64_t size, int64_t start) {
  Begin(static_cast<KFbxFileStream*>(nullptr), start);
  mSource = text;
  mSourceSize = text ? size : 0;
}

bool KFbxAsciiTokenizer::Append(const char* text, int64_t n) {
  if (n <= 0) return true;
  if (mLength + n + 1 > mCapacity) {
    int64_t capacity = mCapacity > 0 ? mCapacity : kFirstCapacity;
    while (mLength + n + 1 > capacity)
      capacity *= 2;
    char* grown = static_cast<char*>(KFbxReallocate(mText, size_t(capacity)));
    if (!grown) return false;
    mText = grown;
    mCapacity = capacity;
  }
  std::memcpy(mText + mLength, text, size_t(n));
  mLength += n;
  mText[mLength] = '\0';
  return true;
}

bool KFbxAsciiTokenizer::NextLine(const char*& line, int64_t& length, int64_t& position) {
  position = mNextLine;
  if (mSource) {
    if (position < 0 || position >= mSourceSize) return false;
    const char* from = mSource + position;
    const int64_t room = mSourceSize - position;
    const void* newline = std::memchr(from, '\n', size_t(room));
    const int64_t whole = newline ? static_cast<const char*>(newline) - from + 1 : room;
    mNextLine = position + whole;
    const void* nul = std::memchr(from, '\0', size_t(whole));
    line = from;
    length = nul ? static_cast<const char*>(nul) - from : whole;
    return true;
  }
  // The stream hands a long line over in pieces of the line buffer's size:
  // they are joined so that the line is handled whole.
  if (!mStream || !mStream->SetPosition(position)) return false;
  mLine.clear();
  char piece[kLineSize];
  while (mStream->ReadString(piece, kLineSize)) {
    const size_t n = std::strlen(piece);
    mLine.append(piece, n);
    if (n == 0 || piece[n - 1] == '\n') break;
  }
  if (mLine.empty()) return false;
  const int64_t after = mStream->Tell();
  mNextLine = after > position ? after : position + int64_t(mLine.size());
  line = mLine.data();
  length = int64_t(mLine.size());
  return true;
}

void KFbxAsciiTokenizer::ReadText() {
  if (mBlockClosed || mInputEnded || (!mStream && !mSource)) return;
  while (mReadOffset < mLength && IsTokenizerBlank(mText[mReadOffset]))
    ++mReadOffset;
  if (mReadOffset < mLength) return;
  mLength = mReadOffset = 0;
  if (mText) mText[0] = '\0';

  std::vector<int64_t> braces;
  for (;;) {
    const char* line = nullptr;
    int64_t lineLength = 0;
    int64_t position = 0;
    if (!NextLine(line, lineLength, position)) {
      mBlockClosed = false;
      mInputEnded = true;
      return;
    }
    int64_t skipped = 0;
    while (skipped < lineLength && IsTokenizerBlank(line[skipped]))
      ++skipped;
    const char* text = line + skipped;
    lineLength -= skipped;
    position += skipped;
    const bool indented = skipped > 0;
    if (lineLength == 0 || text[0] == ';') continue;

    braces.clear();
    // Only braces cut a line: a line without any (a long raw value among
    // them) needs no quote pairing.
    const bool marked =
        std::memchr(text, '{', size_t(lineLength)) != nullptr || std::memchr(text, '}', size_t(lineLength)) != nullptr;
    if (marked) {
      // Quotes pair up in order; an unpaired last one opens nothing.
      int64_t quotes = 0;
      for (int64_t i = 0; i < lineLength; ++i)
        quotes += text[i] == '"';
      int64_t seen = 0;
      bool quoted = false;
      for (int64_t i = 0; i < lineLength; ++i) {
        const char c = text[i];
        if (c == '"') {
          if (quoted || seen + 1 < quotes) quoted = !quoted;
          ++seen;
        } else if ((c == '{' || c == '}') && !quoted) {
          braces.push_back(i);
        }
      }
    }
    const int64_t before = mLength;
    int64_t cut = 0;
    for (int64_t at : braces) {
      if (text[at] == '{') {
        if (mDepth == 0) {
          if (indented) Append(" ", 1);
          Append(text + cut, at - cut);
          char offset[32];
          int n = std::snprintf(offset, sizeof(offset), " %" PRId64 "@", position + at + 1);
          Append(offset, n);
          cut = at + 1;
        }
        ++mDepth;
      } else if (mDepth > 0) {
        --mDepth;
        cut = at + 1;
      } else {
        // The brace that closes this block; what stands before it on its
        // line is the block's last text.
        if (indented) Append(" ", 1);
        Append(text + cut, at - cut);
        Append("\n", 1);
        mBlockClosed = true;
        return;
      }
    }
    if (mDepth == 0) {
      if (indented) Append(" ", 1);
      Append(text + cut, lineLength - cut);
    }
    // One line that added text is enough for the scanner.
    for (int64_t k = before; k < mLength; ++k)
      if (!IsTokenizerBlank(mText[k])) return;
  }
}

int64_t KFbxAsciiTokenizer::FindNameColon(const char* text, int64_t i) {
  for (int64_t k = i + 1;; ++k) {
    char c = text[k];
    if (c == '\0' || c == '\n' || c == '\r' || c == '"' || c == ',' || c == '@') return -1;
    if (c == ':') return k;
  }
}

int64_t KFbxAsciiTokenizer::ScanToken(const char* t, int64_t* start, int64_t* end, char* terminator,
                                      bool* emptyQuoted) {
  int64_t tokenStart = 0;
  int64_t tokenEnd = -1;
  bool quotedEmpty = false;
  bool textSeen = false;
  char ended = ' ';
  int64_t i = 0;
  for (;; ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '\0') break;
    if (c == '@' || c == ':' || c == ',') {
      ended = char(c);
      break;
    }
    if (c == '"') {
      tokenStart = i + 1;
      const int64_t k = strchrnul(t + tokenStart, '"') - t;
      tokenEnd = k;
      quotedEmpty = tokenStart == tokenEnd;
      textSeen = false;
      if (t[k] == '\0') {
        i = k;
        break;
      }
      i = k;
      continue;
    }
    if (c == '\n' || c == '\r') break;
    if (c == ' ' || c == '\t') {
      if (!textSeen) break;
      int64_t colon = FindNameColon(t, i);
      if (colon >= 0) {
        i = colon;
        ended = ':';
      }
      break;
    }
    // Bytes of 128 and above (UTF-8) are text like any other.
    textSeen = true;
  }
  if (start) *start = tokenStart;
  if (end) *end = tokenEnd >= 0 ? tokenEnd : i;
  if (terminator) *terminator = ended;
  if (emptyQuoted) *emptyQuoted = quotedEmpty;
  return i;
}

bool KFbxAsciiTokenizer::NextToken(KFbxAsciiToken& token) {
  KFbxAsciiTokenSpan span;
  if (!NextToken(span)) return false;
  token.text.assign(span.text, size_t(span.length));
  token.terminator = span.terminator;
  token.emptyQuoted = span.emptyQuoted;
  return true;
}

bool KFbxAsciiTokenizer::NextToken(KFbxAsciiTokenSpan& token) {
  ReadText();
  while (mReadOffset < mLength && IsTokenizerBlank(mText[mReadOffset]))
    ++mReadOffset;
  if (mReadOffset >= mLength) return false;
  char* t = mText + mReadOffset;
  int64_t start = 0, end = 0;
  char terminator = ' ';
  bool emptyQuoted = false;
  int64_t index = ScanToken(t, &start, &end, &terminator, &emptyQuoted);
  token.text = t + start;
  token.length = end > start ? end - start : 0;
  token.terminator = terminator;
  token.emptyQuoted = emptyQuoted;
  if (t[index] == '\0' && std::memchr(t, '"', size_t(index))) {
    int64_t quotes = 0;
    for (int64_t i = 0; i < index; ++i)
      quotes += t[i] == '"';
    if (quotes % 2 != 0) mUnterminatedQuote = true;
  }
  mReadOffset += index + (t[index] != '\0' ? 1 : 0);
  return true;
}
