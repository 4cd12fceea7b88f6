// The chunk engine over KessinFile.
#include "interchange/components/iff/IffEngine.h"

#include "interchange/components/rmUtil/rmMutex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Holds the latest failure and is not reset by success, so callers have to go by return values
// first and read this only after a failure.
int gIffError = 0;
int gIffSystemError = 0;

// Kinds of the chunk open at a level.
enum : uint32_t {
  kIffData = 0x1,
  // Chunks that mark structure and carry no data to skip; iffEndReadChunk leaves them pending.
  kIffStructural = 0x2,
  kIffTopLevel = 0x4,
  kIffHoldsProps = 0x8,
  kIffForm = 0x10,
  kIffCat = 0x20,
  kIffList = 0x40,
  kIffProp = 0x80,
  // The data starts with a four-byte type word, and the chunk opens a new level for its children.
  kIffGroup = 0x100,
  kIffGend = 0x200,
  kIffPath = 0x400,
};

struct IffTagRow {
  int32_t tag;
  uint32_t kind;
  // The alignment less one: 1, 3 and 7 stand for 2, 4 and 8 bytes, the form iffRoundUp needs.
  int32_t alignMask;
};

constexpr IffTagRow kIffTagTable[] = {
    {iffTag('F', 'O', 'R', 'M'), kIffForm | kIffGroup | kIffTopLevel, 1},
    {iffTag('F', 'O', 'R', '4'), kIffForm | kIffGroup | kIffTopLevel, 3},
    {iffTag('F', 'O', 'R', '8'), kIffForm | kIffGroup | kIffTopLevel, 7},
    {iffTag('C', 'A', 'T', ' '), kIffCat | kIffGroup | kIffTopLevel, 1},
    {iffTag('C', 'A', 'T', '4'), kIffCat | kIffGroup | kIffTopLevel, 3},
    {iffTag('C', 'A', 'T', '8'), kIffCat | kIffGroup | kIffTopLevel, 7},
    {iffTag('L', 'I', 'S', 'T'), kIffList | kIffGroup | kIffTopLevel | kIffHoldsProps, 1},
    {iffTag('L', 'I', 'S', '4'), kIffList | kIffGroup | kIffTopLevel | kIffHoldsProps, 3},
    {iffTag('L', 'I', 'S', '8'), kIffList | kIffGroup | kIffTopLevel | kIffHoldsProps, 7},
    {iffTag('P', 'R', 'O', 'P'), kIffProp | kIffGroup, 1},
    {iffTag('P', 'R', 'O', '4'), kIffProp | kIffGroup, 3},
    {iffTag('P', 'R', 'O', '8'), kIffProp | kIffGroup, 7},
    {iffTag('G', 'E', 'N', 'D'), kIffStructural | kIffGend, 3},
    {iffTag('P', 'A', 'T', 'H'), kIffStructural | kIffPath, 3},
    {iffTag('I', 'N', 'C', 'L'), kIffData, 3},
};

constexpr int32_t kIffEovc = iffTag('E', 'O', 'V', 'C');
constexpr int64_t kIffReadPiece = 1 << 20;

// A size with its top bit set is no length but says that the length is unknown; iffKnownMarker
// narrows this to the four accepted values.
bool iffIsMarker(int32_t size) { return size < 0; }
bool iffKnownMarker(int32_t size) {
  const uint32_t u = static_cast<uint32_t>(size);
  return u >= 0x80000000u && u <= 0x80000003u;
}

int iffFail(int code) {
  gIffError = code;
  return code;
}

// File words are big-endian, and building them byte by byte gives the same result on any host.
uint32_t iffLoad32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void iffStore32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Works only for masks of the form 2^k - 1: 5 with mask 3 gives 8, and 8 stays 8.
int64_t iffRoundUp(int64_t n, int32_t mask) { return (n + mask) & ~static_cast<int64_t>(mask); }

// Forgets the chunk but keeps the level's position, alignment and links, so that the next sibling
// can be read or written at the same level.
void iffClearChunk(IffContext* c) {
  c->tag = c->size = c->type = 0;
  c->kind = 0;
  c->consumed = 0;
  c->headerRead = c->writing = false;
}

