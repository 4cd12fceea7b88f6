// Conversion of a scene, or of the hierarchy below a node, from one axis
// system to another.

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/conversion/KFbxConversionHooks.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/conversion/KFbxNodeGatherer.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cmath>
#include <cstring>

namespace {

// Q(S): row 0 the coordinate axis, row 1 the up axis, row 2 the front axis,
// each with its sign.
KFbxAffineMat44 AxisConversionAxisMatrix(const KFbxAxisConvention& system) {
  KFbxAffineMat44 q;
  // Clears only the 3x3 part; the fourth row and column stay as constructed. For up Z, front -Y
  // and coordinate X the rows become (1, 0, 0), (0, 0, 1) and (0, -1, 0).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      q.SetElement(r, c, 0.0);
  q.SetElement(0, system.coordAxis, system.coordSign);
  q.SetElement(1, system.upAxis, system.upSign);
  q.SetElement(2, system.frontAxis, system.frontSign);
  return q;
}

// For each target axis, the source axis that lands on it and the product of
// the two signs.
struct AxisConversionPairs {
  int sourceOf[3];
  double sign[3];
  // Matches axes by role, so the target needs three distinct axes or a slot stays unset. From up
  // Y, front Z, coordinate X to up Z, front -Y, coordinate X, sourceOf is {0, 2, 1} and sign is
  // {1, -1, 1}: target Y takes the negated source Z.
  AxisConversionPairs(const KFbxAxisConvention& source, const KFbxAxisConvention& target) {
    sourceOf[target.upAxis] = source.upAxis;
    sourceOf[target.frontAxis] = source.frontAxis;
    sourceOf[target.coordAxis] = source.coordAxis;
    sign[target.upAxis] = double(source.upSign * target.upSign);
    sign[target.frontAxis] = double(source.frontSign * target.frontSign);
    sign[target.coordAxis] = double(source.coordSign * target.coordSign);
  }
};

void AxisConversionWriteVector(KFbxProperty& property, const KFbxVector4& v) {
  const double xyz[3] = {v[0], v[1], v[2]};
  property.SetValue(xyz, eKFbxVector);
}

}  // namespace

// The inverse splits a point into its coordinate, up and front parts, and the target's matrix lays
// these on its own axes. Element (j, k) is nonzero where source axis j lands on target axis k;
// ConvertRotationLimits relies on this.
void KFbxAxisConvention::GetConversionMatrix(const KFbxAxisConvention& source, KFbxAffineMat44& out) const {
  KFbxAffineMat44 inverseSource;
  KFbxAffineMat44::InverseOrthogonal(inverseSource, AxisConversionAxisMatrix(source));
  // Row vectors: Q(S)^-1 acts first.
  out = AxisConversionAxisMatrix(*this) * inverseSource;
}

// Multiplies coordSign by the same factors that Build put into it. Each is 1 or -1 and cancels
// itself, which leaves the handedness factor: 1 for right-handed, -1 for left-handed.
bool KFbxAxisConvention::IsLeftHanded() const {
  const int d = upAxis - frontAxis;
  const double product =
      double(upSign) * double(frontSign) * double(coordSign) * (std::abs(d) == 1 ? -1.0 : 1.0) * (d >= 0 ? 1.0 : -1.0);
  return product != 1.0;
}

void KFbxAxisConvention::ConvertScene(KFbxScene* scene) const {
  KFbxGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
  if (!settings) return;
  const KFbxAxisConvention source = settings->GetAxisSystem();
  if (source == *this) return;
  ConvertNodes(scene->GetRootNode(), source, false);
  KFbxAffineMat44 m;
  GetConversionMatrix(source, m);
  ConvertPoses(scene, m);
  // Stored last, once nodes and poses are converted from the old system. A repeated call then
  // finds equal systems and changes nothing, so the conversion is not applied twice.
  settings->SetAxisSystem(*this);
}

void KFbxAxisConvention::ConvertNodes(KFbxNode* root, const KFbxAxisConvention& source, bool secondPhaseOnly) const {
  if (!root || source == *this) return;
  KFbxAffineMat44 m;
  GetConversionMatrix(source, m);
  KFbxNodeGatherer gatherer;
  if (!secondPhaseOnly) {
    // Direct children are enough here: their pre-rotation takes up M and the nodes below inherit
    // it through their parents, so deeper local transforms stay as they are.
    gatherer.Gather(root, KFbxNodeGatherer::eChildren);
    SwapTranslationCurves(gatherer.TranslationCurveNodes(), source);
    SwapTranslationValues(gatherer.Nodes(), source);
    for (KFbxNode* node : gatherer.Nodes()) {
      // FBX ignores pre-rotation and rotation limits while this flag is off, so the steps below
      // would have no effect without it.
      node->SetRotationActive(true);
      ConvertPreRotation(node, m);
      ConvertRotationOffset(node, m);
      ConvertRotationLimits(node, m);
    }
    // Drops the first phase's nodes; a node listed twice below would have M applied twice to its
    // up vector and clusters.
    gatherer.Clear();
  }
  gatherer.Gather(root, KFbxNodeGatherer::eDescendants);
  for (KFbxNode* node : gatherer.Nodes()) {
    ConvertCameraUpVector(node, m);
    ConvertClusters(node, m);
  }
}

