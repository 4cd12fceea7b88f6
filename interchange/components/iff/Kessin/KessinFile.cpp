// File handles and raw I/O of the file library (POSIX descriptors).
#include "interchange/components/iff/Kessin/KessinFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <vector>

#include "interchange/components/iff/IffEngine.h"
#include "interchange/components/iff/Kessin/KessinSearch.h"

namespace {

int gKessinOptions[5] = {0, 1, 0, 1, 1};
int gKessinRetries = 0;

void kessinSystemFailure(int err) {
  iffSetSystemError(err);
  iffSetError(40);
}

// Classifies the descriptor: regular files seek, pipes and devices do not.
bool kessinAttach(KessinFile* f, int fd, bool owned) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    kessinSystemFailure(errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    f->fileLength = f->readableLength = st.st_size;
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
    f->root.flags |= kKessinSequential;
    f->fileLength = f->readableLength = -16;
  } else {
    iffSetError(11);
    return false;
  }
  f->fd = fd;
  f->ownsFd = owned;
  return true;
}

// A sequential output opened with "w+" writes to an anonymous temporary file
// instead; the stream becomes its deferred destination. Without a temporary
// file the stream is closed and the open fails.
bool kessinDefer(KessinFile* f) {
  const bool owned = f->ownsFd && !(f->root.flags & kKessinStandard);
  const int tmp = kessinCreateTemp();
  if (tmp < 0) {
    kessinSystemFailure(errno);
    if (owned) ::close(f->fd);
    f->fd = -1;
    return false;
  }
  f->deferredFd = f->fd;
  f->deferredOwned = owned;
  f->fd = tmp;
  f->ownsFd = true;
  f->root.flags &= ~(kKessinSequential | kKessinStandard);
  f->fileLength = f->readableLength = 0;
  return true;
}

void kessinDropStream(KessinFile* f) {
  if (f->ownsFd && !(f->root.flags & kKessinStandard) && f->fd >= 0) ::close(f->fd);
  f->fd = -1;
}

// Feeds a sequential input (its pushed-back bytes first) into a filter's
// pipe in 512-byte pieces until the input ends or the filter stops taking.
void kessinFeedFilter(int source, bool ownsSource, rmHookBytes head, int sink) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);  // a stopped filter gives EPIPE
  bool ok = head.empty() ||
            kessinWriteAll(sink, head.data(), static_cast<long>(head.size())) == static_cast<long>(head.size());
  uint8_t piece[512];
  while (ok) {
    const ssize_t n = ::read(source, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ok = kessinWriteAll(sink, piece, n) == n;
  }
  ::close(sink);
  if (ownsSource) ::close(source);
}

// Passes the handle's stream through argv: reading, the program reads the
// stream and the handle reads its output; writing, the handle writes to the
// program, which writes to the stream. The handle becomes sequential.
bool kessinPassThrough(KessinFile* f, const std::vector<std::string>& argv, bool reading) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    kessinSystemFailure(errno);
    kessinDropStream(f);
    return false;
  }
  const bool owned = f->ownsFd && !(f->root.flags & kKessinStandard);
  pid_t pid = -1;
  if (!reading) {
    pid = kessinRunCommand(out[0], argv, f->fd);
    ::close(out[0]);
    if (pid < 0) ::close(out[1]);
    kessinDropStream(f);
    f->fd = out[1];
  } else if (!f->sequential()) {
    // A plain file is handed to the program itself.
    ::lseek(f->fd, 0, SEEK_SET);
    pid = kessinRunCommand(f->fd, argv, out[1]);
    ::close(out[1]);
    if (pid < 0) ::close(out[0]);
    kessinDropStream(f);
    f->fd = out[0];
  } else {
    int feed[2];
    if (::pipe2(feed, O_CLOEXEC) != 0) {
      kessinSystemFailure(errno);
      ::close(out[0]);
      ::close(out[1]);
      kessinDropStream(f);
      return false;
    }
    pid = kessinRunCommand(feed[0], argv, out[1]);
    ::close(feed[0]);
    ::close(out[1]);
    if (pid < 0) {
      ::close(feed[1]);
      ::close(out[0]);
      kessinDropStream(f);
    } else {
      rmHookBytes head(f->pushBack.begin() + static_cast<long>(f->pushBackHead), f->pushBack.end());
      f->feeder = std::thread(kessinFeedFilter, f->fd, owned, std::move(head), feed[1]);
      f->fd = out[0];
    }
  }
  if (pid < 0) {
    f->fd = -1;
    return false;
  }
  f->filterChild = pid;
  f->ownsFd = true;
  f->root.flags = (f->root.flags & ~kKessinStandard) | kKessinSequential;
  f->root.position = 0;
  f->pushBack.clear();
  f->pushBackHead = 0;
  f->fileLength = f->readableLength = -16;
  return true;
}