// Level records come from one process-wide free list.
rmMutex& iffPoolMutex() {
  static rmMutex m;
  return m;
}
std::vector<std::unique_ptr<IffContext>, rmHookAllocator<std::unique_ptr<IffContext>>>& iffPool() {
  static std::vector<std::unique_ptr<IffContext>, rmHookAllocator<std::unique_ptr<IffContext>>> pool;
  return pool;
}

IffContext* iffPushLevel(KessinFile* f) {
  IffContext* parent = f->current;
  IffContext* c = nullptr;
  {
    rmMutexLock lock(iffPoolMutex(), true);
    lock.lock();
    if (!iffPool().empty()) {
      c = iffPool().back().release();
      iffPool().pop_back();
    }
    lock.unlock();
  }
  if (!c) c = new IffContext;
  *c = IffContext{};
  c->parent = parent;
  c->depth = parent->depth + 1;
  c->flags = parent->flags;
  // Children inherit the group's alignment as their minimum, so a plain data chunk within an
  // 8-byte group is padded to 8 as well.
  c->alignment = c->baseAlignment = parent->alignment;
  c->position = parent->position;
  // The position is already past the type word, which the size includes, hence the 4. A group
  // whose header is at 0 with size 100 has position 12 here and ends at 108. With a marker size
  // the value means nothing, so iffGroupSizeKnown is asked before it is used.
  parent->end = static_cast<int64_t>(parent->size) + parent->position - 4;
  parent->child = c;
  f->current = c;
  return c;
}

void iffPopLevel(KessinFile* f) {
  IffContext* c = f->current;
  IffContext* p = c->parent;
  if (!p) return;
  // The parent gets credit for everything passed at the child level; iffEndChunk later relies on
  // this total for a group's size field.
  p->consumed += c->position - p->position;
  p->position = c->position;
  p->child = nullptr;
  f->current = p;
  rmMutexLock lock(iffPoolMutex(), true);
  lock.lock();
  // The pool takes ownership again, so the record must not be touched after this.
  iffPool().emplace_back(c);
  lock.unlock();
}

bool iffGroupSizeKnown(const IffContext* p) { return p && !iffIsMarker(p->size) && p->size != 0; }

// Sets tag, size and kind of the chunk at the level; 0 or an error code.
int iffClassify(KessinFile* f, IffContext* c, int32_t tag, int32_t size, bool reading) {
  c->tag = tag;
  c->size = size;
  c->kind = kIffData;
  c->alignment = c->baseAlignment;
  for (const IffTagRow& row : kIffTagTable) {
    if (row.tag != tag) continue;
    c->kind = row.kind;
    c->alignment = std::max(c->baseAlignment, row.alignMask);
    // A group holds at least its type word, so a zero size can only mean an unknown one and is
    // treated as such.
    if ((row.kind & kIffGroup) && size == 0) c->size = static_cast<int32_t>(0x80000000u);
    break;
  }
  if (c->kind == kIffData) {
    const uint32_t u = static_cast<uint32_t>(tag);
    const uint32_t head = u & 0xFFFFFF00u;
    const char fourth = static_cast<char>(u & 0xFF);
    const bool groupLike = head == (static_cast<uint32_t>(iffTag('F', 'O', 'R', 0))) ||
                           head == (static_cast<uint32_t>(iffTag('C', 'A', 'T', 0))) ||
                           head == (static_cast<uint32_t>(iffTag('L', 'I', 'S', 0))) ||
                           head == (static_cast<uint32_t>(iffTag('P', 'R', 'O', 0)));
    // The valid digits 4 and 8 were matched by the table above, so a tag such as FOR5 ends up here
    // and is refused instead of passing as data.
    if (groupLike && fourth >= '0' && fourth <= '9') return iffFail(34);
    // Legacy frame chunks: the size is found by looking for the next such tag.
    if (reading && !(f->flags() & kKessinWrite) &&
        (tag == iffTag('F', 'R', 'A', 'M') || tag == iffTag('G', 'R', 'U', 'P') || tag == iffTag('S', 'H', 'A', 'P'))) {
      rmHookBytes ahead(4096);
      const int64_t got = kessinRead(f, ahead.data(), 4096);
      // The look-ahead goes back, so the caller still starts at the first data byte.
      if (got > 0) kessinUnread(f, ahead.data(), got);
      int64_t found = got;
      const int64_t limit = ((got - 1) / 2) * 2;
      // Steps by two, so only tags at even offsets are found. Without a match the size stays at
      // the number of bytes obtained, at most 4096.
      for (int64_t i = 0; i + 4 <= got && i < limit; i += 2) {
        const int32_t t = static_cast<int32_t>(iffLoad32(&ahead[static_cast<size_t>(i)]));
        if (t == iffTag('F', 'R', 'A', 'M') || t == iffTag('G', 'R', 'U', 'P') || t == iffTag('S', 'H', 'A', 'P')) {
          found = i;
          break;
        }
      }
      c->size = static_cast<int32_t>(std::max<int64_t>(found, 0));
    }
  }
  // Both placement checks run after the level's fields are set, so callers have to clear the chunk
  // when an error comes back.
  if (c->depth == 0 && !(c->kind & kIffTopLevel)) return iffFail(12);
  if ((c->kind & kIffProp) && !(c->parent && (c->parent->kind & kIffHoldsProps))) return iffFail(14);
  return 0;
}

