// Point splats: extraction on a worker thread, the draw's life cycle and the
// single-splat edits of the GUI thread (GL-free; drawing in CsgSplatDrawGL.cpp).
#include "scenegraph/drawing/CsgSplatDraw.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnThreadCreator.h"
#include "geometry/CdnKdTree.h"
#include "imaging/model/CdnImageT.h"
#include "geometry/camera/CdnRobustEstimator.h"
#include "geometry/CdnMatrix.h"
#include "geometry/matrix/mthSolvers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <QtGui/QImage>

// The particle image lives in this static library's resources: registered
// explicitly.
static void CsgInitSceneGraphResources() { Q_INIT_RESOURCE(scenegraph); }

namespace zp {
inline namespace scenegraph {

namespace {

using SplatVec = CdnVect3<double>;

// Right-handed cross product: x cross y gives z.
SplatVec SplatCross(const SplatVec& a, const SplatVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back unchanged instead of dividing by zero; this happens when no camera sees
// a point.
SplatVec SplatUnit(const SplatVec& v) {
  const double length = v.Length();
  return length > 0 ? v * (1.0 / length) : v;
}

// The k nearest points of a position (the point itself included).
std::vector<int> SplatNearest(CdnKdTree& tree, const SplatVec& q, int k) {
  // Callers index their point arrays with the result, so entries of -1 are dropped and fewer than
  // k indices may come back.
  std::vector<double> distances;
  std::vector<int> indices;
  if (k <= 0 || tree.FindNearest(q, k, distances, indices) < 0) return {};
  tree.ContinueSearch(q, k, distances, indices);
  indices.erase(std::remove(indices.begin(), indices.end(), -1), indices.end());
  return indices;
}

void SplatBuildTree(CdnKdTree& tree, const std::vector<SplatVec>& points) {
  CdnExtractSplatTask::BuildSearchTree(tree, points);
}

// The unit direction from the centre to the given cameras' positions.
SplatVec SplatCameraDirection(const SplatVec& centre, const std::vector<const CsgCamera*>& cameras) {
  SplatVec sum(0, 0, 0);
  for (const CsgCamera* c : cameras)
    sum += c->PointToWorld({0, 0, 0}) - centre;
  return SplatUnit(sum);
}

// A fitted plane has no preferred side, so the normal is turned toward the cameras. With a zero
// direction the dot product is 0 and the sign stays as fitted.
SplatVec SplatNormal(const std::vector<SplatVec>& list, bool robust, const SplatVec& towardCameras) {
  const CdnPlane3D plane = robust ? CdnExtractSplatTask::FitPlaneRobust(list) : CdnExtractSplatTask::FitPlane(list);
  SplatVec n(plane.a, plane.b, plane.c);
  if (n.Dot(towardCameras) < 0) n = n * -1.0;
  return SplatUnit(n);
}

// The camera looks along its local -z. The score is 0 when it faces the surface head-on, 1 when it
// looks along it and 2 from behind, so lower is better.
double SplatScore(const CsgCamera& camera, const SplatVec& normal) {
  const SplatVec d = SplatUnit(camera.DirectionToWorld({0, 0, -1}));
  return 1.0 + d.Dot(normal);
}

// Photo coordinates of the four corners at the given size; true when all
// four pixels lie inside the image.
bool SplatProject(const CsgCamera& camera, CsgSplat& s, double size, int width, int height) {
  // With the axes of MakeAxes, where U is t + b and V is t - b, these four points are the corners
  // of a square with sides along t and b.
  const SplatVec corners[4] = {s.centre - s.axisU * size, s.centre + s.axisV * size, s.centre + s.axisU * size,
                               s.centre - s.axisV * size};
  bool inside = true;
  for (int i = 0; i < 4; ++i) {
    const CdnVect2<double> px = camera.WorldToImagePoint(corners[i]);
    inside = inside && px.x >= 0 && px.x < width && px.y >= 0 && px.y < height;
    // Written for every corner, even after one fell outside, because a caller may keep a partly
    // visible result. The vertical is flipped: in a 4000 x 3000 photo, pixel (1000, 750) becomes
    // (0.25, 0.75).
    s.photo[i] = {width > 0 ? px.x / width : 0.0, height > 0 ? 1.0 - px.y / height : 0.0};
  }
  return inside;
}

}  // namespace

// ---- Extraction task

CdnExtractSplatTask::CdnExtractSplatTask(std::vector<CsgSplat*>* splats, std::mutex* lock)
    : splats(splats), lock(lock) {}

CdnExtractSplatTask::~CdnExtractSplatTask() = default;

// Runs before the task is queued and copies what the worker needs, so Run never reads the
// database. points and splats are filled in step; Run relies on index i meaning the same locator
// in both.
void CdnExtractSplatTask::Prepare(CdnDatabase* database) {
  points.clear();
  cameras.clear();
  visibility.clear();
  std::vector<const CsgLocator*> locators;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    if (const auto* camera = dynamic_cast<const CsgCamera*>(it.Current())) {
      if (camera->IsCalibrated()) cameras.push_back(std::make_unique<CsgCamera>(*camera));
    } else if (const auto* locator = dynamic_cast<const CsgLocator*>(it.Current())) {
      Vec local;
      if (!locator->GetLocalPoint(local)) continue;
      auto* splat = new CsgSplat;
      splat->centre = locator->GetTransform().GetTranslation() + local;
      splat->locatorId = locator->GetId();
      splat->markerCount = std::uint8_t(locator->CountMarkers());
      splat->alpha = 1.0f;
      points.push_back(splat->centre);
      splats->push_back(splat);
      locators.push_back(locator);
    }
  }
  // A second pass, since a locator can come before a camera in the entity walk. Each stored pair
  // is camera id, then locator id.
  for (std::size_t i = 0; i < locators.size(); ++i)
    for (const auto& camera : cameras)
      if (locators[i]->GetMarker(camera->GetShotId())) visibility.insert({camera->GetId(), locators[i]->GetId()});
}

// Builds two perpendicular axes in the plane of a unit normal, oriented by the up axis. An up axis
// outside 0 to 5 falls back to 1, which is +y.
void CdnExtractSplatTask::MakeAxes(const Vec& normal, Vec& axisU, Vec& axisV) {
  static const Vec kAxes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  int axis = CsgCamera::GetUpAxis();
  if (axis < 0 || axis > 5) axis = 1;
  Vec a = kAxes[axis];
  // Too close to the normal: the next axis of the same sign.
  if (std::fabs(a.Dot(normal)) > 0.8) a = kAxes[(axis / 3) * 3 + (axis % 3 + 1) % 3];
  // t and b are perpendicular to the normal and to each other, and equally long. Example for the
  // replacement above: axis 4 (-y) nearly parallel to the normal becomes index 3 + 2 = 5 (-z).
  const Vec t = SplatCross(normal, a);
  const Vec b = SplatCross(t, normal);
  axisU = t + b;
  axisV = t - b;
}

// Worker side of the extraction: copies the splats, measures a size if none was given, then
// finishes each splat locally and writes it back under the lock. The index match with the shared
// list holds because the single-splat edits refuse to work until the draw is done.
void CdnExtractSplatTask::Run() {
  running = true;
  const std::size_t n = points.size();
  CdnKdTree tree;
  SplatBuildTree(tree, points);
  // Local records: the GUI thread sees a splat only once it is complete.
  std::vector<CsgSplat> work(n);
  {
    const std::lock_guard<std::mutex> hold(*lock);
    for (std::size_t i = 0; i < n && i < splats->size(); ++i)
      work[i] = *(*splats)[i];
  }
  // A size of about zero asks for an automatic one. Index 0 of the neighbours is skipped as the
  // point itself. With k = 10 and nine neighbours each 0.1 away, a point contributes 0.9 / 10 =
  // 0.09, and if all points are alike the size becomes 0.36.
  if (std::fabs(splatSize.load()) < 1e-10 && n > 0) {
    const int k = int(std::min<std::size_t>(n, 10));
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const std::vector<int> near = SplatNearest(tree, points[i], k);
      double d = 0;
      for (std::size_t j = 1; j < near.size(); ++j)
        d += (points[std::size_t(near[j])] - points[i]).Length();
      sum += float(d / k);
    }
    splatSize = 4.0f * (sum / float(n));
  }
  const double size = splatSize.load();
  // A stopped run leaves the splats it did not reach as Prepare made them, without normal or
  // camera.
  for (std::size_t i = 0; i < n && !stop; ++i) {
    CsgSplat& s = work[i];
    std::vector<const CsgCamera*> seeing;
    for (const auto& c : cameras)
      if (visibility.count({c->GetId(), s.locatorId})) seeing.push_back(c.get());
    const Vec toward = SplatCameraDirection(s.centre, seeing);
    const std::vector<int> near = SplatNearest(tree, s.centre, int(std::min<std::size_t>(n, 50)));
    // The centre must come first, because OutlierScore measures the first entry against the rest.
    std::vector<Vec> list{s.centre};
    for (int j : near)
      list.push_back(points[std::size_t(j)]);
    s.normal = SplatNormal(list, robustPlane != 0, toward);
    // Outliers are made transparent, not removed, so the indices stay aligned.
    s.alpha = OutlierScore(list) > outlierThreshold ? 0.0f : 1.0f;
    if (stop) break;
    // Candidate cameras, best (facing the surface) first.
    // The 20 nearest are the first of the 50 nearest (ascending distance).
    const std::vector<int> close(near.begin(), near.begin() + std::ptrdiff_t(std::min<std::size_t>(near.size(), 20)));
    std::vector<std::pair<double, const CsgCamera*>> candidates;
    for (const auto& c : cameras) {
      bool sees = false;
      // With this option a camera qualifies if it sees any of the 20 nearest locators, even when
      // it has no marker for this one.
      if (neighbourVisibility) {
        for (int j : close)
          sees = sees || visibility.count({c->GetId(), work[std::size_t(j)].locatorId}) > 0;
      } else {
        sees = visibility.count({c->GetId(), s.locatorId}) > 0;
      }
      if (sees) candidates.push_back({SplatScore(*c, s.normal), c.get()});
    }
    // Stable, so cameras with equal scores keep their database order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    MakeAxes(s.normal, s.axisU, s.axisV);
    // Stops at the first camera whose photo holds the whole splat. If none does, the last one
    // tried stays, with its coordinates; with no candidates the camera id is left untouched.
    for (const auto& [score, camera] : candidates) {
      s.cameraId = camera->GetId();
      if (SplatProject(*camera, s, size, camera->GetImageWidth(), camera->GetImageHeight())) break;
    }
    const std::lock_guard<std::mutex> hold(*lock);
    if (i < splats->size()) *(*splats)[i] = s;
  }
  cameras.clear();
  points.clear();
  visibility.clear();
  // Poll takes stop set with running clear as the end of a run. Before the worker begins both are
  // false, so a queued task is not mistaken for a finished one.
  running = false;
  stop = true;
}

void CdnExtractSplatTask::BuildSearchTree(CdnKdTree& tree, const std::vector<Vec>& points) {
  // Rebuild works on indices into tree.points, so the points have to be in place first. The
  // indices found later are positions in this same vector.
  tree.points = points;
  std::vector<std::uint32_t> all(points.size());
  std::iota(all.begin(), all.end(), 0u);
  tree.Rebuild(all, kSearchTreeDepth, 3);
}

// Least-squares plane through the centroid: the normal is the direction in which the points
// scatter least. For points all at z = 5 the scatter along z is 0, so the normal is (0, 0, 1) with
// d = -5, or both negated. An empty list or a failed solve gives a default plane.
CdnPlane3D CdnExtractSplatTask::FitPlane(const std::vector<Vec>& pts) {
  CdnPlane3D plane;
  if (pts.empty()) return plane;
  Vec c(0, 0, 0);
  for (const Vec& p : pts)
    c += p;
  c = c * (1.0 / double(pts.size()));
  double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The sums are not divided by the point count, since scaling the matrix leaves its eigenvectors
  // unchanged.
  for (const Vec& p : pts) {
    const double d[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        m[3 * r + k] += d[r] * d[k];
  }
  // Eigenvalues ascending, unit eigenvectors as the stored rows of v.
  mthMat a = mthMatFromCArray(m, 3, 3);
  mthVect w = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  const bool solved = mthEigenSymmetric(a, &w, &v) == 0;
  Vec n(0, 0, 0);
  // Row 0 belongs to the smallest eigenvalue. It is copied out before the matrices are freed, and
  // they are freed whether or not the solve succeeded.
  if (solved) n = Vec(v.values[0], v.values[1], v.values[2]);
  mthMatFree(&a);
  mthMatFree(&v);
  mthVectorFree(&w);
  if (!solved) return plane;
  plane.a = n.x;
  plane.b = n.y;
  plane.c = n.z;
  plane.d = -n.Dot(c);
  return plane;
}

// The estimator only chooses which points belong to the plane; the plane itself is then refitted
// to those inliers by FitPlane. Fewer than three points or inliers give a default plane.
CdnPlane3D CdnExtractSplatTask::FitPlaneRobust(const std::vector<Vec>& pts) {
  if (pts.size() < 3) return {};
  CdnPlaneEstimator estimator(20, false);
  for (std::size_t i = 0; i < pts.size(); ++i)
    estimator.AddDatum(int(i), pts[i], false);
  // An absolute distance in the units of the points, so the choice of inliers depends on the scale
  // of the scene.
  estimator.Parameters().threshold = 0.02;
  if (!estimator.Run() || estimator.results.empty() || estimator.results[0].inliers.size() < 3) return {};
  std::vector<Vec> inliers;
  for (const auto key : estimator.results[0].inliers)
    if (key >= 0 && std::size_t(key) < pts.size()) inliers.push_back(pts[std::size_t(key)]);
  return FitPlane(inliers);
}

// Distance of the first point from the mean of the others, weighted by the inverse scatter. That
// point is part of the scatter too, so the score stays below 1. For (3,0,0) followed by two points
// at the origin, the x scatter is 1 + 9 = 10 and the score is sqrt(9 / 10), about 0.95.
double CdnExtractSplatTask::OutlierScore(const std::vector<Vec>& pts) {
  // The mean of the neighbours: the centre itself is left out of the count
  // (the written form divided the sum of all points by count - 1).
  if (pts.size() < 2) return 0.0;
  Vec m(0, 0, 0);
  for (std::size_t i = 1; i < pts.size(); ++i)
    m += pts[i];
  m = m * (1.0 / double(pts.size() - 1));
  // Starting from the identity keeps the matrix invertible when the points are coplanar or
  // coincide.
  double s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Vec& p : pts) {
    const double d[3] = {p.x - m.x, p.y - m.y, p.z - m.z};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        s[3 * r + k] += d[r] * d[k];
  }
  CdnMatrix33 inverse;
  if (!CdnMatrix33::FromArray(s).Invert(inverse, 1e-10)) {
    std::printf("pb dnMatrixInvert \n");
    return 0.0;
  }
  const double d[3] = {pts[0].x - m.x, pts[0].y - m.y, pts[0].z - m.z};
  double q = 0;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      q += d[r] * inverse(r, k) * d[k];
  // Rounding could push q slightly below zero, which would make the root NaN.
  return std::sqrt(std::max(0.0, q));
}

// ---- The draw

CsgSplatDraw::CsgSplatDraw(CdnDatabase* database)
    : particleTexture(LoadParticleImage().release()),
      database(database),
      threads(std::make_unique<CdnWin32ThreadCreator>()),
      taskManager(std::make_unique<CdnTaskManager>(threads.get())),
      task(std::make_unique<CdnExtractSplatTask>(&splats, &lock)) {}

// Cancel comes first, because the worker writes through the splat pointers until it has stopped.
// The manager is released before the task, since it was handed a raw pointer to it.
CsgSplatDraw::~CsgSplatDraw() {
  Cancel();
  for (CsgSplat* s : splats)
    delete s;
  taskManager.reset();
  task.reset();
}

std::unique_ptr<CdnImage> CsgSplatDraw::LoadParticleImage() {
  // The static initialiser registers the resources once, before the first attempt to read the
  // image.
  static const bool registered = [] {
    CsgInitSceneGraphResources();
    return true;
  }();
  (void)registered;
  const QImage source(QString::fromLatin1(kParticleResource));
  if (source.isNull()) {
    std::fprintf(stderr, "The particle image %s could not be read: the splats use a generated one.\n",
                 kParticleResource);
    return MakeParticleImage();
  }
  auto image = std::make_unique<CdnImageRGBA>(source.width(), source.height(), 1);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      const QRgb value = source.pixel(x, y);
      std::uint8_t* px = image->GetRow(y) + 4 * x;
      // Stored as blue, green, red, alpha, the same order MakeParticleImage uses.
      px[0] = std::uint8_t(qBlue(value));
      px[1] = std::uint8_t(qGreen(value));
      px[2] = std::uint8_t(qRed(value));
      px[3] = std::uint8_t(qAlpha(value));
    }
  return image;
}