// The compression passes, when their settings are on.
bool kessinFilter(KessinFile* f) {
  if (f->mode[0] == 'w') {
    if (kessinGetOption(3) == 0 || f->sequential() || !kessinHasExtension(f->name.c_str(), "Z")) return true;
    return kessinPassThrough(f, {"compress"}, false);
  }
  if (kessinGetOption(4) == 0) return true;
  uint8_t magic[2] = {0, 0};
  const int64_t got = kessinRead(f, magic, 2);
  if (got <= 0) {
    kessinDropStream(f);
    iffSetSystemError(f->name.rfind("fd:", 0) == 0 ? ENOENT : EPIPE);
    iffSetError(40);
    return false;
  }
  if (f->sequential())
    kessinUnread(f, magic, got);
  else
    f->root.position = 0;
  if (got == 2 && magic[0] == 0x1F && magic[1] == 0x9D) return kessinPassThrough(f, {"zcat"}, true);
  return true;
}

// A sequential input opened with "r+" is copied into an anonymous temporary
// file, which then serves as a plain seekable file (capture policy not 0).
bool kessinCapture(KessinFile* f) {
  if (!kessinFilter(f)) return false;
  if (f->sequential() && (f->root.flags & kKessinWrite) && f->mode == "w+") return kessinDefer(f);
  if (!f->sequential() || f->mode != "r+" || kessinGetOption(1) == 0) return true;
  const int tmp = kessinCreateTemp();
  if (tmp < 0) {
    kessinSystemFailure(errno);
    return false;
  }
  int64_t copied = 0;
  rmHookBytes piece(16384);
  for (;;) {
    const int64_t got = kessinRead(f, piece.data(), static_cast<int64_t>(piece.size()));
    if (got <= 0) break;
    if (kessinWriteAll(tmp, piece.data(), got) != got) {
      ::close(tmp);
      iffSetError(40);
      return false;
    }
    copied += got;
  }
  if (copied == 0) {
    ::close(tmp);
    iffSetError(7);
    return false;
  }
  if (f->ownsFd && !(f->root.flags & kKessinStandard)) ::close(f->fd);
  f->fd = tmp;
  f->ownsFd = true;
  f->pushBack.clear();
  f->pushBackHead = 0;
  f->root.flags &= ~(kKessinSequential | kKessinStandard);
  f->root.position = 0;
  f->fileLength = f->readableLength = copied;
  return true;
}

// Reads below kKessinReadAheadSmall on a stream are served from one read
// ahead of kKessinReadAheadBytes. Kept small: a chunk header read ahead of a
// large data read would otherwise pull that data through the push-back
// buffer (an extra copy), and larger read-aheads measured slower on pipes.
constexpr int64_t kKessinReadAheadSmall = 4096;
constexpr size_t kKessinReadAheadBytes = 4096;

// Copies up to count pushed-back bytes out; the count taken.
int64_t kessinTakePushBack(KessinFile* f, uint8_t* out, int64_t count) {
  const size_t have = f->pushBack.size() - f->pushBackHead;
  const size_t take = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(have)));
  if (take == 0) return 0;
  std::memcpy(out, f->pushBack.data() + f->pushBackHead, take);
  f->pushBackHead += take;
  if (f->pushBackHead == f->pushBack.size()) {
    f->pushBack.clear();
    f->pushBackHead = 0;
  }
  return static_cast<int64_t>(take);
}

// One read of up to 64 KB appended to the push-back bytes; the count, 0 at
// the end of data, -1 on an error (errno set).
int64_t kessinReadAhead(KessinFile* f) {
  const size_t old = f->pushBack.size();
  f->pushBack.resize(old + kKessinReadAheadBytes);
  const ssize_t n = ::read(f->fd, f->pushBack.data() + old, kKessinReadAheadBytes);
  f->pushBack.resize(old + static_cast<size_t>(n > 0 ? n : 0));
  return n;
}

