#pragma once
// KessinFile: the file library's handle under the chunk engine. It wraps a
// plain file, a standard stream or a pipe, keeps its own position and lengths,
// a write-behind buffer for output, a push-back buffer for sequential input
// and the chain of chunk nesting levels (IffContext).
//
// Names given to kessinOpen are plain paths (plus "stdin" and "stdout"): a
// name read from a file never starts a program or reaches a descriptor.
// Pipes to programs and open descriptors are opened only through
// kessinOpenCommand and kessinOpenDescriptor, with names the code supplies.
//
// Failures set the library's error code (iffGetError, codes in IffEngine.h).
// Handle records, level records, names and buffers come from the system
// layer's allocation hooks (rmMemory.h).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "interchange/components/iff/Kessin/KessinList.h"
#include "interchange/components/rmUtil/rmMemory.h"

// Handle flags, kept in the root level's flags.
enum : uint32_t {
  kKessinRead = 0x1,
  kKessinWrite = 0x2,
  kKessinSequential = 0x10,
  kKessinStandard = 0x800,
  kKessinRemoveAtClose = 0x1000,
  kKessinLastWrite = 0x4000000,
  kKessinLastRead = 0x8000000,
};

// One nesting level of the chunk engine (the root stands for the top level).
struct IffContext : rmHookAllocated {
  IffContext* child = nullptr;
  IffContext* parent = nullptr;
  uint32_t flags = 0;         // handle flags (copied into every level)
  uint32_t kind = 0;          // kind of the chunk open at this level (IffEngine.cpp)
  int32_t tag = 0;            // chunk open at this level, 0 when none
  int32_t size = 0;           // its declared size or a size marker
  int32_t type = 0;           // its type when it is a group
  int64_t consumed = 0;       // its data bytes read or written so far
  int64_t position = 0;       // file offset as seen from this level
  int32_t alignment = 1;      // mask used for the open chunk (1, 3 or 7)
  int32_t baseAlignment = 1;  // mask of the level itself
  int32_t depth = 0;
  int64_t end = 0;  // end of the content of the group open here
  bool headerRead = false;
  bool writing = false;
};

struct KessinFile : rmHookAllocated {
  rmHookString name;
  rmHookString mode;
  int fd = -1;
  int64_t readableLength = -16;  // -16: unknown
  int64_t fileLength = -16;
  IffContext root;
  IffContext* current = &root;
  rmHookBytes chunkBuffer;
  // Bytes pushed back or read ahead on a sequential stream: pushBack[pushBackHead..].
  rmHookBytes pushBack;
  size_t pushBackHead = 0;
  rmHookBytes writeBehind;  // capacity = size(); empty for reading
  int64_t wbFill = 0;
  int64_t wbCursor = 0;
  int64_t wbBase = 0;  // file offset of the buffer's first byte
  pid_t child = -1;
  bool ownsFd = true;
  // A memory stream: the caller's block of memoryCapacity bytes (no
  // descriptor, no write-behind buffer).
  uint8_t* memory = nullptr;
  int64_t memoryCapacity = 0;
  // Mode "w+" on a stream: output goes to a temporary file (fd) and is
  // copied to this descriptor at close, so sizes can be patched.
  int deferredFd = -1;
  bool deferredOwned = false;
  // The "zcat" or "compress" program the stream passes through, and the
  // thread feeding it a sequential input; both end by close.
  pid_t filterChild = -1;
  std::thread feeder;
  // Zeroed room the opener asked for beyond the record (kessinOpenSized).
  rmHookBytes userSpace;
  // Blocks the caller allocates in the handle's list and named records it
  // keeps there by key; both go with the handle.
  KessinList blocks;
  KessinList keyed;

  KessinFile() = default;
  KessinFile(const KessinFile&) = delete;
  KessinFile& operator=(const KessinFile&) = delete;
  ~KessinFile();

  uint32_t flags() const { return root.flags; }
  bool sequential() const { return (root.flags & kKessinSequential) != 0; }
  int64_t position() const { return current->position; }
};

constexpr int64_t kKessinWriteBehindBytes = 5242880;
// Writes of this size and more bypass the write-behind buffer.
constexpr int64_t kKessinDirectWriteBytes = 65536;

