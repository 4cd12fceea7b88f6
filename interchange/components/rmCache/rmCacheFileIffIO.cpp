#include "interchange/components/rmCache/rmCacheFileIffIO.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

const rmIffTag kIoCach("CACH"), kIoMych("MYCH"), kIoVrsn("VRSN"), kIoStim("STIM"), kIoEtim("ETIM"), kIoTime("TIME"),
    kIoChnm("CHNM"), kIoSize("SIZE"), kIoDbla("DBLA"), kIoFbca("FBCA"), kIoInta("INTA"), kIoDvca("DVCA"),
    kIoFvca("FVCA");

// Swaps every `word`-byte value of `bytes` between host and big-endian order.
void rmIoToBigEndian(uint8_t* bytes, size_t total, int word) {
  if constexpr (std::endian::native == std::endian::big) return;
  for (size_t i = 0; i + size_t(word) <= total; i += size_t(word)) {
    for (int a = 0, b = word - 1; a < b; ++a, --b)
      std::swap(bytes[i + size_t(a)], bytes[i + size_t(b)]);
  }
}

int32_t rmIoLoadBig(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

}  // namespace

rmCacheFileIffIO::~rmCacheFileIffIO() { close(); }

bool rmCacheFileIffIO::open(const std::string& name) {
  if (name.empty()) {
    std::fprintf(stderr, "rmCacheFileIffIO: no file name to open\n");
    return false;
  }
  mFileName = name;
  if (!mIff.open(name.c_str(), mMode == kWrite ? "w" : mMode == kAppend ? "r+" : "r")) return false;
  // New groups follow the file's existing ones.
  if (mMode == kAppend && kessinSeek(mIff.file(), 0, 2) != 0) {
    close();
    return false;
  }
  return mMode == kRead ? readHeader() : true;
}

void rmCacheFileIffIO::close() { mIff.close(); }
bool rmCacheFileIffIO::isOpen() const { return mIff.file() != nullptr; }

bool rmCacheFileIffIO::reopen() {
  if (!isOpen()) return false;
  close();
  return open(mFileName);
}

bool rmCacheFileIffIO::enterNextGroup() {
  if (!isOpen()) return false;
  int32_t tag = 0, type = 0;
  return iffEnterGroup(mIff.file(), &tag, &type) == 0;
}

bool rmCacheFileIffIO::findNextGroupOfType(rmIffTag type) {
  if (!isOpen()) return false;
  for (;;) {
    int32_t tag = 0, t = 0;
    if (iffEnterGroup(mIff.file(), &tag, &t) != 0) return false;
    if (t == type.value()) return true;
    if (iffLeaveGroup(mIff.file()) != 0) return false;
  }
}

bool rmCacheFileIffIO::readHeader() {
  if (mMode == kWrite || !isOpen()) return false;
  int32_t tag = 0, type = 0;
  if (iffEnterGroup(mIff.file(), &tag, &type) != 0 || type != kIoCach.value()) return false;
  std::string version;
  if (readTextChunk(kIoVrsn, version)) mVersion = version;
  int32_t start = 0, end = 0;
  if (!readIntChunk(kIoStim, start) || !readIntChunk(kIoEtim, end)) return false;
  mStartTime = start;
  mEndTime = end;
  return iffLeaveGroup(mIff.file()) == 0;
}

bool rmCacheFileIffIO::writeHeader(const std::string& version, int32_t start, int32_t end) {
  mVersion = version;
  mStartTime = start;
  mEndTime = end;
  mIff.beginGroup(rmIffTags::FOR4, kIoCach);
  writeTextChunk(kIoVrsn, version);
  writeIntChunk(kIoStim, start);
  writeIntChunk(kIoEtim, end);
  mIff.endGroup();
  return true;
}

