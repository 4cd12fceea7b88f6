/*
 * Serves the web page's requests from the editor window's kernel and database and passes project
 * and shot changes back to the page's bridge. Requests look up the window, kernel and database at
 * call time and yield an empty or false result, or do nothing, where one is missing; opening a
 * project goes to the shared command handler instead. In the other direction the constructor's
 * subscriptions lead to OnNotify, which forwards database events at once and folds shot events
 * into one deferred call. It stays silent once the bridge is gone or has another host.
 */
#include "editor/CfcJsInteropHost.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/IfcDocumentCommands.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "kernel/main/CshotNotifiers.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

namespace zp {
inline namespace editor {

CfcJsInteropHost::CfcJsInteropHost(CfcApp* window) : m_window(window) {
  m_bridge = window ? window->GetJsInterop() : nullptr;
  if (m_bridge) m_bridge->SetHost(this);
  // A database sub-id added here also needs its branch in OnNotify, while any shot sub-id already
  // counts there as a capture change.
  Subscribe(kDatabaseNotification, DatabaseEmptied);
  Subscribe(kDatabaseNotification, DatabaseLoaded);
  Subscribe(kDatabaseNotification, DatabaseNameChanged);
  Subscribe(CdnShotNotifier::kType, CdnShotNotifier::AddShot);
  Subscribe(CdnShotNotifier::kType, CdnShotNotifier::ReleaseShot);
}

CfcJsInteropHost::~CfcJsInteropHost() {
  // Another host may have been installed on the same bridge since then; that one must stay.
  if (m_bridge && m_bridge->GetHost() == this) m_bridge->SetHost(nullptr);
}

// Looked up at each call and not kept, so a request sees the database that is current at that
// moment.
CdnDatabase* CfcJsInteropHost::Database() const {
  CfcEditorKernel* kernel = m_window ? m_window->GetKernel() : nullptr;
  return kernel ? kernel->Database() : nullptr;
}

CsgCompactMesh* CfcJsInteropHost::SceneMesh() const {
  CdnDatabase* database = Database();
  if (!database) return nullptr;
  // The first mesh in iteration order wins; further ones are not looked at.
  for (CdnMapIterator<CdnEntity*> it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current())) return mesh;
  return nullptr;
}

QStringList CfcJsInteropHost::ShotThumbnailPaths(int maxCount) {
  QStringList paths;
  CdnDatabase* database = Database();
  CdnThumbnailStore* store = m_window ? m_window->GetThumbnailStore() : nullptr;
  if (!database || !store) return paths;
  Cfc3DView* view = m_window->GetView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  for (CdnMapIterator<CdnShot*> it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
    // Tested before any work on the shot, so no thumbnail is made past the limit. A negative
    // maxCount means no limit, 0 gives an empty list, and null shots do not count.
    if (maxCount >= 0 && paths.size() >= maxCount) break;
    CdnShot* shot = it.Current();
    if (!shot) continue;
    const QString path = store->GetPath(*shot).ToQString();
    // A thumbnail file missing on disk (the board and the strip write one
    // when they show its photo) is made here, from the image in memory or
    // from the photo: the page reads each file once.
    if (!path.isEmpty() && !QFileInfo::exists(path)) {
      if (CdnImage* cached = store->GetImage(*shot))
        CdnThumbnailStore::WriteFile(*cached, CdnString(path));
      else if (strip)
        strip->GetShotThumbnailImage(shot);
    }
    // Added even when it is empty or no file could be made, so the entries stay in step with the
    // non-null shots; an entry is no promise that its file exists.
    paths << path;
  }
  return paths;
}

bool CfcJsInteropHost::SaveProject(const QString& path) {
  CfcEditorKernel* kernel = m_window ? m_window->GetKernel() : nullptr;
  CdnDatabase* database = Database();
  if (!kernel || !database || path.isEmpty()) return false;
  const QString name = QFileInfo(path).fileName();
  // Only the file name is tested; the folders may contain these characters.
  if (name.contains(QLatin1Char('+')) || name.contains(QLatin1Char('%')) || name.contains(QLatin1Char('#'))) {
    QMessageBox::warning(m_window, QCoreApplication::translate("FCUI", "Invalid name"),
                         QCoreApplication::translate("FCUI",
                                                     "Tave Lore names containing '+','%','#' are invalid.\n\n"
                                                     "Please use another file name."));
    return false;
  }
  QString target = path;
  // Only the last suffix counts: house.v2 is written as house.v2.3dp, so the file can lie under
  // another name than the path passed in.
  if (QFileInfo(target).suffix() != u"3dp") target += QStringLiteral(".3dp");
  // A copy for the gallery: the user's project keeps its file, name and
  // unsaved changes, and no save is announced. The copy leaves the computer:
  // its root names the file only, none of the user's folders.
  const CdnString recorded = database->GetRecordedPath();
  database->SetRecordedPath(CdnString(QFileInfo(target).fileName()));
  CdnString text;
  const bool written = kernel->Main().WriteCopy(CdnString(target), -65, &text);
  // Restored before the outcome is looked at, so a failed write also leaves the open project with
  // its own path.
  database->SetRecordedPath(recorded);
  return written && QFileInfo::exists(target);
}

void CfcJsInteropHost::OnNotify(CdnNotifier* notifier) {
  if (!notifier) return;
  if (notifier->GetType() == CdnShotNotifier::kType) {
    // One pending call covers the changes that follow it: of 200 shot notifications in a row the
    // first sets the flag and the other 199 return here.
    if (m_captureChangePending || !m_bridge || m_bridge->GetHost() != this) return;
    m_captureChangePending = true;
    QTimer::singleShot(0, &m_pending, [this] {
      // Cleared before the call, so a shot change raised while CaptureChanged runs schedules a
      // further one. The bridge and its host are tested again because either may have changed
      // since the timer was set.
      m_captureChangePending = false;
      if (m_bridge && m_bridge->GetHost() == this) m_bridge->CaptureChanged();
    });
    return;
  }
  if (notifier->GetType() != kDatabaseNotification) return;
  const std::int32_t sub = notifier->GetSubId();
  if (!m_bridge || m_bridge->GetHost() != this) return;
  if (sub == DatabaseEmptied || sub == DatabaseLoaded)
    m_bridge->ProjectChanged();
  else if (sub == DatabaseNameChanged)
    m_bridge->ProjectRenamed();
}

void CfcJsInteropHost::OpenProject(const QString& path) {
  if (IfcDocumentCommands* commands = IfcDocumentCommands::Get())
    commands->OpenProject(CdnString(path), true, false);
  else
    qWarning("CfcJsInteropHost: no command handler; %s not opened", qPrintable(path));
}

QString CfcJsInteropHost::ChooseProjectSaveFile(const QString& caption) {
  return GetSaveFileNameWithDefault(m_window, caption, QStringLiteral("Projects"), QString(),
                                    m_window ? m_window->GetProjectFileFilter() : QString(), nullptr,
                                    QFileDialog::Options());
}

QString CfcJsInteropHost::GetDownloadId() {
  const CdnDatabase* database = Database();
  return database ? database->GetDownloadId().ToQString() : QString();
}

void CfcJsInteropHost::SetDownloadId(const QString& assetId) {
  if (CdnDatabase* database = Database()) database->SetDownloadId(CdnString(assetId));
}

QString CfcJsInteropHost::GetResultFolder() {
  const CdnDatabase* database = Database();
  return database ? database->GetResultFolder().ToQString() : QString();
}

bool CfcJsInteropHost::ExportSceneMeshObj(const QString& path) {
  CsgCompactMesh* mesh = SceneMesh();
  return mesh && mesh->ExportObj(CdnString(path), true, true);
}

}  // namespace editor
}  // namespace zp
