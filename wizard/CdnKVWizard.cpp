/*
 * Runs the capture wizard's dialog, whose stacked widget holds the start page (0), the photos page
 * (1) and the progress page (2), and hands the user over to the editor window. The processing mode
 * and the offline, sign-in and notice flags are shared state: CreationRefusal() judges them and
 * ShowCreationState() puts the result on the page, so it has to run again after one of them
 * changes. Settings are read in the constructor and written in the destructor. The cloud client is
 * made only when first needed. The scroll bar and the photo board move each other, with a guard
 * that stops the movement from echoing back.
 */
#include "wizard/CdnKVWizard.h"

#include "processing/CkvVexholmWebBlackBox.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcTemporaryFiles.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnNotificationTypes.h"
#include "imaging/camera/CdnCameraSensorTable.h"
#include "preferences/CdnPreferences.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace zp {
inline namespace wizard {

namespace {

CdnKVWizard* g_wizard = nullptr;
// While this is empty, default capture names use the system's current time.
std::function<QDateTime()> g_wizardClock;

// Run once for a newly made cloud client, after its ancestor id is set and before its Init().
std::function<void(CkvVexholmWebBlackBox&)> g_cloudClientSetup;
std::function<void()> g_signInOpener;

// The null entry stands for a page on the service's own host, whose name is known only at run
// time.
const char* const kTutorialLinks[4] = {
    "https://www.youtube.com/results?search_query=photo+capture+shooting+tips",
    "https://www.youtube.com/results?search_query=photo+capture+first+project",
    "https://www.youtube.com/results?search_query=photo+capture+navigation",
    nullptr,
};

// The index is not checked and must be 0 to 3. For the null entry nothing opens when the main
// window, its web bridge or the host name is missing.
void OpenTutorial(int index) {
  if (kTutorialLinks[index]) {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kTutorialLinks[index])));
    return;
  }
  CfcApp* window = GetMainWindow();
  const QString host = window && window->GetJsInterop() ? window->GetJsInterop()->HostName() : QString();
  if (!host.isEmpty()) QDesktopServices::openUrl(QUrl(host + QStringLiteral("/howto/pindle")));
}

}  // namespace

}  // namespace wizard
}  // namespace zp

// The wizard's compiled-in images (a static library's bundle needs this).
static void RegisterWizardResources() { Q_INIT_RESOURCE(wizard); }

