#pragma once
// Writes uncompressed LAS 1.1 files of point data format 2.

#include "converters/CLasHeader.h"
#include "converters/CLasPointRecord.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace converters {

/// Streams points into an already open file: Open() writes the header,
/// WritePoint() appends 26-byte records through an internal buffer, Close()
/// flushes and, on request, stores the point count, the counts by return
/// number and the bounds of the points written into the header.
///
/// Full blocks are written by a thread of the writer while the next one
/// fills, so the file is in use between Open() and Close() (or Stop()).
///
/// The file stays owned by the caller, who closes it after Close() or
/// Stop(). Every operation returns false on failure and keeps the first
/// error's text (LastError()); after a failure the file content is
/// undefined. A write that fails is reported by the next WritePoint() that
/// flushes or by Close().
class CLasWriter {
public:
  CLasWriter();
  ~CLasWriter();
  CLasWriter(const CLasWriter&) = delete;
  CLasWriter& operator=(const CLasWriter&) = delete;

  /// Writes `header` at the current position of `file`, which must be its
  /// start. Only the set-up of CLasHeader::ForPointFormat2() (no
  /// variable-length records, points right after the header) is accepted.
  bool Open(std::FILE* file, const CLasHeader& header);

  /// Appends one point. Fails once the count would pass what the 32-bit
  /// count field holds.
  bool WritePoint(const CLasPointRecord& point) {
    if (!m_file || m_count == UINT32_MAX || m_used == m_buffer.size()) [[unlikely]]
      return WritePointAfterCheck(point);
    Append(point);
    return true;
  }

  /// Flushes the buffer; with `updateHeader` also writes the point count at
  /// byte 107, the counts of points by return number 1 to 5 at byte 111 and
  /// the bounds (integer extremes x scale + offset; zeros without points) at
  /// byte 179. Leaves the file positioned at its end.
  bool Close(bool updateHeader);

  /// Waits for the block being written and leaves the file to the caller
  /// without writing the rest (after a failure elsewhere).
  void Stop();

  /// WritePoint() of a point of these coordinates and 8-bit colour, every
  /// other field 0.
  bool WriteColouredPoint(const int32_t xyz[3], const uint8_t rgb[3]) {
    if (!m_file || m_count == UINT32_MAX || m_used == m_buffer.size()) [[unlikely]] {
      CLasPointRecord point;
      point.x = xyz[0], point.y = xyz[1], point.z = xyz[2];
      point.red = rgb[0], point.green = rgb[1], point.blue = rgb[2];
      return WritePointAfterCheck(point);
    }
    EncodeColouredPoint(m_buffer.data() + m_used, xyz, rgb);
    m_used += CLasPointRecord::kFormat2Size;
    Extend(xyz, xyz);
    ++m_count;
    return true;
  }

  /// The record WriteColouredPoint() writes, stored at `out`.
  [[gnu::always_inline]] static void EncodeColouredPoint(uint8_t* out, const int32_t xyz[3], const uint8_t rgb[3]) {
    // Each field stored on its own, as it was computed: one copy of the
    // whole array would read back stores still in flight.
    for (int a = 0; a < 3; ++a)
      PutLe32(out + 4 * a, static_cast<uint32_t>(xyz[a]));
    std::memset(out + 12, 0, 8);
    for (int c = 0; c < 3; ++c)
      PutLe16(out + 20 + 2 * c, rgb[c]);
  }

  /// Points a block holds: the writer hands each full block of this many
  /// records to its thread when the next point comes.
  static constexpr size_t kBlockPoints = 40960;
  static constexpr size_t kBlockBytes = kBlockPoints * CLasPointRecord::kFormat2Size;

  /// Records that still fit in the current block (0 when it is full or the
  /// writer is not open), and where the next one goes. Records encoded there
  /// are taken by AppendEncoded().
  size_t BlockRoom() const { return m_file ? (m_buffer.size() - m_used) / CLasPointRecord::kFormat2Size : 0; }
  uint8_t* BlockTail() { return m_buffer.data() + m_used; }

  /// Takes `points` records (of point return number 0) encoded at
  /// BlockTail(), at most BlockRoom(), whose integer coordinates span `lo`
  /// to `hi`.
  void AppendEncoded(size_t points, const int32_t lo[3], const int32_t hi[3]) {
    if (points == 0) return;
    m_used += points * CLasPointRecord::kFormat2Size;
    Extend(lo, hi);
    m_count += static_cast<uint32_t>(points);
  }

  /// Takes `block` (kBlockBytes long) with `points` records (1 to
  /// kBlockPoints, of return number 0) encoded at its start, whose integer
  /// coordinates span `lo` to `hi`, as the next block: a full current block
  /// is flushed first, as WritePoint() flushes it. `block` gets a buffer of
  /// the same size in return. Fails as WritePoint() does, the block then not
  /// taken.
  bool TakeBlock(std::vector<uint8_t>& block, size_t points, const int32_t lo[3], const int32_t hi[3]);

  uint32_t PointCount() const { return m_count; }
  /// Extremes of the integer coordinates written; meaningless without points.
  const int32_t* MinimumXYZ() const { return m_min; }
  const int32_t* MaximumXYZ() const { return m_max; }
  const CLasHeader& Header() const { return m_header; }
  const std::string& LastError() const { return m_error; }

private:
  bool Fail(const std::string& what);
  /// Hands the buffer to the writing thread (after the block before it is
  /// written) and takes the other one.
  bool Flush();
  /// Waits until no block is being written; false, with the error kept, when
  /// one failed.
  bool WaitForBlock();
  void WriteBlocks();
  /// Asks the system to start writing the file's first `written` bytes,
  /// which it has taken, to the disk, every few MB.
  void StartWriteBack(long long written);
  bool WritePointAfterCheck(const CLasPointRecord& point);
  /// Widens the extremes by integer coordinates from `lo` to `hi` (those of
  /// the point or points written).
  [[gnu::always_inline]] void Extend(const int32_t* lo, const int32_t* hi) {
    if (m_count == 0) {
      for (int a = 0; a < 3; ++a) {
        m_min[a] = lo[a];
        m_max[a] = hi[a];
      }
      return;
    }
    for (int a = 0; a < 3; ++a) {
      m_min[a] = lo[a] < m_min[a] ? lo[a] : m_min[a];
      m_max[a] = hi[a] > m_max[a] ? hi[a] : m_max[a];
    }
  }
  /// Encodes a point into the buffer, which has room for it.
  [[gnu::always_inline]] void Append(const CLasPointRecord& point) {
    point.Encode(m_buffer.data() + m_used);
    m_used += CLasPointRecord::kFormat2Size;
    const int32_t xyz[3] = {point.x, point.y, point.z};
    Extend(xyz, xyz);
    if (point.returnNumber >= 1 && point.returnNumber <= 5) ++m_byReturn[point.returnNumber - 1];
    ++m_count;
  }

  std::FILE* m_file = nullptr;
  CLasHeader m_header;
  std::vector<uint8_t> m_buffer;
  size_t m_used = 0;
  // The block being written by m_thread (m_pending bytes of m_spare; 0 when
  // none) and the first write error of the thread.
  std::vector<uint8_t> m_spare;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  size_t m_pending = 0;
  bool m_stopping = false;
  std::string m_writeError;
  long long m_handed = 0;       // bytes of the file handed to the system or the thread
  long long m_writtenBack = 0;  // bytes of the file whose write-back was started
  uint32_t m_count = 0;
  uint32_t m_byReturn[5] = {};
  int32_t m_min[3] = {};
  int32_t m_max[3] = {};
  std::string m_error;
};

}  // namespace converters
