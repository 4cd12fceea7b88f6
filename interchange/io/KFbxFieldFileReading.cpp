// Opening an FBX file for reading and the reading interface over its field
// tables (KFbxFieldScope). The file is held in memory while open, so every
// offset from the file is checked against one known size.

#include "interchange/io/KFbxFieldFile.h"

#include "interchange/io/KFbxAsciiTokenizer.h"
#include "interchange/io/KFbxBase64.h"
#include "interchange/io/KFbxFieldFileImpl.h"
#include "interchange/base/strings/KQuotedText.h"
#include "interchange/base/strings/KTextNumbers.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/base/files/KFbxStream.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <string>
#include <type_traits>

namespace {

// Binary record offsets are 32-bit.
constexpr int64_t kMaxFileSize = int64_t(0xffffffffu);
// zlib's deflate never shrinks by more than about this factor.
constexpr uint64_t kMaxInflateRatio = 1032;

// What ReadArray returns instead of null for an absent, empty or damaged array. A caller may point
// at it but has no elements to read, as count is 0 then.
const unsigned char kEmptyArea[16] = {};

bool LoadFile(const char* path, KFbxFileBytes& out) { return out.Load(path, kMaxFileSize); }

KFbxFieldScope* CurrentScope(KFbxFieldFileImpl& impl) { return impl.currentScope; }

// Null when no scope is entered or no field is selected in it. The readers below rest on this,
// which is why they give a default outside a field instead of failing.
KFbxFieldInstance* ReadInstance(KFbxFieldFileImpl& impl) {
  KFbxFieldScope* scope = CurrentScope(impl);
  KFbxFieldRecord* record = scope ? scope->GetCurrentField() : nullptr;
  return record ? record->GetReadInstance() : nullptr;
}

// The name of the field being read ("" outside any).
std::string CurrentFieldName(KFbxFieldFileImpl& impl) {
  KFbxFieldScope* scope = CurrentScope(impl);
  KFbxFieldRecord* record = scope ? scope->GetCurrentField() : nullptr;
  return record ? record->name : std::string();
}

// Where an offset of the file lies: a byte offset, or a line of the text.
std::string PlaceOf(const KFbxFieldFileImpl& impl, int64_t offset) {
  if (impl.binary) return "at byte " + std::to_string(offset);
  const unsigned char* bytes = impl.readBytes.data();
  const int64_t end = std::clamp<int64_t>(offset, 0, int64_t(impl.readBytes.size()));
  return "on line " + std::to_string(1 + std::count(bytes, bytes + end, '\n'));
}

// Keeps the first damage met, which is the one reported.
void NoteDamage(KFbxFieldFileImpl& impl, const std::string& text) {
  if (impl.damage.empty()) impl.damage = text;
}

// The occurrence and index of the value at the cursor, which moves on.
KFbxFieldInstance* NextValue(KFbxFieldFileImpl& impl, int& index) {
  // Null once the values are used up, so reading too far gives 0 or an empty value and leaves the
  // cursor where it is.
  KFbxFieldInstance* instance = ReadInstance(impl);
  if (!instance || instance->cursor >= instance->GetValueCount()) return nullptr;
  index = instance->cursor++;
  return instance;
}

// What values are converted from: the bytes they lie in, with their size,
// and the file's flags.
struct ValueSource {
  // Holds a pointer and owns nothing, so it is good only while the bytes stay loaded. It lets the
  // cursor readers of the file and the getters of KFbxFieldInstance share one set of conversions.
  const unsigned char* data = nullptr;
  size_t size = 0;
  bool binary = false;
  bool bigEndian = false;
};

ValueSource SourceOf(const KFbxFieldFileImpl& impl) {
  return {impl.readBytes.data(), impl.readBytes.size(), impl.binary, impl.bigEndian};
}

// An occurrence's own values: a binary one's lie before its record's end.
ValueSource SourceOf(const KFbxFieldInstance& instance, bool bigEndian) {
  // A negative end becomes size 0, which fails the payload checks, so such values read as 0 or
  // empty. An occurrence without bytes is a text one and is read through its tokens.
  return {instance.bytes, instance.bytes ? size_t(std::max<int64_t>(instance.end, 0)) : 0, instance.bytes != nullptr,
          bigEndian};
}

// A binary value's code and payload, the payload checked to lie in the bytes.
const unsigned char* BinaryPayload(const ValueSource& source, const KFbxFieldInstance& instance, int index,
                                   char& code, size_t need) {
  // valueOffsets points at the type code, and the payload starts one byte later. The sums are made
  // in 64 bits, since an offset near 0xFFFFFFFF plus the payload would wrap to a small number in
  // 32.
  uint32_t offset = instance.valueOffsets[size_t(index)];
  code = 0;
  if (uint64_t(offset) + 1 > source.size) return nullptr;
  // The code is set even when the payload turns out too long. ReadArray needs that to tell a
  // damaged array from a value of another type.
  code = char(source.data[offset]);
  if (uint64_t(offset) + 1 + need > source.size) return nullptr;
  return source.data + offset + 1;
}

const unsigned char* BinaryPayload(KFbxFieldFileImpl& impl, const KFbxFieldInstance& instance, int index, char& code,
                                   size_t need) {
  return BinaryPayload(SourceOf(impl), instance, index, code, need);
}

// KFbxLoadNumber fills a local variable, because values lie at arbitrary offsets and cannot be
// read through a T pointer.
template <typename T> T LoadAs(const ValueSource& source, const unsigned char* at) {
  T value;
  KFbxLoadNumber(at, &value, sizeof(T), source.bigEndian);
  return value;
}

template <typename T> T LoadAs(KFbxFieldFileImpl& impl, const unsigned char* at) {
  T value;
  KFbxLoadNumber(at, &value, sizeof(T), impl.bigEndian);
  return value;
}

// Value index of an occurrence (in range): binary numbers by their stored
// width; ASCII by text conversion.
int64_t IntegerValue(const ValueSource& impl, const KFbxFieldInstance* instance, int index, bool isUnsigned) {
  if (!impl.binary) {
    const char* text = instance->Token(index);
    // strtoull keeps values above the signed range, such as 18446744073709551615, as their 64
    // bits. It also wraps "-1" to the same bits when an unsigned value is wanted.
    if (isUnsigned || text[0] != '-') return int64_t(std::strtoull(text, nullptr, 10));
    return std::strtoll(text, nullptr, 10);
  }
  char code = 0;
  // Called with no payload just to learn the code; the case then asks again with the width it
  // needs.
  const unsigned char* p = BinaryPayload(impl, *instance, index, code, 0);
  switch (code) {
    case 'C':
    case 'Z':
      // The byte 0xFF gives 255 when unsigned is wanted and -1 otherwise. The wider cases extend
      // the sign in the same way.
      if ((p = BinaryPayload(impl, *instance, index, code, 1)))
        return isUnsigned ? int64_t(p[0]) : int64_t(int8_t(p[0]));
      break;
    case 'Y':
      if ((p = BinaryPayload(impl, *instance, index, code, 2)))
        return isUnsigned ? int64_t(LoadAs<uint16_t>(impl, p)) : int64_t(LoadAs<int16_t>(impl, p));
      break;
    case 'I':
      if ((p = BinaryPayload(impl, *instance, index, code, 4)))
        return isUnsigned ? int64_t(LoadAs<uint32_t>(impl, p)) : int64_t(LoadAs<int32_t>(impl, p));
      break;
    case 'L':
      if ((p = BinaryPayload(impl, *instance, index, code, 8))) return LoadAs<int64_t>(impl, p);
      break;
    default: break;
  }
  // A code without a case, such as that of a real number, reads as 0: integers and reals are not
  // converted into each other here.
  return 0;
}

// The cursor moves on even when the value is of another type and reads as 0, so later values keep
// their positions.
int64_t GetInteger(KFbxFieldFileImpl& impl, bool isUnsigned) {
  int index = 0;
  KFbxFieldInstance* instance = NextValue(impl, index);
  return instance ? IntegerValue(SourceOf(impl), instance, index, isUnsigned) : 0;
}

// An ASCII real; values below the smallest normal of the width read as 0.
double FieldFileAsciiReal(const char* text, bool single) {
  // "1e-40" gives 0 for a float, whose smallest normal is about 1.18e-38, but keeps its value for
  // a double.
  const double value = KFbxParseDouble(text);
  return value != 0.0 && std::fabs(value) < (single ? double(FLT_MIN) : DBL_MIN) ? 0.0 : value;
}

double RealValue(const ValueSource& impl, const KFbxFieldInstance* instance, int index, bool single) {
  if (!impl.binary) return FieldFileAsciiReal(instance->Token(index), single);
  char code = 0;
  const unsigned char* p = nullptr;
  // The comma runs the call for its side effect of setting code, and the condition then tests code
  // alone.
  if (BinaryPayload(impl, *instance, index, code, 0), code == 'F') {
    if ((p = BinaryPayload(impl, *instance, index, code, 4))) return LoadAs<float>(impl, p);
  } else if (code == 'D') {
    if ((p = BinaryPayload(impl, *instance, index, code, 8))) return LoadAs<double>(impl, p);
  }
  // An integer value ends here as 0; ReadTime has a case of its own because of that.
  return 0.0;
}

double GetReal(KFbxFieldFileImpl& impl, bool single) {
  int index = 0;
  KFbxFieldInstance* instance = NextValue(impl, index);
  return instance ? RealValue(SourceOf(impl), instance, index, single) : 0.0;
}

// A binary 'S' or 'R' value's bytes; the length was checked when indexed.
const unsigned char* BinaryBytes(const ValueSource& impl, const KFbxFieldInstance& instance, int index, char& code,
                                 uint32_t& length) {
  // The payload is a 4-byte length followed by the bytes, so the first check covers the length
  // alone.
  const unsigned char* p = BinaryPayload(impl, instance, index, code, 4);
  length = 0;
  if (!p || (code != 'S' && code != 'R')) return nullptr;
  length = LoadAs<uint32_t>(impl, p);
  // The length comes from the file, so it is checked against the end again, in 64 bits. A value
  // that does not fit gives null and length 0.
  if (uint64_t(p - impl.data) + 4 + length > impl.size) {
    length = 0;
    return nullptr;
  }
  return p + 4;
}

// Value index of an occurrence (in range) as a character.
char CharValue(const ValueSource& impl, const KFbxFieldInstance& instance, int index) {
  // In text the first character counts, and an empty token gives the zero character. In binary
  // just the 'C' code is accepted, although IntegerValue also takes 'Z'.
  if (!impl.binary) return instance.Token(index)[0];
  char code = 0;
  const unsigned char* p = BinaryPayload(impl, instance, index, code, 1);
  return p && code == 'C' ? char(p[0]) : 0;
}

// Value index of an occurrence (in range) as text; a binary "name 0x00 0x01
// class" reads as class::name.
KString StringValue(const ValueSource& impl, const KFbxFieldInstance& instance, int index) {
  if (!impl.binary) return KString(instance.Token(index));
  char code = 0;
  uint32_t length = 0;
  const unsigned char* p = BinaryBytes(impl, instance, index, code, length);
  if (!p || code != 'S') return KString();
  std::string text(reinterpret_cast<const char*>(p), length);
  // name 0x00 0x01 class is class::name.
  size_t mark = text.find(std::string("\0\x01", 2));
  if (mark != std::string::npos) text = text.substr(mark + 2) + "::" + text.substr(0, mark);
  // Cuts the text at the first zero byte that is left, so its length agrees with what a C string
  // reader sees.
  text = text.c_str();
  return KString(text.c_str());
}

// Parses one element of an ASCII array.
template <typename T> T ParseElement(const std::string& token) {
  // The cast keeps the low bits of a number too wide for T: "300" read as uint8_t gives 44.
  const char* text = token.c_str();
  if constexpr (std::is_same_v<T, bool>) {
    return std::strtoul(text, nullptr, 10) != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    return T(FieldFileAsciiReal(text, std::is_same_v<T, float>));
  } else if constexpr (std::is_signed_v<T>) {
    return T(std::strtoll(text, nullptr, 10));
  } else {
    return text[0] == '-' ? T(std::strtoll(text, nullptr, 10)) : T(std::strtoull(text, nullptr, 10));
  }
}

// Walks an ASCII array block whose '{' ends just before start, through a
// tokenizer of its own: one field name (the writers use "a"), once, and its
// values up to the block's closing brace. Hands each value text to visit,
// which answers false to stop; answers the number of values, or -1 when
// stopped or when the block is anything else (a second name, a nested
// block, no closing brace).
template <typename Visit> int64_t ScanAsciiArray(const char* text, int64_t size, int64_t start, Visit&& visit) {
  // A separate tokenizer leaves the file's scope and its cursors alone.
  KFbxAsciiTokenizer tokenizer;
  tokenizer.Begin(text, size, start);
  KFbxAsciiToken token;
  bool named = false;
  int64_t count = 0;
  while (tokenizer.NextToken(token)) {
    if (token.terminator == ':') {
      if (named) return -1;
      named = true;
      continue;
    }
    if (token.terminator == '@') return -1;
    // Skips tokens without text, such as those between separators and line ends; a quoted empty
    // text is a value and goes on to visit.
    if (token.text.empty() && !token.emptyQuoted) continue;
    if (!named) return -1;
    if (!visit(token.text)) return -1;
    ++count;
  }
  // A positive answer needs the name, the closing brace and closed quotes, so a file cut off
  // inside the array gives -1 even when the values read so far were good.
  return named && tokenizer.IsBlockClosed() && !tokenizer.MetUnterminatedQuote() ? count : -1;
}

// Reads the value at the cursor as a whole array. The result lies in the occurrence's conversion
// buffer, so the next array read from the same occurrence overwrites it. A value of another type
// is left at the cursor with count 0; a damaged array is stepped over and noted.
template <typename T> const T* ReadArray(KFbxFieldFileImpl& impl, char wanted, int& count) {
  static_assert(sizeof(T) <= sizeof(kEmptyArea));
  const T* empty = reinterpret_cast<const T*>(kEmptyArea);
  count = 0;
  KFbxFieldInstance* instance = ReadInstance(impl);
  if (!instance || instance->cursor >= instance->GetValueCount()) return empty;
  const int index = instance->cursor;
  const uint64_t width = sizeof(T);
  // A damaged array reads as empty, and the file keeps what was wrong.
  auto damaged = [&](int64_t offset, const std::string& why) {
    NoteDamage(impl, "array \"" + KQuotedText(CurrentFieldName(impl)) + "\" " + PlaceOf(impl, offset) + ": " + why);
    return empty;
  };
  if (impl.binary) {
    char code = 0;
    // The array header is 12 bytes: the number of values at 0, the encoding at 4 and the length of
    // the stored data at 8.
    const unsigned char* p = BinaryPayload(impl, *instance, index, code, 12);
    // Another type is no damage: the caller can still read the value with a different reader.
    if (code != wanted) return empty;
    instance->cursor++;
    const int64_t at = int64_t(instance->valueOffsets[size_t(index)]);
    if (!p) return damaged(at, "its header runs past the end of its record");
    const uint64_t n = LoadAs<uint32_t>(impl, p);
    const unsigned encoding = p[4];
    const uint64_t length = LoadAs<uint32_t>(impl, p + 8);
    const unsigned char* data = p + 12;
    const std::string values = std::to_string(n) + " value" + (n == 1 ? "" : "s");
    // The stored length is checked against the loaded bytes before a byte of the data is used.
    if (uint64_t(data - impl.readBytes.data()) + length > impl.readBytes.size())
      return damaged(at, "its " + std::to_string(length) + " bytes run past the end of the file");
    // Tested before memory is sized from n, and it comes before the narrowing of n to int at the
    // end.
    if (n > kFbxMaxArrayEntries) return damaged(at, "it announces " + values + ", more than an array holds");
    if (n == 0) return empty;
    std::vector<unsigned char>& out = instance->conversion;
    if (encoding == 0) {
      // Plain data must match exactly: 3 doubles need 24 bytes, no more and no less.
      if (length != n * width)
        return damaged(
            at, "its length of " + std::to_string(length) + " bytes does not hold the " + values + " it announces");
      out.assign(data, data + length);
    } else if (encoding == 1) {
      // Turns down a count the data cannot give before memory is set aside for it. 10 compressed
      // bytes may give at most 10 * 1032 + 64 = 10384 bytes, which is 1298 doubles.
      if (n * width > length * kMaxInflateRatio + 64)
        return damaged(at, "its compressed length of " + std::to_string(length) + " bytes cannot hold the " + values +
                               " it announces");
      out.assign(size_t(n * width), 0);
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return empty;
      z.next_in = const_cast<unsigned char*>(data);
      z.avail_in = uInt(length);
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      // The output buffer already has its final size, so one call with Z_FINISH has to do the
      // whole job.
      int result = inflate(&z, Z_FINISH);
      // The end of the stream is not enough: leftover input, or output that is not filled, means
      // the count and the data disagree.
      bool whole = result == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
      inflateEnd(&z);
      if (!whole)
        return damaged(at, "its " + std::to_string(length) + " bytes of compressed data do not give the " + values +
                               " it announces");
    } else {
      return damaged(at, "its encoding " + std::to_string(encoding) + " is unknown");
    }
    // Elements of a big-endian file are reversed in place once the data is unpacked: 01 02 03 04
    // becomes 04 03 02 01. One-byte elements stay as they are.
    if (impl.bigEndian)
      for (size_t i = 0; i + width <= out.size(); i += width)
        for (size_t a = i, b = i + width - 1; a < b; ++a, --b)
          std::swap(out[a], out[b]);
    count = int(n);
    return reinterpret_cast<const T*>(out.data());
  }
  const char* token = instance->Token(index);
  // A text array starts with '*' and its count, as in "*12". Anything else stays at the cursor for
  // another reader.
  if (token[0] != '*') return empty;
  instance->cursor++;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(token + 1, &end, 10);
  const int64_t blockStart = instance->TokenBlock(index);
  // "*0" is a valid empty array, with or without a block.
  if (errno == 0 && n == 0 && *end == '\0') return empty;
  if (blockStart < 0) return damaged(instance->GetChildPosition(), "its values have no block");
  // The count is also held against the file's size, as no file has more values than bytes.
  if (errno != 0 || *end != '\0' || n < 0 || uint64_t(n) > kFbxMaxArrayEntries || uint64_t(n) > impl.readBytes.size())
    return damaged(blockStart, "its count \"" + KQuotedText(token + 1) + "\" is not a count of values");
  // Room for what the block's bytes can hold, never for more than the count
  // claims: two values take at least three bytes ("1,2").
  const char* text = reinterpret_cast<const char*>(impl.readBytes.data());
  const int64_t size = int64_t(impl.readBytes.size());
  // With 9 bytes left and a claimed count of 1000 there is room for 9 / 2 + 1 = 5 values, which is
  // just what "1,2,3,4,5" holds.
  const uint64_t room = std::min<uint64_t>(uint64_t(n), uint64_t(size - blockStart) / 2 + 1);
  std::vector<unsigned char>& out = instance->conversion;
  out.assign(size_t(room * width), 0);
  unsigned char* to = out.data();
  uint64_t parsed = 0;
  const int64_t values = ScanAsciiArray(text, size, blockStart, [&](const std::string& element) {
    // Stops before a value would be written past the buffer. parsed then exceeds room, which tells
    // this case from a malformed block below.
    if (++parsed > room) return false;
    T value = ParseElement<T>(element);
    // Copied as bytes, since the buffer is one of unsigned char and not of T.
    std::memcpy(to, &value, width);
    to += width;
    return true;
  });
  // Too few values are refused like too many, so a caller gets either the announced count or none.
  if (values != int64_t(n)) {
    out.clear();
    if (values < 0 && parsed <= room)
      return damaged(blockStart, "its block is not a list of values (\"a: \" and values up to a closing brace)");
    return damaged(blockStart, "it holds " + (values < 0 ? "more than " + std::to_string(n) : std::to_string(values)) +
                                   " values where it announces " + std::to_string(n));
  }
  count = int(n);
  return reinterpret_cast<const T*>(out.data());
}

// An absent field gives 0, which the version tests in ReadHeaderExtension treat as older than the
// versions they ask for.
int ChildFieldInt(KFbxFieldFile& file, const char* name) { return file.ReadIntField(name, 0); }

// 7400 gives "7.4.0": 7400 / 1000, then 400 / 100, then the remainder 0.
KString VersionText(int version) {
  return KString(version / 1000) + "." + KString(version % 1000 / 100) + "." + KString(version % 100);
}

}  // namespace

