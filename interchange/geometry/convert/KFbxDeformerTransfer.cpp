// Skins and blend shapes carried from a base geometry to a derived one
// through a correspondence table (source: base control points,
// destination: derived control points).

#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/tessellation/KSegmentedBitSet.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/convert/KFbxGeometrySupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Null comes back both for a null geometry and for one without a skin, so callers need to test
// only the result.
KFbxSkin* TransferFirstSkin(KFbxGeometry* geometry) {
  for (int k = 0; geometry && k < geometry->GetDeformerCount(1); ++k)
    if (KFbxSkin* skin = dynamic_cast<KFbxSkin*>(geometry->GetDeformer(k, 1))) return skin;
  return nullptr;
}

}  // namespace

// The position in the vector becomes the source index and the control point the destination index.
// A null cluster adds no links but keeps its position, so the indices still match the loop in
// TransferClusters.
void KFbxGeometryConversion::FillClusterTable(const std::vector<KFbxCluster*>& clusters,
                                              KFbxWeightedIndexMap& clusterTable) {
  for (size_t c = 0; c < clusters.size(); ++c) {
    const KFbxCluster* cluster = clusters[c];
    const int* indices = cluster ? cluster->GetControlPointIndices() : nullptr;
    const double* weights = cluster ? cluster->GetControlPointWeights() : nullptr;
    for (int k = 0; indices && weights && k < cluster->GetControlPointIndexCount(); ++k)
      clusterTable.AddLink(int(c), indices[k], weights[k]);
  }
}

// Chains two tables, from cluster to base points and from each base point to derived points, and
// adds up the products per derived point. With base weights 0.5 and 1.0 linked to one derived
// point at 0.4 and 0.6, that point gets 0.2 + 0.6 = 0.8.
void KFbxGeometryConversion::MapClusterWeights(int clusterIndex, KFbxWeightedIndexMap& clusterTable,
                                               KFbxWeightedIndexMap& table, KFbxCluster* newCluster) {
  if (!newCluster) return;
  // One slot per derived point, so several base points that reach the same derived point end in a
  // single entry of the new cluster.
  std::vector<double> sums(size_t(std::max(0, table.GetCount(KFbxWeightedIndexMap::eDestination))), 0.0);
  for (int k = 0; k < clusterTable.GetLinkCount(KFbxWeightedIndexMap::eSource, clusterIndex); ++k) {
    const KFbxWeightedIndexMap::KFbxWeightedLink* x =
        clusterTable.GetLink(KFbxWeightedIndexMap::eSource, clusterIndex, k);
    for (int m = 0; m < table.GetLinkCount(KFbxWeightedIndexMap::eSource, x->mIndex); ++m) {
      const KFbxWeightedIndexMap::KFbxWeightedLink* w = table.GetLink(KFbxWeightedIndexMap::eSource, x->mIndex, m);
      // The absolute value keeps contributions of opposite sign from cancelling: weights 0.5 and
      // -0.2 add 0.1.
      sums[size_t(w->mIndex)] += std::fabs(x->mWeight * w->mWeight);
    }
  }
  // Points with a zero sum are left out, so the cluster lists only the points it influences.
  for (size_t d = 0; d < sums.size(); ++d)
    if (sums[d] != 0.0) newCluster->AddControlPointIndex(int(d), sums[d]);
}

// Builds new clusters for the derived points and appends them to out; the caller attaches them to
// a skin and still owns the old ones. The link mode of the first cluster is applied to the whole
// set, and a null first cluster ends the transfer with nothing added.
void KFbxGeometryConversion::TransferClusters(const std::vector<KFbxCluster*>& clusters, int baseCount,
                                              std::vector<KFbxCluster*>& out, int derivedCount,
                                              KFbxWeightedIndexMap* table) {
  (void)derivedCount;
  if (clusters.empty() || !table || !clusters[0]) return;
  const int mode = clusters[0]->GetLinkMode();
  // This changes the caller's table in place, so whatever reads it afterwards, such as MapShapes,
  // sees the normalized weights.
  table->Normalize(KFbxWeightedIndexMap::eDestination, true);
  KFbxWeightedIndexMap clusterTable(int(clusters.size()), baseCount);
  FillClusterTable(clusters, clusterTable);
  // Mode 0 has its cluster weights normalized per base control point here, before they are spread
  // over the derived points. It must follow FillClusterTable, as it works on the links added
  // there.
  if (mode == 0) clusterTable.Normalize(KFbxWeightedIndexMap::eDestination, true);
  for (size_t c = 0; c < clusters.size(); ++c) {
    const KFbxCluster* old = clusters[c];
    KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
    if (!old || !cluster) continue;
    cluster->SetLink(old->GetLink());
    cluster->SetAssociateModel(old->GetAssociateModel());
    cluster->SetUserData(old->GetUserDataID().Text(), old->GetUserData().Text());
    // Mode 0 turns into 2, because its weights were already normalized above; a nonzero mode is
    // carried over unchanged.
    cluster->SetLinkMode(mode != 0 ? mode : 2);
    cluster->SetTransformMatrix(old->GetTransformMatrix());
    cluster->SetTransformLinkMatrix(old->GetTransformLinkMatrix());
    cluster->SetAssociateModelTransform(old->GetAssociateModelTransform());
    MapClusterWeights(int(c), clusterTable, *table, cluster);
    out.push_back(cluster);
  }
}

