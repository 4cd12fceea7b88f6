// Triangulation of meshes and node geometry replacement.

#include "interchange/geometry/convert/KFbxGeometryConversion.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerCurveCopyHook.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"
#include "interchange/geometry/tessellation/KFbxStripOrder.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// Tie threshold for ConvProjectPolygon. Two normal components that differ by no more than this
// count as equal, and a component no larger than this has no usable sign. It is meant for
// components scaled to at most 1, so the normal is divided by its length before the comparisons.
constexpr double kConvEpsilon = 2.220446049250313e-16;

// The array an element's values live in for its reference mode, or null.
KFbxLayerElementArray* ConvValueArray(KFbxLayerElement* element) {
  // Both indexed modes answer the index array, so code that goes through here repeats indices per
  // triangle and leaves the direct values they point at as they are. Null tells callers to skip
  // the element.
  switch (element->GetReferenceMode()) {
    case KFbxLayerElement::eDirect: return &element->GetDirectArray();
    case KFbxLayerElement::eIndex:
    case KFbxLayerElement::eIndexToDirect: return &element->GetIndexArray();
    default: return nullptr;
  }
}

// Copies one value (read as zero outside the source) in the target's own type.
void ConvCopyValue(KFbxLayerElementArray& to, int toIndex, KFbxLayerElementArray& from, int fromIndex) {
  // The buffer bounds what can be carried: one element value has to fit in 64 bytes. It is cleared
  // first so that a read that delivers nothing, such as from index -1, stores zeros and not stack
  // contents.
  alignas(16) unsigned char value[64];
  std::memset(value, 0, sizeof value);
  from.GetAt(fromIndex, value);
  to.SetAt(toIndex, value, to.GetType());
}

// Every element kind carried over to triangles, in layer order of kinds.
template <class Visit> void ConvForEachTriangleElement(KFbxLayer* layer, Visit&& visit) {
  // Missing elements are passed on as null, so a visitor has to test for it. Those nulls keep the
  // visits positional: the nth visit is the same kind on any layer, which ConvElementPairs needs
  // to match two layers by index.
  visit(layer->GetNormals());
  visit(layer->GetBinormals());
  visit(layer->GetTangents());
  visit(layer->GetMaterials());
  visit(layer->GetPolygonGroups());
  visit(layer->GetVertexColors());
  visit(layer->GetSmoothing());
  for (int channel = KFbxLayerElement::eDiffuseTextures; channel <= KFbxLayerElement::eVectorDisplacementTextures;
       ++channel) {
    visit(layer->GetTextures(channel));
    visit(layer->GetUVs(channel));
  }
}

// The value arrays of the elements of the same kind in layer k of both
// meshes, both present, with the target's mapping.
struct ConvElementPair {
  KFbxLayerElementArray* to;
  KFbxLayerElementArray* from;
  int mapping;
};

// Only elements mapped by polygon corner or by polygon are paired, as their entries are numbered
// by what triangulation changes. The mapping is read from the target alone, so both meshes must
// agree on it, as they do when the target was copied from the source. The pairs hold plain
// pointers and are valid only while both meshes keep these elements.
std::vector<ConvElementPair> ConvElementPairs(KFbxMesh* target, KFbxMesh* source) {
  std::vector<ConvElementPair> pairs;
  const int layers =
      target->GetLayerCount() < source->GetLayerCount() ? target->GetLayerCount() : source->GetLayerCount();
  std::vector<KFbxLayerElement*> targets, sources;
  for (int k = 0; k < layers; ++k) {
    KFbxLayer* to = target->GetLayer(k);
    KFbxLayer* from = source->GetLayer(k);
    if (!to || !from) continue;
    targets.clear();
    sources.clear();
    ConvForEachTriangleElement(to, [&](KFbxLayerElement* e) { targets.push_back(e); });
    ConvForEachTriangleElement(from, [&](KFbxLayerElement* e) { sources.push_back(e); });
    // Both lists have the same length because null elements were pushed too, so index e is the
    // same kind in both.
    for (size_t e = 0; e < targets.size(); ++e) {
      if (!targets[e] || !sources[e]) continue;
      KFbxLayerElementArray* toValues = ConvValueArray(targets[e]);
      KFbxLayerElementArray* fromValues = ConvValueArray(sources[e]);
      const int mapping = targets[e]->GetMappingMode();
      if (toValues && fromValues &&
          (mapping == KFbxLayerElement::eByPolygonVertex || mapping == KFbxLayerElement::eByPolygon))
        pairs.push_back({toValues, fromValues, mapping});
    }
  }
  return pairs;
}

