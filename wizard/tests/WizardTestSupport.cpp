/*
 * Makes what the wizard tests share: photos produced by the convert and exiftool commands, a small
 * computed capture, one wizard for the whole process, and helpers that answer message boxes or
 * wait for a condition. The wizard is built on the first call of TestWizard, which also moves the
 * current folder to TestRoot, so online mode has to be chosen before that call. ResetTestCapture
 * then brings the same wizard back between tests. ModalRecorder works from a timer, because a
 * modal box holds up the test code while its own event loop still runs timers.
 */
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "tools/CfcToolController.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVSceneManager.h"
#include "webpanel/CjsInternetStatus.h"
#include "wizard/CdnKVWizard.h"

#include <optional>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace zp;

namespace {
// Read only while TestWizard builds the wizard.
bool g_testWizardOnline = false;
std::string Quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// A copy of the photo at path, in place of a file of an earlier call there.
bool CopyTestPhoto(const QString& photo, const QString& path) {
  // QFile::copy refuses to overwrite, so an older file has to go first; removing a file that is
  // not there does no harm.
  QFile::remove(path);
  return QFile::copy(photo, path);
}
}  // namespace

// The result is the command's exit status; its error text is dropped, so a missing convert shows
// only as false.
bool MakeTestPhoto(const QString& path, int width, int height) {
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " gradient:orange-navy " + Quoted(path) + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Seeds 1, 2, 3 and so on give pictures that differ from each other but are the same in every run.
// A photo that could not be made is left out, so callers should compare the size of the list with
// count.
QStringList MakeUnrelatedTestPhotos(const QString& folder, const QString& prefix, int count) {
  QStringList photos;
  for (int i = 0; i < count; ++i) {
    const QString path = folder + QLatin1Char('/') + prefix + QString::number(i) + QStringLiteral(".jpg");
    const std::string command =
        "convert -seed " + std::to_string(i + 1) + " -size 320x240 plasma:fractal " + Quoted(path) + " 2>/dev/null";
    if (std::system(command.c_str()) == 0) photos << path;
  }
  return photos;
}

// Returns an empty string on success, otherwise a sentence that says which step failed.
std::string ComputeSmallCapture(const QString& project, const QString& prefix) {
  {
    // The inner block destroys this kernel before the batch program opens the same project file.
    zp::CfcEditorKernel kernel(nullptr);
    std::int32_t device = -1;
    for (const QString& photo : MakeTestPhotos(QFileInfo(project).path(), prefix, 3, 64, 48))
      if (kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Cam"), 50.0) < 0)
        return "the photo " + photo.toStdString() + " was not added";
    if (!kernel.Main().SaveAs(CdnString(project), nullptr)) return "the capture was not saved";
  }
  QProcess batch;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Set in the child's environment only; the test process keeps its own.
  environment.insert(QStringLiteral("VEXHOLM_COLMAP"),
                     QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"));
  batch.setProcessEnvironment(environment);
  // Input and output are the same file, so the computed capture replaces the saved one in place.
  batch.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM),
              {QStringLiteral("--proxy"), QStringLiteral("6000000"), QStringLiteral("--output"), project,
               QStringLiteral("--infile"), project, QStringLiteral("--progress"),
               QFileInfo(project).path() + QStringLiteral("/status.txt"), QStringLiteral("--fkp")});
  // This is false after 60 seconds, and also when the program could not be started.
  if (!batch.waitForFinished(60000)) return "the batch program did not end";
  if (batch.exitCode() != 0) return "the batch program failed: " + batch.readAllStandardError().toStdString();
  return std::string();
}

QStringList MakeTestPhotos(const QString& folder, const QString& prefix, int count, int width, int height) {
  // convert makes the same bytes for the same size: one run, then copies
  // (a large photo takes it a second).
  QStringList photos;
  for (int i = 0; i < count; ++i) {
    const QString path = folder + QLatin1Char('/') + prefix + QString::number(i) + QStringLiteral(".jpg");
    // Testing for an empty list rather than for i == 0 means that after a failed convert the next
    // index tries again, and copies begin only once there is a source.
    if (photos.isEmpty()) {
      if (MakeTestPhoto(path, width, height)) photos << path;
      continue;
    }
    if (CopyTestPhoto(photos.first(), path)) photos << path;
  }
  return photos;
}

// Each assignment is a whole exiftool argument such as -Make=MakerA. The overwrite option keeps
// exiftool from leaving a backup copy beside the photo.
bool TagTestPhoto(const QString& path, const QStringList& assignments) {
  std::string command = "exiftool -q -overwrite_original";
  for (const QString& a : assignments)
    command += " " + Quoted(a);
  command += " " + Quoted(path) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Has an effect only before the first call of TestWizard.
void SetTestWizardOnline(bool online) { g_testWizardOnline = online; }

// The folder is fixed by the first call, which therefore has to come before the current folder
// changes.
const QString& TestOutputFolder() {
  static const QString folder = QDir::currentPath();
  return folder;
}

// Created on first use and deleted with its contents when the process ends.
const QTemporaryDir& TestRoot() {
  static QTemporaryDir root;
  return root;
}

void SetClientSetting(const QString& file, const QString& key, const QVariant& value) {
  // The file name is passed as the application name, so ADT_PREF becomes ADT_PREF.ini; in the key,
  // the part before the slash is the section.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/Zelvo Pindle"), file);
  settings.setValue(key, value);
  settings.sync();
}

namespace {
// Recorders alive now (TestWizard's first construction only adds its own
// when the caller has none).
int g_liveModalRecorders = 0;

}  // namespace

// The lambda runs once, and its result is kept even when it is null for want of a display. The
// settings, the folder and the camera table are prepared before the wizard is constructed.
CdnKVWizard* TestWizard() {
  static CdnKVWizard* wizard = []() -> CdnKVWizard* {
    TestApp();
    if (!HasDisplay()) return nullptr;
    SetClientSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
    SetClientSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    SetClientSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                     TestRoot().path() + QStringLiteral("/work"));
    QDir(TestRoot().path()).mkpath(QStringLiteral("work"));
    // Called for its side effect: it remembers the starting folder before the next line leaves it.
    TestOutputFolder();
    QDir::setCurrent(TestRoot().path());
    // Model B: fixed focal length (flag 0) with a crop factor of 6.
    QFile table(TestRoot().path() + QStringLiteral("/cameradb.txt"));
    if (table.open(QIODevice::WriteOnly)) table.write("ModelB,,6.0,,0\nModelC,,1.0\n");
    table.close();
    // The client's seams as main installs them.
    InstallClientHooks();
    InstallEditorTools();
    static CfcCommandHandler handler;
    static CdnKVSceneManager* manager = new CdnKVSceneManager;
    (void)manager;
    // Without a service of the test the server notices answer with the offline box.
    CjsInternetStatus::SetOverride(g_testWizardOnline);
    CdnKVWizard* created = nullptr;
    {
      // A recorder of the caller's, when there is one, answers the boxes of
      // the construction: a second one here would race it for each box.
      std::optional<ModalRecorder> boxes;
      if (g_liveModalRecorders == 0) boxes.emplace();
      created = new CdnKVWizard;
    }
    // The forced offline state covers the construction only; a forced online state stays in place.
    if (!g_testWizardOnline) CjsInternetStatus::SetOverride(std::nullopt);
    created->show();
    return created;
  }();
  return wizard;
}

// Null until there is a main window with a kernel.
CdnDatabase* TestDatabase() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
}

