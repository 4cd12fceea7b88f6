#pragma once
// The deformation bake of the OBJ and DXF writers: blend shapes, then the
// first skin, applied to a mesh's control points (and to the tips of its
// normals) before they are written.
//
// The bake works on plain data (KFbxMeshDeformation): the percentages, full
// weights and target points of the blend-shape channels, and the matrices,
// indices and weights of the skin's clusters. The kit's skin, cluster and
// blend-shape classes fill it through the installed deformation source
// (KFbxSetMeshDeformationSource); while none is installed a mesh with skin or
// blend-shape deformers is written with its rest points and the writer says
// so in its message text.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/strings/KString.h"

#include <vector>

class KFbxMesh;
class KFbxNode;

struct KFbxBlendChannelData {
  double percent = 0.0;                           // "DeformPercent"
  std::vector<double> fullWeights;                // one per target, ascending
  std::vector<std::vector<KFbxVector4>> targets;  // control points of each target shape
};

struct KFbxClusterData {
  KFbxAffineMat44 transform;      // the cluster's transform matrix
  KFbxAffineMat44 linkTransform;  // its link transform matrix
  KFbxAffineMat44 linkGlobal;     // the link node's global transform
  bool hasAssociate = false;
  KFbxAffineMat44 associateTransform;  // associate-model transform matrix
  KFbxAffineMat44 associateGlobal;     // the associate model's global transform
  std::vector<int> indices;
  std::vector<double> weights;
};

struct KFbxMeshDeformation {
  std::vector<KFbxBlendChannelData> channels;
  // Link mode of the first cluster: 0 normalize, 1 additive, 2 total one.
  int linkMode = 0;
  std::vector<KFbxClusterData> clusters;  // clusters with a link node only
};

// The target a channel applies (-1: none): target 0 when 0 < p <= w0, target
// k when w(k-1) < p <= wk. A percentage equal to a full weight applies that
// target fully.
int KFbxBlendChannelTarget(const KFbxBlendChannelData& channel);
// Every channel moves point i by (target_i - base_i) x p x 0.01 with base the
// given points; channels do not see each other's moves.
void KFbxApplyBlendShapes(const KFbxMeshDeformation& deformation, std::vector<KFbxVector4>& points);
// The first skin's clusters applied with nodeGlobal as the mesh node's global
// transform; points no cluster weighs stay as they are.
void KFbxApplySkin(const KFbxMeshDeformation& deformation, const KFbxAffineMat44& nodeGlobal,
                   std::vector<KFbxVector4>& points);

// Fills the deformation of a mesh node; false when the mesh has none.
using KFbxMeshDeformationSource = bool (*)(KFbxNode* node, KFbxMesh* mesh, KFbxMeshDeformation& deformation);
// Process-wide; null removes it.
void KFbxSetMeshDeformationSource(KFbxMeshDeformationSource source);
// The deformation of a mesh node through the installed source; false when
// none is installed or the mesh has none.
bool KFbxFillMeshDeformation(KFbxNode* node, KFbxMesh* mesh, KFbxMeshDeformation& deformation);

// The bake of one mesh node: blend shapes, then skin, on the points and on
// the tips point + normal (normals may be null: then points only; on return
// they are tip - point). False when nothing was applied; a mesh with skin or
// blend-shape deformers and no source installed adds a line to messages.
bool KFbxBakeMeshDeformation(KFbxNode* node, KFbxMesh* mesh, const KFbxAffineMat44& nodeGlobal,
                             std::vector<KFbxVector4>& points, std::vector<KFbxVector4>* normals, KString& messages);