// The status convention of the reading side: 0 is a data chunk, 31 a group waiting to be entered,
// and 1 the end of the group.
int iffPendingStatus(const IffContext* c) {
  if (c->kind & kIffGend) return 1;
  return (c->kind & kIffGroup) ? 31 : 0;
}

// Skips to the EOVC 80 00 00 00 terminator of an unknown-size chunk.
int iffFindTerminator(KessinFile* f) {
  uint8_t word[4];
  bool afterEovc = false;
  for (;;) {
    if (kessinRead(f, word, 4) != 4) return iffFail(15);
    const uint32_t w = iffLoad32(word);
    if (afterEovc && w == 0x80000000u) return 0;
    // Only an EOVC directly before the marker counts. The scan goes in whole words from the
    // current position, so the pair must lie on that four-byte grid.
    afterEovc = static_cast<int32_t>(w) == kIffEovc;
  }
}

int iffWriteZeros(KessinFile* f, int64_t n) {
  static const uint8_t zeros[8] = {};
  // Keeps a more precise code if one is set already; 40 is only the fallback.
  if (n > 0 && kessinWrite(f, zeros, n) != n) return iffFail(gIffError ? gIffError : 40);
  return 0;
}

int iffWriteWord(KessinFile* f, uint32_t v) {
  uint8_t b[4];
  iffStore32(b, v);
  return kessinWrite(f, b, 4) == 4 ? 0 : iffFail(gIffError ? gIffError : 40);
}

}  // namespace

int iffGetError() { return gIffError; }
void iffSetError(int code) { gIffError = code; }
int iffGetSystemError() { return gIffSystemError; }
void iffSetSystemError(int code) { gIffSystemError = code; }

void iffPopAllLevels(KessinFile* f) {
  while (f->current->parent)
    iffPopLevel(f);
  iffClearChunk(&f->root);
}