namespace zp {
// The namespaces are closed and opened again around the function above because Q_INIT_RESOURCE
// cannot be used inside a namespace.
inline namespace wizard {

CdnKVWizard* GetWizard() { return g_wizard; }

CdnKVWizard::CdnKVWizard(QWidget* parent) : QDialog(parent) {
  setAcceptDrops(true);
  g_wizard = this;
  ICaptureWizard::Register(this);
  // Comes before setupUi(), so that images the form names can be found while it is built.
  RegisterWizardResources();
  m_ui.setupUi(this);
  // Connects the on_<widget>_<signal> slots by object name. Renaming a widget in the form or a
  // slot here breaks the link without a compile error.
  QMetaObject::connectSlotsByName(this);
  if (!IsProductionVersion())
    setStyleSheet(styleSheet().replace(QStringLiteral("splash.png"), QStringLiteral("splashDev.png")));
  m_ui.m_pLESceneName->hide();
  m_ui.m_pLaZoom->hide();
  m_ui.m_pPbOrganize->setCheckable(false);
  m_ui.m_pPbOrganize->setChecked(false);
  m_ui.m_pPbOrganize->hide();
  // Needs the widgets from setupUi(), since it sets the local processing box and moves the window.
  LoadWizardSettings();
  m_ui.m_pMainStackedWidget->setCurrentIndex(0);
  Subscribe(kProgressNotifierType);
  Subscribe(kProgressNotifierType, 0);
  Subscribe(kProgressNotifierType, 1);
  m_board = m_ui.m_pGallery;
  m_board->SetWizard(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFocusPolicy(Qt::StrongFocus);
  // A change of value runs on_m_pSliderZoom_valueChanged(), which uses m_board without a check, so
  // the board is set above. The value 30 means a zoom of 0.8.
  m_ui.m_pSliderZoom->setValue(30);
  // The starting point for the first difference that on_verticalScrollBar_valueChanged() works
  // out.
  m_lastScrollValue = m_ui.verticalScrollBar->value();
  AddBuiltInCameraSensors();
  ReadCameraSensorFile();
  // This flag and the next feed CreationRefusal(), so both are set before ShowCreationState() is
  // called below.
  m_creationAllowed = true;
  m_serverNoticesAllow = CheckServerNotices();
  // The photos page says where the photos go: uploaded, or computed on this
  // computer (the local processing, which is also the offline one).
  if (auto* selected = m_ui.page_2->findChild<QLabel*>(QStringLiteral("label"), Qt::FindDirectChildrenOnly)) {
    const auto sayWhere = [selected](bool local) {
      selected->setText(local ? tr("<html>selected to compute on this computer</html>")
                              : tr("<html>selected for upload</html>"));
    };
    connect(m_ui.m_pCbLocal, &QCheckBox::toggled, selected, sayWhere);
    // The box got its state in LoadWizardSettings(), before this connection existed, so the text
    // is set once by hand.
    sayWhere(m_ui.m_pCbLocal->isChecked());
  }
  connect(m_ui.m_pLaService, &QLabel::linkActivated, this, &CdnKVWizard::OnServiceLinkActivated);
  ShowCreationState();
  m_ui.label_7->setToolTip(QString::fromLatin1(kClientVersion));
  setWindowTitle(QStringLiteral("Brinmark ") + CdnApplication::GetProductName().ToQString());
  if (CfcApp* window = GetMainWindow(); window && window->GetJsInterop()) {
    connect(window->GetJsInterop(), SIGNAL(signalSignedIn()), this, SLOT(OnSignedIn()));
    // A sign-in the service did not confirm: the start page says why.
    window->GetJsInterop()->SetSignInFailureHandler([] {
      // The handler asks for the wizard at each call instead of holding this, so a call after the
      // wizard is gone does nothing.
      if (CdnKVWizard* wizard = GetWizard()) wizard->ShowCreationState();
    });
    // Every road to the sign-in (the start page, the submit dialog, the web
    // panel) says why one cannot be kept.
    window->GetJsInterop()->SetSignInProblemHandler([](const QString&, const QString&) {
      if (CdnKVWizard* wizard = GetWizard()) wizard->OnSignalProblem(kProblemSignInNotKept);
    });
  }
  auto limits = OpenClientSettings(QStringLiteral("ADT_LIMITS"));
  // MaxResolution counts millions: 6.5 becomes 6500000. Without the key m_maxPhotoSize keeps the
  // value it had.
  limits->beginGroup(QStringLiteral("Settings"));
  if (limits->contains(QStringLiteral("MaxResolution")))
    m_maxPhotoSize = static_cast<int>(limits->value(QStringLiteral("MaxResolution"), 6.0).toDouble() * 1000000.0);
  // A capture downloaded from My corner keeps its folder while a job's
  // result is still to come into it, even once the capture is closed.
  SetJobResultPathsSource([this] { return ResultPathsInUse(); });
}

// Collects the folders that a local run, a followed job or an awaited job may still write to. A
// path can appear twice, which does no harm in a list of folders to keep; empty paths are taken
// out at the end.
QStringList CdnKVWizard::ResultPathsInUse() const {
  QStringList inUse;
  if (m_localRunActive) inUse << m_localResultPath;
  if (m_followingJob || m_awaitedJob) inUse << m_resultPath;
  if (m_awaitedJob) inUse << m_awaitedJob->resultPath;
  inUse.removeAll(QString());
  return inUse;
}

void CdnKVWizard::GiveBackJobDownloadFolders() {
  // The folders of downloaded captures a job kept go once no job writes
  // there and the project open is not one of them.
  QStringList open;
  // The open project is asked for in two places, the command handler and the kernel, and both
  // answers are passed on as paths to spare.
  if (CfcCommandHandler* handler = GetCommandHandler()) open << handler->GetProjectPath().ToQString();
  if (CfcApp* window = GetMainWindow(); window && window->GetKernel())
    open << window->GetKernel()->GetDocumentName().ToQString();
  RemoveDownloadedCaptures(open);
}

CdnKVWizard::~CdnKVWizard() {
  // The source set in the constructor holds this, so it is taken away before the members go.
  SetJobResultPathsSource(nullptr);
  // A capture the program's end stopped, or whose result comes later
  // another way, keeps no name taken for it.
  RemoveUnusedCaptureClaims(true);
  // Reads the position and the check box, so it has to run while the dialog's widgets still exist.
  SaveWizardSettings();
  // Cleared only if it still points here, so another wizard registered in the meantime stays
  // registered. The same holds for g_wizard below.
  if (ICaptureWizard::Get() == this) ICaptureWizard::Register(nullptr);
  if (g_wizard == this) g_wizard = nullptr;
}

// The call is written with zp:: because the bare name would find this method instead of the free
// function.
void CdnKVWizard::ReadCameraSensorFile() {
  // Only the file of the current folder, by its bare name.
  zp::ReadCameraSensorFile(CdnString(u"cameradb.txt"));
}

// Loading and saving the settings both test for this file, and local mode counts only while it
// exists.
QString CdnKVWizard::LocalBatchProgram() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/local/vexholmbatch");
}

bool CdnKVWizard::OnWizardEvent(const QString&) { return true; }

// An empty string means that a capture may be created. Being offline is tested first, so its more
// exact reason wins. A false m_serverNoticesAllow alone does not refuse while a sign-in is needed,
// but a false m_creationAllowed refuses even then.
QString CdnKVWizard::CreationRefusal() const {
  if (m_offline && m_processingMode != kModeLocal)
    return tr(
        "Creating a capture needs the service, which cannot be reached, or local processing, which is not "
        "installed.");
  // Signed out, Create opens the sign-in window and the notices are read after it.
  if ((!m_serverNoticesAllow && !m_signInNeeded) || !m_creationAllowed)
    return tr("The service does not accept new captures at the moment.");
  return QString();
}

// Picks one message in a fixed order: offline, then the refusal, then the needed sign-in, else
// none. The button depends on the refusal alone, so it can be enabled while a message is shown, as
// when offline with local processing.
void CdnKVWizard::ShowCreationState() {
  const QString reason = CreationRefusal();
  m_ui.m_pBCreateScene->setEnabled(reason.isEmpty());
  QString line;
  if (m_offline) {
    line = m_processingMode == kModeLocal
               ? tr("Offline: the service cannot be reached. New captures are processed on this computer; signing "
                    "in and sharing wait until the service can be reached.")
               : tr("Offline: the service cannot be reached and local processing is not installed. You may open "
                    "and edit your captures, but not create new ones.");
    // Out of reach through the proxy the preferences set: its failure.
    if (!m_proxyFailure.isEmpty())
      line += QLatin1Char(' ') + tr("The service cannot be reached through the proxy: %1; check the proxy settings.")
                                     .arg(m_proxyFailure)
                                     .toHtmlEscaped();
  } else if (!reason.isEmpty()) {
    line = reason;
  } else if (m_signInNeeded && m_processingMode != kModeLocal) {
    CfcApp* window = GetMainWindow();
    jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
    // The label reads its text as markup, so folder names and failure texts are escaped after
    // arg() has filled them in. Only the link's own tags stay unescaped.
    QString folder, why;
    if (bridge && !bridge->CanKeepSignIn(&folder, &why))
      line = tr("Signing in is needed to create captures with the service, but a sign-in cannot be kept on this "
                "computer: the folder %1 cannot be used: %2.")
                 .arg(folder, why)
                 .toHtmlEscaped();
    else {
      // Why a sign-in cannot go through now: the last one was not confirmed,
      // or the service's requests fail at the proxy (the proxy's own failure).
      QString cause;
      // Only one cause is shown, and an unconfirmed sign-in goes before a proxy failure.
      if (bridge && !bridge->SignInFailure().isEmpty())
        cause = tr("The sign-in was not confirmed: %1.").arg(bridge->SignInFailure());
      else if (!m_proxyFailure.isEmpty())
        cause =
            tr("The service cannot be reached through the proxy: %1; check the proxy settings.").arg(m_proxyFailure);
      line = tr("Signing in is needed to create captures with the service.").toHtmlEscaped() +
             (cause.isEmpty() ? QString() : QLatin1Char(' ') + cause.toHtmlEscaped()) +
             QStringLiteral(" <a href=\"signin\"><span style=\"color:#0099ff;\">") + tr("Sign In").toHtmlEscaped() +
             QStringLiteral("</span></a>");
    }
  }
  m_ui.m_pBCreateScene->setToolTip(reason);
  m_ui.m_pLaService->setText(line);
  // The whole frame disappears when there is nothing to say.
  m_ui.m_pOnlineF->setVisible(!line.isEmpty());
}

// An empty function brings back the web bridge's own login window.
void CdnKVWizard::SetSignInOpener(std::function<void()> opener) { g_signInOpener = std::move(opener); }

void CdnKVWizard::OpenSignIn() {
  if (g_signInOpener) {
    g_signInOpener();
    return;
  }
  CfcApp* window = GetMainWindow();
  if (jsinterop* bridge = window ? window->GetJsInterop() : nullptr) bridge->openLoginWindow();
}

void CdnKVWizard::OnServiceLinkActivated(const QString& link) {
  // The name must stay equal to the href that ShowCreationState() writes into the label.
  if (link == QLatin1String("signin")) OpenSignIn();
}

// Only an answer that is not empty is kept. After an empty one the next call asks the bridge
// again.
QString CdnKVWizard::GetServiceVersion() {
  if (m_serviceVersion.isEmpty()) {
    CfcApp* window = GetMainWindow();
    if (jsinterop* bridge = window ? window->GetJsInterop() : nullptr) m_serviceVersion = bridge->GetServiceVersion();
  }
  return m_serviceVersion;
}

void CdnKVWizard::SetCloudClientSetup(std::function<void(CkvVexholmWebBlackBox&)> setup) {
  g_cloudClientSetup = std::move(setup);
}

// The first call makes the client and tests its storage access; later calls reuse it and pass it
// the current preferences again.
bool CdnKVWizard::EnsureCloudClient() {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  if (m_cloudClient) {
    // The proxy reaches the client's connection once there is one.
    if (preferences) m_cloudClient->Init(*preferences, true, nullptr);
    return true;
  }
  m_cloudClient = new CkvVexholmWebBlackBox(this, this);
  m_cloudClient->m_ancestor = m_ancestorId.toStdString();
  if (g_cloudClientSetup) g_cloudClientSetup(*m_cloudClient);
  // Any such connection made before this point is dropped first, so one signalProblem leads to a
  // single OnSignalProblem() call.
  disconnect(m_cloudClient, SIGNAL(signalProblem(int)), this, SLOT(OnSignalProblem(int)));
  connect(m_cloudClient, SIGNAL(signalProblem(int)), this, SLOT(OnSignalProblem(int)));
  // The proxy first: a failed connection test must not keep it from the client.
  if (preferences) m_cloudClient->Init(*preferences, true, nullptr);
  return m_cloudClient->CheckStorageAccess(true) == 0;
}

void CdnKVWizard::SetAncestorId(const QString& id) {
  m_ancestorId = id;
  // Opening a project makes no client: the id waits for the first one.
  if (m_cloudClient) m_cloudClient->m_ancestor = id.toStdString();
}

void CdnKVWizard::LoadWizardSettings() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  if (QFileInfo::exists(LocalBatchProgram())) {
    m_ui.m_pCbLocal->show();
    m_processingMode = settings->value(QStringLiteral("LocalStitch"), kModeCloud).toInt();
    m_ui.m_pCbLocal->setChecked(m_processingMode == kModeLocal);
  } else {
    m_ui.m_pCbLocal->hide();
    // Without the local program a stored choice of local processing is ignored.
    m_processingMode = kModeCloud;
  }
  m_forceCalculation = settings->value(QStringLiteral("forceCalculation"), false).toBool();
  // The position used when none is stored, in the middle of the primary screen: a dialog 800 wide
  // on a screen 1920 wide starts at 960 - 400 = 560.
  QPoint centre;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    centre = QPoint(screen->geometry().width() / 2 - width() / 2, screen->geometry().height() / 2 - height() / 2);
  move(settings->value(QStringLiteral("pos"), centre).toPoint());
}

void CdnKVWizard::SaveWizardSettings() {
  CfcApp* window = GetMainWindow();
  // In this case nothing is written, neither the wizard's own values nor the preferences through
  // the port at the end.
  if (window && window->IsResetOnExit()) return;
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  // Local processing chosen because the service was out of reach is not the
  // user's choice: the box's state from before is kept.
  const bool checked = m_offlineLocal ? m_checkedBeforeOffline : m_ui.m_pCbLocal->isChecked();
  const bool local = QFileInfo::exists(LocalBatchProgram()) && checked;
  settings->setValue(QStringLiteral("LocalStitch"), local ? kModeLocal : kModeCloud);
  settings->setValue(QStringLiteral("forceCalculation"), m_forceCalculation);
  // A hidden wizard stores the position that setVisible() noted when it was hidden. pos() is used
  // while it is visible or when no such position is known.
  settings->setValue(QStringLiteral("pos"), isVisible() || !m_hiddenFrameKnown ? pos() : m_hiddenFrame);
  settings->endGroup();
  // Writes the values out before the preferences port does its own saving.
  settings->sync();
  if (CdnPreferencesPort* port = CdnApplication::GetPreferencesPort())
    port->SavePreferences(CdnString(QCoreApplication::applicationDirPath() + QLatin1Char('/')),
                          CdnApplication::GetProductName());
}

// Mind the order: outputPath comes before projectPath here, and they go to dniout and dniPath. The
// keys share the KVWizard group with the wizard's own settings.
void CdnKVWizard::SaveProjectIds(const QString& uuid1, const QString& uuid2, const QString& outputPath,
                                 const QString& projectPath) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  settings->setValue(QStringLiteral("uuid1"), uuid1);
  settings->setValue(QStringLiteral("uuid2"), uuid2);
  settings->setValue(QStringLiteral("dniPath"), projectPath);
  settings->setValue(QStringLiteral("dniout"), outputPath);
}

