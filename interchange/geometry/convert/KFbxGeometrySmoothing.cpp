// Conversions between edge smoothing and smoothing groups, and edge
// smoothing derived from normals.

#include "interchange/geometry/KFbxGeometryArray.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/convert/KFbxSortedMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Polygons around every edge and edges of every polygon.
struct SmoothConnectivity {
  // Both relations are flat lists cut up by offsets: the polygons of edge e run from
  // edgePolygons[edgeOffsets[e]] up to, but not including, edgePolygons[edgeOffsets[e + 1]], and
  // polygonEdges is read the same way through polygonOffsets.
  KFbxGeometryArray<int32_t> edgePolygons, edgeOffsets, polygonEdges, polygonOffsets;
  explicit SmoothConnectivity(KFbxMesh* mesh) {
    mesh->BuildEdgeConnectivity(edgePolygons, edgeOffsets, polygonEdges, polygonOffsets);
  }
  // Each offset array needs one closing entry beyond its last item because the loops read
  // offsets[i + 1]. The converters give up when the counts differ, before any such read.
  bool Valid(const KFbxMesh* mesh) const {
    return edgeOffsets.GetCount() == mesh->GetEdgeCount() + 1 &&
           polygonOffsets.GetCount() == mesh->GetPolygonCount() + 1;
  }
};

KFbxLayerElement* SmoothElementOf(KFbxMesh* mesh, int layerIndex) {
  KFbxLayer* layer = mesh->GetLayerOfType(layerIndex, KFbxLayerElement::eSmoothing);
  return layer ? layer->GetSmoothing() : nullptr;
}

// Edges that already exist are kept, since by-edge values are addressed by edge number.
void SmoothEnsureEdges(KFbxMesh* mesh) {
  if (mesh->GetEdgeCount() == 0) mesh->RebuildEdges();
}