bool KFbxFileBytes::Load(const char* path, int64_t maxSize) {
  // Drops what was loaded before, so after a failure the object is empty.
  clear();
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && S_ISREG(info.st_mode)) {
    // The size limit is tested before mapping. An empty file is not mapped, since a length of 0
    // cannot be; the read loop below finishes it.
    ok = info.st_size <= maxSize;
    if (ok && info.st_size > 0) {
      // Read-only until MakeWritable: a writable private mapping would be
      // copied page by page when populated.
      void* map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (map != MAP_FAILED) {
        mData = static_cast<unsigned char*>(map);
        // A mMapped above 0 marks the bytes as a mapping, which clear and MakeWritable rely on.
        // The mapping outlives the descriptor, so that can be closed.
        mSize = mMapped = size_t(info.st_size);
        ::close(fd);
        return true;
      }
    }
  }
  // Not mappable (a pipe, a special file): read to the end.
  for (unsigned char buffer[65536]; ok;) {
    // Also serves a regular file that could not be mapped; nothing has been read from the
    // descriptor by then, so the content is complete.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    mHeap.insert(mHeap.end(), buffer, buffer + got);
    // Tested after each block, because a pipe does not tell its size: a source that is too long
    // stops at most one buffer past the limit.
    ok = int64_t(mHeap.size()) <= maxSize;
  }
  ::close(fd);
  if (!ok) {
    mHeap.clear();
    return false;
  }
  // Taken once reading is over, since growing the vector moves its bytes.
  mData = mHeap.data();
  mSize = mHeap.size();
  return true;
}