// Leaves through the handler of the Back button, as a user would. Without a display it does
// nothing.
void ResetTestCapture() {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) return;
  wizard->GetBoard()->UnwatchPhotoFiles();
  // The project's changes go without Back's save question.
  if (CdnDatabase* database = TestDatabase(); database && database->IsModified()) database->NotifyChanged(false);
  wizard->on_m_pTbBack_clicked();
}

// The pointers lead into the recorder itself, so they are good only while it lives.
struct ModalRecorder::State {
  std::vector<Box>* boxes = nullptr;
  std::function<void()>* onBox = nullptr;
  QTimer* timer = nullptr;
};

ModalRecorder::ModalRecorder() : m_state(std::make_shared<State>()) {
  m_state->boxes = &boxes;
  m_state->onBox = &onBox;
  m_state->timer = new QTimer(qApp);
  m_state->timer->setInterval(10);
  // The callback holds the state weakly: once the recorder is gone, lock gives null and a late
  // tick does nothing.
  std::weak_ptr<State> weak = m_state;
  QObject::connect(m_state->timer, &QTimer::timeout, m_state->timer, [weak] {
    auto state = weak.lock();
    if (!state) return;
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->isVisible()) return;
    // Recorded before onBox runs, so the hook already finds this box as the last entry. The box is
    // closed in the same tick, which keeps it from being recorded twice.
    state->boxes->push_back({box->windowTitle(), box->text(), static_cast<int>(box->icon())});
    // The hook may close or even delete the box; the guarded pointer turns null in that case, and
    // the default answer is skipped.
    const QPointer<QMessageBox> shown(box);
    if (*state->onBox) (*state->onBox)();
    if (!shown || !shown->isVisible()) return;
    // The default button answers, else the first one; a box without buttons is rejected.
    QAbstractButton* button = box->defaultButton();
    if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button)
      button->click();
    else
      box->reject();
  });
  m_state->timer->start();
  ++g_liveModalRecorders;
}

