// The movie renderer and the video export dialog in a real editor window
// (xvfb-run): frame counts and rate read back by ffprobe, a clean decode,
// an identical hold, the abort and writer-error paths deleting the file,
// upright thumbnails, and the dialog's presets, name rules, overwrite
// question, first-opening folder and error message.
#include "EditorWindowFixture.h"

#include "commands/CfcCodecChooserDlg.h"
#include "commands/CfcExportVideo.h"
#include "commands/CfcMovieRenderer.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "kernel/main/CdnKernel.h"
#include "kernel/main/tests/AsUnprivilegedUser.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>

#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

using namespace zp;

namespace movie_renderer_test {

using editor_window_fixture::HaveProgram;
using editor_window_fixture::ProgramOutput;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Draws the upper half of the frame red on black: the orientation probe.
class UpperHalfRenderer : public CfcMovieRenderer {
protected:
  void DrawFrame(CsgDrawContext*) override {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, 0);
    glVertex2f(1, 0);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
  }
};

// Render pressed in the video dialog, the one box it shows accepted: the
// box's text.
QString RenderAcceptingTheBox(CfcExportVideo& dialog) {
  QString said;
  auto answered = editor_window_fixture::AcceptNextBox(said);
  dialog.on_m_pRENDER_clicked();
  EXPECT_EQ(*answered, 1);
  return said;
}

class MovieWindow : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (!window) return;
    animation = &window->GetKernel()->Kernel().Animation();
    animation->keepAspect = false;
    animation->width = 320;
    animation->height = 240;
    animation->frameRate = 30;
    animation->format = CdnAnimationKernel::kAviFormat;
    movie = work.path() + QStringLiteral("/movie.avi");
    animation->outputPath = CdnString(movie);
  }
  void AddKey(double time, double x) { animation->AddKeyFrame(new CdnKeyFrame(time, {x, 0, 10}, 35, {0, 0, 0, 1})); }
  std::string Probe(const char* entries) const {
    return ProgramOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" +
                         std::string(entries) + " -of default=nw=1:nk=1 '" + movie.toStdString() + "'");
  }

  CdnAnimationKernel* animation = nullptr;
  QString movie;
};

TEST_F(MovieWindow, TwoKeysFourSecondsApartGivePathFadeAndHoldFrames) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const CfcMovieRenderer::FrameCounts counts = CfcMovieRenderer::CountFrames(4000, 30);
  EXPECT_EQ(counts.path, 120);
  EXPECT_EQ(counts.fade, 30);
  EXPECT_EQ(counts.hold, 46);
  AddKey(0, 0);
  AddKey(4000, 1);
  CfcMovieRenderer renderer(window->GetEditorContext());
  ASSERT_TRUE(renderer.RenderVideo(CdnString()));
  EXPECT_FALSE(renderer.IsCancelled());
  ASSERT_TRUE(QFileInfo::exists(movie));
  EXPECT_EQ(Probe("nb_read_frames"), "196\n");
  EXPECT_EQ(Probe("r_frame_rate"), "30/1\n");
  EXPECT_EQ(ProgramOutput("ffmpeg -v error -i '" + movie.toStdString() + "' -f null - 2>&1"), "");
  // The hold: the last 46 frames are the same picture.
  const std::vector<std::string> hashes = Lines(ProgramOutput("ffmpeg -v error -i '" + movie.toStdString() +
                                                              "' -f framemd5 - | grep -v '^#' | "
                                                              "awk -F, '{print $6}'"));
  ASSERT_EQ(hashes.size(), 196u);
  for (std::size_t i = 150; i < 196; ++i)
    EXPECT_EQ(hashes[i], hashes[150]) << i;
  EXPECT_NE(hashes[149], hashes[150]) << "the fade ends before the hold";
}

TEST_F(MovieWindow, ZeroDurationGivesOnlyTheClosingSequence) {
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
  AddKey(0, 0);
  CfcMovieRenderer renderer(window->GetEditorContext());
  ASSERT_TRUE(renderer.RenderVideo(CdnString()));
  EXPECT_EQ(Probe("nb_read_frames"), "76\n");
}

