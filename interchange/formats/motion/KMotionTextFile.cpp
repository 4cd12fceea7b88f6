/*
 * Reads line-based motion text files token by token and writes them through a replacement file.
 * NextLine loads a line with content into mBuffer and puts mCursor on its first character that is
 * no separator; the Read functions take items from there and skip the separators behind them.
 * Numbers are read and printed in the C locale, whatever the program's locale is. A written file
 * reaches its target only through Close, while Abandon and the destructor drop it. The first read
 * fault is kept in mReadFault, from which DescribeReadFailure builds its text.
 */
#include "interchange/formats/motion/KMotionTextFile.h"

#include "framework/CdnReplacedFile.h"

#include "interchange/base/strings/KString.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>

namespace {

constexpr int kMotionLineGrowth = 10239;
constexpr size_t kMotionMessageSize = 1024;

// Made once and kept for the whole run. It fixes the decimal point as a dot for reading and
// printing.
locale_t MotionCLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// The end of text differs from any remaining prefix character, so a text shorter than the prefix
// gives false without reading past its end.
bool MotionStartsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (tolower(static_cast<unsigned char>(*text)) != tolower(static_cast<unsigned char>(*prefix))) return false;
  return true;
}

}  // namespace

// Separators, comment characters and the format name are kept as pointers, so the caller's strings
// must outlive this object. Delimiters start out equal to the separators.
KMotionTextFile::KMotionTextFile(const char* formatName, const char* separators, const char* commentChars,
                                 bool exactInfinity, bool messagesEnabled)
    : mMessagesEnabled(messagesEnabled),
      mExactInfinity(exactInfinity),
      mSeparators(separators ? separators : ""),
      mDelimiters(mSeparators),
      mCommentChars(commentChars ? commentChars : ""),
      mFormatName(formatName ? formatName : "") {
  mBuffer = static_cast<char*>(malloc(size_t(mCapacity)));
  if (mBuffer) mBuffer[0] = 0;
  mCursor = mBuffer;
}

KMotionTextFile::~KMotionTextFile() {
  // A written file is placed only by a checked Close.
  Abandon();
  free(mBuffer);
}

bool KMotionTextFile::Open(const char* path, const char* mode) {
  // Ends whatever was open before; a written file still pending is committed by this, not dropped.
  Close();
  mLineNumber = 0;
  mLineSeen = false;
  mReadFault.clear();
  if (!mBuffer || !path || !mode) return false;
  mFailure.clear();
  // Write modes go to a CdnReplacedFile, which owns the stream; other modes use a plain fopen.
  if (mode[0] == 'w') {
    mWritten = std::make_unique<CdnReplacedFile>();
    if (mWritten->CreateAtPath(path)) {
      mStream = mWritten->Get();
    } else {
      mFailure = mWritten->GetFailure();
      mWritten.reset();
    }
  } else {
    mStream = fopen(path, mode);
  }
  if (!mStream) {
    mEndOfFile = true;
    return false;
  }
  mEndOfFile = false;
  SeekFirstLine();
  // Reading starts with the first line already loaded. Its result is not checked, so Open succeeds
  // on an empty file and mEndOfFile tells the difference.
  if (mode[0] == 'r') NextLine();
  return true;
}