// The hour runs from 00 to 23 and the parts go from year to second, so names sort by time:
// 14:07:09 ends the name with 14_07_09. Two calls within the same second give the same name.
QString CdnKVWizard::CaptureNameAt(const QDateTime& when) {
  return QStringLiteral("Capture_") + when.date().toString(QStringLiteral("yyyy_MM_dd_")) +
         when.time().toString(QStringLiteral("hh_mm_ss"));
}

void CdnKVWizard::SetClock(std::function<QDateTime()> clock) { g_wizardClock = std::move(clock); }

void CdnKVWizard::MakeDefaultCaptureName() {
  const QDateTime now = g_wizardClock ? g_wizardClock() : QDateTime::currentDateTime();
  m_ui.m_pLESceneName->setText(CaptureNameAt(now));
}

// The link target is only a placeholder, as the slot for the click ignores it. A count of 0 reads
// "0 photos".
void CdnKVWizard::UpdatePhotoCountLink(int count) {
  m_ui.m_pLaNumberOfPic->setText(
      QStringLiteral("<a href=\"toto\"><span style=\" text-decoration: underline; color:#0099ff;\">%1</span></a>")
          .arg(count == 1 ? tr("1 photo") : tr("%1 photos").arg(count)));
}

void CdnKVWizard::SetStatusText(const QString& text) { m_ui.m_pLaStatus->setText(text); }