int iffReadChunkHeader(KessinFile* f, int32_t* tag, int32_t* size) {
  IffContext* c = f->current;
  // A header already read is reported again without touching the file, so callers may look at a
  // chunk repeatedly until it is entered or ended.
  if (c->headerRead && c->tag != 0) {
    *tag = c->tag;
    *size = c->size;
    return iffPendingStatus(c);
  }
  const IffContext* p = c->parent;
  // Minus one means no limit is known, as at the top level or in a group of unknown size.
  int64_t room = -1;
  if (iffGroupSizeKnown(p)) {
    room = p->end - c->position;
    // An exactly used-up group is a normal end, whereas one to seven bytes left cannot hold a
    // header and count as an error.
    if (room <= 0) return 1;
    if (room < 8) return iffFail(5);
  }
  uint8_t head[8];
  const int64_t got = kessinRead(f, head, 8);
  if (got != 8) {
    // An incomplete header is put back and reported as the end, not as a failure.
    if (got > 0) kessinUnread(f, head, got);
    return 1;
  }
  iffClearChunk(c);
  const int32_t t = static_cast<int32_t>(iffLoad32(head));
  const int32_t s = static_cast<int32_t>(iffLoad32(head + 4));
  if (iffIsMarker(s) && !iffKnownMarker(s)) return iffFail(c->depth == 0 ? 12 : 16);
  // The chunk's eight header bytes count against the room too: with 20 bytes left, the largest
  // size accepted is 12.
  if (room >= 0 && !iffIsMarker(s) && static_cast<int64_t>(s) + 8 > room) return iffFail(16);
  const int rc = iffClassify(f, c, t, s, true);
  if (rc != 0) {
    iffClearChunk(c);
    return rc;
  }
  c->headerRead = true;
  if (c->kind & kIffGroup) {
    uint8_t typeBytes[4];
    if (kessinRead(f, typeBytes, 4) != 4) {
      iffClearChunk(c);
      return iffFail(8);
    }
    c->type = static_cast<int32_t>(iffLoad32(typeBytes));
    // The type word is part of the group's size, so it counts as consumed from the start.
    c->consumed = 4;
  }
  *tag = c->tag;
  *size = c->size;
  if (c->kind & kIffGend) {
    if (p) {
      IffContext* group = c->parent;
      // Measures the group from its type word, with the GEND header included: a GEND right after
      // the type word gives 8 + 4 = 12.
      const int64_t v = c->position - group->position + 4;
      if (group->size == kIffSizePatched) {
        group->size = static_cast<int32_t>(v);
      } else if (!iffIsMarker(group->size) && group->size != 0 && group->size != v) {
        iffClearChunk(c);
        return iffFail(19);
      }
    }
    // The GEND header stays pending, so further calls at this level keep answering 1 instead of
    // reading beyond the group.
    return 1;
  }
  if (c->kind & kIffPath) {
    iffClearChunk(c);
    return iffFail(10);
  }
  return iffPendingStatus(c);
}

int64_t iffReadBytes(KessinFile* f, void* buffer, int64_t count) {
  IffContext* c = f->current;
  if (!c->headerRead || c->tag == 0) {
    iffFail(25);
    return 0;
  }
  bool clipped = false;
  if (!iffIsMarker(c->size)) {
    const int64_t left = c->size - c->consumed;
    // A request beyond the chunk is shortened, not refused: with 2 bytes left, asking for 4
    // returns 2 and sets error 13. Chunks of unknown size are not limited here.
    if (count > left) {
      count = std::max<int64_t>(left, 0);
      clipped = true;
    }
  }
  const int64_t got = kessinRead(f, buffer, count);
  c->consumed += got;
  if (got < count)
    iffFail(got == 0 ? 8 : (f->sequential() ? 7 : 9));
  else if (clipped)
    iffFail(13);
  return got;
}

int iffUnreadBytes(KessinFile* f, const void* buffer, int64_t count) {
  IffContext* c = f->current;
  // Only bytes taken from this chunk can go back; otherwise the position would slip into its
  // header.
  if (count > c->consumed) return iffFail(13);
  if (kessinUnread(f, buffer, count) != count) return iffFail(gIffError ? gIffError : 40);
  c->consumed -= count;
  return 0;
}

int iffEndReadChunk(KessinFile* f) {
  IffContext* c = f->current;
  if (!c->headerRead || c->tag == 0) return 0;
  if (c->kind & kIffStructural) return 0;
  if (c->kind & kIffGroup) {
    int32_t t = 0, ty = 0;
    // Entering and leaving at once skips the whole group, nested levels included.
    if (iffEnterGroup(f, &t, &ty) != 0) return gIffError;
    return iffLeaveGroup(f);
  }
  int rc = 0;
  int64_t size = c->size;
  bool terminated = false;
  if (c->size == kIffSizeStream) {
    size = c->consumed;
    terminated = true;
  } else if (iffIsMarker(c->size)) {
    rc = iffFail(f->sequential() ? 16 : 27);
    iffClearChunk(c);
    return rc;
  }
  // Skips the unread data and the padding in one move: size 5 with mask 3 and 2 bytes consumed
  // leaves 6 to skip.
  const int64_t skip = iffRoundUp(size, c->alignment) - c->consumed;
  if (skip > 0) rc = kessinSeek(f, skip, 1);
  if (rc == 0 && terminated) rc = iffFindTerminator(f);
  iffClearChunk(c);
  return rc;
}