void SmoothFill(KFbxLayerElementArray& array, const std::vector<int32_t>& values) {
  array.Clear();
  array.Resize(int(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    array.SetAt(int(i), &values[i], 10);
}

}  // namespace

// Adds bit w to polygon q's mask unless a polygon across one of q's hard edges has it.
static bool TryAddSmoothingBit(uint32_t w, std::vector<uint32_t>& masks, int q, const SmoothConnectivity& links,
                               const std::vector<int32_t>& edgeValues) {
  // A bit that is already set counts as success, and the neighbours are not looked at again.
  if (masks[size_t(q)] & w) return true;
  for (int k = links.polygonOffsets[q]; k < links.polygonOffsets[q + 1]; ++k) {
    const int e = links.polygonEdges[k];
    // Negative entries name no edge. A non-zero value marks a smooth edge, across which sharing a
    // bit is wanted, so only hard edges can veto it.
    if (e < 0 || edgeValues[size_t(e)] != 0) continue;
    for (int u = links.edgeOffsets[e]; u < links.edgeOffsets[e + 1]; ++u) {
      const int p = links.edgePolygons[u];
      if (p != q && (masks[size_t(p)] & w)) return false;
    }
  }
  masks[size_t(q)] |= w;
  return true;
}

// An edge becomes smooth when all polygons around it have at least one group bit in common. The
// element is converted in place, and every failing return comes before its mode or values change.
bool KFbxGeometryConversion::SmoothingGroupsToEdges(KFbxMesh* mesh, int layerIndex) {
  KFbxLayerElement* element = mesh ? SmoothElementOf(mesh, layerIndex) : nullptr;
  if (!element || element->GetMappingMode() != KFbxLayerElement::eByPolygon ||
      element->GetReferenceMode() != KFbxLayerElement::eDirect)
    return false;
  SmoothEnsureEdges(mesh);
  SmoothConnectivity links(mesh);
  if (!links.Valid(mesh)) return false;
  KFbxLayerElementArray& values = element->GetDirectArray();
  // The results need their own vector because the element's array still holds the polygon masks
  // being read. Edges without polygons keep the initial 1.
  std::vector<int32_t> edges(size_t(mesh->GetEdgeCount()), 1);
  for (int e = 0; e < mesh->GetEdgeCount(); ++e) {
    if (links.edgeOffsets[e] == links.edgeOffsets[e + 1]) continue;
    // Starting from all ones lets the first mask pass through unchanged. Masks 3 and 6 leave 2, so
    // the edge is smooth; masks 1 and 2 leave 0, so it is hard.
    uint32_t m = 0xffffffffu;
    for (int u = links.edgeOffsets[e]; u < links.edgeOffsets[e + 1]; ++u)
      m &= uint32_t(values.GetIntAt(links.edgePolygons[u]));
    edges[size_t(e)] = m != 0 ? 1 : 0;
  }
  element->SetMappingMode(KFbxLayerElement::eByEdge);
  SmoothFill(values, edges);
  return true;
}

// Grows regions of polygons over smooth edges, gives each region one bit not used across its hard
// edges, then adds shared bits where a smooth edge leads to an earlier region. The masks are
// written to the element only at the end, so running out of bits leaves its by-edge values intact.
bool KFbxGeometryConversion::EdgeSmoothingToGroups(KFbxMesh* mesh, int layerIndex) {
  KFbxLayerElement* element = mesh ? SmoothElementOf(mesh, layerIndex) : nullptr;
  if (!element || element->GetMappingMode() != KFbxLayerElement::eByEdge ||
      element->GetReferenceMode() != KFbxLayerElement::eDirect)
    return false;
  SmoothEnsureEdges(mesh);
  SmoothConnectivity links(mesh);
  if (!links.Valid(mesh)) return false;
  const int polygons = mesh->GetPolygonCount();
  KFbxLayerElementArray& values = element->GetDirectArray();
  std::vector<int32_t> edgeValues(size_t(mesh->GetEdgeCount()));
  for (int e = 0; e < mesh->GetEdgeCount(); ++e)
    edgeValues[size_t(e)] = values.GetIntAt(e);

  std::vector<uint32_t> masks(size_t(polygons), 0);
  // A visited polygon belongs to a finished region or the current one, inRegion covers the current
  // one alone, and queued stops a polygon from being pushed twice while one region grows.
  std::vector<uint8_t> visited(size_t(polygons), 0), queued(size_t(polygons), 0), inRegion(size_t(polygons), 0);
  std::vector<int> region, stack, smoothEdges, touched;
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < polygons; ++i) {
    if (visited[size_t(i)]) continue;
    bool allSmoothFree = true;
    uint32_t forbidden = 0;
    region.clear();
    pairs.clear();
    stack.assign(1, i);
    touched.clear();
    while (!stack.empty()) {
      const int f = stack.back();
      stack.pop_back();
      region.push_back(f);
      inRegion[size_t(f)] = 1;
      visited[size_t(f)] = 1;
      bool conflict = false;
      uint32_t hardGroups = 0;
      smoothEdges.clear();
      for (int k = links.polygonOffsets[f]; k < links.polygonOffsets[f + 1]; ++k) {
        const int e = links.polygonEdges[k];
        if (e < 0) continue;
        if (edgeValues[size_t(e)] != 0) {
          smoothEdges.push_back(e);
          allSmoothFree = false;
          continue;
        }
        for (int u = links.edgeOffsets[e]; u < links.edgeOffsets[e + 1]; ++u) {
          const int q = links.edgePolygons[u];
          if (q == f || !visited[size_t(q)]) continue;
          // One region shares one bit, so a polygon that meets a member across a hard edge cannot
          // join it.
          if (inRegion[size_t(q)]) conflict = true;
          hardGroups |= masks[size_t(q)];
        }
      }
      // The rejected polygon becomes unvisited again and will seed or join a later region. Its
      // index is above i, because all lower ones are visited by now, so the outer loop still
      // reaches it. It stays queued, which keeps it from being tried again in this region.
      if (conflict) {
        region.pop_back();
        inRegion[size_t(f)] = 0;
        visited[size_t(f)] = 0;
        continue;
      }
      // Merged only after the polygon is accepted, so that the neighbours of a rejected one do not
      // use up bits.
      forbidden |= hardGroups;
      for (int e : smoothEdges)
        for (int u = links.edgeOffsets[e]; u < links.edgeOffsets[e + 1]; ++u) {
          const int q = links.edgePolygons[u];
          if (queued[size_t(q)]) continue;
          if (!visited[size_t(q)]) {
            stack.push_back(q);
            queued[size_t(q)] = 1;
            touched.push_back(q);
          } else {
            // The polygon across this smooth edge is already placed, possibly in an earlier region
            // with another bit. The pair is settled once this region has its group.
            pairs.emplace_back(q, f);
          }
        }
    }
    // Undoing just the entries that were set avoids clearing the whole arrays for each region.
    for (int q : touched)
      queued[size_t(q)] = 0;
    for (int p : region)
      inRegion[size_t(p)] = 0;
    // A polygon with no smooth edge keeps mask 0, which SmoothingGroupsToEdges turns back into
    // hard edges.
    if (allSmoothFree) continue;
    uint32_t group = 0;
    // Takes the lowest free bit: with neighbours holding 1 and 2 across hard edges, forbidden is 3
    // and the group becomes 4.
    for (int bit = 0; bit < 32 && !group; ++bit)
      if (!(forbidden & (1u << bit))) group = 1u << bit;
    if (!group) return false;
    for (int p : region)
      masks[size_t(p)] = group;
    // Bits are tried from the lowest, so a pair inside one region is settled at once by the group
    // both already have. For an earlier region, q must be able to take the bit before f receives
    // it.
    for (const auto& [q, f] : pairs) {
      bool added = false;
      for (int bit = 0; bit < 32 && !added; ++bit) {
        const uint32_t w = 1u << bit;
        if (forbidden & w) continue;
        if (TryAddSmoothingBit(w, masks, q, links, edgeValues)) {
          masks[size_t(f)] |= w;
          added = true;
        }
      }
      if (!added) return false;
    }
  }
  element->SetMappingMode(KFbxLayerElement::eByPolygon);
  // Bit 31 makes the stored integer negative; SmoothingGroupsToEdges casts back to unsigned before
  // testing bits.
  SmoothFill(values, std::vector<int32_t>(masks.begin(), masks.end()));
  return true;
}

