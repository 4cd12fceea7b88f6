// KFbxMesh::SplitSharedControlPoints: every corner after the first use of a
// control point gets a control point of its own, with the skin, normals, the
// chosen UV channel, the edges and the blend-shape targets kept in step.

#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"

#include <algorithm>
#include <vector>

namespace {

// One value per control point from an element mapped by control point
// (through its index array unless direct); zero where it has none.
template <typename V> void KgeoReadPerPoint(KFbxLayerElement* element, int points, std::vector<V>& out, int type) {
  // Sized to the point count up front, so the vector has one zero entry per point even when the
  // early return is taken.
  out.assign(size_t(points), V());
  if (!element || element->GetMappingMode() != KFbxLayerElement::eByControlPoint) return;
  KFbxLayerElementArray& direct = element->GetDirectArray();
  const bool indexed = element->GetReferenceMode() != KFbxLayerElement::eDirect;
  for (int i = 0; i < points; ++i) {
    // A point beyond the end of the index array gets position -1 and keeps its zero. With three
    // points and the indices {2, 0}, point 0 reads direct value 2, point 1 reads direct value 0
    // and point 2 stays zero.
    const int position =
        indexed ? (i < element->GetIndexArray().GetCount() ? element->GetIndexArray().GetIntAt(i) : -1) : i;
    if (position >= 0 && position < direct.GetCount()) direct.GetAt(position, &out[size_t(i)]);
  }
  (void)type;
}

// The element becomes one direct value per control point.
template <typename V> void KgeoWritePerPoint(KFbxLayerElement* element, const std::vector<V>& values, int type) {
  // Clearing destroys the stored values, so callers must have read them out with KgeoReadPerPoint
  // beforehand.
  element->GetIndexArray().Clear();
  element->SetReferenceMode(KFbxLayerElement::eDirect);
  element->SetMappingMode(KFbxLayerElement::eByControlPoint);
  KFbxLayerElementArray& direct = element->GetDirectArray();
  direct.Clear();
  if (!direct.SetCount(int(values.size()))) return;
  for (size_t i = 0; i < values.size(); ++i)
    direct.SetAt(int(i), &values[i], type);
}

// Extends a by-control-point element to the new points (copies of their origins).
template <typename V>
void KgeoExtendPerPoint(KFbxLayerElement* element, int points, const std::vector<int32_t>& origins, int type) {
  if (!element || element->GetMappingMode() != KFbxLayerElement::eByControlPoint) return;
  std::vector<V> values;
  // The read takes the old point count, and the copies are then appended in the order of origins,
  // so value points + k belongs to new point points + k.
  KgeoReadPerPoint(element, points, values, type);
  for (int32_t origin : origins)
    values.push_back(origin < points ? values[size_t(origin)] : V());
  KgeoWritePerPoint(element, values, type);
}

}  // namespace

