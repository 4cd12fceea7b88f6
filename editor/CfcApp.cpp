#include "editor/CfcApp.h"

#include "catalog/DefaultMessages.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CdnKVAdtAbout.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcPrefPages.h"
#include "editor/CfcScene.h"
#include "editor/CfcShortcutManager.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "editor/CfcWebPanel.h"
#include "editor/CfcWindowManagerState.h"
#include "editor/CfcWorkingFolder.h"
#include "editor/IfcDocumentCommands.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnSettingsFile.h"
#include "framework/CdnTempFiles.h"
#include "framework/CdnToolController.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/ICaptureWizard.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "webpanel/Analytics.h"
#include "webpanel/jsinterop.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QMoveEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplashScreen>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace zp {
inline namespace editor {

namespace {
CfcApp* g_mainWindow = nullptr;
int g_waitCursorDepth = 0;

CfcApp::UsagePoster& UsagePosterSlot() {
  static CfcApp::UsagePoster poster;
  return poster;
}

// The version record's defaults before the version text is parsed.
constexpr CdnVersionRecord kDefaultVersion{2009, 0, 1, 19113};
constexpr int kDockWidth = 535;
// The narrowest the web panel gets to make room for the floating tool bar.
constexpr int kNarrowestDock = 200;

// The start-up picture with the product's name and version over its dark
// part; the band below it takes the start-up's steps.
QPixmap StartupSplashPicture() {
  QImage image = QImage(QStringLiteral(":/ui/init_splash.png")).convertToFormat(QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(40);
  font.setBold(true);
  painter.setFont(font);
  const QRect upper(0, 0, image.width(), image.height() * 6 / 10);
  painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, CdnApplication::GetProductName().ToQString());
  font.setPixelSize(15);
  font.setBold(false);
  painter.setFont(font);
  const QRect below(0, upper.bottom() + 8, image.width(), 24);
  painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Version ") + QLatin1String(CfcApp::kVersionText));
  painter.end();
  return QPixmap::fromImage(image);
}

// What the start-up is doing, on the splash's band, painted at once.
void ShowStartupStep(QSplashScreen* splash, const QString& text) {
  if (splash && splash->isVisible()) splash->showMessage(text, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
}

// Closes the start-up splash before a box, a progress window or another
// modal window shows: the splash stays on top and would cover it.
class SplashBeforeBoxes : public QObject {
public:
  explicit SplashBeforeBoxes(QSplashScreen* splash) : QObject(splash), m_splash(splash) {
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes before the window is mapped.
    if (event->type() != QEvent::Show || !watched->isWidgetType() || !m_splash->isVisible()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog && dialog->isWindow() &&
        (dialog->isModal() || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QProgressDialog*>(dialog)))
      m_splash->close();
    return false;
  }

private:
  QSplashScreen* m_splash;
};

}  // namespace

std::unique_ptr<QSettings> OpenClientSettings(const QString& file) {
  return OpenUserSettings(CdnApplication::GetSettingsOrganization(), file);
}

void PlaceWindowFrame(QWidget* window, const QPoint& frame) {
  if (!window || window->isVisible()) return;
  if (!window->testAttribute(Qt::WA_WState_Created)) {
    // Before its window exists, a move places the frame.
    window->move(frame);
    return;
  }
  // The client area there first, so that Qt does not put it back on show.
  window->setGeometry(QRect(frame, window->size()));
  if (QWindow* handle = window->windowHandle()) handle->setFramePosition(frame);
}

CfcApp* GetMainWindow() { return g_mainWindow; }

QWidget* GetActiveView() {
  CfcViewSplitter* splitter = GetViewSplitter();
  return splitter ? splitter->GetActiveView() : nullptr;
}

Cfc3DView* GetActive3DView() {
  CfcViewSplitter* splitter = GetViewSplitter();
  return splitter ? splitter->GetActive3DView() : nullptr;
}

void BeginWaitCursor() {
  ++g_waitCursorDepth;
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor() {
  if (g_waitCursorDepth <= 0) return;
  --g_waitCursorDepth;
  QApplication::restoreOverrideCursor();
}

bool IsImageFileName(const QString& name) {
  static const std::array<const char*, 18> kExtensions = {".jpg", ".tga", ".psd", ".tif", ".tiff", ".jpe",
                                                          ".ppm", ".png", ".bmp", ".iff", ".sgi",  ".pic",
                                                          ".rgb", ".pnm", ".pgm", ".tdi", ".cin",  ".jpeg"};
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&name](const char* extension) {
    return name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
  });
}

bool IsValidNameChar(char c) {
  static constexpr char kInvalid[] = {'"', '/', '\\', ':', '*', '?', '<', '>', '|', '+', '%', '#'};
  return std::find(std::begin(kInvalid), std::end(kInvalid), c) == std::end(kInvalid);
}

}  // namespace editor
}  // namespace zp

// The editor's images live in a static library: registered explicitly.
static void CfcInitEditorResources() { Q_INIT_RESOURCE(editor); }

