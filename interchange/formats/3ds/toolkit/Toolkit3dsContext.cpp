/*
 * Keeps the toolkit's shared state in one static context: a slot table of open files, the current
 * file and a fixed-size error list. Opening builds a record, resolves a clash with a record of the
 * same name, registers the new one and then opens its stream; closing undoes this and frees the
 * record. Chunk nodes can refer to files by slot number, so a record keeps its slot while
 * registered. Failures are added to the error list and raise a pending flag that stays up until
 * cleared.
 */
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/FileStream3ds.h"

namespace {

constexpr int kErrorEntries3ds = 21;
constexpr int kRecordedErrors3ds = 19;  // entries 0..18; 19 terminates, 20 overflows
constexpr size_t kMaxFileName3ds = 513;
constexpr size_t kMaxOpenMode3ds = 31;
// Size in bytes of the buffer for a moved-aside path, including the terminating zero.
constexpr size_t kAsideNameBuffer3ds = 512;

struct ToolkitContext3ds {
  // Null until the first registration, and again after FreeFileTable3ds.
  ChunkFile3ds** slots = nullptr;
  // A high-water mark, not the number of open files: closing a file empties its slot without
  // lowering this.
  uint8_t count = 0;
  ChunkFile3ds* current = nullptr;
  // Zero stands for slot 0 as well as for no current file, so test current to tell them apart.
  uint8_t currentSlot = 0;
  ErrorEntry3ds errors[kErrorEntries3ds] = {};
  bool pending = false;
};

// Process-wide: the toolkit's C-style interface (open files by name, an
// error stack) has no handle to carry a context through its calls.
ToolkitContext3ds& Context3ds() {
  // Constructed on first use, so the toolkit does not depend on the initialisation order of other
  // statics.
  static ToolkitContext3ds context;
  return context;
}

// Frees a record that is in no slot: its stream, its name and itself.
void DiscardFileRecord3ds(ChunkFile3ds* file) {
  DestroyFileStream3ds(file->stream);
  KFbxFree(file->name);
  KFbxFree(file);
}

}  // namespace

void InitFileTable3ds() {
  ToolkitContext3ds& c = Context3ds();
  // The new table is allocated before the old one is freed, so running out of memory leaves the
  // old table usable.
  auto** slots = static_cast<ChunkFile3ds**>(KFbxAllocateZeroed(kMaxChunkFiles3ds, sizeof(ChunkFile3ds*)));
  if (!slots) {
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  KFbxFree(c.slots);
  c.slots = slots;
  c.count = 0;
  c.currentSlot = 0;
}

void FreeFileTable3ds() {
  ToolkitContext3ds& c = Context3ds();
  KFbxFree(c.slots);
  c.slots = nullptr;
  c.count = 0;
  c.currentSlot = 0;
  c.current = nullptr;
}

// Puts the record in the lowest empty slot, creating the table if needed. With count 3 and slot 1
// empty it takes slot 1 and count stays 3; with all three taken it uses slot 3 and count becomes
// 4. On failure file->slot is not touched, which is how OpenChunkFile3ds notices a full table.
void RegisterFile3ds(ChunkFile3ds* file) {
  ToolkitContext3ds& c = Context3ds();
  if (!file) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!c.slots) {
    InitFileTable3ds();
    if (!c.slots) return;
  }
  int slot = 0;
  while (slot < c.count && c.slots[slot])
    ++slot;
  // Slots run from 0 to 251, so a valid slot never equals kNoFileSlot3ds and count fits in a byte.
  if (slot >= kMaxChunkFiles3ds) {
    ReportError3ds(ERR_TOO_MANY_FILES);
    return;
  }
  c.slots[slot] = file;
  file->slot = uint8_t(slot);
  if (slot == c.count) ++c.count;
}

