/*
 * Supplies the refusing defaults for writing in pieces and the shared step that turns a failed
 * write into a stored reason.
 */
#include "imaging/files/writers/CdnImageSaver.h"

#include "framework/CdnReplacedFile.h"

#include <cerrno>

namespace zp {
inline namespace imaging {

bool CdnImageSaver::Begin(int, int, int, const CdnString&) { return false; }

bool CdnImageSaver::WriteRows(const CdnImage*, int, const CdnRect*) { return false; }

bool CdnImageSaver::End() { return false; }

bool CdnImageSaver::FailedWriting(CdnReplacedFile& out) {
  // Read first, before another call can change it; zero becomes EIO.
  const int error = errno;
  out.Fail(error ? error : EIO);
  failure = out.GetFailure();
  return false;
}

}  // namespace imaging
}  // namespace zp
