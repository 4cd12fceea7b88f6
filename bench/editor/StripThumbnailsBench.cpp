// The thumbnail strip's first frame and a scroll along 150 photos (2000 x
// 1500 JPEG files, a cold thumbnail store): thumbnails decoded on worker
// threads while the strip paints grey fields, beside the same frames with
// each newly visible photo decoded on the GUI thread first, as the strip did
// before (the synchronous GetShotThumbnailImage, then the warm paint).
// Counters in milliseconds: first_frame, all_shown (until every visible
// thumbnail is drawn), scroll_mean and scroll_max (one frame of the scroll)
// and scroll_total; warm_frame, a paint with every texture made. Run under
// xvfb-run.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

using namespace zp;

namespace {

constexpr int kStripPhotos = 150;
constexpr int kStripWidth = 1200, kStripHeight = 400;
constexpr int kScrollStep = 60;

QApplication* StripBenchApp() {
  static int argc = 1;
  static char name[] = "editor_strip_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = std::getenv("DISPLAY") ? new QApplication(argc, argv) : nullptr;
  return app;
}

// The photo files, written once for the run.
const std::vector<QString>& StripPhotoFiles() {
  static QTemporaryDir dir;
  static std::vector<QString> files;
  if (files.empty())
    for (int i = 0; i < kStripPhotos; ++i) {
      QImage image(2000, 1500, QImage::Format_RGB888);
      QPainter painter(&image);
      QLinearGradient gradient(0, 0, 2000, 1500);
      gradient.setColorAt(0, QColor::fromHsv(i * 7 % 360, 200, 220));
      gradient.setColorAt(1, QColor::fromHsv((i * 7 + 120) % 360, 160, 90));
      painter.fillRect(image.rect(), gradient);
      painter.end();
      const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
      image.save(path, "JPG", 90);
      files.push_back(path);
    }
  return files;
}

// The photos in a view bound to the first one, with a cold store.
struct StripPhotosScene {
  CdnProject project;
  std::unique_ptr<CfcScene> scene;
  CdnImagingServices images;
  QTemporaryDir storeDir;
  std::unique_ptr<CdnThumbnailStore> store;
  std::unique_ptr<Cfc3DView> view;
  std::vector<CdnShot*> shots;

  bool Open() {
    if (!StripBenchApp()) return false;
    CdnImageServices::Install(&images);
    store = std::make_unique<CdnThumbnailStore>(CdnString(storeDir.path()));
    CdnDatabase* db = project.GetCurrentDatabase();
    for (CsgMaterial* m : std::initializer_list<CsgMaterial*>{new CsgDefaultMaterial, new CsgLocatorMaterial,
                                                              new CsgCameraMaterial, new CsgManipulatorMaterial})
      db->AddMaterial(m, false);
    for (const QString& file : StripPhotoFiles()) {
      auto* shot = new CdnShot;
      shot->SetImageFile(CdnString(file), 0);
      shot->SetImageSize(2000, 1500);
      db->AddShot(shot, false);
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).BindShot(*shot);
      camera->SetCalibrated(true);
      db->AddEntity(camera, false);
      shots.push_back(shot);
    }
    scene = std::make_unique<CfcScene>(&project);
    scene->BindMaterials(nullptr);
    CfcThumbnailsView::SetScene(scene.get());
    view = std::make_unique<Cfc3DView>();
    view->resize(kStripWidth, kStripHeight);
    view->show();
    for (int i = 0; i < 50 && view->GetViewportWidth() <= 0; ++i)
      QApplication::processEvents();
    view->BindShotCamera(scene->FindCameraOfShot(shots.front()->GetId()));
    if (view->GetViewportWidth() <= 0) return false;
    // One paint without photos: the text and icons' one-time set-up.
    for (CdnShot* shot : shots)
      shot->SetDisplayed(false);
    Strip()->InvalidatePhotoList();
    Paint();
    for (CdnShot* shot : shots)
      shot->SetDisplayed(true);
    Strip()->InvalidatePhotoList();
    return true;
  }
  ~StripPhotosScene() {
    if (view) view->BindShotCamera(nullptr);
    view.reset();
    store.reset();
    CfcThumbnailsView::SetScene(nullptr);
    CdnImageServices::Install(nullptr);
  }
  CfcThumbnailsView* Strip() { return view->GetThumbnailsView(); }
  // One paint of the strip; its time in ms.
  double Paint() {
    QElapsedTimer clock;
    clock.start();
    view->makeCurrent();
    std::vector<int> hits;
    Strip()->Paint(kStripWidth, kStripHeight, 0, 0, hits, false);
    glFinish();
    view->doneCurrent();
    return clock.nsecsElapsed() / 1e6;
  }
  // The photos whose frames the strip draws at its current offset.
  std::set<CdnShot*> Visible() {
    std::set<CdnShot*> visible;
    double cursor = Strip()->GetRowOffset();
    for (CdnShot* shot : shots) {
      const auto size = Strip()->GetShotSizes().find(shot->GetId());
      if (size == Strip()->GetShotSizes().end()) continue;
      if (cursor + size->second.first + 9 >= 0 && cursor <= kStripWidth) visible.insert(shot);
      cursor = int(cursor + size->second.first + 8 + 1);
    }
    return visible;
  }
  // Decodes on the GUI thread, as the paint did before: the ms spent.
  double DecodeHere(const std::set<CdnShot*>& photos) {
    QElapsedTimer clock;
    clock.start();
    for (CdnShot* shot : photos)
      benchmark::DoNotOptimize(Strip()->GetShotThumbnailImage(shot));
    return clock.nsecsElapsed() / 1e6;
  }
  // One scroll step to the left; false at the row's end.
  bool ScrollOn() {
    const int before = Strip()->GetRowOffset();
    Strip()->ScrollRowBy(-kScrollStep);
    return Strip()->GetRowOffset() != before;
  }
  // Lets the worker decodes arrive and paints until nothing is pending.
  void Settle() {
    while (Strip()->HasPendingThumbnails()) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      Paint();
    }
    Paint();
  }
};

