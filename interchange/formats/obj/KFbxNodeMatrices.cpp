/*
 * Builds a node's local matrix from its three transform properties and chains these up the parents
 * for the global one, recomputing the whole chain on each call.
 */
#include "interchange/formats/obj/KFbxNodeMatrices.h"

#include "interchange/scene/KFbxNode.h"

namespace {

KFbxVector4 NodeMatricesVector(const KFbxProperty& property, double fallback) {
  // The fallback stands when the property is invalid; scaling passes 1 so that a missing value
  // does not flatten the node.
  double xyz[3] = {fallback, fallback, fallback};
  if (property.IsValid()) property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 0.0);
}

}  // namespace

KFbxAffineMat44 KFbxNodeLocalMatrix(const KFbxNode* node) {
  KFbxAffineMat44 local;
  if (!node) return local;
  local.SetTRS(NodeMatricesVector(node->LclTranslation, 0.0), NodeMatricesVector(node->LclRotation, 0.0),
               NodeMatricesVector(node->LclScaling, 1.0));
  return local;
}

KFbxAffineMat44 KFbxNodeGlobalMatrix(const KFbxNode* node) {
  if (!node) return KFbxAffineMat44();
  const KFbxNode* parent = node->GetParent();
  return parent ? KFbxNodeGlobalMatrix(parent) * KFbxNodeLocalMatrix(node) : KFbxNodeLocalMatrix(node);
}