// Newell normal, dominant axis and projection of one polygon to 2D.
void ConvProjectPolygon(const std::vector<KFbxVector4>& p, KFbxTess::KFbxTypedArray& out) {
  // Sums one term per side, with the modulo closing the loop from the last corner to the first.
  // For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) the nz terms are 0, 0, 2, 0, which gives the
  // normal (0, 0, 1) after scaling, so a counterclockwise square in xy points along +z.
  const int n = int(p.size());
  double nx = 0, ny = 0, nz = 0;
  for (int j = 0; j < n; ++j) {
    const KFbxVector4& a = p[size_t(j)];
    const KFbxVector4& b = p[size_t((j + 1) % n)];
    nx += (a[1] - b[1]) * (a[2] + b[2]);
    ny += (a[2] - b[2]) * (a[0] + b[0]);
    nz += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A polygon without area, such as one with its corners on a line, can have a zero normal. It
  // skips the division, falls through to axis y below and keeps code 2.
  if (length > 0) {
    nx /= length;
    ny /= length;
    nz /= length;
  }
  const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  const double e = kConvEpsilon;
  char axis;
  // The first three tests want a clear winner, and the rest settle ties in a fixed way: z and x
  // tied gives z, x and y tied gives x, y and z tied or all three equal gives y. A normal of
  // (0.707, 0, 0.707) therefore projects along z.
  if (az - ay > e && az - ax > e)
    axis = 'z';
  else if (ay - ax > e && ay - az > e)
    axis = 'y';
  else if (ax - ay > e && ax - az > e)
    axis = 'x';
  else if (az - ay > e)
    axis = 'z';
  else if (ax - az > e)
    axis = 'x';
  else
    axis = 'y';
  // The sign of the dominant component picks between two projections that mirror each other. The
  // mirroring keeps the 2D contour counterclockwise whichever way the polygon faces: a normal
  // along +z uses (x, y), one along -z uses (x, -y). Triangles found in 2D then keep the winding
  // of the source polygon.
  int code = 2;
  if (nz > e && axis == 'z')
    code = 0;
  else if (-nz > e && axis == 'z')
    code = 1;
  else if (ny > e && axis == 'y')
    code = 2;
  else if (-ny > e && axis == 'y')
    code = 3;
  else if (nx > e && axis == 'x')
    code = 4;
  else if (-nx > e && axis == 'x')
    code = 5;
  out.Clear();
  for (const KFbxVector4& q : p) {
    KFbxTess::KFbxGeoVec2 v;
    switch (code) {
      case 0: v = {q[0], q[1]}; break;
      case 1: v = {q[0], -q[1]}; break;
      case 2: v = {-q[0], q[2]}; break;
      case 3: v = {q[0], q[2]}; break;
      case 4: v = {q[1], q[2]}; break;
      default: v = {-q[1], q[2]}; break;
    }
    out.PushBack(&v);
  }
}

// Material index of every source polygon (-1 unless layer 0 maps materials by polygon).
std::vector<int> ConvPolygonMaterials(KFbxMesh* source) {
  // An index array shorter than the polygon count leaves the remaining polygons at -1, and indices
  // past the last polygon are ignored.
  std::vector<int> materials(size_t(source->GetPolygonCount()), -1);
  KFbxLayer* layer = source->GetLayer(0);
  KFbxLayerElementArray* indices = nullptr;
  if (layer && layer->GetMaterials() && layer->GetMaterials()->GetMappingMode() == KFbxLayerElement::eByPolygon &&
      source->GetMaterialIndexArray(&indices) && indices) {
    const int count = indices->GetCount();
    for (int i = 0; i < int(materials.size()) && i < count; ++i)
      materials[size_t(i)] = indices->GetIntAt(i);
  }
  return materials;
}

}  // namespace