namespace zp {
inline namespace editor {

void RegisterEditorResources() {
  static const bool registered = [] {
    CfcInitEditorResources();
    CdnMessageBox::RegisterIcons();
    return true;
  }();
  (void)registered;
}

void CfcApp::SetUsagePoster(UsagePoster poster) { UsagePosterSlot() = std::move(poster); }

void CfcApp::PostUsage(const std::string& type, const std::string& name, const std::string& value) {
  PostUsageEvent(type, name, value);
}

void CfcApp::PostUsageEvent(const std::string& type, const std::string& name, const std::string& value) {
  if (const UsagePoster& poster = UsagePosterSlot()) {
    poster(type, name, value);
    return;
  }
  if (name.empty())
    QtAnalytics::GetInstance()->LogEvent(type, true);
  else
    QtAnalytics::GetInstance()->LogEvent(type, name, value, false);
}

CfcApp::CfcApp(QWidget* parent) : QTDispatchMessage(parent) {
  setObjectName(QStringLiteral("CfcApp"));
  RegisterEditorResources();
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  g_mainWindow = this;
  g_waitCursorDepth = 0;
  // The command handler, built by the program before the window, works on
  // this window from now on.
  if (IfcDocumentCommands* commands = IfcDocumentCommands::Get()) commands->AttachEditor(GetEditorContext());
  CdnVersionRecord& version = GetVersionRecord();
  version = kDefaultVersion;
  const QStringList parts = QString::fromLatin1(kVersionText).split(QLatin1Char('.'));
  if (parts.size() == 4) {
    version.major = parts[0].toInt(nullptr, 10);
    version.minor = parts[1].toInt(nullptr, 10);
    version.revision = parts[2].toInt(nullptr, 10);
    version.build = parts[3].toInt(nullptr, 10);
  }
  resize(QSize(1024, 768).expandedTo(minimumSizeHint()));
  move(100, 100);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    delete std::exchange(m_quietShows, nullptr);
    if (!std::exchange(m_raiseOnReturn, false) || !isVisible()) return;
    raise();
    activateWindow();
    if (m_menuBarStrip && m_menuBarStrip->isVisible()) m_menuBarStrip->raise();
  });

  auto* container = new QWidget(this);
  m_splitter = new CfcViewSplitter(container, GetEditorContext());
  m_splitter->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

  // The command handler is built by the program and registered
  // (IfcDocumentCommands); the window only reaches it.
  m_shortcuts = std::make_unique<CfcShortcutManager>();
  m_shortcuts->SetActionOwner(this, nullptr);

  InitialiseSettings(CdnString(QDir(GetTempDirectory(true).ToQString()).filePath(QStringLiteral("rescue.dni"))));
  if (Cfc3DView* view = GetView()) view->ApplyDisplayPreferences();

  m_splash = new QSplashScreen(StartupSplashPicture(), Qt::WindowStaysOnTopHint);
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
    style->setParent(m_splash);
    m_splash->setStyle(style);
  }
  new SplashBeforeBoxes(m_splash);
  m_splash->show();
  // On the screen and painted before the rest of the start-up.
  QElapsedTimer exposing;
  exposing.start();
  while (m_splash->windowHandle() && !m_splash->windowHandle()->isExposed() && exposing.elapsed() < 500)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  ShowStartupStep(m_splash, tr("Starting..."));
  QTimer::singleShot(3000, m_splash, &QWidget::close);

  LoadDefaultMessages();

  ShowStartupStep(m_splash, tr("Preparing the editor..."));
  m_kernel = std::make_unique<CfcEditorKernel>(GetPreferencesKernel());
  m_kernel->App().Empty();
  m_kernel->Kernel().SetOpenGLMaxTextureSize(m_maxTextureSize);
  m_tools = IfcEditorTools::Create(GetEditorContext());
  m_kernel->Scene().SetEditorTools(m_tools.get());
  m_kernel->Scene().SetEditorContext(GetEditorContext());
  if (!m_tools) qWarning("CfcApp: no tool controller installed (IfcEditorTools); the views route no tool event");
  m_menuBarStrip = new CfcMenuBar(this);

  const QString programFolder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
  jsinterop::Options options;
  if (CdnPreferences* preferences = GetPreferences())
    options.preferences = [preferences] {
      // The Connection page's Test Connection tries the settings it shows.
      const CdnPreferences* tested = CfcPrefProxyPage::GetSettingsUnderTest();
      return CdnPreferences(tested ? *tested : *preferences);
    };
  ShowStartupStep(m_splash, tr("Preparing the web panel..."));
  m_jsinterop = new jsinterop(this, programFolder, options);
  m_webPanel = IfcWebPanel::Create(this, programFolder);
  // (-1, -1): no stored position; the strip is centred once the dock is there.
  if (m_dockPos != QPoint(-1, -1)) {
    m_stripTarget = m_dockPos;
    m_stripOffsetKept = m_dockOffset != QPoint(-1, -1);
    m_stripOffset = m_stripOffsetKept ? m_dockOffset : m_dockPos - FramePlace();
    m_stripPlacedByUser = true;
    m_menuBarStrip->move(m_dockPos);
  }

  QtAnalytics::GetInstance()->SetApplicationCode(m_jsinterop->AFC().toStdString());
  QtAnalytics::GetInstance()->SetVersion(kVersionText);
  ShowAnalyticsNotice();
  if (m_jsinterop->IsAnalyticsAllowed()) PostUsage("app.open", std::string(), std::string());

  m_webPanel->SetUrl(
      QUrl::fromLocalFile(programFolder + QStringLiteral("/Marketplace/display/en-US/content_home.html")).toString());
  m_dock = new QDockWidget(tr("Toggle Show/Hide"), this);
  m_dock->setObjectName(QStringLiteral("WebDock"));
  m_dock->setAllowedAreas(Qt::NoDockWidgetArea);
  m_dock->setFixedWidth(kDockWidth);
  QWidget* formerTitle = m_dock->titleBarWidget();
  auto* emptyTitle = new QWidget(m_dock);
  emptyTitle->setFixedHeight(0);  // no title bar, and a size the dock's layout can use
  m_dock->setTitleBarWidget(emptyTitle);
  delete formerTitle;
  addDockWidget(Qt::RightDockWidgetArea, m_dock);
  m_dock->setWidget(m_webPanel->GetWidget());
  if (QWidget* panel = m_webPanel->GetWidget()) panel->installEventFilter(this);

  m_fullScreenAction = new QAction(QCoreApplication::translate("FCUI", "Toggle Full Screen"), this);
  m_fullScreenAction->setCheckable(true);
  m_feedbackAction = new QAction(tr("Share Feedback"), this);
  connect(m_feedbackAction, &QAction::triggered, this, [this] { OpenSurveyLink(); });
  BuildMenus();
  m_marketplaceMenu->addAction(m_dock->toggleViewAction());
  m_marketplaceMenu->addAction(m_feedbackAction);

  setCentralWidget(m_splitter);
  delete container;
  if (m_stripTarget == QPoint(-1, -1)) {
    m_stripOffset = CentredStripOffset();
    MoveMenuBarStrip(FramePlace() + m_stripOffset);
  }

  m_kernel->Scene().CreateMaterials();
  m_kernel->Scene().ApplyPreferences();
  if (Cfc3DView* view = GetView()) view->ApplyDisplayPreferences();
  m_kernel->Main().ClearUndo();
  if (CdnDatabase* db = m_kernel->Database()) db->NotifyChanged(false);
  if (CdnPreferences* preferences = GetPreferences()) preferences->SetClearUndoBufferOnSave(true);
  UpdateTitle(false);
  // The last step, before the window is shown: the splash's painting takes
  // the events waiting, and the window must not be mapped before it is hidden.
  ShowStartupStep(m_splash, tr("Opening..."));

  // In the state it will be shown in: a window hidden again before the
  // window manager took it keeps the state it was shown in, and a later
  // show adds its own to it (a restored window would come back maximized).
  if (m_restoreMaximized)
    showMaximized();
  else
    showNormal();
  if (m_startFullScreen) toggleFullScreen(true);

  // Chosen and prepared (held for the process) before anything goes there.
  const QString workingFolder = GetWorkingFolder();
  m_thumbnails = std::make_unique<CdnThumbnailStore>(CdnString(workingFolder + QStringLiteral("/thumbnails")));
  if (CdnPreferences* preferences = GetPreferences()) preferences->SetProgressiveCalibration(false);
  // "Clear Temporary Directory at Closing" starts as the preference left it.
  if (CdnPreferences* preferences = GetPreferences()) m_clearTempOnExit = preferences->GetCleanTmpDirOnExit();

  if (m_tools) {
    auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
    m_tools->SelectStartTools(ui->value(QStringLiteral("defaultIsRect"), false).toBool());
  }
}

