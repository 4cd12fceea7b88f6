// KFbxMesh's edges: the edge array, its searches, the edge-editing phase
// with its adjacency caches, removal and the edge/polygon connectivity.
// Corners naming a control point outside the mesh are never followed into
// per-control-point tables.

#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/KFbxMesh.h"

#include <algorithm>
#include <vector>

namespace {

// Sorted, without repeats.
std::vector<int32_t> KgeoSortedUnique(const int32_t* values, int count) {
  // A null pointer or a count of zero or less gives an empty list. Sorting comes first because
  // std::unique drops only neighbouring repeats: {5, 2, 5} becomes {2, 5, 5}, then {2, 5}.
  std::vector<int32_t> list(values, values + (count > 0 && values ? count : 0));
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// Removes the listed positions (ascending) from an element array, last first.
void KgeoRemovePositions(KFbxLayerElementArray& array, const std::vector<int32_t>& positions) {
  // Going from the back keeps the positions still to be removed valid. With {1, 3} on five
  // entries, entry 3 goes first and entry 1 has not moved; in the other order the second step
  // would hit the old entry 4. Positions past the end are skipped.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it)
    if (*it < array.GetCount()) array.RemoveAt(*it, nullptr, 0);
}

}  // namespace

void KFbxMesh::ResizeEdges(int count) {
  if (count >= 0) mEdges.SetCount(count);
}

// An edge is stored as one corner index: the side that starts at that corner and runs to the next
// corner of the same polygon. Only the edge number is checked here; EdgeEnds and FindEdge test the
// corner when they read it.
bool KFbxMesh::SetEdgeCorner(int edge, int corner) {
  if (edge < 0 || edge >= mEdges.GetCount()) return false;
  mEdges[edge] = corner;
  return true;
}

bool KFbxMesh::CornerPointsValid() const {
  const int points = ControlPointCount();
  for (int c = 0; c < GetPolygonVertexCount(); ++c)
    if (mPolygonVertices[c] < 0 || mPolygonVertices[c] >= points) return false;
  return true;
}

// Keeps one edge for each distinct pair of joined control points, whichever way the side runs, at
// the first corner that shows it. Triangles (0, 1, 2) and (2, 1, 3) give the edges 0, 1, 2, 4, 5:
// corner 3 starts side 2-1, already stored from corner 1. Sides with a point outside the mesh get
// no edge.
void KFbxMesh::RebuildEdges() {
  mEdges.Clear();
  const int points = ControlPointCount();
  const int polygons = GetPolygonCount();
  const int32_t* corners = mPolygonVertices.GetArray();
  // Sides are keyed by their lower control point; each point's slots hold the
  // higher ends seen so far, so a side is found among a handful of entries.
  std::vector<int32_t> offsets(size_t(points) + 1, 0);
  auto sideOf = [&](int start, int size, int k, int32_t& lo, int32_t& hi) {
    const int32_t a = corners[start + k];
    const int32_t b = corners[start + (k + 1 == size ? 0 : k + 1)];
    if (a < 0 || a >= points || b < 0 || b >= points) return false;
    lo = std::min(a, b);
    hi = std::max(a, b);
    return true;
  };
  for (int p = 0; p < polygons; ++p) {
    const PolygonRecord& r = mPolygons[p];
    for (int k = 0; k < r.size; ++k) {
      int32_t lo, hi;
      // Counting one place higher lets the running sum below turn counts into start positions: for
      // the two triangles above, counts 2, 3, 1, 0 become offsets 0, 2, 5, 6, 6.
      if (sideOf(r.start, r.size, k, lo, hi)) ++offsets[size_t(lo) + 1];
    }
  }
  for (int i = 0; i < points; ++i)
    offsets[size_t(i) + 1] += offsets[size_t(i)];
  // Room is reserved for repeated sides too, so the second pass cannot run past a point's range.
  std::vector<int32_t> slots(static_cast<size_t>(offsets[size_t(points)]));
  std::vector<int32_t> filled(size_t(points), 0);
  for (int p = 0; p < polygons; ++p) {
    const PolygonRecord& r = mPolygons[p];
    for (int k = 0; k < r.size; ++k) {
      int32_t lo, hi;
      if (!sideOf(r.start, r.size, k, lo, hi)) continue;
      int32_t* first = slots.data() + offsets[size_t(lo)];
      int32_t* last = first + filled[size_t(lo)];
      if (std::find(first, last, hi) != last) continue;
      *last = hi;
      ++filled[size_t(lo)];
      // If the array cannot grow, the edges found so far stay.
      if (mEdges.Add(r.start + k) < 0) return;
    }
  }
}

// Binary search over the polygon records, which works only while their starts ascend with the
// polygon number. With starts 0 and 3 and sizes 3 and 4, corner 5 lies past the first and lands in
// polygon 1. Returns -1 for a bad edge number or a corner no polygon holds.
int KFbxMesh::EdgePolygon(int edge) const {
  if (edge < 0 || edge >= mEdges.GetCount()) return -1;
  const int corner = mEdges[edge];
  int low = 0, high = GetPolygonCount() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const PolygonRecord& r = mPolygons[middle];
    if (corner < r.start)
      high = middle - 1;
    else if (corner >= r.start + r.size)
      low = middle + 1;
    else
      return middle;
  }
  return -1;
}

