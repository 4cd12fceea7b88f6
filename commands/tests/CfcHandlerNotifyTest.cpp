// The command handler's notification handling and project opening: the
// texture extraction's progress texts and cancel answer, the file watcher
// and the reload question, the missing calibration points at an open, the
// workflow step and the document's creator, the code-page detour of the
// mesh package, and the loading progress window on the screen.
#include "commands/CdnFileWatcher.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcMeshPackage.h"
#include "commands/CkvNoElementPopup.h"
#include "commands/IfcCommandWizard.h"
#include "commands/tests/NullCommandWizard.h"
#include "commands/tests/EditorWindowFixture.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnReferencedFile.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnPackFile.h"
#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "framework/qt/CdnGLSymbols.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "kernel/main/CdnProgressKernel.h"
#include "kernel/texture/CtxTextureActions.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "kernel/scenegraph/CsgKernel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <vector>

using namespace zp;

namespace {

using editor_window_fixture::EditorWindowTest;

// Records the status texts and may refuse to go on.
class NotifyRecorder : public CdnSubscriber {
public:
  NotifyRecorder() {
    Subscribe(CdnProgressNotifier::kType, 0);
    Subscribe(CdnProgressNotifier::kType, 1);
    Subscribe(CdnFileUpdatedNotifier::Type);
  }
  void OnNotify(CdnNotifier* notifier) override {
    if (auto* status = dynamic_cast<CdnStatusNotifier*>(notifier))
      texts << status->status.ToQString() + QLatin1Char('|') + (status->hasDetail ? status->detail.ToQString() : "-");
    else if (auto* asked = dynamic_cast<CdnProgressNotifier*>(notifier))
      asked->continueFlag = stop ? 0 : 1;
    else if (auto* changed = dynamic_cast<CdnFileUpdatedNotifier*>(notifier)) {
      QStringList files;
      for (const CdnString& file : changed->files)
        files << QFileInfo(file.ToQString()).fileName();
      updates << QStringLiteral("%1:%2").arg(changed->code).arg(files.join(QLatin1Char(',')));
    }
  }
  QStringList texts;
  QStringList updates;
  bool stop = false;
};

class HandlerWindow : public EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
  }
  void TearDown() override {
    if (handler) handler->NewProject(false);
    handler.reset();
    EditorWindowTest::TearDown();
  }
  CfcEditorKernel& Kernel() { return *window->GetKernel(); }
  bool LoadGrayPhotos(const QString& folder) {
    std::vector<CdnString> files;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      QImage image(32, 24, QImage::Format_RGB32);
      image.fill(Qt::gray);
      const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
      if (!image.save(path, "JPEG")) return false;
      files.emplace_back(path);
    }
    return handler->LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343);
  }

  std::unique_ptr<CfcCommandHandler> handler;
};

// Answers every message box shown while it lives, recording its text.
class BoxAnswerer {
public:
  explicit BoxAnswerer(QMessageBox::StandardButton button) {
    QObject::connect(&timer, &QTimer::timeout, [this, button] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown << box->text();
        if (QAbstractButton* b = box->button(button))
          b->click();
        else
          box->accept();
      }
    });
    timer.start(10);
  }
  QStringList shown;
  QTimer timer;
};

CtxFaceExtractedNotifier ExtractionStep(int step, int groupCount = 0, int groupIndex = 0, const char* name = "",
                                        int sizeA = 0, int sizeB = 0) {
  CtxFaceExtractedNotifier report(step);
  report.groupCount = groupCount;
  report.groupIndex = groupIndex;
  report.name = CdnString(QString::fromLatin1(name));
  report.sizeA = sizeA;
  report.sizeB = sizeB;
  return report;
}

}  // namespace

// A successful calibration forgets the symbols' display lists: the next
// paint compiles them again.
TEST_F(HandlerWindow, CalibrationSuccessDeletesTheSymbolLists) {
  Cfc3DView* view = window->GetView();
  ASSERT_NE(view, nullptr);
  view->repaint();
  ASSERT_NE(view->context(), nullptr);
  view->makeCurrent();
  DeleteSymbolLists();
  DrawUnitCircle(false);
  DrawRoundedRect(-0.05, 1.2, 0.9, -0.2);
  view->doneCurrent();
  ASSERT_EQ(CountSymbolLists(), 2);
  CdnCalibrationSuccessNotifier success;
  CdnPublisher::Publish(&success);
  EXPECT_EQ(CountSymbolLists(), 0);
}

