/*
 * Creates folders and copies, compresses or decompresses whole files. The three copying functions
 * convert their paths, check whether both name the same file, and hand over to Pump, which differs
 * only in which side is gzip. Pump writes block by block into a replaced file and commits it as
 * the last step, so an early return leaves the old destination in place. Error numbers are saved
 * before any cleanup call that could change them.
 */
#include "framework/CdnFileCopy.h"

#include "framework/CdnFileStream.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // stat follows symbolic links, so both hard and symbolic links to one file match. If either path
  // is missing the answer is false, which lets a copy to a new destination go ahead.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "<path>: <reason>" into *failure (when given); false.
bool Failed(std::string* failure, const std::string& path, int errorNumber) {
  // With error number 0 there is no system reason to quote, so a general text is used.
  if (failure) *failure = path + ": " + (errorNumber ? std::strerror(errorNumber) : "input/output error");
  return false;
}

// Streams one file into another; both sides report their failures, named
// in *failure (when given). The destination is a replaced file: it changes
// only when the whole copy is written, and a failed copy leaves nothing
// beside it.
bool Pump(const std::string& source, bool sourceCompressed, const std::string& destination,
          bool destinationCompressed, std::string* failure) {
  errno = 0;
  // A folder passes stat without an error, so the cleared errno becomes EINVAL in the message.
  if (!IsRegularFile(source)) return Failed(failure, source, errno ? errno : EINVAL);
  CdnInputStream in;
  if (!in.Open(source, sourceCompressed)) return Failed(failure, source, errno);
  CdnReplacedFile target;
  const auto targetFailed = [&] {
    if (failure) *failure = target.GetFailure().empty() ? destination + ": write failed" : target.GetFailure();
    return false;
  };
  if (!target.CreateAtPath(destination)) return targetFailed();
  // Duplicated before ReleaseStream, so that the output stream has a descriptor of its own that
  // does not depend on the target's FILE.
  const int fd = ::dup(fileno(target.Get()));
  CdnOutputStream out;
  if (fd < 0 || !target.ReleaseStream() || !out.OpenFd(fd, destinationCompressed)) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    if (fd >= 0 && !out.IsOpen()) ::close(fd);
    return Failed(failure, destination, error);
  }
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    errno = 0;
    const std::int64_t n = in.Read(buffer.data(), buffer.size());
    if (n < 0) {
      const int error = errno;
      out.Close();
      return Failed(failure, source, error);
    }
    if (n == 0) break;
    if (!out.Write(buffer.data(), static_cast<std::size_t>(n))) {
      const int error = errno;
      out.Close();
      return Failed(failure, destination, error);
    }
  }
  errno = 0;
  // Buffered data and the gzip trailer may be written only at close, so its result must be known
  // before Commit replaces the destination.
  if (!out.Close()) return Failed(failure, destination, errno);
  return target.Commit() || targetFailed();
}

}  // namespace

bool CreateDirectories(const CdnString& path) {
  std::string native = CdnFsPath(NormalizeSeparators(path));
  if (native.empty()) return false;
  // The loop handles a part at each slash, so the added one makes it reach the last folder: "a/b"
  // is tried as "a/" and then "a/b/".
  if (native.back() != '/') native += '/';
  for (std::size_t slash = native.find('/'); slash != std::string::npos; slash = native.find('/', slash + 1)) {
    const std::string part = native.substr(0, slash + 1);
    struct stat info {};
    if (stat(part.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return false;
      continue;
    }
    // Another process may create the folder between stat and mkdir, so EEXIST is accepted if a
    // folder is now there.
    if (mkdir(part.c_str(), 0777) != 0 && !(errno == EEXIST && stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
      return false;
  }
  return true;
}

bool CopyFileContents(const CdnString& source, const CdnString& destination, std::string* failure) {
  // Equal text succeeds without touching the disk, even if no such file exists.
  if (source == destination) return true;
  const std::string from = CdnFsPath(source);
  const std::string to = CdnFsPath(destination);
  // Truncating the destination would destroy a source reached by another name.
  if (SameFile(from, to)) return true;
  return Pump(from, false, to, false, failure);
}

bool CanOpenFile(const CdnString& path) {
  const std::string native = CdnFsPath(path);
  // Opening a folder for reading can succeed on POSIX systems, so the kind of file is checked
  // first.
  if (!IsRegularFile(native)) return false;
  CdnInputStream in;
  return in.Open(native, false);
}

bool GzipCompressFile(const CdnString& source, const CdnString& destination) {
  const std::string from = CdnFsPath(source);
  const std::string to = CdnFsPath(destination);
  // Refused rather than reported as done, unlike a plain copy: the file would not hold the
  // compressed form asked for.
  if (SameFile(from, to)) return false;
  return Pump(from, false, to, true, nullptr);
}

bool GzipDecompressFile(const CdnString& source, const CdnString& destination) {
  const std::string from = CdnFsPath(source);
  const std::string to = CdnFsPath(destination);
  if (SameFile(from, to)) return false;
  return Pump(from, true, to, false, nullptr);
}