void CdnKVWizard::ShowStartPage() { m_ui.m_pMainStackedWidget->setCurrentIndex(0); }

// The editor is shown before the wizard closes, so the close does not take away the only visible
// window. The open function runs directly in this call, after the close and under the wait cursor.
void CdnKVWizard::HandOverToEditor(const std::function<void()>& open) {
  CfcApp* window = GetMainWindow();
  if (window) {
    window->ShowEditor(true);
    window->raise();
  }
  // Cleared before close(), so code that runs during the close sees false. The next showEvent()
  // sets it again.
  m_handOver = false;
  close();
  setCursor(Qt::WaitCursor);
  open();
  unsetCursor();
  // Asked for only after open(), so it is the view that is active once the project is there.
  if (Cfc3DView* view = GetActive3DView()) {
    view->repaint();
    view->UpdateThumbnails(-1);
  }
}

void CdnKVWizard::OpenRecentProject(const QString& path) {
  // A recent button without a path does nothing, and the wizard stays open.
  if (path.isEmpty()) return;
  HandOverToEditor([path] {
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->OpenProject(CdnString(path), true, true);
  });
}

void CdnKVWizard::on_m_pBEmptyScene_clicked() {
  HandOverToEditor([] {
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->NewProject(false);
  });
}

// The buttons carry the project's path in their tooltip, so another tooltip text would be opened
// as a path. The names count from 1, the array from 0.
void CdnKVWizard::on_m_pBRecent1_clicked() { OpenRecentProject(m_ui.m_pBRecent[0]->toolTip()); }
void CdnKVWizard::on_m_pBRecent2_clicked() { OpenRecentProject(m_ui.m_pBRecent[1]->toolTip()); }
void CdnKVWizard::on_m_pBRecent3_clicked() { OpenRecentProject(m_ui.m_pBRecent[2]->toolTip()); }
void CdnKVWizard::on_m_pBRecent4_clicked() { OpenRecentProject(m_ui.m_pBRecent[3]->toolTip()); }

