// Positions of polyline vertices placed on photos: triangulation from two or
// more photos, location through the reconstruction from one photo, the plane
// of the other fixed vertices, and the batch solve in the best photo when the
// polyline is validated; the epipolar consistency of a new observation.
#include "tools/CfcPolylineTool.h"

#include "calibration/engine/CdnRayIntersection.h"
#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMagnifier.h"
#include "editor/CfcScene.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/meshes/CsgLine.h"
#include "toolcore/CfcEpipolarSegment.h"
#include "toolcore/CfcShotNavigation.h"

#include <QtGui/QCursor>

#include <cmath>
#include <map>

namespace zp {
// Turns photo observations into vertex positions and marks the results with kSolvedMode.
// TryLocatePoint handles one vertex, by triangulation or through the locator; SolvePointOnPlane
// uses the plane of the other fixed vertices, and SolvePhotoPoints solves the photo-only vertices
// together. The magnifier is a second way in: OpenMagnifier creates it with epipolar guides, and
// FollowMagnifier stores its centre as an observation and moves the current vertex. Both routes
// share m_points, and m_multiViewFallback records that the magnifier route gave up triangulating.
inline namespace tools {

namespace {

constexpr double kPolylinePi = 3.14159265358979323846;

CfcEditorKernel* PolylinePhotoKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

// A missing database gives a null shot, so callers need to test only the shot.
CdnShot* PolylineShot(CdnDatabase* db, std::int32_t shotId) { return db ? db->GetShot(shotId) : nullptr; }

}  // namespace

// Reading 1 is tried only when reading 0 fails; the record is to be used only on true.
bool CfcCreatePolylineTool::CameraToCamParam(CdnCamera& camera, CdnCamParam& record) {
  return camera.GetCamParam(record, 0) || camera.GetCamParam(record, 1);
}

// Intersects one ray per camera. Fails on lists of different length, fewer than two cameras, a ray
// without length, or rays that are all within minAngleDegrees of each other.
bool CfcCreatePolylineTool::TriangulateRays(const std::vector<CdnCamParam>& cameras,
                                            const std::vector<CdnVect2<double>>& pixels, Vec& out,
                                            double minAngleDegrees) {
  if (cameras.size() != pixels.size() || cameras.size() < 2) return false;
  std::vector<Vec> origins, directions;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    double d[3];
    const double px[2] = {pixels[i].x, pixels[i].y};
    cameras[i].GetPixelRay(d, px);
    Vec direction(d[0], d[1], d[2]);
    const double length = direction.Length();
    // Also true for NaN, which a plain comparison with zero would let through.
    if (!(length > 0)) return false;
    origins.push_back(cameras[i].position);
    // Unit length makes the dot products below cosines.
    directions.push_back(direction * (1.0 / length));
  }
  // One pair of rays wider apart than the limit is enough. For 0.1 degrees the cosine is about
  // 0.9999985; closer rays would leave the depth poorly determined.
  const double cosLimit = std::cos(minAngleDegrees * kPolylinePi / 180.0);
  bool spread = false;
  for (std::size_t i = 0; i < directions.size() && !spread; ++i)
    for (std::size_t j = i + 1; j < directions.size() && !spread; ++j)
      if (directions[i].Dot(directions[j]) < cosLimit) spread = true;
  if (!spread) return false;
  // No coordinate is held fixed, so the intersection is free along x, y and z.
  const bool fixedAxes[3] = {false, false, false};
  const double values[3] = {0, 0, 0};
  return IntersectRaysWithFixedAxes(origins, directions, fixedAxes, values, out);
}

// Least-squares plane through the centroid, its normal being the direction of least scatter. The
// result satisfies n.x + plane[3] = 0 and is written only on success.
bool CfcCreatePolylineTool::FitPlaneToPoints(const std::vector<Vec>& points, double plane[4]) {
  if (points.empty()) return false;
  Vec c(0, 0, 0);
  for (const Vec& p : points)
    c = c + p;
  c = c * (1.0 / double(points.size()));
  // These mth objects are released by hand at the end, so a return added in between would leak
  // them.
  mthMat scatter = mthMatAllocZero(3, 3);
  mthVect w = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  for (const Vec& p : points) {
    const double d[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        mthMatAt(scatter, i, j) += d[i] * d[j];
  }
  bool ok = mthEigenSymmetric(scatter, &w, &v) == 0;
  if (ok) {
    const double l0 = w.values[0], l1 = w.values[1], l2 = w.values[2];
    const int significant = (std::fabs(l0) > 1e-10) + (std::fabs(l1) > 1e-10) + (std::fabs(l2) > 1e-10);
    // Fewer than two eigenvalues above the threshold means the points coincide or lie on a line.
    // The second test wants a flat cloud: with l1 = 4, l0 = 0.3 passes (3 against 4) and l0 = 0.5
    // fails (5 against 4).
    if (significant < 2 || 10 * l0 > l1) {
      ok = false;
    } else {
      // Rows of v are the eigenvectors, the first for the smallest eigenvalue.
      Vec n(mthMatAt(v, 0, 0), mthMatAt(v, 0, 1), mthMatAt(v, 0, 2));
      n = n * (1.0 / n.Length());
      // The offset puts the centroid on the plane: for points at z = 2 and n = (0, 0, 1) it is -2.
      plane[0] = n.x, plane[1] = n.y, plane[2] = n.z, plane[3] = -n.Dot(c);
    }
  }
  mthMatFree(&scatter);
  mthMatFree(&v);
  mthVectorFree(&w);
  return ok;
}

// Fixed means the position can serve as a reference for other vertices: two observations, a
// nonzero kind or a solved state is enough. A kind 0 vertex with one unsolved observation is not
// fixed.
bool CfcCreatePolylineTool::IsPointFixed(int index) const {
  if (index < 0 || index >= int(m_points.size())) return false;
  const Element& e = m_points[index];
  return e.observations.size() >= 2 || e.kind != 0 || e.state == kSolvedMode;
}

int CfcCreatePolylineTool::CountFixedPoints() const {
  int count = 0;
  for (int i = 0; i < int(m_points.size()); ++i)
    count += IsPointFixed(i);
  return count;
}

bool CfcCreatePolylineTool::TriangulatePoint(Vec& out, int index) {
  if (index < 0 || index >= int(m_points.size())) return false;
  CdnDatabase* db = Database();
  std::vector<CdnCamParam> cameras;
  std::vector<CdnVect2<double>> pixels;
  for (const auto& [shotId, pixel] : m_points[index].observations) {
    CdnShot* shot = PolylineShot(db, shotId);
    // Photos that are missing or have no usable camera are passed over, so the test for two
    // cameras below counts what remains, not the observations.
    if (!shot || !shot->GetCamera().IsValid()) continue;
    CdnCamParam record;
    if (!CameraToCamParam(shot->GetCamera(), record)) continue;
    cameras.push_back(record);
    pixels.push_back(pixel);
  }
  Vec point;
  if (cameras.size() < 2 || !TriangulateRays(cameras, pixels, point, 0.1)) return false;
  CfcEditorKernel* kernel = PolylinePhotoKernel(m_editor);
  CdnBox3D box;
  if (!kernel || !kernel->Scene().GetSceneBox(box, true, true)) return false;
  const double p[3] = {point.x, point.y, point.z};
  // Each coordinate must lie strictly within centre plus or minus size: centre 10 and size 4
  // accept values between 6 and 14. This drops intersections far outside the scene.
  for (int a = 0; a < 3; ++a)
    if (!(box.centre[a] - box.size[a] < p[a] && p[a] < box.centre[a] + box.size[a])) return false;
  out = point;
  return true;
}

bool CfcCreatePolylineTool::TryLocatePoint(int index) {
  if (index < 0 || index >= int(m_points.size())) return false;
  const Element& e = m_points[index];
  // A vertex that already has a position counts as located and is not computed again.
  if (e.state == kSolvedMode || e.kind != 0) return true;
  if (e.observations.empty()) return false;
  if (e.observations.size() >= 2) {
    Vec point;
    // With two or more observations a failed triangulation is final; the one-photo path below is
    // not tried.
    if (!TriangulatePoint(point, index)) return false;
    SetPointPosition(index, point);
    m_points[index].state = kSolvedMode;
    return true;
  }
  if (!m_cursorInImage) return false;
  CfcEditorKernel* kernel = PolylinePhotoKernel(m_editor);
  if (!kernel) return false;
  const auto& [shotId, pixel] = *e.observations.begin();
  std::map<std::int32_t, CdnVect2<double>> support;
  Vec point;
  kernel->Kernel().Locator().MatchPointInShots(shotId, pixel, support, point);
  // Success is judged by the supporting photos, not by the point: with none, the vertex stays
  // unchanged.
  if (support.empty()) return false;
  SetPointPosition(index, point);
  m_points[index].state = kSolvedMode;
  return true;
}

bool CfcCreatePolylineTool::SolvePointOnPlane(CdnToolEvent& event, int index) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetCamera() || index < 0 || index >= int(m_points.size())) return false;
  std::vector<Vec> fixed;
  for (int i = 0; i < int(m_points.size()); ++i)
    if (i != index && IsPointFixed(i)) fixed.push_back(m_points[i].point);
  double plane[4];
  if (fixed.size() < 3 || !FitPlaneToPoints(fixed, plane)) return false;
  const Vec n(plane[0], plane[1], plane[2]);
  const Vec eye = view->GetCamera()->PointToWorld({0, 0, 0});
  // The ray runs from the eye through the vertex's present position, so the vertex moves in depth
  // but keeps its place on screen.
  const Vec ray = m_points[index].point - eye;
  const double along = ray.Dot(n);
  // Requires the sine of the angle between ray and plane to exceed 0.1, about 5.7 degrees, which
  // also keeps the divisor below away from zero.
  if (!(along * along > 0.01 * ray.Dot(ray) * n.Dot(n))) return false;
  // Solves n.(eye + t ray) + d = 0. With the eye at z = 10, the plane z = 2 and ray (0, 0, -4), t
  // is 2 and the hit has z = 2.
  const double t = -(n.Dot(eye) + plane[3]) / along;
  const Vec hit = eye + ray * t;
  CsgCamera* shotCamera = view->GetShotCamera();
  if (!shotCamera || !IsPointVisibleInShot(*shotCamera, ViewShot(view), hit, 1.0)) return false;
  // Only the position changes here; the vertex's state stays as it was.
  SetPointPosition(index, hit);
  return true;
}