bool KFbxFileBytes::LoadStream(KFbxStream& stream, int64_t maxSize) {
  clear();
  stream.ClearError();
  // The stream is read from its start wherever the caller left it.
  stream.Seek(KFbxStdioFile::eBegin, 0);
  for (unsigned char buffer[65536];;) {
    const size_t got = stream.Read(buffer, sizeof buffer);
    if (got == 0) break;
    mHeap.insert(mHeap.end(), buffer, buffer + got);
    // The same limit as for a file by path: record offsets have 32 bits and could not reach
    // further.
    if (int64_t(mHeap.size()) > maxSize) {
      mHeap.clear();
      return false;
    }
  }
  mData = mHeap.data();
  mSize = mHeap.size();
  return true;
}

// The mapping is private, so later writes change the memory of this process and not the file.
// Bytes held in mHeap are writable anyway.
bool KFbxFileBytes::MakeWritable() { return !mMapped || ::mprotect(mData, mMapped, PROT_READ | PROT_WRITE) == 0; }

// Pointers into the bytes end here, those handed to the field scopes included, so scopes must not
// be read afterwards.
void KFbxFileBytes::clear() {
  if (mMapped) ::munmap(mData, mMapped);
  mHeap.clear();
  // Clearing a vector keeps its memory; this asks for a large file's memory to be given back.
  mHeap.shrink_to_fit();
  mData = nullptr;
  mSize = mMapped = 0;
}

