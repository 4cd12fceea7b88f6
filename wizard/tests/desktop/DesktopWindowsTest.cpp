// The client's windows on a desktop with a window manager (openbox, on a
// display of the test's own): the floating tool bar stays above the editor
// when a project opens and after clicks in the 3D view, the local
// computations' progress windows stay above the window they block and
// cannot be closed while the batch program runs, and every dialog and box
// is owned by its window (WM_TRANSIENT_FOR), all as the window manager
// stacks them, read from the X server. The batch program runs over the
// engine's stand-in, held at its first step until the test lets it go.
#include "DesktopDisplay.h"
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcKeyPointJob.h"
#include "commands/CfcMeshControlDlg.h"
#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcScene.h"
#include "editor/CkvMsDNSA.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQToolButton.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

unsigned long WindowId(QWidget* widget) { return widget->window()->winId(); }

// The window is mapped and the window manager manages it, however long the
// machine's load makes that take.
bool WaitManaged(QWidget* widget) {
  return WaitUntil([&] { return widget->isVisible() && desktop::IsManaged(WindowId(widget)); });
}

// Waits until the window manager has taken what was sent to it (a click, a
// close request) and the client has answered: the stacking order, the
// focus and the process's windows with their places read the same on five
// polls in a row, the events between them taken, however long that takes.
void Settle() {
  const auto read = [] {
    std::string state;
    for (const unsigned long window : desktop::Stacking())
      state += std::to_string(window) + ",";
    state += "|" + std::to_string(desktop::FocusedWindow()) + "|";
    for (const desktop::ClientWindow& shown : desktop::ProcessWindows(QCoreApplication::applicationPid()))
      state += std::to_string(shown.id) + shown.title + "@" + std::to_string(shown.area.x) + "," +
               std::to_string(shown.area.y) + "," + std::to_string(shown.area.width) + "," +
               std::to_string(shown.area.height) + ";";
    return state;
  };
  std::string last;
  int same = 0;
  QElapsedTimer clock;
  clock.start();
  while (same < 4 && clock.elapsed() < 20000) {
    // A poll's interval of the event loop.
    WaitFor([] { return false; }, 100);
    const std::string now = read();
    same = now == last ? same + 1 : 0;
    last = now;
  }
  EXPECT_GE(same, 4) << "the windows kept changing: " << last;
}

QPoint GlobalCentre(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

void ClickAt(QPoint global) {
  desktop::Click(global.x(), global.y());
  Settle();
}

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
public:
  EventCounter(QWidget* watched, QEvent::Type type, int key = 0) : m_type(type), m_key(key) {
    watched->installEventFilter(this);
  }
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == m_type &&
        (m_key == 0 || (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key)))
      ++count;
    return false;
  }

private:
  QEvent::Type m_type;
  int m_key;
};

// What the answerer saw of one modal dialog, read from the X server.
struct SeenDialog {
  std::string kind;
  QString text;
  unsigned long window = 0;
  unsigned long owner = 0;  // WM_TRANSIENT_FOR
  // The client's window of that id when the dialog showed (a window may
  // get another id when it is shown again).
  QPointer<QWidget> ownerWindow;
  bool managed = false;
  bool aboveOwner = false;
};

// Answers every modal dialog or box that shows (not the progress windows)
// once the window manager manages it, after reading its owner and its
// place: a box with its default button, the do-not-show-again box with its
// first button, another dialog with OK.
class DialogAnswerer {
public:
  DialogAnswerer() {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
  }
  std::vector<SeenDialog> seen;
  // The button to click in a box, in place of its default one (none: the
  // default).
  std::function<QAbstractButton*(QMessageBox&)> choose;

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_busy || !modal || !modal->isVisible() || qobject_cast<QProgressDialog*>(modal) ||
        modal->property("desktopAnswered").toBool())
      return;
    m_busy = true;
    modal->setProperty("desktopAnswered", true);
    QPointer<QWidget> dialog(modal);
    SeenDialog record;
    record.kind = modal->metaObject()->className();
    record.window = modal->winId();
    record.managed = WaitManaged(modal);
    record.owner = desktop::TransientFor(record.window);
    record.ownerWindow = QWidget::find(record.owner);
    record.aboveOwner = record.owner != 0 && desktop::IsAbove(record.window, record.owner);
    if (auto* box = qobject_cast<QMessageBox*>(dialog.data())) {
      record.text = box->text();
      QAbstractButton* button = choose ? choose(*box) : nullptr;
      if (!button) button = box->defaultButton();
      if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
      if (button) button->click();
    } else if (auto* question = dynamic_cast<CkvMsDNSA*>(dialog.data())) {
      record.text = question->GetTextLabel()->text();
      question->GetProceedButton()->click();
    } else if (auto* other = qobject_cast<QDialog*>(dialog.data())) {
      record.text = other->windowTitle();
      other->accept();
    }
    seen.push_back(record);
    m_busy = false;
  }

  QTimer m_timer;
  bool m_busy = false;
};

