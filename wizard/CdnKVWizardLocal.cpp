// Local processing: the capture saved as a project and computed by the local
// batch program, followed through its status file and opened in the editor;
// the new-mesh request and its result; the statistics line of a result.
#include "processing/CkvVexholmWebBlackBox.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CdnQFeedback.h"
#include "commands/CfcTemporaryFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcWindowManagerState.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQHeldProgressDialog.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"
#include "commands/CkvThreadSystem.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>

namespace zp {
inline namespace wizard {

namespace {

int g_localPollMs = 5000;

QString LocalText(const char* text) { return QCoreApplication::translate("CdnKVWizard", text); }

// The batch program's words for its current step: the status file's line
// after the three the poll reads (empty when there is none).
QString LocalStageText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream stream(&file);
  for (int i = 0; i < 3 && !stream.atEnd(); ++i)
    stream.readLine();
  return stream.atEnd() ? QString() : stream.readLine().trimmed();
}

CfcEditorKernel* LocalKernel() {
  CfcApp* window = GetMainWindow();
  return window ? window->GetKernel() : nullptr;
}

CdnDatabase* LocalDatabase() {
  CfcEditorKernel* kernel = LocalKernel();
  return kernel ? kernel->Database() : nullptr;
}

// A line of the status file as a number; text that is no number reads 0.
double StatusNumber(const QString& line) {
  bool ok = false;
  const double value = line.trimmed().toDouble(&ok);
  return ok ? value : 0.0;
}

int StatusInteger(const QString& line) {
  bool ok = false;
  const int value = line.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

// The editor just shown comes onto the screen before the result opens, so
// that the open's steps and the textures' draw below are drawn into it.
// Only the display server's events and posted ones, a second at most.
void AwaitEditorOnScreen() {
  CfcApp* window = GetMainWindow();
  if (!window) return;
  constexpr QEventLoop::ProcessEventsFlags paintOnly =
      QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
  QElapsedTimer waiting;
  waiting.start();
  QCoreApplication::processEvents(paintOnly);
  while (window->isVisible() && !(window->windowHandle() && window->windowHandle()->isExposed()) &&
         waiting.elapsed() < 1000)
    QCoreApplication::processEvents(paintOnly);
}

// The "Loading project files..." window over the whole open of a computed
// result: the open's own window counts the project's files and goes at their
// end, before the mesh's first draw loads its textures (seconds for tens of
// photos), which left an empty view with no window; this one covers that
// time. It makes way for the open's own window and for any box, and comes
// back when that window has gone.
class ResultLoadingCover : public QObject {
public:
  explicit ResultLoadingCover(QWidget* owner)
      : m_window(LocalText("Loading project files..."), QString(), 0, 0, owner) {
    m_window.setCancelButton(nullptr);
    m_window.setAutoClose(false);
    m_window.setAutoReset(false);
    ShowFeedbackDialog(&m_window);
    Present();
    qApp->installEventFilter(this);
  }
  ~ResultLoadingCover() override {
    qApp->removeEventFilter(this);
    m_window.hide();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_window || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    if (event->type() == QEvent::Show && m_window.isVisible()) {
      m_other = dialog;
      m_window.hide();
    } else if (event->type() == QEvent::Hide && dialog == m_other) {
      // Another window up meanwhile (a box the open's window made way for)
      // keeps it away until that one goes.
      m_other = OtherShownDialog(dialog);
      if (m_other) return false;
      m_window.show();
      Present();
    }
    return false;
  }

private:
  QDialog* OtherShownDialog(const QDialog* going) const {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(window);
          dialog && dialog != going && dialog != &m_window && dialog->isVisible())
        return dialog;
    return nullptr;
  }

  // Onto the screen and painted: only the display server's events and
  // posted ones, a second at most.
  void Present() {
    constexpr QEventLoop::ProcessEventsFlags paintOnly =
        QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QElapsedTimer waiting;
    waiting.start();
    QCoreApplication::processEvents(paintOnly);
    while (m_window.isVisible() && !(m_window.windowHandle() && m_window.windowHandle()->isExposed()) &&
           waiting.elapsed() < 1000)
      QCoreApplication::processEvents(paintOnly);
    if (!m_window.isVisible()) return;
    m_window.repaint();
    QCoreApplication::processEvents(paintOnly);
  }

  QProgressDialog m_window;
  QPointer<QDialog> m_other;
};

// The exit status on the status file's first line once the program reported
// its end (step 99); 0 before that.
int LocalEndStatus(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  QTextStream stream(&file);
  QStringList lines;
  for (int i = 0; i < 3 && !stream.atEnd(); ++i)
    lines << stream.readLine();
  return lines.size() == 3 && StatusInteger(lines[2]) == 99 ? StatusInteger(lines[0]) : 0;
}

// The batch program's exit status of a run stopped by a signal (its cancel).
constexpr int kLocalStatusSignalled = 3;

// The progress window of a local run: its Stop button, Esc and a close
// request ask whether to stop the run (askStop), the window staying up
// until the run's end.
class LocalRunProgressDialog : public CdnQHeldProgressDialog {
public:
  LocalRunProgressDialog(QWidget* parent, std::function<void()> askStop)
      : CdnQHeldProgressDialog(parent), m_askStop(std::move(askStop)) {
    auto* stop = new QPushButton(LocalText("Stop"), this);
    stop->setObjectName(QStringLiteral("m_pPbStopComputation"));
    setCancelButton(stop);
    // The dialog's own cancel would hide it while the program still runs.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, [this] { AskStop(); });
  }

  void reject() override {
    if (IsHeld())
      AskStop();
    else
      CdnQHeldProgressDialog::reject();
  }

  // Once stopping: the button is off and the text says so.
  void ShowStopping() {
    if (auto* stop = findChild<QPushButton*>(QStringLiteral("m_pPbStopComputation"))) stop->setEnabled(false);
    setLabelText(LocalText("Stopping the computation ..."));
  }

protected:
  void closeEvent(QCloseEvent* event) override {
    if (!IsHeld()) return CdnQHeldProgressDialog::closeEvent(event);
    event->ignore();
    AskStop();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!IsHeld() || !event->matches(QKeySequence::Cancel)) return CdnQHeldProgressDialog::keyPressEvent(event);
    event->accept();
    AskStop();
  }

private:
  // Later, from the event loop: the question is not asked inside the
  // window's own event handling.
  void AskStop() {
    if (std::exchange(m_askQueued, true)) return;
    QTimer::singleShot(0, this, [this] {
      m_askQueued = false;
      if (IsHeld() && m_askStop) m_askStop();
    });
  }

  std::function<void()> m_askStop;
  bool m_askQueued = false;
};

// The project saved for the batch program, with its side and texture folders.
void RemoveWorkProject(const QString& path) {
  if (path.isEmpty()) return;
  QFile::remove(path);
  const QString stem = path.chopped(4);
  CdnRemoveTree(QFile::encodeName(stem).toStdString());
  CdnRemoveTree(QFile::encodeName(stem + QStringLiteral("_TX")).toStdString());
}

}  // namespace

