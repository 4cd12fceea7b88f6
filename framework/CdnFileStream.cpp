#include "framework/CdnFileStream.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>

namespace {

constexpr unsigned kGzipChunk = 1u << 30;

// Takes over fd as a plain descriptor or as a gzip stream; false (fd closed)
// when the gzip stream cannot be set up.
bool Adopt(int fd, bool compressed, const char* mode, int& plainFd, void*& gzOut) {
  if (!compressed) {
    plainFd = fd;
    return true;
  }
  gzFile gz = gzdopen(fd, mode);
  if (!gz) {
    ::close(fd);
    return false;
  }
  if (mode[0] == 'w' && gzsetparams(gz, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    gzclose_w(gz);
    return false;
  }
  gzOut = gz;
  return true;
}

}  // namespace

bool CdnWriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

CdnOutputStream::~CdnOutputStream() { Close(); }

bool CdnOutputStream::Open(const std::string& path, bool compressed) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return OpenFd(fd, compressed);
}

bool CdnOutputStream::OpenFd(int fd, bool compressed) {
  Close();
  m_failed = false;
  return Adopt(fd, compressed, "wb", m_fd, m_gz);
}

bool CdnOutputStream::Write(const void* data, std::size_t size) {
  if (!IsOpen()) return false;
  bool ok = true;
  if (m_gz) {
    const char* p = static_cast<const char*>(data);
    while (ok && size > 0) {
      const unsigned chunk = size > kGzipChunk ? kGzipChunk : static_cast<unsigned>(size);
      ok = gzwrite(static_cast<gzFile>(m_gz), p, chunk) == static_cast<int>(chunk);
      p += chunk;
      size -= chunk;
    }
  } else {
    ok = CdnWriteAll(m_fd, data, size);
  }
  if (!ok) m_failed = true;
  return ok;
}

bool CdnOutputStream::Close() {
  if (!IsOpen()) return false;
  bool ok = !m_failed;
  if (m_gz) {
    ok = gzclose_w(static_cast<gzFile>(m_gz)) == Z_OK && ok;
    m_gz = nullptr;
  } else {
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
  }
  return ok;
}

CdnInputStream::~CdnInputStream() { Close(); }

bool CdnInputStream::Open(const std::string& path, bool compressed) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return Adopt(fd, compressed, "rb", m_fd, m_gz);
}

std::int64_t CdnInputStream::Read(void* data, std::size_t size) {
  if (!IsOpen()) return -1;
  char* p = static_cast<char*>(data);
  std::size_t total = 0;
  while (total < size) {
    if (m_gz) {
      auto* gz = static_cast<gzFile>(m_gz);
      const std::size_t want = size - total;
      const unsigned chunk = want > kGzipChunk ? kGzipChunk : static_cast<unsigned>(want);
      const int n = gzread(gz, p + total, chunk);
      if (n < 0) return -1;
      if (n == 0) {
        // gzread gives 0 both at a clean end and at a cut-off stream.
        int err = Z_OK;
        gzerror(gz, &err);
        if (err != Z_OK) return -1;
        break;
      }
      total += static_cast<std::size_t>(n);
    } else {
      const ssize_t n = ::read(m_fd, p + total, size - total);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
    }
  }
  return static_cast<std::int64_t>(total);
}

int CdnInputStream::ReadExactly(void* data, std::size_t size) {
  const std::int64_t n = Read(data, size);
  if (n < 0) return -1;
  if (n == 0 && size > 0) return 0;
  return static_cast<std::size_t>(n) == size ? 1 : -1;
}

void CdnInputStream::Close() {
  if (m_gz) gzclose_r(static_cast<gzFile>(m_gz));
  if (m_fd >= 0) ::close(m_fd);
  m_gz = nullptr;
  m_fd = -1;
}
