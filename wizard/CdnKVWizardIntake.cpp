// Photo intake of the capture wizard: the photo limit, the photo dialog,
// drag and drop onto the window, command-line photos, the page change and
// the "Organize Photos" toggle.
#include "wizard/CdnKVWizard.h"

#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcWorkingFolder.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnDialogOwner.h"
#include "webpanel/Analytics.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace zp {
inline namespace wizard {

namespace {

int CaptureShotCount() {
  CfcApp* window = GetMainWindow();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  return db ? db->GetShotIterator().Count() : 0;
}

bool CaptureHasDocument() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() && !window->GetKernel()->GetDocumentName().IsEmpty();
}

}  // namespace

bool CdnKVWizard::ChooseCaptureFolder(const QString& photoFolder) {
  QString problem = ResultFolderProblem(photoFolder + QStringLiteral("/capture.3dp"));
  if (problem.isEmpty()) return true;
  const auto remember = [&photoFolder](const QString& chosen) {
    auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
    settings->beginGroup(QStringLiteral("KVWizard"));
    QVariantMap folders = settings->value(QStringLiteral("captureFolders")).toMap();
    if (chosen.isEmpty())
      folders.remove(QDir::cleanPath(photoFolder));
    else
      folders.insert(QDir::cleanPath(photoFolder), QDir::cleanPath(chosen));
    settings->setValue(QStringLiteral("captureFolders"), folders);
  };
  QString shown = photoFolder;
  for (;;) {
    QMessageBox box(QMessageBox::Warning, tr("Add Photos"),
                    tr("The folder\n%1\ncannot be written (%2): the computed capture cannot go beside these "
                       "photos.\n\nChoose the folder the capture goes into.")
                        .arg(QDir::toNativeSeparators(shown), problem),
                    QMessageBox::NoButton, this);
    QPushButton* choose = box.addButton(tr("Choose Folder..."), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(choose);
    box.exec();
    // The chooser starts in the folder where the user's captures go, never
    // in the photos' folder, which cannot take the capture.
    const QString chosen =
        box.clickedButton() != choose
            ? QString()
            : QFileDialog::getExistingDirectory(this, tr("Folder of the Capture"),
                                                CfcWorkingFolder::UsersCapturesFolder(),
                                                QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) {
      // Declined: no folder of an earlier choice takes the capture quietly;
      // the choice comes again at Create Project, on the photos page.
      remember(QString());
      m_ui.m_pMainStackedWidget->setCurrentIndex(1);
      return false;
    }
    shown = chosen;
    problem = ResultFolderProblem(chosen + QStringLiteral("/capture.3dp"));
    if (problem.isEmpty()) {
      SetDefaultFolder(QStringLiteral("Captures"), chosen);
      remember(chosen);
      return true;
    }
  }
}

int CdnKVWizard::ReadPhotoLimit() {
  auto limits = OpenClientSettings(QStringLiteral("ADT_LIMITS"));
  limits->beginGroup(QStringLiteral("Settings"));
  if (!limits->contains(QStringLiteral("MaxNumberPhotos"))) return kDefaultPhotoLimit;
  return limits->value(QStringLiteral("MaxNumberPhotos"), kDefaultPhotoLimit).toInt();
}

QString CdnKVWizard::DroppedPath(const QUrl& url) {
  // A file URL becomes the platform's path (cutting "file:///" would lose
  // the root of an absolute path); anything else keeps its text.
  return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

bool CdnKVWizard::IsProjectFile(const QString& path) {
  return path.endsWith(QLatin1String(".dni"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String(".3dp"), Qt::CaseInsensitive);
}

bool CdnKVWizard::AddPhotos(const QStringList& paths) {
  bool result = false;
  // An abandoned local job must not stop the user's next import.
  m_aborted = false;
  if (!paths.isEmpty()) {
    m_ui.m_pMainStackedWidget->setCurrentIndex(1);
    // The page shows the photos it holds while the ones added are read (and
    // refused ones are said), not the form's placeholder count.
    UpdatePhotoCountLink(CaptureShotCount());
    QApplication::processEvents();
    SetDefaultFolder(QStringLiteral("Projects"), GetDefaultFolder(QStringLiteral("Images")));
    const int total = CaptureShotCount() + static_cast<int>(paths.size());
    const int limit = ReadPhotoLimit();
    if (total > limit) {
      QMessageBox::warning(
          GetMainWindow(), tr("Add Photos"),
          tr("You have selected more than %1 photos. Maximum allowed number of photos is %2.").arg(limit).arg(limit));
      return false;
    }
    // A new capture goes beside its photos: a folder of theirs that cannot
    // be written is said now, and the user chooses where the capture goes.
    if (CaptureShotCount() == 0 && !CaptureHasDocument()) {
      // A new capture: the folder made for the one before is not its.
      m_ownCaptureFolder.clear();
      m_ownCaptureFolderMade = false;
      ChooseCaptureFolder(QFileInfo(paths[0]).absolutePath());
    }
    m_board->ImportPhotos(paths, true);
    result = true;
  }
  const int count = CaptureShotCount();
  if (count > 2) m_ui.m_pBLaunchStitch->setEnabled(true);
  UpdatePhotoCountLink(count);
  return result;
}

bool CdnKVWizard::on_m_pBLoad_clicked() {
  CfcApp* window = GetMainWindow();
  const QString filter = window ? window->GetImageFileFilter() : QString();
  const QStringList files = GetOpenFileNamesWithDefault(this, tr("Select Photos"), QStringLiteral("Images"), QString(),
                                                        filter, nullptr, QFileDialog::DontUseNativeDialog);
  if (window && window->GetJsInterop() && window->GetJsInterop()->IsAnalyticsAllowed())
    QtAnalytics::GetInstance()->LogEvent("app.command", "AddMorePhotos", "", false);
  return AddPhotos(files);
}

void CdnKVWizard::AddCommandLinePhotos(const QStringList& paths) {
  MakeDefaultCaptureName();
  // A list refused whole (more photos than the limit, said by its box)
  // starts no submission, whose box would speak of photos never given: the
  // start page comes back, as after a refused choice of photos.
  if (!AddPhotos(paths)) {
    if (CaptureShotCount() == 0) m_ui.m_pMainStackedWidget->setCurrentIndex(0);
    return;
  }
  // The photos the program was started with are shown on the board.
  if (m_ui.m_pWidgetIG->isHidden()) {
    m_ui.m_pWidgetIG->show();
    m_board->UpdateScrollBar(true);
  }
  on_m_pBLaunchStitch_clicked();
}

bool CdnKVWizard::AcceptsDrag(const QMimeData* data) const {
  if (!data || !data->hasUrls() || data->urls().isEmpty()) return false;
  const QString first = DroppedPath(data->urls().first());
  return CdnKVPictureScene::IsImageFile(first) || IsProjectFile(first);
}

void CdnKVWizard::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrag(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CdnKVWizard::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrag(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CdnKVWizard::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls() || data->urls().isEmpty()) {
    event->ignore();
    return;
  }
  const QString first = DroppedPath(data->urls().first());
  if (CdnKVPictureScene::IsImageFile(first)) {
    QStringList photos;
    for (const QUrl& url : data->urls())
      if (const QString path = DroppedPath(url); CdnKVPictureScene::IsImageFile(path)) photos << path;
    m_board->ReleaseTextures();
    m_board->DeleteGroups();
    AddPhotos(photos);
    m_ui.m_pMainStackedWidget->setCurrentIndex(1);
    m_board->UpdateStatus();
    MakeDefaultCaptureName();
    event->acceptProposedAction();
    return;
  }
  if (IsProjectFile(first)) {
    OpenRecentProject(first);
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void CdnKVWizard::on_m_pMainStackedWidget_currentChanged(int index) {
  if (index != 1) return;
  MakeDefaultCaptureName();
  m_ui.m_pPbOrganize->setChecked(false);
  m_ui.m_pWidgetIG->hide();
}

void CdnKVWizard::on_m_pPbOrganize_clicked() {
  QProgressDialog dialog(tr("Updating Texture ... (This may take some time.)"), QString(), 0, 0, m_board);
  dialog.setWindowFlags(kCdnProgressWindowFlags);
  dialog.setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setCancelButton(nullptr);
  const bool showing = m_ui.m_pWidgetIG->isHidden();
  if (showing) m_board->SetBlankPaint(true);
  m_ui.m_pWidgetIG->setVisible(showing);
  if (showing) {
    m_board->repaint();
    dialog.show();
    QApplication::processEvents();
    m_board->SetBlankPaint(false);
    m_board->repaint();
    m_board->UpdateScrollBar(true);
  }
  dialog.close();
}

void CdnKVWizard::contextMenuEvent(QContextMenuEvent* event) {
  // Only over the photo board; the board ignores right clicks so they come here.
  if (!m_board || !m_board->isVisible() || !m_board->rect().contains(m_board->mapFrom(this, event->pos()))) {
    event->ignore();
    return;
  }
  m_board->ClearHits();
  if (m_board->Selection().empty()) return;
  QMenu menu(this);
  QAction* remove = menu.addAction(tr("Remove Selected"));
  remove->setShortcut(QKeySequence(Qt::Key_Delete));
  connect(remove, &QAction::triggered, m_board, &CdnKVPictureScene::DeleteSelected);
  menu.addSeparator();
  QAction* properties = menu.addAction(tr("Group Properties"));
  connect(properties, &QAction::triggered, m_board, &CdnKVPictureScene::ShowProperties);
  menu.exec(event->globalPos());
}

}  // namespace wizard
}  // namespace zp