TEST_F(MovieWindow, AbortAndWriterErrorsDeleteTheFile) {
  AddKey(0, 0);
  AddKey(4000, 1);
  CfcMovieRenderer renderer(window->GetEditorContext());
  // Abort once the progress passes 2 s of the path.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<QProgressDialog*>(w))
        if (progress->isVisible() && progress->value() > 4000) progress->cancel();
  });
  // The view keeps its picture while the frames are drawn in its context.
  bool flagged = false;
  QObject::connect(&watch, &QTimer::timeout, [&] { flagged = flagged || window->GetView()->IsOffscreenRendering(); });
  watch.start(1);
  EXPECT_FALSE(renderer.RenderVideo(CdnString()));
  watch.stop();
  EXPECT_TRUE(flagged);
  EXPECT_FALSE(window->GetView()->IsOffscreenRendering());
  EXPECT_TRUE(renderer.IsCancelled());
  EXPECT_FALSE(QFileInfo::exists(movie));
  // A folder that does not exist: the writer cannot open the file.
  CfcMovieRenderer second(window->GetEditorContext());
  EXPECT_FALSE(second.RenderVideo(CdnString(work.path() + QStringLiteral("/missing/movie.avi"))));
  EXPECT_FALSE(second.IsCancelled()) << "an error is no abort";
  // A format other than AVI.
  animation->format = CdnAnimationKernel::kAviFormat + 1;
  EXPECT_FALSE(second.RenderVideo(CdnString()));
  EXPECT_FALSE(QFileInfo::exists(movie));
  // A file of the user's at the movie's name outlives a cancelled render.
  animation->format = CdnAnimationKernel::kAviFormat;
  {
    QFile users(movie);
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("the user's movie");
  }
  CfcMovieRenderer third(window->GetEditorContext());
  watch.start(1);
  EXPECT_FALSE(third.RenderVideo(CdnString()));
  watch.stop();
  EXPECT_TRUE(third.IsCancelled());
  QFile kept(movie);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("the user's movie"));
}

TEST_F(MovieWindow, ThumbnailsAreUpright) {
  AddKey(0, 0);
  AddKey(2000, 1);
  UpperHalfRenderer renderer;
  renderer.SetEditor(window->GetEditorContext());
  ASSERT_TRUE(renderer.RenderKeyFrames(62, 50));
  ASSERT_EQ(renderer.GetThumbnails().size(), 2u);
  for (const auto& [keyFrame, image] : renderer.GetThumbnails()) {
    ASSERT_NE(keyFrame, nullptr);
    ASSERT_EQ(image.size(), QSize(62, 50));
    EXPECT_EQ(qRed(image.pixel(31, 5)), 255) << "the top row shows the upper half";
    EXPECT_EQ(qRed(image.pixel(31, 45)), 0);
    // Handed to the strip as drawn.
    EXPECT_EQ(window->GetView()->GetThumbnailsView()->GetKeyFrameImage(keyFrame), image);
  }
  // Only the given key frame, silently.
  CdnKeyFrame* second = animation->FindKeyFrameAt(2000);
  ASSERT_TRUE(renderer.RenderKeyFrames(62, 50, second));
  ASSERT_EQ(renderer.GetThumbnails().size(), 1u);
  EXPECT_EQ(renderer.GetThumbnails()[0].first, second);
}

// Whether a progress window and a message box were ever up together, and
// whether a progress window was up at all, at each pass of the event loop.
struct ProgressOverBoxes {
  ProgressOverBoxes() {
    QObject::connect(&tick, &QTimer::timeout, [this] {
      bool progress = false, box = false;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        progress = progress || qobject_cast<QProgressDialog*>(window);
        box = box || qobject_cast<QMessageBox*>(window);
      }
      progressSeen = progressSeen || progress;
      together = together || (progress && box);
    });
    tick.start(0);
  }
  QTimer tick;
  bool progressSeen = false, together = false;
};