// The lenient way to open: a text without the header line reads as the oldest version, which
// OpenStream and OpenFolderOrFile refuse.
bool KFbxFieldFile::Open(const char* path, KFbxFileHeaderRecord* header, bool verify) {
  return OpenChecked(path, header, verify, false);
}

bool KFbxFieldFile::OpenChecked(const char* path, KFbxFileHeaderRecord* header, bool verify, bool strict) {
  // An earlier file is closed first, so an object can be opened again without a separate close.
  CloseAndReset(true);
  KFbxFieldFileImpl& impl = *mImpl;
  impl.SetFilePaths(path ? path : "");
  // Cleared before anything can fail, so a header used for a file before does not show that file's
  // time stamp or camera as valid.
  if (header) {
    header->timeStampValid = false;
    header->cameraResolution.valid = false;
  }
  if (!LoadFile(path, impl.readBytes)) {
    RecordError(eFileNotOpened, (KString("Unable to open file ") + impl.givenPath).Text());
    impl.readBytes.clear();
    return false;
  }
  impl.openMode = 2;
  return OpenLoaded(header, verify, strict);
}

bool KFbxFieldFile::OpenStream(KFbxStream* stream, KFbxFileHeaderRecord* header, bool verify) {
  CloseAndReset(true);
  if (!stream) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  // The stream's own kind decides openMode: 0 read, 1 write or append, 2 both. Another kind is
  // refused before its content is read.
  const int kind = stream->GetOpenKind();
  if (kind == KFbxStdioFile::eRead)
    impl.openMode = 0;
  else if (kind == KFbxStdioFile::eWrite || kind == KFbxStdioFile::eAppend)
    impl.openMode = 1;
  else if (kind == KFbxStdioFile::eReadWrite)
    impl.openMode = 2;
  else
    return false;
  impl.SetFilePaths(stream->GetFileName());
  if (header) {
    header->timeStampValid = false;
    header->cameraResolution.valid = false;
  }
  // The whole stream is copied into memory, after which reading no longer needs it.
  if (!impl.readBytes.LoadStream(*stream, kMaxFileSize)) {
    RecordError(eFileNotOpened, (KString("Unable to open file ") + impl.givenPath).Text());
    CloseAndReset(true);
    return false;
  }
  return OpenLoaded(header, verify, true);
}

int KFbxFieldFile::GetOpenMode() const { return mImpl->openMode; }

// The common part of opening by path and by stream. The order matters: signature and version, then
// the top level of section 0, then the header extension, then deciphering, and finally the section
// table, which needs the bytes in their plain form.
bool KFbxFieldFile::OpenLoaded(KFbxFileHeaderRecord* header, bool verify, bool strict) {
  KFbxFieldFileImpl& impl = *mImpl;
  const KFbxFileBytes& bytes = impl.readBytes;
  // An empty file, or one cut inside the binary signature, is no unknown
  // format: the reader says what happened to it.
  if (bytes.size() < 27 && KFbxIsBinarySignaturePrefix(bytes.data(), bytes.size())) {
    const std::string text = bytes.size() == 0
                                 ? std::string("File is corrupted: the file is empty (0 bytes)")
                                 : "File is corrupted: the file ends inside its binary header, after its " +
                                       std::to_string(bytes.size()) + " bytes (the file is cut short)";
    RecordError(eFileCorrupted, text.c_str());
    CloseAndReset(true);
    return false;
  }
  const KFbxBinarySignature signature = KFbxClassifyBinarySignature(bytes.data(), bytes.size());
  if (signature != KFbxBinarySignature::eNone) {
    impl.binary = true;
    impl.foreignSignature = signature == KFbxBinarySignature::eOtherProgram;
    // A binary file starts with 27 fixed bytes: byte 22 tells the byte order, bytes 23 to 26 hold
    // the version in that order, and the records start at 27.
    impl.bigEndian = bytes[22] != 0;
    impl.fileVersion = int32_t(KFbxLoadU32(bytes.data() + 23, impl.bigEndian));
    impl.readStart = 27;
    if (impl.fileVersion >= 7500) {
      // 64-bit records: a layout this reader does not know.
      RecordError(eFileVersionNotSupportedYet, (KString("FBX file version ") + VersionText(impl.fileVersion) +
                                                " is not supported in this product: it is newer than this reader "
                                                "handles (7.4 at most)")
                                                   .Text());
      CloseAndReset(true);
      return false;
    }
  } else {
    // A UTF-8 byte order mark before the text is no part of it.
    const size_t start =
        bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? size_t(3) : size_t(0);
    // 64 characters and a closing zero byte, which is there from the start because the array is
    // zeroed.
    char line[65] = {};
    size_t n = start;
    // The first line ends at a line feed, a zero byte, 64 characters or the end of the file,
    // whichever comes first. n stays on the byte that stopped it, which is looked at below.
    while (n < bytes.size() && n - start < 64 && bytes[n] != '\n' && bytes[n] != '\0') {
      line[n - start] = char(bytes[n]);
      ++n;
    }
    // A text without the header line reads as the oldest version unless
    // the open is strict. A first line holding a NUL byte is no text at all
    // (a damaged binary signature, another kind of file).
    int version = 0;
    if (!KFbxParseAsciiHeaderLine(line, version)) {
      if (strict) {
        RecordError(eFileCorrupted, (KString("File is corrupted ") + impl.openedPath).Text());
        CloseAndReset(true);
        return false;
      }
      if (n < bytes.size() && bytes[n] == '\0') {
        RecordError(eFileVersionNotSupportedYet, "Unknown file format");
        CloseAndReset(true);
        return false;
      }
      version = 1000;
    }
    impl.binary = false;
    impl.fileVersion = version;
    impl.readStart = int64_t(start);
  }
  // A first value from the start of the file; ReadHeaderExtension sets it again when the extension
  // states a version.
  impl.newStyle = impl.fileVersion > 1999;

  // Section 0's top level, which holds the header extension.
  const int64_t size = int64_t(bytes.size());
  impl.sectionZero =
      std::make_unique<KFbxFieldScope>(bytes.data(), size, impl.readStart, size, impl.binary, impl.bigEndian);
  if (!impl.sectionZero->ReadBlock()) {
    RecordError(eFileCorrupted, ("File is corrupted: " + impl.sectionZero->GetFault()).c_str());
    CloseAndReset(true);
    return false;
  }
  // The field readers work on the current scope, so section 0 is made the top scope for a while.
  // It goes back into sectionZero for DecipherLoadedFile and SelectSection, which saves reading it
  // twice.
  impl.SetTopScope(std::move(impl.sectionZero));
  const bool extensionRead = ReadHeaderExtension(header);
  // Reading the extension moved the fields on; without this the caller's first lookup would start
  // behind them.
  impl.topScope->Rewind();
  impl.sectionZero = std::move(impl.topScope);
  impl.SetTopScope(nullptr);
  // The header extension stays plain in an enciphered file, so it can tell whether the rest has to
  // be deciphered.
  if (!extensionRead || (impl.binary && impl.enciphered && !DecipherLoadedFile(verify))) {
    CloseAndReset(true);
    return false;
  }

  // The version is tested again because the extension may have replaced the one from the start of
  // the file. Major version 7 is accepted only with arraysAllowed.
  const int major = impl.fileVersion / 1000;
  if (major > 7 || (major == 7 && !impl.arraysAllowed)) {
    RecordError(
        eFileVersionNotSupportedYet,
        (KString("FBX file version ") + VersionText(impl.fileVersion) + " is not supported in this product").Text());
    CloseAndReset(true);
    return false;
  }
  BuildSectionTable();
  // SelectSection refuses to work until this is set.
  impl.openForRead = true;
  if (!SelectSection(0)) {
    CloseAndReset(true);
    return false;
  }
  if (header && !header->ReadExtraData(this)) return false;
  // ReadExtraData may have moved through the fields, so the caller starts from the first again.
  RewindScope();
  return true;
}