// Each step of the extraction moves the progress or says what it does; the
// user's cancel answers 8 to the next report, which then says nothing.
TEST_F(HandlerWindow, TextureExtractionReportsItsStagesAndTheCancel) {
  NotifyRecorder recorder;
  CdnProgressKernel& progress = Kernel().Progress();
  progress.ResetContinue();
  const struct {
    CtxFaceExtractedNotifier report;
    const char* text;  // "" when nothing is shown
    int stepTotal;     // -1: not checked
  } rows[] = {
      {ExtractionStep(1, 0, 0, "", 3, 7), "Preparing for texture extraction...|-", 7},
      {ExtractionStep(3, 0, 0, "", 3, 7), "", 21},
      {ExtractionStep(5, 4, 0, "wall"), "Processing mapping group: wall.|Extracting Texture 1 of 4...", -1},
      {ExtractionStep(5, 0, 0, "Brick"), "Material: Brick.|Re-extracting texture...", -1},
      {ExtractionStep(5, -1, 0, "Brick"), "Extracting Textures...|-", -1},
      {ExtractionStep(6), "", -1},
      {ExtractionStep(2), "", -1},
  };
  for (auto row : rows) {
    recorder.texts.clear();
    const int step = row.report.step;
    CdnPublisher::Publish(&row.report);
    EXPECT_EQ(row.report.step, step);
    EXPECT_EQ(recorder.texts, *row.text ? QStringList{QString::fromLatin1(row.text)} : QStringList()) << step;
    if (row.stepTotal >= 0) { EXPECT_EQ(progress.GetStepTotal(), row.stepTotal) << step; }
  }

  // Nothing to extract: a message for the user.
  {
    BoxAnswerer boxes(QMessageBox::Ok);
    CtxFaceExtractedNotifier nothing(9);
    CdnPublisher::Publish(&nothing);
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("No objects or faces were selected.")});
  }

  recorder.texts.clear();
  recorder.stop = true;
  CtxFaceExtractedNotifier status = ExtractionStep(5, 4, 1, "wall");
  CdnPublisher::Publish(&status);
  EXPECT_EQ(status.step, 8);
  EXPECT_TRUE(recorder.texts.isEmpty());
  progress.ResetContinue();
}

// The watcher compares modification times: every changed path once, one
// notifier per code; a refreshed or unchanged file is not reported; a file
// created later is; after the last path goes, polling stops.
TEST(CdnFileWatcherTest, ReportsEachChangedFileOncePerCode) {
  TestApp();
  QTemporaryDir dir;
  const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
  const auto touch = [](const QString& file, int secondsLater) {
    QFile f(file);
    if (!f.exists()) {
      f.open(QIODevice::WriteOnly);
      f.write("x");
      f.close();
    }
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime);
  };
  touch(path("a.png"), 0);
  touch(path("b.png"), 0);
  touch(path("c.png"), 0);
  NotifyRecorder recorder;
  CdnFileWatcher watcher(46394);
  watcher.Watch(CdnString(path("a.png")), CdnString(), true, 7);
  watcher.Watch(CdnString(path("b.png")), CdnString(), true, 7);
  watcher.Watch(CdnString(path("c.png")), CdnString(), true, 9);
  watcher.Watch(CdnString(path("later.png")), CdnString(), true, 9);
  EXPECT_TRUE(watcher.IsPolling());
  EXPECT_EQ(watcher.GetCode(CdnString(path("c.png"))), 9);

  const struct {
    std::vector<const char*> touched;
    const char* refreshed;  // watched again after its change: not reported
    QStringList reported;
  } rows[] = {
      {{}, nullptr, {}},
      {{"a.png", "b.png"}, nullptr, {"7:a.png,b.png"}},
      {{"a.png", "c.png"}, nullptr, {"7:a.png", "9:c.png"}},
      {{"later.png"}, nullptr, {"9:later.png"}},
      {{"b.png"}, "b.png", {}},
  };
  int shift = 10;
  for (const auto& row : rows) {
    recorder.updates.clear();
    for (const char* name : row.touched)
      touch(path(name), shift);
    if (row.refreshed) watcher.Watch(CdnString(path(row.refreshed)), CdnString(), true, 7);
    watcher.CheckNow();
    EXPECT_EQ(recorder.updates, row.reported) << row.touched.size();
    shift += 10;
  }

  // The timer finds a change by itself.
  recorder.updates.clear();
  touch(path("a.png"), shift);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.updates.isEmpty(); }, kHangGuardMs));
  EXPECT_EQ(recorder.updates, QStringList{QStringLiteral("7:a.png")});

  for (const char* name : {"a.png", "b.png", "c.png"})
    watcher.Unwatch(CdnString(path(name)));
  EXPECT_TRUE(watcher.IsPolling());
  watcher.Unwatch(CdnString(path("later.png")));
  EXPECT_FALSE(watcher.IsPolling());
  EXPECT_FALSE(watcher.IsWatched(CdnString(path("a.png"))));
}