CfcApp::~CfcApp() {
  delete m_splash;
  m_splash = nullptr;
  m_thumbnails.reset();
  if (m_kernel) {
    m_kernel->Scene().SetEditorTools(nullptr);
    m_kernel->Scene().SetEditorContext(CfcEditorContext());
  }
  m_tools.reset();
  delete m_menuBarStrip;
  m_menuBarStrip = nullptr;
  // The views draw the scene: they go before the kernel holder. While they
  // go, the window answers no splitter.
  delete std::exchange(m_splitter, nullptr);
  m_kernel.reset();
  m_shortcuts.reset();
  if (g_mainWindow == this) {
    g_mainWindow = nullptr;
    if (IfcDocumentCommands* commands = IfcDocumentCommands::Get()) commands->AttachEditor(CfcEditorContext());
  }
}

void CfcApp::ShowAnalyticsNotice() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_ANALYTICS"));
  settings->beginGroup(QStringLiteral("UserSettings"));
  if (settings->contains(QStringLiteral("ShowAnalyticsAlert"))) return;
  settings->setValue(QStringLiteral("ShowAnalyticsAlert"), true);
  settings->endGroup();
  settings->sync();
  PostUsage("app.command", "AnalyticsShowAlert", "Clicked=1");

  QMessageBox box(QMessageBox::Information, tr("Analytics"),
                  tr("In order to improve our products and understand how you use them, we collect non-personal "
                     "product usage information. This information is not used to identify or contact you. You can "
                     "turn this off in the help menu."),
                  QMessageBox::Ok | QMessageBox::Ignore | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("AnalyticsNotice"));
  if (QPushButton* learnMore = qobject_cast<QPushButton*>(box.button(QMessageBox::Ignore))) {
    learnMore->setText(tr("Learn More"));
    learnMore->setFlat(true);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) grid->addWidget(learnMore, 3, 1, Qt::AlignRight);
    learnMore->setStyleSheet(QStringLiteral(
        "QPushButton{font-family:Arial;font-size: 11px; font-weight:bold; text-align:center; color:blue; } "
        "QPushButton:pressed{background:transparent; border:0px; padding 0px;}"));
  }
  if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) cancel->hide();
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Ok: PostUsage("app.command", "AnalyticsOK", std::string()); break;
    case QMessageBox::Ignore:
      PostUsage("app.command", "AnalyticsLearnMore", std::string());
      showAboutDialog(true);
      break;
    default: PostUsage("app.command", "AnalyticsCloseAlert", std::string()); break;
  }
}

CdnToolController* CfcApp::GetToolController() const { return m_tools ? m_tools->GetController() : nullptr; }

Cfc3DView* CfcApp::GetView() const { return m_splitter ? m_splitter->Get3DView() : nullptr; }