// The wizard as the command handler sees it, with the service's answers of
// a reachable service and a signed-in user: the new-mesh request's rules
// let it through to the local key-point job.
class SignedInCommandWizard : public CdnKVCommandWizard {
public:
  using CdnKVCommandWizard::CdnKVCommandWizard;
  bool IsSignedIn() override { return true; }
  bool IsReady() override { return true; }
  // The batch program the editor's jobs start (the installed one when empty).
  QString GetLocalProgram() override {
    return localProgram.isEmpty() ? CdnKVCommandWizard::GetLocalProgram() : localProgram;
  }
  QString localProgram;
};

std::string g_desktopError;

class DesktopWindows : public ::testing::Test {
protected:
  static void SetUpTestSuite() { g_desktopError = desktop::StartDesktop(); }
  static void TearDownTestSuite() { desktop::StopWindowManager(); }

  void SetUp() override {
    ASSERT_TRUE(g_desktopError.empty()) << "no desktop for the test: " << g_desktopError;
    wizard = TestWizard();
    ASSERT_NE(wizard, nullptr) << "the client found no X display";
    ASSERT_TRUE(QFileInfo::exists(CdnKVWizard::LocalBatchProgram()));
    folder = TestRoot().path() + QStringLiteral("/desktop");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The engine's stand-in, held at each step until the file "go" exists;
    // each step it runs is logged with the batch program's process id.
    go = folder + QStringLiteral("/go");
    steps = folder + QStringLiteral("/steps.log");
    const QString engine = folder + QStringLiteral("/engine.sh");
    QFile script(engine);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$PPID $1\" >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                "exec '%3' \"$@\"\n")
                     .arg(steps, go, QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"))
                     .toUtf8());
    script.close();
    QFile::setPermissions(engine, QFile::permissions(engine) | QFileDevice::ExeOwner);
    qputenv("VEXHOLM_COLMAP", engine.toLocal8Bit());
    qunsetenv("VEXHOLM_BATCH_MODE");
    CdnKVWizard::SetLocalPollInterval(50);
  }
  void TearDown() override {
    // A run a failed case left: let it end before the next case.
    if (wizard) {
      Release();
      CfcCommandHandler* handler = GetCommandHandler();
      EXPECT_TRUE(
          WaitUntil([&] { return !wizard->IsLocalRunActive() && !(handler && handler->IsKeyPointJobRunning()); }));
    }
    qunsetenv("VEXHOLM_COLMAP");
    CdnKVWizard::SetLocalPollInterval(5000);
    if (wizard) {
      wizard->Form().m_pCbLocal->setChecked(false);
      wizard->on_m_pCbLocal_clicked();
    }
  }

  // Starts a local capture of three photos from the wizard; the batch
  // program waits for Release().
  void StartCapture() {
    QFile::remove(go);
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    wizard->show();
    ASSERT_TRUE(WaitManaged(wizard));
    wizard->Form().m_pCbLocal->setChecked(true);
    wizard->on_m_pCbLocal_clicked();
    ASSERT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeLocal);
    const QStringList photos = MakeTestPhotos(folder, QStringLiteral("p"), 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(wizard->AddPhotos(photos));
    wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
    ASSERT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  }
  void Release() {
    QFile file(go);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The computed capture open in the editor, its tool bar shown.
  void WaitForTheEditor() {
    ASSERT_TRUE(WaitUntil([&] { return !wizard->isVisible() && !wizard->IsLocalProgressShown(); }));
    ASSERT_TRUE(QFileInfo::exists(wizard->GetLocalResultPath())) << "the capture was not computed";
    ASSERT_TRUE(GetMainWindow()->isVisible());
    ASSERT_TRUE(WaitManaged(GetMainWindow()));
    ASSERT_TRUE(WaitManaged(GetMainWindow()->GetMenuBar()));
  }
  // The batch programs that ran an engine step so far.
  QSet<QString> BatchRuns() const {
    QSet<QString> runs;
    QFile file(steps);
    if (file.open(QIODevice::ReadOnly))
      for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) runs.insert(QString::fromLatin1(line.split(' ').first()));
    return runs;
  }
  QProgressDialog* ShownProgress(QWidget* window) const {
    for (QProgressDialog* dialog : window->findChildren<QProgressDialog*>())
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }

public:
  // What the cases share: the client's wizard, the test's folder, the
  // stand-in's go file and its log of steps.
  CdnKVWizard* wizard = nullptr;
  QString folder, go, steps;
};

TEST_F(DesktopWindows, TheCaptureProgressStaysOverTheWizardAndTheToolBarOverTheEditor) {
  DialogAnswerer answerer;
  StartCapture();
  QPointer<QProgressDialog> progress = ShownProgress(wizard);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(WaitManaged(progress));
  EXPECT_EQ(desktop::TransientFor(WindowId(progress)), WindowId(wizard)) << "the progress window has no owner";
  EXPECT_TRUE(desktop::IsAbove(WindowId(progress), WindowId(wizard)));
  // A click on the wizard beside the progress window: the window manager
  // raises the wizard, and its owned window with it.
  ClickAt(wizard->mapToGlobal(QPoint(12, 12)));
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(desktop::IsAbove(WindowId(progress), WindowId(wizard))) << "the wizard buried its progress window";
  // The frame asks for no close button. The window manager may draw one all
  // the same: its close, of the wizard (which the progress window blocks)
  // and then of the progress window, asks whether to stop the computation
  // each time, and Continue is the answer: nothing closes while the run
  // lasts, and the computed capture still opens.
  EXPECT_FALSE(progress->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(progress->windowFlags().testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(progress->windowFlags().testFlag(Qt::WindowTitleHint));
  const auto askedToStop = [&](std::size_t before) {
    return WaitUntil([&] {
      return answerer.seen.size() > before &&
             answerer.seen.back().text.endsWith(QStringLiteral("Stop the computation?"));
    });
  };
  std::size_t before = answerer.seen.size();
  desktop::CloseFromFrame(WindowId(wizard));
  ASSERT_TRUE(askedToStop(before)) << "the wizard's close from its frame asked nothing";
  Settle();
  EventCounter closes(progress, QEvent::Close);
  before = answerer.seen.size();
  desktop::CloseFromFrame(WindowId(progress));
  ASSERT_TRUE(WaitUntil([&] { return closes.count > 0; })) << "the close request did not reach the window";
  ASSERT_TRUE(askedToStop(before)) << "the progress window's close from its frame asked nothing";
  Settle();
  EXPECT_TRUE(progress->isVisible()) << "the frame's close closed the progress window";
  EXPECT_TRUE(wizard->isVisible()) << "the frame's close closed the wizard";
  EXPECT_TRUE(wizard->IsLocalRunActive());

  Release();
  ASSERT_NO_FATAL_FAILURE(WaitForTheEditor());
  CfcApp* editor = GetMainWindow();
  CfcMenuBar* strip = editor->GetMenuBar();
  EXPECT_EQ(desktop::TransientFor(WindowId(strip)), WindowId(editor));
  EXPECT_TRUE(desktop::IsAbove(WindowId(strip), WindowId(editor))) << "the tool bar opened under the editor";
  Cfc3DView* view = editor->GetView();
  ASSERT_NE(view, nullptr);
  for (const QPoint offset : {QPoint(0, 0), QPoint(-80, 60)}) {
    ClickAt(GlobalCentre(view) + offset);
    EXPECT_TRUE(desktop::IsAbove(WindowId(strip), WindowId(editor)))
        << "a click in the 3D view put the tool bar under the editor";
  }

  // The screen as the user sees it, once the start-up splash has gone: the
  // tool bar's own picture is there.
  ASSERT_TRUE(WaitFor(
      [] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->isVisible() && top->windowType() == Qt::SplashScreen) return false;
        return true;
      },
      10000));
  Settle();
  // Read once drawn: the same picture on two grabs with the events between
  // them taken.
  QImage screen, last;
  EXPECT_TRUE(WaitFor(
      [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const bool same = !screen.isNull() && screen == last;
        last = screen;
        return same;
      },
      20000))
      << "the screen kept changing";
  ASSERT_FALSE(screen.isNull());
  screen.save(TestOutputFolder() + QStringLiteral("/desktop-editor.png"));
  const QImage own = strip->grab().toImage();
  const QPoint origin = strip->mapToGlobal(QPoint(0, 0));
  const QRegion shape = strip->mask().isEmpty() ? QRegion(strip->rect()) : strip->mask();
  int total = 0, alike = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) {
      if (!shape.contains(QPoint(x, y))) continue;
      ++total;
      const QColor a = own.pixelColor(x, y), b = screen.pixelColor(origin + QPoint(x, y));
      if (std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
          std::abs(a.blue() - b.blue()) < 24)
        ++alike;
    }
  ASSERT_GT(total, 0);
  EXPECT_GT(alike, total * 9 / 10) << alike << " of " << total << " pixels of the tool bar are on the screen";

  // The boxes the road showed (the draft mesh's notice; the question of the
  // progress window's close, owned by it) were owned by the editor, the
  // wizard or the progress window, and above them.
  for (const SeenDialog& box : answerer.seen) {
    SCOPED_TRACE(box.kind + ": " + box.text.toStdString());
    EXPECT_TRUE(box.managed);
    EXPECT_TRUE(box.ownerWindow == editor || box.ownerWindow == wizard ||
                (box.text.endsWith(QStringLiteral("Stop the computation?")) && box.ownerWindow &&
                 qobject_cast<QProgressDialog*>(box.ownerWindow)));
    EXPECT_TRUE(box.aboveOwner);
  }
}