// ---- material reference modes ----

KFbxLayerElement* KFbxGeometryConversion::MaterialsDirectToIndexed(KFbxMesh* mesh) {
  if (!mesh) return nullptr;
  // Stops at the first layer with a direct material element and leaves later ones as they are.
  // With identity indices, splitting polygons has to repeat only integers: three quads with
  // indices 0, 1, 2 become six triangles with 0, 0, 1, 1, 2, 2, while the three direct entries
  // stay put.
  for (int k = 0; k < mesh->GetLayerCount(); ++k) {
    KFbxLayer* layer = mesh->GetLayer(k);
    KFbxLayerElement* element = layer ? layer->GetMaterials() : nullptr;
    if (!element || element->GetReferenceMode() != KFbxLayerElement::eDirect) continue;
    // One index per item the mapping counts, so that index i names direct entry i, just what
    // direct mode meant. An unlisted mapping gets an empty index array.
    int n = 0;
    switch (element->GetMappingMode()) {
      case KFbxLayerElement::eByControlPoint: n = mesh->GetControlPointsCount(); break;
      case KFbxLayerElement::eByPolygonVertex: n = mesh->GetPolygonVertexCount(); break;
      case KFbxLayerElement::eByPolygon: n = mesh->GetPolygonCount(); break;
      case KFbxLayerElement::eByEdge: n = mesh->GetEdgeCount(); break;
      case KFbxLayerElement::eAllSame: n = 1; break;
      default: n = 0; break;
    }
    element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    KFbxLayerElementArray& indices = element->GetIndexArray();
    indices.Clear();
    indices.Resize(n);
    for (int i = 0; i < n; ++i) {
      const int32_t value = i;
      indices.SetAt(i, &value, 10);
    }
    return element;
  }
  return nullptr;
}

// Undoes MaterialsDirectToIndexed, which left the direct array alone, so dropping the indices is
// enough. This is right only for identity indices; any other index array would lose its order
// here. Null is accepted because there may have been nothing to switch.
void KFbxGeometryConversion::MaterialsIndexedToDirect(KFbxLayerElement* element) {
  if (!element) return;
  element->GetIndexArray().Clear();
  element->SetReferenceMode(KFbxLayerElement::eDirect);
}

// ---- layer data carried over to triangles ----

void KFbxGeometryConversion::ResizeElementForTriangles(KFbxLayerElement* element, int cornerCount, int polygonCount,
                                                       bool empty) {
  // Mappings other than by corner and by polygon return untouched: control points are not
  // renumbered by the triangulation, so by-point data still fits. With index-to-direct elements
  // the new size applies to the indices, not to the direct values.
  if (!element) return;
  int size;
  if (element->GetMappingMode() == KFbxLayerElement::eByPolygonVertex)
    size = cornerCount;
  else if (element->GetMappingMode() == KFbxLayerElement::eByPolygon)
    size = polygonCount;
  else
    return;
  KFbxLayerElementArray* values = ConvValueArray(element);
  if (!values) return;
  if (empty) values->Clear();
  values->Resize(size);
}

// Has to run before the per-polygon copying, which stores at given indices and does not grow the
// arrays. Two quads, for example, need cornerCount 12 and polygonCount 4.
void KFbxGeometryConversion::PrepareElementsForTriangles(KFbxMesh* mesh, int cornerCount, int polygonCount,
                                                         bool empty) {
  for (int k = 0; k < mesh->GetLayerCount(); ++k)
    if (KFbxLayer* layer = mesh->GetLayer(k))
      ConvForEachTriangleElement(
          layer, [&](KFbxLayerElement* e) { ResizeElementForTriangles(e, cornerCount, polygonCount, empty); });
}

