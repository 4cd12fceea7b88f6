// Writing a downloaded file at the name the user or the program chose.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace zp {
inline namespace webpanel {

// Writes the bytes beside the path and renames them over it once whole, so
// a failed write keeps the file that was there. A link at the path of a user
// other than this one and root is refused, wherever its folder is: writing
// through it would put the download into whatever file of ours it names. The
// user's own links are followed. A failure's reason ("<path>: <reason>") goes
// to failure when given.
bool CjsWriteDownload(const QString& path, const QByteArray& bytes, QString* failure = nullptr);

}  // namespace webpanel
}  // namespace zp