// A polygon's last side closes the ring: with start 3 and size 4, corner 5 leads to 6 and corner 6
// back to 3. Neither argument is checked, so the corner must already be known to lie in the
// polygon.
int KFbxMesh::SideEndCorner(int polygon, int corner) const {
  const PolygonRecord& r = mPolygons[polygon];
  return corner == r.start + r.size - 1 ? r.start : corner + 1;
}

void KFbxMesh::EdgeEnds(int edge, int& start, int& end) const {
  start = end = -1;
  if (edge < 0 || edge >= mEdges.GetCount()) return;
  const int corner = mEdges[edge];
  const int count = GetPolygonVertexCount();
  if (corner < 0 || corner >= count) return;
  start = mPolygonVertices[corner];
  // With the wrap cache valid, a closing side takes its end point from the cache and needs no
  // polygon search. An entry of -1 marks a corner that is not the last of its polygon, so the next
  // corner, read at the end, is the right one.
  if (mWrapCacheValid && corner < mWrapCache.GetCount() && mWrapCache[corner] != -1) {
    end = mWrapCache[corner];
    return;
  }
  if (!mWrapCacheValid) {
    const int polygon = EdgePolygon(edge);
    if (polygon >= 0) {
      end = mPolygonVertices[SideEndCorner(polygon, corner)];
      return;
    }
  }
  end = corner + 1 < count ? mPolygonVertices[corner + 1] : -1;
}

// Finds an edge between two points in either direction and sets reversed to 1 when the stored side
// runs from b to a. A negative limit searches all edges, otherwise only the first limit ones; a
// limit above the edge count finds nothing.
int KFbxMesh::FindEdge(int a, int b, int& reversed, int limit) const {
  reversed = 0;
  const int points = ControlPointCount();
  if (a < 0 || a >= points || b < 0 || b >= points || limit > mEdges.GetCount()) return -1;
  const int end = limit < 0 ? mEdges.GetCount() : limit;
  const int corners = GetPolygonVertexCount();
  for (int i = 0; i < end; ++i) {
    const int corner = mEdges[i];
    if (corner < 0 || corner >= corners) continue;
    const int s = mPolygonVertices[corner];
    // One end must match before the costlier polygon search is worth doing.
    if (s != a && s != b) continue;
    const int polygon = EdgePolygon(i);
    if (polygon < 0) continue;
    const int e = mPolygonVertices[SideEndCorner(polygon, corner)];
    if (s == a && e == b) return i;
    if (s == b && e == a) {
      reversed = 1;
      return i;
    }
  }
  return -1;
}

int KFbxMesh::FindSideEdge(int polygon, int position) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  const PolygonRecord& r = mPolygons[polygon];
  if (position < 0 || position >= r.size) return -1;
  int reversed = 0;
  return FindEdge(mPolygonVertices[r.start + position], mPolygonVertices[SideEndCorner(polygon, r.start + position)],
                  reversed);
}

