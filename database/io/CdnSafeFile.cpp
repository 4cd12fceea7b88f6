#include "database/io/CdnSafeFile.h"

#include "framework/CdnFileStream.h"
#include "framework/CdnPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <streambuf>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The folder of a native path, for syncing it after a rename.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Buffers the stream's bytes and hands them to the file descriptor or, when
// compressing, to zlib; remembers the first failure.
class CdnSafeFileWriter::Buffer : public std::streambuf {
public:
  Buffer(int fd, bool compressed) : m_fd(fd), m_data(kBufferSize) {
    setp(m_data.data(), m_data.data() + m_data.size());
    if (compressed) {
      const int copy = ::dup(fd);
      m_gz = copy >= 0 ? gzdopen(copy, "wb9") : nullptr;
      if (!m_gz) {
        if (copy >= 0) ::close(copy);
        m_failed = true;
      }
    }
  }
  ~Buffer() override { Close(); }

  bool Failed() const { return m_failed; }

  // Flushes everything, syncs and closes; false when anything failed.
  bool Close() {
    if (m_fd < 0) return !m_failed;
    Drain();
    if (m_gz) {
      if (gzclose_w(m_gz) != Z_OK) m_failed = true;
      m_gz = nullptr;
    }
    if (::fsync(m_fd) != 0) m_failed = true;
    if (::close(m_fd) != 0) m_failed = true;
    m_fd = -1;
    return !m_failed;
  }

protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return Drain() ? 0 : -1; }

private:
  bool Drain() {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(m_data.data(), m_data.data() + m_data.size());
    if (size == 0 || m_failed || m_fd < 0) return !m_failed;
    bool ok;
    if (m_gz) {
      ok = gzwrite(m_gz, m_data.data(), static_cast<unsigned>(size)) == static_cast<int>(size);
    } else {
      ok = WriteAll(m_fd, m_data.data(), size);
    }
    if (!ok) m_failed = true;
    return ok;
  }

  int m_fd;
  gzFile m_gz = nullptr;
  std::vector<char> m_data;
  bool m_failed = false;
};

CdnSafeFileWriter::CdnSafeFileWriter() = default;

CdnSafeFileWriter::~CdnSafeFileWriter() { Abandon(); }

bool CdnSafeFileWriter::Open(const CdnString& target, bool compressed) {
  Abandon();
  const std::string native = CdnFsPath(target);
  if (native.empty() || native.back() == '/') return false;
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, NewFileMode());
  m_target = target;
  m_tempPath = CdnFromFsPath(pattern);
  m_buffer = std::make_unique<Buffer>(fd, compressed);
  m_stream = std::make_unique<std::ostream>(m_buffer.get());
  if (m_buffer->Failed()) {
    Abandon();
    return false;
  }
  return true;
}

std::ostream& CdnSafeFileWriter::Stream() {
  if (!m_stream) {
    // A stream that accepts nothing, for a writer that is not open.
    static std::ostream closed(nullptr);
    return closed;
  }
  return *m_stream;
}

bool CdnSafeFileWriter::Write(const void* data, std::size_t size) {
  if (!m_stream) return false;
  m_stream->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return m_stream->good() && !m_buffer->Failed();
}

bool CdnSafeFileWriter::Finish() {
  if (!m_buffer) return !m_tempPath.IsEmpty();
  m_stream->flush();
  const bool ok = m_stream->good() && m_buffer->Close();
  m_stream.reset();
  m_buffer.reset();
  if (!ok) Abandon();
  return ok;
}

bool CdnSafeFileWriter::Commit() {
  if (!Finish()) return false;
  const std::string from = CdnFsPath(m_tempPath);
  const std::string to = CdnFsPath(m_target);
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    Abandon();
    return false;
  }
  m_tempPath = CdnString();
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void CdnSafeFileWriter::Abandon() {
  m_stream.reset();
  m_buffer.reset();
  if (!m_tempPath.IsEmpty()) ::unlink(CdnFsPath(m_tempPath).c_str());
  m_tempPath = CdnString();
}

bool ReadWholeFile(const CdnString& path, std::string& out) {
  out.clear();
  CdnInputStream in;
  if (!in.Open(CdnFsPath(path), false)) return false;
  std::vector<char> block(kBufferSize);
  for (;;) {
    const std::int64_t n = in.Read(block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(block.data(), static_cast<std::size_t>(n));
  }
}

namespace {

bool PumpInto(const CdnString& source, const CdnString& target, bool compressed) {
  CdnInputStream in;
  if (!in.Open(CdnFsPath(source), false)) return false;
  CdnSafeFileWriter out;
  if (!out.Open(target, compressed)) return false;
  std::vector<char> block(kBufferSize);
  for (;;) {
    const std::int64_t n = in.Read(block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) break;
    if (!out.Write(block.data(), static_cast<std::size_t>(n))) return false;
  }
  return out.Commit();
}

}  // namespace

bool SafeCopyFile(const CdnString& source, const CdnString& target) {
  if (source == target) return true;
  return PumpInto(source, target, false);
}

bool SafeGzipFile(const CdnString& source, const CdnString& target) { return PumpInto(source, target, true); }

CdnString ToFileNameComponent(const CdnString& name, const CdnString& fallback) {
  const std::u16string& text = name.Text();
  const std::size_t slash = text.find_last_of(u"/\\");
  std::u16string part = slash == std::u16string::npos ? text : text.substr(slash + 1);
  for (char16_t& c : part)
    if (c < 0x20 || c == 0x7f || c == u':') c = u'_';
  if (part.empty() || part == u"." || part == u"..") return fallback;
  return CdnString(part);
}
