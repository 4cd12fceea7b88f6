#include "interchange/io/KFbxAsciiTokenizer.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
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

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

KFbxAsciiTokenizer::~KFbxAsciiTokenizer() { KFbxFree(mText); }

void KFbxAsciiTokenizer::Begin(KFbxFileStream* stream, int64_t start) {
  mStream = stream;
  mStartPosition = start;
  mNextLine = start;
  mReadOffset = mLength = 0;
  if (mText) mText[0] = '\0';
  mBlockClosed = false;
  mDepth = 0;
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

void KFbxAsciiTokenizer::ReadText() {
  if (mBlockClosed || !mStream) return;
  while (mReadOffset < mLength && IsBlank(mText[mReadOffset]))
    ++mReadOffset;
  if (mReadOffset < mLength) return;
  mLength = mReadOffset = 0;
  if (mText) mText[0] = '\0';

  char line[kLineSize];
  std::vector<int64_t> braces;
  braces.reserve(128);
  mStream->SetPosition(mNextLine);
  for (;;) {
    int64_t position = mStream->Tell();
    if (!mStream->ReadString(line, kLineSize)) {
      mBlockClosed = false;
      return;
    }
    mNextLine = mStream->Tell();
    int64_t skipped = 0;
    while (line[skipped] == ' ' || line[skipped] == '\t' || line[skipped] == '\r' || line[skipped] == '\n')
      ++skipped;
    const char* text = line + skipped;
    position += skipped;
    const bool indented = skipped > 0;
    if (text[0] == '\0' || text[0] == ';') continue;

    const int64_t lineLength = int64_t(std::strlen(text));
    braces.clear();
    if (std::strpbrk(text, "\"{}")) {
      // Quotes pair up in order; an unpaired last one opens nothing.
      int64_t quotes = 0;
      for (int64_t i = 0; i < lineLength; ++i)
        quotes += text[i] == '"';
      int64_t seen = 0;
      bool quoted = false;
      for (int64_t i = 0; i < lineLength; ++i) {
        char c = text[i];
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
        // The brace that closes this block: nothing of this line counts.
        mBlockClosed = true;
        mLength = before;
        if (mText) mText[mLength] = '\0';
        return;
      }
    }
    if (mDepth == 0) {
      if (indented) Append(" ", 1);
      Append(text + cut, lineLength - cut);
    }
    // One line that added text is enough for the scanner.
    for (int64_t k = before; k < mLength; ++k)
      if (!IsBlank(mText[k])) return;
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
      int64_t k = tokenStart;
      while (t[k] != '\0' && t[k] != '"')
        ++k;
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
    if (c >= 128) break;
    textSeen = true;
  }
  if (start) *start = tokenStart;
  if (end) *end = tokenEnd >= 0 ? tokenEnd : i;
  if (terminator) *terminator = ended;
  if (emptyQuoted) *emptyQuoted = quotedEmpty;
  return i;
}

bool KFbxAsciiTokenizer::NextToken(KFbxAsciiToken& token) {
  ReadText();
  while (mReadOffset < mLength && IsBlank(mText[mReadOffset]))
    ++mReadOffset;
  if (mReadOffset >= mLength) return false;
  char* t = mText + mReadOffset;
  int64_t start = 0, end = 0;
  char terminator = ' ';
  bool emptyQuoted = false;
  int64_t index = ScanToken(t, &start, &end, &terminator, &emptyQuoted);
  token.text.assign(t + start, size_t(end > start ? end - start : 0));
  token.terminator = terminator;
  token.emptyQuoted = emptyQuoted;
  mReadOffset += index + (t[index] != '\0' ? 1 : 0);
  return true;
}
