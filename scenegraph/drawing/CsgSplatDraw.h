// Point splats: one small textured square per locator, lying in the local
// surface plane around the point and showing the piece of a photograph that
// sees it. CsgSplatDraw owns the splats and draws them; CdnExtractSplatTask
// computes them on a worker thread of the draw's own task manager.
//
// Threads: the task works on camera copies and a point array taken on the
// GUI thread before it is queued, and publishes each splat record under the
// draw's lock once the record is complete; Draw reads the records under the
// same lock. The task's stop/finished and running flags and its splat size
// are atomics, polled by the GUI thread.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnTaskManager.h"
#include "framework/CdnThreadCreator.h"
#include "geometry/CdnPlaneLine.h"
#include "geometry/CdnVect.h"
#include "imaging/model/CdnImage.h"
#include "scenegraph/drawing/CsgTexture.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace zp {
inline namespace geometry {
class CdnKdTree;
}  // namespace geometry
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {

class CsgCamera;
class CsgDrawContext;

struct CsgSplat {
  using Vec = CdnVect3<double>;
  Vec centre{0, 0, 0};  // world
  Vec axisU{0, 0, 0};
  Vec axisV{0, 0, 0};
  // (s, t) of the corners centre - U size, + V size, + U size, - V size.
  CdnVect2<double> photo[4] = {};
  Vec normal{0, 0, 0};
  std::uint8_t markerCount = 0;
  std::int32_t cameraId = 0;
  std::int32_t locatorId = 0;
  float alpha = 0.0f;
};

class CdnExtractSplatTask : public IdnTaskIdentifier {
public:
  using Vec = CdnVect3<double>;

  // publish: called with each finished record's index and contents.
  explicit CdnExtractSplatTask(std::vector<CsgSplat*>* splats, std::mutex* lock);
  ~CdnExtractSplatTask() override;

  // GUI thread, before queuing: camera copies, points, new zero records and
  // the visibility of each locator in each camera.
  void Prepare(CdnDatabase* database);
  bool Execute() override {
    Run();
    return true;
  }
  void Run();

  // The nearest-neighbour tree over the points: split down to
  // kSearchTreeDepth levels (at most 1024 leaves).
  static constexpr int kSearchTreeDepth = 10;
  static void BuildSearchTree(CdnKdTree& tree, const std::vector<Vec>& points);
  static CdnPlane3D FitPlane(const std::vector<Vec>& points);
  static CdnPlane3D FitPlaneRobust(const std::vector<Vec>& points);
  // Distance of the first point from the mean of the others, in the metric
  // of their scatter (identity added); 0 when the matrix cannot be inverted
  // or there are fewer than two points.
  static double OutlierScore(const std::vector<Vec>& points);
  // Axes U and V of a splat with this normal, built on the cameras' up axis.
  static void MakeAxes(const Vec& normal, Vec& axisU, Vec& axisV);

  std::atomic<bool> stop{false};  // stop request, then finished
  std::atomic<bool> running{false};
  std::atomic<float> splatSize{0.0f};
  int robustPlane = 0;
  int neighbourVisibility = 1;
  float outlierThreshold = 0.2f;

  std::size_t CameraCount() const { return cameras.size(); }

private:
  std::vector<CsgSplat*>* splats;
  std::mutex* lock;
  std::vector<std::unique_ptr<CsgCamera>> cameras;
  std::vector<Vec> points;
  std::set<std::pair<std::int32_t, std::int32_t>> visibility;  // (camera id, locator id)
};

class CsgSplatDraw : public CdnPublisher {
public:
  explicit CsgSplatDraw(CdnDatabase* database);
  ~CsgSplatDraw() override;
  CsgSplatDraw(const CsgSplatDraw&) = delete;
  CsgSplatDraw& operator=(const CsgSplatDraw&) = delete;

  void StartExtraction(bool resetSize);
  void Start();
  void Poll();
  void Cancel();
  // GL: the splats (nothing while the view looks through its own shot's
  // photograph covering the viewport).
  void Draw(CsgDrawContext* ctx);

  CsgSplat* FindSplat(std::int32_t locatorId);
  bool RemoveSplat(std::int32_t locatorId);
  bool RemoveSplatsOfCamera(std::int32_t cameraId);
  bool AddSplat(std::int32_t locatorId);
  bool UpdateSplat(std::int32_t locatorId);

  float GetDisplayScale() const { return displayScale; }
  void SetDisplayScale(float s) { displayScale = s; }
  float GetSplatSize() const { return splatSize; }
  void SetSplatSize(float s) { splatSize = s; }
  bool IsRunning() const { return running; }
  bool IsDone() const { return done; }
  // Forgets that the splats were extracted: the next StartExtraction
  // extracts them again (after Cancel, from the scene as it is then).
  void ClearDone() { done = false; }
  void SetUseAlpha(bool v) { useAlpha = v; }
  void SetDrawByCamera(bool v) { drawByCamera = v; }
  bool IsDrawByCamera() const { return drawByCamera; }
  // The selection update asked by the scene's commands: keeps the flag
  // (no drawing depends on it yet).
  void UpdateSelection(int flag) { selectionFlag = flag; }
  int GetSelectionFlag() const { return selectionFlag; }
  // Marks the stored order stale; with resetProgress the extraction starts
  // over as well.
  void RequestResort(bool resetProgress);
  // Sorts the stored splats farthest first from the context's camera when a
  // re-sort was requested (stable: equal depths keep their order).
  void SortFor(CsgDrawContext* ctx);
  void SetNeighbourVisibility(bool v) { neighbourVisibility = v; }
  void SetRobustPlane(bool v) { robustPlane = v; }
  // Copies of the records (taken under the lock).
  std::vector<CsgSplat> GetSplats() const;
  CdnExtractSplatTask& GetTask() { return *task; }

  static constexpr const char* kParticleResource = ":/ui/particle.png";
  // The particle image read from kParticleResource, each pixel's blue, green,
  // red and alpha bytes in this order; MakeParticleImage's when the resource
  // cannot be read (said on standard error).
  static std::unique_ptr<CdnImage> LoadParticleImage();
  // The generated particle image: 32 x 32 RGBA, white, alpha falling off
  // radially (the resource holds the same pixels).
  static std::unique_ptr<CdnImage> MakeParticleImage();
  // The particle texture, holding LoadParticleImage's image; Draw binds it
  // through the context's port on the second texture unit.
  CsgFileTexture& GetParticleTexture() { return particleTexture; }

private:
  void DrawSplat(const CsgSplat& splat, bool multitexture);
  void DrawByDepth(CsgDrawContext* ctx, bool multitexture);
  void DrawByCamera(CsgDrawContext* ctx, bool multitexture);

  float displayScale = 0.5f;
  bool resortPending = false;
  std::vector<CsgSplat*> splats;
  CsgFileTexture particleTexture;
  CdnDatabase* database;
  std::unique_ptr<CdnWin32ThreadCreator> threads;
  std::unique_ptr<CdnTaskManager> taskManager;
  std::unique_ptr<CdnExtractSplatTask> task;
  mutable std::mutex lock;
  bool running = false;
  float splatSize = 0.0f;
  bool useAlpha = true;
  bool drawByCamera = false;
  bool neighbourVisibility = true;
  bool robustPlane = false;
  bool done = false;
  int selectionFlag = 0;
};

}  // namespace scenegraph
}  // namespace zp