// "scene" is first looked for as the folder "scene.fbd" holding Project.txt or, failing that,
// Project.bin. A folder with neither of them falls through to opening the path itself.
bool KFbxFieldFile::OpenFolderOrFile(const char* path, KFbxFileHeaderRecord* header) {
  const std::string given = path ? path : "";
  std::error_code ignored;
  const std::filesystem::path folder(given + ".fbd");
  if (!given.empty() && std::filesystem::is_directory(folder, ignored)) {
    for (const char* name : {"Project.txt", "Project.bin"}) {
      const std::filesystem::path content = folder / name;
      if (std::FILE* probe = std::fopen(content.c_str(), "rb")) {
        std::fclose(probe);
        return OpenChecked(content.c_str(), header, false, true);
      }
    }
  }
  return OpenChecked(path, header, false, true);
}

bool KFbxFieldFile::ReadHeaderExtension(KFbxFileHeaderRecord* header) {
  KFbxFieldFileImpl& impl = *mImpl;
  // Enters the named field's block; a damaged block leaves nothing entered.
  auto enter = [&](const char* name) {
    // Remembering the outer scope matters because EnterBlock moves into the new scope before it
    // reads it. After a failure the scope may therefore have to be left again.
    if (!SelectField(name)) return false;
    const KFbxFieldScope* outer = impl.currentScope;
    if (EnterBlock()) return true;
    if (impl.currentScope != outer) LeaveBlock();
    return false;
  };
  auto leave = [&]() {
    LeaveBlock();
    LeaveField();
  };
  // A file without the extension is no error: it keeps the version found at its start.
  if (!SelectField("FBXHeaderExtension") || !HasBlock()) return true;
  if (!EnterBlock()) return false;
  const int headerVersion = ChildFieldInt(*this, "FBXHeaderVersion");
  // A stated version no file of the format has (negative, or more than the
  // five digits of major * 1000 + minor * 100 + revision) is refused rather
  // than read as some other layout.
  const int64_t stated = ReadInt64Field("FBXVersion", 0);
  if (stated < 0 || stated > 99999) {
    RecordError(eFileVersionNotSupportedYet,
                (KString("The header states FBXVersion ") + std::to_string(stated).c_str() +
                 ", which is no version of the FBX format: the file is damaged")
                    .Text());
    leave();
    return false;
  }
  // From here on the extension's version replaces the one read at the start of the file.
  impl.fileVersion = int(stated);
  impl.newStyle = impl.fileVersion > 1999;
  bool result = true;
  if (header) header->fileVersion = impl.fileVersion;
  if (impl.binary) {
    const int encryption = ChildFieldInt(*this, "EncryptionType");
    if (encryption == 0 || encryption == 1) {
      impl.enciphered = encryption == 1;
    } else {
      // The type is refused, but reading goes on, so the scope is left in the usual way below.
      RecordError(eFileVersionNotSupportedYet, "Encryption type is not supported");
      result = false;
    }
  }
  // Later parts belong to later header versions: the camera resolution above 1000, time stamp and
  // creator from 1002, the flags from 1003. Older headers leave those members alone.
  if (header && headerVersion > 1000 && enter("CurrentCameraResolution")) {
    KFbxCameraResolution& camera = header->cameraResolution;
    camera.cameraName = ReadStringField("CameraName");
    camera.resolutionMode = ReadStringField("CameraResolutionMode");
    camera.width = ReadDoubleField("CameraResolutionW");
    camera.height = ReadDoubleField("CameraResolutionH");
    camera.valid = true;
    leave();
  }
  if (header && headerVersion >= 1002) {
    if (enter("CreationTimeStamp")) {
      // The stamp has a version of its own. When it is too old, timeStampValid stays false and the
      // members are not set.
      if (ChildFieldInt(*this, "Version") >= 1000) {
        header->timeStampValid = true;
        header->timeStamp.year = ChildFieldInt(*this, "Year");
        header->timeStamp.month = ChildFieldInt(*this, "Month");
        header->timeStamp.day = ChildFieldInt(*this, "Day");
        header->timeStamp.hour = ChildFieldInt(*this, "Hour");
        header->timeStamp.minute = ChildFieldInt(*this, "Minute");
        header->timeStamp.second = ChildFieldInt(*this, "Second");
        header->timeStamp.millisecond = ChildFieldInt(*this, "Millisecond");
      }
      leave();
    }
    header->creator = ReadStringField("Creator");
  }
  if (header && headerVersion >= 1003 && enter("OtherFlags")) {
    header->writtenByPlugin = ChildFieldInt(*this, "FlagIOPlugin") == 1;
    header->pleFlag = ChildFieldInt(*this, "FlagPLE") == 1;
    leave();
  }
  LeaveBlock();
  LeaveField();
  // A damaged block inside the extension is skipped by enter, yet its recorded error still makes
  // the result false. An error number below 0 means that none is set.
  return result && impl.status.GetLastErrorID() < 0;
}

// The magic has to be the very last 16 bytes, so a file with anything after its footer answers
// false. 144 bytes is the size of a whole footer.
bool KFbxFieldFile::EndsWithFooter() const {
  const KFbxFileBytes& bytes = mImpl->readBytes;
  const int64_t size = int64_t(bytes.size());
  return mImpl->binary && size % 16 == 0 && size >= 144 &&
         std::memcmp(bytes.data() + size - 16, kFbxFooterMagic, 16) == 0;
}

void KFbxFieldFile::BuildSectionTable() {
  KFbxFieldFileImpl& impl = *mImpl;
  // Section 0 is in the table from the start, so a file without a usable footer still has one
  // section.
  impl.sectionOffsets.assign(1, impl.readStart);
  impl.sectionVersions.assign(1, impl.fileVersion);
  if (!impl.binary) return;
  const KFbxFileBytes& bytes = impl.readBytes;
  // Walks back from the end of the file along the footers' back-offsets.
  int64_t end = int64_t(bytes.size());
  for (;;) {
    // The footer is the last 144 bytes before end, rounded down to 16. With end at 1000 that is
    // 992 - 144 = 848, and the magic lies at 976 to 991.
    const int64_t block = (end / 16) * 16 - 144;
    if (block < 0 || std::memcmp(bytes.data() + block + 128, kFbxFooterMagic, 16) != 0) return;
    const int64_t back = KFbxLoadU32(bytes.data() + block, impl.bigEndian);
    const int32_t version = int32_t(KFbxLoadU32(bytes.data() + block + 4, impl.bigEndian));
    // The back-offset counts from the footer to the start of its section: 848 with 500 gives 348.
    // A back-offset of 0 stands for the first section.
    const int64_t start = back == 0 ? 0 : block - back;
    // A start before the file is refused. An accepted one lies before end, so the walk moves
    // backwards and must finish.
    if (start < 0 || start >= end) return;
    // The first section is reached. A version of 0 in its footer leaves the header's version in
    // place.
    if (start == 0 || start <= impl.readStart) {
      if (version != 0) impl.sectionVersions[0] = version;
      return;
    }
    // Sections are found from last to first, so inserting behind entry 0 puts them in file order.
    impl.sectionOffsets.insert(impl.sectionOffsets.begin() + 1, start);
    impl.sectionVersions.insert(impl.sectionVersions.begin() + 1, version != 0 ? version : 4000);
    end = start;
  }
}

