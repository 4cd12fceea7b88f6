// A list of files packed into one archive of 512-byte blocks (a tar variant:
// per file a header block with name, size and checksum, then the data padded
// to whole blocks; one zero block at the end), optionally inside a gzip
// stream, and the way back into a folder.
//
// Paths are narrow texts as the file system takes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CdnPackFile {
public:
  static constexpr std::size_t kBlockSize = 512;
  using Block = std::array<unsigned char, kBlockSize>;

  CdnPackFile() = default;
  ~CdnPackFile() = default;

  // Appends a path and reports it on the standard output; true.
  bool Add(const std::string& path);
  // Adds every entry that matches the wildcard pattern; false when none does.
  bool AddPattern(const std::string& pattern);
  // Packs the listed files into a new archive. Unreadable and empty files and
  // anything that is not a regular file are left out. False when anything
  // could not be written, when a name does not fit the 100-byte field or a
  // file is too large for the size field (those files are left out) or when a
  // file could not be read whole.
  bool Write(const std::string& archivePath, bool compressed);
  // Unpacks an archive into an existing folder; with record set, every file
  // written is appended to the list. Only plain file entries with a bare name
  // are accepted: a name with a folder part, "." or "..", a link or any other
  // entry kind, a bad checksum or size, or an archive cut off inside a header
  // or a file's data make the result false and stop the extraction; an
  // archive that ends after a whole entry without its end block ends there,
  // every file it holds extracted. Nothing is ever written outside the
  // folder, and an existing link there is replaced, not followed. Files
  // extracted before a failure stay.
  bool Extract(const std::string& archivePath, const std::string& folder, bool compressed, bool record);

  const std::vector<std::string>& GetFiles() const { return m_files; }

private:
  std::vector<std::string> m_files;
};

// Reads the decimal digits of value as octal digits (1750 gives 1000).
std::int64_t OctalDigitsValue(std::int64_t value);

// Header checksum: the sum of the 512 bytes as signed 8-bit values, the
// checksum field counted as blanks.
int PackHeaderChecksum(const CdnPackFile::Block& header);
