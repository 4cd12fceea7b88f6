#include "converters/CLasWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace converters {

namespace {
constexpr size_t kBufferSize = 26 * 40960;  // whole records, about 1 MB
}

CLasWriter::CLasWriter() = default;

bool CLasWriter::Fail(const std::string& what) {
  if (m_error.empty()) m_error = what;
  return false;
}

bool CLasWriter::Open(std::FILE* file, const CLasHeader& header) {
  if (!file) return Fail("no file to write the LAS points to");
  if (header.pointDataFormat != 2 || header.pointDataRecordLength != CLasPointRecord::kFormat2Size ||
      header.headerSize != CLasHeader::kSize || header.offsetToPointData != CLasHeader::kSize ||
      header.numberOfVariableLengthRecords != 0)
    return Fail("unsupported LAS set-up: only point format 2 right after a 227-byte header is written");
  m_file = file;
  m_header = header;
  m_header.numberOfPointRecords = 0;
  m_header.numberOfPointsByReturn = {};
  m_count = 0;
  std::fill(std::begin(m_byReturn), std::end(m_byReturn), 0u);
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
  if (std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
    return Fail(std::string("cannot write LAS points: ") + std::strerror(errno));
  m_used = 0;
  return true;
}

bool CLasWriter::WritePointAfterCheck(const CLasPointRecord& point) {
  if (!m_file) return Fail("the LAS writer is not open");
  if (m_count == std::numeric_limits<uint32_t>::max()) return Fail("too many points for a LAS 1.1 file");
  if (m_used == m_buffer.size() && !Flush()) return false;
  Append(point);
  return true;
}

bool CLasWriter::Close(bool updateHeader) {
  if (!m_file) return Fail("the LAS writer is not open");
  std::FILE* file = m_file;
  const bool flushed = m_error.empty() && Flush();
  m_file = nullptr;
  if (!flushed) return false;
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  if (!updateHeader) return true;

  m_header.numberOfPointRecords = m_count;
  std::copy(std::begin(m_byReturn), std::end(m_byReturn), m_header.numberOfPointsByReturn.begin());
  const double scale[3] = {m_header.xScale, m_header.yScale, m_header.zScale};
  const double offset[3] = {m_header.xOffset, m_header.yOffset, m_header.zOffset};
  double lo[3] = {}, hi[3] = {};
  if (m_count > 0) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = m_min[a] * scale[a] + offset[a];
      hi[a] = m_max[a] * scale[a] + offset[a];
    }
  }
  m_header.minX = lo[0], m_header.maxX = hi[0];
  m_header.minY = lo[1], m_header.maxY = hi[1];
  m_header.minZ = lo[2], m_header.maxZ = hi[2];

  uint8_t bytes[CLasHeader::kSize];
  m_header.Encode(bytes);
  auto put = [&](long from, long to) {
    return std::fseek(file, from, SEEK_SET) == 0 &&
           std::fwrite(bytes + from, 1, static_cast<size_t>(to - from), file) == static_cast<size_t>(to - from);
  };
  if (!put(CLasHeader::kPointCountOffset, CLasHeader::kPointsByReturnOffset + 20) ||
      !put(CLasHeader::kBoundsOffset, CLasHeader::kSize) || std::fseek(file, 0, SEEK_END) != 0 ||
      std::fflush(file) != 0)
    return Fail(std::string("cannot update the LAS header: ") + std::strerror(errno));
  return true;
}

}  // namespace converters
