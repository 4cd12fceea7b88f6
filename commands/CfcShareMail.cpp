/*
 * Builds the texts for sharing a stored project by e-mail. The storage key and the download link
 * are both made from the record's folder and the open document's file name, so they must change
 * together to name the same file. The link is then placed in the body of the mailto address.
 */
#include "commands/CfcShareMail.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrlQuery>

namespace zp {
inline namespace commands {

namespace {
// Drive and folder with the trailing separator; empty without a folder.
QString StoredFolderPart(const QString& name) {
  // Either separator may come last; a missing one counts as -1, so without both the part is empty.
  // "a/b/old.x" gives "a/b/".
  const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  return slash < 0 ? QString() : name.left(slash + 1);
}
}  // namespace

QString ProjectStorageKey(const QString& outFilename, const QString& documentName) {
  if (outFilename.isEmpty()) return QString();
  return StoredFolderPart(outFilename) + QFileInfo(documentName).fileName();
}

QString ProjectDownloadLink(const QString& storageHost, const QString& serviceStorageHost, const QString& configSuffix,
                            const QString& outFilename, const QString& documentName) {
  if (outFilename.isEmpty()) return QString();
  QString text = QStringLiteral("<https://") + storageHost + QLatin1Char('/');
  if (storageHost != serviceStorageHost) text += serviceStorageHost + configSuffix + QLatin1Char('/');
  text += StoredFolderPart(outFilename);
  text += QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(documentName).fileName()));
  text += QLatin1Char('>');
  return text;
}

QUrl ShareMailUrl(const QString& link, const QString& updateLink) {
  const QString body = QStringLiteral("Hi,\n\nI") + QChar(0x2019) +
                       QStringLiteral(
                           "d like to share my Zelvo Pindle project with you!\n\nHere is a link to "
                           "download the project: ") +
                       link +
                       QStringLiteral(
                           "\n\nZelvo Pindle is a free application from Brinmark which lets you turn "
                           "photographs into 3D models. You can get your own copy here: ") +
                       updateLink + QLatin1Char('\n');
  // Encoding each value beforehand keeps an "&" in a link from ending the body early. A "%20"
  // already in the link becomes "%2520", so the mail shows "%20" again after decoding.
  const auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  QUrlQuery query;
  query.setQueryItems(
      {{QStringLiteral("subject"), encode(QStringLiteral("Zelvo Pindle"))}, {QStringLiteral("body"), encode(body)}});
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

}  // namespace commands
}  // namespace zp
