#include "editor/CfcApp.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcShortcutManager.h"
#include "framework/qt/ICaptureWizard.h"
#include "preferences/CdnPreferences.h"
#include "webpanel/Analytics.h"
#include "webpanel/jsinterop.h"
#include "wizard/thumbnails/CdnThumbnailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>

namespace {
CfcApp* g_mainWindow = nullptr;
bool g_productionVersion = true;
int g_waitCursorDepth = 0;
}  // namespace

std::unique_ptr<QSettings> OpenClientSettings(const QString& file) {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     CdnApplication::GetSettingsOrganization(), file);
}

CfcApp* GetMainWindow() { return g_mainWindow; }
Cfc3DView* GetActive3DView() { return g_mainWindow ? g_mainWindow->GetView() : nullptr; }
bool IsProductionVersion() { return g_productionVersion; }

void BeginWaitCursor() {
  ++g_waitCursorDepth;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
  if (g_waitCursorDepth <= 0) return;
  --g_waitCursorDepth;
  QApplication::restoreOverrideCursor();
}

CfcApp::CfcApp(QWidget* parent) : CdnApplication(parent) {
  setObjectName(QStringLiteral("CfcApp"));
  g_mainWindow = this;
  CdnVersionRecord& version = GetVersionRecord();
  const QStringList parts = QString::fromLatin1(kVersionText).split(QLatin1Char('.'));
  if (parts.size() == 4) {
    version.major = parts[0].toInt();
    version.minor = parts[1].toInt();
    version.revision = parts[2].toInt();
    version.build = parts[3].toInt();
  }
  resize(QSize(1024, 768).expandedTo(minimumSizeHint()));
  m_view = new Cfc3DView(this);
  setCentralWidget(m_view);
  m_shortcuts = std::make_unique<CfcShortcutManager>();
  m_shortcuts->SetActionOwner(this, nullptr);
  InitialiseSettings(CdnString(QDir::tempPath() + QStringLiteral("/rescue.dni")));
  m_kernel = std::make_unique<CfcEditorKernel>(GetPreferencesKernel());
  m_kernel->App().Empty();
  const QString programFolder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
  jsinterop::Options options;
  if (CdnPreferences* preferences = GetPreferences())
    options.preferences = [preferences] { return CdnPreferences(*preferences); };
  m_jsinterop = new jsinterop(this, programFolder, options);
  m_thumbnails = std::make_unique<CdnThumbnailStore>(CdnString(GetWorkingFolder() + QStringLiteral("/thumbnails")));
  UpdateTitle(false);
  m_view->UpdateContent();
}

CfcApp::~CfcApp() {
  m_thumbnails.reset();
  m_kernel.reset();
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

QString CfcApp::GetWorkingFolder() const {
  if (CdnPreferences* preferences = GetPreferences()) {
    const QString folder = preferences->GetWorkingDir().ToQString();
    if (!folder.isEmpty()) return QDir::fromNativeSeparators(folder);
  }
  return QDir::tempPath() + QStringLiteral("/ZelvoPindleTemp");
}

void CfcApp::ShowEditor(bool) {
  show();
  RestartIdleTimer();
}

void CfcApp::HideEditor() { hide(); }

bool CfcApp::SendCloseEvent() {
  if (!m_jsinterop || !m_jsinterop->IsAnalyticsAllowed()) return false;
  QtAnalytics::GetInstance()->LogEvent("app.close", true);
  return true;
}

void CfcApp::UpdateTitle(bool modified) {
  QString name;
  const QString document = m_kernel ? m_kernel->GetDocumentName().ToQString() : QString();
  if (document.isEmpty())
    name = QCoreApplication::translate("FCUI", "Untitled");
  else
    name = QFileInfo(QDir::fromNativeSeparators(document)).completeBaseName();
  if (modified) name += QLatin1Char('*');
  setWindowTitle(QStringLiteral("Brinmark ") + GetProductName().ToQString() + QStringLiteral(" - ") + name);
}

QString CfcApp::GetImageFileFilter() const {
  return QCoreApplication::translate("FCUI", "All Supported Image Formats") +
         QStringLiteral("(*.jpg *.jpeg *.tif *.tiff);;") + QCoreApplication::translate("FCUI", "JPEG") +
         QStringLiteral("(*.jpg *.jpeg *.jpe);;") + QCoreApplication::translate("FCUI", "Tagged Image File Formats") +
         QStringLiteral("(*.tif *.tiff);;") + QCoreApplication::translate("FCUI", "All") + QStringLiteral("(*.*)");
}

QString CfcApp::GetCaptureFileFilter() const {
  return QCoreApplication::translate("FCUI", "Capture Files") + QStringLiteral(" (*.3dp *.dni);;") +
         QCoreApplication::translate("FCUI", "All") + QStringLiteral(" (*.*)");
}

QString CfcApp::GetProjectFileFilter() const {
  return QCoreApplication::translate("FCUI", "Capture Files") + QStringLiteral(" (*.3dp);;") +
         QCoreApplication::translate("FCUI", "All") + QStringLiteral(" (*.*)");
}

QString CfcApp::GetFileFilter(std::int32_t kind) { return kind == 0 ? GetImageFileFilter() : QString(); }

CdnDataServer* CfcApp::GetDataServer() { return m_kernel ? &m_kernel->Server() : nullptr; }

void CfcApp::GetVersion(CdnVersionRecord& version) { version = GetVersionRecord(); }

void CfcApp::WriteWindowSettings(const CdnString&, const CdnString&) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("MainWindow"));
  settings->setValue(QStringLiteral("size"), size());
  settings->setValue(QStringLiteral("pos"), pos());
  settings->endGroup();
}

void CfcApp::ReadWindowSettings(const CdnString&, const CdnString&) {
  auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
  ui->beginGroup(QStringLiteral("MainWindow"));
  resize(ui->value(QStringLiteral("size"), QSize(1024, 768)).toSize());
  if (ui->contains(QStringLiteral("pos"))) move(ui->value(QStringLiteral("pos")).toPoint());
  ui->endGroup();
  auto preferences = OpenClientSettings(QStringLiteral("ADT_PREF"));
  if (!preferences->value(QStringLiteral("ProdVersion"), true).toBool()) g_productionVersion = false;
}

CdnShortcutManager* CfcApp::GetShortcutManager() { return m_shortcuts.get(); }

void CfcApp::showEvent(QShowEvent* event) {
  CdnApplication::showEvent(event);
  if (ICaptureWizard* wizard = GetCaptureWizard()) wizard->GetWizardWindow()->hide();
  m_view->UpdateContent();
}

void CfcApp::closeEvent(QCloseEvent* event) {
  if (!m_resetSettingsOnExit) {
    SaveSettings(CdnString());
    m_shortcuts->Save();
  }
  event->accept();
}