namespace {

// Layer data of polygon i (s: its first corner, n >= 3 corners) for its
// strip triangles; corners are positions within the polygon.
void ConvCopyKeepEdges(const std::vector<ConvElementPair>& pairs, int i, int s, int n, const int* corners, int cc,
                       int pc) {
  for (const ConvElementPair& pair : pairs) {
    if (pair.mapping == KFbxLayerElement::eByPolygonVertex) {
      // A triangle is copied corner for corner without reading corners, so callers may leave that
      // array unset for n == 3.
      if (n == 3) {
        for (int k = 0; k < 3; ++k)
          ConvCopyValue(*pair.to, cc + k, *pair.from, s + k);
      } else {
        for (int k = 0; k < 3 * (n - 2); ++k)
          ConvCopyValue(*pair.to, cc + k, *pair.from, s + corners[k]);
      }
    } else {
      // A polygon has one value, which is repeated for its n - 2 triangles: a pentagon's material
      // index is stored three times, from pc to pc + 2.
      for (int t = 0; t < n - 2; ++t)
        ConvCopyValue(*pair.to, pc + t, *pair.from, i);
    }
  }
}

// Layer data of polygon i for its triangles; corners are control points.
void ConvCopyTriangles(const std::vector<ConvElementPair>& pairs, KFbxMesh* source, int i, const int* corners, int cc,
                       int pc, int triangles) {
  const int s = source->PolygonStart(i);
  const int* vertices = source->PolygonVertexData();
  const int vertexCount = source->GetPolygonVertexCount();
  for (const ConvElementPair& pair : pairs) {
    if (pair.mapping == KFbxLayerElement::eByPolygonVertex) {
      // A single triangle takes the polygon's first three corners in order and needs no search.
      if (triangles < 2) {
        for (int k = 0; k < 3; ++k)
          ConvCopyValue(*pair.to, cc + k, *pair.from, s + k);
        continue;
      }
      for (int k = 0; k < 3 * triangles; ++k) {
        // The polygon's first corner at this control point.
        int v = -1;
        // The triples hold control points, not corners, so the corner is searched from the
        // polygon's start. If a polygon uses a control point twice, both uses get the values of
        // the first corner. A control point that is not found leaves v at -1, which stores a zero
        // value.
        for (int c = s; c < vertexCount; ++c)
          if (vertices[c] == corners[k]) {
            v = c;
            break;
          }
        ConvCopyValue(*pair.to, cc + k, *pair.from, v);
      }
    } else {
      const int count = triangles < 2 ? 1 : triangles;
      for (int t = 0; t < count; ++t)
        ConvCopyValue(*pair.to, pc + t, *pair.from, i);
    }
  }
}

}  // namespace

// Rebuilds the element pairs on each call, which is costly in a loop over polygons; the mesh
// builders below make them once and call ConvCopyKeepEdges directly. Polygons under three corners
// leave cc and pc unchanged, in step with their absence from the target. For n = 5, cc grows by 9
// and pc by 3.
void KFbxGeometryConversion::CopyTriangleLayerDataKeepEdges(KFbxMesh* target, KFbxMesh* source, int i,
                                                            const int* corners, int& cc, int& pc) {
  const int n = source->PolygonSize(i);
  if (n < 3) return;
  ConvCopyKeepEdges(ConvElementPairs(target, source), i, source->PolygonStart(i), n, corners, cc, pc);
  cc += 3 * n - 6;
  pc += n - 2;
}

// Here corners hold control points, unlike the polygon positions taken by
// CopyTriangleLayerDataKeepEdges, so the two arrays cannot be exchanged. The counters are passed
// by value because the number of triangles is the caller's knowledge.
void KFbxGeometryConversion::CopyTriangleLayerData(KFbxMesh* target, KFbxMesh* source, int i, const int* corners,
                                                   int cc, int pc, int triangles) {
  if (source->PolygonSize(i) < 3) return;
  ConvCopyTriangles(ConvElementPairs(target, source), source, i, corners, cc, pc, triangles);
}

// ---- triangulations ----