TEST_F(MovieWindow, ThumbnailsProgressMakesWayForBoxes) {
  for (int k = 0; k < 6; ++k) AddKey(1000.0 * k, k);
  CfcMovieRenderer renderer;
  renderer.SetEditor(window->GetEditorContext());
  {
    ProgressOverBoxes watch;
    ASSERT_TRUE(renderer.RenderKeyFrames(62, 50));
    EXPECT_TRUE(watch.progressSeen) << "without a box the progress is shown";
  }
  // A box already up, and one that comes up during the render.
  for (const bool during : {false, true}) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error Loading Mesh"), QStringLiteral("damaged"),
                    QMessageBox::Ok, window.get());
    ProgressOverBoxes watch;
    if (during)
      QTimer::singleShot(0, &box, [&box] { box.open(); });
    else
      box.open();
    ASSERT_TRUE(renderer.RenderKeyFrames(62, 50));
    EXPECT_TRUE(box.isVisible()) << during;
    EXPECT_FALSE(watch.together) << during;
    if (!during) {
      EXPECT_FALSE(watch.progressSeen);
    }
    box.close();
  }
  EXPECT_EQ(renderer.GetThumbnails().size(), 6u);
}

// The bounding box of the mesh's blue edge lines.
QRect MovieEdgeBox(const QImage& image, const QRect& within) {
  QRect box;
  const QRect area = within & image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100) box |= QRect(x, y, 1, 1);
    }
  return box;
}