int rmCacheFileIffIO::beginChannelGroup() { return mIff.beginGroup(rmIffTags::FOR4, kIoMych); }
int rmCacheFileIffIO::endChannelGroup() { return mIff.endGroup(); }
bool rmCacheFileIffIO::findNextChannelGroup() { return findNextGroupOfType(kIoMych); }
int rmCacheFileIffIO::leaveChannelGroup() { return isOpen() ? iffLeaveGroup(mIff.file()) : 24; }

bool rmCacheFileIffIO::writeTime(int32_t time) {
  writeIntChunk(kIoTime, time);
  return true;
}

bool rmCacheFileIffIO::readTime(int32_t& time) { return readIntChunk(kIoTime, time); }

bool rmCacheFileIffIO::seekToTime(int32_t time, int32_t& found) {
  bool moved = false;
  for (;;) {
    if (!findNextChannelGroup()) {
      if (moved || !reopen()) return false;
      moved = true;
      if (!findNextChannelGroup()) return false;
    }
    int32_t t = 0;
    if (!readTime(t)) return false;
    if (t == time) {
      found = t;
      return true;
    }
    if (t < time) {
      if (leaveChannelGroup() != 0) return false;
      moved = true;
      continue;
    }
    // Past the wanted time: start over once from the first group (a reopen
    // leaves no group entered).
    if (moved || !reopen()) return false;
    moved = true;
  }
}

int32_t rmCacheFileIffIO::readSize() {
  int32_t n = 0;
  return readIntChunk(kIoSize, n) ? n : 0;
}

bool rmCacheFileIffIO::readTextChunk(rmIffTag tag, std::string& text) {
  if (!isOpen()) return false;
  KessinFile* f = mIff.file();
  int32_t t = 0, size = 0;
  if (iffReadChunkHeader(f, &t, &size) != 0) return false;
  bool ok = false;
  if (size > 0 && t == tag.value()) {
    // The line reader's rule (up to size - 1 characters, ending at a zero or
    // after a line end), growing only by the characters the file holds: a
    // size field claiming more than the file allocates nothing.
    std::string line;
    bool any = false;
    while (size >= 2 && int64_t(line.size()) < int64_t(size) - 1) {
      char ch = 0;
      if (iffReadBytes(f, &ch, 1) != 1) break;
      any = true;
      if (ch == 0) break;
      line += ch;
      if (ch == '\n' || ch == '\r') break;
    }
    if (any) {
      text = line;
      ok = true;
    } else if (size == 1) {
      // Room for no character: the text is empty.
      text.clear();
      ok = true;
    }
  }
  iffEndReadChunk(f);
  return ok;
}

bool rmCacheFileIffIO::readIntChunk(rmIffTag tag, int32_t& value) {
  if (!isOpen()) return false;
  int32_t t = 0, size = 0;
  const uint8_t* p = iffReadChunk(mIff.file(), &t, &size);
  if (!p || t != tag.value() || size != 4) return false;
  value = rmIoLoadBig(p);
  return true;
}

int rmCacheFileIffIO::writeIntChunk(rmIffTag tag, int32_t value) {
  uint8_t b[4];
  const uint32_t u = static_cast<uint32_t>(value);
  b[0] = uint8_t(u >> 24), b[1] = uint8_t(u >> 16), b[2] = uint8_t(u >> 8), b[3] = uint8_t(u);
  return mIff.writeChunk(tag, 4, b);
}

int rmCacheFileIffIO::writeTextChunk(rmIffTag tag, const std::string& text) {
  int rc = mIff.beginChunk(tag, -1);
  if (rc != 0) return rc;
  if (mIff.write(text.c_str(), int64_t(text.size()) + 1) != int64_t(text.size()) + 1) rc = iffGetError();
  const int ended = mIff.endChunk();
  return rc != 0 ? rc : ended;
}

