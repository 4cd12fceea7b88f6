// The wizard's project handling: a new capture from the start page (and its
// resumption after sign-in), the open dialog and the recent-file buttons, the
// hand-over of a finished capture, the saved job ids, the project's default
// path and the question of the development environment.
#include "processing/CkvVexholmWebBlackBox.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CkvMsDNSA.h"
#include "framework/CdnNameWalk.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnMessageBox.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/Analytics.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QStackedWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace zp {
inline namespace wizard {

namespace {

CdnDatabase* ProjectDatabase() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
}

QString ProjectText(const char* text) { return QCoreApplication::translate("CdnKVWizard", text); }

}  // namespace

QObject* CdnKVWizard::GetProcessingClient() { return GetCloudClient(); }

bool CdnKVWizard::StartNewCapture() {
  m_signInPending = false;
  m_ownCaptureFolder.clear();
  m_ownCaptureFolderMade = false;
  m_detailsKept = false;
  m_regenerationToRepeat = false;
  m_resubmissionToRepeat = false;
  m_board->ReleaseTextures();
  m_board->DeleteGroups();
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  if (bridge && bridge->IsAnalyticsAllowed())
    QtAnalytics::GetInstance()->LogEvent("app.command", "CreateANewCapture", "", false);
  // Local processing needs no account: offline, or when the user chose it,
  // the photos are asked for at once.
  if (m_processingMode != kModeLocal && (!bridge || !bridge->IsSignedIn())) {
    m_signInPending = true;
    OpenSignIn();
    return false;
  }
  if (on_m_pBLoad_clicked()) {
    m_ui.m_pMainStackedWidget->setCurrentIndex(1);
    m_board->UpdateStatus();
    MakeDefaultCaptureName();
  } else {
    m_ui.m_pMainStackedWidget->setCurrentIndex(0);
  }
  return true;
}

bool CdnKVWizard::WaitForTheUserBefore(CfcApp* window, bool& waits, void (CdnKVWizard::*notice)()) {
  // A result shown while the user works in another program: the box would
  // take the keyboard from it. It comes once the user is back.
  if (!window->IsWaitingForTheUser() || QGuiApplication::applicationState() == Qt::ApplicationActive) return false;
  if (waits) return true;
  waits = true;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                        [this, connection, &waits, notice](Qt::ApplicationState state) {
                          if (state != Qt::ApplicationActive) return;
                          disconnect(*connection);
                          waits = false;
                          QTimer::singleShot(0, this, notice);
                        });
  return true;
}

void CdnKVWizard::ShowDraftMeshNotice() {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CsgCompactMesh* mesh = kernel ? kernel->Scene().GetCompactMesh() : nullptr;
  if (!mesh || !mesh->IsDraft() || mesh->GetTriangleCount() < 1) return;
  if (WaitForTheUserBefore(window, m_draftNoticeWaits, &CdnKVWizard::ShowDraftMeshNotice)) return;
  CkvMsDNSA box(window, QCoreApplication::translate("FCUI", "Draft Mesh"),
                QCoreApplication::translate("FCUI",
                                            "Your scene currently contains a low quality (draft) mesh. When you are "
                                            "satisfied with your scene, click \"Mesh Quality\" on the toolbar to "
                                            "generate a higher quality mesh."),
                QCoreApplication::translate("FCUI", "OK"), QString(), 2);
  box.Exec(QStringLiteral("DraftMesh"));
}

void CdnKVWizard::OnSignedIn() {
  // The notices are asked for with the member's session: a user who signs in
  // after the start reads them now, and what needs the service follows.
  if (!m_serverNoticesAllow || m_signInNeeded) {
    m_serverNoticesAllow = CheckServerNotices();
    ShowCreationState();
  }
  if (m_signInPending && !isHidden() && CreationRefusal().isEmpty()) StartNewCapture();
  ResumeJobAwaitingSignIn();
}

void CdnKVWizard::on_m_pBLoadScene_clicked() {
  CfcApp* window = GetMainWindow();
  const QString filter = window ? window->GetCaptureFileFilter() : QString();
  const QString path =
      GetOpenFileNameWithDefault(window, ProjectText("Select the project to open"), QStringLiteral("Projects"),
                                 QString(), filter, nullptr, QFileDialog::DontUseNativeDialog);
  if (!path.isEmpty()) OpenRecentProject(path);
}