// Counts, per photo, the kind 0 vertices seen in that photo alone. Keys are the low 24 bits of the
// shot id. The map runs in ascending order and the comparison is strict, so a tie goes to the
// lowest index; -1 means there is no such vertex.
int CfcCreatePolylineTool::ChooseSolveShot() const {
  std::map<std::int32_t, int> counts;
  for (const Element& e : m_points)
    if (e.kind == 0 && e.observations.size() == 1) ++counts[e.observations.begin()->first & 0xFFFFFF];
  int best = -1, bestCount = 0;
  for (const auto& [shotIndex, count] : counts)
    if (count > bestCount) best = shotIndex, bestCount = count;
  return best;
}

void CfcCreatePolylineTool::SolvePhotoPoints() {
  if (m_points.size() < 3) return;
  const int bestIndex = ChooseSolveShot();
  if (bestIndex < 0) return;
  CdnDatabase* db = Database();
  CfcEditorKernel* kernel = PolylinePhotoKernel(m_editor);
  // Puts bit 24 back on the masked index: 0x01000005 was counted as 5 and becomes 0x01000005
  // again.
  CdnShot* best = PolylineShot(db, bestIndex | (1 << 24));
  CdnCamParam camera;
  if (!kernel || !best || !CameraToCamParam(best->GetCamera(), camera)) return;
  // Placed after the last early return, so that EndWaitCursor below is reached every time.
  BeginWaitCursor();
  // A photo-only vertex whose observations were all cleared has no image
  // point: it stays out of the batch, and the four lists stay parallel.
  std::vector<int> members;
  std::vector<CdnVect2<double>> imagePoints;
  std::vector<std::int32_t> shots, flags;
  std::vector<Vec> positions;
  for (int i = 0; i < int(m_points.size()); ++i) {
    const Element& e = m_points[i];
    // A vertex with a known position enters as its projection into the best photo, with shot -1
    // and flag 1. One with a single observation enters with its own pixel and photo, and flag 1
    // only if already solved.
    if (e.kind != 0 || e.observations.size() >= 2) {
      const double p[3] = {e.point.x, e.point.y, e.point.z};
      double pixel[2] = {0, 0};
      // Leaving before anything is pushed keeps the lists the same length.
      if (!camera.ProjectWorldPoint(p, pixel)) continue;
      imagePoints.push_back({pixel[0], pixel[1]});
      shots.push_back(-1);
      flags.push_back(1);
    } else if (!e.observations.empty()) {
      imagePoints.push_back(e.observations.begin()->second);
      shots.push_back(e.observations.begin()->first);
      flags.push_back(e.state == kSolvedMode ? 1 : 0);
    } else {
      continue;
    }
    positions.push_back(e.point);
    members.push_back(i);
  }
  if (kernel->Kernel().Locator().ReconstructPolyline(best->GetId(), imagePoints, positions, shots, flags, 30,
                                                     nullptr)) {
    for (std::size_t k = 0; k < members.size(); ++k) {
      // Rows are not vertex numbers: if vertex 1 of 4 was left out, members is {0, 2, 3} and
      // positions[1] belongs to vertex 2.
      const int i = members[k];
      // Vertices of nonzero kind take part in the solve but are never moved by it.
      if (m_points[i].kind != 0) continue;
      SetPointPosition(i, positions[k]);
      m_points[i].state = kSolvedMode;
    }
  }
  EndWaitCursor();
}