CdnPreferences* CfcApp::GetWindowPreferences() const {
  return m_preferencesPort ? m_preferencesPort->GetPreferences() : nullptr;
}

QString CfcApp::GetWorkingFolder() const {
  QString chosen;
  if (CdnPreferences* preferences = GetPreferences()) chosen = preferences->GetWorkingDir().ToQString();
  // A folder that is not the user's (another user's, a link, a file) is
  // never worked in: a private one beside it is, the temporary files too.
  const QString wanted =
      chosen.isEmpty() ? CjsDefaultTempFolder() : QDir::cleanPath(QDir::fromNativeSeparators(chosen));
  QString refusal;
  const QString folder = CfcWorkingFolder::Choose(wanted, &refusal);
  if (!refusal.isEmpty()) {
    static QStringList told;
    if (!told.contains(wanted)) {
      told << wanted;
      qWarning("The working folder %s cannot be used: %s; the working files go to %s instead.", qUtf8Printable(wanted),
               qUtf8Printable(refusal), qUtf8Printable(folder));
    }
    if (!chosen.isEmpty()) SetTempDirectory(CdnString(folder));
  }
  return folder;
}

int CfcApp::GetDatabaseState() const { return 0; }

void CfcApp::ShowEditor(bool) {
  m_shownToUser = true;
  if (!isVisible()) {
    // The place it was left, in the state it was left: a window manager
    // dropped the state when it hid the window and moved it by its frame.
    resize(m_normalSize.isValid() ? m_normalSize : size());
    PlaceWindowFrame(this, m_normalFrame);
    m_settled = false;
    m_stripPending = true;
    m_awaitStateSize = m_fullScreen || m_restoreMaximized;
  }
  // The window first: a window manager keeps the strip above the window it
  // is transient for only when that window is mapped (managed) before it; a
  // strip mapped first stays under the window, which every click raises.
  if (isVisible())
    show();
  else if (m_fullScreen)
    showFullScreen();
  else if (m_restoreMaximized)
    showMaximized();
  else
    showNormal();
  if (m_menuBarStrip) {
    MoveMenuBarStrip(m_stripTarget != QPoint(-1, -1) ? m_stripTarget : FramePlace() + m_stripOffset);
    m_menuBarStrip->show();
  }
  if (GetDatabaseState() == 7) QTimer::singleShot(5000, this, &CfcApp::TakeScreenShot);
  RestartIdleTimer();
}

namespace {

// Sets whether a window shows without taking the focus; the window's own
// flag too: a window made before keeps the one it was made with.
void SetShowsQuietly(QWidget* widget, bool on) {
  if (!widget) return;
  widget->setAttribute(Qt::WA_ShowWithoutActivating, on);
  if (QWindow* handle = widget->windowHandle()) handle->setProperty("_q_showWithoutActivating", on);
}

// While it lives, every window of the program that shows (the editor, its
// tool bar, the progress and boxes of the opening) shows without taking the
// focus; each gets its own way back when it goes.
class QuietShows : public QObject {
public:
  explicit QuietShows(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
  ~QuietShows() override {
    for (const QPointer<QWidget>& window : m_quieted)
      SetShowsQuietly(window, false);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Nor does it go over the window in use, once it is on the screen.
    if (event->type() == QEvent::Expose && QGuiApplication::applicationState() != Qt::ApplicationActive) {
      for (const QPointer<QWidget>& window : m_quieted)
        if (window && window->windowHandle() == watched && static_cast<QWindow*>(watched)->isExposed() &&
            std::find(m_lowered.begin(), m_lowered.end(), watched) == m_lowered.end()) {
          m_lowered.emplace_back(watched);
          window->lower();
        }
      return false;
    }
    // The show event comes before the window is mapped.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || widget->testAttribute(Qt::WA_ShowWithoutActivating)) return false;
    SetShowsQuietly(widget, true);
    // A modal window asks for the focus as it maps: a progress window (the
    // project's loading) blocks nothing the user is doing meanwhile.
    if (qobject_cast<QProgressDialog*>(widget) && widget->windowHandle())
      widget->windowHandle()->setModality(Qt::NonModal);
    m_quieted.push_back(widget);
    return false;
  }

private:
  std::vector<QPointer<QWidget>> m_quieted;
  std::vector<QPointer<QObject>> m_lowered;
};

}  // namespace

void CfcApp::ShowEditorForResult() {
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
    ShowEditor(true);
    return;
  }
  // The keystrokes the user types elsewhere stay there, until the user
  // comes back to the program.
  delete m_quietShows;
  m_quietShows = new QuietShows(this);
  ShowEditor(true);
  m_raiseOnReturn = true;
  // Nor is the window put over the one in use: it goes under it and asks
  // for attention. A window manager takes both only for a window it
  // manages: now when the window is on the screen already, else once it is.
  if (QWindow* handle = windowHandle(); handle && handle->isExposed())
    StayUnderAndAlert();
  else
    m_alertWhenExposed = true;
}

void CfcApp::StayUnderAndAlert() {
  lower();
  if (m_menuBarStrip && m_menuBarStrip->isVisible()) m_menuBarStrip->lower();
  QApplication::alert(this);
}

void CfcApp::setVisible(bool visible) {
  if (!visible && isVisible() && m_settled) {
    const bool maximized = IsShownMaximized();
    m_restoreMaximized = m_fullScreen ? m_wasMaximized : maximized;
    if (!maximized && !(windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized))) {
      if (const std::optional<QPoint> frame = NormalFramePlace()) m_normalFrame = *frame;
      m_normalSize = size();
    }
    if (!m_stripPending) {
      m_stripTarget = FramePlace() + m_stripOffset;
      m_stripOffsetKept = true;
    }
    m_settled = false;
  }
  QTDispatchMessage::setVisible(visible);
}