void KFbxAxisConvention::SwapTranslationValues(const std::vector<KFbxNode*>& nodes,
                                               const KFbxAxisConvention& source) const {
  const AxisConversionPairs pairs(source, *this);
  for (KFbxNode* node : nodes) {
    // The old vector is read whole before the new one is written. With up Y, front Z turned into
    // up Z, front -Y, (1, 2, 3) becomes (1, -3, 2).
    KFbxVector4 v;
    KFbxPropertyVector::Get(v, node->LclTranslation);
    KFbxVector4 w;
    for (int k = 0; k < 3; ++k)
      w[k] = v[pairs.sourceOf[k]] * pairs.sign[k];
    AxisConversionWriteVector(node->LclTranslation, w);
  }
}

void KFbxAxisConvention::SwapTranslationCurves(const std::vector<KFbxAnimCurveNode*>& curveNodes,
                                               const KFbxAxisConvention& source) const {
  if (curveNodes.empty()) return;
  const KFbxConversionCurveHooks* hooks = KFbxGetConversionCurveHooks();
  if (!hooks) return;
  const AxisConversionPairs pairs(source, *this);
  for (KFbxAnimCurveNode* curveNode : curveNodes) {
    const int channels = hooks->channelCount(curveNode);
    if (channels < 3) continue;
    // Old channel values are collected first, because writing one channel could overwrite a value
    // that another still needs.
    double c[3];
    for (int i = 0; i < 3; ++i)
      c[i] = hooks->channelValue(curveNode, i);
    for (int k = 0; k < 3; ++k)
      hooks->setChannelValue(curveNode, k, c[pairs.sourceOf[k]] * pairs.sign[k]);
    // Curves are all detached before any is attached again, so no channel holds its old and its
    // new curve together. sourceOf names each source channel once, so a taken curve moves to a
    // single channel and is negated at most once there.
    std::vector<KFbxAnimCurve*> taken(size_t(channels), nullptr);
    for (int i = 0; i < channels; ++i)
      if ((taken[size_t(i)] = hooks->channelCurve(curveNode, i)))
        hooks->disconnectCurve(curveNode, i, taken[size_t(i)]);
    for (int k = 0; k < 3; ++k) {
      KFbxAnimCurve* curve = taken[size_t(pairs.sourceOf[k])];
      if (!curve) continue;
      NegateCurve(curve, pairs.sign[k]);
      hooks->connectCurve(curveNode, k, curve);
    }
  }
}

void KFbxAxisConvention::NegateCurve(KFbxAnimCurve* curve, double factor) {
  // Only the sign of factor counts: -2 also scales the keys by -1, and zero or a positive factor
  // leaves the curve alone.
  if (!curve || !(factor < 0.0)) return;
  if (const KFbxConversionCurveHooks* hooks = KFbxGetConversionCurveHooks()) hooks->scaleKeys(curve, -1.0);
}

void KFbxAxisConvention::ConvertPreRotation(KFbxNode* node, const KFbxAffineMat44& m) {
  const KFbxVector4& angles = node->GetPivotVector(0, KFbxPivotSet::ePreRotation);
  KFbxAffineMat44 r(KFbxVector4(), angles, KFbxVector4(1.0, 1.0, 1.0));
  // The old pre-rotation acts first, then M. A zero pre-rotation going from up Y, front Z to up Z,
  // front -Y becomes a quarter turn about X. The Euler angles are read from a matrix rebuilt from
  // the quaternion, not from the product itself.
  r = m * r;
  double q[4];
  KFbxMatrixToQuaternion(q, r.Double44());
  KFbxDouble44 rebuilt;
  KFbxMatrixSetIdentity(rebuilt);
  KFbxQuaternionToMatrix(rebuilt, q);
  KFbxVector4 result;
  KFbxMatrixToEuler(result.mData, rebuilt);
  node->SetPreRotation(0, result);
}

void KFbxAxisConvention::ConvertRotationOffset(KFbxNode* node, const KFbxAffineMat44& m) {
  const KFbxVector4 offset = node->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
  const KFbxVector4 pivot = node->GetPivotVector(0, KFbxPivotSet::eRotationPivot);
  const KFbxVector4 o = m.MultiplyVector(offset);
  const KFbxVector4 p = m.MultiplyVector(pivot);
  // The pivot itself stays unchanged, so the offset absorbs its move and offset plus pivot ends at
  // M x (offset + pivot). If M takes Y to Z, a zero offset with pivot (0, 10, 0) becomes offset
  // (0, -10, 10).
  node->SetRotationOffset(0, KFbxVector4(o[0] + p[0] - pivot[0], o[1] + p[1] - pivot[1], o[2] + p[2] - pivot[2]));
}