void CdnKVWizard::SetLocalPollInterval(int ms) { g_localPollMs = ms > 0 ? ms : 5000; }

QString CdnKVWizard::LocalResultPath(const QString& captureName, const QDateTime& now, QString* shownName) {
  static const QRegularExpression stamp(QStringLiteral("_\\d\\d\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d"));
  QString path = captureName.left(std::max<qsizetype>(0, captureName.size() - 4));
  const QRegularExpressionMatch match = stamp.match(captureName);
  if (match.hasMatch()) path = path.left(match.capturedStart());
  path += QLatin1Char('_') + now.toString(QStringLiteral("yyyy_MM_dd_")) + now.toString(QStringLiteral("hh_mm_ss"));
  if (shownName) shownName->operator=(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
  return path + QStringLiteral(".3dp");
}

QStringList CdnKVWizard::LocalBatchArguments(int maxPixels, const QString& resultPath, const QString& workPath,
                                             const QString& statusPath, bool resubmit, const QString& reference) {
  QStringList arguments{QStringLiteral("--proxy"),    QString::number(maxPixels),
                        QStringLiteral("--output"),   resultPath,
                        QStringLiteral("--infile"),   workPath,
                        QStringLiteral("--progress"), statusPath,
                        QStringLiteral("--fkp")};
  if (resubmit) arguments << QStringLiteral("--reffile") << reference;
  return arguments;
}

int CdnKVWizard::DeleteAutomaticLocators() {
  CfcEditorKernel* kernel = LocalKernel();
  CdnDatabase* database = LocalDatabase();
  if (!kernel || !database) return 0;
  std::vector<CsgLocator*> automatic;
  for (auto entities = database->GetEntityIterator(); !entities.IsDone(); entities.Next())
    if (auto* locator = dynamic_cast<CsgLocator*>(entities.Current()); locator && locator->IsAutoMatched())
      automatic.push_back(locator);
  if (automatic.empty()) return 0;
  kernel->Shots().BeginActionGroup(CdnString());
  kernel->Kernel().Locator().DeleteLocators(automatic);
  kernel->Shots().EndActionGroup();
  return static_cast<int>(automatic.size());
}

bool CdnKVWizard::RunLocalProcessing(QString* name, bool resubmit, const QString& captureName) {
  // One run at a time: a second one would share nothing with the first but
  // the wizard, and neither could be followed to its end.
  if (m_localRunActive) {
    QMessageBox::information(this, QStringLiteral(" "),
                             LocalText("A capture is being computed on this computer: wait for the end of its "
                                       "computation before starting another."),
                             QMessageBox::Ok);
    return false;
  }
  CfcEditorKernel* kernel = LocalKernel();
  CdnDatabase* database = LocalDatabase();
  DeleteAutomaticLocators();
  if (!database || database->GetShotIterator().Count() == 0) {
    QMessageBox::information(this, QStringLiteral(" "), LocalText("There is no Source Photo loaded."), QMessageBox::Ok);
    return false;
  }
  m_ui.m_pMainStackedWidget->setCurrentIndex(1);
  m_aborted = false;
  if (name) MakeDefaultCaptureName();

  QString resultPath;
  QString reference = captureName;
  if (!captureName.isEmpty()) {
    const QString document = kernel ? kernel->GetDocumentName().ToQString() : QString();
    // The editor's commands give the open project's base name: the file is
    // the project's, whose extension the result's name replaces.
    QString located = captureName;
    if (!IsProjectFile(located))
      located = !document.isEmpty() && QFileInfo(document).completeBaseName() == captureName
                    ? document
                    : captureName + QStringLiteral(".3dp");
    // A bare name lies in the open project's folder, not the process's
    // current folder.
    if (!located.contains(QLatin1Char('/')) && !document.isEmpty())
      located = QFileInfo(document).absolutePath() + QLatin1Char('/') + located;
    reference = located;
    QString shown;
    resultPath = LocalResultPath(located, QDateTime::currentDateTime(), &shown);
    // Taken at once, as a new capture's name is, in a folder that can take it.
    if (RefuseUnwritableResultFolder(resultPath) || (resultPath = ClaimCaptureName(resultPath)).isEmpty()) return false;
    m_ui.m_pLESceneName->setText(QFileInfo(resultPath).completeBaseName());
  } else {
    // A new capture: photos whose folder cannot take it get the choice of
    // another folder first.
    resultPath = WritableNewCaptureResult(GetProjectFilePath());
    if (resultPath.isEmpty()) return false;
  }
  // A run that does not start leaves no folder made for it.
  auto dropFolder = qScopeGuard([this] { RemoveUnusedOwnCaptureFolder(); });
  // The result is written beside its folder's other files only at the end:
  // a folder that cannot take it is refused before anything is computed.
  if (RefuseUnwritableResultFolder(resultPath)) return false;
  // The project for the batch program is saved in the temporary folder: the
  // result and its _TX folder reach the result's folder (the photos' folder
  // of a new capture) only when the program finishes, and a failed run
  // leaves that folder as it was.
  m_resubmit = resubmit;
  const QString work = MakeTempFileName(CdnString(), false).ToQString();
  if (work.isEmpty()) {
    QMessageBox::warning(this, QStringLiteral(" "),
                         LocalText("The capture could not be computed: no file can be made in the temporary folder."),
                         QMessageBox::Ok);
    return false;
  }
  // Its side folder (named after it) must not meet the reserved name.
  const QString workPath = work + QStringLiteral("-capture.3dp");
  QString output;
  if (!SaveIntermediateProject(workPath, &output, 3)) {
    RemoveWorkProject(workPath);
    RemoveTempName(CdnString(work));
    return false;
  }

  delete m_localProgress;
  m_localStopping = false;
  m_closeAfterLocalStop = false;
  // Owned by the wizard: the window manager keeps it above the wizard it blocks.
  m_localProgress = new LocalRunProgressDialog(this, [this] { AskToStopLocalRun(false); });
  // The window manager's close of the wizard, which the toolkit drops while
  // the progress window blocks it, asks as the wizard's own close does.
  if (!property("localRunCloseWatched").toBool()) {
    setProperty("localRunCloseWatched", true);
    WatchWindowManagerClose(
        *this, [this] { return m_localRunActive; }, [this] { AskToStopLocalRun(true); });
  }
  m_localProgress->setLabelText(LocalText("Tavelore Computation ... Please wait ..."));
  m_localProgress->setRange(0, 10);
  m_localProgress->show();
  QCoreApplication::processEvents();

  m_localStatusPath = work + QStringLiteral(".progress.txt");
  m_localWorkPath = workPath;
  const QStringList arguments =
      LocalBatchArguments(m_maxPhotoSize, resultPath, workPath, m_localStatusPath, resubmit, reference);
  // A failed run's engine logs stay in the user's data folder, where the
  // box names them: the status file's folder goes at the client's end.
  qputenv("VEXHOLM_BATCH_LOGS",
          QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                            QStringLiteral("/engine-logs")));
  auto* runner = new CkvThreadSystem(LocalBatchProgram(), arguments);
  connect(runner, &QThread::finished, runner, &QObject::deleteLater);
  m_localRunner = runner;
  m_localRunActive = true;
  m_localProgramExited = false;
  const int run = ++m_localRun;
  m_launchWasEnabled = m_ui.m_pBLaunchStitch->isEnabled();
  m_ui.m_pBLaunchStitch->setEnabled(false);
  QPointer<CdnKVWizard> self(this);
  connect(runner, &QThread::finished, this, [self, run] {
    if (!self || self->m_localRun != run) return;
    self->m_localProgramExited = true;
    // Nothing is left to stop: the question goes, and the run's end is told.
    if (self->m_localStopBox && !self->m_localStopping) self->m_localStopBox->reject();
    // A run the user stopped is told at once, not at the next poll.
    if (self->m_localStopping) QTimer::singleShot(0, self.data(), SLOT(slotStartCallbackOnCalibJob()));
  });
  runner->start(QThread::InheritPriority);
  dropFolder.dismiss();
  m_localResultPath = resultPath;
  QTimer::singleShot(g_localPollMs, this, SLOT(slotStartCallbackOnCalibJob()));
  return true;
}