bool CfcApp::IsMaximizedPlace() const {
  if (!isVisible() || !m_settled) return m_restoreMaximized;
  return m_fullScreen ? m_wasMaximized : IsShownMaximized();
}

std::optional<QPoint> CfcApp::NormalFramePlace() const {
  const QPoint own = pos();
  const std::optional<QPoint> frame = WindowManagerFramePosition(*this);
  if (!frame) return own;
  // Further apart than a frame border, one of them is still changing (a
  // window manager moves the frame before it records the state it gives).
  if ((*frame - own).manhattanLength() > 4) return std::nullopt;
  return frame;
}

QPoint CfcApp::FramePlace() const { return NormalFramePlace().value_or(pos()); }

bool CfcApp::IsShownMaximized() const {
  // As the user sees it: the window manager's record where there is one.
  if (const std::optional<bool> managed = WindowManagerMaximized(*this)) return *managed;
  return isMaximized();
}

void CfcApp::OnMenuBarMoved(const CfcMenuBar* strip) {
  if (!strip || strip != m_menuBarStrip) return;
  m_stripOffset = strip->pos() - FramePlace();
  m_stripPlacedByUser = true;
  if (m_stripPending) {
    m_stripTarget = strip->pos();
    m_stripOffsetKept = false;
  }
}

void CfcApp::TrySettle() {
  if (!isVisible()) return;
  // Exposed, the window is mapped and framed by the window manager.
  if (!m_settled) {
    const QWindow* handle = windowHandle();
    if (!handle || !handle->isExposed()) return;
    m_settled = true;
  }
  if (windowState() == Qt::WindowNoState) {
    if (const std::optional<QPoint> frame = NormalFramePlace()) m_normalFrame = *frame;
    m_normalSize = size();
  }
  // The strip takes its place once the window is in the state it was shown
  // in: a window manager may expose a window shown maximized at its normal
  // size first (one that does not maximize leaves it so, until the window
  // leaves that state).
  if (!m_stripPending || !m_menuBarStrip) return;
  // Until then its frame is at the normal place, and the strip's place
  // relative to it would be wrong in the state it is shown in.
  const bool inState = (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
  if (m_awaitStateSize && (!inState || size() == m_normalSize)) return;
  if (m_stripTarget == QPoint(-1, -1) || !m_stripPlacedByUser)
    m_stripOffset = CentredStripOffset();
  else if (!m_stripOffsetKept)
    m_stripOffset = m_stripTarget - FramePlace();
  m_stripTarget = QPoint(-1, -1);
  m_stripOffsetKept = false;
  m_stripPending = false;
  PlaceMenuBarStrip();
  SchedulePlaceMenuBarStrip();
}

void CfcApp::PlaceMenuBarStrip() {
  if (!m_menuBarStrip) return;
  QPoint place = FramePlace() + m_stripOffset;
  // Over the 3D view, as a drag keeps it: inside the frame, clear of the
  // web panel and of the menu bar (the offset is kept for a larger frame).
  Cfc3DView* view = GetView();
  if (m_menuBarStrip->isVisible() && view && view->isVisible() && view->width() > 0) {
    const QSize size = m_menuBarStrip->size();
    // A place the user chose over the web panel: the panel makes room as for
    // a centred strip (its minimum width as CentreMenuBarStrip sets it). A
    // centred strip is clear of it by its place.
    if (m_stripPlacedByUser && m_dock && m_dock->isVisible() && m_dock->width() > 300 &&
        place.x() + size.width() > view->mapToGlobal(QPoint(view->width(), 0)).x()) {
      m_dock->setMinimumWidth(300);
      resizeDocks({m_dock}, {300}, Qt::Horizontal);
      if (layout()) layout()->activate();
      SchedulePlaceMenuBarStrip();
    }
    // A strip wider than the view (a small window): the panel narrows, down
    // to kNarrowestDock, until the view holds it, so that it covers no line
    // of the panel.
    if (m_dock && m_dock->isVisible() && size.width() > view->width() && m_dock->width() > kNarrowestDock) {
      const int narrowed = std::max(kNarrowestDock, m_dock->width() - (size.width() - view->width()));
      // Only lowered: a larger minimum would keep the user from narrowing
      // the panel further.
      m_dock->setMinimumWidth(std::min(m_dock->minimumWidth(), narrowed));
      resizeDocks({m_dock}, {narrowed}, Qt::Horizontal);
      if (layout()) layout()->activate();
      if (!m_stripPlacedByUser) {
        m_stripOffset = CentredStripOffset();
        place = FramePlace() + m_stripOffset;
      }
    }
    const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
    place.setX(std::max(area.left(), std::min(place.x(), area.left() + area.width() - size.width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.top() + area.height() - size.height())));
    // Still wider than the view: the part past the view's right edge is cut
    // off, so that it hangs over neither the web panel nor the desktop.
    m_menuBarStrip->ClipToWidth(area.left() + area.width() - place.x());
  }
  MoveMenuBarStrip(place);
}

void CfcApp::MoveMenuBarStrip(const QPoint& place) {
  m_stripProgramPlace = place;
  m_menuBarStrip->move(place);
}

void CfcApp::SchedulePlaceMenuBarStrip() {
  if (m_stripPlacementScheduled) return;
  m_stripPlacementScheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_stripPlacementScheduled = false;
    if (!isVisible() || !m_settled || m_stripPending) return;
    // The panel's own width back wherever the strip leaves it room beside
    // the view (a centred strip is centred again beside it): the layout
    // narrows the dock to its minimum when the window narrows, through a
    // change of state too, and never widens it again by itself.
    Cfc3DView* view = GetView();
    if (m_dock && m_dock->isVisible() && view && m_menuBarStrip && m_dock->width() < kDockWidth) {
      const int room = m_stripPlacedByUser ? view->mapToGlobal(QPoint(view->width(), 0)).x() -
                                                 (m_menuBarStrip->x() + m_menuBarStrip->width())
                                           : view->width() - m_menuBarStrip->width();
      if (room >= kDockWidth - m_dock->width()) {
        resizeDocks({m_dock}, {kDockWidth}, Qt::Horizontal);
        if (layout()) layout()->activate();
      }
    }
    if (!m_stripPlacedByUser) m_stripOffset = CentredStripOffset();
    PlaceMenuBarStrip();
  });
}

