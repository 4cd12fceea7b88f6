// Crash-safe file writing and the reduction of outside names to file names.
//
// CdnSafeFileWriter writes a file so that the target is never seen half
// written: a stream (plain or gzip) over the framework's CdnReplacedFile,
// whose temporary file is synced and renamed over the target only when
// everything was written. Until Commit the target is untouched; a writer
// that fails or is destroyed without Commit removes its temporary file. A
// link at the target is followed; a target that is no regular file (a
// device, a pipe) is refused.
//
// Usage: Open(target), write to Stream() (or Write), then Commit(). Finish
// closes the temporary file without renaming it, so that it can be read
// (GetTempPath) before Commit or Abandon.
#pragma once

#include "framework/CdnFileStream.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnString.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace zp {
inline namespace database {

class CdnSafeFileWriter {
public:
  CdnSafeFileWriter();
  ~CdnSafeFileWriter();
  CdnSafeFileWriter(const CdnSafeFileWriter&) = delete;
  CdnSafeFileWriter& operator=(const CdnSafeFileWriter&) = delete;

  // Creates the temporary file beside the target (mode 0666 less the umask,
  // like a plain new file). With compressed set, everything written is
  // gzip-compressed (level 9, default strategy). False when the file cannot
  // be made.
  bool Open(const CdnString& target, bool compressed = false);
  // A binary stream over the temporary file; writes after a failure are
  // dropped and the failure is kept for Finish and Commit.
  std::ostream& Stream();
  bool Write(const void* data, std::size_t size);
  // Flushes and closes the temporary file; false (and the temporary
  // removed) when any write failed.
  bool Finish();
  // Finish when still open, then syncs the temporary file and renames it
  // over the target. False, with the temporary removed and the target
  // unchanged, on failure.
  bool Commit();
  // Closes and removes the temporary file; the target is unchanged.
  void Abandon();

  const CdnString& GetTarget() const { return m_target; }
  // "<target>: <reason>" for the first failure since Open; empty while
  // nothing failed.
  const std::string& GetFailure() const { return m_file.GetFailure(); }
  // Empty while no temporary file exists.
  const CdnString& GetTempPath() const { return m_tempPath; }

private:
  class Buffer;
  CdnReplacedFile m_file;
  CdnOutputStream m_output;
  std::unique_ptr<Buffer> m_buffer;
  std::unique_ptr<std::ostream> m_stream;
  CdnString m_target;
  CdnString m_tempPath;
};

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const CdnString& path, std::string& out);
// Copies a file onto the target through a CdnSafeFileWriter; true at once
// when both paths are the same text.
bool SafeCopyFile(const CdnString& source, const CdnString& target);
// Compresses a file (gzip level 9) onto the target through a writer;
// failure (optional) receives "<target>: <reason>" when the writer failed.
bool SafeGzipFile(const CdnString& source, const CdnString& target, std::string* failure = nullptr);

// A name from outside input (a material name, a reference id read from a
// document) reduced to one file-name component: the part after the last
// separator ("/" or "\"), with ":" and control characters replaced by "_".
// An empty result, "." and ".." give the fallback.
CdnString ToFileNameComponent(const CdnString& name, const CdnString& fallback);

}  // namespace database
}  // namespace zp