// Returns the distance of the first observation, in shot id order, that exceeds the tolerance:
// with tolerance 10 and distances 4 and 12, it gives 12. -1 means no outlier or no check possible,
// so callers test for >= 0.
double CfcCreatePolylineTool::FirstEpipolarOutlier(Cfc3DView* view, int index, const CdnVect2<double>& point) const {
  if (!IsCameraOnShot(view) || !IsNothingSnapped() || index < 0 || index >= int(m_points.size())) return -1;
  CdnDatabase* db = Database();
  const std::int32_t thisId = ViewShotId(view);
  CdnShot* thisShot = PolylineShot(db, thisId);
  CdnCamParam thisCamera;
  if (!thisShot || !CameraToCamParam(thisShot->GetCamera(), thisCamera)) return -1;
  const double radius = view->GetDrawContext() ? view->GetDrawContext()->GetSnappingTolerance() : 10;
  for (const auto& [shotId, pixel] : m_points[index].observations) {
    // A photo has no epipolar line with itself.
    if (shotId == thisId) continue;
    CdnShot* other = PolylineShot(db, shotId);
    CdnCamParam otherCamera;
    if (!other || !CameraToCamParam(other->GetCamera(), otherCamera)) continue;
    const double a[2] = {pixel.x, pixel.y}, b[2] = {point.x, point.y};
    const double distance = EpipolarDistance(otherCamera, thisCamera, a, b);
    if (distance > radius) return distance;
  }
  return -1;
}