namespace {
// Reads the pending data chunk whole into `out`; the buffer grows with the
// data actually obtained, so a size from the file allocates nothing ahead.
bool iffReadWhole(KessinFile* f, rmHookBytes& out, int32_t* tag, int32_t* size) {
  const int rc = iffReadChunkHeader(f, tag, size);
  // For a group the header stays pending, so the caller can still enter it after this failure.
  if (rc != 0) return false;
  IffContext* c = f->current;
  if (c->depth == 0) {
    iffFail(25);
    return false;
  }
  if (iffIsMarker(c->size)) {
    iffFail(16);
    iffEndReadChunk(f);
    return false;
  }
  int64_t have = 0;
  while (have < c->size) {
    const int64_t piece = std::min<int64_t>(kIffReadPiece, c->size - have);
    // The buffer only grows, so it may hold leftovers of a longer chunk behind this one; the
    // length to trust is the reported size, not the buffer's.
    if (static_cast<int64_t>(out.size()) < have + piece) out.resize(static_cast<size_t>(have + piece));
    const int64_t got = iffReadBytes(f, out.data() + have, piece);
    have += got;
    if (got < piece) break;
  }
  const bool whole = have == c->size;
  // Ending the chunk may set an error of its own, so the cause of the short read is saved first.
  const int keep = gIffError;
  iffEndReadChunk(f);
  if (!whole) iffFail(keep ? keep : 8);
  return whole;
}
}  // namespace

// The result points into the file's own buffer and is good only until the next call for the same
// file; iffReadChunkCopy gives the caller a block of its own.
const uint8_t* iffReadChunk(KessinFile* f, int32_t* tag, int32_t* size) {
  if (!iffReadWhole(f, f->chunkBuffer, tag, size)) return nullptr;
  if (f->chunkBuffer.empty()) return nullptr;
  return f->chunkBuffer.data();
}

uint8_t* iffReadChunkCopy(KessinFile* f, int32_t* tag, int32_t* size) {
  rmHookBytes data;
  if (!iffReadWhole(f, data, tag, size)) return nullptr;
  // At least one byte is requested, so an empty chunk still returns a block and null is left to
  // mean failure.
  auto* copy = static_cast<uint8_t*>(rmAllocate(std::max<size_t>(data.size(), 1)));
  if (!copy) {
    iffFail(33);
    return nullptr;
  }
  if (!data.empty()) std::memcpy(copy, data.data(), data.size());
  return copy;
}

// The line end is kept and a zero byte is dropped. Each end character closes a line by itself, so
// "ab\r\n" comes back as "ab\r" and then "\n". Inside a chunk the bytes go through iffReadBytes,
// which keeps the count and stops at the chunk's end.
char* iffReadLine(KessinFile* f, char* buffer, int length) {
  if (!buffer || length < 2) return nullptr;
  const bool inChunk = f->current->headerRead && f->current->tag != 0;
  int n = 0;
  while (n < length - 1) {
    char ch = 0;
    const int64_t got = inChunk ? iffReadBytes(f, &ch, 1) : kessinRead(f, &ch, 1);
    if (got != 1) {
      if (n == 0) return nullptr;
      break;
    }
    if (ch == 0) break;
    buffer[n++] = ch;
    if (ch == '\n' || ch == '\r') break;
  }
  buffer[n] = 0;
  return buffer;
}

int iffEnterGroup(KessinFile* f, int32_t* tag, int32_t* type) {
  IffContext* c = f->current;
  if (!(c->headerRead && c->tag != 0 && (c->kind & kIffGroup))) {
    int32_t t = 0, s = 0;
    const int rc = iffReadChunkHeader(f, &t, &s);
    // The next chunk is data; its header remains pending and can still be read as such.
    if (rc == 0) return 32;
    // At the top level, a file that breaks off within a group's type word counts as its normal
    // end, so the error is cleared.
    if (rc == 8 && c->depth == 0) {
      gIffError = 0;
      return 1;
    }
    if (rc != 31) return rc;
  }
  *tag = c->tag;
  *type = c->type;
  // The parent keeps its header while the group is open; iffLeaveGroup needs its size and
  // alignment.
  iffPushLevel(f);
  return 0;
}