// Stores, at each polygon's last corner, the polygon's first control point, and -1 elsewhere:
// triangles (0, 1, 2) and (2, 1, 3) give -1, -1, 0, -1, -1, 2. A valid cache is returned as it is,
// so a change to the polygons needs DropWrapCache first.
void KFbxMesh::BuildWrapCache() {
  if (mWrapCacheValid) return;
  const int count = GetPolygonVertexCount();
  if (!mWrapCache.SetCount(count)) return;
  for (int c = 0; c < count; ++c)
    mWrapCache[c] = -1;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const PolygonRecord& r = mPolygons[p];
    if (r.size > 0) mWrapCache[r.start + r.size - 1] = mPolygonVertices[r.start];
  }
  mWrapCacheValid = true;
}

void KFbxMesh::DropWrapCache() {
  mWrapCache.Clear();
  mWrapCacheValid = false;
}

void KFbxMesh::CloseEdgeEditing() {
  mUseOffsets.Clear();
  mUses.Clear();
  mOtherEnd.Clear();
  mEdgeCachesBuilt = false;
}

// Builds, for each control point, the list of polygon corners that use it, so AssignEdge need not
// scan the whole mesh. If an array cannot be sized, the caches are closed again and the editing
// methods go on with plain searches.
void KFbxMesh::OpenEdgeEditing() {
  if (mEdgeCachesBuilt) return;
  CloseEdgeEditing();
  const int points = ControlPointCount();
  if (!mUseOffsets.SetCount(points + 1) || !mOtherEnd.SetCount(points)) {
    CloseEdgeEditing();
    return;
  }
  for (int c = 0; c < GetPolygonVertexCount(); ++c) {
    const int point = mPolygonVertices[c];
    if (point >= 0 && point < points) ++mUseOffsets[point + 1];
  }
  for (int i = 0; i < points; ++i)
    mUseOffsets[i + 1] += mUseOffsets[i];
  // Each use takes two entries, the polygon and the position inside it, so slot n lies at 2n and
  // 2n + 1.
  if (!mUses.SetCount(2 * mUseOffsets[points])) {
    CloseEdgeEditing();
    return;
  }
  std::vector<int32_t> filled(size_t(points), 0);
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const PolygonRecord& r = mPolygons[p];
    for (int g = 0; g < r.size; ++g) {
      const int point = mPolygonVertices[r.start + g];
      if (point < 0 || point >= points) continue;
      const int slot = mUseOffsets[point] + filled[size_t(point)]++;
      mUses[2 * slot] = p;
      mUses[2 * slot + 1] = g;
    }
  }
  for (int i = 0; i < points; ++i)
    mOtherEnd[i] = -1;
  // The wrap cache spares EdgeEnds a polygon search for each edge. It is dropped afterwards only
  // if this method built it.
  const bool hadWrapCache = mWrapCacheValid;
  BuildWrapCache();
  for (int e = 0; e < mEdges.GetCount(); ++e) {
    int s, t;
    EdgeEnds(e, s, t);
    if (s >= 0 && s < points) mOtherEnd[s] = t;
  }
  if (!hadWrapCache) DropWrapCache();
  mEdgeCachesBuilt = true;
}