std::unique_ptr<CdnImage> CsgSplatDraw::MakeParticleImage() {
  constexpr int kSize = 32;
  auto image = std::make_unique<CdnImageRGBA>(kSize, kSize, 1);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double dx = (x + 0.5) / kSize * 2 - 1, dy = (y + 0.5) / kSize * 2 - 1;
      const double r = std::min(1.0, std::sqrt(dx * dx + dy * dy));
      std::uint8_t* px = image->GetRow(y) + 4 * x;  // blue, green, red, alpha
      px[0] = px[1] = px[2] = 255;
      // Opacity falls with the square of the radius: 255 at the centre, about 191 halfway out, and
      // 0 from the rim to the corners, where r is capped at 1.
      px[3] = std::uint8_t(std::lround(255.0 * (1.0 - r * r)));
    }
  return image;
}

void CsgSplatDraw::StartExtraction(bool resetSize) {
  if (running) return;
  running = true;
  // Zero is the value that makes Run measure a size itself.
  if (resetSize) splatSize = 0.0f;
  if (!done) Start();
}

void CsgSplatDraw::Start() {
  if (done || task->running) return;
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (CsgSplat* s : splats)
      delete s;
    splats.clear();
  }
  // Fills the list emptied above and the task's own copies; it must finish before the task is
  // handed to the manager.
  task->Prepare(database);
  task->robustPlane = robustPlane ? 1 : 0;
  task->neighbourVisibility = neighbourVisibility ? 1 : 0;
  task->splatSize = splatSize;
  // A finished run leaves stop set. Left that way, the new run would end at its first splat and
  // Poll could report it as finished before it began.
  task->stop = false;
  displayScale = 0.5f;
  taskManager->AddTask(task.get());
  CsgSplatBeginNotifier begin;
  // Published before the manager starts, so listeners hear of the beginning before any end.
  Publish(&begin);
  taskManager->Start(nullptr, -1, false);
}

