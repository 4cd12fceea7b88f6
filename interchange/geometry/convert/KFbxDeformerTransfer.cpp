// Skins and blend shapes carried from a base geometry to a derived one
// through a correspondence table (source: base control points,
// destination: derived control points).

#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/convert/KFbxGeometrySupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

KFbxSkin* TransferFirstSkin(KFbxGeometry* geometry) {
  for (int k = 0; geometry && k < geometry->GetDeformerCount(1); ++k)
    if (KFbxSkin* skin = dynamic_cast<KFbxSkin*>(geometry->GetDeformer(k, 1))) return skin;
  return nullptr;
}

}  // namespace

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

void KFbxGeometryConversion::MapClusterWeights(int clusterIndex, KFbxWeightedIndexMap& clusterTable,
                                               KFbxWeightedIndexMap& table, KFbxCluster* newCluster) {
  if (!newCluster) return;
  std::vector<double> sums(size_t(std::max(0, table.GetCount(KFbxWeightedIndexMap::eDestination))), 0.0);
  for (int k = 0; k < clusterTable.GetLinkCount(KFbxWeightedIndexMap::eSource, clusterIndex); ++k) {
    const KFbxWeightedIndexMap::KFbxWeightedLink* x =
        clusterTable.GetLink(KFbxWeightedIndexMap::eSource, clusterIndex, k);
    for (int m = 0; m < table.GetLinkCount(KFbxWeightedIndexMap::eSource, x->mIndex); ++m) {
      const KFbxWeightedIndexMap::KFbxWeightedLink* w = table.GetLink(KFbxWeightedIndexMap::eSource, x->mIndex, m);
      sums[size_t(w->mIndex)] += std::fabs(x->mWeight * w->mWeight);
    }
  }
  for (size_t d = 0; d < sums.size(); ++d)
    if (sums[d] != 0.0) newCluster->AddControlPointIndex(int(d), sums[d]);
}

void KFbxGeometryConversion::TransferClusters(const std::vector<KFbxCluster*>& clusters, int baseCount,
                                              std::vector<KFbxCluster*>& out, int derivedCount,
                                              KFbxWeightedIndexMap* table) {
  (void)derivedCount;
  if (clusters.empty() || !table || !clusters[0]) return;
  const int mode = clusters[0]->GetLinkMode();
  table->Normalize(KFbxWeightedIndexMap::eDestination, true);
  KFbxWeightedIndexMap clusterTable(int(clusters.size()), baseCount);
  FillClusterTable(clusters, clusterTable);
  if (mode == 0) clusterTable.Normalize(KFbxWeightedIndexMap::eDestination, true);
  for (size_t c = 0; c < clusters.size(); ++c) {
    const KFbxCluster* old = clusters[c];
    KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
    if (!old || !cluster) continue;
    cluster->SetLink(old->GetLink());
    cluster->SetAssociateModel(old->GetAssociateModel());
    cluster->SetUserData(old->GetUserDataID().Text(), old->GetUserData().Text());
    cluster->SetLinkMode(mode != 0 ? mode : 2);
    cluster->SetTransformMatrix(old->GetTransformMatrix());
    cluster->SetTransformLinkMatrix(old->GetTransformLinkMatrix());
    cluster->SetAssociateModelTransform(old->GetAssociateModelTransform());
    MapClusterWeights(int(c), clusterTable, *table, cluster);
    out.push_back(cluster);
  }
}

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
  if (!skin) return;
  std::vector<KFbxCluster*> created;
  TransferClusters(clusters, base->GetControlPointsCount(), created, derived->GetControlPointsCount(), table);
  KFbxSkin* copy = dynamic_cast<KFbxSkin*>(skin->Clone(0));
  if (!copy) return;
  for (int c = copy->GetClusterCount(); c > 0; --c)
    copy->RemoveCluster(copy->GetCluster(0));
  for (KFbxCluster* cluster : created)
    copy->AddCluster(cluster);
  derived->AttachDeformer(copy);
}

void KFbxGeometryConversion::ForEachShapeTarget(KFbxGeometry* base, KFbxGeometry* derived,
                                                const std::function<void(int, int, KFbxShape*, double)>& visit) {
  for (int k = 0; k < base->GetDeformerCount(2); ++k) {
    KFbxBlendShape* from = dynamic_cast<KFbxBlendShape*>(base->GetDeformer(k, 2));
    if (!from) continue;
    KFbxBlendShape* to =
        k < derived->GetDeformerCount(2) ? dynamic_cast<KFbxBlendShape*>(derived->GetDeformer(k, 2)) : nullptr;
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
      const double* fullWeights = fromChannel->GetTargetShapeFullWeights();
      for (int j = 0; j < fromChannel->GetTargetShapeCount(); ++j)
        if (KFbxShape* target = fromChannel->GetTargetShape(j))
          visit(k, l, target, j < fromChannel->GetFullWeightCount() ? fullWeights[j] : 100.0);
    }
  }
}

