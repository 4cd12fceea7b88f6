/*
 * Reads a LAS file in two stages: Open() checks the header and leaves the file at the first point,
 * then each ReadPoint() decodes the next record. Both rely on the decoded header for the record
 * length and point count. A failed Open() closes the file, so a later ReadPoint() just returns
 * false.
 */
#include "converters/CLasReader.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace converters {

CLasReader::~CLasReader() { Close(); }

void CLasReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

bool CLasReader::Fail(const std::string& what) {
  m_error = what;
  Close();
  return false;
}

bool CLasReader::Open(const std::string& path) {
  Close();
  m_error.clear();
  m_read = 0;
  m_file = std::fopen(path.c_str(), "rb");
  if (!m_file) return Fail("cannot open '" + path + "': " + std::strerror(errno));
  if (std::fseek(m_file, 0, SEEK_END) != 0) return Fail("cannot seek in '" + path + "'");
  const long size = std::ftell(m_file);
  if (size < 0 || std::fseek(m_file, 0, SEEK_SET) != 0) return Fail("cannot seek in '" + path + "'");
  m_fileSize = static_cast<uint64_t>(size);
  uint8_t bytes[CLasHeader::kSize];
  if (std::fread(bytes, 1, sizeof bytes, m_file) != sizeof bytes)
    return Fail("'" + path + "' is too short for a LAS header");
  m_header = CLasHeader::Decode(bytes);
  if (std::memcmp(m_header.fileSignature.data(), "LASF", 4) != 0) return Fail("'" + path + "' is not a LAS file");
  if (m_header.versionMajor != 1) return Fail("'" + path + "': unsupported LAS version");
  // A longer header or a gap before the points is accepted; the seek below skips it.
  if (m_header.headerSize < CLasHeader::kSize || m_header.offsetToPointData < m_header.headerSize)
    return Fail("'" + path + "': inconsistent LAS header size or point offset");
  if (m_header.pointDataFormat != 2 || m_header.pointDataRecordLength < CLasPointRecord::kFormat2Size)
    return Fail("'" + path + "': only point data format 2 is read");
  // Widened before multiplying: 200 million points of 26 bytes take 5.2 billion bytes, which would
  // wrap in 32 bits.
  const uint64_t needed = static_cast<uint64_t>(m_header.offsetToPointData) +
                          static_cast<uint64_t>(m_header.numberOfPointRecords) * m_header.pointDataRecordLength;
  if (needed > m_fileSize) return Fail("'" + path + "': the file is shorter than its point count says");
  if (std::fseek(m_file, static_cast<long>(m_header.offsetToPointData), SEEK_SET) != 0)
    return Fail("cannot seek in '" + path + "'");
  return true;
}

bool CLasReader::ReadPoint(CLasPointRecord& point) {
  // The count ends the reading, so bytes after the last point are not taken for points.
  if (!m_file || m_read >= m_header.numberOfPointRecords) return false;
  // The whole record is read, even past the 26 bytes decoded, so that the next read starts on a
  // record boundary.
  std::vector<uint8_t> record(m_header.pointDataRecordLength);
  if (std::fread(record.data(), 1, record.size(), m_file) != record.size()) {
    // Sets LastError(), which tells a read error from the normal end, where it is left unchanged.
    m_error = "unexpected end of the LAS points";
    return false;
  }
  point = CLasPointRecord::Decode(record.data());
  ++m_read;
  return true;
}

}  // namespace converters
