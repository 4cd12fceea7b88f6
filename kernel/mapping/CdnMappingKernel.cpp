/*
 * Projects mesh faces onto texture coordinates and packs the resulting charts into one atlas.
 * Project drives each projection: it prepares the records, runs one chart builder per connected
 * piece, packs, and then hands old and new state to the scene-graph kernel for undo. Builders
 * write straight into the records of the mesh, and a chart holds just a face list, so later steps
 * read their input back from those records. That works while corners do not share records, which
 * is why the split comes before the builders and the merge after packing.
 */
#include "kernel/mapping/CdnMappingKernel.h"

#include "database/elements/CdnDatabase.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "geometry/RectPacking.h"
#include "imaging/model/CdnImage.h"
#include "kernel/mapping/CdnMappingActions.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgPrimitives.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace zp {
inline namespace kernels {

namespace {

using MapVec = CdnVect3<double>;
using MapMatrix = std::array<std::array<double, 3>, 3>;

constexpr double kMapPi = 3.14159265358979323846;
// Serves both as the threshold below which a length counts as zero and as the offset added by
// MapNudge.
constexpr double kMapTiny = 1e-10;
// The class bounds of the chart builders: these decimals, not exact multiples
// of pi / 4.
constexpr float kQuarterBound = 0.7853975f;
constexpr float kThreeQuarterBound = 2.3561925f;
constexpr float kFiveQuarterBound = 3.9269875f;
constexpr float kSevenQuarterBound = 5.4977825f;
constexpr double kSeamSpan = 3.14159;
constexpr double kFullTurn = 6.28318;

MapMatrix MapIdentity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

MapMatrix MapRotX(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

MapMatrix MapRotZ(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

MapVec MapApply(const MapMatrix& m, const MapVec& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Keeps a zero vector from having zero length, which the angle formulas divide by. It also turns a
// z of -0.0 positive, so atan2 gives +pi and not -pi for a point on the -X side.
MapVec MapNudge(const MapVec& v) { return {v.x + kMapTiny, v.y + kMapTiny, v.z + kMapTiny}; }

enum class MapTable { Cubic, Cylindric, Spherical };

// The rotation that turns the up axis of the orientation code into the
// builder's reference axis.
MapMatrix MapRotationFor(MapTable table, int code) {
  const double h = kMapPi / 2;
  // For Cubic, codes 2 to 7 all land on +Y: code 2 turns (0, 0, 1) by -90 degrees about X into (0,
  // 1, 0). For Spherical they land on -Y, so theta, and with it v, grows towards the up side. For
  // Cylindric, 3 and 6 land on +Y and the rest on -Y; either way the up axis runs along the
  // cylinder. Code 0 leaves the directions as they are.
  switch (code) {
    case 2: return MapRotX(table == MapTable::Cubic ? -h : h);
    case 3: return table == MapTable::Spherical ? MapRotZ(kMapPi) : MapIdentity();
    case 4: return MapRotZ(table == MapTable::Cubic ? h : -h);
    case 5: return MapRotX(table == MapTable::Cubic ? h : -h);
    case 6: return table == MapTable::Spherical ? MapIdentity() : MapRotZ(kMapPi);
    case 7: return MapRotZ(table == MapTable::Cubic ? -h : h);
    default: return MapIdentity();
  }
}

MapVec MapCodeAxis(int code) {
  switch (code) {
    case 2: return {0, 0, 1};
    case 3: return {0, 1, 0};
    case 4: return {1, 0, 0};
    case 5: return {0, 0, -1};
    case 6: return {0, -1, 0};
    // Stands for code 7; both callers pass 2 to 7.
    default: return {-1, 0, 0};
  }
}

// The projections give up on such a mesh, because MapFaceNormal divides by each scale factor.
bool MapDegenerateScale(const CsgMesh* mesh) {
  const MapVec s = mesh->GetTransform().GetScale();
  return std::fabs(s.x) <= kMapTiny || std::fabs(s.y) <= kMapTiny || std::fabs(s.z) <= kMapTiny;
}

// Local geometry of one projection: reference centre and node scale.
struct MapFrame {
  MapVec centre;
  MapVec scale;
  MapVec Local(const MapVec& p) const {
    return {(p.x - centre.x) * scale.x, (p.y - centre.y) * scale.y, (p.z - centre.z) * scale.z};
  }
};

MapFrame MapFrameOf(CsgMesh* mesh, const std::vector<CdnFace*>& faces) {
  const CdnBox3D box = CdnMappingKernel::GetFacesBox(mesh, faces);
  return {box.GetCentre(), mesh->GetTransform().GetScale()};
}

// The face normal in the scaled local frame of the builders (d = (p - c) x s).
MapVec MapFaceNormal(CsgMesh* mesh, const CdnFace* face) {
  const MapVec n = face->GetNormal();
  const MapVec s = mesh->GetTransform().GetScale();
  // Normals take the inverse of the scale to stay perpendicular to the scaled face: with scale (2,
  // 1, 1), (0.8, 0.6, 0) becomes (0.4, 0.6, 0) before normalising. An odd number of negative
  // factors mirrors the face, so the sign is flipped to match the cross product of its scaled
  // edges.
  MapVec m(n.x / s.x, n.y / s.y, n.z / s.z);
  if (s.x * s.y * s.z < 0) m = -m;
  const double length = m.Length();
  return length > 0 ? m / length : m;
}

std::vector<CdnHalfEdge*> MapCorners(const CdnFace* face) {
  std::vector<CdnHalfEdge*> corners;
  face->CollectHalfEdges(corners);
  return corners;
}

// A corner without a record is skipped. If corners shared a record, the last write would win.
void MapWrite(CdnHalfEdge* h, double u, double v) {
  if (CdnUV* uv = h->GetUV()) uv->SetValue(u, v, 0.0);
}

// θ of a rotated direction, single precision at each step.
float MapTheta(const MapVec& n) {
  // The result runs from 0 at +Y to pi at -Y. Callers nudge n first, so a zero normal does not
  // lead to a division by zero.
  const float length = float(n.Length());
  return std::acos(float(float(n.y) / length));
}

// Adds a full turn to the negative u of a face whose corners span more than
// half a turn.
void MapCloseSeam(const CdnFace* face) {
  // atan2 jumps from pi to -pi, so a face across the jump would stretch over the whole chart.
  // Corners at 3.0 and -3.0 span 6.0, which exceeds the limit; -3.0 becomes 3.28318 and the span
  // shrinks to about 0.28.
  const std::vector<CdnHalfEdge*> corners = MapCorners(face);
  double lo = 0, hi = 0;
  bool first = true;
  for (CdnHalfEdge* h : corners) {
    if (!h->GetUV()) continue;
    const double u = h->GetUV()->GetValue().x;
    lo = first ? u : std::min(lo, u);
    hi = first ? u : std::max(hi, u);
    first = false;
  }
  if (first || hi - lo <= kSeamSpan) return;
  for (CdnHalfEdge* h : corners)
    if (CdnUV* uv = h->GetUV()) {
      const CdnTopoVect value = uv->GetValue();
      // A shifted value is positive, so meeting the same record again through another corner
      // changes nothing.
      if (value.x < 0) uv->SetValue(value.x + kFullTurn, value.y, 0.0);
    }
}

CdnString MappingText(const char* source) { return CdnString(QCoreApplication::translate("dnTextureKernel", source)); }

// Every half-edge of the face's cycle, without allocating.
template <class F> void MapForEachCorner(const CdnFace* face, F&& f) {
  CdnHalfEdge* first = face->firstHalfEdge;
  if (!first) return;
  CdnHalfEdge* h = first;
  do {
    f(h);
    h = h->next;
  } while (h && h != first);
}

// Every distinct record of the faces once, found with a fresh visit stamp
// of the mesh (a set when there is no mesh).
template <class F> void MapForEachRecord(CsgMesh* mesh, const std::vector<CdnFace*>& faces, F&& f) {
  if (!mesh) {
    std::unordered_set<CdnUV*> seen;
    for (const CdnFace* face : faces)
      MapForEachCorner(face, [&](CdnHalfEdge* h) {
        if (CdnUV* uv = h->GetUV(); uv && seen.insert(uv).second) f(uv);
      });
    return;
  }
  // The callback must not start another walk over the same mesh: the newer stamp would overwrite
  // this one and records would be visited twice.
  const std::int32_t stamp = ++mesh->GetTopoMesh().stamp;
  for (const CdnFace* face : faces)
    MapForEachCorner(face, [&](CdnHalfEdge* h) {
      CdnUV* uv = h->GetUV();
      if (!uv || uv->stamp == stamp) return;
      uv->stamp = stamp;
      f(uv);
    });
}

}  // namespace

// ---------------------------------------------------------------- target

bool CdnMappingTarget::Init(CsgMappingGroup* mappingGroup, CdnDatabase* database) {
  // The failing checks come before the first assignment, so a failed Init leaves the target as it
  // was.
  if (!mappingGroup || !database) return false;
  auto* groupMesh = dynamic_cast<CsgMesh*>(database->GetEntity(mappingGroup->GetMeshId()));
  if (!groupMesh) return false;
  group = mappingGroup;
  groupId = mappingGroup->GetId();
  mesh = groupMesh;
  material = mappingGroup->GetMaterialId() == -1
                 ? nullptr
                 : dynamic_cast<CsgMaterial*>(database->GetMaterial(mappingGroup->GetMaterialId()));
  faces.clear();
  groupMesh->GetFacesOfGroup(groupId, faces);
  textureAspect = mappingGroup->GetUVRatio();
  textureSize = 1.0;
  return true;
}

CdnAction* CdnMappingTarget::CreateMissingUVs() const {
  auto missing = std::make_unique<CdnCreateMissingUVsAction>(mesh, faces);
  // The caller takes ownership of the released action; an action with nothing to do is deleted
  // here.
  return missing->HasMissing() ? missing.release() : nullptr;
}

CsgUVOldValues CdnMappingTarget::CollectUVs() const {
  CsgUVOldValues values;
  MapForEachRecord(mesh, faces, [&](CdnUV* uv) { values[uv] = uv->GetValue(); });
  return values;
}

void CdnMappingTarget::InvalidateMesh() {
  if (mesh) mesh->InvalidateCaches();
}

void CdnMappingTarget::SetTextureAspect(double value) {
  textureAspect = value;
  if (group) group->SetUVRatio(float(value));
}

void CdnMappingTarget::SetTextureSize(double value) {
  textureSize = value;
  if (group) group->SetVScale(float(value));
}

double CdnMappingTarget::ComputeTextureWidth() const {
  double uvArea = 0, worldArea = 0, uvBoxArea = 0;
  ComputeAreas(uvArea, worldArea, uvBoxArea);
  if (uvBoxArea <= kMapTiny || uvArea <= 0) return 0.0;
  // World area over UV area is the world area W x H of the full unit square, and the aspect is W /
  // H, so their product is W squared. World area 4, UV area 0.5 and aspect 2 give sqrt(8 x 2) = 4,
  // for a height of 2.
  return std::sqrt(worldArea / uvArea * textureAspect);
}

void CdnMappingTarget::ComputeAreas(double& uvArea, double& worldArea, double& uvBoxArea) const {
  uvArea = worldArea = uvBoxArea = 0;
  if (!mesh) return;
  double minU = 0, maxU = 0, minV = 0, maxV = 0;
  bool any = false;
  for (const CdnFace* face : faces) {
    const std::vector<CdnHalfEdge*> corners = MapCorners(face);
    std::vector<CdnTopoVect> uvs, points;
    for (CdnHalfEdge* h : corners) {
      CdnTopoVect uv(0, 0, 0);
      h->GetUVValue(uv);
      uvs.push_back(uv);
      points.push_back(mesh->PointToWorld(h->vertex->GetPosition()));
      // The first corner seeds the bounds, so the box does not take in (0, 0) by accident.
      minU = any ? std::min(minU, uv.x) : uv.x;
      maxU = any ? std::max(maxU, uv.x) : uv.x;
      minV = any ? std::min(minV, uv.y) : uv.y;
      maxV = any ? std::max(maxV, uv.y) : uv.y;
      any = true;
    }
    // Triangles fan out from corner 0 and each adds its absolute area, so mirrored UVs count as
    // positive and a concave face can count more than its true area. A face with fewer than three
    // corners adds no area but still widens the UV box.
    for (std::size_t i = 2; i < corners.size(); ++i) {
      const CdnTopoVect a = uvs[i - 1] - uvs[0], b = uvs[i] - uvs[0];
      uvArea += std::fabs(a.x * b.y - a.y * b.x) / 2;
      worldArea += (points[i - 1] - points[0]).Cross(points[i] - points[0]).Length() / 2;
    }
  }
  if (any) uvBoxArea = std::fabs((maxU - minU) * (maxV - minV));
}

double CdnMappingKernel::MeasureTextureResolution(CsgMappingGroup* group, CdnDatabase* database) {
  CdnMappingTarget target;
  if (!target.Init(group, database)) return 0.0;
  auto* textured = dynamic_cast<CsgTexturableColorMaterial*>(target.material);
  const CdnTexturableColor* colour = textured ? &textured->GetTexturableColor() : nullptr;
  auto* texture = colour && colour->HasTexture() ? dynamic_cast<CsgFileTexture*>(colour->GetTexture()) : nullptr;
  CdnImage* image = texture ? texture->GetImage() : nullptr;
  if (!image) return 0.0;
  double uvArea = 0, worldArea = 0, uvBoxArea = 0;
  target.ComputeAreas(uvArea, worldArea, uvBoxArea);
  if (worldArea <= kMapTiny || uvArea <= 0) return 0.0;
  // A 1024 x 512 image with UV area 0.5 on world area 2 gives 524288 x 0.5 / 2 = 131072. Texels
  // under overlapping UVs count once per face that uses them.
  return double(image->GetWidth()) * image->GetHeight() * uvArea / worldArea;
}

// ---------------------------------------------------------------- charts

CdnRectD CfcFaceGroup::GetUVRect() const {
  CdnRectD rect;
  bool first = true;
  MapForEachRecord(mesh, faces, [&](CdnUV* uv) {
    const CdnTopoVect v = uv->GetValue();
    if (first) {
      rect = CdnRectD(v.x, v.y, v.x, v.y);
      first = false;
      return;
    }
    // top takes the smallest v and bottom the largest; PackCharts relies on this when it moves a
    // chart by -top to start at v = 0.
    rect.left = std::min(rect.left, v.x);
    rect.right = std::max(rect.right, v.x);
    rect.top = std::min(rect.top, v.y);
    rect.bottom = std::max(rect.bottom, v.y);
  });
  return rect;
}

void CfcFaceGroup::TranslateUVs(float du, float dv) const {
  MapForEachRecord(mesh, faces, [&](CdnUV* uv) {
    const CdnTopoVect v = uv->GetValue();
    uv->SetValue(v.x + du, v.y + dv, v.z);
  });
}

void CfcFaceGroup::ScaleUVs(float su, float sv) const {
  // Scaling is about (0, 0), so a chart that should keep its lower corner in place has to be moved
  // to the origin first.
  MapForEachRecord(mesh, faces, [&](CdnUV* uv) {
    const CdnTopoVect v = uv->GetValue();
    uv->SetValue(v.x * su, v.y * sv, v.z);
  });
}

// ---------------------------------------------------------------- kernel

CdnMappingKernel::CdnMappingKernel() = default;

CdnMappingKernel::~CdnMappingKernel() = default;

CsgKernelScene_Itf* CdnMappingKernel::GetScene() const {
  if (m_scene) return m_scene;
  return m_sceneKernel ? m_sceneKernel->GetScene() : nullptr;
}

int CdnMappingKernel::Preference(int which) const {
  const CdnPreferences* preferences = GetPreferences();
  // Without preferences the up axis is 2, which GetUpAlignedAxisCode reads as +Z, and the border
  // is 4.
  if (!preferences) return which == 0 ? 2 : 4;
  return which == 0 ? preferences->GetUpAxis() : preferences->GetTextureBorder();
}

void CdnMappingKernel::ProjectAfterMeshChange(CsgKernelScene_Itf* scene, CdnEntity* mesh) {
  SetScene(scene);
  // An entity that is not a CsgMesh casts to null, which ApplyProjection ignores.
  ApplyProjection(dynamic_cast<CsgMesh*>(mesh));
}

void CdnMappingKernel::ApplyProjection(CsgMesh* mesh) {
  if (!mesh || !m_sceneKernel || MapDegenerateScale(mesh)) return;
  // Project opens its own action group inside this one. Nothing returns early before the matching
  // EndActionGroup, and that must stay so.
  m_sceneKernel->BeginActionGroup(MappingText("Apply Projection"));
  const std::vector<CdnFace*> faces = mesh->GetFaces();
  m_sceneKernel->CreateMappingGroup(mesh, nullptr, faces, 1.0f, 1.0f);
  CsgKernelScene_Itf* scene = GetScene();
  if (!faces.empty() && scene && scene->GetMaterialMgr()) {
    CdnMappingTarget target;
    // All faces were put into the new group, so the owner of the first one leads to it.
    if (target.Init(scene->GetMaterialMgr()->GetMappingGroup(faces.front()->GetOwner()), GetDatabase())) {
      if (dynamic_cast<CsgPlane*>(mesh))
        ApplyPlanarProjection(target, 1);
      else
        ApplyCubicProjection(target, 1);
    }
  }
  m_sceneKernel->EndActionGroup();
}

void CdnMappingKernel::ApplyCubicProjection(CdnMappingTarget& target, int mode) {
  Project(target, mode, MappingText("Cubic Projection"), &CdnMappingKernel::BuildCubicCharts);
}

void CdnMappingKernel::ApplyCylindricProjection(CdnMappingTarget& target, int mode) {
  Project(target, mode, MappingText("Cylindric Projection"), &CdnMappingKernel::BuildCylindricCharts);
}

void CdnMappingKernel::ApplyPlanarProjection(CdnMappingTarget& target, int mode) {
  Project(target, mode, MappingText("Planar Projection"), &CdnMappingKernel::BuildPlanarCharts);
}

void CdnMappingKernel::ApplySphericalProjection(CdnMappingTarget& target, int mode) {
  Project(target, mode, MappingText("Spherical Projection"), &CdnMappingKernel::BuildSphericalCharts);
}

// The reference length is the distance between the two scale locators of the current world space,
// or 1 when there is no such space, no locators, or they coincide.
float CdnMappingKernel::WorldFactor() const {
  auto* space = m_sceneKernel ? dynamic_cast<CsgWorldSpace*>(m_sceneKernel->GetCurrentWorldSpace()) : nullptr;
  std::int32_t a = -1, b = -1;
  if (!space || !space->GetScaleLocators(a, b)) return 1.0f;
  CdnDatabase* db = GetDatabase();
  const double length = (CsgWorldSpace::GetLocatorPosition(db, a) - CsgWorldSpace::GetLocatorPosition(db, b)).Length();
  return length > kMapTiny ? float(length) : 1.0f;
}

void CdnMappingKernel::Project(CdnMappingTarget& target, int mode, const CdnString& groupName, ChartBuilder builder) {
  CsgMesh* mesh = target.mesh;
  if (!mesh || !target.group || !m_sceneKernel || MapDegenerateScale(mesh)) return;
  CsgKernel& sg = *m_sceneKernel;
  sg.BeginActionGroup(groupName);
  // Copied before anything changes, because the setters below write into the group at once and the
  // undo step needs its former state.
  const CsgMappingGroup before(*target.group);

  // The records a projection needs are part of its undo step.
  if (CdnAction* missing = target.CreateMissingUVs()) sg.DoAction(missing);
  // From here a corner can be written without moving its neighbours on other faces. It has to
  // follow the creation of missing records, so that every corner has one to split.
  sg.SplitUV(mesh, target.faces);
  // Taken after the split, so the keys are the very records the builders overwrite.
  const CsgUVOldValues oldValues = target.CollectUVs();

  CfcFaceGroups charts;
  for (const std::vector<CdnFace*>& piece : SplitIntoConnectedSets(&mesh->GetTopoMesh(), target.faces))
    (this->*builder)(charts, mesh, piece, mode);
  // Builders sort faces by direction, so one chart can hold areas that do not touch, such as two
  // parallel steps facing up. Each area becomes a chart of its own and is packed separately; the
  // copy keeps the mesh and the factors. Empty charts pass through and are skipped by PackCharts.
  CfcFaceGroups final;
  for (const CfcFaceGroup& chart : charts) {
    std::vector<std::vector<CdnFace*>> pieces = SplitIntoConnectedSets(&mesh->GetTopoMesh(), chart.faces);
    if (pieces.size() < 2) {
      final.push_back(chart);
      continue;
    }
    for (std::vector<CdnFace*>& piece : pieces) {
      CfcFaceGroup part = chart;
      part.faces = std::move(piece);
      final.push_back(std::move(part));
    }
  }

  // These values stand when there is nothing to pack, since PackCharts then leaves both outputs
  // alone.
  float aspect = 1.0f, size = 1.0f;
  PackCharts(final, Preference(1), WorldFactor(), &aspect, &size);
  target.SetTextureAspect(aspect);
  target.SetTextureSize(size);
  for (CdnFace* face : target.faces)
    face->RebuildCornerUVs();

  // Merging waits for the final values, because the packing steps move each chart's records
  // separately.
  sg.MergeUV(mesh, target.faces);
  target.InvalidateMesh();
  target.group->SetMode(0);
  // The records already hold the new values here, so the old ones are passed along for undo. The
  // group is handled the same way, with its earlier copy.
  sg.TransformUV(mesh, oldValues);
  sg.ChangeMappingGroup(before, *target.group, target.groupId);
  sg.EndActionGroup();
}

std::vector<std::vector<CdnFace*>> CdnMappingKernel::SplitIntoConnectedSets(CdnTopoMesh* mesh,
                                                                            const std::vector<CdnFace*>& faces) {
  std::vector<std::vector<CdnFace*>> sets;
  if (mesh) CdnTopoMeshEditor(mesh).GetConnectedFaceSets(faces, sets);
  return sets;
}

CdnBox3D CdnMappingKernel::GetFacesBox(CsgMesh* /*mesh*/, const std::vector<CdnFace*>& faces) {
  // Starting at zero puts the origin into the box and shifts the centre used by the projections:
  // faces from x = 2 to 6 give the range 0 to 6 and centre 3, not 4. An empty list gives a zero
  // box at the origin.
  MapVec lo(0, 0, 0), hi(0, 0, 0);
  for (const CdnFace* face : faces)
    for (CdnHalfEdge* h : MapCorners(face)) {
      const MapVec p = h->vertex->GetPosition();
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  CdnBox3D box;
  box.Set((lo + hi) * 0.5, hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
  return box;
}

CdnVect3<double> CdnMappingKernel::GetUpAlignedAxis(CsgMesh* mesh) {
  const int code = GetUpAlignedAxisCode(mesh);
  return MapCodeAxis(code);
}

int CdnMappingKernel::GetUpAlignedAxisCode(CsgMesh* mesh) {
  if (!mesh) return 2;
  MapVec up;
  switch (Preference(0)) {
    case 0: up = {1, 0, 0}; break;
    case 1: up = {0, 1, 0}; break;
    case 3: up = {-1, 0, 0}; break;
    case 4: up = {0, -1, 0}; break;
    case 5: up = {0, 0, -1}; break;
    default: up = {0, 0, 1}; break;
  }
  const MapVec scale = mesh->GetTransform().GetScale();
  float dots[3];
  for (int k = 0; k < 3; ++k) {
    MapVec axis(0, 0, 0);
    axis[k] = 1;
    MapVec world = mesh->DirectionToWorld(axis);
    const double length = world.Length();
    if (length > 0) world = world / length;
    float d = float(world.Dot(up));
    // The code names a direction in the scaled frame of MapFrame::Local, where a negative factor
    // has already reversed the axis.
    if (scale[k] < 0) d = -d;
    dots[k] = d;
  }
  const float ax = std::fabs(dots[0]), ay = std::fabs(dots[1]), az = std::fabs(dots[2]);
  // X must beat both others and Y must beat Z, so ties fall to the later axis: absolute values
  // (0.7, 0.7, 0) choose Y, and three equal ones choose Z.
  if (ax > ay && ax > az) return dots[0] > 0 ? 4 : 7;
  if (ay > az) return dots[1] > 0 ? 3 : 6;
  return dots[2] > 0 ? 2 : 5;
}

namespace {

// Appends count empty charts of the mesh; the index of the first.
std::size_t MapAppendCharts(CfcFaceGroups& out, CsgMesh* mesh, int count) {
  // An index is returned because it stays valid when the vector grows, unlike a pointer to the
  // first chart.
  const std::size_t base = out.size();
  CfcFaceGroup chart;
  chart.mesh = mesh;
  out.insert(out.end(), static_cast<std::size_t>(count), chart);
  return base;
}

int MapCodeOfMode(CdnMappingKernel& kernel, CsgMesh* mesh, int mode) {
  if (mode == 1) return kernel.GetUpAlignedAxisCode(mesh);
  // Any other mode gives 0, for which MapRotationFor returns the identity.
  return mode >= 2 && mode <= 7 ? mode : 0;
}

}  // namespace

void CdnMappingKernel::BuildCubicCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode) {
  const MapMatrix m = MapRotationFor(MapTable::Cubic, MapCodeOfMode(*this, mesh, mode));
  const MapFrame frame = MapFrameOf(mesh, faces);
  const std::size_t base = MapAppendCharts(out, mesh, 6);
  for (CdnFace* face : faces) {
    const MapVec n = MapNudge(MapApply(m, MapFaceNormal(mesh, face)));
    const float theta = MapTheta(n);
    // Adding pi moves the range to 0..2 pi, so both ends of it mean -X. A turned normal of +X has
    // theta near pi / 2 and phi near 3.1416 and falls into class 5.
    const float phi = float(std::atan2(float(n.z), float(n.x)) + float(kMapPi));
    int cls;
    if (theta < kQuarterBound)
      cls = 0;
    else if (theta > kThreeQuarterBound)
      cls = 2;
    else if (phi < kQuarterBound || phi > kSevenQuarterBound)
      cls = 3;
    else if (phi < kThreeQuarterBound)
      cls = 4;
    else if (phi < kFiveQuarterBound)
      cls = 5;
    else
      cls = 1;
    // Each class drops the axis its faces mostly look along and keeps the other two. In class 5
    // the point (1, 2, 3) gets u = -2 and v = 3, apart from the nudge.
    for (CdnHalfEdge* h : MapCorners(face)) {
      const MapVec p = MapNudge(MapApply(m, frame.Local(h->vertex->GetPosition())));
      static constexpr int kU[6] = {0, 1, 1, 2, 3, 3};  // -X, X, X, Z, -Y, -Y
      static constexpr int kV[6] = {2, 1, 2, 1, 0, 2};  // Z, Y, Z, Y, X, Z
      const double comps[4] = {-p.x, p.x, p.z, -p.y};
      const double vcomps[3] = {p.x, p.y, p.z};
      MapWrite(h, comps[kU[cls]], vcomps[kV[cls]]);
    }
    out[base + cls].faces.push_back(face);
  }
}

void CdnMappingKernel::BuildCylindricCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode) {
  const MapMatrix m = MapRotationFor(MapTable::Cylindric, MapCodeOfMode(*this, mesh, mode));
  const MapFrame frame = MapFrameOf(mesh, faces);
  const std::size_t base = MapAppendCharts(out, mesh, 3);
  // Depends on the normal and not on the UVs, so the second pass below picks the same faces as the
  // first.
  auto chartOf = [&](CdnFace* face) {
    const float theta = MapTheta(MapNudge(MapApply(m, MapFaceNormal(mesh, face))));
    if (theta < kQuarterBound) return 0;
    if (theta > kThreeQuarterBound) return 1;
    return 2;
  };
  for (CdnFace* face : faces) {
    const int chart = chartOf(face);
    for (CdnHalfEdge* h : MapCorners(face)) {
      const MapVec p = MapNudge(MapApply(m, frame.Local(h->vertex->GetPosition())));
      const float phi = std::atan2(float(p.z), float(p.x));
      // The side unrolls to angle in radians by height. A cap is seen along the axis: ring is the
      // distance from the axis, so u is -x and v is z. For (3, 4, 0), r is 5, ring is 5 x 0.6 = 3,
      // and the result is (-3, 0).
      if (chart == 2) {
        MapWrite(h, phi, p.y);
      } else {
        const float r = float(p.Length());
        const float ring = r * std::sin(std::acos(float(float(p.y) / r)));
        MapWrite(h, -ring * std::cos(phi), ring * std::sin(phi));
      }
    }
    out[base + chart].faces.push_back(face);
  }
  // Side widths are radians and cap widths are lengths, so the side is rescaled to twice the wider
  // cap. A cap width of 2 and a side of 6.28 give k = 4 / 6.28, about 0.64. The side is measured
  // before its seam is closed, and k stays 1 when the caps have no width.
  const CdnRectD side = out[base + 2].GetUVRect();
  double ws = side.Width();
  if (std::fabs(ws) <= kMapTiny) ws = 1;
  const double w0 = out[base].GetUVRect().Width(), w1 = out[base + 1].GetUVRect().Width();
  const double wc = w0 > w1 ? w0 : w1;
  const double d = 2 * wc;
  const double k = std::fabs(d) <= kMapTiny ? 1.0 : d / ws;
  for (CdnFace* face : faces) {
    if (chartOf(face) != 2) continue;
    // The seam test expects radians, so it has to run before the scaling. The loop after it does
    // not filter repeated records; a shared one would be multiplied by k more than once.
    MapCloseSeam(face);
    for (CdnHalfEdge* h : MapCorners(face))
      if (CdnUV* uv = h->GetUV()) uv->SetValue(uv->GetValue().x * k, uv->GetValue().y, 0.0);
  }
}

void CdnMappingKernel::BuildPlanarCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode) {
  MapVec n(0, 0, 0);
  for (const CdnFace* face : faces)
    n += MapFaceNormal(mesh, face) * face->GetArea();
  const double length = n.Length();
  // Normals weighted by area cancel out on a closed shape; +Y then serves as the direction.
  n = length <= kMapTiny ? MapVec(0, 1, 0) : n / length;
  // One face that is edge-on or turned away is enough for the warning, which is sent once; the
  // projection still goes ahead.
  for (const CdnFace* face : faces)
    if (MapFaceNormal(mesh, face).Dot(n) <= 0) {
      CdnMessagePromptNotifier warning(MappingText("Warning: The projection may generate overlapping UVs!"));
      Publish(&warning);
      break;
    }
  const MapVec a = mode >= 2 && mode <= 7 ? MapCodeAxis(mode) : GetUpAlignedAxis(mesh);
  // This is the part of a that lies in the projection plane, and its length is the sine of the
  // angle between a and n. Below 0.1, about 6 degrees, it is too short to give a steady direction,
  // so Z and then Y are tried. With n and a both +Z, the last try gives v = +Y and u = +X. As n
  // cannot be close to both Z and Y, v ends up non-zero.
  MapVec v = n.Cross(a).Cross(n);
  if (v.Length() < 0.1) v = n.Cross(MapVec(0, 0, 1)).Cross(n);
  if (v.Length() < 0.1) v = n.Cross(MapVec(0, 1, 0)).Cross(n);
  v = v / v.Length();
  const MapVec u = v.Cross(n);
  const MapFrame frame = MapFrameOf(mesh, faces);
  CfcFaceGroup chart;
  chart.mesh = mesh;
  for (CdnFace* face : faces) {
    for (CdnHalfEdge* h : MapCorners(face)) {
      const MapVec e = MapNudge(frame.Local(h->vertex->GetPosition()));
      MapWrite(h, e.Dot(u), e.Dot(v));
    }
    chart.faces.push_back(face);
  }
  out.push_back(std::move(chart));
}

void CdnMappingKernel::BuildSphericalCharts(CfcFaceGroups& out, CsgMesh* mesh, std::vector<CdnFace*> faces, int mode) {
  const MapMatrix m = MapRotationFor(MapTable::Spherical, MapCodeOfMode(*this, mesh, mode));
  const MapFrame frame = MapFrameOf(mesh, faces);
  CfcFaceGroup chart;
  chart.mesh = mesh;
  for (CdnFace* face : faces) {
    for (CdnHalfEdge* h : MapCorners(face)) {
      // At a pole the angle has no meaning; a corner exactly there has just the nudge in x and z,
      // so phi comes out as pi / 4.
      const MapVec p = MapNudge(MapApply(m, frame.Local(h->vertex->GetPosition())));
      const float phi = std::atan2(float(p.z), float(p.x));
      const float theta = std::acos(float(float(p.y) / float(p.Length())));
      MapWrite(h, phi, theta);
    }
    // Runs per face once all its corners are written, since it needs the face's full span in u.
    MapCloseSeam(face);
    chart.faces.push_back(face);
  }
  out.push_back(std::move(chart));
}

double CdnMappingKernel::PackCharts(CfcFaceGroups& charts, int border, float worldFactor, float* aspect, float* size) {
  m_lastSlacks.clear();
  if (charts.empty()) return -1.0;
  // One reference length maps to 100 atlas units, so a worldFactor of 2 gives 50 units per scene
  // unit.
  const double density = std::fabs(worldFactor) <= kMapTiny ? 100.0 : 100.0 / worldFactor;
  const double margin = 2.0 * border;
  std::vector<std::array<std::int32_t, 4>> rects;
  std::vector<const CfcFaceGroup*> placed;
  for (const CfcFaceGroup& chart : charts) {
    if (chart.faces.empty()) continue;
    const CdnRectD r = chart.GetUVRect();
    double w = r.Width(), h = r.Height();
    // A chart without extent counts as one unit wide, which keeps t / w below finite.
    if (std::fabs(w) <= kMapTiny) w = 1;
    if (std::fabs(h) <= kMapTiny) h = 1;
    const float t = float(density * w * chart.sizeFactor * chart.uFactor);
    const float height = float(density * h * chart.sizeFactor);
    // Each entry is {left, right, top, bottom} with a border on both sides. A 2 x 1 chart with
    // factors of 1, worldFactor 1 and border 4 gives t = 200, height = 100 and the entry {0, 208,
    // 0, 108}.
    rects.push_back({0, std::int32_t(margin + t), 0, std::int32_t(margin + height)});
    chart.TranslateUVs(float(-r.left), float(-r.top));
    chart.ScaleUVs(float(t / w), float(height / h));
    // Pushed in step with rects, so index i means the same chart in both lists.
    placed.push_back(&chart);
  }
  // Packing sorts only its own list of pointers; rects keeps chart order.
  for (double slack : {2.0, 4.0, 30.0}) {
    std::vector<std::int32_t*> pointers;
    for (auto& rect : rects)
      pointers.push_back(rect.data());
    int width = 0, height = 0;
    // Noted before the attempt, so the list includes slacks that failed; -1.0 from the packer
    // leads to the next one.
    m_lastSlacks.push_back(slack);
    if (PackRectangles(pointers, &width, &height, slack, true) != -1.0) break;
  }
  std::int32_t wa = -1, ha = -1;
  for (const auto& rect : rects) {
    wa = std::max(wa, rect[1]);
    ha = std::max(ha, rect[3]);
  }
  const double atlasAspect = double(wa) / double(ha);
  if (aspect) *aspect = float(atlasAspect);
  // density x worldFactor is 100, so an atlas 108 units high has size 1.08.
  if (size) *size = float(ha / (std::fabs(worldFactor) <= kMapTiny ? density : density * worldFactor));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // The border is added to the packed position before dividing by the atlas size. The 2 x 1
    // chart alone at the origin runs from u = 4 / 208 to 204 / 208. The axes are divided by
    // different amounts, which is why the aspect has to be kept.
    placed[i]->TranslateUVs(float(rects[i][0] + border), float(rects[i][2] + border));
    placed[i]->ScaleUVs(float(1.0 / wa), float(1.0 / ha));
  }
  return atlasAspect;
}

}  // namespace kernels
}  // namespace zp