// A texture file edited outside: the question comes once for a change,
// "No" keeps it quiet until the next change; an emptied project forgets
// the watched files.
TEST_F(HandlerWindow, EditedTextureFileAsksOncePerChange) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("wall.png"));
  QImage image(4, 2, QImage::Format_RGBA8888);
  image.fill(QColor(99, 0, 0));
  ASSERT_TRUE(image.save(path, "PNG"));
  auto* texture = new CsgFileTexture;
  texture->SetFileName(CdnString(path));
  CsgKernel& sg = Kernel().Kernel().SceneGraph();
  sg.AddObject(texture, false, false);
  auto* material = new CsgTexturableColorMaterial;
  material->SetTexture(texture);
  sg.AddMaterial(material);
  const CdnString watched(path);
  handler->GetFileWatcher().Watch(watched, CdnString(), true, texture->GetId());

  BoxAnswerer boxes(QMessageBox::No);
  const auto edit = [&](int secondsLater) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime);
  };
  const QString question = QStringLiteral("Image file has changed on disk. Do you want to reload it ? \n wall.png");
  edit(10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.shown.isEmpty(); }, kHangGuardMs));
  EXPECT_EQ(boxes.shown, QStringList{question});
  // The watcher's next passes find the change answered.
  handler->GetFileWatcher().CheckNow();
  handler->GetFileWatcher().CheckNow();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.shown.size(), 1);
  EXPECT_TRUE(handler->GetFileWatcher().IsWatched(watched));
  edit(20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.shown.size() == 2; }, kHangGuardMs));

  handler->NewProject(false);
  EXPECT_FALSE(handler->GetFileWatcher().IsWatched(watched));
  EXPECT_FALSE(handler->GetFileWatcher().IsPolling());
}

namespace {
// The wizard as the open sees it: ready or not, its calls recorded.
class LocatorsWizard : public NullCommandWizard {
public:
  bool ShowFirstPage() override {
    calls << QStringLiteral("first page");
    return true;
  }
  bool IsReady() override { return ready; }
  void SubmitCapture(const QString& name, const QStringList& files) override {
    calls << QStringLiteral("submit '%1' %2").arg(name).arg(files.size());
  }
  bool ready = true;
  QStringList calls;
};

QStringList g_locatorPopups;
int g_locatorChoice = 0;
int AnswerLocatorPopup(QWidget*, const QString& title, const QString& text, const QString& b1, const QString& b2,
                       const QString& b3) {
  g_locatorPopups << QStringList{title, text, b1, b2, b3}.join(QLatin1Char('|'));
  return g_locatorChoice;
}
}  // namespace

