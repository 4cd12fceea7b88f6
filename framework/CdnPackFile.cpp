#include "framework/CdnPackFile.h"

#include "framework/CdnFileStream.h"
#include "framework/CdnReplacedFile.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr std::size_t kNameField = 100;
constexpr std::size_t kSizeOffset = 124;
constexpr std::size_t kSizeField = 12;
constexpr std::size_t kChecksumOffset = 148;
constexpr std::size_t kChecksumField = 8;
constexpr std::size_t kTypeOffset = 156;
constexpr std::size_t kMagicOffset = 257;
constexpr std::size_t kPrefixOffset = 345;
constexpr std::size_t kPrefixField = 155;
// Eleven octal digits.
constexpr std::int64_t kMaxEntrySize = 077777777777LL;

using Block = CdnPackFile::Block;

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int UnsignedChecksum(const Block& header) {
  int sum = 0;
  for (std::size_t i = 0; i < header.size(); ++i)
    sum += (i >= kChecksumOffset && i < kChecksumOffset + kChecksumField) ? ' ' : header[i];
  return sum;
}

// Octal number of a header field: leading blanks (and NULs) skipped, digits
// up to a blank or NUL. -1 for anything else (base-256 numbers included).
std::int64_t ParseOctalField(const unsigned char* field, std::size_t length) {
  std::size_t i = 0;
  while (i < length && (field[i] == ' ' || field[i] == '\0'))
    ++i;
  if (i == length) return 0;
  std::int64_t value = 0;
  bool any = false;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
    value = value * 8 + (field[i] - '0');
    any = true;
  }
  if (!any) return -1;
  for (; i < length; ++i)
    if (field[i] != ' ' && field[i] != '\0') return -1;
  return value;
}

bool IsZeroBlock(const Block& block) {
  for (unsigned char c : block)
    if (c) return false;
  return true;
}

// A bare file name that stays inside the target folder.
bool IsSafeEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool IsRegularFileEntry(const Block& header) {
  const unsigned char type = header[kTypeOffset];
  return type == '\0' || type == '0' || type == '7';
}

bool HasPrefix(const Block& header) {
  return std::memcmp(&header[kMagicOffset], "ustar", 5) == 0 && header[kPrefixOffset] != '\0';
}

// The entry is written to a fresh file beside its target and renamed over it
// when complete, so an existing link at the target is replaced, not followed.
class EntryWriter {
public:
  bool Open(const std::string& target) {
    return m_file.CreateAtPath(target, CdnReplacedFile::Fallback::Fail, CdnReplacedFile::AtLink::Replace);
  }
  bool Write(const void* data, std::size_t size) { return std::fwrite(data, 1, size, m_file.Get()) == size; }
  bool Commit() { return m_file.Commit(); }

private:
  CdnReplacedFile m_file;
};

}  // namespace

std::int64_t OctalDigitsValue(std::int64_t value) {
  std::int64_t result = 0;
  std::int64_t weight = 1;
  for (; value > 0; value /= 10, weight *= 8)
    result += (value % 10) * weight;
  return result;
}

int PackHeaderChecksum(const Block& header) {
  int sum = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumField;
    sum += inField ? ' ' : static_cast<signed char>(header[i]);
  }
  return sum;
}

bool CdnPackFile::Add(const std::string& path) {
  m_files.push_back(path);
  std::cout << "CdnPackFile: Add " << path << '\n' << std::flush;
  return true;
}

bool CdnPackFile::AddPattern(const std::string& pattern) {
  glob_t found{};
  const int rc = glob(pattern.c_str(), 0, nullptr, &found);
  if (rc != 0 || found.gl_pathc == 0) {
    globfree(&found);
    return false;
  }
  for (std::size_t i = 0; i < found.gl_pathc; ++i)
    Add(found.gl_pathv[i]);
  globfree(&found);
  return true;
}

