/*
 * Carries out the write, read, walk and copy calls of rmIffFile on top of the engine's functions.
 * While the static rmIffBuffer is on, the writing calls fill one record per chunk in memory;
 * endGroup then sends the records out as one chunk of exact size, or spill replays them through
 * the engine once the limit is crossed. Both switch buffering off, so it has to be switched on
 * again before the next group that is to be collected. The walk recurses one level per group and
 * reports to a handler or, without one, to plain functions; copyGroup recurses in the same way
 * between two files.
 */
#include "interchange/components/iff/rmIffFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void rmIffAssertFailed(const char* expression, int line) {
  std::fprintf(stderr, "components\\iff\\Kessin\\rmIffFile:%d assertion failed (%s)\n", line, expression);
  // abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// used counts the valid bytes and data.size() the room. Bytes past used may be left over from an
// earlier chunk, so writers stop at used.
struct rmIffRecord {
  int32_t tag = 0;
  rmHookBytes data;  // capacity grows in steps of at least 1024
  int64_t used = 0;
};

}  // namespace

// Process-wide state of the buffered mode.
struct rmIffBuffer {
  static inline bool on = false;
  // The record being filled, or -1 for none. Inside a group it is not lowered when a chunk ends,
  // so records 0 to fsIndex are the group's chunks in order.
  static inline int fsIndex = -1;
  static inline std::vector<rmIffRecord, rmHookAllocator<rmIffRecord>> records;
  // Counts data bytes only; headers and padding are not weighed against kLimit.
  static inline int64_t total = 0;
  static inline bool fInGroup = false;
  static inline int32_t groupTag = 0;
  static inline int32_t groupType = 0;
  static constexpr int64_t kLimit = 65536;