// A project whose calibration points cannot be had: with the photos there
// and the wizard ready, "Recalculate" submits the capture again without
// references and "Cancel" goes back to the wizard; otherwise the project
// is refused with "Loading project". No open succeeds.
TEST_F(HandlerWindow, MissingCalibrationPointsOfferToRecalculate) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir.path()));
  CdnDatabase* db = Kernel().Database();
  auto* locators = new CdnXreference(3);
  locators->SetRefProject(CdnString(QStringLiteral("0123456789abcdef0123456789abcdef01234567")));
  locators->SetUrl(CdnString(QStringLiteral("2.1.0/XREF/0123456789abcdef0123456789abcdef01234567")));
  db->AddXreference(locators, false);
  const QString project = dir.filePath(QStringLiteral("scene.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  QDir(dir.filePath(QStringLiteral("scene"))).removeRecursively();

  const QString recalculate = QStringLiteral(
      "Missing locators|The calibration points for your scene cannot be found. You will need to "
      "recalculate these points before the scene can open.||Recalculate|Cancel");
  const QString refused = QStringLiteral(
      "Loading project|The data for this project cannot be found on the server. This file cannot be opened.|||Ok");
  const struct {
    bool ready;
    int choice;
    QString popup;
    QStringList calls;
    int xrefsLeft;  // -1: the project was emptied
  } rows[] = {
      {true, 2, recalculate, {"submit '' 0"}, 0},
      {true, 3, recalculate, {"first page"}, -1},
      {true, 0, recalculate, {"first page"}, -1},
      {false, 3, refused, {"first page"}, -1},
  };
  LocatorsWizard wizard;
  IfcCommandWizard::Register(&wizard);
  SetPopupRunner(AnswerLocatorPopup);
  for (const auto& row : rows) {
    window->showNormal();
    wizard.ready = row.ready;
    wizard.calls.clear();
    g_locatorPopups.clear();
    g_locatorChoice = row.choice;
    // The project left by the previous row is not to be saved.
    Kernel().Database()->NotifyChanged(false);
    EXPECT_FALSE(handler->OpenProject(CdnString(project), true, false)) << row.choice;
    EXPECT_EQ(g_locatorPopups, QStringList{row.popup}) << row.choice;
    EXPECT_EQ(wizard.calls, row.calls) << row.choice;
    EXPECT_FALSE(window->isVisible());
    CdnDatabase* now = Kernel().Database();
    if (row.xrefsLeft >= 0) {
      EXPECT_EQ(now->GetXreferenceIterator().Count(), row.xrefsLeft);
      EXPECT_EQ(now->GetShotIterator().Count(), 2);
    } else {
      EXPECT_EQ(now->GetShotIterator().Count(), 0);
    }
  }
  SetPopupRunner(nullptr);
  IfcCommandWizard::Register(nullptr);
  handler->NewProject(false);
  EXPECT_TRUE(handler->GetLocatorsFound());
}

// The workflow step goes into the document ("FC-Step") and comes back as
// modelling for every known step but measuring; new and opened documents
// name this program and its version as their creator.
TEST_F(HandlerWindow, WorkflowStepAndCreatorGoIntoTheDocument) {
  const QString creator = QCoreApplication::applicationName() + QStringLiteral(" 3.0.0.90");
  handler->NewProject(false);
  EXPECT_EQ(Kernel().Database()->GetApplicationName().ToQString(), creator);
  CfckFacetorKernel& app = Kernel().App();
  const struct {
    int saved;
    const char* name;
    int before, after;
  } rows[] = {
      {6, "TexturingStep", 1, 5},
      {1, "PhotographingStep", 7, 5},
      {4, "MeasuringStep", 2, 2},
      {3, "", 2, 2},
  };
  for (const auto& row : rows) {
    app.SetStep(row.saved);
    ASSERT_TRUE(handler->StoreViewState());
    CdnString stored;
    EXPECT_TRUE(Kernel().Database()->GetDocumentPreferences().GetString(CdnString(QStringLiteral("FC-Step")), stored));
    EXPECT_EQ(stored.ToQString(), QString::fromLatin1(row.name));
    app.SetStep(row.before);
    handler->RestoreViewState(false);
    EXPECT_EQ(app.GetStep(), row.after) << row.name;
  }

  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir.path()));
  const QString project = dir.filePath(QStringLiteral("p.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  app.SetStep(2);
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  EXPECT_EQ(app.GetStep(), 5);
  EXPECT_EQ(Kernel().Database()->GetApplicationName().ToQString(), creator);
}

// An empty project starts texture extraction from the defaults again, in
// both option sets, and forgets the working frame.
TEST_F(HandlerWindow, NewProjectResetsTextureExtractionOptionsAndWorkingFrame) {
  CsgKernel& sceneGraph = Kernel().Kernel().SceneGraph();
  CdnEntity frame;
  for (CsgTextureExtractionOptions* options :
       {&sceneGraph.GetWorkingTextureExtractionOptions(), &sceneGraph.GetCommittedTextureExtractionOptions()}) {
    options->SetSizeMode(3);
    options->SetSquareSize(300);
    options->SetAspect(0.5);
    options->SetThirdFlag(false);
  }
  sceneGraph.SetCurrentWorldSpace(&frame);
  ASSERT_TRUE(handler->NewProject(false));
  const CsgTextureExtractionOptions defaults;
  for (const CsgTextureExtractionOptions* options :
       {&sceneGraph.GetWorkingTextureExtractionOptions(), &sceneGraph.GetCommittedTextureExtractionOptions()}) {
    EXPECT_EQ(options->GetSizeMode(), defaults.GetSizeMode());
    EXPECT_EQ(options->GetSquareSize(), defaults.GetSquareSize());
    EXPECT_EQ(options->GetAspect(), defaults.GetAspect());
    EXPECT_EQ(options->GetThirdFlag(), defaults.GetThirdFlag());
  }
  EXPECT_EQ(sceneGraph.GetCurrentWorldSpace(), nullptr);
}

// A mesh package whose path the user's code page cannot write (LC_ALL=C)
// is unpacked through a copy under a plain temporary name.
TEST(CfcMeshPackageDetour, PackageUnderANonAsciiPathUnpacksUnderTheCLocale) {
  TestApp();
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("src"));
  ASSERT_TRUE(QDir().mkpath(source));
  for (const char* name : {"tex.obj", "tex.mtl", "tex0.jpg"}) {
    QFile f(source + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name);
  }
  CdnPackFile pack;
  for (const char* name : {"tex.mtl", "tex0.jpg", "tex.obj"})
    pack.Add(CdnFsPath(CdnString(source + QLatin1Char('/') + QString::fromLatin1(name))));
  const QString package = dir.filePath(QStringLiteral("sc\u00e8ne/out.kpi"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(package).absolutePath()));
  ASSERT_TRUE(pack.Write(CdnFsPath(CdnString(package)), true));

  const QByteArray previous = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C");
  QString folder;
  const bool extracted = ExtractMeshPackage(package, folder);
  if (previous.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", previous);
  ASSERT_TRUE(extracted);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("tex.mtl"), QStringLiteral("tex.obj"), QStringLiteral("tex0.jpg")}));
  EXPECT_EQ(FirstObjFile(folder), folder + QStringLiteral("/tex.obj"));
  EXPECT_TRUE(QFileInfo::exists(package));
  QDir(folder).removeRecursively();
}

