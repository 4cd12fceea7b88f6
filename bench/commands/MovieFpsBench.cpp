// Movie frames per second at 1280 x 720: one movie frame of a textured mesh
// split into its drawing (offscreen, in the view's context), its read-back
// and its Motion JPEG encoding by the AVI writer, beside `ffmpeg -c:v mjpeg`
// encoding the same frames. Needs an X display (xvfb-run -a).
#include "QtTestSupport.h"

#include "commands/CfcCodecChooserDlg.h"
#include "commands/CfcMovieRenderer.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "tools/CfcToolController.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtTest/QTest>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

using namespace zp;

namespace {

// Builds one editor window showing a textured relief mesh, then times the frames of a movie made
// from it. The world is created on first use and shared by both benchmarks. The first one draws
// each frame into a framebuffer, reads it back, encodes it, and also saves the raw pixels to a
// file. The second passes that file to an ffmpeg process, so it depends on the first having run in
// the same process.
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSide = 300;  // 300 x 300 cells, 180,000 textured triangles

// Motion JPEG at quality 50, as the video dialog's codec choice gives.
class MovieBenchMjpeg : public CdnCodecChooser {
public:
  bool Choose(CdnCompressorVariables& variables) override {
    // The choice is made without a dialog. Quality is held in hundredths, so 5000 is the quality
    // 50 named above.
    variables.handler = CfcCodecChooserDlg::CodeOf(1);
    variables.quality = 5000;
    variables.compressorOpen = true;
    return true;
  }
};

// The renderer's own steps, reachable for timing.
class TimedRenderer : public CfcMovieRenderer {
public:
  using CfcMovieRenderer::DrawFrame;
  using CfcMovieRenderer::PrepareDrawContext;
  using CfcMovieRenderer::SetupLighting;
};

struct MovieBenchWorld {
  MovieBenchWorld() {
    TestApp();
    // The preferences factory, the stored settings and the tools are all in place before CfcApp is
    // constructed, so its start-up already finds them.
    CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
    // No first-run questions: the analytics prompt was answered.
    for (const auto& [key, value] :
         {std::pair{"UserSettings/ShowAnalyticsAlert", true}, std::pair{"UserSettings/AllowAnalytics", false}}) {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
                         QStringLiteral("ADT_ANALYTICS"));
      settings.setValue(QString::fromLatin1(key), value);
    }
    InstallEditorTools();
    window = std::make_unique<CfcApp>();
    window->showNormal();
    const bool exposed = QTest::qWaitForWindowExposed(window.get());
    const QString folder = dir.path();
    QImage texture(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < texture.height(); ++y)
      for (int x = 0; x < texture.width(); ++x)
        texture.setPixel(x, y, qRgb(x / 4, y / 4, (x ^ y) & 255));
    texture.save(folder + QStringLiteral("/tex0.jpg"));
    std::ofstream(QString(folder + QStringLiteral("/tex.mtl")).toStdString())
        << "newmtl skin\nKd 1 1 1\nmap_Kd tex0.jpg\n";
    // The sheet spans -2 to 2 by -1.125 to 1.125, which is 4 : 2.25, the same 16:9 shape as the
    // frame. Each of the 301 x 301 points writes one v and one vt line together, so a single index
    // serves for both in the faces.
    std::ofstream obj(QString(folder + QStringLiteral("/tex.obj")).toStdString());
    obj << "mtllib tex.mtl\n";
    for (int j = 0; j <= kSide; ++j)
      for (int i = 0; i <= kSide; ++i)
        obj << "v " << (i * 4.0 / kSide - 2) << ' ' << (j * 2.25 / kSide - 1.125) << ' '
            << 0.1 * std::sin(i * 0.1) * std::cos(j * 0.1) << "\nvt " << double(i) / kSide << ' ' << double(j) / kSide
            << '\n';
    obj << "usemtl skin\n";
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        // OBJ indices start at 1 and a row holds kSide + 1 = 301 points. For the first cell a = 1,
        // b = 2, c = 303 and d = 302; the two triangles a b c and a c d share the diagonal.
        const int a = j * (kSide + 1) + i + 1, b = a + 1, c = a + kSide + 2, d = a + kSide + 1;
        obj << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << "\nf " << a << '/' << a << ' '
            << c << '/' << c << ' ' << d << '/' << d << '\n';
      }
    // Closing flushes the buffered text, without which loadObj below could read a truncated file.
    obj.close();
    auto* mesh = new CsgCompactMesh;
    mesh->model.folder = (folder + QLatin1Char('/')).toStdString();
    mesh->model.loadObj((folder + QStringLiteral("/tex.obj")).toStdString(), false);
    mesh->model.ready = 1;
    window->GetKernel()->Kernel().SceneGraph().AddObject(mesh, true, false);
    // A null view marks a window that never became exposed; BM_MovieFrameSteps tests for it and
    // skips.
    view = exposed ? window->GetView() : nullptr;
  }

  // Declared before the window, so it is destroyed after it and the folder outlasts the editor
  // that loaded from it.
  QTemporaryDir dir;
  std::unique_ptr<CfcApp> window;
  Cfc3DView* view = nullptr;
};