// The wizard's close from its frame during a local run, answered Stop: the
// question is the progress window's, the run stops and keeps nothing (its
// box says so), and the wizard closes once the run has ended.
TEST_F(DesktopWindows, TheWizardsCloseFromItsFrameStopsALocalRunAnsweredStop) {
  DialogAnswerer answerer;
  answerer.choose = [](QMessageBox& box) -> QAbstractButton* {
    for (QAbstractButton* button : box.buttons())
      if (button->text() == QStringLiteral("Stop Computation")) return button;
    return nullptr;
  };
  StartCapture();
  QPointer<QProgressDialog> progress = ShownProgress(wizard);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(WaitManaged(progress));
  ASSERT_TRUE(WaitUntil([&] { return !BatchRuns().isEmpty(); })) << "the batch program did not reach the engine";
  const QString result = wizard->GetLocalResultPath();
  desktop::CloseFromFrame(WindowId(wizard));
  ASSERT_TRUE(WaitUntil([&] { return !wizard->IsLocalRunActive() && !wizard->IsLocalProgressShown(); }))
      << "the run did not end";
  ASSERT_TRUE(WaitUntil([&] { return !wizard->isVisible(); })) << "the wizard stayed";
  ASSERT_EQ(answerer.seen.size(), 2u);
  EXPECT_TRUE(answerer.seen[0].text.endsWith(QStringLiteral("Stop the computation?")))
      << answerer.seen[0].text.toStdString();
  EXPECT_EQ(answerer.seen[0].ownerWindow.data(), static_cast<QWidget*>(progress.data()));
  EXPECT_TRUE(answerer.seen[1].text.startsWith(QStringLiteral("The computation was stopped: nothing of it was kept.")))
      << answerer.seen[1].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(result)) << result.toStdString();
}

