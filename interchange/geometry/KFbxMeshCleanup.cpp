// KFbxMesh's clean-up: polygon removal with every attribute kept in step,
// degenerate polygons, coincident control points, and splitting control
// points shared by several corners. Bulk operations run in one pass where
// the one-at-a-time forms would walk the mesh again for every item.

#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

uint64_t KgeoSideKey(int a, int b) {
  const uint32_t lo = uint32_t(std::min(a, b)), hi = uint32_t(std::max(a, b));
  return (uint64_t(lo) << 32) | hi;
}

// Keeps the positions whose flag is 0 (positions past the flags are kept).
void KgeoCompactArray(KFbxLayerElementArray& array, const std::vector<uint8_t>& removed) {
  const int count = array.GetCount();
  int kept = 0;
  for (int i = 0; i < count && i < int(removed.size()); ++i)
    kept += removed[size_t(i)] ? 0 : 1;
  kept += std::max(0, count - int(removed.size()));
  if (kept == count) return;
  const int type = array.GetType();
  const size_t size = size_t(KFbxLayerElementSizeOf(type));
  void* buffer = array.AcquireBuffer(KFbxLayerElementArray::eReadWriteLock, type);
  if (buffer) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int to = 0;
    for (int i = 0; i < count; ++i) {
      if (i < int(removed.size()) && removed[size_t(i)]) continue;
      if (to != i) std::memmove(bytes + size_t(to) * size, bytes + size_t(i) * size, size);
      ++to;
    }
    array.ReturnBuffer(buffer, type);
    array.Resize(kept);
    return;
  }
  for (int i = std::min(count, int(removed.size())) - 1; i >= 0; --i)
    if (removed[size_t(i)]) array.RemoveAt(i, nullptr, 0);
}

// Removes the flagged entries of one element, by polygon or by corner.
void KgeoCompactElement(KFbxLayerElement* element, bool isMaterial, const std::vector<uint8_t>& polygons,
                        const std::vector<uint8_t>& corners, bool isUserData = false) {
  if (!element) return;
  const std::vector<uint8_t>* removed = nullptr;
  if (element->GetMappingMode() == KFbxLayerElement::eByPolygon)
    removed = &polygons;
  else if (element->GetMappingMode() == KFbxLayerElement::eByPolygonVertex)
    removed = &corners;
  if (!removed) return;
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) {
    KgeoCompactArray(element->GetIndexArray(), *removed);
  } else if (isUserData) {
    auto* userData = static_cast<KFbxLayerElementUserData*>(element);
    for (int c = 0; c < userData->GetColumnCount(); ++c)
      if (KFbxLayerElementArray* column = userData->GetColumn(c)) KgeoCompactArray(*column, *removed);
  } else if (!(isMaterial && removed == &polygons)) {
    KgeoCompactArray(element->GetDirectArray(), *removed);
  }
}

}  // namespace

// Removes the flagged polygons as RemovePolygon would one after the other,
// highest first: a removed polygon's edge ends on the first side of a kept
// polygon joining the same points (polygon order, corner order), or is
// dropped when there is none.
static void KgeoRemoveFlaggedPolygons(KFbxMesh& mesh, const std::vector<uint8_t>& polygonRemoved,
                                      KFbxGeometryArray<KFbxMesh::PolygonRecord>& records,
                                      KFbxGeometryArray<int32_t>& corners, KFbxGeometryArray<int32_t>& edges);

int KFbxMesh::RemovePolygon(int polygon) {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  std::vector<uint8_t> flags(static_cast<size_t>(GetPolygonCount()), 0);
  flags[size_t(polygon)] = 1;
  CloseEdgeEditing();
  DropWrapCache();
  KgeoRemoveFlaggedPolygons(*this, flags, mPolygons, mPolygonVertices, mEdges);
  return polygon;
}