// Replaces the skins of the derived geometry with a copy of the first skin of the base, whose
// clusters are rebuilt through the table. The base keeps its own skin and clusters.
void KFbxGeometryConversion::TransferSkins(KFbxGeometry* base, KFbxGeometry* derived, KFbxWeightedIndexMap* table) {
  if (!base || !derived) return;
  KFbxSkin* skin = TransferFirstSkin(base);
  std::vector<KFbxCluster*> clusters;
  for (int c = 0; skin && c < skin->GetClusterCount(); ++c)
    clusters.push_back(skin->GetCluster(c));
  // Every skin of the derived geometry goes (bounded: one pass per deformer).
  for (int guard = derived->GetDeformerCount(0); guard > 0; --guard) {
    KFbxSkin* old = TransferFirstSkin(derived);
    if (!old) break;
    old->Delete();
  }
  // Tested only after the deletion above, so a base without a skin leaves the derived geometry
  // without one too.
  if (!skin) return;
  std::vector<KFbxCluster*> created;
  TransferClusters(clusters, base->GetControlPointsCount(), created, derived->GetControlPointsCount(), table);
  KFbxSkin* copy = dynamic_cast<KFbxSkin*>(skin->Clone(0));
  if (!copy) return;
  // The clone's copies of the base's clusters go: they are linked to the
  // base's bones.
  for (int c = copy->GetClusterCount(); c > 0; --c) {
    // Removing a cluster moves the others down, so the first one is taken each time while c just
    // counts the passes.
    KFbxCluster* cloned = copy->RemoveCluster(copy->GetCluster(0));
    // A cluster that is also in the base's list belongs to the base's skin and is only detached
    // from the copy; deleting it would destroy the base's own data.
    if (cloned && std::find(clusters.begin(), clusters.end(), cloned) == clusters.end()) cloned->Delete();
  }
  for (KFbxCluster* cluster : created)
    copy->AddCluster(cluster);
  derived->AttachDeformer(copy);
}

// Walks blend shapes, channels and target shapes of the base and creates counterparts on the
// derived geometry before visiting, so that the visitor has a channel to attach to. The indices
// handed to visit are those of the base. Null channels and null targets are passed over.
void KFbxGeometryConversion::ForEachShapeTarget(KFbxGeometry* base, KFbxGeometry* derived,
                                                const std::function<void(int, int, KFbxShape*, double)>& visit) {
  for (int k = 0; k < base->GetDeformerCount(2); ++k) {
    KFbxBlendShape* from = dynamic_cast<KFbxBlendShape*>(base->GetDeformer(k, 2));
    if (!from) continue;
    KFbxBlendShape* to =
        k < derived->GetDeformerCount(2) ? dynamic_cast<KFbxBlendShape*>(derived->GetDeformer(k, 2)) : nullptr;
    // Reached when the derived geometry has fewer deformers of this kind or holds another type at
    // this index. An existing blend shape is reused, and its channels are extended below.
    if (!to) {
      to = KFbxBlendShape::Create(mManager, from->GetName());
      if (!to || derived->AttachDeformer(to) < 0) continue;
    }
    for (int l = 0; l < from->GetChannelCount(); ++l) {
      KFbxBlendShapeChannel* fromChannel = from->GetChannel(l);
      if (!fromChannel) continue;
      if (l >= to->GetChannelCount()) {
        KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(mManager, fromChannel->GetName());
        if (!channel || !to->AttachChannel(channel)) continue;
      }
      // The weight list may be shorter than the target list. With three targets and two weights,
      // the third target is visited with 100.0, and the array is not read past its end.
      const double* fullWeights = fromChannel->GetTargetShapeFullWeights();
      for (int j = 0; j < fromChannel->GetTargetShapeCount(); ++j)
        if (KFbxShape* target = fromChannel->GetTargetShape(j))
          visit(k, l, target, j < fromChannel->GetFullWeightCount() ? fullWeights[j] : 100.0);
    }
  }
}