// Marks an edge smooth when the normals of its two sides agree at both ends. The new by-edge
// element replaces an existing smoothing element before the values are computed.
bool KFbxGeometryConversion::NormalsToEdgeSmoothing(KFbxMesh* mesh) {
  if (!mesh) return false;
  KFbxLayer* normalLayer = mesh->GetLayerOfType(0, KFbxLayerElement::eNormal);
  KFbxLayerElement* normals = normalLayer ? normalLayer->GetNormals() : nullptr;
  if (!normals) return false;
  const int mapping = normals->GetMappingMode();
  if ((mapping != KFbxLayerElement::eByControlPoint && mapping != KFbxLayerElement::eByPolygonVertex) ||
      normals->GetReferenceMode() == KFbxLayerElement::eIndex)
    return false;
  SmoothEnsureEdges(mesh);
  const int edgeCount = mesh->GetEdgeCount();
  KFbxLayerElementSmoothing* smoothing = KFbxLayerElementSmoothing::Create(mesh, "");
  smoothing->SetMappingMode(KFbxLayerElement::eByEdge);
  smoothing->SetReferenceMode(KFbxLayerElement::eDirect);
  KFbxLayerElementArray& values = smoothing->GetDirectArray();
  values.Resize(edgeCount);
  if (KFbxLayer* holder = mesh->GetLayerOfType(0, KFbxLayerElement::eSmoothing)) {
    KFbxLayerElement* old = holder->GetSmoothing();
    old->GetDirectArray().Clear();
    old->GetIndexArray().Clear();
    holder->SetSmoothing(smoothing);
  } else {
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    mesh->GetLayer(0)->SetSmoothing(smoothing);
  }
  // With one normal per control point, polygons meeting at a point share it, so every edge is
  // smooth and no comparison is needed.
  if (mapping == KFbxLayerElement::eByControlPoint) {
    auto* buffer = static_cast<int32_t*>(values.AcquireBuffer(2, 10));
    if (buffer) {
      for (int e = 0; e < edgeCount; ++e)
        buffer[e] = 1;
      void* pointer = buffer;
      values.ReturnBuffer(pointer, 10);
    }
    return values.GetStatus() == 0;
  }

  // Edge lookup by end points, then up to two sides (corner pairs) per edge.
  KSortedPairMap edgeMap;
  // The end points are read between building and dropping the wrap cache; keep the two calls
  // paired around this loop.
  mesh->BuildWrapCache();
  for (int e = 0; e < edgeCount; ++e) {
    int a = -1, b = -1;
    mesh->EdgeEnds(e, a, b);
    bool inserted = false;
    edgeMap.Insert(a, b, e, inserted);
  }
  mesh->DropWrapCache();
  // Entries 0 and 1 are the first side's corners at the edge's two end points, entries 2 and 3 the
  // second side's. The corners of a real side differ, so 0, 0 can mean empty, and -1 in entry 0
  // marks an edge with more than two sides.
  struct Sides {
    int corner[4] = {0, 0, 0, 0};
  };
  std::vector<Sides> sides(static_cast<size_t>(edgeCount));
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    const int n = mesh->PolygonSize(p);
    const int s = mesh->PolygonStart(p);
    for (int k = 0; k < n; ++k) {
      const int m = s + k, next = s + (k + 1) % n;
      const int ka = mesh->PolygonVertexAt(p, k), kb = mesh->PolygonVertexAt(p, (k + 1) % n);
      bool reversed = false;
      KSortedPairMap::Node* node = edgeMap.Find(ka, kb);
      if (!node) {
        node = edgeMap.Find(kb, ka);
        reversed = true;
      }
      if (!node) continue;
      Sides& record = sides[size_t(node->value)];
      if (record.corner[0] == -1) continue;
      // Stores the corners in the edge's direction, not the polygon's. For edge (2, 5) walked from
      // 5 at corner 7 to 2 at corner 4, first is 4 and second is 7, so equal slots of both sides
      // lie on the same control point.
      const int first = reversed ? next : m, second = reversed ? m : next;
      if (record.corner[0] == 0 && record.corner[1] == 0) {
        record.corner[0] = first;
        record.corner[1] = second;
      } else if (record.corner[2] == 0 && record.corner[3] == 0) {
        record.corner[2] = first;
        record.corner[3] = second;
      } else {
        record.corner[0] = -1;
      }
    }
  }
  KFbxLayerElementArray& normalValues = normals->GetDirectArray();
  KFbxLayerElementArray* normalIndices =
      normals->GetReferenceMode() == KFbxLayerElement::eIndexToDirect ? &normals->GetIndexArray() : nullptr;
  auto normalAt = [&](int corner) {
    const int q = normalIndices ? normalIndices->GetIntAt(corner) : corner;
    return normalValues.GetVector4Copy(q);
  };
  // Compares x, y and z separately with an absolute tolerance; the fourth component is ignored.
  auto same = [](const KFbxVector4& a, const KFbxVector4& b) {
    for (int c = 0; c < 3; ++c)
      if (std::fabs(a[c] - b[c]) > 1e-6) return false;
    return true;
  };
  for (int e = 0; e < edgeCount; ++e) {
    const Sides& r = sides[size_t(e)];
    // Border edges with a single side and edges with more than two sides stay hard.
    int32_t value = 0;
    const bool second = !(r.corner[2] == 0 && r.corner[3] == 0);
    if (r.corner[0] != -1 && second)
      value = same(normalAt(r.corner[0]), normalAt(r.corner[2])) && same(normalAt(r.corner[1]), normalAt(r.corner[3]));
    values.SetAt(e, &value, 10);
  }
  return true;
}