void CfcApp::FitWebView() {
  // The page is laid out for the panel's width and never cut at the
  // window's edge: a dock narrowed below it holds a view as wide as itself.
  if (QWidget* panel = m_webPanel ? m_webPanel->GetWidget() : nullptr)
    m_webPanel->ResizeView(std::min(kDockWidth, panel->width()), panel->height() - 3);
}

bool CfcApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle()) {
    TrySettle();
    if (m_alertWhenExposed && windowHandle()->isExposed()) {
      m_alertWhenExposed = false;
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) StayUnderAndAlert();
    }
  }
  if (event->type() == QEvent::Resize && m_webPanel && watched == m_webPanel->GetWidget()) FitWebView();
  return QTDispatchMessage::eventFilter(watched, event);
}

void CfcApp::changeEvent(QEvent* event) {
  QTDispatchMessage::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    TrySettle();
    SchedulePlaceMenuBarStrip();
  }
}

void CfcApp::ShowStripMessage(const QString& text, const QString& detail, bool emphasis) {
  if (Cfc3DView* view = GetActive3DView())
    if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->ShowMessage(text, detail, emphasis, 0);
}

void CfcApp::HideEditor() {
  if (m_menuBarStrip) m_menuBarStrip->hide();
  hide();
}

bool CfcApp::LogAppClose() {
  if (!m_jsinterop || !m_jsinterop->IsAnalyticsAllowed()) return false;
  PostUsage("app.close", std::string(), std::string());
  return true;
}

void CfcApp::UpdateTitle(bool modified) {
  if (m_titleHeld) return;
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

void CfcApp::GetApplicationInfo(CdnString& product, CdnString& platform, CdnString& language, CdnString& version,
                                CdnString& build) {
  const CdnVersionRecord& record = GetVersionRecord();
  product = CdnString(QStringLiteral("fc"));
  platform = CdnString(QStringLiteral("win"));
  language = CdnString(QCoreApplication::translate("FCUI", "EN"));
  version = CdnString(QString::asprintf("%d.%d.%d", record.major, record.minor, record.revision));
  build = CdnString(QString::asprintf("%d", record.build));
  // The kernel's version in place of the system's: "LINUX_<major>.<minor>.<patch>_SP_0.0".
  const QStringList numbers =
      QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[^0-9]+")), Qt::SkipEmptyParts);
  if (numbers.size() >= 3)
    platform = CdnString(
        QString::asprintf("LINUX_%d.%d.%d_SP_%d.%d", numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), 0, 0));
}

void CfcApp::WriteWindowSettings(const CdnString&, const CdnString&) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  if (m_tools) settings->setValue(QStringLiteral("defaultIsRect"), m_tools->IsRectangleSelectionDefault());
  // The normal place is saved as it was last seen, not read back after
  // leaving full screen or the maximized state: a window manager changes the
  // state later, and a window saved while hidden or maximized would come
  // back at the size and place of that state.
  const bool wasFullScreen = m_fullScreen;
  const bool wasMaximized = IsMaximizedPlace();
  const bool shownNormal = isVisible() && m_settled &&
                           !(windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized)) && !IsShownMaximized();
  // With the strip's place, its offset from the frame in the state saved
  // (none when not known).
  QPoint stripPlace = m_dockPos, stripOffset = m_dockOffset;
  if (m_menuBarStrip && m_menuBarStrip->isVisible() && isVisible() && m_settled && !m_stripPending) {
    stripPlace = m_menuBarStrip->pos();
    stripOffset = stripPlace - FramePlace();
  } else if (m_stripTarget != QPoint(-1, -1)) {
    stripPlace = m_stripTarget;
    stripOffset = m_stripOffsetKept ? m_stripOffset : QPoint(-1, -1);
  } else if (m_menuBarStrip && m_menuBarStrip->isVisible()) {
    stripPlace = m_menuBarStrip->pos();
    stripOffset = QPoint(-1, -1);
  }
  settings->beginGroup(QStringLiteral("MainWindow"));
  settings->setValue(QStringLiteral("size"), shownNormal || !m_normalSize.isValid() ? size() : m_normalSize);
  settings->setValue(QStringLiteral("pos"), shownNormal ? NormalFramePlace().value_or(m_normalFrame) : m_normalFrame);
  // A strip the user never placed is placed at the next start as at any
  // start (centred at the window's width), not kept where a narrow window
  // or a layout left it.
  const bool placedByProgram = !m_stripPlacedByUser && m_stripTarget == QPoint(-1, -1) && m_menuBarStrip &&
                               m_menuBarStrip->pos() == m_stripProgramPlace;
  if (placedByProgram)
    settings->remove(QStringLiteral("DockPos"));
  else
    settings->setValue(QStringLiteral("DockPos"), stripPlace);
  if (stripOffset != QPoint(-1, -1) && !placedByProgram)
    settings->setValue(QStringLiteral("DockOffset"), stripOffset);
  else
    settings->remove(QStringLiteral("DockOffset"));
  settings->setValue(QStringLiteral("fullscreen"), wasFullScreen);
  settings->setValue(QStringLiteral("maximized"), wasMaximized);
  settings->setValue(QStringLiteral("SBVisible"), m_statusBarVisible);
  settings->setValue(QStringLiteral("TBVisible"), m_toolBarVisible);
  settings->setValue(QStringLiteral("PBVisible"), m_propertyBarVisible);
  settings->setValue(QStringLiteral("DBVisible"), m_dockBarVisible);
  settings->setValue(QStringLiteral("EntireState"), saveState(0));
  settings->endGroup();
}

