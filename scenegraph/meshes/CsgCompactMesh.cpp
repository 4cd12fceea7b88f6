/*
 * Loads, draws, picks, trims and exports a triangle mesh stored as groups of vertex-index triples
 * over shared vertex arrays. Execute reads the model and sets `model.ready`, without which
 * DrawContents draws nothing; the first draw after a load that leaves textures pending also loads
 * them, since the size limit has to be asked of the GL context. Picking fills a set of triangle
 * numbers per group, and the selection box, the highlight and the deletion read that set. Vertex
 * and index data live in two GL buffers that are refilled when a signature of the model's arrays
 * changes, so an edit made in place must go through MarkEdited, which clears the signature.
 */
#include "scenegraph/meshes/CsgCompactMesh.h"

#include "framework/CdnPath.h"
#include "framework/qt/CoglPort.h"
#include "geometry/GeometryUtils.h"
#include "geometry/LinePlane.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CdnOpenGLExtention.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace zp {
inline namespace scenegraph {

namespace {

// What the GL context of the views allows, probed once and shared by every
// mesh drawn there.
int s_compactTextureLimit = 1024;
// Chooses how DrawContents highlights the selection: one draw call per group, or one per triangle.
bool s_batchedSelectionPass = true;
// Set by the first LowerTextureSizeLimit call, so that later contexts do not change the limit
// again.
bool s_compactTextureLimitLowered = false;

// Even-odd rule; points on an edge may fall either way.
bool CompactPointInPolygon(const std::vector<CdnVect2<double>>& poly, const CdnVect2<double>& p) {
  // Each edge that a ray from p towards +x crosses flips the result. For the square (0,0) (4,0)
  // (4,4) (0,4) and p = (1,2), the right edge is crossed at x = 4 and the left one, at x = 0, is
  // not: one flip, inside. For p = (5,2) neither counts. An empty polygon gives false.
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const CdnVect2<double>& a = poly[i];
    const CdnVect2<double>& b = poly[j];
    // The first test holds only when the ends lie on different sides of p.y, so b.y - a.y cannot
    // be zero in the division after it. It also leaves out horizontal edges.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

CdnVect3<double> CompactCross(const CdnVect3<double>& a, const CdnVect3<double>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double CompactDot(const CdnVect3<double>& a, const CdnVect3<double>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

CsgCompactMesh::CsgCompactMesh() = default;

// The texture objects are owned here and deleted one by one; null entries, kept for materials
// without a texture file, are harmless to delete. The GL buffers go first, while the members that
// describe them still exist.
CsgCompactMesh::~CsgCompactMesh() {
  ReleaseMeshBuffers();
  for (auto& [index, texture] : textures)
    delete texture;
  textures.clear();
}

bool CsgCompactMesh::Execute() {
  // The count is part of the buffer signature. A model read again may get arrays of the same size
  // at the same addresses, and without the count the old buffers would be taken as current.
  ++modelLoads;
  model.loadObj(model.loadPath, false);
  model.ready = 1;
  return true;
}

int CsgCompactMesh::GetTextureSizeLimit() { return s_compactTextureLimit; }

void CsgCompactMesh::SetBatchedSelectionPass(bool batched) { s_batchedSelectionPass = batched; }

void CsgCompactMesh::LowerTextureSizeLimit(int glMaximum) {
  // Only the first call counts, even if its value changes nothing. With the initial limit of 1024,
  // a maximum of 4096 leaves 1024, 512 lowers it to 512, and zero or a negative value is ignored.
  if (s_compactTextureLimitLowered) return;
  s_compactTextureLimitLowered = true;
  if (glMaximum > 0 && glMaximum < s_compactTextureLimit) s_compactTextureLimit = glMaximum;
}

int CsgCompactMesh::GetTriangleCount() const { return model.GetTotalTriangleCount(); }

int CsgCompactMesh::GetSelectedTriangleCount() const {
  int n = 0;
  for (const auto& g : model.groups)
    n += int(g->selection.size());
  return n;
}

// Brings `textures` in line with the materials, keyed by material index, the same number that a
// group's `materialIndex` looks up when drawing. It may run again at a later draw: textures
// already at the current limit are left alone. False means that a texture loaded earlier could not
// be loaded again; the loop stops there and the materials after it are not visited.
bool CsgCompactMesh::LoadTextures() {
  const int limit = GetTextureSizeLimit();
  for (int i = 0; i < model.materialCount; ++i) {
    CsgObjMaterial& m = model.materials[std::size_t(i)];
    auto it = textures.find(i);
    // A material without a path gets an explicit null entry, and a texture left from an earlier
    // load under the same index is freed first.
    if (m.texturePath.empty()) {
      if (it != textures.end()) delete it->second;
      textures[i] = nullptr;
      continue;
    }
    // The result of loadTex is not needed here: the texture object is made either way, and the
    // drawing checks its image before using it.
    if (it == textures.end() || !it->second) {
      m.loadTex(limit);
      textures[i] = new CsgFileTexture(m.TakeImage());
      continue;
    }
    // The image was read at another size limit, so what the texture holds is released before the
    // file is read again at the present one.
    if (m.loadedTextureSize != limit) {
      it->second->ReleaseAll();
      // A material never loaded before (one of a model read again, or one
      // whose file could not be read) is loaded as a new one: a file that
      // cannot be read leaves only its own texture empty.
      const bool loadedBefore = m.loadedTextureSize != 0;
      if (m.loadTex(limit)) {
        it->second->SetImage(m.TakeImage());
      } else if (loadedBefore) {
        CsgTexMemoryErrorNotifier notifier;
        CdnPublisher::Publish(&notifier);
        return false;
      }
    }
  }
  return true;
}

CdnBox3D CsgCompactMesh::GetBoundingBox(bool) {
  CdnBox3D box;
  return ComputeBoundingBox(box);
}

namespace {
// Box of the world positions of the corners of the triangles that the predicate accepts. Vertices
// used by no accepted triangle do not count, and the box stays cleared when nothing is accepted. A
// vertex shared by several triangles is transformed once for each of them.
template <class Pick> CdnBox3D CompactBox(const CsgCompactMesh& mesh, CdnBox3D& box, Pick&& selected) {
  box.Clear();
  bool first = true;
  const CdnMatrix44 world = mesh.GetWorldMatrix();
  for (const auto& g : mesh.model.groups)
    for (int t = 0; t < g->triangleCount; ++t) {
      // The predicate gets the group and the triangle's number within that group, the same number
      // that the selection sets hold.
      if (!selected(*g, t)) continue;
      for (int k = 0; k < 3; ++k) {
        const float* v = &mesh.model.vertices[std::size_t(g->triangles[std::size_t(t) * 3 + k]) * 3];
        const CdnVect3<double> p = world.TransformPoint(CdnVect3<double>(v[0], v[1], v[2]));
        if (first)
          box.Set(p, 1e-10, 1e-10, 1e-10);
        else
          box.Extend(p);
        first = false;
      }
    }
  return box;
}
}  // namespace

CdnBox3D CsgCompactMesh::ComputeBoundingBox(CdnBox3D& box) const {
  return CompactBox(*this, box, [](const CsgObjGroup&, int) { return true; });
}

CdnBox3D CsgCompactMesh::GetSelectionBoundingBox(CdnBox3D& box) const {
  return CompactBox(*this, box, [](const CsgObjGroup& g, int t) { return g.selection.count(t) != 0; });
}

void CsgCompactMesh::ClearSelection() {
  for (auto& g : model.groups)
    g->selection.clear();
}

void CsgCompactMesh::SelectInRect(CsgDrawContext* ctx, const CsgPickRect& rect, bool add, bool remove) {
  SelectTriangles(ctx, &rect, nullptr, add, remove);
}

void CsgCompactMesh::SelectInPolygon(CsgDrawContext* ctx, const std::vector<CdnVect2<double>>& polygon, bool add,
                                     bool remove) {
  SelectTriangles(ctx, nullptr, &polygon, add, remove);
}

// Common path of the rectangle, polygon and click selection; the caller passes either a rectangle
// or a polygon. A polygon is first reduced to its bounding rectangle, which discards most
// triangles by the side planes before the costlier polygon test. The vertices are classified once
// in a first loop, and the loop over the groups then works from those tables alone.
void CsgCompactMesh::SelectTriangles(CsgDrawContext* ctx, const CsgPickRect* rectIn,
                                     const std::vector<CdnVect2<double>>* polygon, bool add, bool remove) {
  if (!ctx || !ctx->GetCamera() || model.vertices.empty()) return;
  CsgPickRect rect;
  if (rectIn) {
    rect = *rectIn;
  } else {
    if (!polygon || polygon->empty()) return;
    // The top is the largest y, because viewport y grows upwards here, as in `screenOf` below.
    double l = (*polygon)[0].x, r = l, b = (*polygon)[0].y, t = b;
    for (const auto& p : *polygon) {
      l = std::min(l, p.x), r = std::max(r, p.x), b = std::min(b, p.y), t = std::max(t, p.y);
    }
    rect = {int(l), int(t), int(r), int(b)};
  }
  // A rectangle without extent is a click, which looks for the nearest triangle under one point
  // instead of all those in an area.
  const bool pickMode = rect.left == rect.right && rect.top == rect.bottom;
  CsgCamera* camera = ctx->GetCamera();
  // P is the camera's origin in world space and V its viewing direction, the camera's own -z axis.
  // A point w lies in front when (w - P) · V is positive.
  const Vec P = camera->PointToWorld({0, 0, 0});
  const Vec V = camera->DirectionToWorld({0, 0, -1});

  // Side planes through the rays of the corners (0 left-top, 1 right-top,
  // 2 right-bottom, 3 left-bottom), in opposite pairs.
  const int cx[4] = {rect.left, rect.right, rect.right, rect.left};
  const int cy[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
  CsgPickRay rays[4];
  Vec origins[4];
  for (int i = 0; i < 4; ++i) {
    rays[i] = ctx->GetPickRay(double(cx[i]), double(cy[i]));
    // The ray origins are homogeneous, so they are divided by their fourth component before being
    // subtracted from each other.
    origins[i] = {rays[i].origin[0] / rays[i].origin[3], rays[i].origin[1] / rays[i].origin[3],
                  rays[i].origin[2] / rays[i].origin[3]};
  }
  CdnMatrix44 planes;
  const int pairs[4][2] = {{0, 1}, {3, 2}, {0, 3}, {1, 2}};
  double* rows = planes.Data();
  for (int k = 0; k < 4; ++k) {
    const int a = pairs[k][0], b = pairs[k][1];
    // Each plane contains the line between two corner origins and the direction of the first
    // corner's ray. The pairs list both opposite sides in the same sense, top 0-1 with bottom 3-2
    // and left 0-3 with right 1-2, so their normals point roughly the same way. Reversing one pair
    // would turn the sign test on the products below around.
    const Vec n = CompactCross(origins[b] - origins[a], rays[a].direction);
    rows[k * 4 + 0] = n.x, rows[k * 4 + 1] = n.y, rows[k * 4 + 2] = n.z;
    rows[k * 4 + 3] = -CompactDot(n, origins[a]);
  }
  // For a click all four corners coincide, so the first ray stands for the clicked point.
  const double pickLine[6] = {P.x, P.y, P.z, rays[0].direction.x, rays[0].direction.y, rays[0].direction.z};
  const CdnVect2<double> click(rect.left, rect.top);

  // Every vertex is transformed once: world position, viewport position,
  // in front of the camera, outside the selection planes. World to NDC is
  // the node's world matrix, the camera's inverse and the projection (GL
  // element order is the row-vector matrix).
  const CdnMatrix44 world = GetWorldMatrix();
  CdnMatrix44 projection;
  const std::array<double, 16> gl = camera->GetProjectionMatrix();
  std::copy(gl.begin(), gl.end(), projection.Data());
  const CdnMatrix44 toNdc = camera->GetWorldInverse() * projection;
  const double width = ctx->GetViewportWidth(), height = ctx->GetViewportHeight();
  const std::size_t n = std::size_t(model.vertexCount);
  std::vector<Vec> worldOf(n);
  std::vector<CdnVect2<double>> screenOf(n);
  std::vector<std::uint8_t> frontOf(n), outsideOf(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float* v = &model.vertices[i * 3];
    double h[4] = {v[0], v[1], v[2], 1.0};
    world.Transform(h);
    const Vec w(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
    worldOf[i] = w;
    frontOf[i] = CompactDot(w - P, V) > 0;
    double c[4] = {h[0], h[1], h[2], h[3]};
    toNdc.Transform(c);
    // A point in the camera's plane has a w near zero; 1 takes its place to keep the division
    // finite. The position is then meaningless, but triangles with such a corner are dropped by
    // the front test.
    if (std::fabs(c[3]) <= 1e-10) c[3] = 1;
    // NDC runs from -1 to 1, so it is shifted and scaled to pixels: with a width of 800, x = 0.5
    // becomes 1.5 * 800 * 0.5 = 600. NDC y points up, so y counts from the bottom edge, and the
    // rectangle, the polygon and the click must use the same sense.
    screenOf[i] = {(c[0] / c[3] + 1) * width * 0.5, (c[1] / c[3] + 1) * height * 0.5};
    if (!pickMode) {
      double e[4] = {h[0], h[1], h[2], h[3]};
      planes.TransformColumn(e);
      // The four values are scaled signed distances to the planes in pair order. Between two
      // opposite planes the signs differ, beyond either they agree: 2 and -3 give -6, inside; 5
      // and 1 give 5, outside. A point on a plane gives zero and counts as inside.
      outsideOf[i] = e[0] * e[1] > 0 || e[2] * e[3] > 0 || !frontOf[i];
    }
  }

  for (auto& g : model.groups) {
    std::set<std::int32_t> chosen;
    // Both start afresh for each group, so a click takes the nearest hit of every group, not one
    // for the whole model.
    double bestDistance = 0;
    std::int32_t best = -1;
    for (int i = 0; i < g->triangleCount; ++i) {
      const std::int32_t* tri = &g->triangles[std::size_t(i) * 3];
      const std::size_t a = std::size_t(tri[0]), b = std::size_t(tri[1]), c = std::size_t(tri[2]);
      // One corner inside is enough to keep the triangle. One whose three corners are all outside
      // is skipped, even when its area covers the rectangle.
      if (!pickMode && outsideOf[a] && outsideOf[b] && outsideOf[c]) continue;
      // A corner behind the camera projects to a mirrored place on the screen, so a triangle with
      // such a corner is never chosen.
      if (!frontOf[a] || !frontOf[b] || !frontOf[c]) continue;
      if (pickMode) {
        const double flat[6] = {screenOf[a].x, screenOf[a].y, screenOf[b].x,
                                screenOf[b].y, screenOf[c].x, screenOf[c].y};
        int flags = 0;
        if (!PointInTriangle2D(flat, click, &flags)) continue;
        // The screen test only tells that the click falls on the triangle. Its distance comes from
        // cutting the pick line with the triangle's world plane, (n, -n · a).
        const Vec nrm = CompactCross(worldOf[b] - worldOf[a], worldOf[c] - worldOf[a]);
        const double plane[4] = {nrm.x, nrm.y, nrm.z, -CompactDot(nrm, worldOf[a])};
        double hit[3];
        if (!IntersectLinePlane(plane, pickLine, hit)) continue;
        const Vec d(hit[0] - P.x, hit[1] - P.y, hit[2] - P.z);
        const double distance = std::sqrt(CompactDot(d, d));
        if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
        continue;
      }
      if (polygon && !CompactPointInPolygon(*polygon, screenOf[a]) && !CompactPointInPolygon(*polygon, screenOf[b]) &&
          !CompactPointInPolygon(*polygon, screenOf[c]))
        continue;
      // Triangles are visited in ascending order, so the end of the set is the right place and the
      // hint makes each insertion cheap.
      chosen.insert(chosen.end(), i);
    }
    if (pickMode && best >= 0) chosen.insert(best);
    // Adding wins when both flags are set. With neither flag the result replaces the group's
    // selection, so a click or an area that hits nothing clears it.
    if (add) {
      g->selection.insert(chosen.begin(), chosen.end());
    } else if (remove) {
      for (std::int32_t i : chosen)
        g->selection.erase(i);
    } else {
      g->selection = std::move(chosen);
    }
  }
}

void CsgCompactMesh::MarkEdited() {
  // The signature holds addresses and counts, not contents, so a change inside the arrays would
  // otherwise go unseen. An empty signature matches no real one, which has at least eleven
  // entries.
  meshBufferSignature.clear();  // refilled at the next draw
  if (firstEdit) {
    CsgUpdateMeshFirstNotifier notifier;
    CdnPublisher::Publish(&notifier);
    firstEdit = 0;
  }
  model.modified = 1;
}

bool CsgCompactMesh::DeleteSelectedTriangles() {
  // Drawing is held off while the index lists are being changed.
  model.ready = 0;
  bool removed = false;
  for (auto& g : model.groups) {
    // A deleted triangle is overwritten by the group's last one, so the numbers must be taken from
    // high to low. With five triangles and {1, 4} selected, 4 is dropped first, then 3 moves into
    // place 1, leaving three. From low to high, 4 would move into place 1, the count would fall to
    // 4, and number 4 would be skipped as out of range, surviving in place 1.
    for (auto it = g->selection.rbegin(); it != g->selection.rend(); ++it) {
      const std::int32_t i = *it;
      if (i < 0 || i >= g->triangleCount) continue;
      const std::int32_t last = g->triangleCount - 1;
      for (int k = 0; k < 3; ++k)
        g->triangles[std::size_t(i) * 3 + k] = g->triangles[std::size_t(last) * 3 + k];
      --g->triangleCount;
      removed = true;
    }
    // The order of the triangles has changed, so the old numbers no longer mean anything.
    g->selection.clear();
    g->triangles.resize(std::size_t(g->triangleCount) * 3);
  }
  if (removed) CompactVertices();
  model.ready = 1;
  if (!removed) return false;
  MarkEdited();
  return true;
}

// Drops the vertices that no triangle uses and renumbers the rest in their old order. Normals and
// texture coordinates are addressed by the same index as the vertices, so all three arrays are
// moved together. Every index in the groups must lie within the vertex count.
void CsgCompactMesh::CompactVertices() {
  model.ready = 0;
  // -1 marks an unused vertex and 0 a used one; the used ones are then numbered in turn. With five
  // vertices of which 0, 2 and 4 are used, the table ends as 0, -1, 1, -1, 2.
  std::vector<std::int32_t> newIndex(std::size_t(model.vertexCount), -1);
  for (const auto& g : model.groups)
    for (int t = 0; t < g->triangleCount * 3; ++t)
      newIndex[std::size_t(g->triangles[std::size_t(t)])] = 0;
  std::int32_t next = 0;
  for (std::int32_t& n : newIndex)
    if (n == 0) n = next++;
  for (auto& g : model.groups)
    for (int t = 0; t < g->triangleCount * 3; ++t)
      g->triangles[std::size_t(t)] = newIndex[std::size_t(g->triangles[std::size_t(t)])];
  std::vector<float> v(std::size_t(next) * 3), n, uv;
  const bool hasNormals = model.normalCount > 0, hasUV = model.texCoordCount > 0;
  if (hasNormals) n.resize(std::size_t(next) * 3);
  if (hasUV) uv.resize(std::size_t(next) * 2);
  for (std::size_t old = 0; old < newIndex.size(); ++old) {
    const std::int32_t ni = newIndex[old];
    if (ni < 0) continue;
    for (int k = 0; k < 3; ++k)
      v[std::size_t(ni) * 3 + k] = model.vertices[old * 3 + k];
    // Arrays may be shorter than the vertex list; vertices beyond their old count keep the zeros
    // from the resize.
    if (hasNormals && old < std::size_t(model.normalCount))
      for (int k = 0; k < 3; ++k)
        n[std::size_t(ni) * 3 + k] = model.normals[old * 3 + k];
    if (hasUV && old < std::size_t(model.texCoordCount))
      for (int k = 0; k < 2; ++k)
        uv[std::size_t(ni) * 2 + k] = model.texCoords[old * 2 + k];
  }
  model.vertices = std::move(v);
  model.normals = std::move(n);
  model.texCoords = std::move(uv);
  // Only the arrays that exist get the new count.
  model.vertexCount = next;
  model.normalCount = hasNormals ? next : 0;
  model.texCoordCount = hasUV ? next : 0;
  // Ready again before the first-edit notice: its box runs a modal loop in
  // which the views go on drawing the model.
  model.ready = 1;
  MarkEdited();
}

bool CsgCompactMesh::ExportObj(const CdnString& path, bool writeMtlAndTextures, bool writeObj) {
  return Export(path, writeMtlAndTextures, writeObj, false, false);
}

bool CsgCompactMesh::ExportObjMerged(const CdnString& path, bool writeMtlAndTextures, bool writeObj, bool writeGroups) {
  return Export(path, writeMtlAndTextures, writeObj, true, writeGroups);
}

// The name prefix and the modified flag are changed for the duration of the saves and put back
// whichever of them fails. Each save is called before its result is combined with `ok`, so a
// failed OBJ file does not stop the material library from being written.
bool CsgCompactMesh::Export(const CdnString& path, bool writeMtlAndTextures, bool writeObj, bool merged,
                            bool writeGroups) {
  CdnString drive, folder, title, extension;
  SplitPath(path, &drive, &folder, &title, &extension);
  // The prefix comes from the file's title with blanks replaced: "my scan.obj" gives "my_scan_".
  std::string prefix = title.ToUtf8();
  std::replace(prefix.begin(), prefix.end(), ' ', '_');
  prefix += "_";
  const CdnMatrix44 world = GetWorldMatrix().Transposed();
  const std::uint8_t wasModified = model.modified;
  model.modified = 1;
  model.SetNamePrefix(prefix);
  bool ok = true;
  const std::string objPath = CdnFsPath(path);
  if (writeObj)
    ok = (merged ? model.saveObjMerged(objPath, &world, writeGroups) : model.saveObj(objPath, &world)) && ok;
  if (writeMtlAndTextures && model.hasMaterialLibrary) {
    // The library goes into the folder of the OBJ path, under the name the model gives for it
    // while the prefix is set.
    const CdnString mtl = JoinPath(drive + folder, CdnString::FromUtf8(model.WrittenLibraryName()));
    ok = model.saveMat(CdnFsPath(mtl), true, writeObj, 0) && ok;
  }
  model.SetNamePrefix(std::string());
  model.modified = wasModified;
  return ok;
}

// ---- Drawing

void CsgCompactMesh::Draw(CsgDrawContext*, CsgMaterial*) {}

// With an element buffer bound, GL reads the last argument of glDrawElements as a byte offset into
// it, otherwise as a client address. `meshBuffersBound` must therefore match the actual binding.
void CsgCompactMesh::DrawGroup(const CsgObjGroup& group, std::size_t groupIndex) const {
  if (group.triangleCount <= 0) return;
  if (meshBuffersBound)
    glDrawElements(GL_TRIANGLES, group.triangleCount * 3, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(groupIndexOffsets[groupIndex]));
  else
    glDrawElements(GL_TRIANGLES, group.triangleCount * 3, GL_UNSIGNED_INT, group.triangles.data());
}

std::vector<std::uintptr_t> CsgCompactMesh::MeshBufferSignature() const {
  const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::vector<std::uintptr_t> signature = {address(model.vertices.data()),
                                           model.vertices.size(),
                                           std::uintptr_t(model.vertexCount),
                                           address(model.texCoords.data()),
                                           model.texCoords.size(),
                                           std::uintptr_t(model.texCoordCount),
                                           address(model.normals.data()),
                                           model.normals.size(),
                                           std::uintptr_t(model.normalCount),
                                           model.groups.size(),
                                           modelLoads};
  for (const auto& g : model.groups)
    signature.insert(signature.end(),
                     {address(g.get()), address(g->triangles.data()), std::uintptr_t(g->triangleCount)});
  return signature;
}

// Binds both buffers, fills them if the signature has changed, and sets the array pointers. On
// true the buffers stay bound until UnbindMeshBuffers; on false, without a current context, the
// caller sets client pointers instead. The client states are left to the caller.
bool CsgCompactMesh::BindMeshBuffers(bool hasUV, bool hasNormals) {
  meshBuffersBound = false;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  QOpenGLFunctions* gl = context->functions();
  if (meshBufferGroup != context->shareGroup()) {
    // Buffers of another context group cannot be used (nor deleted) here.
    meshBuffers[0] = meshBuffers[1] = 0;
    meshBufferSignature.clear();
    meshBufferGroup = context->shareGroup();
  }
  std::vector<std::uintptr_t> signature = MeshBufferSignature();
  // The two names are created and dropped together, so testing the first is enough.
  if (!meshBuffers[0]) gl->glGenBuffers(2, meshBuffers);
  gl->glBindBuffer(GL_ARRAY_BUFFER, meshBuffers[0]);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshBuffers[1]);
  if (signature != meshBufferSignature) {
    const std::size_t vertexBytes = model.vertices.size() * sizeof(float);
    const std::size_t uvBytes = model.texCoords.size() * sizeof(float);
    const std::size_t normalBytes = model.normals.size() * sizeof(float);
    // One buffer holds all positions, then all texture coordinates, then all normals. Four
    // vertices with both take 48, 32 and 48 bytes, so the offsets are 48 and 80 and the total is
    // 128.
    texCoordOffset = vertexBytes;
    normalOffset = vertexBytes + uvBytes;
    gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes + uvBytes + normalBytes), nullptr, GL_STATIC_DRAW);
    gl->glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertexBytes), model.vertices.data());
    if (uvBytes)
      gl->glBufferSubData(GL_ARRAY_BUFFER, GLintptr(texCoordOffset), GLsizeiptr(uvBytes), model.texCoords.data());
    if (normalBytes)
      gl->glBufferSubData(GL_ARRAY_BUFFER, GLintptr(normalOffset), GLsizeiptr(normalBytes), model.normals.data());
    groupIndexOffsets.clear();
    std::size_t indexBytes = 0;
    for (const auto& g : model.groups) {
      // Every group gets an entry, empty ones too, so that the offsets share the index of
      // `model.groups`. Groups of two and three triangles start at bytes 0 and 24, and the buffer
      // takes 60.
      groupIndexOffsets.push_back(indexBytes);
      indexBytes += std::size_t(std::max(g->triangleCount, 0)) * 3 * sizeof(std::int32_t);
    }
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexBytes), nullptr, GL_STATIC_DRAW);
    for (std::size_t i = 0; i < model.groups.size(); ++i)
      if (const CsgObjGroup& g = *model.groups[i]; g.triangleCount > 0)
        gl->glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(groupIndexOffsets[i]),
                            GLsizeiptr(std::size_t(g.triangleCount) * 3 * sizeof(std::int32_t)), g.triangles.data());
    meshBufferSignature = std::move(signature);
  }
  // The pointers are byte offsets here and refer to the buffer bound at the time of the call, so
  // this must follow the binding and is repeated on each draw, whether or not the data was
  // refilled.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  if (hasUV) glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(texCoordOffset));
  if (hasNormals) glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(normalOffset));
  meshBuffersBound = true;
  return true;
}