// The first frame of the movie shows what the view shows at the first key:
// the mesh covers the same pixels and its colours agree (PSNR over them);
// so it does once a world space was validated after the keys.
TEST_F(MovieWindow, FirstFrameMatchesTheViewAtTheFirstKey) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const QString folder = work.path() + QStringLiteral("/quad");
  QDir().mkpath(folder);
  QImage texture(8, 8, QImage::Format_RGB32);
  texture.fill(qRgb(220, 180, 40));
  ASSERT_TRUE(texture.save(folder + QStringLiteral("/tex0.jpg")));
  std::ofstream(QString(folder + QStringLiteral("/tex.mtl")).toStdString())
      << "newmtl skin\nKd 1 1 1\nmap_Kd tex0.jpg\n";
  std::ofstream(QString(folder + QStringLiteral("/tex.obj")).toStdString())
      << "mtllib tex.mtl\nv -1.5 -1 0\nv 1.5 -1 0\nv 1.5 1 0\nv -1.5 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
         "vn 0 0 1\nusemtl skin\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
  auto* mesh = new CsgCompactMesh;
  mesh->model.folder = (folder + QLatin1Char('/')).toStdString();
  ASSERT_TRUE(mesh->model.loadObj((folder + QStringLiteral("/tex.obj")).toStdString(), false));
  mesh->model.ready = 1;
  window->GetKernel()->Kernel().SceneGraph().AddObject(mesh, true, false);
  AddKey(0, 0);
  AddKey(1000, 0.5);

  // The view at the movie's size, looking through the first key's camera;
  // the draft's edges (drawn in the textured and wire mode) mark the mesh.
  Cfc3DView* view = window->GetView();
  view->setFixedSize(320, 240);
  view->GetDrawContext()->SetDrawingMode(3, false);
  auto* tools = dynamic_cast<CfcToolController*>(window->GetEditorTools());
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(tools->GetAnimationPathTool(), nullptr);
  QTest::qWait(50);
  CfcMovieRenderer renderer(window->GetEditorContext());
  ASSERT_TRUE(renderer.RenderVideo(CdnString()));
  tools->GetAnimationPathTool()->ApplyPathCamera(view->GetCamera(), 0);
  view->update();
  QTest::qWait(100);
  const QImage grabbed = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), QSize(320, 240));

  const QString first = work.path() + QStringLiteral("/first.png");
  ProgramOutput("ffmpeg -v error -y -i '" + movie.toStdString() + "' -frames:v 1 '" + first.toStdString() + "'");
  const QImage frame = QImage(first).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(frame.size(), QSize(320, 240));

  // The mesh lies at the same place: its edges' boxes agree.
  // (The view's axis labels elsewhere are left out of its search.)
  const QRect inMovie = MovieEdgeBox(frame, frame.rect());
  const QRect inView = MovieEdgeBox(grabbed, inMovie.adjusted(-10, -10, 10, 10));
  ASSERT_GT(inMovie.width(), 20) << "the mesh is in view";
  for (const auto& [a, b] : {std::pair{inMovie.left(), inView.left()}, std::pair{inMovie.right(), inView.right()},
                             std::pair{inMovie.top(), inView.top()}, std::pair{inMovie.bottom(), inView.bottom()}})
    EXPECT_LE(std::abs(a - b), 2) << a << " " << b;
  // Its colours agree inside, apart from the view's editing overlays
  // (saturated axes and labels) that a movie leaves out.
  double squared = 0;
  int count = 0;
  for (int y = inMovie.top() + 3; y <= inMovie.bottom() - 3; ++y)
    for (int x = inMovie.left() + 3; x <= inMovie.right() - 3; ++x) {
      const QRgb p = frame.pixel(x, y), q = grabbed.pixel(x, y);
      if (std::max({qRed(q), qGreen(q), qBlue(q)}) - std::min({qRed(q), qGreen(q), qBlue(q)}) > 60) continue;
      if (std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60) continue;
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
        squared += double(d) * d;
      ++count;
    }
  ASSERT_GT(count, inMovie.width() * inMovie.height() / 2);
  const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / (3.0 * count), 1e-9));
  EXPECT_GT(psnr, 20.0) << psnr;
  RecordProperty("FirstFramePsnr", std::to_string(psnr));

  // A world space validated after the keys (the scene turned, moved and
  // scaled by 0.443, as its tool validates it): the keys move with the
  // scene, so the first frame shows the mesh where it was, and as the view
  // at the first key shows it.
  auto* space = new CsgWorldSpace;
  space->GetTransform().SetTranslation({0.2, -0.1, 0.3});
  space->GetTransform().SetRotation({0.3, -0.2, 0.7});
  space->SetValidatedDistance(1.0);
  space->SetReferenceDistance(0.443);
  window->GetKernel()->Kernel().SceneGraph().AddObject(space, false, false);
  window->GetKernel()->Scene().OnWorldSpaceChanged(space);
  ASSERT_NEAR(mesh->GetTransform().GetScale().x, 0.443, 1e-9);
  CfcMovieRenderer again(window->GetEditorContext());
  ASSERT_TRUE(again.RenderVideo(CdnString()));
  // The world axes, at the space's origin now, are left out of the view.
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  preferences->SetDrawAxis(false);
  tools->GetAnimationPathTool()->ApplyPathCamera(view->GetCamera(), 0);
  view->update();
  QTest::qWait(100);
  const QImage grabbedInSpace = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const QString firstInSpace = work.path() + QStringLiteral("/first-space.png");
  ProgramOutput("ffmpeg -v error -y -i '" + movie.toStdString() + "' -frames:v 1 '" + firstInSpace.toStdString() + "'");
  const QImage frameInSpace = QImage(firstInSpace).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(frameInSpace.size(), QSize(320, 240));
  const QRect inSpace = MovieEdgeBox(frameInSpace, frameInSpace.rect());
  const QRect viewInSpace = MovieEdgeBox(grabbedInSpace, inSpace.adjusted(-10, -10, 10, 10));
  ASSERT_GT(inSpace.width(), 20) << "the mesh is in view";
  for (const auto& [a, b, c] : {std::tuple{inSpace.left(), viewInSpace.left(), inMovie.left()},
                                std::tuple{inSpace.right(), viewInSpace.right(), inMovie.right()},
                                std::tuple{inSpace.top(), viewInSpace.top(), inMovie.top()},
                                std::tuple{inSpace.bottom(), viewInSpace.bottom(), inMovie.bottom()}}) {
    EXPECT_LE(std::abs(a - b), 2) << "as the view: " << a << " " << b;
    EXPECT_LE(std::abs(a - c), 2) << "as before the world space: " << a << " " << c;
  }
  preferences->SetDrawAxis(true);
}