KFbxMesh* KFbxGeometryConversion::MakeTriangleMesh(KFbxMesh* source) {
  if (!source) return nullptr;
  // BeginTriangulation may redirect source to a temporary copy, so the caller's mesh is remembered
  // for EndTriangulation. Vertex and layer data must be read after that call.
  KFbxMesh* const original = source;
  KFbxLayerElement* switched = nullptr;
  KFbxMesh* result = BeginTriangulation(source, switched);

  const int polygons = source->GetPolygonCount();
  const int* vertices = source->PolygonVertexData();
  // Control-point triples of every polygon, and where each polygon's begin.
  std::vector<int> triangles;
  // The extra last entry lets a polygon's triangle count be the difference of two neighbours. A
  // triangle, a quad split in two and a two-corner polygon give 0, 1, 3, 3, so the last one counts
  // zero triangles.
  std::vector<int> firstTriangle(size_t(polygons) + 1, 0);
  triangles.reserve(size_t(source->GetPolygonVertexCount()) * 3);
  KFbxTess::KFbxPolygonTriangulator triangulator;
  KFbxTess::KFbxTypedArray points(&KFbxTess::kTypedArrayVec2), contour(&KFbxTess::kTypedArrayInt32),
      lengths(&KFbxTess::kTypedArrayInt32), out(&KFbxTess::kTypedArrayInt32);
  std::vector<KFbxVector4> positions;
  std::vector<int> strip;
  // The first pass only collects triangles. The layer arrays need their final size before values
  // are stored, and the total is known only once the geometric triangulation of the last polygon
  // is done.
  for (int i = 0; i < polygons; ++i) {
    firstTriangle[size_t(i)] = int(triangles.size() / 3);
    const int n = source->PolygonSize(i);
    const int s = source->PolygonStart(i);
    if (n < 3) continue;
    if (n == 3) {
      triangles.insert(triangles.end(), {vertices[s], vertices[s + 1], vertices[s + 2]});
      continue;
    }
    positions.clear();
    for (int k = 0; k < n; ++k)
      positions.push_back(source->ReadControlPoint(vertices[s + k]));
    ConvProjectPolygon(positions, points);
    contour.Clear();
    // The contour is closed by naming its first corner again, so its length is n + 1: a quad gives
    // 0, 1, 2, 3, 0. The indices are positions within the polygon and become control points when s
    // is added to look up vertices.
    for (int k = 0; k <= n; ++k)
      contour.PushBackWord(uint32_t(k % n));
    lengths.Clear();
    lengths.PushBackWord(uint32_t(n + 1));
    triangulator.Reset();
    if (triangulator.Triangulate(points, n, contour, lengths, true, out)) {
      for (int k = 0; k + 2 < out.Count(); k += 3)
        for (int j = 0; j < 3; ++j)
          triangles.push_back(vertices[s + out.Get<int32_t>(k + j)]);
    } else {
      // When the geometric search fails, the polygon still gets n - 2 triangles in strip order.
      // That order depends on the corner count alone, not on the shape.
      strip.resize(size_t(3 * (n - 2)));
      KFbxTess::StripTriangleOrder(strip.data(), n);
      for (int corner : strip)
        triangles.push_back(vertices[s + corner]);
    }
  }
  firstTriangle[size_t(polygons)] = int(triangles.size() / 3);

  const int total = int(triangles.size() / 3);
  // The result started as a full copy, so the old polygons go first while its layers and elements
  // stay. The source keeps its own polygons, which the loop below still reads.
  result->ClearPolygons();
  PrepareElementsForTriangles(result, 3 * total, total, true);
  const std::vector<int> materials = ConvPolygonMaterials(source);
  const std::vector<ConvElementPair> pairs = ConvElementPairs(result, source);
  int cc = 0, pc = 0;
  for (int i = 0; i < polygons; ++i) {
    const int first = firstTriangle[size_t(i)];
    const int count = firstTriangle[size_t(i) + 1] - first;
    for (int t = first; t < first + count; ++t) {
      result->BeginPolygon(materials[size_t(i)], -1, -1, false);
      for (int j = 0; j < 3; ++j)
        result->AddPolygon(triangles[size_t(3 * t + j)]);
      result->FinishPolygon();
    }
    if (source->PolygonSize(i) < 3) continue;
    // cc and pc are the first free corner and polygon entries in the target's arrays. They advance
    // by what was added to the result, so the stored values line up with the new triangles.
    ConvCopyTriangles(pairs, source, i, triangles.data() + 3 * first, cc, pc, count);
    cc += 3 * count;
    pc += count;
  }
  // The triangulation may choose diagonals freely, so old edge numbers mean nothing here and edges
  // are built anew. A source without edges gives a result for which none are built.
  if (source->GetEdgeCount() > 0) result->RebuildEdges();
  // Must come after the last use of vertices and pairs, since it may delete the mesh they point
  // into.
  EndTriangulation(original, source, switched);
  return result;
}