CfcMagnifier* CfcCreatePolylineTool::GetMagnifier() const { return m_magnifier; }

void CfcCreatePolylineTool::HideMagnifier() {
  if (!m_magnifier) return;
  m_magnifier->hide();
  // Later: Escape arrives from the magnifier's own key event.
  m_magnifier->deleteLater();
  // Cleared at once, so the tool sees no magnifier while Qt still holds the widget for later
  // deletion.
  m_magnifier = nullptr;
}

void CfcCreatePolylineTool::OpenMagnifier(CdnToolEvent& event) {
  // Any earlier magnifier goes first, even if the checks below then prevent a new one.
  HideMagnifier();
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CdnDatabase* db = Database();
  const std::int32_t thisId = ViewShotId(view);
  CdnShot* shot = PolylineShot(db, thisId);
  CsgCamera* camera = view ? (view->GetShotCamera() ? view->GetShotCamera() : view->GetCamera()) : nullptr;
  const CdnPreferences* preferences = EditorPreferences();
  // A null view leaves camera null, so this test also covers the uses of view that follow.
  if (!shot || !camera || !preferences) return;
  const int size = preferences->GetMagnifierSize();
  const CdnVect2<double> centre = CursorImagePoint(view, event.x, event.y);
  m_magnifier = new CfcMagnifier(view, this, shot->GetImage(-1), shot, centre.x, centre.y,
                                 preferences->GetMagnifierZoom(), size, false, m_editor);
  std::vector<CfcGuideSegment2D> segments;
  CfcEditorKernel* kernel = m_editor.Kernel();
  if (kernel && m_currentIndex >= 0 && m_currentIndex < int(m_points.size()))
    for (const auto& [shotId, pixel] : m_points[std::size_t(m_currentIndex)].observations) {
      // One guide per other photo that has a camera node: the line on which this vertex should
      // appear here.
      CsgCamera* other =
          shotId != thisId ? kernel->Kernel().Calibration().FindShotCameraNode(db->GetShot(shotId)) : nullptr;
      if (!other) continue;
      CdnVect2<double> ends[2];
      ComputeVisibleEpipolarSegment(*camera, shot->GetWidth(), shot->GetHeight(), *other, pixel, ends);
      segments.push_back({ends[0].x, ends[0].y, ends[1].x, ends[1].y});
    }
  m_magnifier->SetGuideSegments(segments, view->GetDrawContext());
  m_magnifier->SetLineStyle(Qt::DashLine);
  m_magnifier->resize(size, size);
  m_magnifier->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Half the size is taken off to centre the window on the cursor: size 200 at (500, 400) puts the
  // corner at (400, 300).
  m_magnifier->PlaceNear(view->mapToGlobal(QPoint(event.x - size / 2, event.y - size / 2)));
  // Comes last because Qt hides a widget when its window flags change.
  m_magnifier->show();
}

