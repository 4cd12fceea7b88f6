/*
 * Reads and writes a geometry cache as nested, tagged chunks with big-endian numbers: a 4-byte
 * tag, a 4-byte size, and data padded to a multiple of 4. A header group with version and time
 * range comes first; channel groups follow, each with a time and then, per channel, a name, a
 * count and an array. The stack mLevels tracks the open groups: in writing it holds where a size
 * must be patched, in reading where a group ends. Calls must therefore pair begin with end and
 * enter with leave, and follow the file's order.
 */
#include "interchange/scene/KFbxCacheIffIO.h"

#include <cstring>

namespace {

// The first character lands in the highest byte, so FOR4 is 0x464F5234 and IffPutBig writes the
// letters in reading order. The cast to uint8_t keeps a negative char from filling the upper bits.
constexpr uint32_t IffTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kFor4 = IffTag("FOR4");
constexpr uint32_t kCach = IffTag("CACH");
constexpr uint32_t kMych = IffTag("MYCH");
constexpr uint32_t kVrsn = IffTag("VRSN");
constexpr uint32_t kStim = IffTag("STIM");
constexpr uint32_t kEtim = IffTag("ETIM");
constexpr uint32_t kTime = IffTag("TIME");
constexpr uint32_t kChnm = IffTag("CHNM");
constexpr uint32_t kSize = IffTag("SIZE");

// Answers 0 for a kind that has no array form, such as 1; writeArray and readArray refuse on it
// before touching the file.
uint32_t IffArrayTag(int kind) {
  switch (kind) {
    case 2: return IffTag("DBLA");
    case 3: return IffTag("DVCA");
    case 4: return IffTag("INTA");
    case 5: return IffTag("FBCA");
    case 6: return IffTag("FVCA");
    default: return 0;
  }
}

// Bytes of one scalar of a kind's elements (8 for doubles, 4 otherwise).
int IffScalarBytes(int kind) { return kind == 2 || kind == 3 ? 8 : 4; }

// A 4- or 8-byte scalar as it lies in memory, as an integer (any host order).
uint64_t IffLoadScalar(const uint8_t* in, int bytes) {
  if (bytes == 8) {
    uint64_t value;
    std::memcpy(&value, in, 8);
    return value;
  }
  uint32_t value;
  std::memcpy(&value, in, 4);
  return value;
}

void IffStoreScalar(uint8_t* out, uint64_t value, int bytes) {
  if (bytes == 8) {
    std::memcpy(out, &value, 8);
    return;
  }
  const uint32_t low = uint32_t(value);
  std::memcpy(out, &low, 4);
}

void IffPutBig(uint8_t* out, uint64_t value, int bytes) {
  for (int b = 0; b < bytes; ++b)
    out[b] = uint8_t(value >> (8 * (bytes - 1 - b)));
}

uint64_t IffGetBig(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int b = 0; b < bytes; ++b)
    value = value << 8 | in[b];
  return value;
}

}  // namespace

int rmCacheFileIffIO::elementBytes(int kind) {
  switch (kind) {
    case 2: return 8;
    case 3: return 24;
    case 4:
    case 5: return 4;
    case 6: return 12;
    default: return 0;
  }
}

int64_t rmCacheFileIffIO::tell() const { return mFile ? int64_t(ftello(mFile)) : -1; }

bool rmCacheFileIffIO::open(const std::string& name) {
  close();
  if (name.empty()) return false;
  mName = name;
  const char* mode = mMode == eWrite ? "wb" : mMode == eAppend ? "r+b" : "rb";
  mFile = std::fopen(name.c_str(), mode);
  if (!mFile) return false;
  fseeko(mFile, 0, SEEK_END);
  // The size bounds chunks outside any group in readChunkHeader. Append mode stays at the end,
  // where new groups go; read mode consumes the header, so the next group met is the first after
  // it.
  mFileSize = tell();
  if (mMode != eAppend) fseeko(mFile, 0, SEEK_SET);
  return mMode == eRead ? readHeader() : true;
}