// Checks that the 16 bytes after the section's top level fit the identity and creation time in its
// own fields. A section cut short or joined to a foreign footer fails. The parsed time stays in
// impl.timeStamp.
bool KFbxFieldFile::SectionIdentityHolds(int index) {
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFieldScope& top = *impl.topScope;
  unsigned char identity[16] = {};
  bool hasIdentity = false;
  if (SelectField("FileId")) {
    int length = 0;
    const void* raw = ReadRaw(length);
    LeaveField();
    // A FileId that is present but too short fails the section; Source is not tried in its place.
    if (!raw || length < 16) return false;
    std::memcpy(identity, raw, 16);
    hasIdentity = true;
  } else if (SelectField("Source")) {
    KString source = ReadString();
    LeaveField();
    // Up to 15 characters fit with a closing zero byte; the rest of the 16 stays zero from the
    // initialisation.
    if (source.GetLen() > 15) return false;
    std::memcpy(identity, source.Text(), size_t(source.GetLen()));
    hasIdentity = true;
  }
  bool hasTime = false;
  if (SelectField("CreationTime")) {
    KString text = ReadString();
    LeaveField();
    KFbxTimeStamp& stamp = impl.timeStamp;
    std::sscanf(text.Text(), "%d-%d-%d %d:%d:%d:%d", &stamp.year, &stamp.month, &stamp.day, &stamp.hour, &stamp.minute,
                &stamp.second, &stamp.millisecond);
    hasTime = true;
  }
  // The lookups above moved the fields on, and the caller has to find them unread.
  top.Rewind();
  const int64_t after = top.GetLevelEnd();
  const int64_t size = int64_t(impl.readBytes.size());
  if (hasIdentity && hasTime)
    return after >= 0 && after + 16 <= size &&
           KFbxSectionIdentityMatches(identity, impl.readBytes.data() + after, impl.timeStamp);
  // A section with neither field has nothing to compare. It is accepted when another section
  // follows or when its top level reaches the end of the file. With just one of the two fields it
  // fails.
  if (!hasIdentity && !hasTime) return index + 1 < int(impl.sectionOffsets.size()) || after >= size;
  return false;
}

bool KFbxFieldFile::SelectSection(int index) {
  KFbxFieldFileImpl& impl = *mImpl;
  // One section is open at a time: currentSection has to be negative again before another can be
  // selected.
  if (!impl.openForRead || impl.currentSection >= 0) return false;
  if (index < 0 || size_t(index) >= impl.sectionOffsets.size()) {
    RecordError(eSectionDoesNotExist);
    return false;
  }
  impl.SetTopScope(nullptr);
  // The scope read while opening is handed over once. A later selection of section 0 reads its top
  // level again.
  if (index == 0 && impl.sectionZero) {
    impl.SetTopScope(std::move(impl.sectionZero));
  } else {
    const int64_t size = int64_t(impl.readBytes.size());
    const int64_t start = impl.sectionOffsets[size_t(index)];
    impl.SetTopScope(
        std::make_unique<KFbxFieldScope>(impl.readBytes.data(), size, start, size, impl.binary, impl.bigEndian));
    if (!impl.topScope->ReadBlock()) {
      // The fault text is copied before the scope that holds it is destroyed.
      const std::string fault = impl.topScope->GetFault();
      impl.SetTopScope(nullptr);
      RecordError(
          eFileCorrupted,
          ("File is corrupted: section " + std::to_string(index) + " " + PlaceOf(impl, start) + ": " + fault).c_str());
      return false;
    }
  }
  impl.currentSection = index;
  if (impl.binary) {
    // Files with another program's signature are not held to this identity rule.
    if (!impl.foreignSignature && !SectionIdentityHolds(index)) {
      impl.SetTopScope(nullptr);
      impl.currentSection = -1;
      RecordError(eFileCorrupted, ("File is corrupted: the footer of section " + std::to_string(index) +
                                   " is missing or does not match its header (the file is cut short or damaged)")
                                      .c_str());
      return false;
    }
    // The section's password value, pending until a password matches it.
    impl.passwordValue.clear();
    impl.passwordPending = false;
    // The first of the two names that is found counts. No LeaveField is needed, as the Rewind
    // below resets the fields.
    for (const char* name : {"NodeId", "Param2a"})
      if (SelectField(name)) {
        impl.passwordValue = ReadString().Text();
        impl.passwordPending = true;
        break;
      }
    impl.topScope->Rewind();
  }
  impl.sectionOpenForWriting = 0;
  return true;
}

bool KFbxFieldFile::IsOpenForRead() const { return mImpl->openForRead; }

bool KFbxFieldFile::SelectFirstSection() { return SelectSection(0); }

// Appended sections are counted without section 0, so index 0 here is section 1 of the table.
bool KFbxFieldFile::SelectAppendedSection(int index) { return SelectSection(index + 1); }

// 0 means that nothing was appended. Three sections in the table give 2, an index for
// SelectSection and not for SelectAppendedSection.
int KFbxFieldFile::GetLastSectionIndex() const {
  const size_t count = mImpl->sectionOffsets.size();
  return count >= 2 ? int(count) - 1 : 0;
}

bool KFbxFieldFile::SelectFieldInstance(const char* name, int instance) {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  int index = -1;
  KFbxFieldRecord* record = scope ? scope->FindField(name, index) : nullptr;
  if (!record || instance < 0 || instance >= record->GetInstanceCount()) return false;
  scope->SetCurrentField(index);
  record->SetReadIndex(instance);
  // Selecting an occurrence starts at its first value, so selecting it again reads it again.
  record->GetReadInstance()->cursor = 0;
  return true;
}

// Takes the occurrence that is next to be read and fails when they are used up. A loop of
// SelectField, reading and LeaveField therefore visits the occurrences one by one and ends by
// itself.
bool KFbxFieldFile::SelectField(const char* name) {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  int index = -1;
  KFbxFieldRecord* record = scope ? scope->FindField(name, index) : nullptr;
  return record && SelectFieldInstance(name, record->readIndex);
}

// The index finds the field's name, and the selection then goes through that name.
bool KFbxFieldFile::SelectFieldByIndex(int index, int instance) {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  KFbxFieldRecord* record = scope ? scope->GetField(index) : nullptr;
  return record && SelectFieldInstance(record->name.c_str(), instance);
}

// Moves the field on to its next occurrence. Without this call SelectField would return the same
// one again. At the end of the occurrences it does nothing.
void KFbxFieldFile::LeaveField() {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  KFbxFieldRecord* record = scope ? scope->GetCurrentField() : nullptr;
  if (record && record->readIndex < record->GetInstanceCount()) record->NextInstance();
}

void KFbxFieldFile::RewindScope() {
  if (KFbxFieldScope* scope = CurrentScope(*mImpl)) scope->Rewind();
}

int KFbxFieldFile::GetScopeFieldCount() {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  return scope ? scope->GetFieldCount() : 0;
}

KString KFbxFieldFile::GetScopeFieldName(int index) {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  return scope ? KString(scope->GetFieldName(index)) : KString();
}

KString KFbxFieldFile::GetScopeFieldNameInFileOrder(int index) {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  KFbxFieldRecord* record = scope ? scope->FileFieldAt(index) : nullptr;
  return record ? KString(record->name.c_str()) : KString();
}

// Counts the occurrences whether they have been read or not, and changes nothing.
int KFbxFieldFile::GetInstanceCountOf(const char* name) {
  KFbxFieldScope* scope = CurrentScope(*mImpl);
  int index = -1;
  KFbxFieldRecord* record = scope ? scope->FindField(name, index) : nullptr;
  return record ? record->GetInstanceCount() : 0;
}

bool KFbxFieldFile::HasBlock() {
  KFbxFieldInstance* instance = ReadInstance(*mImpl);
  return instance && instance->GetChildPosition() >= 0;
}

