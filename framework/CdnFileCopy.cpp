#include "framework/CdnFileCopy.h"

#include "framework/CdnFileStream.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Streams one file into another; both sides report their failures. The
// destination is a replaced file: it changes only when the whole copy is
// written, and a failed copy leaves nothing beside it.
bool Pump(const std::string& source, bool sourceCompressed, const std::string& destination,
          bool destinationCompressed) {
  if (!IsRegularFile(source)) return false;
  CdnInputStream in;
  if (!in.Open(source, sourceCompressed)) return false;
  CdnReplacedFile target;
  if (!target.CreateAtPath(destination)) return false;
  const int fd = ::dup(fileno(target.Get()));
  CdnOutputStream out;
  if (fd < 0 || !target.ReleaseStream() || !out.OpenFd(fd, destinationCompressed)) {
    if (fd >= 0 && !out.IsOpen()) ::close(fd);
    return false;
  }
  std::vector<char> buffer(kCopyBlock);
  bool ok = true;
  for (;;) {
    const std::int64_t n = in.Read(buffer.data(), buffer.size());
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!out.Write(buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  return out.Close() && ok && target.Commit();
}

}  // namespace

bool CreateDirectories(const CdnString& path) {
  std::string native = CdnFsPath(NormalizeSeparators(path));
  if (native.empty()) return false;
  if (native.back() != '/') native += '/';
  for (std::size_t slash = native.find('/'); slash != std::string::npos; slash = native.find('/', slash + 1)) {
    const std::string part = native.substr(0, slash + 1);
    struct stat info {};
    if (stat(part.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return false;
      continue;
    }
    if (mkdir(part.c_str(), 0777) != 0 && !(errno == EEXIST && stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      return false;
  }
  return true;
}

bool CopyFileContents(const CdnString& source, const CdnString& destination) {
  if (source == destination) return true;
  const std::string from = CdnFsPath(source);
  const std::string to = CdnFsPath(destination);
  // Truncating the destination would destroy a source reached by another name.
  if (SameFile(from, to)) return true;
  return Pump(from, false, to, false);
}

bool CanOpenFile(const CdnString& path) {
  const std::string native = CdnFsPath(path);
  if (!IsRegularFile(native)) return false;
  CdnInputStream in;
  return in.Open(native, false);
}

bool GzipCompressFile(const CdnString& source, const CdnString& destination) {
  const std::string from = CdnFsPath(source);
  const std::string to = CdnFsPath(destination);
  if (SameFile(from, to)) return false;
  return Pump(from, false, to, true);
}

bool GzipDecompressFile(const CdnString& source, const CdnString& destination) {
  const std::string from = CdnFsPath(source);
  const std::string to = CdnFsPath(destination);
  if (SameFile(from, to)) return false;
  return Pump(from, true, to, false);
}