int iffLeaveGroup(KessinFile* f) {
  IffContext* c = f->current;
  IffContext* p = c->parent;
  if (!p) return iffFail(25);
  int rc = 0;
  if (iffGroupSizeKnown(p)) {
    iffClearChunk(c);
    // With a known size, one absolute seek passes over whatever the caller left unread.
    rc = kessinSeek(f, p->end, 0);
  } else {
    // Without a size the end has to be found by walking: data chunks are skipped, groups are left
    // recursively, and status 1 ends the walk.
    for (;;) {
      int32_t t = 0, s = 0;
      const int st = iffReadChunkHeader(f, &t, &s);
      if (st == 0) {
        if ((rc = iffEndReadChunk(f)) != 0) break;
      } else if (st == 31) {
        int32_t ty = 0;
        if ((rc = iffEnterGroup(f, &t, &ty)) != 0 || (rc = iffLeaveGroup(f)) != 0) break;
      } else {
        if (st != 1) rc = st;
        break;
      }
    }
    if (rc == 0) {
      iffClearChunk(c);
      uint8_t next[8];
      // A group may also be closed by an EOVC pair, which is swallowed here; anything else belongs
      // to the next chunk and is put back.
      const int64_t got = kessinRead(f, next, 8);
      if (!(got == 8 && static_cast<int32_t>(iffLoad32(next)) == kIffEovc) && got > 0) kessinUnread(f, next, got);
    }
  }
  iffClearChunk(c);
  iffPopLevel(f);
  // Groups end on their own alignment (8-byte groups are padded by writers).
  if (rc == 0 && !iffIsMarker(p->size) && p->size != 0) {
    const int64_t pad = iffRoundUp(p->size, p->alignment) - p->size;
    if (pad > 0) {
      // Padding lies outside the group's size, so the count is restored after the seek: a group of
      // 12 bytes on 8-byte alignment skips 4 without counting them.
      const int64_t kept = p->consumed;
      rc = kessinSeek(f, pad, 1);
      p->consumed = kept;
    }
  }
  // Clearing the parent's header last lets the next header read find the group's sibling.
  iffClearChunk(p);
  return rc;
}

int iffSkipGroup(KessinFile* f) {
  int32_t tag = 0, type = 0;
  const int rc = iffEnterGroup(f, &tag, &type);
  if (rc != 0) return rc;
  return iffLeaveGroup(f);
}

int iffBeginChunk(KessinFile* f, int32_t tag, int32_t size) {
  IffContext* c = f->current;
  const int rc = iffClassify(f, c, tag, size, false);
  if (rc != 0) {
    iffClearChunk(c);
    return rc;
  }
  if (size < 0) {
    // A sequential file cannot go back to fill in a size, so its chunk is closed by an end mark;
    // otherwise iffEndChunk writes the real length over the marker.
    size = f->sequential() ? kIffSizeStream : kIffSizePatched;
  } else if (iffGroupSizeKnown(c->parent) && static_cast<int64_t>(size) + 8 > c->parent->end - c->position) {
    iffClearChunk(c);
    return iffFail(13);
  }
  c->size = size;
  uint8_t head[8];
  iffStore32(head, static_cast<uint32_t>(tag));
  iffStore32(head + 4, static_cast<uint32_t>(size));
  if (kessinWrite(f, head, 8) != 8) {
    iffClearChunk(c);
    return iffFail(gIffError ? gIffError : 40);
  }
  c->writing = true;
  c->headerRead = true;
  c->consumed = 0;
  return 0;
}

int64_t iffWriteBytes(KessinFile* f, const void* data, int64_t count) {
  IffContext* c = f->current;
  if (!c->writing) {
    iffFail(25);
    return 0;
  }
  // Unlike reading, a write beyond the declared size is refused whole, and nothing is written.
  if (!iffIsMarker(c->size) && c->consumed + count > c->size) {
    iffFail(13);
    return 0;
  }
  const int64_t put = kessinWrite(f, data, count);
  c->consumed += put;
  return put;
}

int iffWriteString(KessinFile* f, const char* text) {
  const int64_t n = static_cast<int64_t>(std::strlen(text));
  // Within a chunk the terminating zero is written too, so "abc" takes 4 bytes there and 3
  // outside.
  if (f->current->writing) return iffWriteBytes(f, text, n + 1) == n + 1 ? 0 : gIffError;
  return kessinWrite(f, text, n) == n ? 0 : iffFail(gIffError ? gIffError : 40);
}

