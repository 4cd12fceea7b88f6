/*
 * Writes a download through CdnReplacedFile: create, write and commit run in that order, and the
 * first failure skips the rest.
 */
#include "webpanel/CjsDownloadFile.h"

#include "framework/CdnReplacedFile.h"

#include <QtCore/QFile>

namespace zp {
inline namespace webpanel {

bool CjsWriteDownload(const QString& path, const QByteArray& bytes, QString* failure) {
  if (failure) failure->clear();
  // An empty path fails without a reason, leaving failure empty.
  if (path.isEmpty()) return false;
  CdnReplacedFile file;
  if (file.CreateAtPath(QFile::encodeName(path).toStdString(), CdnReplacedFile::Fallback::Fail) &&
      file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.Commit())
    return true;
  if (failure) *failure = QString::fromLocal8Bit(file.GetFailure().c_str());
  return false;
}

}  // namespace webpanel
}  // namespace zp