// Called repeatedly from the GUI side, this turns the worker's flags into the draw's state, so the
// end notification is sent from here and not from the worker.
void CsgSplatDraw::Poll() {
  if (done) return;
  if (task->stop && !task->running) {
    // The run has ended: wait for the worker to let go of the manager.
    taskManager->WaitUntilDone();
    // From here on the single-splat edits are allowed, as the worker no longer touches the list.
    done = true;
    running = false;
    splatSize = task->splatSize;
    CsgSplatEndNotifier end;
    Publish(&end);
  } else if (task->running && std::fabs(splatSize) < 1e-10) {
    // Takes over the automatic size as soon as Run has measured it, while splats are still being
    // worked out.
    splatSize = task->splatSize;
  }
}

void CsgSplatDraw::Cancel() {
  CsgSplatEndNotifier end;
  Publish(&end);
  // Run checks the flag around each splat, not while it builds the tree or measures the size, so
  // the wait below can last that long.
  task->stop = true;
  taskManager->WaitUntilDone();
  running = false;
}

// Copies under the lock, so it can be called during a run; splats not yet reached lack their
// normal and camera.
std::vector<CsgSplat> CsgSplatDraw::GetSplats() const {
  const std::lock_guard<std::mutex> hold(lock);
  std::vector<CsgSplat> out;
  out.reserve(splats.size());
  for (const CsgSplat* s : splats)
    out.push_back(*s);
  return out;
}