void CfcCreatePolylineTool::FollowMagnifier(CdnToolEvent& event, bool move) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!m_magnifier || !ctx) return;
  // The magnifier takes the motion; the pointer stays where it was.
  if (move) {
    m_magnifier->MoveBy(event.x - event.previousX, event.y - event.previousY);
    // Putting the pointer back makes the next motion start from the same place, so the magnifier
    // can travel on without the pointer reaching the screen edge.
    QCursor::setPos(view->mapToGlobal(QPoint(event.previousX, event.previousY)));
  }
  // Before the first vertex there is none to move: the release places it.
  if (m_currentIndex < 0 || m_currentIndex >= int(m_points.size())) {
    m_magnifier->update();
    return;
  }
  // The vertex follows the magnifier's point, snapped to nothing.
  SnapAtMagnifier(view);
  Vec position = m_snap.GetSnappedPosition();
  // The magnifier's point checked against the vertex's other photos: while
  // it agrees with two or more of them the vertex is triangulated, else it
  // falls back to the snapped position and the guides turn solid.
  if (IsCameraOnShot(view) && IsNothingSnapped()) {
    const CdnVect2<double> image = MagnifierPoint();
    Element& vertex = m_points[std::size_t(m_currentIndex)];
    // Taken before this photo's observation is written. A vertex seen in photos 1 and 2 and
    // dragged in 3 has 2 here and is triangulated; one seen only in photo 1 has 1 and falls back.
    const std::size_t before = vertex.observations.size();
    // Nothing in this method clears the flag, so one outlier keeps the following motions on the
    // snapped position too.
    if (FirstEpipolarOutlier(view, m_currentIndex, image) >= 0) m_multiViewFallback = true;
    // Stored in the fallback case as well, replacing any earlier observation from this photo.
    vertex.observations[ViewShotId(view)] = image;
    vertex.database = Database();
    Vec solved;
    if (before > 1 && !m_multiViewFallback && TriangulatePoint(solved, m_currentIndex))
      position = solved;
    else
      m_multiViewFallback = true;
    if (m_multiViewFallback) m_magnifier->SetLineStyle(Qt::SolidLine);
  }
  SetPointPosition(m_currentIndex, position);
  m_magnifier->update();
}

CdnVect2<double> CfcCreatePolylineTool::MagnifierPoint() const {
  // Without a magnifier the cursor's own image point stands in, so callers need not distinguish
  // the two cases.
  if (!m_magnifier) return m_cursorImagePoint;
  const CdnPoint2 c = m_magnifier->GetCenter();
  return {c.x, c.y};
}

}  // namespace tools
}  // namespace zp