void KFbxAxisConvention::ConvertRotationLimits(KFbxNode* node, const KFbxAffineMat44& m) {
  KFbxLimits& limits = node->GetLimits().GetRotationLimits();
  const KFbxVector4 oldMin = limits.GetMin(), oldMax = limits.GetMax();
  bool oldMinOn[3], oldMaxOn[3];
  limits.GetMinActive(oldMinOn[0], oldMinOn[1], oldMinOn[2]);
  limits.GetMaxActive(oldMaxOn[0], oldMaxOn[1], oldMaxOn[2]);
  KFbxVector4 newMin, newMax;
  bool minOn[3], maxOn[3];
  for (int k = 0; k < 3; ++k) {
    // The source axis whose image is target axis k, and the sign it takes
    // there: a reversed axis turns the range around.
    int j = 0;
    // Stops at row 2 without testing it: a column of a signed permutation has one nonzero entry,
    // so it must be there if rows 0 and 1 hold zero.
    while (j < 2 && m.Get(j, k) == 0.0)
      ++j;
    const bool kept = m.Get(j, k) >= 0.0;
    // On a reversed axis the bounds change places as well as sign, so -10 to 40 becomes -40 to 10.
    // The active flags change places too: a range with only a minimum ends up with only a maximum.
    newMin[k] = kept ? oldMin[j] : -oldMax[j];
    newMax[k] = kept ? oldMax[j] : -oldMin[j];
    minOn[k] = kept ? oldMinOn[j] : oldMaxOn[j];
    maxOn[k] = kept ? oldMaxOn[j] : oldMinOn[j];
  }
  limits.SetMinActive(minOn[0], minOn[1], minOn[2]);
  limits.SetMaxActive(maxOn[0], maxOn[1], maxOn[2]);
  limits.SetMin(newMin);
  limits.SetMax(newMax);
  node->UpdatePropertiesFromPivotsAndLimits();
}

void KFbxAxisConvention::ConvertCameraUpVector(KFbxNode* node, const KFbxAffineMat44& m) {
  KFbxNodeAttribute* camera = node->GetCamera();
  if (!camera) return;
  KFbxProperty up = camera->FindPropertyByName("UpVector");
  if (!up.IsValid()) return;
  KFbxVector4 v;
  KFbxPropertyVector::Get(v, up);
  AxisConversionWriteVector(up, m.MultiplyVector(v));
}

void KFbxAxisConvention::ConvertClusters(KFbxNode* node, const KFbxAffineMat44& m) {
  if (node->GetGeometry()) KFbxTransformClusters(node, m);
}

void KFbxAxisConvention::ConvertPoses(KFbxScene* scene, const KFbxAffineMat44& m) {
  const KFbxMat44 after(m);
  for (int p = 0; p < scene->GetPoseCount(); ++p) {
    KFbxObject* object = scene->GetPose(p);
    if (!object || !object->Is(KFbxPose::ClassId())) continue;
    KFbxPose* pose = static_cast<KFbxPose*>(object);
    // Counts down because removing an entry shifts only those above it, which are already
    // converted; the ones still to visit keep their index. Node and matrix are fetched before
    // Remove, while index i still means this entry.
    for (int i = pose->GetCount() - 1; i >= 0; --i) {
      // A local matrix is relative to the parent, so it does not take the change of the world
      // axes.
      if (pose->IsLocalMatrix(i)) continue;
      KFbxNode* node = pose->GetNode(i);
      const KFbxMat44 matrix = after * pose->GetMatrix(i);
      pose->Remove(i);
      pose->Add(node, matrix, false, true);
    }
  }
}

void KFbxAxisConvention::ConvertUnderRoot(KFbxScene* scene, KFbxNode* root) const {
  if (!scene || !root || !root->GetName() || !std::strstr(root->GetName(), "Fbx_Root")) return;
  KFbxGlobalSettings* settings = scene->GetGlobalSettings();
  if (!settings) return;
  const KFbxAxisConvention source = settings->GetAxisSystem();
  if (source == *this) return;
  KFbxAffineMat44 m;
  GetConversionMatrix(source, m);
  // Replaces the rotation root had before. With M in root, the children need no first phase, hence
  // the true passed below; camera up vectors, clusters and poses are still converted.
  AxisConversionWriteVector(root->LclRotation, m.GetRotation());
  ConvertNodes(root, source, true);
  ConvertPoses(scene, m);
  settings->SetAxisSystem(*this);
}
