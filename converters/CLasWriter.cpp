/*
 * Buffers encoded points in blocks and passes each full block to a background thread, so that one
 * block is written while the next fills. The two buffers change places in Flush(), and m_pending
 * says who owns m_spare: the thread while it is nonzero, the caller once it is 0. The mutex guards
 * m_pending, m_stopping and m_writeError, while the other state belongs to the calling thread.
 * Close() writes the remainder itself and then patches the count and bounds into the header.
 */
#include "converters/CLasWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace converters {

namespace {
constexpr size_t kBufferSize = CLasWriter::kBlockBytes;  // whole records, about 1 MB
}

CLasWriter::CLasWriter() = default;

CLasWriter::~CLasWriter() { Stop(); }

// Body of the writing thread. The lock is released during fwrite(), which is possible because the
// caller leaves m_spare alone until m_pending is 0 again.
void CLasWriter::WriteBlocks() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_pending > 0 || m_stopping; });
    // Reached only when stopping with nothing pending, so a block handed over before Stop() is
    // still written.
    if (m_pending == 0) return;
    const size_t bytes = m_pending;
    lock.unlock();
    const bool written = std::fwrite(m_spare.data(), 1, bytes, m_file) == bytes;
    // Saved before the lock is taken again, since later calls may change errno.
    const int error = errno;
    lock.lock();
    if (!written && m_writeError.empty()) m_writeError = std::string("cannot write LAS points: ") + std::strerror(error);
    // Cleared after a failed write too, or WaitForBlock() would wait forever.
    m_pending = 0;
    m_changed.notify_all();
  }
}

void CLasWriter::StartWriteBack(long long written) {
#ifdef __linux__
  // The disk starts on the blocks written while the next ones are made, so
  // that the caller's final sync has little left to wait for.
  constexpr long long kStride = 8ll << 20;
  // With blocks of 1,064,960 bytes, the first request comes once the header and eight blocks have
  // been handed over: 8,519,907 bytes against a stride of 8,388,608.
  if (written - m_writtenBack < kStride) return;
  const int fd = fileno(m_file);
  if (fd >= 0) ::sync_file_range(fd, m_writtenBack, written - m_writtenBack, SYNC_FILE_RANGE_WRITE);
  m_writtenBack = written;
#else
  (void)written;
#endif
}

bool CLasWriter::WaitForBlock() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_pending == 0; });
  return m_writeError.empty() || Fail(m_writeError);
}