KFbxMesh* KFbxGeometryConversion::MakeTriangleMeshKeepEdges(KFbxMesh* source) {
  if (!source) return nullptr;
  KFbxMesh* const original = source;
  KFbxLayerElement* switched = nullptr;
  KFbxMesh* result = BeginTriangulation(source, switched);

  const int polygons = source->GetPolygonCount();
  int cornerTotal = 0, triangleTotal = 0;
  // Strip order yields exactly n - 2 triangles for n corners, so the totals are known without
  // triangulating. A triangle and a pentagon give 3 + 9 = 12 corners and 1 + 3 = 4 triangles.
  for (int i = 0; i < polygons; ++i) {
    const int n = source->PolygonSize(i);
    if (n < 3) continue;
    cornerTotal += 3 * n - 6;
    triangleTotal += n - 2;
  }
  result->ClearPolygons();
  PrepareElementsForTriangles(result, cornerTotal, triangleTotal, true);

  const int sourceEdges = source->GetEdgeCount();
  const bool withEdges = sourceEdges > 0;
  // Maps a source corner number to the result corner where the same side starts. Corners of
  // skipped polygons keep -1.
  std::vector<int> oldToNew(withEdges ? size_t(source->GetPolygonVertexCount()) : 0, -1);
  const std::vector<int> materials = ConvPolygonMaterials(source);
  const std::vector<ConvElementPair> pairs = ConvElementPairs(result, source);
  const int* vertices = source->PolygonVertexData();

  int fixed[512];
  std::vector<int> large;
  int cc = 0, pc = 0;
  for (int i = 0; i < polygons; ++i) {
    const int n = source->PolygonSize(i);
    const int s = source->PolygonStart(i);
    if (n < 3) continue;
    // E is the number the first corner of this polygon's triangles will have, so it must be read
    // before they are added.
    const int E = result->GetPolygonVertexCount();
    int* corners = fixed;
    // 3n - 6 reaches 512 at n = 173, where it is 513. Up to 172 corners (510 entries) fit the
    // stack array; larger polygons use the vector, which is kept between polygons for reuse.
    if (3 * n - 6 >= 512) {
      large.resize(size_t(3 * n - 6));
      corners = large.data();
    }
    if (n == 3) {
      corners[0] = 0;
      corners[1] = 1;
      corners[2] = 2;
    } else {
      KFbxTess::StripTriangleOrder(corners, n);
    }
    for (int t = 0; t < n - 2; ++t) {
      result->BeginPolygon(materials[size_t(i)], -1, -1, false);
      for (int j = 0; j < 3; ++j)
        result->AddPolygon(vertices[s + corners[3 * t + j]]);
      result->FinishPolygon();
    }
    if (withEdges) {
      // Diagonals, each at the corner where it starts in its first triangle.
      for (int d = 0; d < n - 3; ++d) {
        const int edge = result->GetEdgeCount();
        result->ResizeEdges(edge + 1);
        result->SetEdgeCorner(edge, d == 0 ? E + 2 : E + 3 * d + 1);
      }
      // Every side (q, q + 1) starts at the corner of q whose successor in its
      // triangle is q + 1.
      for (int q = 0; q < n; ++q) {
        const int next = (q + 1) % n;
        // The index expression steps to the next corner of the same triangle and wraps at its end:
        // k = 3 looks at 4, k = 5 back at 3. Comparing the successor matters because a polygon
        // corner can occur in several triangles, of which the one holding this side is wanted.
        for (int k = 0; k < 3 * (n - 2); ++k)
          if (corners[k] == q && corners[k - k % 3 + (k % 3 + 1) % 3] == next) {
            oldToNew[size_t(s + q)] = E + k;
            break;
          }
      }
    }
    ConvCopyKeepEdges(pairs, i, s, n, corners, cc, pc);
    cc += 3 * n - 6;
    pc += n - 2;
  }
  if (withEdges) {
    // Fetched after the last ResizeEdges, as growing the edge array may move its data. Remapping
    // in place works because slot e is read before it is written and is not visited again. Edges
    // of skipped polygons, or with a corner out of range, end as -1.
    const int32_t* edges = result->GetEdgeData();
    for (int e = 0; e < sourceEdges; ++e) {
      const int corner = edges[e];
      result->SetEdgeCorner(e, corner >= 0 && corner < int(oldToNew.size()) ? oldToNew[size_t(corner)] : -1);
    }
  }
  EndTriangulation(original, source, switched);
  return result;
}

