#pragma once
// rmIffFile: the object face of the chunk engine. It owns one KessinFile,
// forwards the engine's group, chunk and string writers, adds tag values, a
// buffered group writer that produces groups of exact size without seeking
// back, a walk over a file's chunks with callbacks, and a recursive group
// copy.
//
// Buffered mode (setBuffered(true)) collects one group with its chunks in
// memory and writes it with known sizes at endGroup; past 65536 collected
// bytes it spills: the group and the open chunk are begun with unknown sizes
// and the rest is written directly. Its state is process-wide: one file at a
// time, from one thread. Misuse of the buffered mode and of the handler kind
// are programming errors and abort with a message on the standard error
// stream; nothing read from a file reaches those checks.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "interchange/components/iff/IffEngine.h"

// A tag: four characters, the first in the most significant byte.
class rmIffTag {
public:
  constexpr rmIffTag() = default;
  constexpr rmIffTag(char a, char b, char c, char d) : mValue(static_cast<uint32_t>(iffTag(a, b, c, d))) {}
  constexpr explicit rmIffTag(const char (&text)[5]) : rmIffTag(text[0], text[1], text[2], text[3]) {}
  constexpr explicit rmIffTag(int32_t value) : mValue(static_cast<uint32_t>(value)) {}
  constexpr int32_t value() const { return static_cast<int32_t>(mValue); }
  constexpr bool operator==(const rmIffTag&) const = default;
  constexpr bool operator<(const rmIffTag& o) const { return mValue < o.mValue; }
  constexpr rmIffTag swapped() const {
    return rmIffTag(static_cast<int32_t>(((mValue & 0xFFu) << 24) | ((mValue & 0xFF00u) << 8) |
                                         ((mValue >> 8) & 0xFF00u) | (mValue >> 24)));
  }

private:
  uint32_t mValue = 0;
};