// A buffer left bound would make later drawing from client memory read its addresses as offsets.
void CsgCompactMesh::UnbindMeshBuffers() const {
  if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
    context->functions()->glBindBuffer(GL_ARRAY_BUFFER, 0);
    context->functions()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

void CsgCompactMesh::ReleaseMeshBuffers() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  // The names are valid only within the share group that created them. In any other case they are
  // just forgotten, and the next bind creates new ones.
  if (meshBuffers[0] && context && context->shareGroup() == meshBufferGroup)
    context->functions()->glDeleteBuffers(2, meshBuffers);
  meshBuffers[0] = meshBuffers[1] = 0;
  meshBufferSignature.clear();
}

void CsgCompactMesh::DrawContents(CsgDrawContext* ctx, CsgMaterial*) {
  if (!model.ready || !ctx->GetDraw3dObjects() || GetTriangleCount() == 0 || model.vertices.empty()) return;
  if (model.texturesPending) {
    texturesAvailable = 1;
    // Cleared before loading, so a failure is not tried again on every draw; `texturesAvailable`
    // then stays 0 and the mesh is drawn untextured.
    model.texturesPending = 0;
    LowerTextureSizeLimit(CdnOpenGLExtention::Instance().GetMaxTextureSize());
    if (!LoadTextures()) texturesAvailable = 0;
  }
  if (!texturesAvailable) glDisable(GL_TEXTURE_2D);
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT);
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  // One index addresses all arrays, so texture coordinates and normals are used only when there is
  // exactly one per vertex.
  const bool hasUV = model.texCoordCount == model.vertexCount && model.texCoordCount > 0;
  const bool hasNormals = model.normalCount == model.vertexCount && model.normalCount > 0;
  if (!BindMeshBuffers(hasUV, hasNormals)) {
    glVertexPointer(3, GL_FLOAT, 0, model.vertices.data());
    if (hasUV) glTexCoordPointer(2, GL_FLOAT, 0, model.texCoords.data());
    if (hasNormals) glNormalPointer(GL_FLOAT, 0, model.normals.data());
  }
  if (hasUV) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
  }
  if (hasNormals) glEnableClientState(GL_NORMAL_ARRAY);
  // Mode 0 is the wire-frame mode. Without textures the mesh falls back to lines in the other
  // modes as well, except for a draft, which is filled below.
  if (ctx->GetDrawingMode() != 0 && texturesAvailable) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(ctx->GetMeshThickness());
    glDisable(GL_LINE_SMOOTH);
  }
  glEnable(GL_DEPTH_TEST);
  // The option's sense is reversed for this node: off hides back faces.
  if (!ctx->GetBackFaceCulling())
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  // The setting is a percentage: 50 gives an alpha of 0.5 with blending, 100 is drawn opaque.
  const float blend = ctx->GetMeshesBlend() / 100.0f;
  if (blend < 0.99f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, blend);
  } else {
    glDisable(GL_BLEND);
  }
  const bool draft = IsDraft() && ctx->GetDraftMeshDisplay();
  // The wire-frame mode draws a draft's edges alone too: its faces are
  // filled (half seen) only in the modes that draw faces.
  if (draft && ctx->GetDrawingMode() != 0) {
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 0.5f * blend);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  auto textureOf = [&](const CsgObjGroup& g) -> CsgFileTexture* {
    auto it = textures.find(g.materialIndex);
    return it == textures.end() ? nullptr : it->second;
  };
  // A group without a texture (also a model whose MTL names none, or whose
  // texture file could not be read) is drawn grey rather than left out or
  // drawn with the texture of the group before it.
  auto drawPass = [&](bool grey) {
    // Draws every group, textured where possible. With `grey` the untextured groups become
    // half-transparent grey faces; without it, as in the wire pass, they keep the colour already
    // set. The texture state is set anew for each group, because the group before may have
    // switched it off.
    for (std::size_t index = 0; index < model.groups.size(); ++index) {
      const auto& g = model.groups[index];
      CsgFileTexture* texture = textureOf(*g);
      if (texture && texture->GetImage() && texturesAvailable == 1 && hasUV) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
        texture->Bind(ctx, GL_CLAMP, GL_LINEAR);
        DrawGroup(*g, index);
        continue;
      }
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_TEXTURE_2D);
      if (!grey) {
        DrawGroup(*g, index);
        continue;
      }
      // The grey needs blending whatever the mesh's own setting, so the state is noted first and
      // brought back for the next group.
      const bool blending = glIsEnabled(GL_BLEND);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0.5f, 0.5f, 0.5f, 0.5f * blend);
      DrawGroup(*g, index);
      if (blending) {
        glColor4f(1, 1, 1, blend);
      } else {
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
      }
      glEnable(GL_TEXTURE_2D);
    }
  };
  if (ctx->GetDrawingMode() == 0 && texturesAvailable) {
    // The wire-frame mode draws the edges alone, untextured: textured lines
    // cover a dense mesh as its faces do. A draft's wire is in its own
    // colour, any other in the wire-frame colour.
    CdnColor wire;
    CsgDrawContext::GetWireframeColor(wire);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    if (draft)
      glColor4f(0, 0, 1, blend);
    else
      glColor4f(wire.red / 255.0f, wire.green / 255.0f, wire.blue / 255.0f, blend);
    for (std::size_t index = 0; index < model.groups.size(); ++index)
      DrawGroup(*model.groups[index], index);
    glColor4f(1, 1, 1, 1);
  } else {
    drawPass(true);
  }
  glDisable(GL_TEXTURE_2D);

  // The wire only in the textured + wire mode (a draft's in its own colour):
  // the textured mode draws the faces alone, a draft's too.
  if (texturesAvailable && ctx->GetDrawingMode() == 3) {
    if (ctx->GetAntiAliasing()) {
      glEnable(GL_LINE_SMOOTH);
      glEnable(GL_POINT_SMOOTH);
    } else {
      glDisable(GL_LINE_SMOOTH);
      glDisable(GL_POINT_SMOOTH);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    float width = ctx->GetMeshThickness();
    if (draft) {
      glColor4f(0, 0, 1, blend);
    } else {
      glColor4f(0.9f, 0.9f, 0.9f, 1);
      width *= 1.5f;
    }
    glLineWidth(width);
    drawPass(false);
  }

  // Selected triangles are shown from both sides. No polygon mode is set for them, so they take
  // that of the last pass: with textures available, lines in modes 0 and 3 and filled faces in the
  // others.
  glDisable(GL_CULL_FACE);
  CdnColor selected;
  CsgDrawContext::GetSelectedColor(selected);
  if (ctx->GetPort()) {
    // The port takes the bytes in the order blue, green, red, unlike the direct GL call.
    const std::uint8_t bgr[3] = {selected.blue, selected.green, selected.red};
    ctx->GetPort()->SetDrawColourBytes(bgr);
  } else {
    glColor3ub(selected.red, selected.green, selected.blue);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  // The selection's indices come from the client: only the vertices stay in
  // the buffer.
  if (meshBuffersBound && QOpenGLContext::currentContext())
    QOpenGLContext::currentContext()->functions()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // The selected triangles of a group in ascending order: one call for all
  // of them (the same primitives in the same order as one call each).
  std::vector<std::int32_t> batch;
  for (const auto& g : model.groups) {
    if (!s_batchedSelectionPass) {
      for (std::int32_t t : g->selection)
        if (t >= 0 && t < g->triangleCount)
          glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, &g->triangles[std::size_t(t) * 3]);
      continue;
    }
    // The list is emptied but keeps its memory from group to group. Numbers outside the group's
    // triangle count are skipped, as they would read past the index list.
    batch.clear();
    batch.reserve(g->selection.size() * 3);
    for (std::int32_t t : g->selection)
      if (t >= 0 && t < g->triangleCount)
        batch.insert(batch.end(), &g->triangles[std::size_t(t) * 3], &g->triangles[std::size_t(t) * 3] + 3);
    if (!batch.empty()) glDrawElements(GL_TRIANGLES, GLsizei(batch.size()), GL_UNSIGNED_INT, batch.data());
  }

  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDisable(GL_BLEND);
  // glPushAttrib saves neither the client array states nor, with the bits given above, the polygon
  // mode, so these are put back by hand before the pop.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (meshBuffersBound) UnbindMeshBuffers();
  // Reset so that a draw without buffers cannot take the stored offsets for valid ones.
  meshBuffersBound = false;
  glDisable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPopAttrib();
}

}  // namespace scenegraph
}  // namespace zp