bool KMotionTextFile::SeekFirstLine() {
  if (!mStream || fseek(mStream, 0, SEEK_SET) != 0) return false;
  // A UTF-8 byte order mark is no part of the first line.
  unsigned char mark[3] = {0, 0, 0};
  // When the mark is found the stream stays behind its three bytes. Otherwise, also for files
  // shorter than that, the last line goes back to the start.
  if (!mWritten && fread(mark, 1, 3, mStream) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return true;
  return fseek(mStream, 0, SEEK_SET) == 0;
}

// Returns false when nothing was open, and when the commit or fclose fails. The line number is
// reset here, so a description that names the current line has to be taken earlier; a fault
// already in mReadFault survives.
bool KMotionTextFile::Close() {
  bool closed = false;
  if (mWritten) {
    closed = mWritten->Commit();
    if (!closed) mFailure = mWritten->GetFailure();
    mWritten.reset();
  } else if (mStream) {
    closed = fclose(mStream) == 0;
  }
  mStream = nullptr;
  mLineNumber = 0;
  mEndOfFile = true;
  if (mBuffer) mBuffer[0] = 0;
  mCursor = mBuffer;
  return closed;
}

void KMotionTextFile::Abandon() {
  // mWritten owns the stream, so mStream is cleared along with it. Close then finds nothing to
  // commit and does not fclose a stream that is not its own.
  if (mWritten) {
    mWritten->Abandon();
    mWritten.reset();
    mStream = nullptr;
  }
  Close();
}

long KMotionTextFile::GetFileSize() const {
  struct stat info;
  if (!mStream || fstat(fileno(mStream), &info) != 0) return -1;
  return long(info.st_size);
}

// Returns to the first line as Open does and drops the kept fault, so a second pass reports its
// own.
bool KMotionTextFile::Rewind() {
  if (!SeekFirstLine()) return false;
  mEndOfFile = false;
  mLineNumber = 0;
  mLineSeen = false;
  mReadFault.clear();
  return NextLine();
}

bool KMotionTextFile::ReadRawLine() {
  // The line grows the buffer until it fits; a last line without line feed
  // is a line, even one that exactly fills the buffer.
  int offset = 0;
  for (;;) {
    // At the end of the file a part read in an earlier round still counts as a line.
    if (!fgets(mBuffer + offset, mCapacity - offset, mStream)) return offset > 0;
    const size_t length = strlen(mBuffer + offset);
    // fgets stores at most the room left minus one. With a capacity of 10240, a line of 10500
    // characters first fills 10239; the buffer grows and the next read starts at 10239, over the
    // terminating zero.
    const bool full = size_t(offset) + length + 1 == size_t(mCapacity);
    if (!full || (length > 0 && mBuffer[offset + length - 1] == '\n')) return true;
    if (mCapacity > INT_MAX - kMotionLineGrowth) return false;
    char* grown = static_cast<char*>(realloc(mBuffer, size_t(mCapacity) + kMotionLineGrowth));
    if (!grown) return false;
    // The block may have moved, so mCursor is stale until NextLine sets it again.
    mBuffer = grown;
    offset = mCapacity - 1;
    mCapacity += kMotionLineGrowth;
  }
}

// Passes over lines that hold only separators or start with a comment; they still count in
// mLineNumber, so reported numbers match the file.
bool KMotionTextFile::NextLine() {
  if (!mStream || !mBuffer) {
    mEndOfFile = true;
    return false;
  }
  for (;;) {
    if (!ReadRawLine()) {
      mEndOfFile = true;
      mBuffer[0] = 0;
      mCursor = mBuffer;
      return false;
    }
    mBuffer[mCapacity - 1] = 0;
    ++mLineNumber;
    mCursor = mBuffer;
    for (; *mCursor; ++mCursor) {
      // A comment character counts only before the first content; later in a line it stays part of
      // the text.
      if (InSet(mCommentChars, *mCursor)) break;
      if (!IsSeparator(*mCursor)) {
        const size_t length = strlen(mCursor);
        if (length > 0 && mCursor[length - 1] == '\n') mCursor[length - 1] = 0;
        mLineSeen = true;
        return true;
      }
    }
  }
}

bool KMotionTextFile::InSet(const char* set, char c) {
  // Zero belongs to no set, so scans over a line stop at its end.
  if (c == 0) return false;
  for (; *set; ++set)
    if (char(tolower(static_cast<unsigned char>(*set))) == c) return true;
  return false;
}

char* KMotionTextFile::SkipSeparators(char* at) const {
  while (at && *at && IsSeparator(*at))
    ++at;
  return at;
}

// The first entry that the text starts with wins, ignoring case and without a word boundary. A
// keyword that begins with another one must stand before it: with "Rot" listed ahead of
// "RotOrder", the longer one is not reached. A null or empty keyword ends the table.
int KMotionTextFile::FindKeyword(const KMotionKeyword* table) const {
  if (!table || !mCursor) return -1;
  for (int i = 0; table[i].keyword && table[i].keyword[0]; ++i)
    if (MotionStartsNoCase(mCursor, table[i].keyword)) return i;
  return -1;
}

// Moves past the keyword and counts the hit only on a match; otherwise the cursor stays for
// another try.
int KMotionTextFile::MatchKeyword(KMotionKeyword* table) {
  const int index = FindKeyword(table);
  if (index < 0) return -1;
  mCursor = SkipSeparators(mCursor + strlen(table[index].keyword));
  ++table[index].hits;
  return index;
}

void KMotionTextFile::ResetKeywords(KMotionKeyword* table) {
  for (int i = 0; table && table[i].keyword && table[i].keyword[0]; ++i)
    table[i].hits = 0;
}

// The buffer needs n + 1 bytes. A longer token is split: with n = 3, "abcdef" gives "abc" and the
// next read starts at "d". A delimiter under the cursor gives an empty token and true, and is
// passed only if it is also a separator.
bool KMotionTextFile::ReadToken(char* buffer, int n) {
  if (!mCursor || !*mCursor || !buffer || n < 0) return false;
  int copied = 0;
  while (copied < n && *mCursor && !IsDelimiter(*mCursor))
    buffer[copied++] = *mCursor++;
  buffer[copied] = 0;
  mCursor = SkipSeparators(mCursor);
  return true;
}

bool KMotionTextFile::ReadTokenString(KString& text) {
  char local[1024];
  if (!ReadToken(local, 1023)) return false;
  text = local;
  return true;
}

// Returns the number of characters used, leading white space included, or 0 with value untouched.
// "-2.5 7" returns 4.
int KMotionTextFile::ScanReal(const char* at, double& value) {
  const char* p = at;
  while (isspace(static_cast<unsigned char>(*p)))
    ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  // Only decimal numbers: no inf, nan or other words.
  if (!isdigit(static_cast<unsigned char>(*digits)) && *digits != '.') return 0;
  char* end = nullptr;
  const double v = strtod_l(p, &end, MotionCLocale());
  if (end == p) return 0;
  value = v;
  return int(end - at);
}

int KMotionTextFile::ScanInt(const char* at, int& value) {
  const char* p = at;
  while (isspace(static_cast<unsigned char>(*p)))
    ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!isdigit(static_cast<unsigned char>(*digits))) return 0;
  char* end = nullptr;
  // strtol signals overflow only through errno, so it is cleared first. The INT_MIN and INT_MAX
  // tests matter where long is wider than int: 3000000000 is refused there.
  errno = 0;
  const long v = strtol_l(p, &end, 10, MotionCLocale());
  if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  value = int(v);
  return int(end - at);
}