void CdnKVWizard::UpdateRecentFiles() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  const QStringList files = settings->value(QStringLiteral("recentFileList")).toStringList();
  const QStringList icons = settings->value(QStringLiteral("recentFileIcons")).toStringList();
  const bool useIcons = icons.size() == files.size();
  const int shown = static_cast<int>(std::min<qsizetype>(files.size(), 4));
  if (QLabel* caption = findChild<QLabel*>(QStringLiteral("label_22"))) caption->setVisible(shown > 0);
  for (int i = 0; i < 4; ++i) {
    QPushButton* button = m_ui.m_pBRecent[i];
    // A listed file that is gone leaves its place empty, so that the later
    // entries keep theirs; the buttons after the list take no room.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(i < shown);
    button->setSizePolicy(policy);
    if (i >= shown || !QFileInfo::exists(files[i])) {
      button->hide();
      continue;
    }
    button->setToolTip(files[i]);
    button->setText(QString());
    const bool ownIcon = useIcons && QFileInfo::exists(icons[i]);
    button->setIcon(QIcon(ownIcon ? icons[i] : QStringLiteral(":/ui/noIcon.png")));
    button->show();
  }
  // The frame holds the caption: it stays while the list names a file, even
  // when every listed file is gone.
  m_ui.m_pFrameRecent->setVisible(shown > 0);
}

void CdnKVWizard::CheckCaptureContent() {
  CdnDatabase* database = ProjectDatabase();
  if (!database) return;
  // Reading the width reads each photo's header once.
  for (auto shots = database->GetShotIterator(); !shots.IsDone(); shots.Next())
    if (shots.Current()) shots.Current()->GetWidth();
}

void CdnKVWizard::on_m_pBViewScene_clicked() {
  CheckCaptureContent();
  // Also the end of a local run: a user working elsewhere keeps the keyboard.
  if (CfcApp* window = GetMainWindow()) window->ShowEditorForResult();
  m_handOver = false;
  close();
  if (Cfc3DView* view = GetActive3DView()) view->UpdateThumbnails(-1);
}

// The saved job's project path names the user's own project (the one sent
// again, or the name its result is to take), never a file the job wrote:
// it stays.
void CdnKVWizard::ReopenSavedCapture() { EnsureCloudClient(); }

QString CdnKVWizard::GetPhotoFolder() {
  CdnShot* first = nullptr;
  if (CdnDatabase* database = ProjectDatabase()) {
    auto shots = database->GetShotIterator();
    shots.First();
    if (!shots.IsDone()) first = shots.Current();
  }
  if (!first) {
    QMessageBox::critical(this, QStringLiteral(" "), ProjectText("No Source Photo in the project."), QMessageBox::Ok);
    return QString();
  }
  QString file = first->GetImageFile().ToQString();
  file.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString photos = file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
  // The capture goes beside its photos; when their folder cannot be written,
  // into the folder the user chose for them when adding them.
  if (ResultFolderProblem(photos + QStringLiteral("capture.3dp")).isEmpty()) return photos;
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  const QString chosen =
      settings->value(QStringLiteral("captureFolders")).toMap().value(QDir::cleanPath(photos)).toString();
  if (chosen.isEmpty() || !ResultFolderProblem(chosen + QStringLiteral("/capture.3dp")).isEmpty()) return photos;
  // Inside it, the folder made for this capture once it was launched: the
  // photos the capture keeps beside it never meet another capture's.
  if (!m_ownCaptureFolder.isEmpty() && QFileInfo(m_ownCaptureFolder).absolutePath() == QDir::cleanPath(chosen) &&
      QFileInfo(m_ownCaptureFolder).isDir())
    return m_ownCaptureFolder + QLatin1Char('/');
  return chosen + QLatin1Char('/');
}