KessinFile* kessinNewHandle(const char* name, const char* mode) {
  auto* f = new KessinFile;
  f->name = name ? name : "";
  f->mode = mode;
  f->root.flags = static_cast<uint32_t>(kessinModeValue(mode)) | kKessinLastRead | kKessinLastWrite;
  // "r+" reads and writes the file in place.
  if (mode && std::strcmp(mode, "r+") == 0) f->root.flags |= kKessinWrite;
  f->current = &f->root;
  if (f->root.flags & kKessinWrite) f->writeBehind.resize(kKessinWriteBehindBytes);
  return f;
}

bool kessinModeOk(const char* mode) { return mode && (mode[0] == 'r' || mode[0] == 'w'); }

// Opens `name` as a plain path or standard stream on the handle.
bool kessinOpenStream(KessinFile* f) {
  const bool write = (f->root.flags & kKessinWrite) != 0;
  if (f->name == "stdin" || f->name == "stdout" || f->name == "stderr") {
    f->root.flags |= kKessinStandard;
    const int fd = f->name == "stdin" ? STDIN_FILENO : f->name == "stdout" ? STDOUT_FILENO : STDERR_FILENO;
    return kessinAttach(f, fd, false) && kessinCapture(f);
  }
  // "mmap:" names are read as the plain file at the path.
  rmHookString path = f->name.rfind("mmap:", 0) == 0 ? f->name.substr(5) : f->name;
  const bool create = f->mode[0] == 'w';
  // A relative name read is looked for along the current search list.
  if (!create && kessinCurrentFolders()) {
    const std::optional<std::string> folder = kessinFindFile(path.c_str(), f->mode.c_str());
    if (!folder) return false;
    path = rmHookString(folder->c_str()) + path;
  }
  // "r+" updates the file in place, "w+" creates or empties it; both read and write.
  const bool update = f->mode.size() > 1 && f->mode[1] == '+';
  const int fd = update  ? ::open(path.c_str(), O_RDWR | (create ? O_CREAT | O_TRUNC : 0) | O_CLOEXEC, 0666)
                 : write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                         : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    kessinSystemFailure(errno);
    return false;
  }
  if (!kessinAttach(f, fd, true)) {
    ::close(fd);
    return false;
  }
  return kessinCapture(f);
}

// Writes bytes at the stream: positioned on files, in order on streams.
bool kessinPut(KessinFile* f, int64_t offset, const uint8_t* data, int64_t count) {
  while (count > 0) {
    const ssize_t n = f->sequential() ? ::write(f->fd, data, static_cast<size_t>(count))
                                      : ::pwrite(f->fd, data, static_cast<size_t>(count), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      kessinSystemFailure(errno);
      return false;
    }
    data += n;
    offset += n;
    count -= n;
  }
  return true;
}

bool kessinDrain(KessinFile* f) {
  bool ok = true;
  if (f->wbFill > 0) ok = kessinPut(f, f->wbBase, f->writeBehind.data(), f->wbFill);
  f->wbFill = f->wbCursor = 0;
  f->wbBase = f->position();
  return ok;
}

void kessinGrow(KessinFile* f) {
  const int64_t pos = f->position();
  if (f->fileLength != -16 || !f->sequential()) f->fileLength = std::max(f->fileLength, pos);
  if (f->readableLength != -16 || !f->sequential()) f->readableLength = std::max(f->readableLength, pos);
}

// Copies the temporary file of a deferred output to its destination and
// closes the destination; false on a failed read or write.
bool kessinFinishDeferred(KessinFile* f) {
  bool ok = true;
  rmHookBytes piece(65536);
  for (int64_t at = 0; ok && f->fd >= 0;) {
    const ssize_t n = ::pread(f->fd, piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = kessinWriteAll(f->deferredFd, piece.data(), n) == n;
    at += n;
  }
  if (!ok) kessinSystemFailure(errno);
  if (f->deferredOwned && ::close(f->deferredFd) != 0 && ok) {
    kessinSystemFailure(errno);
    ok = false;
  }
  f->deferredFd = -1;
  return ok;
}

// Waits for the feeder thread and the filter program (the handle's end of
// the filter's pipe is closed first).
void kessinStopFilter(KessinFile* f) {
  if (f->feeder.joinable()) f->feeder.join();
  if (f->filterChild > 0) {
    int status = 0;
    while (::waitpid(f->filterChild, &status, 0) < 0 && errno == EINTR) {}
    f->filterChild = -1;
  }
}

// Closes the stream of a handle and waits for its program; 0 or -1.
int kessinCloseStream(KessinFile* f) {
  int result = 0;
  if (f->deferredFd >= 0 && !kessinFinishDeferred(f)) result = -1;
  if (f->fd >= 0 && f->ownsFd && !(f->root.flags & kKessinStandard)) {
    if ((f->root.flags & kKessinWrite) && !f->sequential() && ::fsync(f->fd) != 0 && errno != EINVAL) {
      kessinSystemFailure(errno);
      result = -1;
    }
    if (::close(f->fd) != 0) {
      kessinSystemFailure(errno);
      result = -1;
    }
  }
  f->fd = -1;
  kessinStopFilter(f);
  if (f->child > 0) {
    int status = 0;
    while (::waitpid(f->child, &status, 0) < 0 && errno == EINTR) {}
    f->child = -1;
  }
  return result;
}

}  // namespace