// The codec chooser answers as a user would: Motion JPEG at quality 50.
class ScriptedChooser : public CdnCodecChooser {
public:
  bool Choose(CdnCompressorVariables& variables) override {
    variables.handler = CfcCodecChooserDlg::CodeOf(1);
    variables.quality = 5000;
    variables.compressorOpen = true;
    return true;
  }
};

TEST_F(MovieWindow, VideoDialogPresetsNamesAndFirstOpening) {
  const QString images = work.path() + QStringLiteral("/images");
  ASSERT_TRUE(QDir().mkpath(images));
  SetDefaultFolder(QStringLiteral("Images"), images);
  animation->outputPath = CdnString(u"/elsewhere/clip.avi");
  CfcMovieRenderer renderer(window->GetEditorContext());
  CfcExportVideo::firstOpening = true;
  {
    CfcExportVideo dialog(&renderer, window.get());
    EXPECT_FALSE(CfcExportVideo::firstOpening);
    EXPECT_EQ(animation->outputPath.ToQString(), images + QStringLiteral("/clip.avi"));
    EXPECT_EQ(dialog.m_pLaName->text(), QStringLiteral("clip"));
    EXPECT_EQ(dialog.m_pLaFullPath->text(), images + QStringLiteral("/clip.avi"));
    // A preset sets width, height and rate; a width change gives "Custom...".
    dialog.m_pVideoPresetCoBox->setCurrentIndex(dialog.m_pVideoPresetCoBox->findText(QStringLiteral("HD 1080p")));
    EXPECT_EQ(dialog.m_pWidthSpinBox->value(), 1920);
    EXPECT_EQ(dialog.m_pHeightSpinBox->value(), 1080);
    EXPECT_EQ(dialog.m_pFrameRateSpinBox->value(), 30.0);
    dialog.m_pWidthSpinBox->setValue(1000);
    emit dialog.m_pWidthSpinBox->editingFinished();
    EXPECT_EQ(animation->width, 1000);
    EXPECT_EQ(dialog.m_pVideoPresetCoBox->currentText(), QStringLiteral("Custom..."));
    // Slashes are dropped; an empty name keeps the path.
    dialog.m_pLaName->setText(QStringLiteral("a/b\\c"));
    EXPECT_EQ(animation->outputPath.ToQString(), images + QStringLiteral("/abc.avi"));
    dialog.m_pLaName->setText(QString());
    EXPECT_EQ(animation->outputPath.ToQString(), images + QStringLiteral("/abc.avi"));
    // The codec choice: its name, and the writer's whole rate in the field.
    ScriptedChooser chooser;
    dialog.SetCodecChooser(&chooser);
    dialog.m_pFrameRateSpinBox->setValue(29.97);
    dialog.on_m_pCHOOSE_CODEC_clicked();
    EXPECT_EQ(dialog.m_pFormatHelp->text(), renderer.GetSaver().GetCodecName().ToQString());
    EXPECT_FALSE(dialog.m_pFormatHelp->text().isEmpty());
    EXPECT_EQ(dialog.m_pFrameRateSpinBox->value(), 29.0);
  }
  // Later openings keep the kernel's path while its folder can be written.
  const QString elsewhere = work.path() + QStringLiteral("/elsewhere/clip.avi");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
  animation->outputPath = CdnString(elsewhere);
  CfcExportVideo again(&renderer, window.get());
  EXPECT_EQ(animation->outputPath.ToQString(), elsewhere);
}