ModalRecorder::~ModalRecorder() {
  --g_liveModalRecorders;
  // Stopping takes effect at once, while the timer object itself is deleted later by the event
  // loop.
  m_state->timer->stop();
  m_state->timer->deleteLater();
}

// Meant for a box that needs another answer than the default: called from onBox, it closes the
// box, and the recorder then leaves it alone. False when no box is up or it lacks that button.
bool ClickModalBoxButton(int standardButton) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  QAbstractButton* button =
      box && box->isVisible() ? box->button(static_cast<QMessageBox::StandardButton>(standardButton)) : nullptr;
  if (!button) return false;
  button->click();
  return true;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // One last check, so that a condition met during the final round of events still counts.
    if (clock.elapsed() > timeoutMs) return done();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& done) {
  // 600000 ms, a limit for a hang and not an expected duration.
  constexpr int kHangMs = 10 * 60 * 1000;
  return WaitFor(done, kHangMs);
}

// The twelve are 4 + 2 + 3 + 3 photos of five kinds, so convert runs five times and seven photos
// are copies. A failed convert or exiftool gives an empty list, a failed copy a shorter one.
QStringList MakeTwelvePhotos(const QString& folder) {
  struct Photo {
    QString name;
    int width, height, tags;  // tags: index into tagSets, -1 for none
  };
  // MakerB's photos carry only the real focal length: 5.0 with the crop factor 6.0 that TestWizard
  // writes for ModelB is equivalent to 30 mm.
  const QStringList tagSets[] = {
      {QStringLiteral("-Make=MakerA"), QStringLiteral("-Model=ModelA"), QStringLiteral("-FocalLengthIn35mmFormat=28")},
      {QStringLiteral("-Make=MakerB"), QStringLiteral("-Model=ModelB"), QStringLiteral("-FocalLength=5.0")}};
  std::vector<Photo> wanted;
  for (int i = 0; i < 4; ++i)
    wanted.push_back({QStringLiteral("a_land_%1.jpg").arg(i), 64, 48, 0});
  for (int i = 0; i < 2; ++i)
    wanted.push_back({QStringLiteral("a_port_%1.jpg").arg(i), 48, 64, 0});
  for (int i = 0; i < 3; ++i)
    wanted.push_back({QStringLiteral("b_%1.jpg").arg(i), 64, 48, 1});
  wanted.push_back({QStringLiteral("n_0.jpg"), 80, 60, -1});
  wanted.push_back({QStringLiteral("n_1.jpg"), 80, 60, -1});
  wanted.push_back({QStringLiteral("n_2.jpg"), 60, 40, -1});

  // Photos of one size and tag set are the same bytes: each kind is made
  // and tagged once (one exiftool run for all kinds: it starts slowly), the
  // others are copies of it.
  const auto sameKind = [](const Photo& x, const Photo& y) {
    // The tags have to count: a_land and b photos are both 64 by 48 and differ only there.
    return x.width == y.width && x.height == y.height && x.tags == y.tags;
  };
  // These pointers lead into wanted, which must not grow from here on.
  std::vector<std::pair<const Photo*, QString>> kinds;  // first photo of a kind, its path
  std::string tagging = "exiftool";
  for (const Photo& photo : wanted) {
    if (std::any_of(kinds.begin(), kinds.end(), [&](const auto& k) { return sameKind(*k.first, photo); })) continue;
    const QString path = folder + QLatin1Char('/') + photo.name;
    if (!MakeTestPhoto(path, photo.width, photo.height)) return {};
    kinds.emplace_back(&photo, path);
    // An untagged kind is already listed above, so it still serves as a source for copies.
    if (photo.tags < 0) continue;
    // Separates one kind's arguments from the next; the first kind needs no separator.
    if (tagging != "exiftool") tagging += " -execute";
    for (const QString& a : tagSets[photo.tags])
      tagging += " " + Quoted(a);
    tagging += " " + Quoted(path);
  }
  // Options after -common_args apply to every command of the run.
  tagging += " -common_args -q -overwrite_original >/dev/null 2>&1";
  if (std::system(tagging.c_str()) != 0) return {};

  QStringList photos;
  for (const Photo& photo : wanted) {
    const QString path = folder + QLatin1Char('/') + photo.name;
    // A kind is always found, because the loop above listed one for each photo.
    const auto kind =
        std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return sameKind(*k.first, photo); });
    // The first photo of a kind is its own source and must be skipped: CopyTestPhoto removes the
    // target first and would delete it.
    if (kind->second != path && !CopyTestPhoto(kind->second, path)) return photos;
    photos << path;
  }
  return photos;
}
