// CsgMesh: element data, caches, geometry and the scene-document transfer.
#include "scenegraph/meshes/CsgMesh.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnDatabase.h"
#include "documents/scene/generated/CdnmlMeshComponents.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "framework/CdnMessageServer.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <unordered_map>

namespace zp {
// Owns the face mesh of a scene node and keeps its drawing caches in step with it. Operations that
// change faces end in InvalidateCaches, which marks the drawers stale and refills the one for
// selected faces from the selection flags. Measurements work on the stored node coordinates or,
// where world values are asked for, on corners passed through the world matrix. Loading and saving
// share the vertex stamps as document numbers counted from 1 and reset them at the end. Loading
// also gathers a report of what it had to leave out, which becomes a warning in the database.
inline namespace scenegraph {

CsgMesh::PickMethod CsgMesh::s_pickMethod = CsgMesh::PickCpu;

namespace {

CsgTransformed::Vec MeshCross(const CsgTransformed::Vec& a, const CsgTransformed::Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double MeshLength(const CsgTransformed::Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Removes the edges from position `before` on that carry no face, and the
// vertices that are left without half-edges (they stay with their owner).
void DropBareEdgesSince(CdnTopoMesh& mesh, std::size_t before) {
  // Runs from the back so that erasing an entry does not shift those still to be visited. With 12
  // edges before and 15 now it looks at 14, 13 and 12.
  for (std::size_t i = mesh.edges.size(); i-- > before;) {
    CdnEdge* edge = mesh.edges[i];
    CdnHalfEdge* h = edge->halfEdge;
    // A face on either side keeps the edge, so one shared with an earlier face survives.
    if (!h || h->face || (h->twin && h->twin->face)) continue;
    mesh.edges.erase(mesh.edges.begin() + std::ptrdiff_t(i));
    // The ends are read and unhooked before the edge is deleted, so neither vertex is left
    // pointing at a half-edge of it.
    CdnVertex* a = h->vertex;
    CdnVertex* b = h->twin ? h->twin->vertex : nullptr;
    a->RemoveHalfEdge(h);
    if (b) b->RemoveHalfEdge(h->twin);
    delete edge;
    for (CdnVertex* v : {a, b})
      if (v && v->halfEdges.empty()) mesh.RemoveVertex(v);
  }
}
}  // namespace

CsgMesh::CsgMesh() {
  CdnString name;
  if (!CdnMessageServer::Instance().Lookup(kMsgMeshName, name)) name = CdnString("Mesh");
  SetName(name);
}

CsgMesh::~CsgMesh() = default;

// ---- Caches

void CsgMesh::InvalidateCaches() {
  displayDirty = true;
  materialsChanged = true;
  defaultMaterialDrawer.Invalidate();
  edgeDrawer.Invalidate();
  plainDrawer.Invalidate();
  pickDrawer.Invalidate();
  RebuildSelectedFaceDrawer();
}

void CsgMesh::RebuildSelectedFaceDrawer() {
  // Starts from nothing and takes the flags on the faces as the truth, which makes it right after
  // a deletion as well as after a deselection.
  selectedFaceDrawer.Invalidate();
  for (CdnFace* face : topoMesh.faces)
    if (face->selected) selectedFaceDrawer.AddFace(face);
}

void CsgMesh::Invalidate(std::int32_t) {
  plainDrawer.Invalidate();
  edgeDrawer.Invalidate();
  pickDrawer.Invalidate();
  InvalidateCaches();
}

bool CsgMesh::ConsumeMaterialsChanged() {
  // Reading clears the flag: one change is reported to one caller, and a second call returns false
  // until the caches are invalidated again.
  const bool value = materialsChanged;
  materialsChanged = false;
  return value;
}

void CsgMesh::CollectFaceOwners() {
  // A snapshot of the distinct owners in order of first appearance: 3, 3, 7, 3 gives 3, 7.
  // HasFaceOwner searches this list and not the faces, so it must be collected again after faces
  // or their owners change.
  faceOwners.clear();
  for (const CdnFace* face : topoMesh.faces)
    if (std::find(faceOwners.begin(), faceOwners.end(), face->owner) == faceOwners.end())
      faceOwners.push_back(face->owner);
}

bool CsgMesh::HasFaceOwner(std::int32_t id) const {
  return std::find(faceOwners.begin(), faceOwners.end(), id) != faceOwners.end();
}

// ---- Elements

bool CsgMesh::HasSelectedFaces() const {
  return std::any_of(topoMesh.faces.begin(), topoMesh.faces.end(), [](const CdnFace* f) { return f->selected; });
}

bool CsgMesh::HasSelectedEdges() const {
  return std::any_of(topoMesh.edges.begin(), topoMesh.edges.end(), [](const CdnEdge* e) { return e->selected; });
}

int CsgMesh::GetFacesOfGroup(std::int32_t groupId, std::vector<CdnFace*>& out) const {
  topoMesh.GetFacesOfOwner(groupId, out);
  return static_cast<int>(out.size());
}

void CsgMesh::SetVertexSelected(int index, std::uint8_t value) {
  if (CdnVertex* v = topoMesh.GetVertex(index)) v->selected = value;
}

void CsgMesh::SelectFace(int index, bool on) {
  CdnFace* face = topoMesh.GetFace(index);
  const std::uint8_t flag = on ? 1 : 0;
  // Returning on an unchanged flag also keeps an already selected face from being added to the
  // drawer twice.
  if (!face || face->selected == flag) return;
  topoMesh.SelectFace(index, flag);
  // Selecting just adds the face, while deselecting refills the drawer with a pass over all faces,
  // which costs more on large meshes.
  if (on)
    selectedFaceDrawer.AddFace(face);
  else
    RebuildSelectedFaceDrawer();
}

void CsgMesh::SelectFaceUVs(int index, bool on) {
  const CdnFace* face = topoMesh.GetFace(index);
  if (!face) return;
  std::vector<CdnHalfEdge*> corners;
  face->CollectHalfEdges(corners);
  // Corners without texture coordinates are passed over.
  for (CdnHalfEdge* h : corners)
    if (h->uv) h->uv->SetSelected(on ? 1 : 0);
}

void CsgMesh::ClearSelection() {
  topoMesh.ClearSelection();
  RebuildSelectedFaceDrawer();
}

void CsgMesh::DeleteFace(int index) {
  CdnFace* face = topoMesh.GetFace(index);
  if (!face) return;
  ++topoMesh.stamp;
  topoMesh.DeleteFace(face);
  // Has to follow the deletion, because it refills the selected-face drawer from the faces that
  // remain.
  InvalidateCaches();
}

void CsgMesh::InvertNormals(bool selectedRegionsOnly) {
  CdnTopoMeshEditor editor(&topoMesh);
  if (selectedRegionsOnly)
    editor.FlipSelectedRegions();
  else
    editor.FlipAllFaces();
  InvalidateCaches();
}

void CsgMesh::SetSharpEdgesByAngle(double degrees) {
  for (CdnEdge* edge : topoMesh.edges)
    edge->UpdateSharpness(degrees);
  InvalidateCaches();
}

// ---- Clone and boxes

void CsgMesh::CopyMeshFrom(const CsgMesh& source) {
  CopyFrom(source);
  topoMesh = const_cast<CdnTopoMesh&>(source.topoMesh);
  displayDirty = source.displayDirty;
}

CdnEntity* CsgMesh::Clone() const {
  auto* copy = new CsgMesh;
  copy->CopyMeshFrom(*this);
  return copy;
}

CdnBox3D CsgMesh::GetBoundingBox(bool includeChildren) {
  CdnBox3D result;
  // An empty mesh keeps the default box; otherwise the inverted start limits below would end up in
  // it.
  if (!topoMesh.vertices.empty()) {
    Vec lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const CdnVertex* v : topoMesh.vertices) {
      lo = {std::min(lo.x, v->x), std::min(lo.y, v->y), std::min(lo.z, v->z)};
      hi = {std::max(hi.x, v->x), std::max(hi.y, v->y), std::max(hi.z, v->z)};
    }
    // The box is kept as centre and full sizes in node coordinates: x from 1 to 5 gives centre 3
    // and size 4.
    result.Set((lo + hi) * 0.5, std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z));
  }
  if (includeChildren) result.Extend(CsgGroup::GetBoundingBox(true));
  return result;
}

void CsgMesh::BuildBoundingCube(CdnTopoMesh& target) {
  const CdnBox3D box = GetBoundingBox(true);
  CdnTopoMeshCreator creator(&target);
  // The third size of the box is passed second and the second one third.
  creator.CreateCube(float(box.size[0]), float(box.size[2]), float(box.size[1]));
  // Moves every vertex of target, not just those of the new cube, so target should be empty on
  // entry.
  for (CdnVertex* v : target.vertices) {
    v->x += box.centre[0];
    v->y += box.centre[1];
    v->z += box.centre[2];
  }
}

// ---- Geometry

CsgMesh::Vec CsgMesh::GetLocalCenter() const {
  // The mean of the vertices, not the middle of the box: x values 0, 0, 0 and 4 give 1, where the
  // box centre is 2. Densely divided areas pull it towards them.
  Vec sum(0, 0, 0);
  if (topoMesh.vertices.empty()) return sum;
  for (const CdnVertex* v : topoMesh.vertices)
    sum = sum + v->GetPosition();
  return sum * (1.0 / double(topoMesh.vertices.size()));
}

CsgMesh::Vec CsgMesh::GetWorldCenter() const {
  Vec sum(0, 0, 0);
  if (topoMesh.vertices.empty()) return sum;
  const CdnMatrix44 world = GetWorldMatrix();
  for (const CdnVertex* v : topoMesh.vertices)
    sum = sum + world.TransformPoint(v->GetPosition());
  return sum * (1.0 / double(topoMesh.vertices.size()));
}

bool CsgMesh::GetWorldFaceNormal(const CdnFace* face, Vec& out) const {
  // The face must not be null. Its corners are transformed first and the normal is taken from the
  // results, so uneven scaling needs no correction.
  std::vector<CdnVertex*> corners;
  face->CollectVertices(corners);
  const CdnMatrix44 world = GetWorldMatrix();
  std::vector<Vec> c;
  c.reserve(corners.size());
  for (const CdnVertex* v : corners)
    c.push_back(world.TransformPoint(v->GetPosition()));
  Vec sum(0, 0, 0);
  // Sums the cross products of the triangle fan around corner 0, which also serves concave and
  // slightly bent faces. Corners (0,0,0), (1,0,0), (0,1,0) give (-1,0,0) x (0,-1,0) = (0,0,1). A
  // face without area gives the zero vector, still with a true result.
  for (std::size_t i = 2; i < c.size(); ++i)
    sum = sum + MeshCross(c[0] - c[i - 1], c[0] - c[i]);
  const double length = MeshLength(sum);
  out = length > 0 ? sum * (1.0 / length) : sum;
  return true;
}

bool CsgMesh::GetScaledFaceNormal(const CdnFace* face, Vec& out) const {
  if (!face) return false;
  const Vec n = face->GetNormal();
  const Vec s = GetTransform().GetScale();
  // A normal has to be divided by the scale once in the end. Dividing twice here leaves a vector
  // that comes out right after a matrix with the same scale multiplies it once. With scale
  // (2,1,1), (0.6,0.8,0) becomes (0.15,0.8,0) before normalising. No factor may be zero.
  Vec m(n.x / s.x / s.x, n.y / s.y / s.y, n.z / s.z / s.z);
  // An odd number of negative factors mirrors the node, which turns the face's winding and with it
  // the normal.
  if (s.x * s.y * s.z < 0) m = m * -1.0;
  const double length = MeshLength(m);
  out = length > 0 ? m * (1.0 / length) : m;
  return true;
}

CsgMesh::Vec CsgMesh::GetFaceNormal(int index) const {
  // Stays (0, 0, 0) when there is no face of that index, since the call below then leaves it
  // alone.
  Vec n(0, 0, 0);
  GetScaledFaceNormal(GetFace(index), n);
  return n;
}

double CsgMesh::GetWorldFaceArea(const CdnFace* face) const {
  std::vector<CdnVertex*> corners;
  face->CollectVertices(corners);
  if (corners.size() < 3) return 0;
  // The area is measured on a copy of the face built from world coordinates in a throwaway mesh,
  // so uneven scaling is counted and the real mesh is not touched.
  CdnTopoMesh scratch;
  CdnTopoMeshCreator creator(&scratch);
  const CdnMatrix44 world = GetWorldMatrix();
  std::vector<CdnVertex*> made;
  for (const CdnVertex* v : corners)
    made.push_back(creator.AddVertex(world.TransformPoint(v->GetPosition())));
  std::vector<CdnEdge*> edges;
  // The modulo closes the loop: with four corners the last edge runs from 3 to 0.
  for (std::size_t i = 0; i < made.size(); ++i) {
    auto* edge = new CdnEdge(made[i], made[(i + 1) % made.size()]);
    scratch.AddEdgeToList(edge);
    edges.push_back(edge);
  }
  const CdnFace* madeFace = creator.MakeFace(edges);
  // A face that cannot be built counts as area 0.
  return madeFace ? madeFace->GetArea() : 0.0;
}

bool CsgMesh::IsFaceFrontFacing(const CdnFace* face, const Vec& eye) const {
  Vec n;
  GetWorldFaceNormal(face, n);
  const Vec c = PointToWorld(face->GetCenter());
  const Vec d = c - eye;
  // With the eye at (0,0,10) and a face at the origin facing +z, d is (0,0,-10) and the product
  // -10: front. Faces seen edge-on, and those without area, give 0 and count as front too.
  return d.x * n.x + d.y * n.y + d.z * n.z <= 0;
}

CsgMesh::Vec CsgMesh::CameraEye(const CsgDrawContext* ctx) {
  const CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  // Without a context or camera the world origin serves as the eye.
  return camera ? camera->PointToWorld({0, 0, 0}) : Vec(0, 0, 0);
}

void CsgMesh::CollectFrontFaces(CsgDrawContext* ctx, std::vector<CdnFace*>& out) const {
  // Appends to out without emptying it, so a caller that wants only this mesh's faces passes an
  // empty list.
  const Vec eye = CameraEye(ctx);
  for (CdnFace* face : topoMesh.faces)
    if (IsFaceFrontFacing(face, eye)) out.push_back(face);
}

// ---- Scene document

namespace {
// Limits how many faces each part of the message names; the remainder is given as a number.
constexpr std::size_t kNamedFaces = 5;

std::string FaceList(const std::vector<CsgMesh::LoadReport::Face>& faces, const char* what) {
  // A reference to point 9 in a mesh of 8 reads "face 3: point 9 of 8". Seven faces give five such
  // entries and then " and 2 more".
  std::string text;
  for (std::size_t k = 0; k < faces.size() && k < kNamedFaces; ++k)
    text += (k ? ", face " : "face ") + std::to_string(faces[k].number) + ": " + what + " " +
            std::to_string(faces[k].index) + " of " + std::to_string(faces[k].of);
  if (faces.size() > kNamedFaces) text += " and " + std::to_string(faces.size() - kNamedFaces) + " more";
  return text;
}

std::string Count(std::size_t n, std::size_t of) {
  return std::to_string(n) + " of " + std::to_string(of) + (of == 1 ? " face" : " faces");
}
}  // namespace

std::string CsgMesh::LoadReport::Describe() const {
  // Each kind of loss adds one part, joined by semicolons; a load without losses gives an empty
  // text.
  std::vector<std::string> parts;
  if (!cut.empty())
    parts.push_back(Count(cut.size(), faces) + " lost corners that name no point of the mesh (" +
                    FaceList(cut, "point") + ")");
  if (!withoutUVs.empty())
    parts.push_back(Count(withoutUVs.size(), faces) + " lost their texture coordinates, which name none of the mesh (" +
                    FaceList(withoutUVs, "coordinate") + ")");
  if (!dropped.empty()) {
    std::string text = Count(dropped.size(), faces) + " could not be built and were left out (";
    for (std::size_t k = 0; k < dropped.size() && k < kNamedFaces; ++k)
      text += (k ? ", face " : "face ") + std::to_string(dropped[k]);
    if (dropped.size() > kNamedFaces) text += " and " + std::to_string(dropped.size() - kNamedFaces) + " more";
    parts.push_back(text + ")");
  }
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k)
    text += (k ? "; " : "") + parts[k];
  return text;
}

bool CsgMesh::LoadFromElement(const CdnmlMesh* element, LoadReport* report) {
  if (!element) return false;
  // Document vertex numbers to records; a vertex enters the mesh with the
  // first face that uses it.
  std::vector<CdnVertex*> V;
  for (std::size_t i = 0; i < element->GetVertexCount(); ++i) {
    const CdnmlVertex* e = element->GetVertex(i);
    if (!e) continue;
    auto* v = new CdnVertex(e->GetX(), e->GetY(), e->GetZ());
    // The stamp carries the document number through the load, so that a corner can be recognised
    // later even when it is a copy.
    v->stamp = static_cast<std::int32_t>(i + 1);
    V.push_back(v);
  }
  std::vector<CdnUV*> T;
  for (std::size_t i = 0; i < element->GetTextureCoordinateCount(); ++i) {
    const CdnmlTextureCoordinate* e = element->GetTextureCoordinate(i);
    if (!e) continue;
    auto* uv = new CdnUV(CdnTopoVect(e->GetU(), e->GetV(), 1.0));
    T.push_back(uv);
    // Texture coordinates join the mesh at once, used or not, unlike the vertices, which wait in V
    // for a face.
    topoMesh.uvs.push_back(uv);
  }
  std::unordered_map<const CdnHalfEdge*, int> cornerNormal;
  CdnTopoMeshCreator creator(&topoMesh);
  for (std::size_t f = 0; f < element->GetFaceCount(); ++f) {
    const CdnmlFace* e = element->GetFace(f);
    if (!e) continue;
    const std::vector<int>& vi = e->GetVertexIndexList();
    const std::vector<int>& ti = e->GetTextureIndexList();
    // Texture numbers count only when there is one per corner; a list of another length is ignored
    // and not reported.
    bool withUVs = ti.size() == vi.size();
    // A corner that names no point is left out with its texture coordinate;
    // a texture number that names none leaves the face without any.
    std::vector<CdnVertex*> corners;
    std::vector<CdnUV*> uvs;
    // Both entries use the face's number counted from 1, as the message shows it.
    LoadReport::Face cut{f + 1, 0, V.size()}, bare{f + 1, 0, T.size()};
    for (std::size_t k = 0; k < vi.size(); ++k) {
      const int j = vi[k];
      if (j < 1 || std::size_t(j) > V.size()) {
        // The sizes agree only until the first corner is left out. With the numbers 4, 99, 0, the
        // 99 meets size 1 at k = 1 and is kept; the 0 meets size 1 at k = 2 and is not.
        if (corners.size() == k) cut.index = j;  // the first one left out
        continue;
      }
      corners.push_back(V[std::size_t(j - 1)]);
      if (!withUVs) continue;
      const int t = ti[k];
      if (t < 1 || std::size_t(t) > T.size()) {
        // From here on the remaining texture numbers are skipped, and addFace, which reads this
        // flag when called, builds the face without any.
        withUVs = false;
        bare.index = t;
      } else {
        uvs.push_back(T[std::size_t(t - 1)]);
      }
    }
    if (report) {
      ++report->faces;
      if (corners.size() < vi.size()) report->cut.push_back(cut);
      if (ti.size() == vi.size() && !withUVs) report->withoutUVs.push_back(bare);
    }
    auto addFace = [&](const std::vector<CdnVertex*>& vs) -> CdnFace* {
      return withUVs ? creator.MakeFace(vs, uvs) : creator.MakeFace(vs);
    };
    const std::size_t edgesBefore = topoMesh.edges.size();
    CdnFace* face = addFace(corners);
    if (!face) {
      // A refused face leaves no edge of its own behind (the builder keeps
      // the sides it made when UVs were given).
      DropBareEdgesSince(topoMesh, edgesBefore);
      // Private corners: copies at the same positions with the same stamps.
      std::vector<CdnVertex*> copies;
      for (const CdnVertex* v : corners) {
        auto* c = new CdnVertex(v->x, v->y, v->z);
        c->stamp = v->stamp;
        // The copies join V so that the last loop frees those that no face took.
        V.push_back(c);
        copies.push_back(c);
      }
      const std::size_t edgesBeforeCopies = topoMesh.edges.size();
      // The copies share no edge with earlier faces, so a refusal caused by the neighbours does
      // not come back. The face then lies in place but is not connected to them.
      face = addFace(copies);
      if (!face) {
        DropBareEdgesSince(topoMesh, edgesBeforeCopies);
        if (report) report->dropped.push_back(f + 1);
        continue;
      }
    }
    // The corner at the face's first document vertex.
    CdnHalfEdge* start = face->firstHalfEdge;
    CdnHalfEdge* h = start;
    // Compares stamps and not pointers, so private copies match too. If the first document corner
    // was left out, nothing matches and the cycle keeps its start.
    for (int i = 0; h && !vi.empty() && i < face->sideCount; ++i, h = h->next)
      if (h->vertex->stamp == vi[0]) {
        start = h;
        break;
      }
    // The cycle starts there, so that saving writes the corners in the
    // document's order and a loaded mesh saves back as it was read.
    if (start && start != face->firstHalfEdge) {
      face->firstHalfEdge = start;
      // The stored corner coordinates follow the order of the cycle, so a new start means
      // rebuilding them.
      if (!face->cornerUVs.empty()) face->RebuildCornerUVs();
    }
    const std::vector<int>& ni = e->GetNormalIndexList();
    // The normals themselves are not read. Only their numbers are kept per corner, to find the
    // sharp edges below.
    if (ni.size() == vi.size() && !vi.empty()) {
      h = start;
      for (std::size_t k = 0; h && k < ni.size(); ++k, h = h->next)
        cornerNormal[h] = ni[k];
    }
  }
  if (!cornerNormal.empty()) {
    auto recorded = [&](const CdnHalfEdge* h, int& out) {
      const auto it = cornerNormal.find(h);
      if (it == cornerNormal.end()) return false;
      out = it->second;
      return true;
    };
    for (CdnEdge* edge : topoMesh.edges) {
      const CdnHalfEdge* h = edge->halfEdge;
      const CdnHalfEdge* t = h ? h->twin : nullptr;
      // An edge with a face on one side only has nothing to compare.
      if (!h || !t || !h->face || !t->face) continue;
      int a = 0, b = 0;
      // Corners at A: t (ends at A) and the half-edge before h in h's face.
      if (recorded(t, a) && h->prev && recorded(h->prev, b) && a != b) {
        edge->sharp = 1;
        continue;
      }
      if (recorded(h, a) && t->prev && recorded(t->prev, b) && a != b) edge->sharp = 1;
    }
  }
  for (std::size_t s = 0; s < element->GetSharpEdgeCount(); ++s) {
    const CdnmlSharpEdge* e = element->GetSharpEdge(s);
    if (!e) continue;
    const std::vector<int>& list = e->GetVertexIndexList();
    // A list is a chain of vertices: 3, 4, 7 marks the edges 3-4 and 4-7. Pairs that are out of
    // range or not joined by an edge are skipped.
    for (std::size_t k = 1; k < list.size(); ++k) {
      const int j1 = list[k - 1], j2 = list[k];
      if (j1 < 1 || j2 < 1 || std::size_t(j1) > V.size() || std::size_t(j2) > V.size()) continue;
      if (CdnEdge* edge = FindEdge(V[std::size_t(j1 - 1)], V[std::size_t(j2 - 1)])) edge->sharp = 1;
    }
  }
  // Vertices that no face took are not the mesh's.
  for (CdnVertex* v : V)
    if (v->halfEdges.empty()) delete v;
  // The document numbers end here, so whatever compares stamps has to come before this.
  topoMesh.ResetStamps();
  InvalidateCaches();
  return true;
}

int CsgMesh::FindOrAddNormal(const Vec& normal, std::map<std::string, int>& keys, std::vector<Vec>& list) {
  const double length = MeshLength(normal);
  // A zero normal is kept as it is and gets a number like the others.
  Vec n = length > 0 ? normal * (1.0 / length) : normal;
  // Rounding to three decimals lets nearly equal normals share an entry: 0.70711 becomes 0.707.
  // Adding 0.5 before the floor also turns tiny negative values into plain 0, so no separate "-0"
  // key arises.
  auto round3 = [](double c) { return std::floor(c * 1000 + 0.5) / 1000; };
  n = {round3(n.x), round3(n.y), round3(n.z)};
  std::ostringstream key;
  key << n.x << '_' << n.y << '_' << n.z;
  const auto it = keys.find(key.str());
  if (it != keys.end()) return it->second;
  list.push_back(n);
  // Taken after the push, so the first normal is number 1, as the document counts.
  const int number = static_cast<int>(list.size());
  keys.emplace(key.str(), number);
  return number;
}

bool CsgMesh::SaveToElement(CdnmlMesh* element, bool writeNormals) {
  if (!element) return false;
  // The list must be current before numbering, since the faces write the stamps given to its
  // entries.
  topoMesh.RebuildUVList();
  bool ok = true;
  std::int32_t number = 0;
  for (CdnVertex* v : topoMesh.vertices) {
    v->stamp = ++number;
    CdnmlVertex* e = element->AddVertex();
    if (!e) {
      // After a failure each later loop stops at its first pass. What was written stays in the
      // element, and the stamps are still reset before false is returned.
      ok = false;
      break;
    }
    e->SetX(v->x);
    e->SetY(v->y);
    e->SetZ(v->z);
  }
  number = 0;
  for (CdnUV* uv : topoMesh.uvs) {
    if (!ok) break;
    uv->stamp = ++number;
    CdnmlTextureCoordinate* e = element->AddTextureCoordinate();
    if (!e) {
      ok = false;
      break;
    }
    e->SetU(uv->GetValue().x);
    e->SetV(uv->GetValue().y);
  }
  std::map<std::string, int> keys;
  std::vector<Vec> normals;
  for (const CdnFace* face : topoMesh.faces) {
    if (!ok) break;
    CdnmlFace* e = element->AddFace();
    if (!e) {
      ok = false;
      break;
    }
    std::vector<int> uvNumbers;
    bool allUVs = true;
    const CdnHalfEdge* first = face->firstHalfEdge;
    const CdnHalfEdge* h = first;
    // Two stops, the side count and the return to the first half-edge, keep a damaged cycle from
    // running on or writing a corner twice.
    for (int i = 0; h && i < face->sideCount; ++i) {
      e->AddVertexIndex(h->vertex->stamp);
      // Corner normals that differ across an edge get different numbers, and that difference is
      // what LoadFromElement turns back into a sharp edge.
      if (writeNormals) e->AddNormalIndex(FindOrAddNormal(face->GetCornerNormal(h->vertex), keys, normals));
      if (h->uv)
        uvNumbers.push_back(h->uv->stamp);
      else
        allUVs = false;
      h = h->next;
      if (h == first) break;
    }
    // Written for all corners or none, because the loader ignores a list that is not as long as
    // the vertex list.
    if (allUVs)
      for (int n : uvNumbers)
        e->AddTextureIndex(n);
  }
  // Comes after the faces because the list fills while they are written; an entry's position is
  // the number the faces already use.
  for (const Vec& n : normals) {
    if (!ok) break;
    CdnmlNormal* e = element->AddNormal();
    if (!e) {
      ok = false;
      break;
    }
    e->SetX(n.x);
    e->SetY(n.y);
    e->SetZ(n.z);
  }
  topoMesh.ResetStamps();
  return ok;
}

CdnEntity* CsgMesh::ReadFromDocument(const CdnmlMesh* element, CdnDatabase* database, std::int32_t) {
  auto* mesh = new CsgMesh;
  LoadReport report;
  // Loading fails only for a null element. Lost corners or faces still give a mesh, which the
  // caller then owns.
  if (!mesh->LoadFromElement(element, &report)) {
    delete mesh;
    return nullptr;
  }
  // Without a database the report is dropped and the mesh is returned all the same.
  if (database && !report.IsEmpty()) database->AddLoadWarning(CdnString::FromUtf8(report.Describe()));
  return mesh;
}

}  // namespace scenegraph
}  // namespace zp