// Predefined tags. "CAT " is CAT_, "(c) " is COPYRIGHT; the family prefixes
// (fourth byte 0) are FamilyFOR and the like, compared under kIffFamilyMask.
namespace rmIffTags {
// clang-format off
#define RM_IFF_TAG(n, a, b, c, d) inline constexpr rmIffTag n{a, b, c, d};
RM_IFF_TAG(FORM, 'F', 'O', 'R', 'M') RM_IFF_TAG(CAT_, 'C', 'A', 'T', ' ') RM_IFF_TAG(LIST, 'L', 'I', 'S', 'T')
RM_IFF_TAG(PROP, 'P', 'R', 'O', 'P') RM_IFF_TAG(FOR4, 'F', 'O', 'R', '4') RM_IFF_TAG(FOR8, 'F', 'O', 'R', '8')
RM_IFF_TAG(CAT4, 'C', 'A', 'T', '4') RM_IFF_TAG(CAT8, 'C', 'A', 'T', '8') RM_IFF_TAG(LIS4, 'L', 'I', 'S', '4')
RM_IFF_TAG(LIS8, 'L', 'I', 'S', '8') RM_IFF_TAG(PRO4, 'P', 'R', 'O', '4') RM_IFF_TAG(PRO8, 'P', 'R', 'O', '8')
RM_IFF_TAG(PATH, 'P', 'A', 'T', 'H') RM_IFF_TAG(INCL, 'I', 'N', 'C', 'L') RM_IFF_TAG(GEND, 'G', 'E', 'N', 'D')
RM_IFF_TAG(EOVC, 'E', 'O', 'V', 'C') RM_IFF_TAG(AIFF, 'A', 'I', 'F', 'F') RM_IFF_TAG(AIFC, 'A', 'I', 'F', 'C')
RM_IFF_TAG(AUTH, 'A', 'U', 'T', 'H') RM_IFF_TAG(NAME, 'N', 'A', 'M', 'E') RM_IFF_TAG(COPYRIGHT, '(', 'c', ')', ' ')
RM_IFF_TAG(ANNO, 'A', 'N', 'N', 'O') RM_IFF_TAG(COMM, 'C', 'O', 'M', 'M') RM_IFF_TAG(SSND, 'S', 'S', 'N', 'D')
RM_IFF_TAG(COMT, 'C', 'O', 'M', 'T') RM_IFF_TAG(DATE, 'D', 'A', 'T', 'E') RM_IFF_TAG(BODY, 'B', 'O', 'D', 'Y')
RM_IFF_TAG(FVER, 'F', 'V', 'E', 'R') RM_IFF_TAG(FILE, 'F', 'I', 'L', 'E') RM_IFF_TAG(DATA, 'D', 'A', 'T', 'A')
RM_IFF_TAG(MANY, 'M', 'A', 'N', 'Y') RM_IFF_TAG(USER, 'U', 'S', 'E', 'R') RM_IFF_TAG(WDGT, 'W', 'D', 'G', 'T')
RM_IFF_TAG(CIMG, 'C', 'I', 'M', 'G') RM_IFF_TAG(TBHD, 'T', 'B', 'H', 'D') RM_IFF_TAG(FLDS, 'F', 'L', 'D', 'S')
RM_IFF_TAG(CMAP, 'C', 'M', 'A', 'P') RM_IFF_TAG(RAYT, 'R', 'A', 'Y', 'T') RM_IFF_TAG(TBMP, 'T', 'B', 'M', 'P')
RM_IFF_TAG(RGBA, 'R', 'G', 'B', 'A') RM_IFF_TAG(ZBUF, 'Z', 'B', 'U', 'F') RM_IFF_TAG(ABUF, 'A', 'B', 'U', 'F')
RM_IFF_TAG(ICON, 'I', 'C', 'O', 'N') RM_IFF_TAG(RGB2, 'R', 'G', 'B', '2') RM_IFF_TAG(FONT, 'F', 'O', 'N', 'T')
RM_IFF_TAG(FHDR, 'F', 'H', 'D', 'R') RM_IFF_TAG(FCHR, 'F', 'C', 'H', 'R') RM_IFF_TAG(MDLF, 'M', 'D', 'L', 'F')
RM_IFF_TAG(MHDR, 'M', 'H', 'D', 'R') RM_IFF_TAG(SGRP, 'S', 'G', 'R', 'P') RM_IFF_TAG(PGSH, 'P', 'G', 'S', 'H')
RM_IFF_TAG(SHEL, 'S', 'H', 'E', 'L') RM_IFF_TAG(SHDR, 'S', 'H', 'D', 'R') RM_IFF_TAG(VRTX, 'V', 'R', 'T', 'X')
RM_IFF_TAG(EDGE, 'E', 'D', 'G', 'E') RM_IFF_TAG(POLY, 'P', 'O', 'L', 'Y') RM_IFF_TAG(CURV, 'C', 'U', 'R', 'V')
RM_IFF_TAG(SURF, 'S', 'U', 'R', 'F') RM_IFF_TAG(TBUF, 'T', 'B', 'U', 'F') RM_IFF_TAG(RPBM, 'R', 'P', 'B', 'M')
RM_IFF_TAG(GPBM, 'G', 'P', 'B', 'M') RM_IFF_TAG(BPBM, 'B', 'P', 'B', 'M') RM_IFF_TAG(APBM, 'A', 'P', 'B', 'M')
RM_IFF_TAG(HTXT, 'H', 'T', 'X', 'T') RM_IFF_TAG(PATN, 'P', 'A', 'T', 'N') RM_IFF_TAG(PBGD, 'P', 'B', 'G', 'D')
RM_IFF_TAG(PAGE, 'P', 'A', 'G', 'E') RM_IFF_TAG(PDEF, 'P', 'D', 'E', 'F') RM_IFF_TAG(SHOW, 'S', 'H', 'O', 'W')
RM_IFF_TAG(STYL, 'S', 'T', 'Y', 'L') RM_IFF_TAG(FTXT, 'F', 'T', 'X', 'T') RM_IFF_TAG(RECT, 'R', 'E', 'C', 'T')
RM_IFF_TAG(CIRC, 'C', 'I', 'R', 'C') RM_IFF_TAG(CARC, 'C', 'A', 'R', 'C') RM_IFF_TAG(RCRV, 'R', 'C', 'R', 'V')
RM_IFF_TAG(SIMG, 'S', 'I', 'M', 'G') RM_IFF_TAG(LINK, 'L', 'I', 'N', 'K') RM_IFF_TAG(ASDG, 'A', 'S', 'D', 'G')
RM_IFF_TAG(PROJ, 'P', 'R', 'O', 'J') RM_IFF_TAG(GUIO, 'G', 'U', 'I', 'O') RM_IFF_TAG(MRPH, 'M', 'R', 'P', 'H')
RM_IFF_TAG(PREV, 'P', 'R', 'E', 'V') RM_IFF_TAG(OUTP, 'O', 'U', 'T', 'P') RM_IFF_TAG(COLR, 'C', 'O', 'L', 'R')
RM_IFF_TAG(GRUP, 'G', 'R', 'U', 'P') RM_IFF_TAG(FRAM, 'F', 'R', 'A', 'M') RM_IFF_TAG(SHAP, 'S', 'H', 'A', 'P')
RM_IFF_TAG(FamilyFOR, 'F', 'O', 'R', '\0') RM_IFF_TAG(FamilyCAT, 'C', 'A', 'T', '\0')
RM_IFF_TAG(FamilyLIS, 'L', 'I', 'S', '\0') RM_IFF_TAG(FamilyPRO, 'P', 'R', 'O', '\0')
#undef RM_IFF_TAG
// clang-format on
}  // namespace rmIffTags
inline constexpr uint32_t kIffFamilyMask = 0xFFFFFF00u;

