// The capture wizard's photo board over WIZARD_BENCH_PHOTOS photos (default
// 200) of 4000 x 3000 pixels from three cameras, in one run and side by side
// with a reference:
//  - intake: the board's import until its groups are rebuilt;
//  - thumbnails cold (no stored PNG) and warm (stored PNGs) until every photo
//    is bound as a texture, beside `djpeg -scale 1/8` and a resize to 256
//    pixels by Qt for the same photos (the ratio is reported), with the
//    longest lateness of a 16 ms timer while the board works (GUI stall);
//  - one paint and one layout (what picking reads) at zoom 0.5.
// Needs an X display (xvfb-run); without one every case says so.
#include "GuiStallMeter.h"
#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

using namespace zp;

namespace {

void BoardShell(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "fixture command failed: %s\n", command.c_str());
}

struct BoardFixture {
  QTemporaryDir root;
  QStringList photos;
  CdnKVWizard* wizard = nullptr;

  BoardFixture() {
    static int argc = 1;
    static char name[] = "wizard_board_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY")) return;
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    new QApplication(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.path() + QStringLiteral("/settings"));
    auto set = [](const char* file, const char* key, const QVariant& value) {
      QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/Zelvo Pindle"),
                         QString::fromLatin1(file));
      settings.setValue(QString::fromLatin1(key), value);
    };
    set("ADT_ANALYTICS", "UserSettings/AllowAnalytics", false);
    set("ADT_LIMITS", "Settings/MaxNumberPhotos", 100000);
    set("ADT_PREF", "PrefKernel/WorkingDir", root.path() + QStringLiteral("/work"));
    QDir(root.path()).mkpath(QStringLiteral("work"));
    QDir(root.path()).mkpath(QStringLiteral("photos"));
    const int count = std::getenv("WIZARD_BENCH_PHOTOS") ? std::atoi(std::getenv("WIZARD_BENCH_PHOTOS")) : 200;
    const std::string folder = (root.path() + QStringLiteral("/photos")).toStdString();
    BoardShell("convert -size 1000x750 -seed 7 plasma:fractal -depth 8 -resize 4000x3000! -quality 92 " + folder +
               "/base.jpg");
    for (int i = 0; i < count; ++i) {
      const std::string file = folder + "/p" + std::to_string(i) + "_cam" + std::to_string(i % 3) + ".jpg";
      BoardShell("cp " + folder + "/base.jpg " + file);
      photos << QString::fromStdString(file);
    }
    for (int camera = 0; camera < 3; ++camera)
      BoardShell("exiftool -q -overwrite_original -Make=Bench -Model=Camera" + std::to_string(camera) +
                 " -FocalLengthIn35mmFormat=" + std::to_string(24 + 10 * camera) + " " + folder + "/p*_cam" +
                 std::to_string(camera) + ".jpg >/dev/null 2>&1");
    QFile::remove(root.path() + QStringLiteral("/photos/base.jpg"));
    InstallClientHooks();
    static CfcCommandHandler handler;
    new CdnKVSceneManager;
    wizard = new CdnKVWizard;
    wizard->show();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
    wizard->Form().m_pWidgetIG->show();
    QApplication::processEvents();
  }

  CdnKVPictureScene* Board() const { return wizard->GetBoard(); }

  void Reset() {
    Board()->UnwatchPhotoFiles();
    wizard->on_m_pTbBack_clicked();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
    wizard->Form().m_pWidgetIG->show();
  }

  // Runs the loop until every thumbnail is bound; the longest lateness of a
  // 16 ms timer meanwhile, in milliseconds.
  double SettleThumbnails() {
    GuiStallMeter stall;
    Board()->update();
    while (!Board()->AllThumbnailsSettled()) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      Board()->update();
    }
    return stall.Worst();
  }
};

BoardFixture& Fixture() {
  static BoardFixture fixture;
  return fixture;
}

bool Ready(benchmark::State& state) {
  if (Fixture().wizard) return true;
  state.SkipWithError("no X display");
  return false;
}

double ReferenceThumbnails(const QStringList& photos) {
  const auto start = std::chrono::steady_clock::now();
  const QString ppm = QDir::tempPath() + QStringLiteral("/wizard-bench-%1.ppm").arg(QCoreApplication::applicationPid());
  for (const QString& photo : photos) {
    BoardShell("djpeg -scale 1/8 -outfile '" + ppm.toStdString() + "' '" + photo.toStdString() + "'");
    const QImage image(ppm);
    benchmark::DoNotOptimize(image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  QFile::remove(ppm);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Intake(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    Fixture().Reset();
    state.ResumeTiming();
    Fixture().Board()->ImportPhotos(Fixture().photos, false);
  }
  state.counters["photos"] = Fixture().photos.size();
}

void Thumbnails(benchmark::State& state, bool cold) {
  if (!Ready(state)) return;
  BoardFixture& f = Fixture();
  if (f.Board()->Groups().empty()) f.Board()->ImportPhotos(f.photos, false);
  double stall = 0.0, board = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Board()->ReleaseTextures();
    f.Board()->RebuildGroups(false);
    if (cold) GetMainWindow()->GetThumbnailStore()->DeleteFiles();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    stall = std::max(stall, f.SettleThumbnails());
    board = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double reference = ReferenceThumbnails(f.photos);
  state.counters["board_s"] = board;
  state.counters["djpeg_1/8_s"] = reference;
  state.counters["ratio"] = board / reference;
  state.counters["stall_ms"] = stall;
  state.counters["cores"] = static_cast<double>(QThread::idealThreadCount());
}

void BM_ThumbnailsCold(benchmark::State& state) { Thumbnails(state, true); }
void BM_ThumbnailsWarm(benchmark::State& state) { Thumbnails(state, false); }

void BM_PaintAtHalfZoom(benchmark::State& state) {
  if (!Ready(state)) return;
  BoardFixture& f = Fixture();
  if (f.Board()->Groups().empty()) f.Board()->ImportPhotos(f.photos, false);
  f.Board()->SetZoom(0.5);
  f.SettleThumbnails();
  // grabFramebuffer paints at once (and reads the pixels back).
  for (auto _ : state)
    benchmark::DoNotOptimize(f.Board()->grabFramebuffer());
}

void BM_PickLayoutAtHalfZoom(benchmark::State& state) {
  if (!Ready(state)) return;
  BoardFixture& f = Fixture();
  if (f.Board()->Groups().empty()) f.Board()->ImportPhotos(f.photos, false);
  const QFontMetrics metrics(f.Board()->font());
  for (auto _ : state)
    benchmark::DoNotOptimize(f.Board()->ComputeLayout(metrics, 0.5, f.Board()->GetAvailableWidth()));
}

}  // namespace

BENCHMARK(BM_Intake)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ThumbnailsCold)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThumbnailsWarm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaintAtHalfZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickLayoutAtHalfZoom)->Unit(benchmark::kMicrosecond);