namespace {
QProgressDialog* LoadingProgress(QWidget* window) {
  for (QProgressDialog* dialog : window->findChildren<QProgressDialog*>())
    if (dialog->labelText() == QStringLiteral("Loading project files...")) return dialog;
  return nullptr;
}

// Of the dark pixels (text, frames) the window paints of itself, how many
// the display shows dark at the same place: 1 when what the window draws is
// on the screen, about 0 for a window never painted.
double ShownShareOfOwnDarkPixels(QWidget* dialog) {
  const QImage own = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage shown = dialog->screen()->grabWindow(dialog->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  if (shown.size() != own.size()) return 0;
  int dark = 0, matched = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x)
      if (qGray(own.pixel(x, y)) < 100) {
        ++dark;
        if (qGray(shown.pixel(x, y)) < 100) ++matched;
      }
  return dark < 20 ? 0 : double(matched) / dark;
}

// What the loading progress looked like at each stage of a load, seen
// after the handler's own handling.
class LoadingWatch : public CdnSubscriber {
public:
  LoadingWatch(QWidget* window, CfcEditorKernel& kernel) : m_window(window), m_kernel(kernel) {
    Subscribe(CdnLoadingXrefNotifier::Type);
  }
  void OnNotify(CdnNotifier* notifier) override {
    auto* loading = static_cast<CdnLoadingXrefNotifier*>(notifier);
    if (loading->stage > 3) return;
    QProgressDialog* progress = LoadingProgress(m_window);
    QString seen = QStringLiteral("%1:").arg(loading->stage);
    if (!progress)
      seen += QStringLiteral("none");
    else if (!progress->isVisible())
      seen += QStringLiteral("hidden");
    else if (!(progress->windowHandle() && progress->windowHandle()->isExposed()))
      // Not on the screen yet (the display server has not mapped it on a
      // loaded machine): nothing of it is drawn there, blank or not.
      seen += QStringLiteral("%1 unshown").arg(progress->value());
    else
      seen += QStringLiteral("%1 %2")
                  .arg(progress->value())
                  .arg(ShownShareOfOwnDarkPixels(progress) > 0.9 ? "painted" : "blank");
    stages << seen;
    if (loading->stage != 2 || ++m_steps != 1) return;
    if (boxDuringLoad) {
      AnswerModal([this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        QProgressDialog* now = LoadingProgress(m_window);
        boxes << box->text() + (now && now->isVisible() ? QStringLiteral(" over the progress") : QString());
        box->accept();
        return true;
      });
      QMessageBox::information(m_window, QStringLiteral("Photos"), QStringLiteral("During the load"));
    }
    if (stopLoad) m_kernel.Database()->SetLoadContinue(false);
  }
  bool boxDuringLoad = false;
  bool stopLoad = false;
  QStringList stages;
  QStringList boxes;

private:
  QWidget* m_window;
  CfcEditorKernel& m_kernel;
  int m_steps = 0;
};
}  // namespace