// Status a walk callback returns to stop the walk without an error.
constexpr int kIffWalkStop = 47;
// Status of a walk that met a group its handler has no method for.
constexpr int kIffWalkNoMethod = 48;

class rmIffFile;

// Walk callbacks by kind (1 to 4): list, form and chunk for each kind. Every
// callback takes (file, tag, size or group type) and returns a status; the
// base versions return 0.
class rmIffHandler {
public:
  virtual ~rmIffHandler() = default;
  virtual int list1(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int form1(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int chunk1(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int list2(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int form2(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int chunk2(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int list3(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int form3(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int chunk3(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int list4(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int form4(rmIffFile*, int32_t, int32_t) { return 0; }
  virtual int chunk4(rmIffFile*, int32_t, int32_t) { return 0; }

  // i must lie in 1..4 (aborts otherwise).
  void setKind(int i);
  int kind() const { return mKind; }
  // The callbacks of the handler's kind; 0 without a call when the kind is
  // outside 1..4.
  int listCallback(rmIffFile* f, int32_t a, int32_t b);
  int formCallback(rmIffFile* f, int32_t a, int32_t b);
  int chunkCallback(rmIffFile* f, int32_t a, int32_t b);

private:
  int mKind = 0;
};

// Blocks handed out by readChunkWithWord (released with rmFree).
struct rmIffFreeBlock {
  void operator()(uint8_t* p) const { rmFree(p); }
};
using rmIffBlock = std::unique_ptr<uint8_t, rmIffFreeBlock>;

class rmIffFile {
public:
  using Function = int (*)(rmIffFile*, int32_t, int32_t);
  using Method = int (rmIffHandler::*)(rmIffFile*, int32_t, int32_t);

  rmIffFile() = default;
  // Opens at once (open's rules).
  rmIffFile(const char* name, const char* mode);
  rmIffFile(const rmIffFile&) = delete;
  rmIffFile& operator=(const rmIffFile&) = delete;
  virtual ~rmIffFile();

  // Plain paths only (kessinOpen): mode "r" or "w". Closes a file open before.
  bool open(const char* name, const char* mode);
  bool reopen(const char* name, const char* mode);
  // The close result; -1 when nothing was open.
  int close();
  // Closes without finishing open chunks and groups.
  int abandon();
  KessinFile* file() const { return mFile; }

  // Buffered mode switch (process-wide).
  static void setBuffered(bool on);
  static bool buffered();

  // Writing: engine codes (0 success); write returns the count written.
  int beginGroup(rmIffTag tag, rmIffTag type);
  int endGroup();
  int beginChunk(rmIffTag tag, int32_t size);
  int endChunk();
  int64_t write(const void* data, int64_t count);
  int writeString(const char* text);
  // Buffered mode: stores length + 1 bytes (the text and a zero).
  int writeString(const char* text, int32_t length);
  int writeChunk(rmIffTag tag, int32_t size, const void* data);
  int writeChunkWithWord(rmIffTag tag, const void* data, int32_t count, uint32_t word);

  // Reads the next data chunk and gives the bytes after its leading 4-byte
  // word (size reduced by 4), or null when no data chunk of 4 bytes or more
  // could be read. This form uses the handle's reusable buffer.
  const uint8_t* readChunkWithWord(int32_t* tag, int32_t* size);
  // This form hands a new block to `holder`.
  const uint8_t* readChunkWithWord(int32_t* tag, int32_t* size, rmIffBlock& holder);
  int skipGroup();

  // Walks the current level: 1 at its end, or the status that stopped it.
  int walk();
  void setFunctions(Function form, Function list, Function chunk) {
    mFormFunction = form;
    mListFunction = list;
    mChunkFunction = chunk;
  }
  void setHandler(rmIffHandler* handler, Method formMethod, Method listMethod) {
    mHandler = handler;
    fFormMethod = formMethod;
    fListMethod = listMethod;
  }

  // Copies the next item of `source` (a data chunk, or a group with its
  // content) to `destination`: 0 after one item, 1 when the source level has
  // no more. Write failures throw std::runtime_error.
  static int copyGroup(rmIffFile& source, rmIffFile& destination);

private:
  int walkLevel(int depth);
  int spill();

  KessinFile* mFile = nullptr;
  Function mFormFunction = nullptr;
  Function mListFunction = nullptr;
  Function mChunkFunction = nullptr;
  rmIffHandler* mHandler = nullptr;
  Method fFormMethod = nullptr;
  Method fListMethod = nullptr;
};

// Chunk-data cursors: each reads at p (big-endian for the integer), takes its
// bytes off `remaining` and returns the advanced cursor; null, with nothing
// read, when fewer bytes remain.
const uint8_t* iffTakeInt(const uint8_t* p, int32_t& value, int64_t& remaining);
const uint8_t* iffTakeByte(const uint8_t* p, uint8_t& value, int64_t& remaining);
const uint8_t* iffTakeFlag(const uint8_t* p, bool& value, int64_t& remaining);