void UnregisterFile3ds(ChunkFile3ds* file) {
  ToolkitContext3ds& c = Context3ds();
  // The slot must hold this very record, so a stale slot number cannot evict another file. An
  // unregistered record has slot 255, which is beyond any count, and is ignored.
  if (!file || !c.slots || file->slot >= c.count || c.slots[file->slot] != file) return;
  c.slots[file->slot] = nullptr;
  file->slot = kNoFileSlot3ds;
}

ChunkFile3ds* FileAtSlot3ds(uint8_t slot) {
  ToolkitContext3ds& c = Context3ds();
  return c.slots && slot < c.count ? c.slots[slot] : nullptr;
}

ChunkFile3ds* FindFileByName3ds(const char* name) {
  ToolkitContext3ds& c = Context3ds();
  if (!name || !c.slots) return nullptr;
  for (int i = 0; i < c.count; ++i)
    if (c.slots[i] && c.slots[i]->name && std::strcmp(c.slots[i]->name, name) == 0) return c.slots[i];
  return nullptr;
}

bool IsFileSlotOpen3ds(uint8_t slot) { return slot != kNoFileSlot3ds && FileAtSlot3ds(slot) != nullptr; }

uint8_t FileTableCount3ds() { return Context3ds().count; }

// The context only borrows the pointer. CloseChunkFile3ds resets it when that file is closed, so
// it does not dangle.
void SetCurrentFile3ds(ChunkFile3ds* file) {
  ToolkitContext3ds& c = Context3ds();
  c.current = file;
  c.currentSlot = file ? file->slot : 0;
}

ChunkFile3ds* CurrentFile3ds() { return Context3ds().current; }
uint8_t CurrentFileSlot3ds() { return Context3ds().currentSlot; }

// An empty or out-of-range slot leaves the current file as it was and reports nothing.
void SelectFileSlot3ds(uint8_t slot) {
  if (ChunkFile3ds* file = FileAtSlot3ds(slot)) SetCurrentFile3ds(file);
}