// Points the edge at a polygon side joining a and b, in either direction. Returns the edge number,
// -1 for bad input or when no polygon has such a side, and -2 when checkExisting finds the pair
// taken. limit matters only while the caches are closed.
int KFbxMesh::AssignEdge(int edge, int a, int b, bool checkExisting, int limit) {
  const int points = ControlPointCount();
  if (a < 0 || a >= points || b < 0 || b >= points || edge < 0 || edge >= mEdges.GetCount()) return -1;
  if (checkExisting) {
    int reversed = 0;
    if (mEdgeCachesBuilt ? mOtherEnd[a] == b || mOtherEnd[b] == a : FindEdge(a, b, reversed, limit) >= 0) return -2;
  }
  if (mEdgeCachesBuilt) {
    for (int u = mUseOffsets[a]; u < mUseOffsets[a + 1]; ++u) {
      const PolygonRecord& r = mPolygons[mUses[2 * u]];
      const int g = mUses[2 * u + 1];
      const int previous = g == 0 ? r.start + r.size - 1 : r.start + g - 1;
      const int next = g == r.size - 1 ? r.start : r.start + g + 1;
      if (mPolygonVertices[previous] == b) {
        // Here b comes before a, so the side starts at b's corner. In a polygon with start 3 and
        // points (7, 8, 9, 5), a = 7 and b = 5 meet across the closing side, and the edge stores
        // corner 6.
        mEdges[edge] = previous;
        mOtherEnd[b] = a;
        return edge;
      }
      if (mPolygonVertices[next] == b) {
        mEdges[edge] = r.start + g;
        mOtherEnd[a] = b;
        return edge;
      }
    }
    return -1;
  }
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const PolygonRecord& r = mPolygons[p];
    for (int g = 0; g < r.size; ++g) {
      const int s = mPolygonVertices[r.start + g];
      const int e = mPolygonVertices[SideEndCorner(p, r.start + g)];
      if ((s == a && e == b) || (s == b && e == a)) {
        mEdges[edge] = r.start + g;
        return edge;
      }
    }
  }
  return -1;
}

bool KFbxMesh::AssignEdgeFromSide(int edge, int polygon, int position) {
  if (edge < 0 || edge >= mEdges.GetCount() || polygon < 0 || polygon >= GetPolygonCount()) return false;
  const PolygonRecord& r = mPolygons[polygon];
  if (position < 0 || position >= r.size) return false;
  const int a = mPolygonVertices[r.start + position];
  const int b = mPolygonVertices[SideEndCorner(polygon, r.start + position)];
  const int points = ControlPointCount();
  if (a < 0 || a >= points || b < 0 || b >= points) return false;
  int reversed = 0;
  if (mEdgeCachesBuilt ? mOtherEnd[a] == b || mOtherEnd[b] == a : FindEdge(a, b, reversed) >= 0) return false;
  mEdges[edge] = r.start + position;
  if (mEdgeCachesBuilt) mOtherEnd[a] = b;
  return true;
}

int KFbxMesh::AppendEdge(int a, int b, bool checkExisting) {
  // The search has to run before the placeholder is added: its value 0 names corner 0 and would
  // itself count as an edge. An existing edge gives -1 here, not the -2 of AssignEdge.
  if (checkExisting) {
    const int points = ControlPointCount();
    int reversed = 0;
    const bool valid = a >= 0 && a < points && b >= 0 && b < points;
    if (valid && (mEdgeCachesBuilt ? mOtherEnd[a] == b || mOtherEnd[b] == a : FindEdge(a, b, reversed) >= 0)) return -1;
  }
  const int edge = mEdges.GetCount();
  if (mEdges.Add(0) < 0) return -1;
  const int result = AssignEdge(edge, a, b, false, -1);
  // No side joins the points, so the placeholder is taken off again.
  if (result < 0) mEdges.SetCount(edge);
  return result;
}

int KFbxMesh::AppendSideEdge(int polygon, int position) {
  const int edge = mEdges.GetCount();
  if (mEdges.Add(0) < 0) return -1;
  if (AssignEdgeFromSide(edge, polygon, position)) return edge;
  mEdges.SetCount(edge);
  return -1;
}