bool KMotionTextFile::ReadInt(int& value) {
  if (!mCursor || !*mCursor) return false;
  const int used = ScanInt(mCursor, value);
  if (used == 0) return false;
  mCursor = SkipSeparators(mCursor + used);
  return true;
}

bool KMotionTextFile::ReadDouble(double& value, double scale) {
  if (!mCursor || !*mCursor) return false;
  // Compares the whole rest of the line, so an infinity is recognised only as the last item.
  // mExactInfinity also demands lower case.
  const auto rest = [&](const char* text) {
    return mExactInfinity ? strcmp(mCursor, text) == 0 : strcasecmp(mCursor, text) == 0;
  };
  if (rest("-inf")) {
    value = -HUGE_VAL;
    mCursor += 4;
  } else if (rest("inf")) {
    value = HUGE_VAL;
    mCursor += 3;
  } else {
    double v = 0.0;
    const int used = ScanReal(mCursor, v);
    if (used == 0) return false;
    value = v * scale;
    mCursor += used;
  }
  mCursor = SkipSeparators(mCursor);
  return true;
}

// Here an infinity is matched as a prefix in any case, so a second value may follow it. A failure
// on the second value leaves the first one stored and the cursor moved.
bool KMotionTextFile::ReadDoublePair(double values[2], double scale) {
  if (!mCursor) return false;
  for (int i = 0; i < 2; ++i) {
    if (MotionStartsNoCase(mCursor, "-INF")) {
      values[i] = -HUGE_VAL;
      mCursor += 4;
    } else if (MotionStartsNoCase(mCursor, "INF")) {
      values[i] = HUGE_VAL;
      mCursor += 3;
    } else {
      double v = 0.0;
      const int used = ScanReal(mCursor, v);
      if (used == 0) return false;
      values[i] = v * scale;
      mCursor += used;
    }
    mCursor = SkipSeparators(mCursor);
  }
  return true;
}

// Takes all three numbers or none: values and cursor change only after the third scan succeeds.
// Between the numbers only white space is skipped, not the separator set.
bool KMotionTextFile::ReadVector(double values[3], double scale) {
  if (!mCursor) return false;
  double v[3];
  const char* p = mCursor;
  for (double& item : v) {
    const int used = ScanReal(p, item);
    if (used == 0) return false;
    p += used;
  }
  for (int i = 0; i < 3; ++i)
    values[i] = v[i] * scale;
  mCursor = SkipSeparators(const_cast<char*>(p));
  return true;
}

// Returns the former set so that a caller can restore it. The delimiters do not follow this
// change.
const char* KMotionTextFile::SetSeparators(const char* separators) {
  const char* previous = mSeparators;
  mSeparators = separators ? separators : "";
  return previous;
}

const char* KMotionTextFile::SetDelimiters(const char* delimiters) {
  const char* previous = mDelimiters;
  mDelimiters = delimiters ? delimiters : "";
  return previous;
}

bool KMotionTextFile::PeekChar(char& c) const {
  if (!mCursor || !*mCursor) return false;
  c = *mCursor;
  return true;
}

bool KMotionTextFile::GetChar(char& c) {
  if (!PeekChar(c)) return false;
  ++mCursor;
  return true;
}