// Gives the derived geometry its own copy of each base target shape, with every point computed as
// the weighted sum of the base shape's points linked to it. The weights are used as the table
// holds them, so they should already add up to one per derived point for an affine result.
void KFbxGeometryConversion::MapShapes(KFbxGeometry* base, KFbxGeometry* derived, KFbxWeightedIndexMap* table) {
  if (!base || !derived || !table) return;
  const int derivedCount = derived->GetControlPointsCount();
  ForEachShapeTarget(base, derived, [&](int k, int l, KFbxShape* target, double fullWeight) {
    KFbxShape* shape = dynamic_cast<KFbxShape*>(target->Clone(0));
    if (!shape) return;
    // The clone has as many points as the base, so it is resized first; the normals and the W
    // components are then set up for the new size. The sums below rely on x, y and z starting at
    // zero.
    shape->AllocateControlPoints(derivedCount);
    shape->InitNormals();
    SetControlPointsW(shape);
    SetNormalsW(shape);
    const KFbxVector4* source = target->GetControlPoints();
    const int sourceCount = target->GetControlPointsCount();
    // Fetched after the allocation above, since resizing can replace the storage.
    KFbxVector4* points = shape->GetControlPoints();
    for (int d = 0; points && d < derivedCount; ++d)
      for (int m = 0; m < table->GetLinkCount(KFbxWeightedIndexMap::eDestination, d); ++m) {
        const KFbxWeightedIndexMap::KFbxWeightedLink* w = table->GetLink(KFbxWeightedIndexMap::eDestination, d, m);
        // A target shape may have fewer points than the table has sources; such links are dropped
        // instead of reading past its array.
        if (w->mIndex >= sourceCount) continue;
        // Only x, y and z are summed. Adding the fourth component as well would disturb the W set
        // above.
        for (int c = 0; c < 3; ++c)
          points[d][c] += w->mWeight * source[w->mIndex][c];
      }
    derived->AttachShapeToChannel(k, l, shape, fullWeight);
  });
}

// ---- surface correspondence ----

void EvaluateSurfaceBasisProducts(const double* knotsV, const double* knotsU, int countU, double u, double v,
                                  int countV, int orderU, int orderV, double* scratchU, double* scratchV,
                                  double* products, int& firstU, int& firstV) {
  // The parameter list mixes the two directions, V knots first but U count and U order first, so
  // arguments must be matched by name when a call is changed. The last control point index, not
  // the count, goes to the span search.
  const int spanU = KFbxFindKnotSpan(u, knotsU, countU - 1, orderU);
  const int spanV = KFbxFindKnotSpan(v, knotsV, countV - 1, orderV);
  KFbxBSplineBasis(u, knotsU, orderU, scratchU, spanU);
  KFbxBSplineBasis(v, knotsV, orderV, scratchV, spanV);
  // A span touches as many functions as the order, ending at the span index: order 4 and span 5
  // give functions 2 to 5. Entry j * orderU + k of the products then belongs to control point
  // firstU + k, firstV + j.
  firstU = spanU - orderU + 1;
  firstV = spanV - orderV + 1;
  // The basis lists functions from the span's highest index down.
  for (int j = 0; j < orderV; ++j)
    for (int k = 0; k < orderU; ++k)
      products[j * orderU + k] = scratchU[orderU - 1 - k] * scratchV[orderV - 1 - j];
}