TEST_F(DesktopWindows, TheNewMeshProgressIsOwnedHeldAndAlone) {
  DialogAnswerer answerer;
  StartCapture();
  Release();
  ASSERT_NO_FATAL_FAILURE(WaitForTheEditor());
  answerer.seen.clear();
  CfcApp* editor = GetMainWindow();
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  SignedInCommandWizard commands(*wizard);
  handler->GetKeyPointJob().SetPollInterval(50);
  QFile::remove(go);
  QFile::remove(steps);
  // The batch program of the new mesh waits for the test's word before it
  // starts its work, so the job is seen running on any machine and load:
  // each step below waits for the state it checks, without a deadline.
  const QString held = folder + QStringLiteral("/held-batch.sh");
  {
    QFile script(held);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$$ start\" >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                "exec '%3' \"$@\"\n")
                     .arg(steps, go, CdnKVWizard::LocalBatchProgram())
                     .toUtf8());
  }
  QFile::setPermissions(held, QFile::permissions(held) | QFileDevice::ExeOwner);
  commands.localProgram = held;

  // Generate Mesh, clicked on the tool bar.
  CdnQToolButton* generate = editor->GetMenuBar()->GetGenerateButton();
  CdnApplication::RestartIdleTimer();
  ASSERT_TRUE(WaitUntil([&] { return generate->isEnabled(); })) << "Generate Mesh stays greyed";
  ClickAt(GlobalCentre(generate));
  ASSERT_TRUE(WaitUntil([&] { return handler->IsKeyPointJobRunning() && ShownProgress(editor); }));
  QPointer<QProgressDialog> progress = ShownProgress(editor);
  ASSERT_TRUE(WaitManaged(progress));
  EXPECT_EQ(desktop::TransientFor(WindowId(progress)), WindowId(editor)) << "the progress window has no owner";
  EXPECT_TRUE(desktop::IsAbove(WindowId(progress), WindowId(editor)));
  // The quality dialog and the selection question came before, each owned
  // by the editor and above it.
  ASSERT_GE(answerer.seen.size(), 2u);
  for (const SeenDialog& dialog : answerer.seen) {
    SCOPED_TRACE(dialog.kind + ": " + dialog.text.toStdString());
    EXPECT_TRUE(dialog.managed);
    EXPECT_EQ(dialog.ownerWindow.data(), static_cast<QWidget*>(editor));
    EXPECT_TRUE(dialog.aboveOwner);
  }
  EXPECT_NE(answerer.seen.front().kind.find("CfcMeshControlDlg"), std::string::npos) << answerer.seen.front().kind;

  // Esc in the progress window, then its frame's close: it stays.
  EventCounter escapes(progress, QEvent::KeyPress, Qt::Key_Escape);
  EventCounter closes(progress, QEvent::Close);
  // The key is typed once the window manager has given the window the
  // focus. Now and then the client takes no key from the server in that
  // moment (the focus hand-over); the key then goes to the window through Qt.
  for (int attempt = 0; attempt < 3 && escapes.count == 0; ++attempt) {
    desktop::Activate(WindowId(progress));
    WaitFor([&] { return QApplication::activeWindow() == progress && desktop::FocusedWindow() == WindowId(progress); },
            5000);
    desktop::TypeKey(WindowId(progress), desktop::EscapeKey());
    WaitFor([&] { return escapes.count > 0; }, 2000);
  }
  if (escapes.count == 0) {
    std::cout << "[ note ] the server's Esc did not reach the client; typed through Qt" << std::endl;
    QTest::keyClick(progress, Qt::Key_Escape);
  }
  ASSERT_GT(escapes.count, 0) << "Esc did not reach the progress window";
  Settle();
  EXPECT_TRUE(progress->isVisible()) << "Esc closed the progress window";
  desktop::CloseFromFrame(WindowId(progress));
  ASSERT_TRUE(WaitUntil([&] { return closes.count > 0; })) << "the close request did not reach the window";
  Settle();
  EXPECT_TRUE(progress->isVisible()) << "the frame's close closed the progress window";
  EXPECT_TRUE(handler->IsKeyPointJobRunning());

  // Generate Mesh is greyed, and a second request is refused with a box
  // owned by the editor: no second batch program starts.
  CdnApplication::RestartIdleTimer();
  EXPECT_TRUE(WaitUntil([&] { return !generate->isEnabled(); })) << "Generate Mesh stays enabled";
  answerer.seen.clear();
  handler->RequestNewMesh();
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_TRUE(answerer.seen[0].text.startsWith(QStringLiteral("A mesh is being computed on this computer")))
      << answerer.seen[0].text.toStdString();
  EXPECT_EQ(answerer.seen[0].ownerWindow.data(), static_cast<QWidget*>(editor));
  EXPECT_TRUE(answerer.seen[0].aboveOwner);
  EXPECT_EQ(ShownProgress(editor), progress.data());

  // The interface answers meanwhile: the 3D view and the tool bar repaint.
  for (QWidget* widget : {static_cast<QWidget*>(editor->GetView()), static_cast<QWidget*>(editor->GetMenuBar())}) {
    EventCounter paints(widget, QEvent::Paint);
    widget->update();
    EXPECT_TRUE(WaitUntil([&] { return paints.count > 0; })) << widget->metaObject()->className();
  }
  EXPECT_TRUE(handler->IsKeyPointJobRunning());

  // Let go: the one run ends, its result opens, Generate Mesh is back.
  Release();
  ASSERT_TRUE(WaitUntil([&] { return !handler->IsKeyPointJobRunning(); }));
  EXPECT_TRUE(WaitUntil([&] { return !progress || !progress->isVisible(); }));
  EXPECT_EQ(BatchRuns().size(), 1) << "a second batch program ran";
  EXPECT_TRUE(editor->isVisible());
  CdnApplication::RestartIdleTimer();
  EXPECT_TRUE(WaitUntil([&] { return generate->isEnabled(); }));
}