// Ends the thread after any block it still holds and drops what is left in m_buffer. The members
// are reset so that Open() can start again; calling it twice does no harm.
void CLasWriter::Stop() {
  if (m_thread.joinable()) {
    {
      // Set under the mutex, so the thread cannot miss it between testing its condition and going
      // to sleep.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  m_stopping = false;
  m_pending = 0;
  m_file = nullptr;
}

bool CLasWriter::Fail(const std::string& what) {
  if (m_error.empty()) m_error = what;
  return false;
}

bool CLasWriter::Open(std::FILE* file, const CLasHeader& header) {
  Stop();
  m_writeError.clear();
  if (!file) return Fail("no file to write the LAS points to");
  if (header.pointDataFormat != 2 || header.pointDataRecordLength != CLasPointRecord::kFormat2Size ||
      header.headerSize != CLasHeader::kSize || header.offsetToPointData != CLasHeader::kSize ||
      header.numberOfVariableLengthRecords != 0)
    return Fail("unsupported LAS set-up: only point format 2 right after a 227-byte header is written");
  m_file = file;
  // The header counts as handed over, so this stays a position in the file.
  m_handed = CLasHeader::kSize;
  m_writtenBack = 0;
  m_header = header;
  // The caller's counts are ignored; the file holds zeros here until Close(true) fills them in.
  m_header.numberOfPointRecords = 0;
  m_header.numberOfPointsByReturn = {};
  m_count = 0;
  std::fill(std::begin(m_byReturn), std::end(m_byReturn), 0u);
  // Sized, not just reserved: the writer detects a full block by comparing m_used with
  // m_buffer.size().
  m_buffer.assign(kBufferSize, 0);
  m_used = 0;
  uint8_t bytes[CLasHeader::kSize];
  m_header.Encode(bytes);
  if (std::fwrite(bytes, 1, sizeof bytes, m_file) != sizeof bytes)
    return Fail(std::string("cannot write the LAS header: ") + std::strerror(errno));
  return true;
}

bool CLasWriter::Flush() {
  if (m_used == 0) return true;
  if (!WaitForBlock()) return false;
  // What the blocks before this one hold is with the system now.
  const long long written = m_handed;
  m_handed += static_cast<long long>(m_used);
  if (!m_thread.joinable()) {
    // Both buffers need the same size, since this one becomes m_buffer in the swap below.
    m_spare.resize(m_buffer.size());
    try {
      m_thread = std::thread([this] { WriteBlocks(); });
    } catch (const std::system_error&) {
      // No thread: the block is written here.
      if (std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
        return Fail(std::string("cannot write LAS points: ") + std::strerror(errno));
      m_used = 0;
      StartWriteBack(written);
      return true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The thread is idle after WaitForBlock(), and the swap exchanges the storage without copying
    // the block.
    m_buffer.swap(m_spare);
    m_pending = m_used;
  }
  m_changed.notify_all();
  m_used = 0;
  StartWriteBack(written);  // while the thread writes the block
  return true;
}

// The slow path of the inline writers, which come here when the file is closed, the count is at
// its limit or the block is full. Only the last case can still succeed.
bool CLasWriter::WritePointAfterCheck(const CLasPointRecord& point) {
  if (!m_file) return Fail("the LAS writer is not open");
  if (m_count == std::numeric_limits<uint32_t>::max()) return Fail("too many points for a LAS 1.1 file");
  if (m_used == m_buffer.size() && !Flush()) return false;
  Append(point);
  return true;
}

bool CLasWriter::TakeBlock(std::vector<uint8_t>& block, size_t points, const int32_t lo[3], const int32_t hi[3]) {
  if (!m_file) return Fail("the LAS writer is not open");
  // Compared by subtraction, as m_count + points could wrap: at a count of 4294967290, 5 points
  // still fit and 6 are refused.
  if (points > UINT32_MAX - m_count) return Fail("too many points for a LAS 1.1 file");
  // Points already buffered go out first, to keep the order.
  if (m_used > 0 && !Flush()) return false;
  m_buffer.swap(block);
  m_used = points * CLasPointRecord::kFormat2Size;
  // Before the count is raised: Extend() takes a count of 0 as the sign that the extremes hold
  // nothing yet.
  Extend(lo, hi);
  m_count += static_cast<uint32_t>(points);
  return true;
}

bool CLasWriter::Close(bool updateHeader) {
  if (!m_file) return Fail("the LAS writer is not open");
  // Kept because Stop() clears m_file while the header is still to be updated.
  std::FILE* file = m_file;
  // The thread must finish its block before the last one is written here, or the records could
  // land out of order.
  bool flushed = m_error.empty() && WaitForBlock();
  if (flushed && m_used > 0 && std::fwrite(m_buffer.data(), 1, m_used, file) != m_used)
    flushed = Fail(std::string("cannot write LAS points: ") + std::strerror(errno));
  m_used = 0;
  Stop();
  if (!flushed) return false;
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_spare.clear();
  m_spare.shrink_to_fit();
  if (!updateHeader) return true;

  m_header.numberOfPointRecords = m_count;
  std::copy(std::begin(m_byReturn), std::end(m_byReturn), m_header.numberOfPointsByReturn.begin());
  const double scale[3] = {m_header.xScale, m_header.yScale, m_header.zScale};
  const double offset[3] = {m_header.xOffset, m_header.yOffset, m_header.zOffset};
  double lo[3] = {}, hi[3] = {};
  if (m_count > 0) {
    for (int a = 0; a < 3; ++a) {
      // A smallest integer of -250 at scale 0.01 and offset 0 gives a bound of -2.5.
      lo[a] = m_min[a] * scale[a] + offset[a];
      hi[a] = m_max[a] * scale[a] + offset[a];
    }
  }
  m_header.minX = lo[0], m_header.maxX = hi[0];
  m_header.minY = lo[1], m_header.maxY = hi[1];
  m_header.minZ = lo[2], m_header.maxZ = hi[2];

  uint8_t bytes[CLasHeader::kSize];
  m_header.Encode(bytes);
  // Rewrites only bytes `from` up to, but not including, `to` of the header.
  auto put = [&](long from, long to) {
    return std::fseek(file, from, SEEK_SET) == 0 &&
           std::fwrite(bytes + from, 1, static_cast<size_t>(to - from), file) == static_cast<size_t>(to - from);
  };
  // The 20 bytes are the five 4-byte counts by return, so this covers 107 to 131 and the next call
  // 179 to 227. The scales and offsets between them stay as Open() wrote them. The flush makes a
  // late write error show up here.
  if (!put(CLasHeader::kPointCountOffset, CLasHeader::kPointsByReturnOffset + 20) ||
      !put(CLasHeader::kBoundsOffset, CLasHeader::kSize) || std::fseek(file, 0, SEEK_END) != 0 ||
      std::fflush(file) != 0)
    return Fail(std::string("cannot update the LAS header: ") + std::strerror(errno));
  return true;
}

}  // namespace converters
