#include "webpanel/CjsDownloadFile.h"

#include "framework/CdnSharedFolderLink.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace zp {
inline namespace webpanel {

bool CjsWriteDownload(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty() || IsOthersLinkInSharedFolder(QFile::encodeName(path).toStdString())) return false;
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace webpanel
}  // namespace zp