void CdnKVWizard::on_m_pTbBack_clicked() {
  // A capture of its own file is not dropped with changes it has not saved
  // (photos added for a resubmission that did not reach the service) without
  // the save question; Cancel keeps it on this page. New photos have no file
  // yet and go without one.
  CfcCommandHandler* handler = GetCommandHandler();
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  if (handler && kernel && !kernel->GetDocumentName().IsEmpty() && handler->AskSaveChanges()) return;
  // Reset only after the save question, so Cancel leaves the flags, the board and the project
  // untouched.
  m_detailsKept = false;
  m_regenerationToRepeat = false;
  m_resubmissionToRepeat = false;
  // The textures are released while the groups still exist.
  m_board->ReleaseTextures();
  m_board->DeleteGroups();
  if (handler) handler->NewProject(false);
  m_ui.m_pMainStackedWidget->setCurrentIndex(0);
}

// Only raises the flag and shows the photos page; no work is stopped here.
void CdnKVWizard::on_m_pBAbortStitch_clicked() {
  m_aborted = true;
  m_ui.m_pMainStackedWidget->setCurrentIndex(1);
}

void CdnKVWizard::OnInitUpload() {
  // Progress starts as 0 of 1, so the ratio of the two is defined before a real total is known.
  m_progressCurrent = 0;
  m_progressTotal = 1;
  m_ui.m_pProgressCreation->setValue(0);
  m_ui.m_pProgressDownload->setValue(0);
  m_ui.m_pProgressUpload->setEnabled(true);
  m_ui.m_pProgressCreation->setEnabled(true);
  m_ui.m_pProgressDownload->setEnabled(true);
  m_ui.m_pMainStackedWidget->setCurrentIndex(2);
  m_uploading = false;
}