// Works in two phases. The first records, for each corner, its new point, normal, UV and side edge
// from the old indices; the second grows the arrays and rewrites the mesh from those records.
// Reading after the rewrite would look values up through the new indices. Without a layer 0
// nothing is touched and the answer is false.
bool KFbxMesh::SplitSharedControlPoints(int uvChannel) {
  KFbxLayer* layer0 = GetLayer(0);
  if (!layer0) return false;
  CloseEdgeEditing();
  // The count before the split. New points are numbered from here upwards, so an index below it is
  // an old point and points + k is the copy of origins[k].
  const int points = ControlPointCount();
  const int cornerCount = GetPolygonVertexCount();
  KFbxLayerElementNormal* normals = layer0->GetNormals();
  KFbxLayerElementUV* uvs = KFbxLayer::IsChannel(uvChannel) ? layer0->GetUVs(uvChannel) : nullptr;

  // Each side's edge, the first edge joining its two points (FindSideEdge),
  // listed per lower point in edge order.
  std::vector<int32_t> edgeOffsets, edgeHigh, edgeIndex;
  // Remembers whether the wrap cache existed, so that one built just for this edge walk is dropped
  // again afterwards.
  const bool hadWrapCache = mWrapCacheValid;
  if (mEdges.GetCount() > 0) {
    BuildWrapCache();
    std::vector<int32_t> low(static_cast<size_t>(mEdges.GetCount()), -1), high(low);
    edgeOffsets.assign(size_t(points) + 1, 0);
    for (int e = 0; e < mEdges.GetCount(); ++e) {
      int s, t;
      EdgeEnds(e, s, t);
      // Edges with an end outside the control points or without a polygon keep low = -1, which
      // makes the second pass skip them too.
      if (s < 0 || t < 0 || s >= points || t >= points || EdgePolygon(e) < 0) continue;
      low[size_t(e)] = std::min(s, t);
      high[size_t(e)] = std::max(s, t);
      ++edgeOffsets[size_t(low[size_t(e)]) + 1];
    }
    // Running sums turn the counts into start offsets. With three points and the edges 0-1, 0-2
    // and 1-2 the offsets become 0, 2, 3, 3: point 0 owns slots 0 and 1, point 1 owns slot 2,
    // point 2 none.
    for (int i = 0; i < points; ++i)
      edgeOffsets[size_t(i) + 1] += edgeOffsets[size_t(i)];
    edgeHigh.resize(size_t(edgeOffsets[size_t(points)]));
    edgeIndex.resize(edgeHigh.size());
    // A separate write cursor per point, because edgeOffsets itself must stay intact for the
    // lookups.
    std::vector<int32_t> fill(edgeOffsets.begin(), edgeOffsets.end() - 1);
    for (int e = 0; e < mEdges.GetCount(); ++e) {
      if (low[size_t(e)] < 0) continue;
      const int32_t slot = fill[size_t(low[size_t(e)])]++;
      edgeHigh[size_t(slot)] = high[size_t(e)];
      edgeIndex[size_t(slot)] = e;
    }
    if (!hadWrapCache) DropWrapCache();
  }
  // The two ends may come in either order. The first one is range-checked by the caller, the
  // second here, since it comes from another corner. The answer is -1 when no edge joins them.
  auto findSideEdge = [&](int a, int b) {
    if (edgeOffsets.empty() || b < 0 || b >= points) return -1;
    const int lo = std::min(a, b), hi = std::max(a, b);
    for (int32_t k = edgeOffsets[size_t(lo)]; k < edgeOffsets[size_t(lo) + 1]; ++k)
      if (edgeHigh[size_t(k)] == hi) return int(edgeIndex[size_t(k)]);
    return -1;
  };

  // Per corner: its new control point, normal, UV and side edge.
  std::vector<int32_t> newPoint(size_t(cornerCount), -1), sideEdge(size_t(cornerCount), -1);
  std::vector<KFbxVector4> cornerNormal(normals ? size_t(cornerCount) : 0);
  std::vector<KFbxVector2> cornerUV(uvs ? size_t(cornerCount) : 0);
  std::vector<uint8_t> used(size_t(points), 0);
  std::vector<int32_t> origins;
  for (int p = 0; p < GetPolygonCount(); ++p) {
    const PolygonRecord& r = mPolygons[p];
    for (int k = 0; k < r.size; ++k) {
      const int c = r.start + k;
      const int point = mPolygonVertices[c];
      if (point < 0 || point >= points) continue;
      if (normals) GetPolygonVertexValue(normals, p, k, cornerNormal[size_t(c)]);
      if (uvs) GetPolygonVertexValue2(uvs, p, k, cornerUV[size_t(c)]);
      sideEdge[size_t(c)] = findSideEdge(point, mPolygonVertices[SideEndCorner(p, c)]);
      // The first corner to use a point keeps it, later ones get a copy. For the triangles (0, 1,
      // 2) and (2, 1, 3) over four points, corners 3 and 4 get points 4 and 5, origins becomes {2,
      // 1}, and the corners end up as 0, 1, 2, 4, 5, 3.
      if (!used[size_t(point)]) {
        used[size_t(point)] = 1;
        newPoint[size_t(c)] = point;
      } else {
        newPoint[size_t(c)] = points + int(origins.size());
        origins.push_back(point);
      }
    }
  }
  const int extra = int(origins.size());

  // Skin: one more (new index, weight) pair per extra corner of a split point.
  if (extra > 0) {
    // Groups the new points by origin with the same counting scheme as the edges. For origins {2,
    // 1} over four points, firstExtra is 0, 0, 1, 2, 2 and extrasOf is {5, 4}.
    std::vector<int32_t> firstExtra(size_t(points) + 1, 0);
    for (int32_t origin : origins)
      ++firstExtra[size_t(origin) + 1];
    for (int i = 0; i < points; ++i)
      firstExtra[size_t(i) + 1] += firstExtra[size_t(i)];
    std::vector<int32_t> extrasOf(static_cast<size_t>(extra));
    std::vector<int32_t> fill(firstExtra.begin(), firstExtra.end() - 1);
    for (int k = 0; k < extra; ++k)
      extrasOf[size_t(fill[size_t(origins[size_t(k)])]++)] = points + k;
    if (KFbxObject* deformer = GetDeformer(0, 1); deformer && GetDeformerCount(1) > 0) {
      auto* skin = static_cast<KFbxSkin*>(deformer);
      for (int cl = 0; cl < skin->GetClusterCount(); ++cl) {
        KFbxCluster* cluster = skin->GetCluster(cl);
        // The pair count is fixed before the loop, so pairs appended below are not visited
        // themselves.
        const int pairs = cluster->GetControlPointIndexCount();
        for (int i = 0; i < pairs; ++i) {
          // Index and weight are fetched anew on each pass, so no array pointer is held while
          // AddControlPointIndex appends. The weight is passed on undivided, because each copy
          // must deform exactly like its origin.
          const int index = cluster->GetControlPointIndices()[i];
          const double weight = cluster->GetControlPointWeights()[i];
          if (index < 0 || index >= points) continue;
          for (int e = firstExtra[size_t(index)]; e < firstExtra[size_t(index) + 1]; ++e)
            cluster->AddControlPointIndex(extrasOf[size_t(e)], weight);
        }
      }
    }
  }

  // Control points, normals and UVs per control point.
  ResizeControlPoints(points + extra);
  // Fetched after the resize, which may move the storage. An origin is an old point, so the copy
  // loop does not read a slot it has yet to fill.
  KFbxVector4* positions = ControlPointData();
  for (int k = 0; k < extra; ++k)
    positions[points + k] = positions[origins[size_t(k)]];
  if (normals && normals->GetMappingMode() != KFbxLayerElement::eByPolygon) {
    std::vector<KFbxVector4> values;
    // The old per-point values come first, so a point that no corner uses keeps its normal. Each
    // corner then overwrites the slot of its own point, and no two corners share one.
    KgeoReadPerPoint(normals, points, values, 15);
    values.resize(size_t(points + extra));
    for (int c = 0; c < cornerCount; ++c)
      if (newPoint[size_t(c)] >= 0) values[size_t(newPoint[size_t(c)])] = cornerNormal[size_t(c)];
    KgeoWritePerPoint(normals, values, 15);
  }
  if (uvs) {
    std::vector<KFbxVector2> values;
    KgeoReadPerPoint(uvs, points, values, 13);
    values.resize(size_t(points + extra));
    for (int c = 0; c < cornerCount; ++c)
      if (newPoint[size_t(c)] >= 0) values[size_t(newPoint[size_t(c)])] = cornerUV[size_t(c)];
    KgeoWritePerPoint(uvs, values, 13);
  }
  // Comes after the corner values and side edges were gathered, since those were looked up through
  // the old indices.
  for (int c = 0; c < cornerCount; ++c)
    if (newPoint[size_t(c)] >= 0) mPolygonVertices[c] = newPoint[size_t(c)];

  // Sides no longer shared get edges of their own; smoothing by edge no
  // longer fits them.
  if (mEdges.GetCount() > 0) {
    for (int c = 0; c < cornerCount; ++c) {
      const int edge = sideEdge[size_t(c)];
      // An edge entry is the corner its side starts at, so that corner keeps the edge and the
      // other side gets a new one. If edge 1-2 is stored as corner 1, corner 3 of the neighbour
      // running 2-1 finds the same edge, sees 1 instead of 3 and adds itself.
      if (newPoint[size_t(c)] >= 0 && (edge < 0 || mEdges[edge] != c)) mEdges.Add(c);
    }
    for (int l = 0; l < GetLayerCount(); ++l)
      if (KFbxLayerElementSmoothing* smoothing = GetLayer(l)->GetSmoothing()) {
        // Detached before it is destroyed, so the layer is not left pointing at it.
        GetLayer(l)->SetSmoothing(nullptr);
        smoothing->Clear();
        smoothing->Destroy();
        break;
      }
  }

  // Blend-shape targets follow.
  for (int s = 0; s < CountShapes(); ++s) {
    KFbxShape* shape = ShapeAt(s);
    // A shape with another point count does not correspond point by point, so origins could not be
    // applied to it.
    if (shape->ControlPointCount() != points) continue;
    shape->ResizeControlPoints(points + extra);
    KFbxVector4* targets = shape->ControlPointData();
    for (int k = 0; extra > 0 && targets && k < extra; ++k)
      targets[points + k] = targets[origins[size_t(k)]];
    if (KFbxLayer* shapeLayer = shape->GetLayer(0)) {
      KgeoExtendPerPoint<KFbxVector4>(shapeLayer->GetNormals(), points, origins, 15);
      if (KFbxLayer::IsChannel(uvChannel))
        KgeoExtendPerPoint<KFbxVector2>(shapeLayer->GetUVs(uvChannel), points, origins, 13);
    }
  }
  // True for a mesh with control points even when no corner needed a copy.
  return points > 0;
}
