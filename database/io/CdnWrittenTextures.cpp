/*
 * Keeps a list of file digests in each folder, so that a later save can tell a file it wrote from
 * one changed or put there since. Recording hashes the file, reads the whole record into a map,
 * sets one entry and writes the map back; the query and the cleanup hash the file again and
 * compare. Nothing is held in memory between calls, so a file must have its final bytes before it
 * is recorded.
 */
#include "database/io/CdnWrittenTextures.h"

#include "framework/CdnReplacedFile.h"

#include <QtCore/QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

const char kWrittenTexturesRecord[] = ".dn-textures";

namespace {

// A plain file name of the folder, not the record itself.
bool IsRecordableName(const std::string& name) {
  // A newline would split an entry in two and a slash would let a name lead out of the folder, so
  // both are refused when writing and when reading.
  return !name.empty() && name != "." && name != ".." && name != kWrittenTexturesRecord &&
         name.find_first_of("/\n") == std::string::npos;
}

// The digest of a regular file of the user's, opened without following a
// link; empty for anything else.
std::string DigestOf(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO at that name; the S_ISREG test then rejects
  // it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char buffer[65536];
  ssize_t n = 0;
  while (ok && (n = ::read(fd, buffer, sizeof buffer)) > 0)
    hash.addData(QByteArrayView(buffer, n));
  ::close(fd);
  // A full read ends with n at 0 and a failed one with n at -1, so the digest of half a file is
  // not returned. An empty file does get a digest.
  if (!ok || n != 0) return std::string();
  return hash.result().toHex().toStdString();
}

// The record's entries: name -> digest. Only the user's own record, of a
// sensible size, is read; lines of another form (an earlier version's) are
// passed over.
std::map<std::string, std::string> ReadRecord(const std::string& folder) {
  std::map<std::string, std::string> written;
  const int fd = ::open((folder + "/" + kWrittenTexturesRecord).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return written;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size < (1 << 22)) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    // The first character that is not a lowercase hex digit must be the space at index 64. The
    // shortest entry has 66 characters: 64 digits, the space and a one-letter name.
    if (line.size() < 66 || line[64] != ' ' || line.find_first_not_of("0123456789abcdef") != 64) continue;
    const std::string name = line.substr(65);
    if (IsRecordableName(name)) written[name] = line.substr(0, 64);
  }
  return written;
}

// Replaces the record (removed when nothing is recorded); false when it
// could not be written.
bool WriteRecord(const std::string& folder, const std::map<std::string, std::string>& written) {
  const std::string path = folder + "/" + kWrittenTexturesRecord;
  // A record that is already absent counts as removed.
  if (written.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  std::string text;
  for (const auto& [name, digest] : written)
    text += digest + " " + name + "\n";
  CdnReplacedFile out;
  if (!out.CreateAtPath(path, CdnReplacedFile::Fallback::Fail, CdnReplacedFile::AtLink::Replace)) return false;
  return out.Write(text.data(), text.size()) && out.Commit();
}

}  // namespace

bool RecordWrittenTexture(const std::string& folder, const std::string& name) {
  if (!IsRecordableName(name)) return false;
  const std::string digest = DigestOf(folder + "/" + name);
  if (digest.empty()) return false;
  std::map<std::string, std::string> written = ReadRecord(folder);
  written[name] = digest;
  return WriteRecord(folder, written);
}

bool IsWrittenTexture(const std::string& folder, const std::string& name) {
  if (!IsRecordableName(name)) return false;
  const std::map<std::string, std::string> recorded = ReadRecord(folder);
  const auto entry = recorded.find(name);
  // A missing or unreadable file gives an empty digest, which cannot equal a recorded one of 64
  // digits.
  return entry != recorded.end() && DigestOf(folder + "/" + name) == entry->second;
}

int RemoveUnusedWrittenTextures(const std::string& folder, const std::set<std::string>& used) {
  const std::map<std::string, std::string> recorded = ReadRecord(folder);
  if (recorded.empty()) return 0;
  std::map<std::string, std::string> kept;
  int removed = 0;
  for (const auto& [name, digest] : recorded) {
    const std::string path = folder + "/" + name;
    // Skipping the entry also drops it from the record, so a changed file is not considered again.
    if (DigestOf(path) != digest) continue;  // gone, or no longer the program's bytes
    if (used.count(name)) {
      kept[name] = digest;
    } else if (::unlink(path.c_str()) == 0) {
      ++removed;
    } else {
      // A file that could not be unlinked stays recorded, so a later call can try again.
      kept[name] = digest;
    }
  }
  WriteRecord(folder, kept);
  return removed;
}