// Null until the extraction is done. The pointer is valid only until that splat is removed or
// updated.
CsgSplat* CsgSplatDraw::FindSplat(std::int32_t locatorId) {
  if (!done) return nullptr;
  for (CsgSplat* s : splats)
    if (s->locatorId == locatorId) return s;
  return nullptr;
}

// False means only that the extraction is not done; a locator without a splat still gives true.
bool CsgSplatDraw::RemoveSplat(std::int32_t locatorId) {
  if (!done) return false;
  const std::lock_guard<std::mutex> hold(lock);
  for (auto it = splats.begin(); it != splats.end(); ++it)
    if ((*it)->locatorId == locatorId) {
      delete *it;
      splats.erase(it);
      return true;
    }
  return true;
}

bool CsgSplatDraw::RemoveSplatsOfCamera(std::int32_t cameraId) {
  if (!done) return false;
  const std::lock_guard<std::mutex> hold(lock);
  // The predicate runs exactly once per element, so deleting inside it frees each splat once.
  std::erase_if(splats, [cameraId](CsgSplat* s) {
    if (s->cameraId != cameraId) return false;
    delete s;
    return true;
  });
  return true;
}

// Does for one locator what Run does for all, but on the live database. It gives no outlier score,
// and only cameras holding a marker of this locator are considered. On false the list is
// unchanged.
bool CsgSplatDraw::AddSplat(std::int32_t locatorId) {
  if (!done || FindSplat(locatorId)) return false;
  std::vector<const CsgCamera*> cameras;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (const auto* c = dynamic_cast<const CsgCamera*>(it.Current()); c && c->IsCalibrated()) cameras.push_back(c);
  const auto* locator = dynamic_cast<const CsgLocator*>(database->GetEntity(locatorId));
  CsgSplat::Vec local;
  if (!locator || !locator->GetLocalPoint(local)) return false;
  CsgSplat s;
  s.centre = locator->GetTransform().GetTranslation() + local;
  s.locatorId = locatorId;
  std::vector<const CsgCamera*> seeing;
  for (const CsgCamera* c : cameras)
    if (locator->GetMarker(c->GetShotId())) seeing.push_back(c);
  const SplatVec toward = SplatCameraDirection(s.centre, seeing);
  CdnKdTree tree;
  std::vector<SplatVec> centres;
  // The new splat is not in the list yet, so its own centre enters the fit once, through the first
  // entry of list.
  for (const CsgSplat* other : splats)
    centres.push_back(other->centre);
  std::vector<SplatVec> list{s.centre};
  if (!centres.empty()) {
    SplatBuildTree(tree, centres);
    for (int j : SplatNearest(tree, s.centre, int(std::min<std::size_t>(centres.size(), 50))))
      list.push_back(centres[std::size_t(j)]);
  }
  s.normal = SplatNormal(list, robustPlane, toward);
  s.alpha = 1.0f;
  const CsgCamera* best = nullptr;
  double bestScore = 0;
  for (const CsgCamera* c : cameras) {
    if (!locator->GetMarkerInCamera(c)) continue;
    const double score = SplatScore(*c, s.normal);
    // Strictly less, so the first of equally good cameras wins, as with the stable sort in Run.
    if (!best || score < bestScore) {
      best = c;
      bestScore = score;
    }
  }
  if (!best) return false;
  CdnExtractSplatTask::MakeAxes(s.normal, s.axisU, s.axisV);
  CdnShot* shot = database->GetShot(best->GetShotId());
  const int width = shot ? shot->GetWidth() : best->GetImageWidth();
  const int height = shot ? shot->GetHeight() : best->GetImageHeight();
  // The result is ignored: the best-facing camera is kept even if part of the splat lies outside
  // its photo.
  SplatProject(*best, s, splatSize, width, height);
  s.markerCount = std::uint8_t(locator->CountMarkers());
  s.cameraId = best->GetId();
  const std::lock_guard<std::mutex> hold(lock);
  splats.push_back(new CsgSplat(s));
  return true;
}

bool CsgSplatDraw::UpdateSplat(std::int32_t locatorId) {
  if (!done) return false;
  // AddSplat refuses a locator that still has a splat, so removal comes first. If adding then
  // fails, for example because no camera has a marker any more, the old splat stays gone and the
  // result is false.
  RemoveSplat(locatorId);
  return AddSplat(locatorId);
}

}  // namespace scenegraph
}  // namespace zp