bool CdnPackFile::Write(const std::string& archivePath, bool compressed) {
  CdnOutputStream archive;
  if (!archive.Open(archivePath, compressed)) return false;
  bool result = true;
  bool broken = false;  // the archive is inconsistent: no end block
  for (const std::string& path : m_files) {
    CdnInputStream file;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) continue;
    if (!file.Open(path, false)) continue;

    const std::string name = BaseName(path);
    const std::int64_t size = info.st_size;
    if (name.size() >= kNameField || size > kMaxEntrySize) {
      result = false;
      continue;
    }
    Block header{};
    std::memcpy(header.data(), name.data(), name.size());
    std::snprintf(reinterpret_cast<char*>(&header[kSizeOffset]), kSizeField, "%11llo",
                  static_cast<unsigned long long>(size));
    // Names with many bytes above 127 make the signed sum negative, which the
    // field cannot hold; the unsigned sum, which tar readers accept as well,
    // is written then.
    const int signedSum = PackHeaderChecksum(header);
    const int checksum = signedSum >= 0 ? signedSum : UnsignedChecksum(header);
    std::snprintf(reinterpret_cast<char*>(&header[kChecksumOffset]), kChecksumField, "%6o ",
                  static_cast<unsigned>(checksum) & 0777777u);
    if (!archive.Write(header.data(), header.size())) {
      result = false;
      broken = true;
      break;
    }
    // A file that cannot be read whole leaves the archive inconsistent, so
    // packing stops there.
    bool fileOk = true;
    for (std::int64_t remaining = size; remaining > 0 && fileOk;) {
      Block block{};
      const std::size_t chunk =
          remaining > static_cast<std::int64_t>(kBlockSize) ? kBlockSize : static_cast<std::size_t>(remaining);
      fileOk = file.ReadExactly(block.data(), chunk) == 1 && archive.Write(block.data(), kBlockSize);
      remaining -= static_cast<std::int64_t>(chunk);
    }
    if (!fileOk) {
      result = false;
      broken = true;
      break;
    }
  }
  if (!broken) {
    const Block end{};
    result = archive.Write(end.data(), end.size()) && result;
  }
  return archive.Close() && result;
}

bool CdnPackFile::Extract(const std::string& archivePath, const std::string& folder, bool compressed, bool record) {
  CdnInputStream archive;
  if (!archive.Open(archivePath, compressed)) return false;
  for (;;) {
    Block header{};
    // No data left for a header ends the archive as its end block does; a
    // header cut in the middle is damage.
    const int read = archive.ReadExactly(header.data(), header.size());
    if (read == 0) break;
    if (read != 1) return false;
    if (IsZeroBlock(header)) break;

    const int stored = static_cast<int>(ParseOctalField(&header[kChecksumOffset], kChecksumField));
    if (stored != PackHeaderChecksum(header) && stored != UnsignedChecksum(header)) return false;
    const std::int64_t size = ParseOctalField(&header[kSizeOffset], kSizeField);
    if (size < 0) return false;
    const std::string name(reinterpret_cast<const char*>(header.data()),
                           strnlen(reinterpret_cast<const char*>(header.data()), kNameField));
    if (!IsRegularFileEntry(header) || HasPrefix(header) || !IsSafeEntryName(name)) return false;

    const std::string target = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    EntryWriter writer;
    if (!writer.Open(target)) return false;
    for (std::int64_t remaining = size; remaining > 0;) {
      Block block{};
      if (archive.ReadExactly(block.data(), block.size()) != 1) return false;
      const std::size_t chunk =
          remaining > static_cast<std::int64_t>(kBlockSize) ? kBlockSize : static_cast<std::size_t>(remaining);
      if (!writer.Write(block.data(), chunk)) return false;
      remaining -= static_cast<std::int64_t>(chunk);
    }
    if (!writer.Commit()) return false;
    if (record) m_files.push_back(target);
  }
  if (compressed) {
    // Read to the end so that a damaged gzip stream is noticed by its check.
    char rest[4096];
    std::int64_t n;
    while ((n = archive.Read(rest, sizeof rest)) > 0) {}
    if (n < 0) return false;
  }
  return true;
}