void rmCacheFileIffIO::close() {
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
  mLevels.clear();
}

bool rmCacheFileIffIO::reopen() {
  if (!mFile) return false;
  const std::string name = mName;
  return open(name);
}

bool rmCacheFileIffIO::writeChunk(uint32_t tag, const void* data, uint32_t size) {
  if (!mFile) return false;
  uint8_t header[8];
  IffPutBig(header, tag, 4);
  IffPutBig(header + 4, size, 4);
  static const uint8_t kPad[4] = {0, 0, 0, 0};
  // The outer % 4 turns a padding of 4 into 0: size 5 gets 3 bytes, size 8 none. The stored size
  // leaves the padding out.
  const size_t pad = (4 - size % 4) % 4;
  return std::fwrite(header, 1, 8, mFile) == 8 && (size == 0 || std::fwrite(data, 1, size, mFile) == size) &&
         std::fwrite(kPad, 1, pad, mFile) == pad;
}

bool rmCacheFileIffIO::beginGroup(uint32_t type) {
  if (!mFile) return false;
  uint8_t header[12];
  IffPutBig(header, kFor4, 4);
  // The top bit makes readChunkHeader refuse a group that was never ended.
  IffPutBig(header + 4, 0x80000001u, 4);  // patched by endGroup
  IffPutBig(header + 8, type, 4);
  const int64_t at = tell();
  if (std::fwrite(header, 1, 12, mFile) != 12) return false;
  mLevels.push_back(Level{at + 4, 0});
  return true;
}

bool rmCacheFileIffIO::endGroup() {
  if (!mFile || mLevels.empty()) return false;
  const Level level = mLevels.back();
  mLevels.pop_back();
  const int64_t end = tell();
  uint8_t size[4];
  // The size counts what follows its own field, type word included: a group at 0 that ends at 24
  // has its field at 4 and gets 24 - 4 - 4 = 16.
  IffPutBig(size, uint64_t(end - level.sizeField - 4), 4);
  return fseeko(mFile, level.sizeField, SEEK_SET) == 0 && std::fwrite(size, 1, 4, mFile) == 4 &&
         fseeko(mFile, end, SEEK_SET) == 0;
}

// Answers 1 for a header, 0 at the end of the innermost group or of the file, and -1 without a
// file or for a chunk that does not fit. Checking the size against the bytes left keeps
// readChunkData from allocating more than the file can hold.
int rmCacheFileIffIO::readChunkHeader(uint32_t& tag, uint32_t& size) {
  if (!mFile) return -1;
  const int64_t at = tell();
  const int64_t limit = mLevels.empty() ? mFileSize : mLevels.back().end;
  if (at >= limit) return 0;
  if (limit - at < 8) return -1;
  uint8_t header[8];
  if (std::fread(header, 1, 8, mFile) != 8) return 0;
  tag = uint32_t(IffGetBig(header, 4));
  size = uint32_t(IffGetBig(header + 4, 4));
  if (size & 0x80000000u || int64_t(size) > limit - at - 8) return -1;
  return 1;
}

bool rmCacheFileIffIO::skipChunk(uint32_t size) {
  const int64_t padded = (int64_t(size) + 3) / 4 * 4;
  return fseeko(mFile, off_t(padded), SEEK_CUR) == 0;
}

bool rmCacheFileIffIO::readChunkData(uint32_t tag, uint32_t& size, std::vector<uint8_t>& data) {
  uint32_t found = 0;
  if (readChunkHeader(found, size) != 1) return false;
  if (found == kFor4) {
    // A group where a data chunk should stand: left unread.
    fseeko(mFile, -8, SEEK_CUR);
    return false;
  }
  if (found != tag) {
    skipChunk(size);
    return false;
  }
  data.resize(size);
  if (size && std::fread(data.data(), 1, size, mFile) != size) return false;
  return fseeko(mFile, off_t((4 - size % 4) % 4), SEEK_CUR) == 0;
}