void CfcApp::ReadWindowSettings(const CdnString&, const CdnString&) {
  auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
  ui->beginGroup(QStringLiteral("MainWindow"));
  resize(ui->value(QStringLiteral("size"), QSize(1024, 768)).toSize());
  QPoint centred(0, 0);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize area = screen->size();
    centred = QPoint(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
  }
  move(ui->value(QStringLiteral("pos"), centred).toPoint());
  m_normalFrame = pos();
  m_normalSize = size();
  m_dockPos = ui->value(QStringLiteral("DockPos"), QPoint(-1, -1)).toPoint();
  m_dockOffset = ui->value(QStringLiteral("DockOffset"), QPoint(-1, -1)).toPoint();
  m_startFullScreen = ui->value(QStringLiteral("fullscreen"), false).toBool();
  // A first start opens maximized.
  m_restoreMaximized = ui->value(QStringLiteral("maximized"), true).toBool();
  m_statusBarVisible = ui->value(QStringLiteral("SBVisible"), true).toBool();
  m_toolBarVisible = ui->value(QStringLiteral("TBVisible"), true).toBool();
  m_propertyBarVisible = ui->value(QStringLiteral("PBVisible"), true).toBool();
  m_dockBarVisible = ui->value(QStringLiteral("DBVisible"), true).toBool();
  const QByteArray state = ui->value(QStringLiteral("EntireState"), QByteArray()).toByteArray();
  if (!state.isNull() && !state.isEmpty()) restoreState(state, 0);
  ui->endGroup();
  auto preferences = OpenClientSettings(QStringLiteral("ADT_PREF"));
  if (!preferences->value(QStringLiteral("ProdVersion"), true).toBool()) SetProductionVersion(false);
  m_maxTextureSize = preferences->value(QStringLiteral("TextureScale"), 1024).toInt();
  if (m_kernel) m_kernel->Kernel().SetOpenGLMaxTextureSize(m_maxTextureSize);
}

void CfcApp::CentreMenuBarStrip() {
  if (m_dock && m_dock->isVisible() && m_webPanel && m_webPanel->GetWidget()) {
    m_dock->setMinimumWidth(300);
    // Centred over the view as the dock's new minimum lays it out, not as
    // it was before.
    if (layout()) layout()->activate();
  }
  m_stripOffset = CentredStripOffset();
  PlaceMenuBarStrip();
}

QPoint CfcApp::CentredStripOffset() const {
  int area = width();
  if (m_dock && m_dock->isVisibleTo(this) && m_webPanel && m_webPanel->GetWidget())
    area -= isVisible() ? m_webPanel->GetWidget()->width() : m_dock->width();
  return QPoint((area - (m_menuBarStrip ? m_menuBarStrip->width() : 0)) / 2, 60);
}

CdnShortcutManager* CfcApp::GetShortcutManager() { return m_shortcuts.get(); }

void CfcApp::showAboutDialog(bool scrollToEnd) {
  CdnKVAdtAbout about(this, scrollToEnd, GetEditorContext());
  about.exec();
}

void CfcApp::showAboutDialog() { showAboutDialog(false); }

void CfcApp::toggleFullScreen(bool) {
  if (m_fullScreen) {
    m_fullScreen = false;
    if (m_wasMaximized)
      showMaximized();
    else
      showNormal();
    if (m_fullScreenAction) m_fullScreenAction->setChecked(false);
  } else {
    m_fullScreen = true;
    m_wasMaximized = IsShownMaximized();
    showFullScreen();
    if (m_fullScreenAction) m_fullScreenAction->setChecked(true);
  }
}

void CfcApp::toggleFullScreen() { toggleFullScreen(false); }

void CfcApp::TakeScreenShot() {
  // A new file in the current folder: a file of the user's by that name is
  // not replaced, nor is anything written through a link there.
  if (QScreen* screen = this->screen()) {
    QByteArray png;
    QBuffer buffer(&png);
    std::string failure;
    if (buffer.open(QIODevice::WriteOnly) && screen->grabWindow(winId()).save(&buffer, "PNG") &&
        !CdnWriteNewFile("Ardentine01.png", png.constData(), static_cast<std::size_t>(png.size()), &failure))
      std::fprintf(stderr, "The screen shot was not saved: %s\n", failure.c_str());
  }
  close();
}