// The order matters: materials are switched on the caller's mesh first, so that both copies made
// afterwards carry the indices. On return source may be a temporary mesh, so each call needs a
// matching EndTriangulation with the original pointer.
KFbxMesh* KFbxGeometryConversion::BeginTriangulation(KFbxMesh*& source, KFbxLayerElement*& switched) {
  KFbxMesh* result = KFbxMesh::Create(mManager, "");
  switched = MaterialsDirectToIndexed(source);
  // Layer data is read from a copy whose edge smoothing became groups, so
  // the groups (not the edge values) reach the triangles.
  source = WithSmoothingGroups(source);
  result->Copy(*source);
  return result;
}

// The switched element belongs to the original mesh, so it outlives the temporary copy deleted
// here. The result is not touched and keeps its materials in indexed form.
void KFbxGeometryConversion::EndTriangulation(KFbxMesh* original, KFbxMesh* layerSource, KFbxLayerElement* switched) {
  if (layerSource != original) layerSource->Delete();
  MaterialsIndexedToDirect(switched);
}

// Returns the same pointer when no smoothing is by edge, and callers compare pointers to learn
// whether there is a copy to delete. The caller's mesh keeps its edge smoothing in both cases. A
// layer whose conversion fails stays by edge in the copy, and ConvElementPairs leaves it out.
KFbxMesh* KFbxGeometryConversion::WithSmoothingGroups(KFbxMesh* source) {
  bool byEdge = false;
  for (int k = 0; k < source->GetLayerCount(KFbxLayerElement::eSmoothing); ++k) {
    KFbxLayer* layer = source->GetLayerOfType(k, KFbxLayerElement::eSmoothing);
    if (layer && layer->GetSmoothing()->GetMappingMode() == KFbxLayerElement::eByEdge) byEdge = true;
  }
  if (!byEdge) return source;
  KFbxMesh* grouped = KFbxMesh::Create(mManager, "");
  grouped->Copy(*source);
  for (int k = 0; k < grouped->GetLayerCount(KFbxLayerElement::eSmoothing); ++k)
    EdgeSmoothingToGroups(grouped, k);
  return grouped;
}

// ---- node geometry ----

void KFbxGeometryConversion::ReplaceNodeGeometry(KFbxNode* node, KFbxNodeAttribute* geometry) {
  if (!node) return;
  // geometry must be a different object from the node's current attribute, which is destroyed at
  // the end. A node without an attribute is left alone and does not receive geometry.
  KFbxNodeAttribute* old = node->GetNodeAttribute();
  if (!old) return;
  const int count = old->GetNodeCount();
  if (count < 2) {
    node->SetNodeAttribute(geometry);
  } else {
    // The users are listed before the first reassignment, because giving a node a new attribute
    // can change the old attribute's own node list while it is being walked.
    std::vector<KFbxNode*> nodes;
    for (int k = 0; k < count; ++k)
      nodes.push_back(old->GetNode(k));
    for (KFbxNode* user : nodes)
      if (user) user->SetNodeAttribute(geometry);
  }
  old->Delete();
}

bool KFbxGeometryConversion::SwapNodeGeometry(KFbxNode* node, KFbxNodeAttribute* geometry) {
  KFbxGeometry* old = node ? dynamic_cast<KFbxGeometry*>(node->GetGeometry()) : nullptr;
  if (!node || !node->GetGeometry()) return false;
  // Has to come first, as the replacement destroys the old geometry and its blend shapes with the
  // curves to be read.
  CopyBlendShapeAnimation(node->GetScene(), old, dynamic_cast<KFbxGeometry*>(geometry));
  ReplaceNodeGeometry(node, geometry);
  return true;
}

