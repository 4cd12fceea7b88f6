// Whole-file byte streams, plain or gzip, that report every failure: a write
// counts only when all bytes were accepted and Close reports a failed flush
// (a full disk shows up there at the latest). A compressed output of more
// than one block (kGzipBlockBytes) is deflated block by block on every
// processor, each block primed with the 32 KiB before it and ended on a
// byte boundary: one gzip stream as any reader reads it, within about a
// percent of the size of a single-threaded one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CdnGzipWriter;

// Writes all size bytes to a descriptor, resuming after interruptions and
// short writes; false on an error (or a write that accepts nothing).
bool CdnWriteAll(int fd, const void* data, std::size_t size);

class CdnOutputStream {
public:
  CdnOutputStream() = default;
  ~CdnOutputStream();  // closes without reporting; call Close to know
  CdnOutputStream(const CdnOutputStream&) = delete;
  CdnOutputStream& operator=(const CdnOutputStream&) = delete;

  // The block a compressed output is deflated in.
  static constexpr std::size_t kGzipBlockBytes = std::size_t{1} << 20;

  // Creates or truncates the file (mode 0666 less the umask); compressed
  // streams use gzip level 9 with the default strategy.
  bool Open(const std::string& path, bool compressed);
  // Opens an output for an already open descriptor, which it then owns.
  bool OpenFd(int fd, bool compressed);
  bool IsOpen() const { return m_fd >= 0 || m_gzip != nullptr; }
  // True when every byte was accepted.
  bool Write(const void* data, std::size_t size);
  // Flushes and closes; false when anything failed since Open.
  bool Close();

private:
  int m_fd = -1;
  CdnGzipWriter* m_gzip = nullptr;
  bool m_failed = false;
};

class CdnInputStream {
public:
  CdnInputStream() = default;
  ~CdnInputStream();
  CdnInputStream(const CdnInputStream&) = delete;
  CdnInputStream& operator=(const CdnInputStream&) = delete;

  // A compressed stream also reads a file that is not gzip as it is.
  bool Open(const std::string& path, bool compressed);
  bool IsOpen() const { return m_fd >= 0 || m_gz != nullptr; }
  // Reads up to size bytes, fewer only at the end of the data; -1 on an
  // error, including a damaged or cut-off gzip stream.
  std::int64_t Read(void* data, std::size_t size);
  // Reads exactly size bytes: 1 when all were read, 0 at a clean end before
  // the first byte, -1 on an error or an end in the middle.
  int ReadExactly(void* data, std::size_t size);
  void Close();

private:
  int m_fd = -1;
  void* m_gz = nullptr;
};