QString CdnKVWizard::MakeOwnCaptureFolder(const QString& resultPath) {
  const QFileInfo result(resultPath);
  const QString chosen = result.absolutePath();
  const QString title = result.completeBaseName();
  if (title.isEmpty()) return resultPath;
  // The capture's name, numbered when another file, folder or link holds it.
  const auto taken = [](const QString& name) {
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
  };
  QString own = chosen + QLatin1Char('/') + title;
  for (int n = 2; taken(own) && n < 1000; ++n)
    own = chosen + QLatin1Char('/') + title + QLatin1Char(' ') + QString::number(n);
  if (taken(own)) return resultPath;
  bool made = false;
  std::string failure;
  const int folder = CdnMakeFolder(QFile::encodeName(own).toStdString(), 0777, CdnFolderUse::Shared, &made, &failure);
  if (folder < 0) return resultPath;
  struct stat info {};
  const bool known = ::fstat(folder, &info) == 0;
  ::close(folder);
  if (!made) return resultPath;
  m_ownCaptureFolder = own;
  m_ownCaptureFolderMade = known;
  m_ownCaptureFolderDevice = info.st_dev;
  m_ownCaptureFolderInode = info.st_ino;
  return own + QLatin1Char('/') + result.fileName();
}

QString CdnKVWizard::ClaimCaptureName(const QString& resultPath) {
  std::string reason;
  const std::string claimed = m_nameClaims.Claim(QFile::encodeName(resultPath).toStdString(), &reason);
  if (!claimed.empty()) {
    const QString path = QFile::decodeName(claimed.c_str());
    if (path != resultPath) m_ui.m_pLESceneName->setText(QFileInfo(path).completeBaseName());
    return path;
  }
  QMessageBox::warning(this, CdnApplication::GetProductName().ToQString(),
                       ProjectText("The capture cannot be computed: its file\n%1\ncannot be made (%2).\n\n"
                                   "Nothing was computed and nothing is lost: the photos stay in this capture.")
                           .arg(QDir::toNativeSeparators(resultPath), QString::fromLocal8Bit(reason.c_str())),
                       QMessageBox::Ok);
  return QString();
}

QString CdnKVWizard::ClaimJobResultName(const QString& name) {
  const QString folder = GetPhotoFolder();
  if (folder.isEmpty() || name.isEmpty()) return QString();
  return ClaimCaptureName(folder + name + QStringLiteral(".3dp"));
}

void CdnKVWizard::RemoveUnusedCaptureClaims(bool evenInUse) {
  if (evenInUse) {
    m_nameClaims.Release();
    return;
  }
  // Not the name a local run, a followed job or one awaiting the sign-in
  // still computes into.
  const QStringList inUse = ResultPathsInUse();
  m_nameClaims.Release([&](const std::string& path) { return inUse.contains(QFile::decodeName(path.c_str())); });
  GiveBackJobDownloadFolders();
}

bool CdnKVWizard::IsUnusedCaptureClaim(const QString& path) const {
  return m_nameClaims.IsUnused(QFile::encodeName(path).toStdString());
}

void CdnKVWizard::RemoveUnusedOwnCaptureFolder() {
  // The name taken for the capture first: the folder holds it.
  RemoveUnusedCaptureClaims();
  if (m_ownCaptureFolder.isEmpty() || !m_ownCaptureFolderMade) return;
  CdnNameWalk walk;
  struct stat info {};
  // Only the folder made, still there and still the user's, and only while
  // nothing is in it (a folder that holds anything is not removed).
  if (!walk.Walk(QFile::encodeName(m_ownCaptureFolder).toStdString()) || walk.Name().empty() || !walk.Stat(info) ||
      !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || info.st_dev != m_ownCaptureFolderDevice ||
      info.st_ino != m_ownCaptureFolderInode)
    return;
  if (::unlinkat(walk.Folder(), walk.Name().c_str(), AT_REMOVEDIR) != 0) return;
  m_ownCaptureFolder.clear();
  m_ownCaptureFolderMade = false;
}

QString CdnKVWizard::GetProjectFilePath() {
  CfcApp* window = GetMainWindow();
  const QString document =
      window && window->GetKernel() ? window->GetKernel()->GetDocumentName().ToQString() : QString();
  if (!document.isEmpty()) return document;
  return GetPhotoFolder() + m_ui.m_pLESceneName->text() + QStringLiteral(".3dp");
}

QString CdnKVWizard::ResultFolderProblem(const QString& resultPath) {
  const QFileInfo result(resultPath);
  const QString folder = result.absolutePath();
  const QFileInfo info(folder);
  if (!info.exists()) return ProjectText("it does not exist");
  if (!info.isDir()) return ProjectText("it is not a folder");
  // The batch program and the download begin by making a folder beside the
  // result: the same write, tried now, fails as theirs would (whoever the
  // user is, on a read-only or full file system too).
  QTemporaryDir probe(QDir(folder).filePath(QStringLiteral(".%1-write-XXXXXX").arg(result.completeBaseName())));
  if (!probe.isValid()) {
    const QString reason = probe.errorString();
    return reason.isEmpty() ? ProjectText("nothing can be written in it") : reason;
  }
  return QString();
}