// Makes a child scope from the selected field's block and reads it. When false comes from a
// damaged or too deeply nested block, the child scope is already current and has to be left with
// LeaveBlock; when it comes from a missing block, nothing was entered.
bool KFbxFieldFile::EnterBlock() {
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFieldInstance* instance = ReadInstance(impl);
  if (!instance || instance->GetChildPosition() < 0) return false;
  const int64_t start = instance->GetChildPosition();
  // Counts the scopes from the current one up to the top, which gives 1 at the top level.
  int depth = 1;
  for (const KFbxFieldScope* scope = impl.currentScope; scope->GetParent(); scope = scope->GetParent())
    ++depth;
  const bool tooDeep = depth > KFbxFieldScope::kMaxDepth;
  // The name has to be taken before currentScope changes, as it is looked up there.
  const std::string name = CurrentFieldName(impl);
  KFbxFieldScope& child = *impl.currentScope->CreateChildScope(start, instance->end);
  impl.currentScope = &child;
  // The depth test comes first, so a block beyond the limit is not read at all.
  if (tooDeep || !child.ReadBlock()) {
    const std::string damage = "the block of \"" + KQuotedText(name) + "\" " + PlaceOf(impl, start) + ": " +
                               (tooDeep ? std::string("blocks nest too deep") : child.GetFault());
    NoteDamage(impl, damage);
    RecordError(eFileCorrupted, ("File is corrupted: " + damage).c_str());
    return false;
  }
  return true;
}

// Does nothing at the top level. It does not move the field on, so a caller going to the next
// occurrence has to call LeaveField as well.
void KFbxFieldFile::LeaveBlock() {
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFieldScope* parent = impl.currentScope ? impl.currentScope->GetParent() : nullptr;
  if (!parent) return;
  // The child goes away with its occurrences, so arrays read inside the block must be copied
  // before leaving it.
  parent->DestroyChildScope();
  impl.currentScope = parent;
}

int KFbxFieldFile::GetFieldValueCount() {
  KFbxFieldInstance* instance = ReadInstance(*mImpl);
  return instance ? instance->GetValueCount() : 0;
}

// Counts from the cursor, so it falls by one with each value read and serves as a loop condition,
// as in ExtractInto.
int KFbxFieldFile::GetRemainingValueCount() {
  KFbxFieldInstance* instance = ReadInstance(*mImpl);
  return instance ? instance->GetValueCount() - instance->cursor : 0;
}

// Leaves the cursor alone. Outside a field the answer is 'S', as for a text.
char KFbxFieldFile::PeekValueType() {
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFieldInstance* instance = ReadInstance(impl);
  return instance ? instance->GetValueType(instance->cursor) : 'S';
}

char KFbxFieldFile::ReadChar() {
  int index = 0;
  KFbxFieldInstance* instance = NextValue(*mImpl, index);
  return instance ? CharValue(SourceOf(*mImpl), *instance, index) : 0;
}

// The narrow readers keep the low bits of the 64-bit value: 300 reads as 44 through ReadByte and
// ReadUByte.
int8_t KFbxFieldFile::ReadByte() { return int8_t(GetInteger(*mImpl, false)); }
uint8_t KFbxFieldFile::ReadUByte() { return uint8_t(GetInteger(*mImpl, true)); }
int16_t KFbxFieldFile::ReadShort() { return int16_t(GetInteger(*mImpl, false)); }
uint16_t KFbxFieldFile::ReadUShort() { return uint16_t(GetInteger(*mImpl, true)); }
// Going through uint32_t takes the low 32 bits first, so 4294967295 reads as -1.
int32_t KFbxFieldFile::ReadInt() { return int32_t(uint32_t(GetInteger(*mImpl, false))); }
uint32_t KFbxFieldFile::ReadUInt() { return uint32_t(GetInteger(*mImpl, true)); }
int64_t KFbxFieldFile::ReadInt64() { return GetInteger(*mImpl, false); }
uint64_t KFbxFieldFile::ReadUInt64() { return uint64_t(GetInteger(*mImpl, true)); }
float KFbxFieldFile::ReadFloat() { return float(GetReal(*mImpl, true)); }
double KFbxFieldFile::ReadDouble() { return GetReal(*mImpl, false); }

// Reads from the cursor to the end and leaves nothing behind. out is emptied first, so it is empty
// when no field is selected or no value is left.
void KFbxFieldFile::ReadRemainingInts(std::vector<int32_t>& out) {
  out.clear();
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFieldInstance* instance = ReadInstance(impl);
  if (!instance || instance->cursor >= instance->GetValueCount()) return;
  out.resize(size_t(instance->GetValueCount() - instance->cursor));
  if (impl.binary) {
    for (int32_t& value : out)
      value = ReadInt();
    return;
  }
  for (int32_t& value : out) {
    const int index = instance->cursor++;
    const char* text = instance->Token(index);
    // Plain decimal text converts directly; anything else as ReadInt does.
    int64_t parsed = 0;
    // from_chars takes neither a leading blank nor '+', and reports numbers beyond 64 signed bits
    // as an error. Those texts go to the strtoull and strtoll branch, which gives the same result
    // as ReadInt.
    const auto result = std::from_chars(text, text + instance->TokenLength(index), parsed);
    if (result.ec == std::errc() && text[0] != '+')
      value = int32_t(uint32_t(uint64_t(parsed)));
    else
      value = int32_t(uint32_t(text[0] != '-' ? uint64_t(std::strtoull(text, nullptr, 10))
                                              : uint64_t(std::strtoll(text, nullptr, 10))));
  }
}

// The same rules as for ReadRemainingInts: from the cursor on, with out emptied first.
void KFbxFieldFile::ReadRemainingDoubles(std::vector<double>& out) {
  out.clear();
  KFbxFieldFileImpl& impl = *mImpl;
  KFbxFieldInstance* instance = ReadInstance(impl);
  if (!instance || instance->cursor >= instance->GetValueCount()) return;
  out.resize(size_t(instance->GetValueCount() - instance->cursor));
  if (impl.binary) {
    for (double& value : out)
      value = GetReal(impl, false);
    return;
  }
  for (double& value : out)
    value = FieldFileAsciiReal(instance->Token(instance->cursor++), false);
}

// With a null out nothing is read and the cursor stays. When the field has fewer values than
// count, the remaining elements become 0.
void KFbxFieldFile::ReadFloats(float* out, int count) {
  for (int i = 0; out && i < count; ++i)
    out[i] = ReadFloat();
}

void KFbxFieldFile::ReadDoubles(double* out, int count) {
  for (int i = 0; out && i < count; ++i)
    out[i] = ReadDouble();
}

KString KFbxFieldFile::ReadString() {
  int index = 0;
  KFbxFieldInstance* instance = NextValue(*mImpl, index);
  return instance ? StringValue(SourceOf(*mImpl), *instance, index) : KString();
}

// size is set to 0 first, so a caller sees no bytes when there is no value left.
const void* KFbxFieldFile::ReadRaw(int& size) {
  size = 0;
  int index = 0;
  KFbxFieldInstance* instance = NextValue(*mImpl, index);
  return instance ? instance->GetRaw(index, mImpl->bigEndian, size) : nullptr;
}

KTime KFbxFieldFile::ReadTime() {
  KFbxFieldFileImpl& impl = *mImpl;
  // The type has to be looked at before reading, since reading moves the cursor on to the next
  // value.
  const char type = PeekValueType();
  KTime time;
  // A 32-bit integer counts whole seconds (ReadDouble would give it as 0).
  if (impl.binary && type == 'I')
    time.SetSeconds(double(ReadInt()));
  else if (impl.binary ? type != 'L' : GetCurrentSectionVersion() < 2001)
    time.SetSeconds(ReadDouble());
  else
    time.Set(ReadInt64());
  return time;
}

// The order of the two calls is the order of the values in the field.
void KFbxFieldFile::ReadTimeSpan(KTime& start, KTime& stop) {
  start = ReadTime();
  stop = ReadTime();
}

