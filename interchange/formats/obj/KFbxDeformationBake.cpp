/*
 * Moves a mesh's control points, and optionally its normals, from their rest shape to the deformed
 * one. The installed source fills a plain KFbxMeshDeformation, then blend shapes are applied and
 * the skin works on their result, so the order of the two steps matters. Normals travel as second
 * points at point + normal and are recovered by subtraction at the end. The source pointer is the
 * only state kept between calls.
 */
#include "interchange/formats/obj/KFbxDeformationBake.h"

#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
#include <array>

namespace {

// Process-wide: installed once by the layer that evaluates deformers.
KFbxMeshDeformationSource gMeshDeformationSource = nullptr;

using BakeMatrix = std::array<double, 16>;  // row-major, translation in row 3

// Scales the w column too, so a weighted sum of affine matrices carries its total weight in w.
BakeMatrix BakeFromAffine(const KFbxAffineMat44& m, double factor) {
  BakeMatrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[size_t(r * 4 + c)] = m.Get(r, c) * factor;
  return out;
}

// a x b in the kit's order: b applied first.
BakeMatrix BakeMultiply(const BakeMatrix& a, const BakeMatrix& b) {
  // Computes the row-vector product b * a, so a point p goes through p * b * a.
  BakeMatrix out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += b[size_t(r * 4 + k)] * a[size_t(k * 4 + c)];
      out[size_t(r * 4 + c)] = sum;
    }
  return out;
}

// Treats p as a row vector; p[3] scales the translation row, so translation acts fully only on
// points with w = 1.
KFbxVector4 BakeApply(const BakeMatrix& m, const KFbxVector4& p) {
  KFbxVector4 q;
  for (int c = 0; c < 4; ++c)
    q[c] = p[0] * m[size_t(c)] + p[1] * m[size_t(4 + c)] + p[2] * m[size_t(8 + c)] + p[3] * m[size_t(12 + c)];
  return q;
}

}  // namespace

// With full weights {50, 100}, 50 picks target 0 and 75 picks target 1, while 0 and 120 pick none.
// The shorter of the two lists bounds the search, so the index is valid in both.
int KFbxBlendChannelTarget(const KFbxBlendChannelData& channel) {
  const double p = channel.percent;
  const size_t n = std::min(channel.fullWeights.size(), channel.targets.size());
  double lower = 0.0;
  for (size_t k = 0; k < n; ++k) {
    if (p > lower && p <= channel.fullWeights[k]) return int(k);
    lower = channel.fullWeights[k];
  }
  return -1;
}

void KFbxApplyBlendShapes(const KFbxMeshDeformation& deformation, std::vector<KFbxVector4>& points) {
  // Differences are taken from the untouched points and summed in this copy, so channel order does
  // not matter beyond rounding. At 25 percent, a base x of 2 and a target x of 10 add 8 * 0.25 =
  // 2.
  std::vector<KFbxVector4> moved = points;
  for (const KFbxBlendChannelData& channel : deformation.channels) {
    const int target = KFbxBlendChannelTarget(channel);
    if (target < 0) continue;
    const std::vector<KFbxVector4>& shape = channel.targets[size_t(target)];
    const double factor = channel.percent * 0.01;
    const size_t count = std::min(shape.size(), points.size());
    for (size_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c)
        moved[i][c] += (shape[i][c] - points[i][c]) * factor;
  }
  points.swap(moved);
}