void CfcApp::OpenSurveyLink() {
  // The survey page's address is a setting; nothing opens without one.
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  const QString address = settings->value(QStringLiteral("SurveyAddress")).toString();
  if (address.isEmpty()) return;
  const QUrl url(address);
  if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) QDesktopServices::openUrl(url);
}

void CfcApp::showEvent(QShowEvent* event) {
  QTDispatchMessage::showEvent(event);
  if (QWindow* handle = windowHandle()) {
    handle->removeEventFilter(this);
    handle->installEventFilter(this);
  }
  RestartIdleTimer();
  if (m_firstShow) {
    if (m_splitter) m_splitter->SetSplitMode(false);
    m_firstShow = false;
  }
  if (ICaptureWizard* wizard = GetCaptureWizard()) wizard->GetWizardWindow()->hide();
}

void CfcApp::moveEvent(QMoveEvent* event) {
  QTDispatchMessage::moveEvent(event);
  // The strip keeps its place relative to the frame: the frame's corner
  // stays where it is when a window manager frames the window, while the
  // client area moves by the frame (moving the strip by the event's offset
  // would carry it down and right by the frame at every start).
  TrySettle();
  if (isVisible() && m_settled && !m_stripPending) {
    PlaceMenuBarStrip();
    SchedulePlaceMenuBarStrip();
  }
}

void CfcApp::resizeEvent(QResizeEvent* event) {
  QTDispatchMessage::resizeEvent(event);
  FitWebView();
  // The sizes a show brings (the state it restores) keep the strip where it
  // was left; the user's resizes re-centre it. The window's position is not
  // read here: a window manager's resize comes before its move, with the
  // frame of the new state around the old place.
  // A strip the user placed keeps its place relative to the frame (Maximise,
  // Restore and full screen give it back as it was); a centred one is
  // centred again.
  const bool settled = isVisible() && m_settled;
  if (settled && windowState() == Qt::WindowNoState) m_normalSize = size();
  if (m_menuBarStrip && !m_skipStripPlacement && settled && !m_stripPending) {
    if (m_stripPlacedByUser)
      PlaceMenuBarStrip();
    else
      CentreMenuBarStrip();
    SchedulePlaceMenuBarStrip();
  }
  m_skipStripPlacement = false;
}

void CfcApp::CloseWithoutAsking() {
  if (CdnDatabase* db = m_kernel ? m_kernel->Database() : nullptr)
    if (db->IsModified()) db->NotifyChanged(false);
  close();
}

void CfcApp::closeEvent(QCloseEvent* event) {
  if (IfcDocumentCommands* commands = IfcDocumentCommands::Get()) {
    if (commands->QueryCloseProject()) {
      event->ignore();
      return;
    }
  }
  if (m_resetSettingsOnExit) {
    const QString folder = QFileInfo(OpenClientSettings(QStringLiteral("ADT_PREF"))->fileName()).absolutePath();
    CfcWorkingFolder::DeleteSettingsFiles(folder);
  } else {
    if (CdnPreferences* preferences = GetPreferences()) preferences->SetCleanTmpDirOnExit(m_clearTempOnExit);
    SaveSettings(CdnString());
    // A refused or failed save of the preferences, said at the close.
    if (!GetSettingsSaveNotice().IsEmpty())
      CdnMessageBox::Warning(this, tr("Preferences"), GetSettingsSaveNotice().ToQString());
    // A shortcut file that cannot be written loses every change: said once, at the close.
    const QString shortcutProblem = m_shortcuts->Save();
    if (!shortcutProblem.isEmpty()) CdnMessageBox::Warning(this, tr("Shortcuts"), shortcutProblem);
  }
  // The start page's pictures of the recent projects outlive the thumbnails.
  KeepRecentIcons();
  const QString workingFolder = GetWorkingFolder();
  const QString thumbnails = workingFolder + QStringLiteral("/thumbnails");
  // The thumbnails of another running copy of the program stay with it.
  const bool alone = CfcWorkingFolder::MayClean(workingFolder) && TakeTempFolderAlone(CdnString(workingFolder));
  // The store keeps the folder of the run's start when the preference names
  // another one since: its thumbnails go by the rules of that folder.
  const QString storeFolder = m_thumbnails ? QDir::cleanPath(m_thumbnails->GetFolder().ToQString()) : thumbnails;
  const QString storeWorking = QFileInfo(storeFolder).absolutePath();
  const bool moved = storeWorking != QDir::cleanPath(workingFolder);
  const bool storeAlone =
      !moved ? alone : CfcWorkingFolder::MayClean(storeWorking) && TakeTempFolderAlone(CdnString(storeWorking));
  if (m_clearTempOnExit && m_thumbnails && storeAlone) m_thumbnails->DeleteFiles();
  if (moved && storeAlone) ShareTempFolder(CdnString(storeWorking));
  CfcWorkingFolder::Clean(workingFolder, thumbnails);
  if (alone) ShareTempFolder(CdnString(workingFolder));
  CsgPhotoLoader::GetInstance().CancelAll();
  if (m_menuBarStrip) m_menuBarStrip->hide();
  event->accept();
  // The run ends once no window is left, as the toolkit ends it at its last
  // window's close; also where a window shown and hidden again before the
  // toolkit's end came round (a command carried out after the close) took
  // that end back. Only while the event loop runs.
  if (QGuiApplication::quitOnLastWindowClosed() && QThread::currentThread()->loopLevel() > 0)
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
          if (QThread::currentThread()->loopLevel() == 0) return;
          for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible() && !window->transientParent() && window->type() != Qt::ToolTip) return;
          QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

}  // namespace editor
}  // namespace zp