#define KFBX_ARRAY_READER(Name, Type, Code) \
  const Type* KFbxFieldFile::Name(int& count) { return ReadArray<Type>(*mImpl, Code, count); }

// Signed and unsigned readers share a code, as the stored bytes are the same. The code has to
// match exactly: an array of doubles ('d') is not converted by ReadFloatArray, which returns count
// 0 and leaves it at the cursor.
KFBX_ARRAY_READER(ReadByteArray, int8_t, 'c')
KFBX_ARRAY_READER(ReadUByteArray, uint8_t, 'c')
KFBX_ARRAY_READER(ReadBoolArray, bool, 'b')
KFBX_ARRAY_READER(ReadShortArray, int16_t, 'h')
KFBX_ARRAY_READER(ReadUShortArray, uint16_t, 'h')
KFBX_ARRAY_READER(ReadIntArray, int32_t, 'i')
KFBX_ARRAY_READER(ReadUIntArray, uint32_t, 'i')
KFBX_ARRAY_READER(ReadFloatArray, float, 'f')
KFBX_ARRAY_READER(ReadInt64Array, int64_t, 'l')
KFBX_ARRAY_READER(ReadUInt64Array, uint64_t, 'l')
KFBX_ARRAY_READER(ReadDoubleArray, double, 'd')
#undef KFBX_ARRAY_READER

#define KFBX_FIELD_READER(Name, Type, Reader)              \
  Type KFbxFieldFile::Name(const char* name, Type value) { \
    if (!SelectField(name)) return value;                  \
    value = Reader();                                      \
    LeaveField();                                          \
    return value;                                          \
  }

KFBX_FIELD_READER(ReadCharField, char, ReadChar)
KFBX_FIELD_READER(ReadByteField, int8_t, ReadByte)
KFBX_FIELD_READER(ReadUByteField, uint8_t, ReadUByte)
KFBX_FIELD_READER(ReadShortField, int16_t, ReadShort)
KFBX_FIELD_READER(ReadUShortField, uint16_t, ReadUShort)
KFBX_FIELD_READER(ReadIntField, int32_t, ReadInt)
KFBX_FIELD_READER(ReadUIntField, uint32_t, ReadUInt)
KFBX_FIELD_READER(ReadInt64Field, int64_t, ReadInt64)
KFBX_FIELD_READER(ReadUInt64Field, uint64_t, ReadUInt64)
KFBX_FIELD_READER(ReadFloatField, float, ReadFloat)
KFBX_FIELD_READER(ReadDoubleField, double, ReadDouble)
#undef KFBX_FIELD_READER

KString KFbxFieldFile::ReadStringField(const char* name, const char* value) {
  // The default is for an absent field. A field that is there without a value gives an empty text.
  if (!SelectField(name)) return KString(value ? value : "");
  KString text = ReadString();
  LeaveField();
  return text;
}

namespace {

// SelectField, n values, LeaveField; the n defaults when the field is absent.
template <typename T> void ReadRunField(KFbxFieldFile& file, void (KFbxFieldFile::*reader)(T*, int), const char* name,
                                        T* out, const T* defaults, int count) {
  // The defaults stand in for the field as a whole: one that has too few values is filled up with
  // 0 and not from them. Without defaults out stays as it was.
  if (!file.SelectField(name)) {
    for (int i = 0; out && defaults && i < count; ++i)
      out[i] = defaults[i];
    return;
  }
  (file.*reader)(out, count);
  file.LeaveField();
}

}  // namespace

void KFbxFieldFile::ReadFloatsField(const char* name, float* out, const float* defaults, int count) {
  ReadRunField(*this, &KFbxFieldFile::ReadFloats, name, out, defaults, count);
}

void KFbxFieldFile::ReadDoublesField(const char* name, double* out, const double* defaults, int count) {
  ReadRunField(*this, &KFbxFieldFile::ReadDoubles, name, out, defaults, count);
}

// An absent field gives null and size 0. The field is moved on before returning, so the next call
// reads the next occurrence.
const void* KFbxFieldFile::ReadRawField(const char* name, int& size) {
  size = 0;
  if (!SelectField(name)) return nullptr;
  const void* bytes = ReadRaw(size);
  LeaveField();
  return bytes;
}

KTime KFbxFieldFile::ReadTimeField(const char* name) {
  if (!SelectField(name)) return KTime();
  KTime time = ReadTime();
  LeaveField();
  return time;
}

void KFbxFieldFile::ReadTimeSpanField(const char* name, KTime& start, KTime& stop) {
  // Both are reset first, so an absent field leaves two default times and not the caller's old
  // ones.
  start = KTime();
  stop = KTime();
  if (!SelectField(name)) return;
  ReadTimeSpan(start, stop);
  LeaveField();
}

// The typed getters of one occurrence: the readers' conversions of value i.
namespace {
// The conversions index the value tables without a check of their own, so the getters below test
// here first. An index out of range gives 0 or an empty text.
bool InRange(const KFbxFieldInstance& instance, int i) { return i >= 0 && i < instance.GetValueCount(); }
}  // namespace

// The getters address a value by its index and leave the cursor alone, so they can be mixed with
// the reading calls. The byte order has to be passed in, as SourceOf takes it from the caller.
char KFbxFieldInstance::GetChar(int i, bool bigEndian) const {
  return InRange(*this, i) ? CharValue(SourceOf(*this, bigEndian), *this, i) : 0;
}
// Follows the same rules as ReadString, including the class::name order for a marked name.
KString KFbxFieldInstance::GetString(int i, bool bigEndian) const {
  return InRange(*this, i) ? StringValue(SourceOf(*this, bigEndian), *this, i) : KString();
}
int8_t KFbxFieldInstance::GetByte(int i, bool bigEndian) const {
  return InRange(*this, i) ? int8_t(IntegerValue(SourceOf(*this, bigEndian), this, i, false)) : 0;
}
int16_t KFbxFieldInstance::GetShort(int i, bool bigEndian) const {
  return InRange(*this, i) ? int16_t(IntegerValue(SourceOf(*this, bigEndian), this, i, false)) : 0;
}
uint16_t KFbxFieldInstance::GetUShort(int i, bool bigEndian) const {
  return InRange(*this, i) ? uint16_t(IntegerValue(SourceOf(*this, bigEndian), this, i, true)) : 0;
}
// Narrowed through uint32_t as in ReadInt, so both give the same number for the same value.
int32_t KFbxFieldInstance::GetInt(int i, bool bigEndian) const {
  return InRange(*this, i) ? int32_t(uint32_t(IntegerValue(SourceOf(*this, bigEndian), this, i, false))) : 0;
}
uint32_t KFbxFieldInstance::GetUInt(int i, bool bigEndian) const {
  return InRange(*this, i) ? uint32_t(IntegerValue(SourceOf(*this, bigEndian), this, i, true)) : 0;
}
int64_t KFbxFieldInstance::GetInt64(int i, bool bigEndian) const {
  return InRange(*this, i) ? IntegerValue(SourceOf(*this, bigEndian), this, i, false) : 0;
}
// The full 64 bits pass through int64_t unchanged, so values above the signed range survive.
uint64_t KFbxFieldInstance::GetUInt64(int i, bool bigEndian) const {
  return InRange(*this, i) ? uint64_t(IntegerValue(SourceOf(*this, bigEndian), this, i, true)) : 0;
}
// single is true here, so a text value below the smallest normal float gives 0, while GetDouble
// keeps it.
float KFbxFieldInstance::GetFloat(int i, bool bigEndian) const {
  return InRange(*this, i) ? float(RealValue(SourceOf(*this, bigEndian), this, i, true)) : 0.0f;
}
double KFbxFieldInstance::GetDouble(int i, bool bigEndian) const {
  return InRange(*this, i) ? RealValue(SourceOf(*this, bigEndian), this, i, false) : 0.0;
}