// The textures of a computed capture load while the "Loading project
// files..." window is on the screen, as when a project is opened: the
// editor shown for the result comes onto the screen before the open, whose
// steps draw the mesh; it showed an empty view with no window while they
// loaded at its first draw after the open.
TEST_F(DesktopWindows, TheTexturesOfAComputedCaptureLoadUnderTheLoadingWindow) {
  DialogAnswerer answerer;
  StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return !BatchRuns().isEmpty(); })) << "the batch program did not start";
  // The textures still to load when the loading window goes (-1: no mesh).
  struct LoadingWatch : QObject {
    int shown = 0;
    int pendingAtHide = -2;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* dialog = qobject_cast<QProgressDialog*>(watched);
      if (!dialog || dialog->labelText() != QStringLiteral("Loading project files...")) return false;
      if (event->type() == QEvent::Show) ++shown;
      if (event->type() == QEvent::Hide) {
        CfcEditorKernel* kernel = GetMainWindow()->GetKernel();
        CsgCompactMesh* mesh = kernel ? kernel->Scene().GetCompactMesh() : nullptr;
        pendingAtHide = mesh ? mesh->model.texturesPending : -1;
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  Release();
  ASSERT_NO_FATAL_FAILURE(WaitForTheEditor());
  qApp->removeEventFilter(&watch);
  EXPECT_GE(watch.shown, 1) << "no loading window";
  EXPECT_EQ(watch.pendingAtHide, 0) << "the textures were not loaded when the loading window went";
  EXPECT_TRUE(answerer.seen.empty()) << answerer.seen.front().text.toStdString();
}

// Boxes opened without a parent, or with a hidden one, are owned by the
// window in front (here the editor), as the framework's rule gives them.
// A capture that ends while the user types in another program's window:
// the editor comes up without taking the keyboard and asks for attention
// instead, under that window; when the user comes back to it, it is in
// front with the focus.
TEST_F(DesktopWindows, AFinishedCaptureAsksForAttentionAndLeavesTheKeyboardWhereTheUserTypes) {
  DialogAnswerer answerer;
  StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return !BatchRuns().isEmpty(); })) << "the batch program did not start";
  const unsigned long other = desktop::OpenOtherProgramsWindow();
  const auto closeOther = qScopeGuard([other] { desktop::CloseOtherProgramsWindow(other); });
  ASSERT_TRUE(WaitUntil([&] { return desktop::IsManaged(other); }));
  desktop::Activate(other);
  ASSERT_TRUE(WaitUntil([&] {
    return desktop::FocusedWindow() == other && QGuiApplication::applicationState() != Qt::ApplicationActive;
  })) << "the other program's window did not get the focus";

  Release();
  ASSERT_NO_FATAL_FAILURE(WaitForTheEditor());
  CfcApp* editor = GetMainWindow();
  ASSERT_TRUE(WaitUntil([&] { return desktop::DemandsAttention(WindowId(editor)); }))
      << "the editor did not ask for attention";
  Settle();
  EXPECT_EQ(desktop::FocusedWindow(), other) << "the editor took the keyboard";
  // Nor is it put over the window in use.
  EXPECT_TRUE(desktop::IsAbove(other, WindowId(editor))) << "the editor was raised over the window in use";
  EXPECT_TRUE(desktop::IsAbove(other, WindowId(editor->GetMenuBar())))
      << "the menu bar was raised over the window in use";
  EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  // A key typed now goes to the other program, not to the editor.
  EventCounter keys(editor, QEvent::KeyPress);
  desktop::PressKey(desktop::KeyOf('x'));
  Settle();
  EXPECT_EQ(keys.count, 0);

  // The user comes back: the editor is in front with the focus and no
  // longer asks for attention.
  desktop::Activate(WindowId(editor));
  ASSERT_TRUE(WaitUntil([&] { return desktop::FocusedWindow() == WindowId(editor); }));
  Settle();
  EXPECT_TRUE(desktop::IsAbove(WindowId(editor), other));
  EXPECT_TRUE(WaitUntil([&] { return !desktop::DemandsAttention(WindowId(editor)); }));
  EXPECT_TRUE(answerer.seen.empty()) << answerer.seen.front().text.toStdString();
}