void SetCurrentFileName3ds(const char* name) {
  ChunkFile3ds* file = CurrentFile3ds();
  if (!file || !name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (std::strlen(name) > kMaxFileName3ds) {
    ReportError3ds(ERR_STRING_TOO_LONG);
    return;
  }
  // Copied before the old name is freed, so a failed allocation keeps the old name, and passing
  // the current name itself works. Only the record changes; the file on disk is not renamed.
  char* copy = KFbxDuplicateText(name);
  if (!copy) {
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  KFbxFree(file->name);
  file->name = copy;
}

const char* CurrentFileName3ds() {
  ChunkFile3ds* file = CurrentFile3ds();
  return file ? file->name : nullptr;
}

void SetCurrentStream3ds(KFbxStream* stream) {
  ChunkFile3ds* file = CurrentFile3ds();
  if (!file || !stream) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // From here on the record owns the stream, and closing the file destroys it. The previous stream
  // is not destroyed here.
  file->stream = stream;
}

KFbxStream* CurrentStream3ds() {
  ChunkFile3ds* file = CurrentFile3ds();
  return file ? file->stream : nullptr;
}

// Zero can mean the start of the file, no current stream or a failed Tell, and the error stack
// does not tell which.
uint32_t CurrentFilePosition3ds() {
  KFbxStream* stream = CurrentStream3ds();
  if (!stream) return 0;
  int64_t at = stream->Tell();
  return at < 0 ? 0 : uint32_t(at);
}

void SeekCurrentFile3ds(uint32_t position) {
  if (KFbxStream* stream = CurrentStream3ds()) stream->Seek(0, position);
}

ChunkFile3ds* NewFileRecord3ds() {
  auto* file = static_cast<ChunkFile3ds*>(KFbxAllocateZeroed(1, sizeof(ChunkFile3ds)));
  if (!file) {
    ReportError3ds(ERR_NO_MEM);
    return nullptr;
  }
  // A zeroed slot would read as slot 0, a valid one, so the record is marked as unregistered
  // explicitly.
  file->slot = kNoFileSlot3ds;
  return file;
}

ChunkFile3ds* OpenChunkFile3ds(const char* name, const char* mode) {
  if (!name || !mode) {
    ReportError3ds(ERR_INVALID_ARG);
    return nullptr;
  }
  // The mode is checked before anything is allocated or registered.
  uint32_t bits = 0;
  // Looks at no more than 32 characters, so an overlong mode string is rejected without being
  // scanned to its end.
  size_t modeLength = strnlen(mode, kMaxOpenMode3ds + 1);
  if (modeLength > kMaxOpenMode3ds) {
    ReportError3ds(ERR_STRING_TOO_LONG);
    return nullptr;
  }
  // Stops at the first r or w: "rb" and "r+b" both mean reading, "wb" means writing, and "ab" has
  // neither and is refused.
  for (size_t i = 0; i < modeLength && !bits; ++i) {
    if (mode[i] == 'r')
      bits = kChunkFileReads3ds;
    else if (mode[i] == 'w')
      bits = kChunkFileWrites3ds;
  }
  if (!bits) {
    ReportError3ds(ERR_INIT_FAILED);
    return nullptr;
  }
  ChunkFile3ds* existing = FindFileByName3ds(name);
  // The record is shared and carries no use count, so one CloseChunkFile3ds ends it for everyone
  // who holds it.
  if (existing && existing->mode == bits) return existing;

  ChunkFile3ds* file = NewFileRecord3ds();
  if (!file) {
    ReportError3ds(ERR_INIT_FAILED);
    return nullptr;
  }
  // Stream and name are allocated before the existing file is touched, so running out of memory
  // here leaves that file open and in place.
  file->stream = NewFileStream3ds();
  file->name = KFbxDuplicateText(name);
  if (!file->stream || !file->name) {
    DiscardFileRecord3ds(file);
    ReportError3ds(ERR_NO_MEM);
    return nullptr;
  }
  file->mode = bits;
  if (existing) {
    // A reader is kept alive under a new name because its chunks may still have to be loaded while
    // the output is written. Either way the name is free again before the new record is registered
    // under it.
    if (existing->mode & kChunkFileReads3ds) {
      MoveFileAside3ds(existing);
    } else {
      CloseChunkFile3ds(existing);
    }
    // An error pending from before the call also lands here, after the existing file was already
    // moved or closed, so clear the stack first.
    if (ErrorPending3ds()) {
      DiscardFileRecord3ds(file);
      return nullptr;
    }
  }
  RegisterFile3ds(file);
  if (file->slot == kNoFileSlot3ds) {
    // A 253rd file: the record never entered the table.
    DiscardFileRecord3ds(file);
    return nullptr;
  }
  if (!file->stream->Open(name, bits == kChunkFileReads3ds ? "rb" : "wb") || !file->stream->IsOpen()) {
    ReportError3ds(ERR_OPENING_FILE);
    return nullptr;  // stays registered until closed
  }
  return file;
}

void CloseChunkFile3ds(ChunkFile3ds* file) {
  if (!file) return;
  bool failed = false;
  // Close comes before remove, and the moved-aside copy is deleted only when its stream was open.
  if (file->stream && file->stream->IsOpen()) {
    failed = !file->stream->Close();
    if (file->temporary && file->name) std::remove(file->name);
  }
  ToolkitContext3ds& c = Context3ds();
  if (c.current == file) c.current = nullptr;
  // The slot must be emptied before the record is freed, or the table would keep a dangling
  // pointer.
  UnregisterFile3ds(file);
  DiscardFileRecord3ds(file);
  if (failed) ReportError3ds(ERR_CLOSING_FILE);
}

void CloseAllChunkFiles3ds() {
  ToolkitContext3ds& c = Context3ds();
  // Every record is closed, even after a failed close or with an error
  // already pending: the table is freed next, so a record left in it would
  // be lost with its open stream.
  for (int i = 0; c.slots && i < c.count; ++i)
    if (c.slots[i]) CloseChunkFile3ds(c.slots[i]);
  FreeFileTable3ds();
}

// Lets a reader go on while its old name is reused for writing. The sequence is: note the
// position, close, reserve a fresh name, rename, reopen, seek. Any failure after the close leaves
// the stream closed, with an error on the stack.
void MoveFileAside3ds(ChunkFile3ds* file) {
  if (!file || !file->stream || !file->name) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  int64_t position = file->stream->Tell();
  if (!file->stream->Close()) {
    ReportError3ds(ERR_CLOSING_FILE);
    return;
  }
  // A fresh name in the file's own folder, created exclusively (mode 0600)
  // so that no other process can take it between choosing and renaming.
  const char* folderEnd = nullptr;
  // Finds the end of the folder part: "maps/a.3ds" gives length 5 and the pattern
  // "maps/tds3XXXXXX". A bare name gives 0, so the new file goes to the working directory. Staying
  // in the same folder keeps the rename within one file system.
  for (const char* p = file->name; *p; ++p)
    if (*p == '/' || *p == ':' || *p == '\\') folderEnd = p + 1;
  size_t folderLength = folderEnd ? size_t(folderEnd - file->name) : 0;
  static const char kAsidePattern3ds[] = "tds3XXXXXX";
  // The pattern's size, 11, includes its terminating zero, so a folder part of up to 501
  // characters fits the 512-byte buffer.
  if (folderLength + sizeof(kAsidePattern3ds) > kAsideNameBuffer3ds) {
    ReportError3ds(ERR_STRING_TOO_LONG);
    return;
  }
  auto* aside = static_cast<char*>(KFbxAllocate(kAsideNameBuffer3ds));
  if (!aside) {
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  std::memcpy(aside, file->name, folderLength);
  std::memcpy(aside + folderLength, kAsidePattern3ds, sizeof(kAsidePattern3ds));
  // mkstemp replaces the X characters in aside and creates the empty file, which the rename below
  // then overwrites.
  int fd = mkstemp(aside);
  if (fd < 0) {
    KFbxFree(aside);
    ReportError3ds(ERR_OPENING_FILE);
    return;
  }
  close(fd);
  if (std::rename(file->name, aside) != 0) {
    std::remove(aside);
    KFbxFree(aside);
    ReportError3ds(ERR_OPENING_FILE);
    return;
  }
  file->temporary = true;
  char* copy = KFbxDuplicateText(aside);
  KFbxFree(aside);
  if (!copy) {
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  KFbxFree(file->name);
  file->name = copy;
  if (!file->stream->Open(file->name, "rb") || !file->stream->IsOpen()) {
    ReportError3ds(ERR_OPENING_FILE);
    return;
  }
  // A failed Tell gave a negative position; reading then restarts at the beginning.
  file->stream->Seek(0, position < 0 ? 0 : position);
}

// Error stack.

void ReportError3ds(int32_t code) {
  if (code == 0) return;
  ToolkitContext3ds& c = Context3ds();
  c.pending = true;
  for (int i = 0; i < kRecordedErrors3ds; ++i) {
    if (c.errors[i].code == 0) {
      c.errors[i] = {code, ErrorText3ds(code)};
      // Keeps the list terminated for callers that walk it; the last possible write is to index
      // 19.
      c.errors[i + 1].code = 0;
      return;
    }
  }
  ErrorEntry3ds& overflow = c.errors[kErrorEntries3ds - 1];
  if (overflow.code == 0)
    overflow = {code, ErrorText3ds(code)};
  else
    overflow = {N_ERRORS, ErrorText3ds(N_ERRORS)};
}

// Returns string literals, so the error entries can hold the pointers for good and nobody frees
// them.
const char* ErrorText3ds(int32_t code) {
  switch (code) {
    case NO_QOR_ERRORS: return "NO_QOR_ERRORS: No errors are pending";
    case ERR_NO_MEM: return "ERR_NO_MEM: Not enough memory to complete operation";
    case ERR_INVALID_ARG:
      return "ERR_INVALID_ARG: The argument passed to the function is invalid.  Usually caused by a NULL pointer "
             "or an out of range numeric argument.";
    case ERR_INVALID_DATA:
      return "ERR_INVALID_DATA: The structure passed as an argument to the function has invalid or out of range "
             "data in its fields.";
    case ERR_INVALID_CHUNK:
      return "ERR_INVALID_CHUNK: An invalid chunk structure was encountered while reading the database. Usually "
             "caused by a corrupt database or file";
    case ERR_INVALID_DATABASE:
      return "ERR_INVALID_DATABASE: The database passed as an argument has not be created yet.";
    case ERR_WRONG_DATABASE:
      return "ERR_WRONG_DATABASE: The database passed as an argument is the wrong kind of database for this "
             "function.";
    case ERR_UNFOUND_CHUNK:
      return "ERR_UNFOUND_CHUNK: The database is missing important file chunks needed to fill out the requested "
             "structure.  Usually caused by a corrupt database or file";
    case ERR_WRONG_OBJECT:
      return "ERR_WRONG_OBJECT: The name passed to the functions exists, but is not the type of object asked "
             "for.  For example, asking for a mesh object with the GetCameraByName3ds function.";
    case ERR_NO_SUCH_FILE: return "ERR_NO_SUCH_FILE: The filename passed as an argument for reading does not exist";
    case ERR_INIT_FAILED: return "ERR_INIT_FAILED: Failed to initialize structure passed as an argument";
    case ERR_OPENING_FILE: return "ERR_OPENING_FILE: Could not open requested file";
    case ERR_CLOSING_FILE: return "ERR_CLOSING_FILE: Could not close requested file";
    case ERR_READING_FILE: return "ERR_READING_FILE: Error occurred while reading file";
    case ERR_CREATING_DATABASE: return "ERR_CREATING_DATABASE: Error occurred while creating database";
    case ERR_READING_DATABASE: return "ERR_READING_DATABASE: Error occurred while reading database";
    case ERR_WRITING_DATABASE: return "ERR_WRITING_DATABASE: Error occurred while writing database";
    case ERR_WRITING_FILE: return "ERR_WRITING_FILE: Error occurred while writing file";
    case ERR_STRING_TOO_LONG:
      return "ERR_STRING_TOO_LONG: String encountered in file, structure, or as an argument was longer than "
             "expected.  Possibly caused by an uninitialized pointer, corrupt file or database";
    case ERR_TOO_MANY_FILES:
      return "ERR_TOO_MANY_FILES: The toolkit has reached its maximum open file limit of 252 files.";
    case N_ERRORS: return "N_ERRORS: More errors were reported then could be recorded.";
    default: return "Unknown error code was encountered";
  }
}

void ClearErrors3ds() {
  ToolkitContext3ds& c = Context3ds();
  c.pending = false;
  for (int i = 0; i < kErrorEntries3ds - 1; ++i)
    c.errors[i].code = 0;
}

bool ErrorPending3ds() { return Context3ds().pending; }

// Points into the live context, so later reports and clears show through it.
const ErrorEntry3ds* ErrorList3ds() { return Context3ds().errors; }

const ErrorEntry3ds* OverflowError3ds() { return &Context3ds().errors[kErrorEntries3ds - 1]; }

void PrintErrors3ds(FILE* stream) {
  if (!stream) return;
  const ErrorEntry3ds* errors = Context3ds().errors;
  // Goes backwards because entries are stored oldest first. The overflow entry at index 20 is not
  // printed; OverflowError3ds gives access to it.
  for (int i = kErrorEntries3ds - 2; i >= 0; --i)
    if (errors[i].code != 0) std::fprintf(stream, "%s\n", errors[i].text);
}