// Each level indents by two spaces. The returned count covers the formatted text, not the
// indentation.
int KMotionTextFile::Print(int level, const char* format, ...) {
  if (!mStream) return -1;
  // The system's reason of the first failed write (a full disk), taken
  // before any other call can change errno.
  int error = 0;
  for (int i = 0; i < level; ++i) {
    errno = 0;
    if (fputs("  ", mStream) < 0 && error == 0) error = errno ? errno : EIO;
  }
  va_list args;
  va_start(args, format);
  // Switches the calling thread's locale for this one print, so numbers get a decimal dot; the
  // former locale is put back right after.
  const locale_t previous = uselocale(MotionCLocale());
  errno = 0;
  const int written = vfprintf(mStream, format, args);
  if (written < 0 && error == 0) error = errno ? errno : EIO;
  uselocale(previous);
  va_end(args);
  if (error != 0 && mWritten) mWritten->Fail(error);
  return written;
}

void KMotionTextFile::Report(Callback callback, const char* level, const char* format, va_list args) {
  if (!mMessagesEnabled || !callback) return;
  char message[kMotionMessageSize];
  const int prefix = snprintf(message, sizeof message, "%s read %s (line %d): ", mFormatName, level, mLineNumber);
  // If the prefix alone fills the buffer, the message goes out without its text.
  if (prefix >= 0 && size_t(prefix) < sizeof message)
    vsnprintf(message + prefix, sizeof message - size_t(prefix), format, args);
  callback(message);
}

void KMotionTextFile::KeepFault(const char* format, va_list args, bool sentence) {
  // The first fault wins; later ones are often only its consequences.
  if (!mReadFault.empty()) return;
  char message[kMotionMessageSize];
  vsnprintf(message, sizeof message, format, args);
  std::string reason = message;
  while (!reason.empty() && isspace(static_cast<unsigned char>(reason.back())))
    reason.pop_back();
  if (reason.empty()) reason = "unreadable data";
  // A message's capital goes inside the error text; a keyword's stays.
  bool capitalOnly = sentence && isupper(static_cast<unsigned char>(reason[0]));
  // Looks at the first word only: "Bad value" becomes "bad value", while a word with a second
  // capital, such as "HTRS", stays as it is.
  for (size_t i = 1; capitalOnly && i < reason.size() && reason[i] != ' '; ++i)
    capitalOnly = !isupper(static_cast<unsigned char>(reason[i]));
  if (capitalOnly) reason[0] = char(tolower(static_cast<unsigned char>(reason[0])));
  const std::string line = std::to_string(mLineNumber);
  mReadFault = mEndOfFile ? reason + " (the file ends after line " + line + ")" : reason + ", at line " + line;
}

// Always returns false, so a reader can fail with "return Fault(...)" as KHtrFile::ReadMotion
// does. No callback is called.
bool KMotionTextFile::Fault(const char* format, ...) {
  va_list args;
  va_start(args, format);
  KeepFault(format, args, false);
  va_end(args);
  return false;
}

// The causes are tried in order: no line seen, a kept fault, the end of the file, and last an
// excerpt of the current line.
std::string KMotionTextFile::DescribeReadFailure(const char* context) const {
  // An empty file says so whatever a check made of it.
  if (!mLineSeen) {
    const long size = GetFileSize();
    if (size <= 0) return "the file is empty (0 bytes)";
    return "the file holds no line to read: its " + std::to_string(size) + " bytes are blank or comments";
  }
  if (!mReadFault.empty()) return mReadFault;
  const std::string line = std::to_string(mLineNumber);
  if (mEndOfFile || !mBuffer)
    return "the file ends after line " + line + (context && *context ? std::string(", inside ") + context : "");
  std::string excerpt;
  const char* at = mBuffer;
  while (*at && IsSeparator(*at))
    ++at;
  // The limit is tested before each character, so an escape of four characters can take the
  // excerpt to 43. A tab shows as \x09, and a double quote is escaped because the excerpt itself
  // stands in quotes.
  for (; *at && excerpt.size() < 40; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c >= 0x20 && c < 0x7F && c != '"') {
      excerpt += char(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      excerpt += escaped;
    }
  }
  if (*at) excerpt += "...";
  return "unexpected text at line " + line + ": \"" + excerpt + "\"";
}

// Debug messages and warnings only reach their callback; they leave mReadFault alone and return
// false.
bool KMotionTextFile::ReportDebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report(mDebug, "debug", format, args);
  va_end(args);
  return false;
}

bool KMotionTextFile::ReportWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report(mWarning, "warning", format, args);
  va_end(args);
  return false;
}

// Unlike the other two it returns true and also keeps the fault, even when messages are disabled.
bool KMotionTextFile::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report(mError, "error", format, args);
  va_end(args);
  // Report has used up the argument list, so it is started again for KeepFault.
  va_start(args, format);
  KeepFault(format, args, true);
  va_end(args);
  return true;
}