TEST_F(DesktopWindows, BoxesWithoutAShownParentAreOwnedByTheWindowInFront) {
  CfcApp* editor = GetMainWindow();
  wizard->hide();
  editor->ShowEditor(true);
  ASSERT_TRUE(WaitManaged(editor));
  desktop::Activate(WindowId(editor));
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor; }, 10000));
  QWidget hidden;
  const struct {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"the framework's box without a parent",
       [] { CdnMessageBox::Warning(nullptr, QStringLiteral("Warning"), QStringLiteral("no parent")); }},
      {"the framework's box with a hidden parent",
       [&hidden] { CdnMessageBox::Information(&hidden, QStringLiteral("Note"), QStringLiteral("hidden parent")); }},
      {"Qt's box without a parent",
       [] { QMessageBox::information(nullptr, QStringLiteral("Note"), QStringLiteral("Qt, no parent")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogAnswerer answerer;
    c.open();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_TRUE(answerer.seen[0].managed);
    EXPECT_EQ(answerer.seen[0].ownerWindow.data(), static_cast<QWidget*>(editor));
    EXPECT_TRUE(answerer.seen[0].aboveOwner);
  }
}

}  // namespace

// The private server of a test program leaves nothing in TMPDIR once the
// program ended: the program run again (this case alone) starts its
// desktop in a fresh temporary folder, which is empty after it.
TEST(DesktopDisplay, NothingOfThePrivateServerStaysInTheTemporaryFolder) {
  if (qEnvironmentVariableIsSet("DN_DESKTOP_DISPLAY_RUN")) {
    EXPECT_EQ(desktop::StartDesktop(), std::string());
    return;
  }
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), temporary.path());
  environment.insert(QStringLiteral("DN_DESKTOP_DISPLAY_RUN"), QStringLiteral("1"));
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
            {QStringLiteral("--gtest_filter=DesktopDisplay.NothingOfThePrivateServerStaysInTheTemporaryFolder")});
  ASSERT_TRUE(run.waitForFinished(60000));
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << "the desktop did not start";
  const QStringList left =
      QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  EXPECT_TRUE(left.isEmpty()) << "left in TMPDIR: " << left.join(QLatin1Char(' ')).toStdString();
}