void KFbxApplySkin(const KFbxMeshDeformation& deformation, const KFbxAffineMat44& nodeGlobal,
                   std::vector<KFbxVector4>& points) {
  if (deformation.clusters.empty()) return;
  const int mode = deformation.linkMode;
  const bool additive = mode == 1;
  // Additive mode multiplies matrices and so starts from identity; the other modes sum them and
  // start from zero.
  BakeMatrix start{};
  if (additive)
    for (int d = 0; d < 4; ++d)
      start[size_t(d * 5)] = 1.0;
  std::vector<BakeMatrix> accumulated(points.size(), start);
  std::vector<double> total(points.size(), 0.0);
  for (const KFbxClusterData& cluster : deformation.clusters) {
    KFbxAffineMat44 bind = cluster.transform;
    KFbxAffineMat44 meshGlobal = nodeGlobal;
    if (additive && cluster.hasAssociate) {
      bind = cluster.associateTransform;
      meshGlobal = cluster.associateGlobal;
    }
    // Carries a point from the mesh's bind pose into the link's space, then back out through the
    // link's current pose into the mesh's current space. If link and mesh still stand at their
    // bind transforms, k is the identity and the point stays put.
    const KFbxAffineMat44 k =
        (cluster.linkGlobal.Inverse() * meshGlobal).Inverse() * (cluster.linkTransform.Inverse() * bind);
    const size_t count = std::min(cluster.indices.size(), cluster.weights.size());
    for (size_t j = 0; j < count; ++j) {
      const int index = cluster.indices[j];
      const double w = cluster.weights[j];
      // Zero weights and indices outside the points are skipped, so they leave neither a matrix
      // nor a total behind.
      if (w == 0.0 || index < 0 || size_t(index) >= points.size()) continue;
      BakeMatrix weighted = BakeFromAffine(k, w);
      if (additive) {
        // Blends k with the identity: at w = 0.25 a diagonal entry of 2 becomes 0.5 + 0.75 = 1.25.
        // The product applies earlier clusters first, so cluster order counts here.
        for (int d = 0; d < 4; ++d)
          weighted[size_t(d * 5)] += 1.0 - w;
        accumulated[size_t(index)] = BakeMultiply(weighted, accumulated[size_t(index)]);
        // Only marks the point as touched; additive mode never divides by the total.
        total[size_t(index)] = 1.0;
      } else {
        for (size_t e = 0; e < 16; ++e)
          accumulated[size_t(index)][e] += weighted[e];
        total[size_t(index)] += w;
      }
    }
  }
  for (size_t i = 0; i < points.size(); ++i) {
    // Keeps unweighted points at rest and also prevents a division by zero in mode 0.
    if (total[i] == 0.0) continue;
    KFbxVector4 q = BakeApply(accumulated[i], points[i]);
    // For weights 1 and 3, mode 0 divides the sum by 4, which brings w back to 1. Mode 2 fills up
    // with the rest point instead: a total of 0.75 adds 0.25 of it.
    if (mode == 0) {
      for (int c = 0; c < 4; ++c)
        q[c] /= total[i];
    } else if (mode == 2) {
      for (int c = 0; c < 4; ++c)
        q[c] += points[i][c] * (1.0 - total[i]);
    }
    points[i] = q;
  }
}

void KFbxSetMeshDeformationSource(KFbxMeshDeformationSource source) { gMeshDeformationSource = source; }

bool KFbxFillMeshDeformation(KFbxNode* node, KFbxMesh* mesh, KFbxMeshDeformation& deformation) {
  return gMeshDeformationSource && gMeshDeformationSource(node, mesh, deformation);
}

bool KFbxBakeMeshDeformation(KFbxNode* node, KFbxMesh* mesh, const KFbxAffineMat44& nodeGlobal,
                             std::vector<KFbxVector4>& points, std::vector<KFbxVector4>* normals, KString& messages) {
  if (!mesh) return false;
  KFbxMeshDeformation deformation;
  if (!gMeshDeformationSource) {
    if (mesh->GetDeformerCount(1) + mesh->GetDeformerCount(2) > 0) {
      messages += "Deformation of \"";
      messages += (node ? node->GetName() : "");
      messages += "\" not applied: no deformation source is installed (KFbxSetMeshDeformationSource).\n";
    }
    return false;
  }
  if (!gMeshDeformationSource(node, mesh, deformation)) return false;
  if (deformation.channels.empty() && deformation.clusters.empty()) return false;
  std::vector<KFbxVector4> tips;
  // Normals must pair one to one with the points; on a size mismatch they are left alone and only
  // the points are baked.
  const bool withNormals = normals && normals->size() == points.size();
  if (withNormals) {
    tips.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
      for (int c = 0; c < 4; ++c)
        tips[i][c] = points[i][c] + (*normals)[i][c];
  }
  std::vector<KFbxVector4> base = points;
  KFbxApplyBlendShapes(deformation, points);
  if (withNormals) {
    // The tips move with the same differences as their points.
    std::vector<KFbxVector4> moved = points;
    for (size_t i = 0; i < tips.size(); ++i)
      for (int c = 0; c < 3; ++c)
        tips[i][c] += moved[i][c] - base[i][c];
  }
  KFbxApplySkin(deformation, nodeGlobal, points);
  if (withNormals) {
    // Tip i shares index i with its point and so gets the same matrix, which makes translation
    // cancel in the difference. The resulting normals are not rescaled to unit length.
    KFbxApplySkin(deformation, nodeGlobal, tips);
    for (size_t i = 0; i < points.size(); ++i)
      for (int c = 0; c < 3; ++c)
        (*normals)[i][c] = tips[i][c] - points[i][c];
  }
  return true;
}
