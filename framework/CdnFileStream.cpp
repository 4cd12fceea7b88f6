#include "framework/CdnFileStream.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "framework/CdnSystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kGzipChunk = 1u << 30;

// Takes over fd as a plain descriptor or as a gzip stream for reading;
// false (fd closed) when the gzip stream cannot be set up.
bool AdoptForReading(int fd, bool compressed, int& plainFd, void*& gzIn) {
  if (!compressed) {
    plainFd = fd;
    return true;
  }
  gzFile gz = gzdopen(fd, "rb");
  if (!gz) {
    ::close(fd);
    return false;
  }
  gzIn = gz;
  return true;
}

constexpr std::size_t kWindow = 32768;

// One block as raw deflate (level 9, default strategy), primed with the
// bytes before it; a block before the last ends with a sync flush (an empty
// stored block: byte-aligned, not final), the last one finishes the stream.
bool DeflateBlock(const std::vector<unsigned char>& in, const unsigned char* dictionary, std::size_t dictionarySize,
                  bool last, std::vector<unsigned char>& out) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool ok = dictionarySize == 0 ||
            deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionarySize)) == Z_OK;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  while (ok) {
    const int status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR) ok = false;
    // A flush is complete when it leaves room in the output.
    if (!ok || (last ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0)) break;
    if (z.avail_out > 0) {
      if (status == Z_BUF_ERROR) ok = false;
      continue;
    }
    const std::size_t used = out.size();
    out.resize(used * 2);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
  }
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return ok;
}

void PutLittle32(unsigned char* p, std::uint32_t value) {
  for (int k = 0; k < 4; ++k)
    p[k] = static_cast<unsigned char>(value >> (8 * k));
}

}  // namespace

// The compressed output: whole blocks wait in `pending` until there is one
// for each processor (at most kMaxBlocksAtOnce: 2 MiB each in memory with
// their output), then are deflated at once and written in order.
struct CdnGzipWriter {
  static constexpr int kMaxBlocksAtOnce = 16;
  static std::size_t BlocksAtOnce() {
    return static_cast<std::size_t>(std::clamp(CdnProcessorCount(), 1, kMaxBlocksAtOnce));
  }

  int fd = -1;
  bool failed = false;
  bool headerWritten = false;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t size = 0;
  std::vector<unsigned char> current;
  std::vector<std::vector<unsigned char>> pending;
  std::vector<unsigned char> before;  // the last kWindow bytes before pending[0]

  bool WriteOut(const unsigned char* data, std::size_t count) {
    if (!failed && !CdnWriteAll(fd, data, count)) failed = true;
    return !failed;
  }

  // Deflates and writes the pending blocks; the last of them ends the
  // stream when `final`.
  bool Drain(bool final) {
    if (!headerWritten) {
      // Magic, deflate, no flags, no time, best compression, Unix.
      static constexpr unsigned char kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};
      headerWritten = true;
      if (!WriteOut(kHeader, sizeof kHeader)) return false;
    }
    const std::size_t count = pending.size();
    std::vector<std::vector<unsigned char>> out(count);
    std::vector<char> ok(count, 0);
    const auto work = [&](std::size_t k) {
      const std::vector<unsigned char>& previous = k == 0 ? before : pending[k - 1];
      const std::size_t primed = std::min(previous.size(), kWindow);
      ok[k] = DeflateBlock(pending[k], previous.data() + previous.size() - primed, primed, final && k + 1 == count,
                           out[k]);
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < count; ++k) {
      try {
        threads.emplace_back(work, k);
      } catch (const std::system_error&) {
        work(k);  // no thread to be had: this one does it
      }
    }
    if (count > 0) work(0);
    for (std::thread& thread : threads)
      thread.join();
    for (std::size_t k = 0; k < count; ++k)
      if (!ok[k] || !WriteOut(out[k].data(), out[k].size())) failed = true;
    if (count > 0) {
      const std::vector<unsigned char>& last = pending.back();
      const std::size_t keep = std::min(last.size(), kWindow);
      before.assign(last.end() - static_cast<std::ptrdiff_t>(keep), last.end());
    }
    pending.clear();
    return !failed;
  }

  bool Write(const unsigned char* data, std::size_t count) {
    if (failed) return false;
    for (std::size_t done = 0; done < count;) {
      const uInt piece = static_cast<uInt>(std::min<std::size_t>(count - done, kGzipChunk));
      crc = crc32(crc, data + done, piece);
      done += piece;
    }
    size += count;
    while (count > 0) {
      const std::size_t room = CdnOutputStream::kGzipBlockBytes - current.size();
      const std::size_t take = std::min(room, count);
      current.insert(current.end(), data, data + take);
      data += take;
      count -= take;
      if (current.size() == CdnOutputStream::kGzipBlockBytes) {
        pending.push_back(std::move(current));
        current = {};
        current.reserve(CdnOutputStream::kGzipBlockBytes);
        if (pending.size() >= BlocksAtOnce() && !Drain(false)) return false;
      }
    }
    return true;
  }

  // Compresses what is left, ends the stream and closes the file.
  bool Finish() {
    pending.push_back(std::move(current));
    bool ok = Drain(true);
    unsigned char trailer[8];
    PutLittle32(trailer, static_cast<std::uint32_t>(crc));
    PutLittle32(trailer + 4, static_cast<std::uint32_t>(size));
    ok = ok && WriteOut(trailer, sizeof trailer);
    ok = ::close(fd) == 0 && ok;
    fd = -1;
    return ok;
  }
};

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
  if (!compressed) {
    m_fd = fd;
    return true;
  }
  m_gzip = new CdnGzipWriter;
  m_gzip->fd = fd;
  m_gzip->current.reserve(kGzipBlockBytes);
  return true;
}

bool CdnOutputStream::Write(const void* data, std::size_t size) {
  if (!IsOpen()) return false;
  const bool ok = m_gzip ? m_gzip->Write(static_cast<const unsigned char*>(data), size) : CdnWriteAll(m_fd, data, size);
  if (!ok) m_failed = true;
  return ok;
}

bool CdnOutputStream::Close() {
  if (!IsOpen()) return false;
  bool ok = !m_failed;
  if (m_gzip) {
    ok = m_gzip->Finish() && ok;
    delete m_gzip;
    m_gzip = nullptr;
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
  return AdoptForReading(fd, compressed, m_fd, m_gz);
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