bool rmCacheFileIffIO::readFlag(rmIffTag tag, bool& value) {
  if (!isOpen()) return false;
  int32_t t = 0, size = 0;
  const uint8_t* p = iffReadChunk(mIff.file(), &t, &size);
  if (!p || t != tag.value() || size != 1) return false;
  value = p[0] == 'T';
  return true;
}

int rmCacheFileIffIO::writeFlag(rmIffTag tag, bool value) {
  const char c = value ? 'T' : 'F';
  return mIff.writeChunk(tag, 1, &c);
}

bool rmCacheFileIffIO::writeChannelName(const std::string& name) {
  writeTextChunk(kIoChnm, name);
  return true;
}

bool rmCacheFileIffIO::readChannelName(std::string& name) { return readTextChunk(kIoChnm, name); }

bool rmCacheFileIffIO::findChannel(const std::string& name) {
  if (!isOpen()) return false;
  KessinFile* f = mIff.file();
  for (;;) {
    int32_t t = 0, size = 0;
    const int st = iffReadChunkHeader(f, &t, &size);
    if (st == 1 || (st != 0 && st != 31)) return false;
    if (st == 0 && t == kIoChnm.value()) {
      // The header stays pending, so the text reader takes this chunk.
      std::string got;
      if (readTextChunk(kIoChnm, got) && got == name) return true;
      continue;
    }
    if (iffEndReadChunk(f) != 0) return false;
  }
}

bool rmCacheFileIffIO::writeArray(rmIffTag tag, const void* data, int32_t count, int width, int word) {
  writeIntChunk(kIoSize, count);
  if (count < 0) return false;
  const size_t total = size_t(count) * size_t(width);
  std::vector<uint8_t> block;
  try {
    block.resize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (total > 0) std::memcpy(block.data(), data, total);
  rmIoToBigEndian(block.data(), total, word);
  if (total > size_t(INT32_MAX)) return false;
  return mIff.writeChunk(tag, static_cast<int32_t>(total), block.data()) == 0;
}

bool rmCacheFileIffIO::readArray(rmIffTag tag, void* data, int32_t count, int width, int word) {
  if (!isOpen() || count < 0) return false;
  int32_t t = 0, size = 0;
  const uint8_t* p = iffReadChunk(mIff.file(), &t, &size);
  if (!p || t != tag.value() || int64_t(size) != int64_t(count) * width) return false;
  std::memcpy(data, p, size_t(size));
  rmIoToBigEndian(static_cast<uint8_t*>(data), size_t(size), word);
  return true;
}

bool rmCacheFileIffIO::writeDoubleArray(const double* v, int32_t n) { return writeArray(kIoDbla, v, n, 8, 8); }
bool rmCacheFileIffIO::readDoubleArray(double* v, int32_t n) { return readArray(kIoDbla, v, n, 8, 8); }
bool rmCacheFileIffIO::writeFloatArray(const float* v, int32_t n) { return writeArray(kIoFbca, v, n, 4, 4); }
bool rmCacheFileIffIO::readFloatArray(float* v, int32_t n) { return readArray(kIoFbca, v, n, 4, 4); }
bool rmCacheFileIffIO::writeIntArray(const int32_t* v, int32_t n) { return writeArray(kIoInta, v, n, 4, 4); }
bool rmCacheFileIffIO::readIntArray(int32_t* v, int32_t n) { return readArray(kIoInta, v, n, 4, 4); }
bool rmCacheFileIffIO::writeDoubleVectorArray(const double* v, int32_t n) { return writeArray(kIoDvca, v, n, 24, 8); }
bool rmCacheFileIffIO::readDoubleVectorArray(double* v, int32_t n) { return readArray(kIoDvca, v, n, 24, 8); }
bool rmCacheFileIffIO::writeFloatVectorArray(const float* v, int32_t n) { return writeArray(kIoFvca, v, n, 12, 4); }
bool rmCacheFileIffIO::readFloatVectorArray(float* v, int32_t n) { return readArray(kIoFvca, v, n, 12, 4); }