// With no folder remembered for images, the first opening proposes the
// user's videos folder, else the pictures folder, else home.
TEST_F(MovieWindow, VideoDialogWithoutARememberedFolderProposesTheUsersOwn) {
  SetDefaultFolder(QStringLiteral("Images"), QString());
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  CfcMovieRenderer renderer(window->GetEditorContext());
  const struct {
    const char* name;
    QStringList folders;  // made below the home folder
    QString proposed;     // relative to it
  } cases[] = {{"videos and pictures", {"Videos", "Pictures"}, "/Videos"},
               {"pictures only", {"Pictures"}, "/Pictures"},
               {"neither", {}, ""}};
  for (const auto& c : cases) {
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    for (const QString& folder : c.folders)
      ASSERT_TRUE(QDir(user.path()).mkpath(folder));
    qputenv("HOME", user.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    animation->outputPath = CdnString(u"/Untitled.avi");
    CfcExportVideo::firstOpening = true;
    {
      CfcExportVideo dialog(&renderer, window.get());
      EXPECT_EQ(animation->outputPath.ToQString(), user.path() + c.proposed + QStringLiteral("/Untitled.avi"))
          << c.name;
      EXPECT_EQ(dialog.m_pLaName->text(), QStringLiteral("Untitled"));
    }
    qputenv("HOME", home);
    if (hadConfig) qputenv("XDG_CONFIG_HOME", config);
  }
}

TEST_F(MovieWindow, VideoDialogAsksBeforeOverwritingAndReportsErrors) {
  AddKey(0, 0);
  AddKey(2000, 1);
  CfcExportVideo::firstOpening = false;
  CfcMovieRenderer renderer(window->GetEditorContext());
  CfcExportVideo dialog(&renderer, window.get());
  dialog.m_pLaName->setText(QStringLiteral("movie"));
  animation->outputPath = CdnString(movie);
  {
    QFile existing(movie);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
  }
  QString question;
  auto declined = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    question = box->windowTitle() + QStringLiteral("|") + box->text();
    box->button(QMessageBox::No)->click();
    return true;
  });
  dialog.show();
  dialog.on_m_pRENDER_clicked();
  EXPECT_EQ(*declined, 1);
  EXPECT_EQ(question, QStringLiteral("File already exist|The file movie.avi already exist on the disk. Do you want to "
                                     "overwrite it?"));
  EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
  QFile kept(movie);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old"));
  kept.close();

  // A path the writer cannot open: the error is reported with the path and
  // the reason, and nothing stays.
  const QString missing = work.path() + QStringLiteral("/missing/movie.avi");
  animation->outputPath = CdnString(missing);
  const QString error = RenderAcceptingTheBox(dialog);
  EXPECT_EQ(error, QStringLiteral("An error occured while rendering the video\n") + QDir::toNativeSeparators(missing) +
                       QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_FALSE(QFileInfo::exists(work.path() + QStringLiteral("/missing")));
  EXPECT_FALSE(dialog.isVisible());

  // A render that wrote its file says where at its end.
  animation->outputPath = CdnString(movie);
  QFile::remove(movie);
  dialog.show();
  const QString said = RenderAcceptingTheBox(dialog);
  EXPECT_TRUE(QFileInfo(movie).isFile());
  EXPECT_EQ(said, QStringLiteral("The video was written to ") + QDir::toNativeSeparators(movie) + QLatin1Char('.'));
}

// The test's settings files, owned by the user while it lives (an
// unprivileged user reads and writes only its own), then by root again.
class SettingsOwnedBy {
public:
  SettingsOwnedBy(uid_t uid, gid_t gid) {
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("probe"), QStringLiteral("probe"));
    m_root = QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
    Chown(uid, gid);
  }
  ~SettingsOwnedBy() { Chown(0, 0); }
  SettingsOwnedBy(const SettingsOwnedBy&) = delete;
  SettingsOwnedBy& operator=(const SettingsOwnedBy&) = delete;

private:
  void Chown(uid_t uid, gid_t gid) const {
    if (::geteuid() != 0) return;
    ::lchown(QFile::encodeName(m_root).constData(), uid, gid);
    QDirIterator entries(m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
      ::lchown(QFile::encodeName(entries.next()).constData(), uid, gid);
  }
  QString m_root;
};

