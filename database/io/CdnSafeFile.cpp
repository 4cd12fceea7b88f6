#include "database/io/CdnSafeFile.h"

#include "framework/CdnPath.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <streambuf>
#include <vector>

namespace zp {
// Writes files through a temporary file that is put in the target's place on commit, and builds
// copying and gzip packing on top of that writer. Bytes go from the std::ostream into Buffer's
// block, and from there to the CdnOutputStream, which writes to a duplicate of the temporary
// file's descriptor. Finish empties and closes this chain, after which Commit lets CdnReplacedFile
// do the replacing. Open, the destructor and the failure paths use Abandon to return to the state
// with nothing open.
inline namespace database {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

// Buffers the stream's bytes and hands them to the output (plain or gzip);
// remembers the first failure.
class CdnSafeFileWriter::Buffer : public std::streambuf {
public:
  explicit Buffer(CdnOutputStream& out) : m_out(out), m_data(kBufferSize) {
    setp(m_data.data(), m_data.data() + m_data.size());
  }

  bool Failed() const { return m_failed; }

protected:
  // Drain empties the block first, so the pending character has room at its start. An eof argument
  // only asks for a flush; not_eof keeps the result from looking like a failure.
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
    // Reset even after a failure, so that later bytes are dropped and the block never stays full.
    // The size has to be taken before this.
    setp(m_data.data(), m_data.data() + m_data.size());
    if (size == 0 || m_failed) return !m_failed;
    if (!m_out.Write(m_data.data(), size)) m_failed = true;
    return !m_failed;
  }

  CdnOutputStream& m_out;
  std::vector<char> m_data;
  bool m_failed = false;
};

CdnSafeFileWriter::CdnSafeFileWriter() = default;

CdnSafeFileWriter::~CdnSafeFileWriter() { Abandon(); }

bool CdnSafeFileWriter::Open(const CdnString& target, bool compressed) {
  Abandon();
  // A target that cannot be replaced by a rename is refused rather than
  // written in place: the project file is never seen half written.
  if (!m_file.Create(target, CdnReplacedFile::Fallback::Fail)) return false;
  // Duplicated while m_file still has its stdio stream; m_output then writes through a descriptor
  // of its own.
  const int fd = ::dup(fileno(m_file.Get()));
  if (fd < 0 || !m_file.ReleaseStream() || !m_output.OpenFd(fd, compressed)) {
    // Closed here only if m_output did not take the descriptor over; otherwise Abandon closes it
    // through m_output, and it must not be closed twice.
    if (fd >= 0 && !m_output.IsOpen()) ::close(fd);
    Abandon();
    return false;
  }
  m_target = target;
  m_tempPath = CdnFromFsPath(m_file.GetWritePath());
  m_buffer = std::make_unique<Buffer>(m_output);
  m_stream = std::make_unique<std::ostream>(m_buffer.get());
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

// True means only that the bytes were accepted, perhaps just into the buffer. A later drain can
// still fail, so the result of Finish or Commit is the one that counts.
bool CdnSafeFileWriter::Write(const void* data, std::size_t size) {
  if (!m_stream) return false;
  m_stream->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return m_stream->good() && !m_buffer->Failed();
}

bool CdnSafeFileWriter::Finish() {
  // Already finished or never opened: the temporary path is still set only after a successful
  // Finish, which makes a repeated call, such as the one from Commit, return true.
  if (!m_buffer) return !m_tempPath.IsEmpty();
  m_stream->flush();
  bool ok = m_stream->good() && !m_buffer->Failed();
  // The stream holds a plain pointer to the buffer, so it goes first.
  m_stream.reset();
  m_buffer.reset();
  // Close stands left of && so that it runs even when an earlier write failed.
  ok = m_output.Close() && ok;
  if (!ok) {
    m_file.Fail(errno ? errno : EIO);
    Abandon();
  }
  return ok;
}

bool CdnSafeFileWriter::Commit() {
  if (!Finish()) return false;
  const bool placed = m_file.Commit();
  // Cleared whatever the outcome, so a second Commit without a new Open returns false.
  m_tempPath = CdnString();
  return placed;
}

void CdnSafeFileWriter::Abandon() {
  // Neither reset flushes, so bytes still in the buffer are dropped along with the file.
  m_stream.reset();
  m_buffer.reset();
  if (m_output.IsOpen()) m_output.Close();
  m_file.Abandon();
  m_tempPath = CdnString();
}

// An empty file gives true and an empty string; after a read error, out keeps the part read so
// far.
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

// The failure text comes from the writer alone, so a source that cannot be opened or read returns
// false and leaves it untouched. On each early return the writer's destructor discards the
// temporary file.
bool PumpInto(const CdnString& source, const CdnString& target, bool compressed, std::string* failure = nullptr) {
  CdnInputStream in;
  if (!in.Open(CdnFsPath(source), false)) return false;
  CdnSafeFileWriter out;
  const auto failed = [&] {
    if (failure) *failure = out.GetFailure();
    return false;
  };
  if (!out.Open(target, compressed)) return failed();
  std::vector<char> block(kBufferSize);
  for (;;) {
    const std::int64_t n = in.Read(block.data(), block.size());
    if (n < 0) return false;
    if (n == 0) break;
    if (!out.Write(block.data(), static_cast<std::size_t>(n))) return failed();
  }
  return out.Commit() || failed();
}

}  // namespace

bool SafeCopyFile(const CdnString& source, const CdnString& target) {
  if (source == target) return true;
  return PumpInto(source, target, false);
}

bool SafeGzipFile(const CdnString& source, const CdnString& target, std::string* failure) {
  return PumpInto(source, target, true, failure);
}

// "textures\wood:oak.png" becomes "wood_oak.png", while "textures/" leaves nothing after the
// separator and gives the fallback. The fallback is returned unchecked, so it must itself be a
// proper file name.
CdnString ToFileNameComponent(const CdnString& name, const CdnString& fallback) {
  const std::u16string& text = name.Text();
  const std::size_t slash = text.find_last_of(u"/\\");
  std::u16string part = slash == std::u16string::npos ? text : text.substr(slash + 1);
  for (char16_t& c : part)
    if (c < 0x20 || c == 0x7f || c == u':') c = u'_';
  if (part.empty() || part == u"." || part == u"..") return fallback;
  return CdnString(part);
}

}  // namespace database
}  // namespace zp
