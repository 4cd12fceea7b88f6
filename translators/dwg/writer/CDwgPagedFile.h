// The paged container of AC1018 and later drawings (written as AC1024):
// named sections cut into data pages of the section's page size (0x7400
// bytes for the drawing's own sections, less for the descriptive ones), each
// page compressed or stored as it is and framed by an encrypted 32-byte
// header that ends with the header's and the data's checksums;
// a section map that lists every section and its pages, and a page map that
// gives every page's size in file order from 0x100. The file header's
// 0x6C-byte block, encrypted with the format's fixed key stream, locates the
// two maps.
//
// Compression is written as literal runs only (a valid stream of the
// format's LZ77 form); the reader decompresses the whole form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The format's 32-bit page checksum (two 16-bit sums modulo 0xFFF1).
std::uint32_t DwgPageChecksum(std::uint32_t seed, const std::uint8_t* data, std::size_t size);

// A literal-run stream that decompresses to data (data of at least 4 bytes).
std::vector<std::uint8_t> DwgCompressLiterals(const std::uint8_t* data, std::size_t size);
// Decompresses a stream into exactly expected bytes; false (and the reason)
// when the stream is damaged, copies from before its start or overflows.
bool DwgDecompress(const std::uint8_t* data, std::size_t size, std::size_t expected, std::vector<std::uint8_t>* out,
                   std::string* error);

struct CDwgNamedSection {
  std::string name;  // "AcDb:Header", ...
  std::vector<std::uint8_t> data;
  std::uint32_t pageSize = 0x7400;  // the most data one page holds
  bool compressed = true;
};

class CDwgPagedFile {
public:
  static constexpr std::size_t kPageDataSize = 0x7400;

  // The whole file: version is the six-character format name, release the
  // maintenance release; the header's offsets of the preview, the summary
  // and the application information (0 for none) are filled in by the writer
  // from the sections named "AcDb:Preview", "AcDb:SummaryInfo" and
  // "AcDb:AppInfo".
  static std::vector<std::uint8_t> Write(const char* version, std::uint8_t release, std::uint16_t codePage,
                                         const std::vector<CDwgNamedSection>& sections);

  // Reads every page back, checking the header block's CRC, each page's
  // checksums and the maps; false with the reason in *error on the first
  // fault.
  static bool Read(const std::uint8_t* file, std::size_t size, std::vector<CDwgNamedSection>* sections,
                   std::string* error);

  // The 0x6C-byte header block of a file, decrypted (empty when short).
  static std::vector<std::uint8_t> HeaderBlock(const std::uint8_t* file, std::size_t size);
};