// The first opening's folder is one the user can write: the photos' folder
// (remembered under "Images") when it can be written, else the project's,
// else the user's videos folder, and so is a later opening's when the folder
// it remembered can no longer be written; a render into a folder that cannot be
// written says so after the error's text, with the path, and leaves nothing
// there. File rights as an ordinary user's (the user "nobody" when the tests
// run as root).
TEST_F(MovieWindow, VideoDialogProposesAWritableFolderAndSaysWhyARenderFailed) {
  uid_t uid = 0;
  gid_t gid = 0;
  ASSERT_TRUE(test_rights::UnprivilegedOwner(&uid, &gid));
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString photos = root.path() + QStringLiteral("/photos"), writable = root.path() + QStringLiteral("/shots"),
                project = root.path() + QStringLiteral("/project"), locked = root.path() + QStringLiteral("/locked"),
                home = root.path() + QStringLiteral("/home"), videos = home + QStringLiteral("/Videos");
  for (const QString& folder : {photos, writable, project, locked, videos})
    ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& folder : {root.path(), photos, writable, project, locked, home, videos})
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gid), 0);
  for (const QString& folder : {photos, locked})
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
  const QByteArray oldHome = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("HOME", home.toUtf8());
  qunsetenv("XDG_CONFIG_HOME");
  CdnKernel& kernel = window->GetKernel()->Main();
  CfcMovieRenderer renderer(window->GetEditorContext());
  const SettingsOwnedBy settings(uid, gid);
  const struct {
    const char* name;
    QString images, document, proposed;
    QString remembered = QString();
  } cases[] = {{"the photos' folder", writable, project + QStringLiteral("/scene.3dp"), writable},
               {"the project's folder", photos, project + QStringLiteral("/scene.3dp"), project},
               {"the videos folder", photos, locked + QStringLiteral("/scene.3dp"), videos},
               {"the videos folder, no project", photos, QString(), videos},
               {"a remembered folder no longer writable", writable, project + QStringLiteral("/scene.3dp"), writable,
                locked},
               {"a remembered folder still writable", writable, QString(), project, project}};
  {
    test_rights::AsUnprivilegedUser user;
    ASSERT_EQ(user.Failure(), std::string());
    for (const auto& c : cases) {
      SetDefaultFolder(QStringLiteral("Images"), c.images);
      kernel.SetDocumentName(CdnString(c.document));
      animation->outputPath =
          CdnString(c.remembered.isEmpty() ? QStringLiteral("/Untitled.avi") : c.remembered + QStringLiteral("/Untitled.avi"));
      CfcExportVideo::firstOpening = c.remembered.isEmpty();
      CfcExportVideo dialog(&renderer, window.get());
      EXPECT_EQ(animation->outputPath.ToQString().toStdString(),
                QString(c.proposed + QStringLiteral("/Untitled.avi")).toStdString())
          << c.name;
    }

    // Render into the photos' folder, which cannot be written.
    AddKey(0, 0);
    AddKey(1000, 1);
    CfcExportVideo::firstOpening = false;
    CfcExportVideo dialog(&renderer, window.get());
    const QString target = photos + QStringLiteral("/Untitled.avi");
    animation->outputPath = CdnString(target);
    dialog.show();
    const QString error = RenderAcceptingTheBox(dialog);
    EXPECT_EQ(error, QStringLiteral("An error occured while rendering the video\n") + QDir::toNativeSeparators(target) +
                         QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_TRUE(QDir(photos).isEmpty()) << "nothing is left in the folder";
  }
  kernel.SetDocumentName(CdnString());
  window->GetKernel()->Database()->NotifyChanged(false);
  SetDefaultFolder(QStringLiteral("Images"), QString());
  qputenv("HOME", oldHome);
  if (hadConfig) qputenv("XDG_CONFIG_HOME", config);
  ::chmod(QFile::encodeName(photos).constData(), 0755);
  ::chmod(QFile::encodeName(locked).constData(), 0755);
}

}  // namespace movie_renderer_test