// Links each mesh control point to the surface control points that shape it, taking the point's
// diffuse UV as its surface parameters and the products of the U and V basis functions as weights.
// Links are added to whatever the table holds, and they stay there even when the result is false.
bool KFbxGeometryConversion::ComputeSurfaceCorrespondence(KFbxNurbsSurface* surface, KFbxMesh* mesh,
                                                          KFbxWeightedIndexMap* table, bool normalizeUV, bool swapUV) {
  if (!surface || !mesh || !table || surface->GetControlPointsCount() <= 0 || mesh->GetControlPointsCount() <= 0)
    return false;
  KFbxLayerElementArray* uvs = nullptr;
  if (!mesh->GetChannelUVArray(&uvs, KFbxLayerElement::eDiffuseTextures) || !uvs) return false;
  const int countU = surface->GetUCount(), countV = surface->GetVCount();
  const int orderU = surface->GetUOrder(), orderV = surface->GetVOrder();
  const double* knotsU = surface->GetUKnotVector();
  const double* knotsV = surface->GetVKnotVector();
  // Fewer control points than the order leaves no complete span, and the knot reads below index by
  // the order, so both are ruled out first.
  if (!knotsU || !knotsV || orderU <= 0 || orderV <= 0 || countU < orderU || countV < orderV) return false;
  // The valid parameter range leaves out order - 1 knots at each end. With order 4 and 11 knots it
  // runs from knot 3 to knot 7.
  const double uMin = knotsU[orderU - 1], uMax = knotsU[surface->GetUKnotCount() - orderU];
  const double vMin = knotsV[orderV - 1], vMax = knotsV[surface->GetVKnotCount() - orderV];
  const bool openU = surface->GetUType() == KFbxNurbsSurface::eOpen;
  const bool openV = surface->GetVType() == KFbxNurbsSurface::eOpen;
  // Corners share UV entries and points, so both are marked to keep links from being added twice
  // for one point, which would double its weights.
  std::vector<bool> seenUV(size_t(std::max(0, uvs->GetCount())), false);
  std::vector<bool> seenPoint(size_t(mesh->GetControlPointsCount()), false);
  std::vector<double> scratchU(static_cast<size_t>(orderU)), scratchV(static_cast<size_t>(orderV));
  std::vector<double> products(static_cast<size_t>(orderU) * static_cast<size_t>(orderV));
  for (int i = 0; i < mesh->GetPolygonCount(); ++i)
    for (int j = 0; j < mesh->PolygonSize(i); ++j) {
      const int w = mesh->GetChannelUVIndex(i, j, KFbxLayerElement::eDiffuseTextures);
      if (w < 0 || w >= int(seenUV.size()) || seenUV[size_t(w)]) continue;
      // Marked before the point is examined, so a UV entry serves one corner at most. A point with
      // several UVs along a seam takes the first one that gets this far.
      seenUV[size_t(w)] = true;
      const int m = mesh->PolygonVertexAt(i, j);
      if (m < 0 || m >= int(seenPoint.size()) || seenPoint[size_t(m)]) continue;
      seenPoint[size_t(m)] = true;
      const KFbxVector2 uv = uvs->GetVector2Copy(w);
      double u = swapUV ? uv[1] : uv[0], v = swapUV ? uv[0] : uv[1];
      // Maps UVs from 0 to 1 onto the knot range: with a range of 2 to 6, u = 0.25 becomes 0.25 *
      // 4 + 2 = 3. Without the flag, the UVs must already be surface parameters.
      if (normalizeUV) {
        u = u * (uMax - uMin) + uMin;
        v = v * (vMax - vMin) + vMin;
      }
      int firstU = 0, firstV = 0;
      EvaluateSurfaceBasisProducts(knotsV, knotsU, countU, u, v, countV, orderU, orderV, scratchU.data(),
                                   scratchV.data(), products.data(), firstU, firstV);
      for (int r = 0; r < orderV; ++r)
        for (int k = 0; k < orderU; ++k) {
          // A direction that is not open wraps round: with 6 control points, index 7 becomes 1. In
          // an open direction, a term past the last control point has nowhere to go and is
          // skipped.
          int cu = firstU + k, cv = firstV + r;
          // Terms before the first control point cannot be placed either way.
          if (cu < 0 || cv < 0 || (cu >= countU && openU) || (cv >= countV && openV)) continue;
          cu %= countU;
          cv %= countV;
          // The product is read with the unwrapped r and k, while the link uses the wrapped
          // indices, with U running fastest through the control points.
          const double p = products[size_t(r * orderU + k)];
          if (p != 0.0) table->AddLink(cv * countU + cu, m, p);
        }
    }
  return table->GetCount(KFbxWeightedIndexMap::eDestination) == mesh->GetControlPointsCount();
}

// Evaluates the patch through a temporary surface. The links carry that surface's control point
// indices, and ComputeGeometryCorrespondence applies them to the patch's own skins and shapes, so
// the conversion has to keep the order of the points.
bool KFbxGeometryConversion::ComputePatchCorrespondence(KFbxPatch* patch, KFbxMesh* mesh, KFbxWeightedIndexMap* table,
                                                        bool normalizeUV) {
  if (!patch || !mesh || !table || patch->GetControlPointsCount() <= 0 || mesh->GetControlPointsCount() <= 0)
    return false;
  KFbxNurbsSurface* surface = BuildNurbsSurfaceFromPatch(patch);
  if (!surface) return false;
  const bool result = ComputeSurfaceCorrespondence(surface, mesh, table, normalizeUV, false);
  surface->Delete();
  return result;
}

// ---- mesh correspondence ----

namespace {

// A bounding-volume tree over the triangles of a mesh, answering the lowest
// triangle index that a line (both directions) crosses.
class KdtTriangleTree {
public:
  // Keeps the pointer to the points and a reference to the corner list, not copies, so both must
  // outlive the tree and stay unchanged. Every three corners form one triangle. Without triangles
  // no node is built, and FirstHit returns -1.
  KdtTriangleTree(const KFbxVector4* points, const std::vector<int>& corners) : mPoints(points), mCorners(corners) {
    const int count = int(corners.size() / 3);
    mOrder.resize(size_t(count));
    for (int t = 0; t < count; ++t)
      mOrder[size_t(t)] = t;
    mCentres.resize(size_t(count) * 3);
    // Starting at 1.0 gives the padding a floor of 1e-9 for small models, while larger coordinates
    // scale it: a largest centre coordinate of 2000 gives 2e-6.
    double extent = 1.0;
    for (int t = 0; t < count; ++t)
      for (int a = 0; a < 3; ++a) {
        double c = 0.0;
        for (int k = 0; k < 3; ++k)
          c += Point(t, k)[a];
        mCentres[size_t(t) * 3 + size_t(a)] = c / 3.0;
        extent = std::max(extent, std::fabs(c / 3.0));
      }
    // The padding gives thickness to the box of a flat, axis-aligned triangle, so that rounding in
    // the slab test does not reject a line that meets it. It must be set before Build uses it.
    mPad = extent * 1e-9;
    if (count > 0) Build(0, count);
  }