// A handle deleted after a failed open may still hold a filter.
KessinFile::~KessinFile() {
  if (!feeder.joinable() && filterChild <= 0) return;
  if (fd >= 0) ::close(fd);
  fd = -1;
  kessinStopFilter(this);
}

void kessinSetOption(int kind, int value) {
  if (kind >= 1 && kind <= 4) gKessinOptions[kind] = value;
}
int kessinGetOption(int kind) { return kind >= 1 && kind <= 4 ? gKessinOptions[kind] : 0; }
void kessinSetRetries(int count) { gKessinRetries = count < 0 ? 0 : count; }

int kessinModeValue(const char* mode) {
  if (!mode) return 0;
  return mode[0] == 'r' ? 1 : mode[0] == 'w' ? 2 : 0;
}

KessinFile* kessinOpen(const char* name, const char* mode) { return kessinOpenSized(name, mode, sizeof(KessinFile)); }

KessinFile* kessinOpenSized(const char* name, const char* mode, size_t recordSize) {
  if (!name || !*name || !kessinModeOk(mode)) {
    iffSetError(24);
    return nullptr;
  }
  KessinFile* f = kessinNewHandle(name, mode);
  if (recordSize > sizeof(KessinFile)) f->userSpace.assign(recordSize - sizeof(KessinFile), 0);
  if (!kessinOpenStream(f)) {
    delete f;
    return nullptr;
  }
  return f;
}

int kessinHasKeyed(const KessinFile* f, int32_t key) { return kessinListFindKey(&f->keyed, key) ? 10 : 35; }

int kessinAddKeyed(KessinFile* f, int32_t key, const char* name) {
  if (kessinHasKeyed(f, key) == 10) {
    iffSetError(10);
    return 10;
  }
  try {
    auto* record = new KessinListNode;
    record->key = key;
    record->name = name ? name : "";
    kessinListAddTail(&f->keyed, record);
  } catch (const std::bad_alloc&) {
    iffSetError(33);
    return 33;
  }
  return 0;
}

int kessinRemoveKeyed(KessinFile* f, int32_t key) {
  KessinListNode* record = kessinListFindKey(&f->keyed, key);
  if (!record) {
    iffSetError(35);
    return 35;
  }
  kessinListRemove(record);
  return 0;
}

KessinFile* kessinOpenMemory(void* block, int64_t length, const char* mode) {
  if (!block || length < 0 || !kessinModeOk(mode)) {
    iffSetError(24);
    return nullptr;
  }
  KessinFile* f = kessinNewHandle("mem:", mode);
  f->writeBehind.clear();
  f->memory = static_cast<uint8_t*>(block);
  f->memoryCapacity = length;
  f->fileLength = f->readableLength = length;
  return f;
}

KessinFile* kessinOpenDescriptor(int fd, const char* mode, bool owned, const char* name) {
  if (fd < 0 || !kessinModeOk(mode)) {
    iffSetError(24);
    return nullptr;
  }
  KessinFile* f = kessinNewHandle(name, mode);
  if (!kessinAttach(f, fd, owned) || !kessinCapture(f)) {
    if (f->fd >= 0 && f->fd != fd) {
      ::close(f->fd);
      f->fd = -1;
    }
    delete f;
    return nullptr;
  }
  return f;
}