void Report(benchmark::State& state, double first, double shown, const std::vector<double>& frames) {
  double sum = 0, worst = 0;
  for (double f : frames) {
    sum += f;
    worst = std::max(worst, f);
  }
  state.counters["first_frame"] = first;
  state.counters["all_shown"] = shown;
  state.counters["scroll_mean"] = frames.empty() ? 0 : sum / frames.size();
  state.counters["scroll_max"] = worst;
  state.counters["scroll_total"] = sum;
}

// Worker decodes: the frames paint grey fields and the view repaints as the
// thumbnails arrive.
void BM_StripWorkerDecodes(benchmark::State& state) {
  for (auto _ : state) {
    StripPhotosScene photos;
    if (!photos.Open()) {
      state.SkipWithError("needs an X display (xvfb-run)");
      return;
    }
    QElapsedTimer clock;
    clock.start();
    const double first = photos.Paint();
    photos.Settle();
    const double shown = clock.nsecsElapsed() / 1e6;
    std::vector<double> frames;
    while (photos.ScrollOn()) {
      QApplication::processEvents();
      frames.push_back(photos.Paint());
    }
    photos.Settle();
    Report(state, first, shown, frames);
    state.counters["warm_frame"] = photos.Paint();
  }
}

// As before: each newly visible photo decoded on the GUI thread within the
// frame, then the paint.
void BM_StripGuiThreadDecodes(benchmark::State& state) {
  for (auto _ : state) {
    StripPhotosScene photos;
    if (!photos.Open()) {
      state.SkipWithError("needs an X display (xvfb-run)");
      return;
    }
    photos.Strip()->Layout(kStripWidth, kStripHeight);
    std::set<CdnShot*> seen = photos.Visible();
    const double decode = photos.DecodeHere(seen);
    photos.Settle();  // the textures, from the store's PNG files now
    const double first = decode + photos.Paint();
    std::vector<double> frames;
    while (photos.ScrollOn()) {
      std::set<CdnShot*> fresh;
      for (CdnShot* shot : photos.Visible())
        if (seen.insert(shot).second) fresh.insert(shot);
      const double decodeMs = photos.DecodeHere(fresh);
      photos.Settle();
      frames.push_back(decodeMs + photos.Paint());
    }
    Report(state, first, first, frames);
  }
}

BENCHMARK(BM_StripWorkerDecodes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StripGuiThreadDecodes)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