  // The lowest triangle index whose triangle the line origin + t * direction
  // meets, with its u and v; -1 when none does.
  int FirstHit(const double origin[3], const double direction[3], double& hitU, double& hitV) const {
    // Walks the tree with its own stack from the root at index 0. hitU and hitV are written only
    // on a hit, so callers must check the result first.
    int best = -1;
    if (mNodes.empty()) return best;
    std::vector<int> stack{0};
    while (!stack.empty()) {
      const Node& node = mNodes[size_t(stack.back())];
      stack.pop_back();
      // A node that cannot hold a lower index than the best hit is dropped without a box test:
      // with best 7, a node whose lowest index is 9 is skipped.
      if ((best >= 0 && node.minIndex >= best) || !Crosses(node, origin, direction)) continue;
      if (node.left < 0) {
        for (int k = node.first; k < node.first + node.count; ++k) {
          const int t = mOrder[size_t(k)];
          double distance = 0.0, u = 0.0, v = 0.0;
          // The partitioning leaves the indices of a leaf unsorted, so each is compared with the
          // best hit before the costlier intersection is tried.
          if ((best < 0 || t < best) &&
              KFbxRayTriangleIntersect(origin, direction, Point(t, 0), Point(t, 1), Point(t, 2), distance, u, v)) {
            best = t;
            hitU = u;
            hitV = v;
          }
        }
        continue;
      }
      // The child holding lower indices is searched first.
      const bool leftFirst = mNodes[size_t(node.left)].minIndex <= mNodes[size_t(node.right)].minIndex;
      // The stack returns the last entry first, so the preferred child is pushed second. An early
      // low hit lets the test above discard more nodes.
      stack.push_back(leftFirst ? node.right : node.left);
      stack.push_back(leftFirst ? node.left : node.right);
    }
    return best;
  }

private:
  // A negative left marks a leaf, whose first and count give a range in mOrder; inner nodes use
  // left and right instead. minIndex is the lowest triangle index below the node and is set by
  // Build.
  struct Node {
    double low[3], high[3];
    int minIndex, left = -1, right = -1, first = 0, count = 0;
  };

  const double* Point(int triangle, int corner) const {
    return mPoints[mCorners[size_t(triangle) * 3 + size_t(corner)]].mData;
  }