bool CdnKVWizard::ReadLocalStatus(const QString& path, double* fraction, int* step) {
  QFile file(path);
  QStringList lines;
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream stream(&file);
    for (int i = 0; i < 3 && !stream.atEnd(); ++i)
      lines << stream.readLine();
  }
  while (lines.size() < 3)
    lines << QString();
  *fraction = StatusNumber(lines[1]);
  *step = StatusInteger(lines[2]);
  return *step == 99 && *fraction == 1.0;
}

QString CdnKVWizard::ReadLocalFailure(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream stream(&file);
  const int status = StatusInteger(stream.readLine());
  if (status == 0) return QString();
  for (int i = 0; i < 2 && !stream.atEnd(); ++i)
    stream.readLine();
  const QString reason = stream.atEnd() ? QString() : stream.readLine().trimmed();
  return reason.isEmpty() ? LocalText("The local batch program ended with status %1.").arg(status) : reason;
}

int CdnKVWizard::LocalProgressValue(double fraction, int step) { return static_cast<int>((step - 1 + fraction) * 20); }

void CdnKVWizard::slotStartCallbackOnCalibJob() {
  if (!m_localRunActive) return;
  // The stop question is answered first: the run's end is told after it.
  if (m_localStopQuestion) {
    QTimer::singleShot(g_localPollMs, this, SLOT(slotStartCallbackOnCalibJob()));
    return;
  }
  // Whether the program had exited before the file is read: a program that
  // is gone writes nothing more, so its last report is final.
  const bool exited = m_localProgramExited;
  double fraction = 0.0;
  int step = 0;
  const bool reportedEnd = ReadLocalStatus(m_localStatusPath, &fraction, &step);
  if (m_localProgress) m_localProgress->setMaximum(100);
  if (!reportedEnd && !exited) {
    if (m_localProgress && !m_localStopping) {
      m_localProgress->setValue(LocalProgressValue(fraction, step));
      // The step under the window's text, in the program's words.
      const QString stage = LocalStageText(m_localStatusPath);
      m_localProgress->setLabelText(LocalText("Tavelore Computation ... Please wait ...") +
                                    (stage.isEmpty() ? QString() : QLatin1Char('\n') + stage));
    }
    QTimer::singleShot(g_localPollMs, this, SLOT(slotStartCallbackOnCalibJob()));
    return;
  }
  m_localRunActive = false;
  const bool stopped = std::exchange(m_localStopping, false);
  const bool closeAfter = std::exchange(m_closeAfterLocalStop, false);
  m_ui.m_pBLaunchStitch->setEnabled(m_launchWasEnabled);
  if (m_localProgress) {
    m_localProgress->Release();
    // reset() also stops the dialog's own show timer, which setValue(minimum)
    // re-arms (a poll at the first step): hidden alone, the dialog would show
    // itself again a few seconds after the end, over the opened project.
    m_localProgress->reset();
    m_localProgress->hide();
  }
  // The project saved for the program is of no further use. A failed run
  // (or a program that stopped before its end) wrote nothing at the result's
  // place: its reason is shown and the editor keeps the capture's photos as
  // they are, for another run.
  RemoveWorkProject(m_localWorkPath);
  QString failure = ReadLocalFailure(m_localStatusPath);
  if (failure.isEmpty() && !reportedEnd) failure = LocalText("the local batch program stopped before the end.");
  // A signal the client did not send: the program was stopped from outside.
  if (!failure.isEmpty() && !stopped && LocalEndStatus(m_localStatusPath) == kLocalStatusSignalled)
    failure = LocalText("the batch program was stopped from outside this program (by a signal) before its end.");
  const QString title = CdnApplication::GetProductName().ToQString();
  // The reserved name, the status file and anything else the run named
  // after it go with the project once the run's end is told and its result
  // opened (what a program still ending writes there goes at the client's
  // end).
  const auto dropRunFiles = qScopeGuard([status = m_localStatusPath] { RemoveTempName(CdnString(status)); });
  if (!failure.isEmpty() && stopped) {
    // Stopped by the user: nothing of the run is kept, the photos page comes
    // back with the capture's photos for another run (or the wizard closes,
    // as its close asked). The run's own names in the temporary folder go
    // now, before the box: its reason was read already.
    RemoveTempName(CdnString(m_localStatusPath));
    // A resubmission's name taken goes (a new capture's with its folder).
    if (m_resubmit)
      RemoveUnusedCaptureClaims();
    else
      RemoveUnusedOwnCaptureFolder();
    QMessageBox::information(this, title,
                             LocalText("The computation was stopped: nothing of it was kept. The photos stay in the "
                                       "capture as they were; Create Project computes it again."),
                             QMessageBox::Ok);
    if (closeAfter) {
      close();
      return;
    }
    m_ui.m_pMainStackedWidget->setCurrentIndex(1);
    RebuildBoardWithWaitCursor();
    return;
  }
  if (!failure.isEmpty()) {
    // The folder made for a new capture holds nothing of a failed run, nor
    // the name taken for it (a resubmission's goes alone).
    if (m_resubmit)
      RemoveUnusedCaptureClaims();
    else
      RemoveUnusedOwnCaptureFolder();
    QMessageBox::warning(this, title, LocalText("The capture could not be computed: %1").arg(failure), QMessageBox::Ok);
    on_m_pBViewScene_clicked();
    return;
  }
  on_m_pBViewScene_clicked();
  // The name taken still empty: the program wrote no result there.
  if (QFileInfo::exists(m_localResultPath) && !IsUnusedCaptureClaim(m_localResultPath)) {
    AwaitEditorOnScreen();
    update();
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The project the result replaces is the capture the result was computed
    // from: nothing of it is lost, the editor asks nothing.
    if (CdnDatabase* database = LocalDatabase()) database->NotifyChanged(false);
    if (CfcCommandHandler* handler = GetCommandHandler()) {
      const ResultLoadingCover loading(GetMainWindow());
      handler->OpenProject(CdnString(m_localResultPath), true, false);
      handler->SetProjectPath(CdnString());
    }
    QApplication::restoreOverrideCursor();
    ShowLeftOutPhotosNotice();
  } else {
    RemoveUnusedCaptureClaims();
    QMessageBox::critical(this, QStringLiteral(" "), LocalText("Cannot open the Tave Lore."), QMessageBox::Ok);
    m_handOver = false;
    close();
  }
}