int iffEndChunk(KessinFile* f) {
  IffContext* c = f->current;
  // Lets one call end a chunk in both directions: with nothing being written, a readable file ends
  // its pending chunk instead.
  if (!c->writing) return (f->flags() & kKessinRead) ? iffEndReadChunk(f) : 0;
  int rc = 0;
  if (iffIsMarker(c->size)) {
    // Padded to the chunk's alignment only: the 2-byte family gets no extra
    // rounding to 4, which readers skipping to 2 bytes would not expect.
    const int64_t padded = iffRoundUp(c->consumed, c->alignment);
    rc = iffWriteZeros(f, padded - c->consumed);
    if (rc == 0 && c->size == kIffSizePatched) {
      // The size field lies just before the data; seeks would count as data.
      const uint32_t length = static_cast<uint32_t>(c->consumed);
      // The size field is 4 bytes before the data. With 5 bytes padded to 6 the steps are back 10,
      // write 4, forward 6, which ends where it began. The stored length is 5, without the
      // padding.
      const int64_t back = padded + 4;
      c->headerRead = false;
      if (kessinSeek(f, -back, 1) != 0 || iffWriteWord(f, length) != 0 || kessinSeek(f, padded, 1) != 0)
        rc = iffFail(40);
    } else if (rc == 0 && c->size == kIffSizeStream && (c->kind & kIffData)) {
      // Only data chunks get this end mark; a group in a sequential file is closed by the GEND
      // from iffEndGroup.
      rc = iffWriteWord(f, static_cast<uint32_t>(kIffEovc));
      if (rc == 0) rc = iffWriteWord(f, 0x80000000u);
    }
  } else if (c->consumed != c->size) {
    // A declared size is already in the file, so writing fewer bytes than promised is an error.
    rc = iffFail(16);
  } else {
    rc = iffWriteZeros(f, iffRoundUp(c->size, c->alignment) - c->size);
  }
  iffClearChunk(c);
  return rc;
}

int iffWriteChunk(KessinFile* f, int32_t tag, int32_t size, const void* data) {
  if (size < 0) return iffFail(16);
  int rc = iffBeginChunk(f, tag, size);
  if (rc != 0) return rc;
  if (size > 0 && iffWriteBytes(f, data, size) != size) return gIffError;
  return iffEndChunk(f);
}

int iffWriteChunkWithWord(KessinFile* f, int32_t tag, int32_t size, const void* data, uint32_t word) {
  // The size includes the leading word, so data supplies size - 4 bytes. The word goes out as it
  // lies in memory, without iffStore32.
  if (size < 4) return iffFail(16);
  int rc = iffBeginChunk(f, tag, size);
  if (rc != 0) return rc;
  if (iffWriteBytes(f, &word, 4) != 4) return gIffError;
  if (size > 4 && iffWriteBytes(f, data, size - 4) != size - 4) return gIffError;
  return iffEndChunk(f);
}

int iffBeginGroup(KessinFile* f, int32_t tag, int32_t type) {
  if (type < 0) return iffFail(3);
  int rc = iffBeginChunk(f, tag, -1);
  if (rc != 0) return rc;
  IffContext* c = f->current;
  if (!(c->kind & kIffGroup)) {
    iffClearChunk(c);
    return iffFail(32);
  }
  if ((rc = iffWriteWord(f, static_cast<uint32_t>(type))) != 0) return rc;
  // Set by hand, because the type word was written without iffWriteBytes and still belongs to the
  // group's size.
  c->consumed = 4;
  c->type = type;
  iffPushLevel(f);
  return 0;
}

int iffEndGroup(KessinFile* f) {
  IffContext* c = f->current;
  IffContext* p = c->parent;
  if (!p) return iffFail(25);
  if (!p->writing) return iffLeaveGroup(f);
  int rc = 0;
  // A child chunk still open is ended first, so that its size and padding are final before the
  // group's are worked out.
  if (c->writing) rc = iffEndChunk(f);
  if (rc == 0 && iffIsMarker(p->size) && f->sequential()) {
    if ((rc = iffWriteWord(f, static_cast<uint32_t>(iffTag('G', 'E', 'N', 'D')))) == 0) rc = iffWriteWord(f, 0);
  }
  // Has to come before iffEndChunk: popping adds the children's bytes to the group's count, from
  // which its size field is written. Both run even after a failure, so the level is closed either
  // way and the first error is the one returned.
  iffPopLevel(f);
  const int ended = iffEndChunk(f);
  return rc != 0 ? rc : ended;
}