bool CdnKVWizard::RefuseForItsFolder(const QString& path, const QString& text) {
  const QString problem = ResultFolderProblem(path);
  if (problem.isEmpty()) return false;
  QMessageBox::warning(this, CdnApplication::GetProductName().ToQString(),
                       text.arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), problem), QMessageBox::Ok);
  return true;
}

bool CdnKVWizard::RefuseUnsavableCapture(const QString& document) {
  return RefuseForItsFolder(
      document, ProjectText("The capture cannot be computed: it is saved first in its file in the folder\n%1\n"
                            "and that folder cannot be written (%2).\n\nNothing was sent and nothing is lost. "
                            "Make that folder writable, or save the capture in a folder that can be written, "
                            "then press Create Project again."));
}

bool CdnKVWizard::RefuseUnwritableResultFolder(const QString& resultPath) {
  return RefuseForItsFolder(
      resultPath, ProjectText("The capture cannot be computed: the computed capture goes into the folder\n%1\n"
                              "and that folder cannot be written (%2).\n\nNothing was computed and nothing "
                              "is lost: the photos stay in this capture. Make that folder writable, or move the "
                              "photos to a folder that can be written, then press Create Project again."));
}

QString CdnKVWizard::WritableNewCaptureResult(const QString& resultPath) {
  CfcApp* window = GetMainWindow();
  const bool named = window && window->GetKernel() && !window->GetKernel()->GetDocumentName().IsEmpty();
  // The name is taken for the capture at once, in the folder it goes to; a
  // capture saved in its file owns that name already (its result replaces it).
  const auto take = [&](const QString& path) {
    const bool own =
        named && QDir::cleanPath(QFileInfo(window->GetKernel()->GetDocumentName().ToQString()).absoluteFilePath()) ==
                     QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return own ? path : ClaimCaptureName(path);
  };
  if (ResultFolderProblem(resultPath).isEmpty()) return take(OwnFolderInChosenFolder(resultPath));
  // A new capture beside photos whose folder cannot take it (and no folder
  // chosen for them that can): the user chooses one now, as when the photos
  // were added.
  const QString photos = QDir::cleanPath(GetPhotoFolder());
  if (!named && !photos.isEmpty() && QFileInfo(resultPath).absolutePath() == photos) {
    if (!ChooseCaptureFolder(photos)) return QString();
    const QString chosen = GetProjectFilePath();
    if (ResultFolderProblem(chosen).isEmpty()) return take(OwnFolderInChosenFolder(chosen));
    RefuseUnwritableResultFolder(chosen);
    return QString();
  }
  RefuseUnwritableResultFolder(resultPath);
  return QString();
}

QString CdnKVWizard::OwnFolderInChosenFolder(const QString& resultPath) {
  // Only a new capture whose photos' folder cannot take it goes into a folder
  // of its own inside the folder chosen for it.
  CfcApp* window = GetMainWindow();
  if (window && window->GetKernel() && !window->GetKernel()->GetDocumentName().IsEmpty()) return resultPath;
  const QString folder = QDir::cleanPath(QFileInfo(resultPath).absolutePath());
  if (!m_ownCaptureFolder.isEmpty() && folder == QDir::cleanPath(m_ownCaptureFolder)) return resultPath;
  CdnDatabase* database = ProjectDatabase();
  if (!database) return resultPath;
  auto shots = database->GetShotIterator();
  shots.First();
  if (shots.IsDone()) return resultPath;
  QString file = shots.Current()->GetImageFile().ToQString();
  file.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::cleanPath(QFileInfo(file).absolutePath()) == folder) return resultPath;
  return MakeOwnCaptureFolder(resultPath);
}

bool CdnKVWizard::ConfirmDevelopmentLaunch() {
  if (IsProductionVersion()) return true;
  return CdnMessageBox::Question(GetMainWindow(), ProjectText("Development Version"),
                                 ProjectText("You are using Zelvo Pindle in a development environment.\nAre you sure "
                                             "you want to launch the computation?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace wizard
}  // namespace zp