int64_t kessinRead(KessinFile* f, void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (f->memory) {
    const int64_t n = std::max<int64_t>(0, std::min(count, f->readableLength - f->position()));
    if (n > 0) std::memcpy(buffer, f->memory + f->position(), static_cast<size_t>(n));
    f->current->position += n;
    return n;
  }
  if (f->wbFill > 0 && !kessinDrain(f)) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t got = 0;
  if (f->sequential()) got = kessinTakePushBack(f, out, count);
  f->root.flags = (f->root.flags & ~kKessinLastWrite) | kKessinLastRead;
  const int savedErrno = errno;
  int budget = gKessinRetries;
  while (got < count) {
    // Small reads on a stream are served from one larger read ahead.
    if (f->sequential() && count - got < kKessinReadAheadSmall) {
      const int64_t more = kessinReadAhead(f);
      if (more > 0) {
        got += kessinTakePushBack(f, out + got, count - got);
        budget = gKessinRetries;
        continue;
      }
      if (more < 0) {
        if (errno == EINTR) continue;
        kessinSystemFailure(errno);
        break;
      }
      if (budget-- <= 0) break;
      ::usleep(1000);
      continue;
    }
    const size_t want = static_cast<size_t>(count - got);
    const ssize_t n =
        f->sequential() ? ::read(f->fd, out + got, want) : ::pread(f->fd, out + got, want, f->position() + got);
    if (n > 0) {
      got += n;
      budget = gKessinRetries;
      continue;
    }
    if (n == 0) {
      if (budget-- <= 0) break;
      ::usleep(1000);
      continue;
    }
    if (errno == EINTR) continue;
    kessinSystemFailure(errno);
    break;
  }
  errno = savedErrno;
  f->current->position += got;
  kessinGrow(f);
  return got;
}

int64_t kessinWrite(KessinFile* f, const void* data, int64_t count) {
  if (count <= 0) return 0;
  if (f->memory) {
    // Bounded by the block: a write that does not fit writes nothing.
    if (f->position() < 0 || count > f->memoryCapacity - f->position()) {
      kessinSystemFailure(ENOSPC);
      return 0;
    }
    std::memcpy(f->memory + f->position(), data, static_cast<size_t>(count));
    f->current->position += count;
    return count;
  }
  f->root.flags = (f->root.flags & ~kKessinLastRead) | kKessinLastWrite;
  const auto* in = static_cast<const uint8_t*>(data);
  const int64_t capacity = static_cast<int64_t>(f->writeBehind.size());
  // Large writes go straight to the stream: copying them through a buffer
  // larger than the processor's caches costs more than the system call saves.
  if (capacity > 0 && count < kKessinDirectWriteBytes && f->wbCursor + count < capacity) {
    if (f->wbFill == 0) f->wbBase = f->position();
    std::memcpy(f->writeBehind.data() + f->wbCursor, in, static_cast<size_t>(count));
    f->wbCursor += count;
    f->wbFill = std::max(f->wbFill, f->wbCursor);
  } else {
    if (!kessinDrain(f) || !kessinPut(f, f->position(), in, count)) return 0;
  }
  f->current->position += count;
  kessinGrow(f);
  if (f->wbFill == 0) f->wbBase = f->position();
  return count;
}

int kessinSeek(KessinFile* f, int64_t offset, int whence) {
  const int64_t pos = f->position();
  int64_t target = offset;
  if (whence == 1) {
    target = pos + offset;
  } else if (whence == 2) {
    if (f->fileLength == -16) {
      iffSetError(28);
      return 28;
    }
    target = f->fileLength - offset;
  }
  if (target == pos) return 0;
  if (f->memory) {
    if (target < 0) {
      kessinSystemFailure(EINVAL);
      return 40;
    }
    f->current->position = target;
    if (f->current->headerRead) f->current->consumed += target - pos;
    return 0;
  }
  if (f->sequential()) {
    if (target < pos) {
      iffSetError(20);
      return 20;
    }
    uint8_t drop[512];
    while (f->position() < target) {
      const int64_t piece = std::min<int64_t>(512, target - f->position());
      const int64_t before = f->position();
      if (kessinRead(f, drop, piece) <= 0) {
        iffSetError(13);
        return 13;
      }
      if (f->current->headerRead) f->current->consumed += f->position() - before;
    }
    return 0;
  }
  if (target < 0) {
    kessinSystemFailure(EINVAL);
    return 40;
  }
  // The write-behind buffer absorbs seeks inside its filled part.
  if (f->wbFill > 0 && target >= f->wbBase && target <= f->wbBase + f->wbFill) {
    f->wbCursor = target - f->wbBase;
  } else if (f->wbFill > 0) {
    if (!kessinDrain(f)) return 40;
  }
  f->current->position = target;
  if (f->wbFill == 0) f->wbBase = target;
  if (f->current->headerRead) f->current->consumed += target - pos;
  return 0;
}

