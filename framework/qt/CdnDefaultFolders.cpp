/*
 * Remembers in the user settings, per folder id, the folder last used in a file dialog and starts
 * the next dialog there. The file dialogs take both their start folder and the id to store under
 * from StartFolder, while the directory chooser does its own lookup and stores under its own id. A
 * cancelled dialog leaves the settings unchanged.
 */
#include "framework/qt/CdnDefaultFolders.h"

#include "framework/CdnPath.h"
#include "framework/CdnSettingsFile.h"
#include "framework/qt/CdnApplication.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <memory>

namespace {
// Callers that pass an empty id share one common entry.
QString Key(const QString& folderId) { return folderId.isEmpty() ? QStringLiteral("defaultPathID") : folderId; }

// Opened anew for each read or write. The callers' temporary dies at the end of its statement, and
// QSettings writes pending changes when destroyed, so the next lookup finds them.
std::unique_ptr<QSettings> FolderSettings() {
  return OpenUserSettings(CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_FOLDER"));
}

// Drive and folder of a chosen file, as stored.
QString FolderOfFile(const QString& file) {
  // "/a/b/c.jpg" is stored as "/a/b/".
  CdnString drive, folder;
  SplitPath(CdnString(file), &drive, &folder, nullptr, nullptr);
  return (drive + folder).ToQString();
}

// Start folder and the id to store under (steps 1 and 2, and 3 when the
// pictures folder is wanted).
QString StartFolder(const QString& folderId, const QString& fallbackId, bool pictures, QString& storeId) {
  // The id whose folder is used is also the one updated. If folderId has no entry and fallbackId
  // holds "/x/", the dialog starts in "/x/" and the choice goes under fallbackId; if neither has
  // one, it goes under folderId.
  storeId = folderId;
  QString start = GetDefaultFolder(folderId);
  if (!start.isEmpty()) return start;
  start = GetDefaultFolder(fallbackId);
  if (!start.isEmpty()) {
    storeId = fallbackId;
    return start;
  }
  // The start stays empty here, which leaves the choice of folder to Qt.
  if (!pictures) return start;
  // A pictures folder the user does not have would be taken by the dialog
  // for a file name in its parent: the home folder then.
  start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // An empty location fails isDir too and gives the home folder.
  return QFileInfo(start).isDir() ? start : QDir::homePath();
}
}  // namespace

// An id never stored gives an empty string, which the callers take as no default.
QString GetDefaultFolder(const QString& folderId) { return FolderSettings()->value(Key(folderId)).toString(); }

void SetDefaultFolder(const QString& folderId, const QString& folder) {
  FolderSettings()->setValue(Key(folderId), folder);
}

QString GetExistingDirectoryWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                        const QString& fallbackId, QFileDialog::Options options) {
  QString start = GetDefaultFolder(folderId);
  if (start.isEmpty()) start = GetDefaultFolder(fallbackId);
  const QString chosen = QFileDialog::getExistingDirectory(parent, caption, start, options);
  // Unlike the file dialogs, this stores under folderId even when the start came from fallbackId,
  // so the fallback entry is only read.
  if (!chosen.isEmpty()) SetDefaultFolder(folderId, chosen);
  return chosen;
}

namespace {
using SingleFileDialog = QString (*)(QWidget*, const QString&, const QString&, const QString&, QString*,
                                     QFileDialog::Options);

// Qt's open and save functions share one signature, so a pointer to either serves here and the
// lookup and storing exist once.
QString RunSingleFileDialog(SingleFileDialog dialog, bool pictures, QWidget* parent, const QString& caption,
                            const QString& folderId, const QString& fallbackId, const QString& filter,
                            QString* selectedFilter, QFileDialog::Options options) {
  QString storeId;
  const QString start = StartFolder(folderId, fallbackId, pictures, storeId);
  const QString chosen = dialog(parent, caption, start, filter, selectedFilter, options);
  if (!chosen.isEmpty()) SetDefaultFolder(storeId, FolderOfFile(chosen));
  return chosen;
}
}  // namespace

QString GetOpenFileNameWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                   const QString& fallbackId, const QString& filter, QString* selectedFilter,
                                   QFileDialog::Options options) {
  return RunSingleFileDialog(&QFileDialog::getOpenFileName, true, parent, caption, folderId, fallbackId, filter,
                             selectedFilter, options);
}

QString GetSaveFileNameWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                   const QString& fallbackId, const QString& filter, QString* selectedFilter,
                                   QFileDialog::Options options) {
  // No pictures folder is wanted for saving, so without a stored folder the start is empty.
  return RunSingleFileDialog(&QFileDialog::getSaveFileName, false, parent, caption, folderId, fallbackId, filter,
                             selectedFilter, options);
}

QStringList GetOpenFileNamesWithDefault(QWidget* parent, const QString& caption, const QString& folderId,
                                        const QString& fallbackId, const QString& filter, QString* selectedFilter,
                                        QFileDialog::Options options) {
  QString storeId;
  const QString start = StartFolder(folderId, fallbackId, true, storeId);
  // Built as an object, since the static Qt function gives no access to the entry filter changed
  // below.
  QFileDialog dialog(parent, caption, start, filter);
  dialog.setOptions(options);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Named pipes, sockets and devices are listed too: one of them chosen
  // beside listed files would otherwise be dropped without a word, while
  // the caller's reader says why it refuses it.
  dialog.setFilter(dialog.filter() | QDir::System);
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  QStringList chosen;
  if (dialog.exec() == QDialog::Accepted) {
    chosen = dialog.selectedFiles();
    // Written back only on acceptance; after a cancel the caller's filter is unchanged.
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
  }
  // Each file stores under the same id, so the last file's folder remains. After a cancel the list
  // is empty and nothing is stored.
  for (const QString& file : chosen)
    SetDefaultFolder(storeId, FolderOfFile(file));
  return chosen;
}