// Two straight pieces that meet at the middle: 0 gives 0.5, 50 gives 1.0, 75 gives 1.5 and 100
// gives 2.0. The upper half climbs twice as fast as the lower one.
double CdnKVWizard::ZoomOfSlider(int v) { return v <= 50 ? (v + 50) / 100.0 : (100 + 2.0 * (v - 50)) / 100.0; }

void CdnKVWizard::on_m_pSliderZoom_valueChanged(int value) { m_board->SetZoom(ZoomOfSlider(value)); }

// QSlider keeps the value within its range, and the zoom follows through valueChanged. At either
// end a further step changes nothing.
void CdnKVWizard::StepZoomSlider(int sign) {
  QSlider* slider = m_ui.m_pSliderZoom;
  slider->setValue(slider->value() + sign * slider->singleStep());
}

void CdnKVWizard::on_m_pTBZoomOut_clicked() { StepZoomSlider(-1); }
void CdnKVWizard::on_m_pTBZoomIn_clicked() { StepZoomSlider(1); }

void CdnKVWizard::on_verticalScrollBar_valueChanged(int value) {
  // The board gets the old value minus the new one: from 100 to 130 it is scrolled by -30. While
  // the guard is set the bar was moved by code, so the board stays still, but the value is noted
  // for the next difference.
  if (!m_scrollGuard) m_board->ScrollBy(m_lastScrollValue - value);
  m_lastScrollValue = value;
}