static void KgeoRemoveFlaggedPolygons(KFbxMesh& mesh, const std::vector<uint8_t>& polygonRemoved,
                                      KFbxGeometryArray<KFbxMesh::PolygonRecord>& records,
                                      KFbxGeometryArray<int32_t>& corners, KFbxGeometryArray<int32_t>& edges) {
  const int polygons = records.GetCount();
  const int cornerCount = corners.GetCount();
  // 1. Direct materials become index-to-direct so that entries can go.
  for (int l = 0; l < mesh.GetLayerCount(); ++l) {
    KFbxLayerElementMaterial* materials = mesh.GetLayer(l)->GetMaterials();
    if (materials && materials->GetReferenceMode() == KFbxLayerElement::eDirect)
      mesh.ConvertMaterialsToIndexToDirect(l);
  }
  // Per corner: removed or not, and how many removed corners precede it.
  std::vector<uint8_t> cornerRemoved(size_t(cornerCount), 0);
  std::vector<int32_t> shift(size_t(cornerCount) + 1, 0);
  for (int p = 0; p < polygons; ++p)
    if (polygonRemoved[size_t(p)])
      for (int k = 0; k < records[p].size; ++k)
        if (records[p].start + k < cornerCount) cornerRemoved[size_t(records[p].start + k)] = 1;
  for (int c = 0; c < cornerCount; ++c)
    shift[size_t(c) + 1] = shift[size_t(c)] + cornerRemoved[size_t(c)];
  // Corner index -> polygon, for the sides of the edges.
  auto sideEnd = [&](int corner, int& a, int& b) {
    int low = 0, high = polygons - 1;
    while (low <= high) {
      const int middle = low + (high - low) / 2;
      const KFbxMesh::PolygonRecord& r = records[middle];
      if (corner < r.start)
        high = middle - 1;
      else if (corner >= r.start + r.size)
        low = middle + 1;
      else {
        a = corners[corner];
        b = corners[corner == r.start + r.size - 1 ? r.start : corner + 1];
        return middle;
      }
    }
    return -1;
  };
  // 2. Edges inside removed polygons move to the first kept side joining the
  // same points, or go.
  std::unordered_map<uint64_t, int32_t> wanted;
  for (int e = 0; e < edges.GetCount(); ++e) {
    const int corner = edges[e];
    if (corner < 0 || corner >= cornerCount || !cornerRemoved[size_t(corner)]) continue;
    int a = -1, b = -1;
    if (sideEnd(corner, a, b) >= 0) wanted.emplace(KgeoSideKey(a, b), -1);
  }
  if (!wanted.empty())
    for (int p = 0; p < polygons; ++p) {
      if (polygonRemoved[size_t(p)]) continue;
      const KFbxMesh::PolygonRecord& r = records[p];
      for (int k = 0; k < r.size; ++k) {
        auto it = wanted.find(KgeoSideKey(corners[r.start + k], corners[r.start + (k + 1 == r.size ? 0 : k + 1)]));
        if (it != wanted.end() && it->second < 0) it->second = r.start + k;
      }
    }
  int keptEdges = 0;
  for (int e = 0; e < edges.GetCount(); ++e) {
    int corner = edges[e];
    if (corner >= 0 && corner < cornerCount && cornerRemoved[size_t(corner)]) {
      int a = -1, b = -1;
      corner = sideEnd(corner, a, b) >= 0 ? wanted[KgeoSideKey(a, b)] : -1;
      if (corner < 0) continue;
    }
    edges[keptEdges++] = corner >= 0 && corner < cornerCount ? corner - shift[size_t(corner)] : corner;
  }
  edges.SetCount(keptEdges);
  // 3. Layer entries by polygon and by corner.
  for (int l = 0; l < mesh.GetLayerCount(); ++l) {
    KFbxLayer* layer = mesh.GetLayer(l);
    KgeoCompactElement(layer->GetNormals(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetTangents(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetBinormals(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetVertexColors(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetMaterials(), true, polygonRemoved, cornerRemoved);
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
      KgeoCompactElement(layer->GetTextures(c), false, polygonRemoved, cornerRemoved);
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
      KgeoCompactElement(layer->GetUVs(c), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetPolygonGroups(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetSmoothing(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetUserData(), false, polygonRemoved, cornerRemoved, true);
    KgeoCompactElement(layer->GetVisibility(), false, polygonRemoved, cornerRemoved);
    KgeoCompactElement(layer->GetEdgeCrease(), false, polygonRemoved, cornerRemoved);
  }
  // 4. Corners and polygon records.
  int keptCorners = 0;
  for (int c = 0; c < cornerCount; ++c)
    if (!cornerRemoved[size_t(c)]) corners[keptCorners++] = corners[c];
  corners.SetCount(keptCorners);
  int keptPolygons = 0;
  for (int p = 0; p < polygons; ++p) {
    if (polygonRemoved[size_t(p)]) continue;
    KFbxMesh::PolygonRecord r = records[p];
    r.start -= r.start < cornerCount ? shift[size_t(r.start)] : shift[size_t(cornerCount)];
    records[keptPolygons++] = r;
  }
  records.SetCount(keptPolygons);
}

bool KFbxMesh::FindDegeneratePolygons(KFbxGeometryArray<int32_t>& polygons, bool stopAtFirst) const {
  std::vector<int32_t> sorted;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const PolygonRecord& r = mPolygons[p];
    const int32_t* c = mPolygonVertices.GetArray() + r.start;
    bool repeated = false;
    if (r.size <= 16) {
      for (int i = 0; i < r.size && !repeated; ++i)
        for (int j = i + 1; j < r.size && !repeated; ++j)
          repeated = c[i] == c[j];
    } else {
      sorted.assign(c, c + r.size);
      std::sort(sorted.begin(), sorted.end());
      repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }
    if (!repeated) continue;
    if (stopAtFirst) return true;
    polygons.Add(p);
  }
  return polygons.GetCount() > 0;
}

bool KFbxMesh::HasDegeneratePolygons() const {
  KFbxGeometryArray<int32_t> unused;
  return FindDegeneratePolygons(unused, true);
}

int KFbxMesh::RemoveBadPolygons() {
  KFbxGeometryArray<int32_t> bad;
  FindDegeneratePolygons(bad, false);
  if (bad.GetCount() == 0) return 0;
  std::vector<uint8_t> flags(static_cast<size_t>(GetPolygonCount()), 0);
  for (int i = 0; i < bad.GetCount(); ++i)
    flags[size_t(bad[i])] = 1;
  CloseEdgeEditing();
  DropWrapCache();
  KgeoRemoveFlaggedPolygons(*this, flags, mPolygons, mPolygonVertices, mEdges);
  return bad.GetCount();
}

bool KFbxMesh::FindCoincidentControlPoints(KFbxGeometryArray<int32_t>& map, bool skip) const {
  if (skip) return false;
  const int count = ControlPointCount();
  map.Clear();
  if (!map.SetCount(count)) return false;
  constexpr double kTolerance = 0.0001;
  const KFbxVector4* points = ControlPointData();
  // Point j takes the value of the highest earlier point within the
  // tolerance (the last assignment of the pairwise walk), else its own index.
  // Points are binned in cells twice the tolerance wide: a neighbour lies in
  // the point's cell or the next one on the side the point is nearer, 8 cells
  // in all. Each cell chains its points from the newest, so the first hit of
  // a cell is its highest earlier neighbour.
  struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct CellHash {
    size_t operator()(const CellKey& k) const {
      uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= uint64_t(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return size_t(h);
    }
  };
  constexpr double kCell = 2.0 * kTolerance;
  std::unordered_map<CellKey, int32_t, CellHash> heads;
  heads.reserve(size_t(count));
  std::vector<int32_t> next(static_cast<size_t>(count), -1);
  bool any = false;
  for (int j = 0; j < count; ++j) {
    int64_t cell[3];
    int step[3];
    bool binned = true;
    for (int a = 0; a < 3 && binned; ++a) {
      const double scaled = points[j][a] / kCell;
      const double floor = std::floor(scaled);
      binned = floor > -4.0e18 && floor < 4.0e18;
      cell[a] = binned ? int64_t(floor) : 0;
      step[a] = scaled - floor < 0.5 ? -1 : 1;
    }
    int best = -1;
    if (binned) {
      for (int corner = 0; corner < 8; ++corner) {
        const CellKey key{cell[0] + ((corner & 1) ? step[0] : 0), cell[1] + ((corner & 2) ? step[1] : 0),
                          cell[2] + ((corner & 4) ? step[2] : 0)};
        auto it = heads.find(key);
        for (int m = it == heads.end() ? -1 : it->second; m > best; m = next[size_t(m)]) {
          const double d[3] = {points[m][0] - points[j][0], points[m][1] - points[j][1], points[m][2] - points[j][2]};
          if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < kTolerance) {
            best = m;
            break;
          }
        }
      }
      int32_t& head = heads.try_emplace(CellKey{cell[0], cell[1], cell[2]}, -1).first->second;
      next[size_t(j)] = head;
      head = j;
    }
    map[j] = best >= 0 ? map[best] : j;
    any = any || best >= 0;
  }
  return any;
}