void KFbxGeometryConversion::MapShapes(KFbxGeometry* base, KFbxGeometry* derived, KFbxWeightedIndexMap* table) {
  if (!base || !derived || !table) return;
  const int derivedCount = derived->GetControlPointsCount();
  ForEachShapeTarget(base, derived, [&](int k, int l, KFbxShape* target, double fullWeight) {
    KFbxShape* shape = dynamic_cast<KFbxShape*>(target->Clone(0));
    if (!shape) return;
    shape->AllocateControlPoints(derivedCount);
    shape->InitNormals();
    SetControlPointsW(shape);
    SetNormalsW(shape);
    const KFbxVector4* source = target->GetControlPoints();
    const int sourceCount = target->GetControlPointsCount();
    KFbxVector4* points = shape->GetControlPoints();
    for (int d = 0; points && d < derivedCount; ++d)
      for (int m = 0; m < table->GetLinkCount(KFbxWeightedIndexMap::eDestination, d); ++m) {
        const KFbxWeightedIndexMap::KFbxWeightedLink* w = table->GetLink(KFbxWeightedIndexMap::eDestination, d, m);
        if (w->mIndex >= sourceCount) continue;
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
  const int spanU = KFbxFindKnotSpan(u, knotsU, countU - 1, orderU);
  const int spanV = KFbxFindKnotSpan(v, knotsV, countV - 1, orderV);
  KFbxBSplineBasis(u, knotsU, orderU, scratchU, spanU);
  KFbxBSplineBasis(v, knotsV, orderV, scratchV, spanV);
  firstU = spanU - orderU + 1;
  firstV = spanV - orderV + 1;
  // The basis lists functions from the span's highest index down.
  for (int j = 0; j < orderV; ++j)
    for (int k = 0; k < orderU; ++k)
      products[j * orderU + k] = scratchU[orderU - 1 - k] * scratchV[orderV - 1 - j];
}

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
  if (!knotsU || !knotsV || orderU <= 0 || orderV <= 0 || countU < orderU || countV < orderV) return false;
  const double uMin = knotsU[orderU - 1], uMax = knotsU[surface->GetUKnotCount() - orderU];
  const double vMin = knotsV[orderV - 1], vMax = knotsV[surface->GetVKnotCount() - orderV];
  const bool openU = surface->GetUType() == KFbxNurbsSurface::eOpen;
  const bool openV = surface->GetVType() == KFbxNurbsSurface::eOpen;
  std::vector<bool> seenUV(size_t(std::max(0, uvs->GetCount())), false);
  std::vector<bool> seenPoint(size_t(mesh->GetControlPointsCount()), false);
  std::vector<double> scratchU(static_cast<size_t>(orderU)), scratchV(static_cast<size_t>(orderV));
  std::vector<double> products(static_cast<size_t>(orderU) * static_cast<size_t>(orderV));
  for (int i = 0; i < mesh->GetPolygonCount(); ++i)
    for (int j = 0; j < mesh->PolygonSize(i); ++j) {
      const int w = mesh->GetChannelUVIndex(i, j, KFbxLayerElement::eDiffuseTextures);
      if (w < 0 || w >= int(seenUV.size()) || seenUV[size_t(w)]) continue;
      seenUV[size_t(w)] = true;
      const int m = mesh->PolygonVertexAt(i, j);
      if (m < 0 || m >= int(seenPoint.size()) || seenPoint[size_t(m)]) continue;
      seenPoint[size_t(m)] = true;
      const KFbxVector2 uv = uvs->GetVector2Copy(w);
      double u = swapUV ? uv[1] : uv[0], v = swapUV ? uv[0] : uv[1];
      if (normalizeUV) {
        u = u * (uMax - uMin) + uMin;
        v = v * (vMax - vMin) + vMin;
      }
      int firstU = 0, firstV = 0;
      EvaluateSurfaceBasisProducts(knotsV, knotsU, countU, u, v, countV, orderU, orderV, scratchU.data(),
                                   scratchV.data(), products.data(), firstU, firstV);
      for (int r = 0; r < orderV; ++r)
        for (int k = 0; k < orderU; ++k) {
          int cu = firstU + k, cv = firstV + r;
          // Terms before the first control point cannot be placed either way.
          if (cu < 0 || cv < 0 || (cu >= countU && openU) || (cv >= countV && openV)) continue;
          cu %= countU;
          cv %= countV;
          const double p = products[size_t(r * orderU + k)];
          if (p != 0.0) table->AddLink(cv * countU + cu, m, p);
        }
    }
  return table->GetCount(KFbxWeightedIndexMap::eDestination) == mesh->GetControlPointsCount();
}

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