  static void cleanUp() {
    records.clear();
    records.shrink_to_fit();
  }
  // Appends to the current record; false when it could not grow.
  static bool append(const void* data, int64_t count) {
    rmIffRecord& r = records[static_cast<size_t>(fsIndex)];
    try {
      const int64_t room = static_cast<int64_t>(r.data.size()) - r.used;
      // With 1000 of 1024 bytes used the room is 24: adding 30 needs 34, so the record grows by
      // 1024 to 2048, while adding 3000 grows it by 3004. If the resize throws, used and total are
      // still unchanged.
      if (count + 4 > room) r.data.resize(r.data.size() + static_cast<size_t>(std::max<int64_t>(count + 4, 1024)));
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (count > 0) std::memcpy(r.data.data() + r.used, data, static_cast<size_t>(count));
    r.used += count;
    total += count;
    return true;
  }
};

namespace {

// Shifting makes the stored order big-endian on any host: 20 becomes 00 00 00 14.
void rmIffPut32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
int64_t rmIffPadded(int64_t n) { return (n + 3) & ~int64_t(3); }

// Writes a record's header, data and padding as bytes of the open chunk.
int rmIffWriteRecordBytes(KessinFile* f, const rmIffRecord& r) {
  uint8_t head[8];
  rmIffPut32(head, static_cast<uint32_t>(r.tag));
  rmIffPut32(head + 4, static_cast<uint32_t>(r.used));
  static const uint8_t zeros[4] = {};
  // At most three bytes, so zeros is long enough. The header above holds the unpadded size: five
  // data bytes are announced as 5 and followed by three zeros.
  const int64_t pad = rmIffPadded(r.used) - r.used;
  if (iffWriteBytes(f, head, 8) != 8) return iffGetError();
  if (r.used > 0 && iffWriteBytes(f, r.data.data(), r.used) != r.used) return iffGetError();
  if (pad > 0 && iffWriteBytes(f, zeros, pad) != pad) return iffGetError();
  return 0;
}

}  // namespace

// ---- rmIffHandler ----

void rmIffHandler::setKind(int i) {
  if (!(i > 0 && i < 5)) rmIffAssertFailed("i>0 && i<5", 55);
  mKind = i;
}

// mKind is 0 until setKind is called; the callback then answers 0, which a walk takes as "go on".
int rmIffHandler::listCallback(rmIffFile* f, int32_t a, int32_t b) {
  switch (mKind) {
    case 1: return list1(f, a, b);
    case 2: return list2(f, a, b);
    case 3: return list3(f, a, b);
    case 4: return list4(f, a, b);
    default: return 0;
  }
}

int rmIffHandler::formCallback(rmIffFile* f, int32_t a, int32_t b) {
  switch (mKind) {
    case 1: return form1(f, a, b);
    case 2: return form2(f, a, b);
    case 3: return form3(f, a, b);
    case 4: return form4(f, a, b);
    default: return 0;
  }
}

// The walk calls this one directly, also to report GEND, whereas groups reach a handler through
// the method pointers given to setHandler.
int rmIffHandler::chunkCallback(rmIffFile* f, int32_t a, int32_t b) {
  switch (mKind) {
    case 1: return chunk1(f, a, b);
    case 2: return chunk2(f, a, b);
    case 3: return chunk3(f, a, b);
    case 4: return chunk4(f, a, b);
    default: return 0;
  }
}

// ---- object life ----

rmIffFile::rmIffFile(const char* name, const char* mode) { open(name, mode); }

// The close result is lost here; a caller who needs to know that the last bytes went out calls
// close first.
rmIffFile::~rmIffFile() { close(); }

bool rmIffFile::open(const char* name, const char* mode) {
  close();
  mFile = kessinOpen(name, mode);
  return mFile != nullptr;
}

bool rmIffFile::reopen(const char* name, const char* mode) {
  if (!mFile) return open(name, mode);
  KessinFile* f = kessinReopen(name, mode, mFile);
  if (!f) {
    // The handle is gone with the failed reopen.
    mFile = nullptr;
    return false;
  }
  mFile = f;
  return true;
}

int rmIffFile::close() {
  if (!mFile) return -1;
  const int rc = kessinClose(mFile);
  // Cleared whatever the result, so a second close or the destructor does not touch the handle
  // again.
  mFile = nullptr;
  return rc;
}

int rmIffFile::abandon() {
  if (!mFile) return -1;
  const int rc = kessinAbort(mFile);
  mFile = nullptr;
  return rc;
}

// ---- buffered writing ----

void rmIffFile::setBuffered(bool on) { rmIffBuffer::on = on; }
bool rmIffFile::buffered() { return rmIffBuffer::on; }

int rmIffFile::beginGroup(rmIffTag tag, rmIffTag type) {
  if (!rmIffBuffer::on) return iffBeginGroup(mFile, tag.value(), type.value());
  if (rmIffBuffer::fInGroup) rmIffAssertFailed("!fInGroup", 414);
  // A lone chunk still open would otherwise be counted as the group's first one.
  if (rmIffBuffer::fsIndex != -1) rmIffAssertFailed("rmIffBuffer::fsIndex == -1", 415);
  rmIffBuffer::fInGroup = true;
  rmIffBuffer::groupTag = tag.value();
  rmIffBuffer::groupType = type.value();
  rmIffBuffer::total = 0;
  return 0;
}

int rmIffFile::beginChunk(rmIffTag tag, int32_t size) {
  if (!rmIffBuffer::on) return iffBeginChunk(mFile, tag.value(), size);
  const int next = rmIffBuffer::fsIndex + 1;
  try {
    if (static_cast<size_t>(next) >= rmIffBuffer::records.size()) rmIffBuffer::records.emplace_back();
    // Taken only after emplace_back, which may move the records. Records left by earlier groups
    // are reused with their room.
    rmIffRecord& r = rmIffBuffer::records[static_cast<size_t>(next)];
    if (r.data.size() < 1024) r.data.resize(1024);
    r.used = 0;
    r.tag = tag.value();
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Set last, so a failed allocation leaves the previous record current.
  rmIffBuffer::fsIndex = next;
  return 0;
}

// Moves from collecting to direct writing in the middle of a group. The records before the current
// one are finished and go out whole; the current one is begun with size -1 and stays open, so the
// caller's later write, endChunk and endGroup calls find matching open levels in the engine.
int rmIffFile::spill() {
  // Saved because the reset below wipes the state the replay needs.
  const int current = rmIffBuffer::fsIndex;
  const bool inGroup = rmIffBuffer::fInGroup;
  rmIffBuffer::on = false;
  rmIffBuffer::fInGroup = false;
  rmIffBuffer::fsIndex = -1;
  rmIffBuffer::total = 0;
  int rc = 0;
  if (inGroup) rc = iffBeginGroup(mFile, rmIffBuffer::groupTag, rmIffBuffer::groupType);
  for (int i = 0; rc == 0 && i < current; ++i) {
    const rmIffRecord& r = rmIffBuffer::records[static_cast<size_t>(i)];
    rc = iffWriteChunk(mFile, r.tag, static_cast<int32_t>(r.used), r.data.data());
  }
  if (rc == 0 && current >= 0) {
    const rmIffRecord& r = rmIffBuffer::records[static_cast<size_t>(current)];
    rc = iffBeginChunk(mFile, r.tag, -1);
    if (rc == 0 && r.used > 0 && iffWriteBytes(mFile, r.data.data(), r.used) != r.used) rc = iffGetError();
  }
  return rc;
}

int64_t rmIffFile::write(const void* data, int64_t count) {
  if (!rmIffBuffer::on) return iffWriteBytes(mFile, data, count);
  if (rmIffBuffer::fsIndex < 0 || count < 0) return -1;  // no chunk open
  // With 65530 bytes collected, 6 more still fit and 7 spill. The data of this call is in no
  // record yet, so it is written after the replay.
  if (rmIffBuffer::total + count > rmIffBuffer::kLimit) {
    const int rc = spill();
    if (rc != 0) return rc;
    return iffWriteBytes(mFile, data, count);
  }
  // A record that cannot grow gives 0, which callers comparing with count see as a failure.
  return rmIffBuffer::append(data, count) ? count : 0;
}

int rmIffFile::writeString(const char* text) {
  if (!rmIffBuffer::on) return iffWriteString(mFile, text);
  const int64_t n = static_cast<int64_t>(std::strlen(text)) + 1;
  return write(text, n) == n ? 0 : -1;
}

int rmIffFile::writeString(const char* text, int32_t length) {
  if (!rmIffBuffer::on) return iffWriteString(mFile, text);
  // A negative length counts as 0 and stores just the zero.
  rmHookString s(text, static_cast<size_t>(std::max(length, 0)));
  const int64_t n = static_cast<int64_t>(s.size()) + 1;
  return write(s.c_str(), n) == n ? 0 : -1;
}

int rmIffFile::endChunk() {
  if (!rmIffBuffer::on) return iffEndChunk(mFile);
  // The record simply stays for endGroup; the next beginChunk moves on to a new one.
  if (rmIffBuffer::fInGroup) return 0;
  int rc = 0;
  if (rmIffBuffer::fsIndex >= 0) {
    rmIffRecord& r = rmIffBuffer::records[0];
    rc = iffWriteChunk(mFile, r.tag, static_cast<int32_t>(r.used), r.data.data());
    r.used = 0;
    rmIffBuffer::total = 0;
  }
  --rmIffBuffer::fsIndex;
  // Reached when endChunk is called with no chunk open: -1 has just become -2.
  if (rmIffBuffer::fsIndex < -1) rmIffAssertFailed("rmIffBuffer::fsIndex >= -1", 469);
  return rc;
}

int rmIffFile::endGroup() {
  if (!rmIffBuffer::on) return iffEndGroup(mFile);
  if (!rmIffBuffer::fInGroup) rmIffAssertFailed("fInGroup", 430);
  rmIffBuffer::fInGroup = false;
  rmIffBuffer::on = false;
  // The 4 is the group type. One chunk of 5 bytes adds 8 for its padded data and 8 for its header,
  // giving 20.
  int64_t size = 4;
  for (int i = 0; i <= rmIffBuffer::fsIndex; ++i)
    size += rmIffPadded(rmIffBuffer::records[size_t(i)].used) + 8;
  // This is the last index, not a number of records, hence the <= below; -1 for an empty group
  // writes the type alone.
  const int count = rmIffBuffer::fsIndex;
  rmIffBuffer::fsIndex = -1;
  rmIffBuffer::total = 0;
  // The group goes out as one chunk of known size holding the type and the
  // records, so no size is patched afterwards.
  int rc = iffBeginChunk(mFile, rmIffBuffer::groupTag, static_cast<int32_t>(size));
  if (rc != 0) return rc;
  uint8_t type[4];
  rmIffPut32(type, static_cast<uint32_t>(rmIffBuffer::groupType));
  if (iffWriteBytes(mFile, type, 4) != 4) return iffGetError();
  for (int i = 0; i <= count; ++i)
    if ((rc = rmIffWriteRecordBytes(mFile, rmIffBuffer::records[size_t(i)])) != 0) return rc;
  return iffEndChunk(mFile);
}

int rmIffFile::writeChunk(rmIffTag tag, int32_t size, const void* data) {
  if (!rmIffBuffer::on) return iffWriteChunk(mFile, tag.value(), size, data);
  if (size < 0) return iffGetError() ? iffGetError() : 16;
  int rc = beginChunk(tag, size);
  if (rc != 0) return rc;
  if (size > 0 && write(data, size) != size) return -1;
  return endChunk();
}

int rmIffFile::writeChunkWithWord(rmIffTag tag, const void* data, int32_t count, uint32_t word) {
  if (count < 0) return 16;
  if (!rmIffBuffer::on) return iffWriteChunkWithWord(mFile, tag.value(), count + 4, data, word);
  int rc = beginChunk(tag, count + 4);
  if (rc != 0) return rc;
  // The word goes out in the host's memory order, unlike the big-endian sizes.
  if (write(&word, 4) != 4) return -1;
  if (count > 0 && write(data, count) != count) return -1;
  return endChunk();
}

// ---- reading ----

const uint8_t* rmIffFile::readChunkWithWord(int32_t* tag, int32_t* size) {
  if (!mFile) return nullptr;
  const uint8_t* p = iffReadChunk(mFile, tag, size);
  if (!p || *size < 4) return nullptr;
  *size -= 4;
  return p + 4;
}

const uint8_t* rmIffFile::readChunkWithWord(int32_t* tag, int32_t* size, rmIffBlock& holder) {
  if (!mFile) return nullptr;
  uint8_t* p = iffReadChunkCopy(mFile, tag, size);
  if (!p) return nullptr;
  // The holder takes the block before the size check, so a chunk that is too short is released as
  // well. The result points 4 bytes into the block and lives only as long as the holder keeps it.
  holder.reset(p);
  if (*size < 4) return nullptr;
  *size -= 4;
  return p + 4;
}

int rmIffFile::skipGroup() { return iffSkipGroup(mFile); }

// ---- walk ----

int rmIffFile::walk() {
  // Starting from the current depth lets a walk begun inside an entered group end with that group.
  const int st = walkLevel(mFile ? mFile->current->depth : 0);
  if (st != 1 && st != kIffWalkStop) iffSetError(st);
  return st;
}

int rmIffFile::walkLevel(int depth) {
  if (!mFile) return 24;
  for (;;) {
    int32_t tag = 0, size = 0;
    const int st = iffReadChunkHeader(mFile, &tag, &size);
    if (st == 0) {
      int status = 0;
      if (mHandler)
        status = mHandler->chunkCallback(this, tag, size);
      else if (mChunkFunction)
        status = mChunkFunction(this, tag, size);
      if (status != 0) return status;
      // Finishes the chunk whether or not the callback read its data, so the next header is found
      // in step.
      if (const int rc = iffEndReadChunk(mFile); rc != 0) return rc;
      continue;
    }
    if (st == 1 || (st == 8 && depth == 0)) {
      // The end of the top level is no group's end: no GEND report.
      if (depth == 0) {
        iffSetError(0);
        return 1;
      }
      const int32_t gend = rmIffTags::GEND.value();
      if (mHandler)
        mHandler->chunkCallback(this, gend, 0);
      else if (mChunkFunction)
        mChunkFunction(this, gend, 0);
      return 1;
    }
    // 31 announces a group, which iffEnterGroup then opens; other codes end the walk.
    if (st != 31) return st;
    int32_t type = 0;
    if (const int rc = iffEnterGroup(mFile, &tag, &type); rc != 0) return rc;
    // Dropping the fourth byte makes FORM, FOR4 and FOR8 one family. FOR and PRO groups go to the
    // form callback, the rest to the list callback.
    const uint32_t family = static_cast<uint32_t>(tag) & kIffFamilyMask;
    const bool formLike = family == static_cast<uint32_t>(rmIffTags::FamilyFOR.value()) ||
                          family == static_cast<uint32_t>(rmIffTags::FamilyPRO.value());
    if (mHandler) {
      // A group of a kind the handler has no method for comes from the file,
      // so it ends the walk with a status instead of stopping the process.
      const Method m = formLike ? fFormMethod : fListMethod;
      if (!m) return kIffWalkNoMethod;
      (mHandler->*m)(this, tag, type);
    } else {
      const Function fn = formLike ? mFormFunction : mListFunction;
      const int status = fn ? fn(this, tag, type) : 0;
      if (status != 0) return status;
    }
    // 1 means the inner level was read to its end; only then is the group left and this level
    // resumed.
    const int inner = walkLevel(depth + 1);
    if (inner != 1) return inner;
    if (const int rc = iffLeaveGroup(mFile); rc != 0) return rc;
  }
}

// ---- copy ----

int rmIffFile::copyGroup(rmIffFile& source, rmIffFile& destination) {
  int32_t tag = 0, size = 0;
  if (const uint8_t* data = iffReadChunk(source.mFile, &tag, &size)) {
    if (iffWriteChunk(destination.mFile, tag, size, data) != 0)
      throw std::runtime_error("IFF copy: cannot write chunk (code " + std::to_string(iffGetError()) + ")");
    return 0;
  }
  int32_t type = 0;
  // No data chunk came back, so this is a group, the level's end or an error, and the status tells
  // which.
  const int rc = iffEnterGroup(source.mFile, &tag, &type);
  if (rc != 0) return rc;
  if (iffBeginGroup(destination.mFile, tag, type) != 0)
    throw std::runtime_error("IFF copy: cannot begin group (code " + std::to_string(iffGetError()) + ")");
  int st;
  while ((st = copyGroup(source, destination)) == 0) {}
  if (st != 1) return st;
  if (iffEndGroup(destination.mFile) != 0)
    throw std::runtime_error("IFF copy: cannot end group (code " + std::to_string(iffGetError()) + ")");
  if (iffLeaveGroup(source.mFile) != 0)
    throw std::runtime_error("IFF copy: cannot leave group (code " + std::to_string(iffGetError()) + ")");
  return 0;
}

// ---- cursors ----

const uint8_t* iffTakeInt(const uint8_t* p, int32_t& value, int64_t& remaining) {
  if (!p || remaining < 4) return nullptr;
  // Widening to unsigned first keeps a top byte of 0x80 or more from being shifted into the sign
  // of an int.
  value = static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
  remaining -= 4;
  return p + 4;
}

const uint8_t* iffTakeByte(const uint8_t* p, uint8_t& value, int64_t& remaining) {
  if (!p || remaining < 1) return nullptr;
  value = p[0];
  remaining -= 1;
  return p + 1;
}

const uint8_t* iffTakeFlag(const uint8_t* p, bool& value, int64_t& remaining) {
  uint8_t b = 0;
  const uint8_t* next = iffTakeByte(p, b, remaining);
  // Only 1 is true; a byte of 2 reads as false. Without a byte, value keeps its old content.
  if (next) value = b == 1;
  return next;
}
