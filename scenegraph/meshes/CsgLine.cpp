// Polylines: points, segments and snap records (GL-free).
#include "scenegraph/meshes/CsgLine.h"

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "geometry/LinePlane.h"
#include "geometry/camera/CdnCamParam.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <cmath>

namespace zp {
// Keeps a polyline as a chain of vertices joined by edges, next to a list of snap records. New
// points go through AddPoint, which links the vertex to the one before it; AddSnappedPoint and
// AddElement then append one record. A bare AddPoint adds no record, so the two lists match by
// index only while points come in through the other two calls or SetElements. A snap record can
// also hold image observations, and it triangulates through the database pointer stored with the
// last one.
inline namespace scenegraph {

// The preference defaults: line colour (0, 0, 127) and locator colour yellow, as RGB.
CdnColor CsgLine::s_lineColour = {127, 0, 0};
// The initialisers run blue, green, red: {127, 0, 0} is the dark blue (0, 0, 127), and {0, 255,
// 255} is yellow.
CdnColor CsgLine::s_pointColour = {0, 255, 255};

// ---- Intersection elements

void CsgIntersectionElement::Set(const Vec& p, std::int32_t entity, std::int32_t snapKind, std::int32_t sub) {
  point = p;
  entityId = entity;
  kind = snapKind;
  subIndex = sub;
  state = 1;
}

// Besides the snap target this drops the database pointer, so TriangulateFromShots fails until an
// observation is added again.
void CsgIntersectionElement::Reset() {
  entityId = -1;
  subIndex = -1;
  kind = 0;
  state = 1;
  extra = 0;
  database = nullptr;
}

void CsgIntersectionElement::AddObservation(CdnDatabase* db, std::int32_t shotId, const CdnVect2<double>& imagePoint) {
  // Reset has to run first because it clears the database pointer that is set below. Observations
  // of other shots stay, and a second one for the same shot replaces the first.
  Reset();
  observations[shotId] = imagePoint;
  database = db;
}

void CsgIntersectionElement::SetObservation(CdnDatabase* db, std::int32_t shotId, const CdnVect2<double>& imagePoint) {
  observations.clear();
  AddObservation(db, shotId, imagePoint);
}

bool CsgIntersectionElement::TriangulateFromShots(std::int32_t shotId1, std::int32_t shotId2,
                                                  const CdnVect2<double>& imagePoint1,
                                                  const CdnVect2<double>& imagePoint2, Vec* result) const {
  *result = Vec(0, 0, 0);
  if (!database) return false;
  double lines[2][6];
  const std::int32_t ids[2] = {shotId1, shotId2};
  const CdnVect2<double>* pixels[2] = {&imagePoint1, &imagePoint2};
  for (int i = 0; i < 2; ++i) {
    CdnShot* shot = database->GetShot(ids[i]);
    CdnCamParam camera;
    if (!shot || !shot->GetCamera().GetCamParam(camera, -1)) return false;
    const double pixel[2] = {pixels[i]->x, pixels[i]->y};
    double direction[3];
    camera.GetPixelRay(direction, pixel);
    const double length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // Written as a negation so that a NaN length is refused as well as zero.
    if (!(length > 0)) return false;
    // A line is six numbers: a point on it, here the camera position, then the unit direction of
    // the pixel ray.
    lines[i][0] = camera.position.x;
    lines[i][1] = camera.position.y;
    lines[i][2] = camera.position.z;
    for (int k = 0; k < 3; ++k)
      lines[i][3 + k] = direction[k] / length;
  }
  double p[3];
  // The answer lies on the first ray, so when the two rays pass each other without meeting,
  // swapping the shots gives a different point.
  if (!ClosestPointOnLine(lines[0], lines[1], p)) return false;
  *result = Vec(p[0], p[1], p[2]);
  return true;
}

// ---- Lines

CsgLine::CsgLine() = default;

CsgLine::~CsgLine() {
  points.DeleteAll();
  points.ClearLists();
}

bool CsgLine::AddPoint(const Vec& point) {
  // Fetched before the new vertex is added, while the back of the list is still the old end. Three
  // points give the edges 0-1 and 1-2; the first point gives none.
  CdnVertex* previous = points.vertices.empty() ? nullptr : points.vertices.back();
  CdnVertex* added = CdnTopoMeshAPI(&points).AddVertex(point.x, point.y, point.z);
  if (previous) points.AddEdgeToList(new CdnEdge(previous, added));
  return true;
}

bool CsgLine::AddSnappedPoint(const Vec& point) {
  AddPoint(point);
  snapElements.emplace_back(point);
  return true;
}

bool CsgLine::AddElement(const CsgIntersectionElement& element) {
  AddPoint(element.point);
  snapElements.push_back(element);
  return true;
}

// The records are freed with the lists: emptying the lists alone would leak them.
void CsgLine::SetElements(const std::vector<CsgIntersectionElement>& elements) {
  // The argument must not be this line's own list as returned by GetElements, since it would be
  // emptied here before the loop reads it.
  snapElements.clear();
  points.DeleteAll();
  points.ClearLists();
  for (const CsgIntersectionElement& element : elements)
    AddElement(element);
}

bool CsgLine::SetElementPoint(int index, const Vec& point) {
  if (index < 0 || index >= int(snapElements.size())) return false;
  // Drawing, picking and GetWorldCenter read the mesh vertices, so they keep using the old
  // position.
  snapElements[std::size_t(index)].point = point;
  return true;
}

std::vector<CsgLine::Vec> CsgLine::GetPointPositions() const {
  std::vector<Vec> out;
  out.reserve(points.vertices.size());
  for (const CdnVertex* v : points.vertices)
    out.push_back(v->GetPosition());
  return out;
}

CsgLine::Vec CsgLine::GetWorldCenter() const {
  // Guards the division by the point count below.
  if (points.vertices.empty()) return Vec(0, 0, 0);
  Vec sum(0, 0, 0);
  for (const CdnVertex* v : points.vertices)
    sum += PointToWorld(v->GetPosition());
  return sum * (1.0 / double(points.vertices.size()));
}

}  // namespace scenegraph
}  // namespace zp