// Passes over plain chunks until a group begins. The stored size includes the type word just read,
// hence the - 4 in the end offset, which bounds chunk reads until leaveGroup.
bool rmCacheFileIffIO::enterGroup(uint32_t& type) {
  uint32_t tag = 0, size = 0;
  for (;;) {
    if (readChunkHeader(tag, size) != 1) return false;
    if (tag == kFor4 && size >= 4) break;
    if (!skipChunk(size)) return false;
  }
  uint8_t word[4];
  if (std::fread(word, 1, 4, mFile) != 4) return false;
  type = uint32_t(IffGetBig(word, 4));
  mLevels.push_back(Level{0, tell() + int64_t(size) - 4});
  return true;
}

bool rmCacheFileIffIO::leaveGroup() {
  if (!mFile || mLevels.empty()) return false;
  // Jumps to the recorded end, so a group may be left with chunks unread.
  const int64_t end = mLevels.back().end;
  mLevels.pop_back();
  return fseeko(mFile, off_t((end + 3) / 4 * 4), SEEK_SET) == 0;
}

bool rmCacheFileIffIO::readIntChunk(uint32_t tag, int32_t& value) {
  std::vector<uint8_t> data;
  uint32_t size = 0;
  if (!readChunkData(tag, size, data) || size != 4) return false;
  value = int32_t(uint32_t(IffGetBig(data.data(), 4)));
  return true;
}

bool rmCacheFileIffIO::readTextChunk(uint32_t tag, std::string& text) {
  std::vector<uint8_t> data;
  uint32_t size = 0;
  // The refusal of size 0 also protects size - 1 below, which would wrap to 4294967295.
  if (!readChunkData(tag, size, data) || size == 0) return false;
  // The text ends at its zero byte; one stored without it loses its last character.
  size_t length = 0;
  while (length < size - 1 && data[length] != 0)
    ++length;
  text.assign(reinterpret_cast<const char*>(data.data()), length);
  return true;
}

bool rmCacheFileIffIO::readHeader() {
  if (mMode == eWrite || !mFile) return false;
  uint32_t type = 0;
  if (!enterGroup(type) || type != kCach) return false;
  std::string version;
  if (readTextChunk(kVrsn, version)) mVersion = version;
  int32_t start = 0, end = 0;
  if (!readIntChunk(kStim, start) || !readIntChunk(kEtim, end)) return false;
  mStart = start;
  mEnd = end;
  return leaveGroup();
}

bool rmCacheFileIffIO::writeHeader(const std::string& version, int32_t start, int32_t end) {
  mVersion = version;
  mStart = start;
  mEnd = end;
  uint8_t word[4];
  bool ok = beginGroup(kCach) && writeChunk(kVrsn, version.c_str(), uint32_t(version.size() + 1));
  IffPutBig(word, uint32_t(start), 4);
  ok = ok && writeChunk(kStim, word, 4);
  IffPutBig(word, uint32_t(end), 4);
  ok = ok && writeChunk(kEtim, word, 4);
  // endGroup stands first so that the group is closed and its level removed even when a chunk
  // failed.
  return endGroup() && ok;
}

// These three answer 0 for success, the reverse of the bool methods they wrap.
int rmCacheFileIffIO::beginChannelGroup() { return beginGroup(kMych) ? 0 : 1; }
int rmCacheFileIffIO::endChannelGroup() { return endGroup() ? 0 : 1; }
int rmCacheFileIffIO::leaveChannelGroup() { return leaveGroup() ? 0 : 1; }

bool rmCacheFileIffIO::findNextChannelGroup() {
  uint32_t type = 0;
  while (enterGroup(type)) {
    if (type == kMych) return true;
    if (!leaveGroup()) return false;
  }
  return false;
}

bool rmCacheFileIffIO::writeTime(int32_t time) {
  uint8_t word[4];
  IffPutBig(word, uint32_t(time), 4);
  return writeChunk(kTime, word, 4);
}