void CdnKVWizard::SetBoardScrollRange(int maximum, int pageStep, int value) {
  QScrollBar* bar = m_ui.verticalScrollBar;
  bar->setVisible(maximum > 0);
  // setRange() can push the current value into the new range and so emit valueChanged. The guard
  // covers that as well as the setValue() call. A negative value argument means that the bar's
  // position is not set here.
  m_scrollGuard = true;
  bar->setRange(0, std::max(0, maximum));
  bar->setPageStep(pageStep);
  if (value >= 0) bar->setValue(value);
  m_scrollGuard = false;
}

// With relative false, delta is the new bar position and is returned as given. Otherwise the bar
// moves by -delta, and the result is delta, or 0 if an end stopped it. At 20 a delta of 10 moves
// to 10 and returns 10, while a delta of 50 aims at -30, stops at 0 and returns 0.
int CdnKVWizard::ScrollBoardScrollBar(int delta, bool relative) {
  QScrollBar* bar = m_ui.verticalScrollBar;
  m_scrollGuard = true;
  int result = delta;
  if (!relative) {
    bar->setValue(delta);
  } else {
    const int target = bar->value() - delta;
    if (target < 0) {
      bar->setValue(0);
      result = 0;
    } else if (target > bar->maximum()) {
      bar->setValue(bar->maximum());
      result = 0;
    } else {
      bar->setValue(target);
    }
  }
  m_scrollGuard = false;
  return result;
}

// The constructor hides the organize button, but click() works on a hidden button, so the link
// sets off the button's own action.
void CdnKVWizard::on_m_pLaNumberOfPic_linkActivated(const QString&) { m_ui.m_pPbOrganize->click(); }

// Runs for clicks only. Code that calls setChecked() has to set m_processingMode itself, as
// LoadWizardSettings() does.
void CdnKVWizard::on_m_pCbLocal_clicked() { m_processingMode = m_ui.m_pCbLocal->isChecked() ? kModeLocal : kModeCloud; }

// The buttons are numbered 1, 3, 4 and 5, while the table of links counts from 0 to 3.
void CdnKVWizard::on_m_pBVideo1_clicked() { OpenTutorial(0); }
void CdnKVWizard::on_m_pBVideo3_clicked() { OpenTutorial(1); }
void CdnKVWizard::on_m_pBVideo4_clicked() { OpenTutorial(2); }
void CdnKVWizard::on_m_pBVideo5_clicked() { OpenTutorial(3); }

void CdnKVWizard::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The check covers a resize that arrives before the constructor has set the board.
  if (m_board) m_board->UpdateScrollBar(false);
}

void CdnKVWizard::setVisible(bool visible) {
  // The position is noted before the window is hidden and put back before it is shown. Both
  // branches need a real change of state, so hiding twice does not overwrite the noted position.
  if (!visible && isVisible()) {
    m_hiddenFrame = pos();
    m_hiddenFrameKnown = true;
  } else if (visible && !isVisible() && m_hiddenFrameKnown) {
    PlaceWindowFrame(this, m_hiddenFrame);
  }
  QDialog::setVisible(visible);
}

void CdnKVWizard::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Refreshed at each show, since projects may have been opened in the editor while the wizard was
  // hidden.
  UpdateRecentFiles();
  m_handOver = true;
}

}  // namespace wizard
}  // namespace zp