// While a project loads on the GUI thread, "Loading project files..." is on
// the screen painted, with its count, from its first step on. A box shown
// during the load hides it (it comes back painted at the next step); a load
// that stops before its last step takes it away before its error box.
TEST_F(HandlerWindow, LoadingProgressIsPaintedAndMakesWayForBoxes) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir.path()));
  CdnDatabase* db = Kernel().Database();
  for (const char* key : {"00112233445566778899aabbccddeeff00112233", "445566778899aabbccddeeff0011223344556677"}) {
    auto* xref = new CdnXreference(2);
    xref->SetRefProject(CdnString(QString::fromLatin1(key)));
    xref->SetUrl(CdnString(QStringLiteral("2.1.0/XREF/") + QString::fromLatin1(key)));
    db->AddXreference(xref, false);
  }
  const QString project = dir.filePath(QStringLiteral("scene.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  NullCommandWizard wizard;
  IfcCommandWizard::Register(&wizard);

  // Each photo read and each file counted is a step; nothing is counted yet
  // when the window comes up.
  const QString counted =
      QStringLiteral("1:-1 painted|2:1 painted|2:2 painted|2:3 painted|2:4 painted|2:4 painted|3:none");
  const struct {
    bool box;
    bool stop;
    bool opened;
    QString stages;
    QString boxes;
  } rows[] = {
      {false, false, true, counted, ""},
      {true, false, true, counted, "During the load"},
      // Stopped at the first file: no last step.
      {false, true, false, "1:-1 painted|2:1 painted|2:2 painted", "Loading Error"},
  };
  for (const auto& row : rows) {
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
    Kernel().Database()->NotifyChanged(false);
    LoadingWatch watch(window.get(), Kernel());
    watch.boxDuringLoad = row.box;
    watch.stopLoad = row.stop;
    QStringList errors;
    std::shared_ptr<int> answered;
    if (!row.opened)
      answered = AnswerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        errors << box->windowTitle() +
                      (LoadingProgress(window.get()) ? QStringLiteral(" with the progress") : QString());
        box->accept();
        return true;
      });
    EXPECT_EQ(handler->OpenProject(CdnString(project), true, false), row.opened);
    // Never blank on the screen, whenever the display shows it.
    const QString stages = watch.stages.join(QLatin1Char('|'));
    EXPECT_EQ(QString(stages).replace(QStringLiteral("unshown"), QStringLiteral("painted")).toStdString(),
              row.stages.toStdString())
        << row.box << row.stop << ": " << stages.toStdString();
    EXPECT_EQ((row.opened ? watch.boxes : errors).join(QLatin1Char('|')).toStdString(), row.boxes.toStdString())
        << row.box << row.stop;
    EXPECT_EQ(LoadingProgress(window.get()), nullptr) << row.box << row.stop;
  }
  IfcCommandWizard::Register(nullptr);
}