MovieBenchWorld& World() {
  static MovieBenchWorld world;
  return world;
}

// The frames the steps below draw, read back and encode, for ffmpeg too.
std::string RawFramesPath() { return (World().dir.path() + QStringLiteral("/frames.rgba")).toStdString(); }

void BM_MovieFrameSteps(benchmark::State& state) {
  MovieBenchWorld& world = World();
  if (!world.view || !world.view->GetCamera()) {
    state.SkipWithError("no 3D view (needs an X display)");
    return;
  }
  TimedRenderer renderer;
  renderer.SetEditor(world.window->GetEditorContext());
  // A copy of the view's camera, declared before ctx so that it outlives the pointer ctx is given.
  auto camera = std::make_unique<CsgCamera>(*world.view->GetCamera());
  CsgDrawContext ctx(camera.get());
  // The framebuffer object needs a current context when it is constructed.
  world.view->makeCurrent();
  QOpenGLFramebufferObject fbo(kWidth, kHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
  renderer.PrepareDrawContext(world.view, &ctx);
  // Set after PrepareDrawContext, so the movie's size holds whatever the view's own size is.
  ctx.SetViewportSize(kWidth, kHeight);
  const QString movie = world.dir.path() + QStringLiteral("/bench.avi");
  CdnAVISequenceSaver& saver = renderer.GetSaver();
  MovieBenchMjpeg mjpeg;
  saver.ChooseCodec(mjpeg);
  saver.SetFrameRate(30);
  saver.Open(CdnString(movie));
  CdnImageRGBA frame(kWidth, kHeight, 1);
  std::ofstream raw(RawFramesPath(), std::ios::binary);
  double draw = 0, readBack = 0, encode = 0;
  int frames = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // Context, binding and viewport are set again for each frame, before the clock starts, so
    // their cost stays out of draw_ms.
    world.view->makeCurrent();
    fbo.bind();
    glViewport(0, 0, kWidth, kHeight);
    auto t0 = Clock::now();
    renderer.DrawFrame(&ctx);
    // OpenGL may queue its work. Waiting here charges the drawing to draw_ms; otherwise toImage
    // would wait for it and readback_ms would grow.
    glFinish();
    auto t1 = Clock::now();
    const QImage image = fbo.toImage(true);
    auto t2 = Clock::now();
    // The copy into the saver's frame format counts as part of encode_ms.
    CfcMovieRenderer::CopyImageToFrame(&frame, image, nullptr, 1);
    saver.AddFrame(&frame);
    auto t3 = Clock::now();
    draw += std::chrono::duration<double, std::milli>(t1 - t0).count();
    readBack += std::chrono::duration<double, std::milli>(t2 - t1).count();
    encode += std::chrono::duration<double, std::milli>(t3 - t2).count();
    // Keeps 60 frames of 1280 x 720 x 4 = 3,686,400 bytes each, with no header. The limit has to
    // agree with the 60.0 in the ffmpeg counters. This write falls after t3, so it is in none of
    // the three step times, but it is part of the loop time behind fps.
    if (frames < 60) {
      const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
      raw.write(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    }
    ++frames;
  }
  saver.Close();
  fbo.release();
  world.view->doneCurrent();
  state.counters["draw_ms"] = draw / frames;
  state.counters["readback_ms"] = readBack / frames;
  state.counters["encode_ms"] = encode / frames;
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieFrameSteps)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

// ffmpeg's Motion JPEG encoder on the same frames (the process included).
void BM_FfmpegMjpeg(benchmark::State& state) {
  const std::string raw = RawFramesPath();
  if (!std::ifstream(raw).good() || std::system("command -v ffmpeg > /dev/null") != 0) {
    state.SkipWithError("run after BM_MovieFrameSteps, with ffmpeg");
    return;
  }
  const std::string out = (World().dir.path() + QStringLiteral("/ffmpeg.avi")).toStdString();
  // Raw video carries no description of itself, so size and pixel format must match what was
  // written above. The rate equals the saver's 30, and -y lets later iterations overwrite the
  // output.
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + " -r 30 -i '" + raw + "' -c:v mjpeg -q:v 5 '" + out + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.counters["encode_ms"] =
      benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["fps"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
// The encoding happens in a child process, so wall time is used; this process's own CPU time would
// miss it.
BENCHMARK(BM_FfmpegMjpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
