#pragma once
// The 3DS toolkit's process-wide context: the table of open chunk files, the
// current file every chunk read and write goes through, and the error stack.
//
// Convention of every toolkit operation: a detected failure is reported with
// ReportError3ds and the operation returns at once with its failure result
// (null, 0 or nothing); after calling another toolkit operation that can fail
// it tests ErrorPending3ds and returns when it is set. The pending flag stays
// set until ClearErrors3ds, so a caller clears the stack before a sequence of
// calls whose failure it wants to detect.
//
// The context is process-wide and takes no lock: one import or export at a
// time uses the toolkit, from one thread.

#include <cstdint>
#include <cstdio>

class KFbxStream;

enum ErrorCode3ds : int32_t {
  NO_QOR_ERRORS = 0,
  ERR_NO_MEM = 1,
  ERR_INVALID_ARG = 2,
  ERR_INVALID_DATA = 3,
  ERR_INVALID_CHUNK = 4,
  ERR_INVALID_DATABASE = 5,
  ERR_WRONG_DATABASE = 6,
  ERR_UNFOUND_CHUNK = 7,
  ERR_WRONG_OBJECT = 8,
  ERR_NO_SUCH_FILE = 9,
  ERR_INIT_FAILED = 10,
  ERR_OPENING_FILE = 11,
  ERR_CLOSING_FILE = 12,
  ERR_READING_FILE = 13,
  ERR_CREATING_DATABASE = 14,
  ERR_READING_DATABASE = 15,
  ERR_WRITING_DATABASE = 16,
  ERR_WRITING_FILE = 17,
  ERR_STRING_TOO_LONG = 18,
  ERR_TOO_MANY_FILES = 19,
  N_ERRORS = 22,
};

// Mode bits of a chunk file.
inline constexpr uint32_t kChunkFileReads3ds = 1u;
inline constexpr uint32_t kChunkFileWrites3ds = 2u;
// Slot number of a record that is in no table slot.
inline constexpr uint8_t kNoFileSlot3ds = 255;
inline constexpr int kMaxChunkFiles3ds = 252;

// One open chunk file. Owns its stream and its name (kit heap blocks).
struct ChunkFile3ds {
  KFbxStream* stream;
  char* name;
  uint32_t mode;   // kChunkFileReads3ds or kChunkFileWrites3ds
  uint8_t slot;    // kNoFileSlot3ds when not registered
  bool temporary;  // the file on disk is a moved-aside copy, deleted on close
};

// code 0 ends the list.
struct ErrorEntry3ds {
  int32_t code;
  const char* text;
};

// File table and current file.
void InitFileTable3ds();
void FreeFileTable3ds();  // frees the slots; the files are not closed
void RegisterFile3ds(ChunkFile3ds* file);
void UnregisterFile3ds(ChunkFile3ds* file);
ChunkFile3ds* FileAtSlot3ds(uint8_t slot);
ChunkFile3ds* FindFileByName3ds(const char* name);
bool IsFileSlotOpen3ds(uint8_t slot);
// One past the highest slot used since the table was created.
uint8_t FileTableCount3ds();
void SetCurrentFile3ds(ChunkFile3ds* file);
ChunkFile3ds* CurrentFile3ds();
uint8_t CurrentFileSlot3ds();
void SelectFileSlot3ds(uint8_t slot);
void SetCurrentFileName3ds(const char* name);
const char* CurrentFileName3ds();
void SetCurrentStream3ds(KFbxStream* stream);
KFbxStream* CurrentStream3ds();
uint32_t CurrentFilePosition3ds();
void SeekCurrentFile3ds(uint32_t position);
ChunkFile3ds* NewFileRecord3ds();

// Opens name in mode ("rb", "wb", ...: the first 'r' or 'w' decides). Opening
// a name that is already open with the same mode answers the open record;
// opening for writing a name open for reading moves the reader to a fresh
// file in the same folder (deleted when it closes); opening for reading a name
// open for writing closes the writer. Null on failure (error on the stack).
ChunkFile3ds* OpenChunkFile3ds(const char* name, const char* mode);
// Null does nothing.
void CloseChunkFile3ds(ChunkFile3ds* file);
void CloseAllChunkFiles3ds();
// Closes the file's stream, renames the file on disk to a fresh name in its
// own folder and reopens it for reading at the same position.
void MoveFileAside3ds(ChunkFile3ds* file);

// Error stack.
void ReportError3ds(int32_t code);
const char* ErrorText3ds(int32_t code);
void ClearErrors3ds();
bool ErrorPending3ds();
// Entry 0 of the 21 entries; walk until a code 0.
const ErrorEntry3ds* ErrorList3ds();
// The overflow entry (index 20).
const ErrorEntry3ds* OverflowError3ds();
// Every recorded text, newest first, one a line.
void PrintErrors3ds(FILE* stream);