  // Builds the node for a range of mOrder and returns its index. The count must be above zero, as
  // the first triangle seeds the bounds. The slot is taken before the children are built, which
  // puts the root at index 0.
  int Build(int first, int count) {
    const int index = int(mNodes.size());
    mNodes.push_back(Node{});
    // Filled as a local copy, because the recursive calls append to mNodes and may move its
    // storage; a reference into the vector would then dangle.
    Node node;
    node.minIndex = mOrder[size_t(first)];
    for (int a = 0; a < 3; ++a) {
      node.low[a] = Point(mOrder[size_t(first)], 0)[a];
      node.high[a] = node.low[a];
    }
    for (int k = first; k < first + count; ++k) {
      const int t = mOrder[size_t(k)];
      node.minIndex = std::min(node.minIndex, t);
      for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 3; ++a) {
          node.low[a] = std::min(node.low[a], Point(t, c)[a]);
          node.high[a] = std::max(node.high[a], Point(t, c)[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
      node.low[a] -= mPad;
      node.high[a] += mPad;
    }
    // Small ranges stay together as leaves, which also ends the recursion.
    if (count <= 4) {
      node.first = first;
      node.count = count;
    } else {
      int axis = 0;
      for (int a = 1; a < 3; ++a)
        if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
      // Splitting by count rather than by position leaves neither side empty, even when all
      // centres coincide: 9 triangles give 4 and 5. Only this node's own range of mOrder is
      // rearranged, so the ranges of finished leaves stay valid.
      const int half = count / 2;
      auto begin = mOrder.begin() + first;
      std::nth_element(begin, begin + half, begin + count, [this, axis](int x, int y) {
        return mCentres[size_t(x) * 3 + size_t(axis)] < mCentres[size_t(y) * 3 + size_t(axis)];
      });
      node.left = Build(first, half);
      node.right = Build(first + half, count - half);
    }
    // Stored last, once both child indices are known.
    mNodes[size_t(index)] = node;
    return index;
  }

  // Slab test of the whole line against the node's box.
  static bool Crosses(const Node& node, const double origin[3], const double direction[3]) {
    // The interval starts unbounded on both sides because the whole line counts, so boxes behind
    // the origin are accepted too.
    double lowT = -HUGE_VAL, highT = HUGE_VAL;
    for (int a = 0; a < 3; ++a) {
      // A line parallel to this pair of planes either lies between them or misses the box.
      // Handling it here avoids dividing by zero, where 0 / 0 would spoil the comparisons.
      if (direction[a] == 0.0) {
        if (origin[a] < node.low[a] || origin[a] > node.high[a]) return false;
        continue;
      }
      double t0 = (node.low[a] - origin[a]) / direction[a], t1 = (node.high[a] - origin[a]) / direction[a];
      // A negative direction meets the high plane first. For a slab from 1 to 3, origin 0 and
      // direction -1, the values -1 and -3 are swapped to -3 and -1.
      if (t0 > t1) std::swap(t0, t1);
      lowT = std::max(lowT, t0);
      highT = std::min(highT, t1);
      if (lowT > highT) return false;
    }
    return true;
  }

  const KFbxVector4* mPoints;
  const std::vector<int>& mCorners;
  std::vector<int> mOrder;
  std::vector<double> mCentres;
  std::vector<Node> mNodes;
  double mPad = 0.0;
};

// One normal per target control point, through the index array when it
// covers the points; false when the normals do not cover them.
bool KdtTargetNormals(KFbxMesh* target, std::vector<KFbxVector4>& normals) {
  KFbxLayerElementArray* direct = nullptr;
  KFbxLayerElementArray* indices = nullptr;
  if (!target->GetNormalValues(&direct) || !direct) return false;
  const int points = target->GetControlPointsCount();
  const int available = direct->GetCount();
  target->GetNormalIndices(&indices);
  // An index array of any other length is ignored, and the direct values are then read by point
  // number.
  const bool indexed = indices && indices->GetCount() == points;
  normals.resize(size_t(points));
  for (int o = 0; o < points; ++o) {
    const int at = indexed ? indices->GetIntAt(o) : o;
    // One point without a usable normal fails the whole call, and normals may by then be partly
    // filled.
    if (at < 0 || at >= available) return false;
    normals[size_t(o)] = direct->GetVector4Copy(at);
  }
  return true;
}

}  // namespace

// Sends a line through each target point along its normal and links the point to the corners of
// the lowest-numbered base triangle it meets. Points whose line meets nothing borrow links from
// their neighbours in a second pass.
bool KFbxGeometryConversion::ComputeMeshCorrespondence(KFbxMesh* triangleMesh, KFbxMesh* target,
                                                       KFbxWeightedIndexMap* table) {
  if (!triangleMesh || !target || !table) return false;
  const int baseCount = triangleMesh->GetControlPointsCount();
  const int count = target->GetControlPointsCount();
  if (baseCount <= 0 || count <= 0) return false;
  std::vector<KFbxVector4> normals;
  if (!KdtTargetNormals(target, normals)) return false;
  std::vector<int> corners;
  corners.reserve(size_t(triangleMesh->GetPolygonCount()) * 3);
  for (int i = 0; i < triangleMesh->GetPolygonCount(); ++i) {
    // The tree takes triangles only, so another polygon size or a bad index ends the call here,
    // before the table has been touched.
    if (triangleMesh->PolygonSize(i) != 3) return false;
    for (int j = 0; j < 3; ++j) {
      const int point = triangleMesh->PolygonVertexAt(i, j);
      if (point < 0 || point >= baseCount) return false;
      corners.push_back(point);
    }
  }
  const KFbxVector4* basePoints = triangleMesh->GetControlPoints();
  const KFbxVector4* points = target->GetControlPoints();
  const KdtTriangleTree tree(basePoints, corners);
  KSegmentedBitSet missed;
  for (int o = 0; o < count; ++o) {
    double u = 0.0, v = 0.0;
    // The line runs both ways, so the base may lie on either side of the target point. Several
    // hits are settled by triangle number, not by distance.
    const int t = tree.FirstHit(points[o].mData, normals[size_t(o)].mData, u, v);
    if (t < 0) {
      missed.Set(o);
      continue;
    }
    // Barycentric weights: u = 0.25 and v = 0.5 give 0.25, 0.25 and 0.5. Weights up to 1e-6 are
    // dropped and those above 0.999999 become exactly 1.0, so a hit on a corner leaves a single
    // link.
    const double weights[3] = {1.0 - u - v, u, v};
    for (int k = 0; k < 3; ++k)
      if (weights[k] > 1e-6)
        table->AddLink(corners[size_t(t) * 3 + size_t(k)], o, weights[k] > 0.999999 ? 1.0 : weights[k]);
  }
  // Runs after all direct hits, so a neighbour's links are there whatever its number. Missed
  // points are filled in ascending order, so a later one can also borrow from an earlier one.
  if (missed.CountBits() > 0) {
    // Polygons around every target point, for the neighbour search.
    std::vector<std::vector<int>> around(static_cast<size_t>(count));
    for (int i = 0; i < target->GetPolygonCount(); ++i)
      for (int j = 0; j < target->PolygonSize(i); ++j) {
        const int point = target->PolygonVertexAt(i, j);
        // Polygons are visited in ascending order, so comparing with the last entry is enough to
        // list a polygon once, even if it uses the point twice.
        if (point >= 0 && point < count && (around[size_t(point)].empty() || around[size_t(point)].back() != i))
          around[size_t(point)].push_back(i);
      }
    std::vector<int> neighbours, touched;
    std::vector<double> distances;
    // The scratch arrays are sized from the sources known now. Borrowing only reuses those
    // sources, so they need not grow during this pass.
    const size_t sources = size_t(std::max(0, table->GetCount(KFbxWeightedIndexMap::eSource)));
    std::vector<double> borrowed(sources, 0.0);
    std::vector<uint8_t> seen(sources, 0);
    for (int o = missed.First(); o >= 0 && o < count;) {
      neighbours.clear();
      distances.clear();
      double sum = 0.0;
      for (int i : around[size_t(o)])
        for (int j = 0; j < target->PolygonSize(i); ++j) {
          const int h = target->PolygonVertexAt(i, j);
          // Every other corner of the surrounding polygons counts as a neighbour, not just those
          // joined by an edge. The search keeps a point shared by two polygons from being counted
          // twice.
          if (h == o || h < 0 || h >= count || std::find(neighbours.begin(), neighbours.end(), h) != neighbours.end())
            continue;
          neighbours.push_back(h);
          const double dx = points[o][0] - points[h][0], dy = points[o][1] - points[h][1],
                       dz = points[o][2] - points[h][2];
          distances.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
          sum += distances.back();
        }
      // Neighbours all on the point give no defined share: no link. Shares
      // of one source are summed into one link, so that links do not
      // multiply along runs of missed points.
      touched.clear();
      for (size_t n = 0; sum > 0.0 && n < neighbours.size(); ++n) {
        const double f = 1.0 - (sum - distances[n]) / sum;
        // A neighbour that was itself missed and has no links yet adds nothing. New links are
        // written only after all neighbours are read, so no link pointer is held while the table
        // changes.
        const int links = table->GetLinkCount(KFbxWeightedIndexMap::eDestination, neighbours[n]);
        for (int k = 0; k < links; ++k) {
          const KFbxWeightedIndexMap::KFbxWeightedLink* link =
              table->GetLink(KFbxWeightedIndexMap::eDestination, neighbours[n], k);
          if (link->mIndex < 0 || link->mIndex >= int(borrowed.size())) continue;
          if (!seen[size_t(link->mIndex)]) {
            seen[size_t(link->mIndex)] = 1;
            touched.push_back(link->mIndex);
          }
          borrowed[size_t(link->mIndex)] += link->mWeight * f;
        }
      }
      // Resets just the entries used, so that the next missed point starts from zero without
      // clearing the whole arrays.
      for (int source : touched) {
        table->AddLink(source, o, borrowed[size_t(source)]);
        borrowed[size_t(source)] = 0.0;
        seen[size_t(source)] = 0;
      }
      // FindNext moves o to the next missed point, so the start of the search is taken from a
      // copy; a true result ends the loop.
      const int current = o;
      if (missed.FindNext(o, current + 1, 1)) break;
    }
  }
  return table->GetCount(KFbxWeightedIndexMap::eDestination) == count;
}

// Picks the method by the attribute type of the base, as the casts show, and moves skins and
// shapes only when the correspondence succeeded. An unsupported base type returns false and leaves
// the mesh's deformers alone.
bool KFbxGeometryConversion::ComputeGeometryCorrespondence(KFbxNodeAttribute* attribute, KFbxMesh* mesh,
                                                           KFbxWeightedIndexMap* table, bool normalizeUV) {
  KFbxGeometry* base = dynamic_cast<KFbxGeometry*>(attribute);
  if (!base || !mesh || !table || mesh->GetAttributeType() != 4) return false;
  bool result = false;
  switch (base->GetAttributeType()) {
    case 4: result = ComputeMeshCorrespondence(static_cast<KFbxMesh*>(base), mesh, table); break;
    case 5:
      // The converted surface stays with the manager, as the transfer reads it.
      base = ConvertNurbToNurbsSurface(static_cast<KFbxNurb*>(base));
      if (!base) return false;
      [[fallthrough]];
    case 16:
      result = ComputeSurfaceCorrespondence(static_cast<KFbxNurbsSurface*>(base), mesh, table, normalizeUV, false);
      break;
    case 6: result = ComputePatchCorrespondence(static_cast<KFbxPatch*>(base), mesh, table, normalizeUV); break;
    default: return false;
  }
  // The order matters: TransferSkins can normalize the table in place, and MapShapes then works
  // with those weights. For type 5, base is by now the converted surface, so its deformers are the
  // ones read.
  if (result) {
    TransferSkins(base, mesh, table);
    MapShapes(base, mesh, table);
  }
  return result;
}

// ---- control points per corner ----

namespace {

KFbxLayerElement* KdtFirstNormals(KFbxGeometryBase* geometry) {
  KFbxLayer* layer = geometry ? geometry->GetLayerOfType(0, KFbxLayerElement::eNormal) : nullptr;
  return layer ? layer->GetNormals() : nullptr;
}

// Every target shape of every blend shape of the geometry.
std::vector<KFbxShape*> KdtTargetShapes(KFbxGeometry* geometry) {
  std::vector<KFbxShape*> shapes;
  for (int k = 0; k < geometry->GetDeformerCount(2); ++k) {
    const KFbxBlendShape* blend = dynamic_cast<KFbxBlendShape*>(geometry->GetDeformer(k, 2));
    for (int l = 0; blend && l < blend->GetChannelCount(); ++l) {
      const KFbxBlendShapeChannel* channel = blend->GetChannel(l);
      for (int j = 0; channel && j < channel->GetTargetShapeCount(); ++j)
        if (KFbxShape* shape = channel->GetTargetShape(j)) shapes.push_back(shape);
    }
  }
  return shapes;
}

}  // namespace

// Replaces the control points with the listed ones, where indices may repeat or change the order:
// 2, 0, 2 gives the old points 2, 0 and 2. An index out of range leaves a default vector in its
// place.
void KFbxGeometryConversion::GatherControlPoints(KFbxGeometryBase* points, const int* indices, int count) {
  if (!points || (!indices && count > 0) || count < 0) return;
  const int old = points->GetControlPointsCount();
  const KFbxVector4* data = points->GetControlPoints();
  // Collected in a separate buffer, because the allocation below may release the old points and a
  // repeated index could otherwise read one already overwritten.
  std::vector<KFbxVector4> gathered(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j)
    if (data && indices[j] >= 0 && indices[j] < old) gathered[size_t(j)] = data[indices[j]];
  points->AllocateControlPoints(count);
  KFbxVector4* out = points->GetControlPoints();
  for (int j = 0; out && j < count; ++j)
    out[j] = gathered[size_t(j)];
}

// Gives each polygon corner its own control point, so that normals stored per corner can be mapped
// per control point. A cube of quads goes from 8 points to 24. All checks come before the first
// change, so a false result leaves the mesh as it was.
bool KFbxGeometryConversion::SplitControlPointsPerCorner(KFbxMesh* mesh) {
  if (!mesh) return false;
  KFbxLayerElement* normals = KdtFirstNormals(mesh);
  const int n = mesh->GetPolygonVertexCount();
  const int a = mesh->GetControlPointsCount();
  if (!normals || normals->GetDirectArray().GetCount() != n) return false;
  const std::vector<KFbxShape*> shapes = KdtTargetShapes(mesh);
  for (KFbxShape* shape : shapes) {
    KFbxLayerElement* shapeNormals = KdtFirstNormals(shape);
    // Each shape must match the mesh in both point count and corner normals, because it is
    // gathered through the same corner list.
    if (shape->GetControlPointsCount() != a || !shapeNormals || shapeNormals->GetDirectArray().GetCount() != n)
      return false;
  }
  // Points into the mesh's own vertex list, which still holds the old point numbers. The points,
  // shapes and cluster table all read it, so the list may be renumbered only after them.
  const int* corners = mesh->PolygonVertexData();
  if (n > 0 && !corners) return false;
  // The normal values stay where they are: corner j becomes control point j, so only the mapping
  // changes.
  normals->SetMappingMode(KFbxLayerElement::eByControlPoint);
  GatherControlPoints(mesh, corners, n);
  for (KFbxShape* shape : shapes) {
    KdtFirstNormals(shape)->SetMappingMode(KFbxLayerElement::eByControlPoint);
    GatherControlPoints(shape, corners, n);
  }
  // Declared outside the skin block because the detached clusters are still read by
  // TransferClusters and are deleted at the end.
  std::vector<KFbxCluster*> old;
  KFbxSkin* skin = TransferFirstSkin(mesh);
  if (skin) {
    for (int c = skin->GetClusterCount(); c > 0; --c)
      old.push_back(skin->RemoveCluster(skin->GetCluster(0)));
    // Each new point has one link of weight 1.0 to the point its corner used, so it takes over
    // that point's cluster weights.
    KFbxWeightedIndexMap table(a, n);
    for (int j = 0; j < n; ++j)
      table.AddLink(corners[j], j, 1.0);
    std::vector<KFbxCluster*> created;
    TransferClusters(old, a, created, n, &table);
    for (KFbxCluster* cluster : created)
      skin->AddCluster(cluster);
  }
  // With the old numbers no longer needed, corner j now refers to control point j.
  int* vertices = mesh->PolygonVertexData();
  for (int j = 0; j < n; ++j)
    vertices[j] = j;
  for (KFbxCluster* cluster : old)
    if (cluster) cluster->Delete();
  return true;
}
