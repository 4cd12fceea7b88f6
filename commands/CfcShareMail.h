// CfcShareMail: the texts of "share by e-mail" (command 100162): the
// download link of the stored project file and the "mailto:" address
// that invites someone to download it.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace zp {
inline namespace commands {

// The project file's storage key: the folder part of the record's
// "outFilename" (with its trailing "/", kept as it is) followed by the
// open document's file name; empty when outFilename is empty.
QString ProjectStorageKey(const QString& outFilename, const QString& documentName);

// The download link, "<https://host/[serviceHost suffix/]key>", with the
// document's file name percent-encoded (the stored folder kept as it is);
// empty when outFilename is empty.
QString ProjectDownloadLink(const QString& storageHost, const QString& serviceStorageHost, const QString& configSuffix,
                            const QString& outFilename, const QString& documentName);

// "mailto:?subject=...&body=..." with the invitation, the link and the
// update link.
QUrl ShareMailUrl(const QString& link, const QString& updateLink);

}  // namespace commands
}  // namespace zp
