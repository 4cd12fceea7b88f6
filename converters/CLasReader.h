#pragma once
// Reads uncompressed LAS 1.x files of point data format 2.

#include "converters/CLasHeader.h"
#include "converters/CLasPointRecord.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace converters {

/// Opens a LAS file, checks its header against the file's size and returns
/// its points one by one. Only point data format 2 is read. Open() returns
/// false with LastError() set when the file cannot be read or is not such a
/// file; ReadPoint() returns false after the last point or on a read error.
class CLasReader {
public:
  CLasReader() = default;
  ~CLasReader();
  CLasReader(const CLasReader&) = delete;
  CLasReader& operator=(const CLasReader&) = delete;

  bool Open(const std::string& path);
  bool ReadPoint(CLasPointRecord& point);
  void Close();

  const CLasHeader& Header() const { return m_header; }
  uint64_t FileSize() const { return m_fileSize; }
  const std::string& LastError() const { return m_error; }

private:
  bool Fail(const std::string& what);

  std::FILE* m_file = nullptr;
  CLasHeader m_header;
  uint64_t m_fileSize = 0;
  uint32_t m_read = 0;
  std::string m_error;
};

}  // namespace converters