void CdnKVWizard::AskToStopLocalRun(bool closeAfter) {
  if (!m_localRunActive || m_localStopQuestion) return;
  if (m_localStopping) {
    // Already stopping: a close asked meanwhile closes the wizard at the end.
    m_closeAfterLocalStop = m_closeAfterLocalStop || closeAfter;
    return;
  }
  m_localStopQuestion = true;
  QWidget* owner = m_localProgress && m_localProgress->isVisible() ? static_cast<QWidget*>(m_localProgress) : this;
  QMessageBox box(QMessageBox::Question, CdnApplication::GetProductName().ToQString(),
                  LocalText("This capture is being computed on this computer.\nIf you stop the computation, nothing "
                            "of it is kept; the photos stay in the capture as they are.\n\nStop the computation?"),
                  QMessageBox::NoButton, owner);
  QPushButton* stop = box.addButton(LocalText("Stop Computation"), QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton(LocalText("Continue"), QMessageBox::RejectRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  m_localStopBox = &box;
  box.exec();
  m_localStopBox = nullptr;
  m_localStopQuestion = false;
  if (box.clickedButton() != stop || !m_localRunActive || m_localProgramExited) return;
  m_localStopping = true;
  m_closeAfterLocalStop = closeAfter;
  if (auto* progress = dynamic_cast<LocalRunProgressDialog*>(m_localProgress)) progress->ShowStopping();
  // The program's cancel: it stops the engine's step and removes its
  // unfinished output; one that does not end within 10 s is killed.
  if (auto* runner = static_cast<CkvThreadSystem*>(m_localRunner.data())) runner->Stop(SIGTERM);
  const int run = m_localRun;
  QPointer<QThread> runner = m_localRunner;
  QTimer::singleShot(10000, this, [this, run, runner] {
    if (m_localRun == run && m_localRunActive && runner) static_cast<CkvThreadSystem*>(runner.data())->Stop(SIGKILL);
  });
}

int CdnKVWizard::CountUnplacedPhotos(int* total) {
  CdnDatabase* database = LocalDatabase();
  int count = 0, unplaced = 0;
  if (database)
    for (auto shots = database->GetShotIterator(); !shots.IsDone(); shots.Next()) {
      if (!shots.Current()) continue;
      ++count;
      if (!shots.Current()->GetCamera().IsValid()) ++unplaced;
    }
  if (total) *total = count;
  return unplaced;
}

void CdnKVWizard::ShowLeftOutPhotosNotice() {
  int total = 0;
  const int leftOut = CountUnplacedPhotos(&total);
  if (leftOut < 1) return;
  CfcApp* window = GetMainWindow();
  if (!window) return;
  if (WaitForTheUserBefore(window, m_leftOutNoticeWaits, &CdnKVWizard::ShowLeftOutPhotosNotice)) return;
  const QString text = leftOut == 1
                           ? LocalText(
                                 "1 of the %1 photos could not be placed and is left out of the mesh; a clock marks it "
                                 "in the photo strip.")
                                 .arg(total)
                           : LocalText(
                                 "%1 of the %2 photos could not be placed and are left out of the mesh; a clock marks "
                                 "each of them in the photo strip.")
                                 .arg(leftOut)
                                 .arg(total);
  QMessageBox::information(window, LocalText("Photos Left Out"), text, QMessageBox::Ok);
}

int CdnKVWizard::GetLocalProgressValue() const { return m_localProgress ? m_localProgress->value() : -1; }

bool CdnKVWizard::IsLocalProgressShown() const { return m_localProgress && m_localProgress->isVisible(); }

// ---- new mesh ----

bool CdnKVWizard::RequestMeshRegeneration(const QString& name, int meshQuality, bool useBox, const QString& box) {
  // A new request: a job awaiting the sign-in is no longer followed again,
  // nor a resubmission repeated.
  m_awaitedJob.reset();
  m_resubmissionToRepeat = false;
  ConnectUploadSignals();
  jsinterop* bridge = GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr;
  if (!bridge || !bridge->IsSignedIn()) {
    OnSignalProblem(15);
    return false;
  }
  // Kept so that a job that ends without a result can be submitted again as
  // it was asked; the request takes the project id of the new job.
  CdnDatabase* database = LocalDatabase();
  CfcEditorKernel* kernel = LocalKernel();
  const Regeneration asked = {name,
                              box,
                              database ? database->GetProjectId().ToQString() : QString(),
                              kernel ? kernel->GetDocumentName().ToQString() : QString(),
                              meshQuality,
                              useBox};
  // The new mesh's project is downloaded beside the photos: a folder that
  // cannot take it is refused before anything changes. A job followed
  // already keeps its page; otherwise the photo page comes back, where
  // Create Project asks for this new mesh again, as the refusal says.
  // The capture is saved in its own file before anything is sent: a folder
  // that cannot take that save is refused before the photos go up.
  const QString document = asked.document;
  const QString earlierName = m_ui.m_pLESceneName->text();
  // The name the new mesh opens under is taken before anything is sent.
  QString claimed;
  if ((database && database->GetShotIterator().Count() > 0 &&
       RefuseUnwritableResultFolder(GetPhotoFolder() + QStringLiteral("capture.3dp"))) ||
      (!document.isEmpty() && !IsInProgramTemporaryFolder(document) && RefuseUnsavableCapture(document)) ||
      (claimed = ClaimJobResultName(name.isEmpty() ? m_ui.m_pLESceneName->text() : name)).isEmpty()) {
    if (!m_followingJob) {
      m_regeneration = asked;
      m_regenerationFollowed = false;
      m_regenerationToRepeat = true;
      LeaveStalledJobPage();
    }
    return false;
  }
  // What a request that fails gives back to a job still followed.
  const QString earlierResultName = m_resultName;
  const Regeneration earlierRegeneration = m_regeneration;
  const bool earlierRegenerationFollowed = m_regenerationFollowed;
  if (!name.isEmpty()) m_ui.m_pLESceneName->setText(name);
  ShowCreationStepOnly();
  if (!m_cloudClient) {
    EnsureCloudClient();
    ConnectUploadSignals();
  }
  m_regeneration = asked;
  m_regenerationFollowed = true;
  m_regenerationToRepeat = false;
  m_resultName = m_ui.m_pLESceneName->text();
  const QString earlierResultPath = m_resultPath;
  m_resultPath = claimed;
  // A job followed already (its window closed back to the editor) is still
  // followed when this request fails.
  const bool followedBefore = m_followingJob;
  // A new mesh of a computed capture is an asset of its own: only that of a
  // new mesh's or a resubmission's result is a new version of its asset.
  // The capture stays its own asset's.
  const QString ownAsset = database ? database->GetAssetId().ToQString() : QString();
  const bool ownAssetSet = !ownAsset.isEmpty() && !m_refinedAssets.contains(ownAsset);
  if (ownAssetSet) database->SetAssetId(CdnString());
  m_requestingOnScene = true;
  m_repeatableRequest = followedBefore ? RepeatableRequest::none : RepeatableRequest::newMesh;
  m_repeatableRequestProblem = 0;
  const int requested =
      m_cloudClient ? m_cloudClient->RegenerateMesh(name, meshQuality, useBox ? 1 : 0, box, m_maxPhotoSize) : -1;
  m_requestingOnScene = false;
  m_repeatableRequest = RepeatableRequest::none;
  if (ownAssetSet && LocalDatabase() == database && database->GetAssetId().IsEmpty() && LocalKernel() &&
      LocalKernel()->GetDocumentName().ToQString() == document)
    database->SetAssetId(CdnString(ownAsset));
  if (requested == 1) {
    m_resubmission.followed = false;
    // A job whose end came during the request (its first poll answered) is
    // not followed again.
    if (!m_followingJob && m_regenerationFollowed) BeginFollowingJob();
  } else if (!followedBefore) {
    m_resultName.clear();
    EndFollowingJob();
    // No job was started: Create Project on the photo page the problem
    // showed asks for this new mesh again.
    m_regenerationFollowed = false;
    m_regenerationToRepeat = KeepRequestToRepeat(asked.reference, asked.document);
    // A request that failed without a problem that moved the window on (an
    // exception in the client) leaves no processing page without a job.
    LeaveStalledJobPage();
  } else {
    m_ui.m_pLESceneName->setText(earlierName);
    m_resultName = earlierResultName;
    m_resultPath = earlierResultPath;
    m_regeneration = earlierRegeneration;
    m_regenerationFollowed = earlierRegenerationFollowed;
  }
  // Only the name of the job followed now stays taken: a failed request's,
  // or that of a job this one replaced, goes.
  RemoveUnusedCaptureClaims();
  return true;
}

void CdnKVWizard::RemoveFromRecentFiles(const QString& path) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  QStringList files = settings->value(QStringLiteral("recentFileList")).toStringList();
  QStringList icons = settings->value(QStringLiteral("recentFileIcons")).toStringList();
  const bool pairedIcons = icons.size() == files.size();
  for (qsizetype i = files.size() - 1; i >= 0; --i) {
    if (QDir::cleanPath(files[i]) != QDir::cleanPath(path)) continue;
    files.removeAt(i);
    if (pairedIcons) icons.removeAt(i);
  }
  settings->setValue(QStringLiteral("recentFileList"), files);
  if (pairedIcons) settings->setValue(QStringLiteral("recentFileIcons"), icons);
  UpdateRecentFiles();
}

void CdnKVWizard::OnStitchProcessFinishedRefineMesh(RequestReturnedMap reply) {
  const QString path = BeginReceivingResult(reply, SLOT(OnStitchProcessFinishedRefineMesh(RequestReturnedMap)), true);
  if (path.isEmpty()) return;
  m_regenerationFollowed = false;
  m_regenerationToRepeat = false;
  m_resubmission.followed = false;
  m_resubmissionToRepeat = false;

  CfcApp* window = GetMainWindow();
  jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
  // Only what the download wrote is the new project: a file put at the name
  // meanwhile (another user's) is not opened.
  auto download = [&] {
    if (!bridge) return false;
    const QString taveloreId = m_cloudClient ? m_cloudClient->m_currentTaveloreId : QString();
    return bridge->DownloadFile(bridge->GetTaveloreLink(taveloreId, QStringLiteral("3DP")), path, 3);
  };
  bool downloaded = download();
  while (!downloaded || !QFileInfo::exists(path)) {
    if (!AskToDownloadAgain(window)) {
      // The name taken for the result goes with it.
      RemoveUnusedCaptureClaims();
      if (window) window->HideEditor();
      RemoveFromRecentFiles(path);
      m_ui.m_pMainStackedWidget->setCurrentIndex(0);
      show();
      return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    downloaded = download();
    QApplication::restoreOverrideCursor();
  }
  if (CdnDatabase* database = LocalDatabase()) database->NotifyChanged(false);
  // Shown before the open, as a new capture's result: the open's progress
  // and boxes then show without taking the keyboard from a user working in
  // another program (shown after, the editor found the program active).
  if (window) window->ShowEditorForResult();
  if (CfcCommandHandler* handler = GetCommandHandler()) {
    handler->OpenProject(CdnString(path), true, true);
    handler->SetProjectPath(CdnString(path));
  }
  KeepJobAsset(true);
  if (CfcEditorKernel* opened = LocalKernel()) opened->Main().SetDocumentName(CdnString(path));
  // The regenerated capture is not yet saved by the user: it stays marked
  // changed, so that closing or quitting asks to save it (its downloaded
  // file may lie in a folder the program removes).
  if (CdnDatabase* database = LocalDatabase()) {
    database->NotifyChanged(true);
    if (window) window->UpdateTitle(database->IsModified());
  }
  m_handOver = false;
  hide();
}

bool CdnKVWizard::ReportJobStatistics(int) {
  std::cout << "STATISTICS ............." << std::endl;
  return true;
}

}  // namespace wizard
}  // namespace zp
