#pragma once
// The chunk engine: reads and writes chunks and nested groups of the IFF
// variant with 2-, 4- and 8-byte alignment families on a KessinFile, keeping
// one IffContext per level. Every number in the files is big-endian.
//
// Error codes (process-wide, iffGetError): 0 none; 1 status: no further chunk;
// 3 negative group type; 5 under 8 bytes left for a header; 7/8/9 a short
// read (stream / nothing / file); 10 PATH chunk; 11 not a file, pipe or
// device; 12 not allowed at the top level; 13 past the chunk's or group's
// room; 14 property group outside a list; 15 EOVC missing; 16 bad size;
// 19 GEND disagrees with its group's size; 20 backward seek on a stream;
// 24 bad open mode or no name; 25 data chunk outside a group; 27 skipping a
// chunk of impossible size on a file; 28 seek from the end of a stream;
// 31 status: a group; 32 status: a data chunk where a group was expected;
// 33 out of memory; 34 unknown digit variant of a group tag; 40 system error.

#include <cstdint>

#include "interchange/components/iff/Kessin/KessinFile.h"

constexpr int32_t iffTag(char a, char b, char c, char d) {
  return static_cast<int32_t>(
      (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
      (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// Size markers: unknown sizes patched later (files) or never (streams).
constexpr int32_t kIffSizePatched = static_cast<int32_t>(0x80000001u);
constexpr int32_t kIffSizeStream = static_cast<int32_t>(0x80000002u);

int iffGetError();
void iffSetError(int code);
// The system error number kept beside code 40.
int iffGetSystemError();
void iffSetSystemError(int code);

// Reading.
int iffReadChunkHeader(KessinFile* f, int32_t* tag, int32_t* size);
// Whole data chunk into the handle's buffer (reused by the next call).
const uint8_t* iffReadChunk(KessinFile* f, int32_t* tag, int32_t* size);
// Same into a new block the caller releases with rmFree (rmMemory.h).
uint8_t* iffReadChunkCopy(KessinFile* f, int32_t* tag, int32_t* size);
int64_t iffReadBytes(KessinFile* f, void* buffer, int64_t count);
int iffUnreadBytes(KessinFile* f, const void* buffer, int64_t count);
char* iffReadLine(KessinFile* f, char* buffer, int length);
int iffEndReadChunk(KessinFile* f);
int iffEnterGroup(KessinFile* f, int32_t* tag, int32_t* type);
int iffLeaveGroup(KessinFile* f);
int iffSkipGroup(KessinFile* f);

// Writing. A negative size given to iffBeginChunk means unknown.
int iffBeginChunk(KessinFile* f, int32_t tag, int32_t size);
int64_t iffWriteBytes(KessinFile* f, const void* data, int64_t count);
int iffWriteString(KessinFile* f, const char* text);
int iffEndChunk(KessinFile* f);
int iffWriteChunk(KessinFile* f, int32_t tag, int32_t size, const void* data);
int iffWriteChunkWithWord(KessinFile* f, int32_t tag, int32_t size, const void* data, uint32_t word);
int iffBeginGroup(KessinFile* f, int32_t tag, int32_t type);
int iffEndGroup(KessinFile* f);

// Pops every nesting level (used by close and reopen).
void iffPopAllLevels(KessinFile* f);