int64_t kessinTell(KessinFile* f) { return f->position(); }

int64_t kessinUnread(KessinFile* f, const void* bytes, int64_t count) {
  if (count <= 0) return 0;
  if (f->sequential()) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (f->pushBackHead >= static_cast<size_t>(count)) {
      f->pushBackHead -= static_cast<size_t>(count);
      std::memcpy(f->pushBack.data() + f->pushBackHead, b, static_cast<size_t>(count));
    } else {
      f->pushBack.erase(f->pushBack.begin(), f->pushBack.begin() + static_cast<long>(f->pushBackHead));
      f->pushBack.insert(f->pushBack.begin(), b, b + count);
      f->pushBackHead = 0;
    }
    f->current->position -= count;
    return count;
  }
  const int64_t kept = f->current->consumed;
  if (kessinSeek(f, -count, 1) != 0) return 0;
  f->current->consumed = kept;
  return count;
}

int kessinFlush(KessinFile* f) { return kessinDrain(f) ? 0 : 40; }

int kessinClose(KessinFile* f) {
  if (!f) return -1;
  const int kept = iffGetError();
  iffSetError(0);
  if (f->root.flags & kKessinWrite) {
    for (;;) {
      if (f->current->writing && iffEndChunk(f) != 0) break;
      if (!f->current->parent) break;
      if (iffEndGroup(f) != 0) break;
    }
  }
  kessinDrain(f);
  f->writeBehind.clear();
  f->writeBehind.shrink_to_fit();
  iffPopAllLevels(f);
  if ((f->root.flags & kKessinRemoveAtClose) && !f->name.empty()) ::unlink(f->name.c_str());
  const int result = kessinCloseStream(f);
  const bool failed = iffGetError() != 0;
  delete f;
  if (failed) return -1;
  iffSetError(kept);
  return result;
}

int kessinAbort(KessinFile* f) {
  if (!f) return -1;
  f->root.flags &= ~kKessinWrite;
  for (IffContext* c = f->current; c; c = c->parent)
    c->flags &= ~kKessinWrite;
  return kessinClose(f);
}

KessinFile* kessinReopen(const char* name, const char* mode, KessinFile* f) {
  if (!f) return kessinOpen(name, mode);
  if (!kessinModeOk(mode)) {
    kessinClose(f);
    iffSetError(24);
    return nullptr;
  }
  if (f->root.flags & kKessinWrite) {
    for (;;) {
      if (f->current->writing && iffEndChunk(f) != 0) break;
      if (!f->current->parent || iffEndGroup(f) != 0) break;
    }
  }
  iffPopAllLevels(f);
  const bool sameName = !name || f->name == name;
  // A memory stream rewinds for reading again; it cannot become another stream.
  if (f->memory && !(sameName && std::strcmp(mode, "r") == 0 && (f->root.flags & kKessinRead))) {
    kessinClose(f);
    iffSetError(24);
    return nullptr;
  }
  if ((f->root.flags & kKessinRead) && !f->sequential() && std::strcmp(mode, "r") == 0 && sameName) {
    f->root.position = 0;
    f->root.tag = f->root.size = 0;
    f->root.consumed = 0;
    f->root.headerRead = f->root.writing = false;
    return f;
  }
  kessinDrain(f);
  kessinCloseStream(f);
  if (name) f->name = name;
  f->mode = mode;
  f->root = IffContext{};
  f->root.flags = static_cast<uint32_t>(kessinModeValue(mode)) | kKessinLastRead | kKessinLastWrite;
  // "r+" reads and writes the file in place.
  if (mode && std::strcmp(mode, "r+") == 0) f->root.flags |= kKessinWrite;
  f->current = &f->root;
  f->pushBack.clear();
  f->pushBackHead = 0;
  f->wbFill = f->wbCursor = f->wbBase = 0;
  f->writeBehind.assign((f->root.flags & kKessinWrite) ? kKessinWriteBehindBytes : 0, 0);
  f->fileLength = f->readableLength = -16;
  if (!kessinOpenStream(f)) {
    delete f;
    return nullptr;
  }
  return f;
}