bool rmCacheFileIffIO::readTime(int32_t& time) { return readIntChunk(kTime, time); }

// Searches forward from the current place and starts over from the header at most once, when the
// first time met is already later or no group is left. After any move, a later time means that the
// wanted one is absent, which relies on times rising through the file. Going from 500 to 250
// reopens; from 250 to 750 it just walks on. On success the channel group stays entered, with the
// position just behind its time.
bool rmCacheFileIffIO::seekToTime(int32_t time, int32_t& found) {
  bool moved = false;
  for (;;) {
    while (!mLevels.empty())
      leaveGroup();
    if (!findNextChannelGroup()) {
      if (moved || !reopen()) return false;
      moved = true;
      if (!findNextChannelGroup()) return false;
    }
    int32_t at = 0;
    if (!readTime(at)) return false;
    if (at == time) {
      found = at;
      return true;
    }
    if (at > time) {
      if (moved || !reopen()) return false;
    } else {
      leaveGroup();
    }
    moved = true;
  }
}

int32_t rmCacheFileIffIO::readSize() {
  int32_t count = 0;
  return readIntChunk(kSize, count) ? count : 0;
}

bool rmCacheFileIffIO::writeChannelName(const std::string& name) {
  return writeChunk(kChnm, name.c_str(), uint32_t(name.size() + 1));
}

bool rmCacheFileIffIO::readChannelName(std::string& name) { return readTextChunk(kChnm, name); }

bool rmCacheFileIffIO::findChannel(const std::string& name) {
  uint32_t tag = 0, size = 0;
  for (;;) {
    if (readChunkHeader(tag, size) != 1) return false;
    if (tag != kChnm) {
      if (!skipChunk(size)) return false;
      continue;
    }
    // The header is given back so that readTextChunk can read the chunk whole. After a match the
    // position is right behind the name, ready for readSize and readArray; the search does not go
    // back to earlier channels.
    fseeko(mFile, -8, SEEK_CUR);
    std::string found;
    if (readTextChunk(kChnm, found) && found == name) return true;
  }
}

bool rmCacheFileIffIO::writeArray(int kind, const void* elements, int32_t count) {
  const uint32_t tag = IffArrayTag(kind);
  const int element = elementBytes(kind);
  // The limit is the largest size with the top bit clear, which is what readChunkHeader accepts.
  if (!tag || count < 0 || (count > 0 && !elements) || int64_t(count) * element > 0x7fffffff) return false;
  uint8_t word[4];
  IffPutBig(word, uint32_t(count), 4);
  if (!writeChunk(kSize, word, 4)) return false;
  const int scalar = IffScalarBytes(kind);
  const size_t bytes = size_t(count) * size_t(element);
  std::vector<uint8_t> block(bytes);
  const auto* source = static_cast<const uint8_t*>(elements);
  // Works scalar by scalar, not by element: two elements of kind 6 are 24 bytes, turned as six
  // 4-byte values.
  for (size_t at = 0; at < bytes; at += size_t(scalar))
    IffPutBig(&block[at], IffLoadScalar(source + at, scalar), scalar);
  return writeChunk(tag, block.data(), uint32_t(bytes));
}

bool rmCacheFileIffIO::readArray(int kind, void* destination, int32_t count) {
  const uint32_t tag = IffArrayTag(kind);
  const int element = elementBytes(kind);
  if (!tag || count < 0 || !destination) return false;
  std::vector<uint8_t> data;
  uint32_t size = 0;
  // The chunk must hold exactly count elements, so destination needs room for count *
  // elementBytes(kind) bytes; ten of kind 3 take 240.
  if (!readChunkData(tag, size, data) || int64_t(size) != int64_t(count) * element) return false;
  const int scalar = IffScalarBytes(kind);
  auto* out = static_cast<uint8_t*>(destination);
  for (size_t at = 0; at < size; at += size_t(scalar))
    IffStoreScalar(out + at, IffGetBig(&data[at], scalar), scalar);
  return true;
}