void KFbxGeometryConversion::CopyBlendShapeAnimation(KFbxObject* scene, KFbxGeometry* from, KFbxGeometry* to) {
  if (!scene || !from || !to || from->GetDeformerCount(2) == 0) return;
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  // Blend shapes and channels standing in for those to lacks, made once per call.
  std::map<int, KFbxBlendShape*> shapeStandIns;
  std::map<std::pair<int, int>, KFbxBlendShapeChannel*> channelStandIns;
  auto counterpart = [&](int k, int l, KFbxBlendShape* fromShape, KFbxBlendShapeChannel* fromChannel) {
    KFbxBlendShape* shape =
        k < to->GetDeformerCount(2) ? dynamic_cast<KFbxBlendShape*>(to->GetDeformer(k, 2)) : nullptr;
    if (!shape) {
      KFbxBlendShape*& standIn = shapeStandIns[k];
      if (!standIn) standIn = KFbxBlendShape::Create(scene->GetManager(), fromShape->GetName());
      shape = standIn;
    }
    if (shape && l < shape->GetChannelCount()) return shape->GetChannel(l);
    KFbxBlendShapeChannel*& standIn = channelStandIns[{k, l}];
    if (!standIn) {
      standIn = KFbxBlendShapeChannel::Create(scene->GetManager(), fromChannel->GetName());
      if (standIn && shape && shape == shapeStandIns[k]) shape->AttachChannel(standIn);
    }
    return standIn;
  };
  for (int s = 0; s < scene->GetSrcObjectCount(&stackClass); ++s) {
    KFbxObject* stack = scene->GetSrcObject(&stackClass, s);
    for (int a = 0; stack && a < stack->GetSrcObjectCount(&layerClass); ++a) {
      KFbxObject* layer = stack->GetSrcObject(&layerClass, a);
      for (int k = 0; layer && k < from->GetDeformerCount(2); ++k) {
        KFbxBlendShape* fromShape = dynamic_cast<KFbxBlendShape*>(from->GetDeformer(k, 2));
        for (int l = 0; fromShape && l < fromShape->GetChannelCount(); ++l) {
          KFbxBlendShapeChannel* fromChannel = fromShape->GetChannel(l);
          KFbxBlendShapeChannel* toChannel = fromChannel ? counterpart(k, l, fromShape, fromChannel) : nullptr;
          // A successful copy ends the work for this channel. Otherwise the plain value is carried
          // over, so a channel set to 40 without a curve in this layer still reads 40 on the
          // target.
          if (!toChannel || KFbxCopyLayerCurve(layer, fromChannel->DeformPercent, toChannel->DeformPercent)) continue;
          const double percent = fromChannel->DeformPercent.GetDouble();
          toChannel->DeformPercent.SetValue(&percent, eKFbxNumber);
        }
      }
    }
  }
}

bool KFbxGeometryConversion::ConvertNodeToTriangles(KFbxNode* node) {
  if (!node) return false;
  KFbxNodeAttribute* geometry = node->GetGeometry();
  if (!geometry) return false;
  KFbxMesh* mesh = nullptr;
  // The type number decides the static_cast, so a number and its class must stay matched. Meshes
  // use the geometric triangulation, not the one that keeps edges.
  switch (geometry->GetAttributeType()) {
    case 4: mesh = MakeTriangleMesh(static_cast<KFbxMesh*>(geometry)); break;
    case 6: mesh = PatchToMesh(static_cast<KFbxPatch*>(geometry)); break;
    case 16:
      // Changes the node itself, so geometry is fetched again: the pointer read above refers to
      // the replaced surface. The type check guards the cast in the case this falls into.
      ReplaceNurbsSurfaceByNurb(node);
      geometry = node->GetGeometry();
      if (!geometry || geometry->GetAttributeType() != 5) return false;
      [[fallthrough]];
    case 5: mesh = NurbToMesh(static_cast<KFbxNurb*>(geometry)); break;
    default: return false;
  }
  // As in SwapNodeGeometry, animation is copied while the old geometry still exists. In the
  // surface case the source is the intermediate NURBS now on the node.
  CopyBlendShapeAnimation(node->GetScene(), dynamic_cast<KFbxGeometry*>(geometry), mesh);
  ReplaceNodeGeometry(node, mesh);
  return true;
}