// Removes the edges and their entries in the by-edge elements of layer 0, which must stay in step
// with the edge numbers. Returns how many distinct edges went, so {4, 1, 4} gives 2, or -1 with
// nothing changed when layer 0 is missing or an index is out of range.
int KFbxMesh::RemoveEdges(const int32_t* edges, int count) {
  // An unsorted list or a repeated index would remove the wrong entries.
  const std::vector<int32_t> list = KgeoSortedUnique(edges, count);
  KFbxLayer* layer = GetLayer(0);
  if (!layer || (!list.empty() && (list.front() < 0 || list.back() >= mEdges.GetCount()))) return -1;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    mEdges.RemoveAt(*it);
  KFbxLayerElement* elements[4] = {layer->GetSmoothing(), layer->GetUserData(), layer->GetVisibility(),
                                   layer->GetEdgeCrease()};
  for (KFbxLayerElement* element : elements) {
    if (!element || element->GetMappingMode() != KFbxLayerElement::eByEdge) continue;
    // Only the index entries go; the values stay, since several edges may share one.
    if (element->GetReferenceMode() == KFbxLayerElement::eIndexToDirect) {
      KgeoRemovePositions(element->GetIndexArray(), list);
    } else if (element->GetReferenceMode() == KFbxLayerElement::eDirect) {
      if (element == layer->GetUserData()) {
        auto* userData = static_cast<KFbxLayerElementUserData*>(element);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
          userData->RemoveFromColumns(*it);
      } else {
        KgeoRemovePositions(element->GetDirectArray(), list);
      }
    }
  }
  return int(list.size());
}

void KFbxMesh::BuildEdgeConnectivity(KFbxGeometryArray<int32_t>& edgePolygons,
                                     KFbxGeometryArray<int32_t>& edgePolygonOffsets,
                                     KFbxGeometryArray<int32_t>& polygonEdges,
                                     KFbxGeometryArray<int32_t>& polygonEdgeOffsets) {
  // The caches are closed on both ways out, even if editing was already open on entry, so a caller
  // in an editing phase has to open it again.
  OpenEdgeEditing();
  const int polygons = GetPolygonCount();
  const int edges = mEdges.GetCount();
  const int points = ControlPointCount();
  edgePolygons.Clear();
  if (!mEdgeCachesBuilt || !polygonEdges.SetCount(GetPolygonVertexCount()) ||
      !polygonEdgeOffsets.SetCount(polygons + 1) || !edgePolygonOffsets.SetCount(edges + 1)) {
    CloseEdgeEditing();
    return;
  }
  for (int c = 0; c < polygonEdges.GetCount(); ++c)
    polygonEdges[c] = -1;
  polygonEdgeOffsets[0] = 0;
  for (int p = 0; p < polygons; ++p)
    polygonEdgeOffsets[p + 1] = polygonEdgeOffsets[p] + mPolygons[p].size;
  std::vector<int32_t> used(size_t(polygons), 0);
  edgePolygonOffsets[0] = 0;
  const bool hadWrapCache = mWrapCacheValid;
  BuildWrapCache();
  // Edge j's polygons lie from edgePolygonOffsets[j] up to edgePolygonOffsets[j + 1]. For
  // triangles (0, 1, 2) and (2, 1, 3) with edges 0, 1, 2, 4, 5, the polygons are 0 | 0, 1 | 0 | 1
  // | 1 and the offsets 0, 1, 3, 4, 5, 6.
  for (int j = 0; j < edges; ++j) {
    int s, e;
    EdgeEnds(j, s, e);
    if (s >= 0 && s < points) {
      for (int u = mUseOffsets[s]; u < mUseOffsets[s + 1]; ++u) {
        const int p = mUses[2 * u];
        const PolygonRecord& r = mPolygons[p];
        const int g = mUses[2 * u + 1];
        const int next = mPolygonVertices[g == r.size - 1 ? r.start : r.start + g + 1];
        const int previous = mPolygonVertices[g == 0 ? r.start + r.size - 1 : r.start + g - 1];
        if (next != e && previous != e) continue;
        if (edgePolygons.Add(p) < 0) break;
        // A polygon's edges are listed by rising edge number, not by side, and unfilled places
        // keep -1. A polygon has as many places as corners; the test keeps further edges from
        // spilling into the next polygon's range.
        if (used[size_t(p)] < r.size) polygonEdges[polygonEdgeOffsets[p] + used[size_t(p)]++] = j;
      }
    }
    edgePolygonOffsets[j + 1] = edgePolygons.GetCount();
  }
  if (!hadWrapCache) DropWrapCache();
  CloseEdgeEditing();
}
