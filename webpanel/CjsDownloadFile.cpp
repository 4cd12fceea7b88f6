#include "webpanel/CjsDownloadFile.h"

#include "framework/CdnReplacedFile.h"

#include <QtCore/QFile>

namespace zp {
inline namespace webpanel {

bool CjsWriteDownload(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty()) return false;
  CdnReplacedFile file;
  return file.CreateAtPath(QFile::encodeName(path).toStdString(), CdnReplacedFile::Fallback::Fail) &&
         file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.Commit();
}

}  // namespace webpanel
}  // namespace zp