// Opens a plain path (or "stdin"/"stdout") for mode "r" or "w"; null on
// failure with the error code set (24: no name or another mode). A name read
// is looked for along the current search list when there is one
// (kessinFindFile); "r+" reads and writes a file in place. On a stream
// (a pipe, a terminal) "r+" first captures the input into a temporary file
// (capture policy on) and "w+" writes to a temporary file copied to the
// stream at close, so both behave as seekable files.
KessinFile* kessinOpen(const char* name, const char* mode);
// kessinOpen for a record of recordSize bytes: what passes sizeof(KessinFile)
// is the handle's user space (zeroed).
KessinFile* kessinOpenSized(const char* name, const char* mode, size_t recordSize);
// The handle's keyed records: adding one (a key may be held once: code 10
// when it is there already), removing one (code 35 when there is none) and
// the presence test (10 when it is there, 35 when not). 0 on success.
int kessinAddKeyed(KessinFile* file, int32_t key, const char* name);
int kessinRemoveKeyed(KessinFile* file, int32_t key);
int kessinHasKeyed(const KessinFile* file, int32_t key);
// Wraps an open descriptor (a pipe end, a terminal); `owned` closes it at close.
KessinFile* kessinOpenDescriptor(int fd, const char* mode, bool owned, const char* name = "");
// Starts the program argv[0] (searched on PATH) with that argument vector,
// no shell, and connects its standard output ("r") or input ("w") to the
// handle. Close waits for it.
KessinFile* kessinOpenCommand(const std::vector<std::string>& argv, const char* mode);
// Names the code itself supplies (never names read from files): "fd:N" an
// open descriptor, "pipe:command" or "|command" a program started with the
// command's blank-separated words as its argument vector (no shell: a
// command holding any of "<>|;&$`" is refused with code 24), "driver:path"
// the "drivers" program of that name with "read"/"write" and the path;
// anything else as kessinOpen. "mem:" names (an address in a text) are
// refused (code 24): memory opens only through kessinOpenMemory.
KessinFile* kessinOpenTrusted(const char* name, const char* mode);
// A memory stream over the caller's block of `length` bytes, which must
// outlive the handle: readable and file length are `length`; reads stop at
// it and a write that would pass it writes nothing (code 40, ENOSPC).
// Null block, negative length or another mode: code 24.
KessinFile* kessinOpenMemory(void* block, int64_t length, const char* mode);
// Settings: kind 1 capture policy, 2 mapped reading (not built: such names
// read as plain files), 3 compression on write, 4 compressed-input
// detection; 3 and 4 are on until cleared. With 3 on, a seekable output named
// "*.Z" is written through "compress"; with 4 on, an input starting with
// 0x1F 0x9D is read through "zcat" and an empty input cannot be opened
// (system error 2 for "fd:" names, 32 otherwise). Both programs are found
// on PATH and started without a shell.
void kessinSetOption(int kind, int value);
// Starts argv (searched on PATH, no shell) with the given standard input and
// output descriptors (-1: the process's own); its process id, or -1 (code 40).
pid_t kessinRunCommand(int input, const std::vector<std::string>& argv, int output);
// Runs argv with the process's standard streams and waits; 0, or -1 when it
// could not be started or waited for.
int kessinSystem(const std::vector<std::string>& argv);
int kessinGetOption(int kind);
void kessinSetRetries(int count);
// Same name and "r" on a seekable read handle rewinds it; otherwise the
// stream is closed and the (new) name opened on the same handle.
KessinFile* kessinReopen(const char* name, const char* mode, KessinFile* file);
int kessinClose(KessinFile* file);
// Closes without finishing open chunks and groups.
int kessinAbort(KessinFile* file);

int64_t kessinRead(KessinFile* file, void* buffer, int64_t count);
int64_t kessinWrite(KessinFile* file, const void* data, int64_t count);
// whence 0: from the start, 1: from the position, 2: backward from the end.
int kessinSeek(KessinFile* file, int64_t offset, int whence);
int64_t kessinTell(KessinFile* file);
int64_t kessinUnread(KessinFile* file, const void* bytes, int64_t count);
int kessinFlush(KessinFile* file);
int kessinModeValue(const char* mode);
