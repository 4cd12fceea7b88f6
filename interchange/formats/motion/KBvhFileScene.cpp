// KBvhFile's scene side: nodes, skeleton attributes and curves from the
// parsed hierarchy, then the frames as keys.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KMotionCurves.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Limits of a joint's node: the translation held at the offset; with one
// child at a distance, the rotation space turned from X onto the child
// (pre- and post-rotation, Spheric XYZ) with a cone of 150 degrees; an end
// site gets active rotation limits only.
void BvhSetJointLimits(const KBvhJoint& joint, KFbxNode* node) {
  KFbxNodeLimits& limits = node->GetLimits();
  KFbxLimitsUtility view(&limits);
  if (joint.endSite) {
    view.SetAuto(1, false);
    view.SetAxisLength(0.0);
    return;
  }
  const KFbxVector4 offset(joint.offset[0], joint.offset[1], joint.offset[2]);
  // Equal minimum and maximum leave the translation no play around the offset.
  limits.SetTranslationActive(true);
  limits.GetTranslationLimits().SetMin(offset);
  limits.GetTranslationLimits().SetMax(offset);
  // Several children give no single direction to aim at, and a joint without children gives none,
  // so such a joint keeps just its translation limits.
  if (joint.children.size() != 1) return;
  const double* to = joint.children[0]->offset;
  const double length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  // The negated test stops a NaN length as well as a zero one, ahead of the division.
  if (!(length > 0.0)) return;
  const double d[3] = {to[0] / length, to[1] / length, to[2] / length};
  // This is the shortest turn from X onto the child: the vector part is the cross product of X and
  // d, the last value is 1 plus their dot product. A child along Y, d = (0, 1, 0), gives (0, 0, 1,
  // 1), a quarter turn about Z. Close to d = (-1, 0, 0) the four values shrink to zero and name no
  // axis.
  double q[4] = {0.0, -d[2], d[1], 1.0 + d[0]};
  if (std::fabs(q[3]) < 1e-9) {
    // Opposite to X: half a turn about Z.
    q[0] = 0.0;
    q[1] = 0.0;
    q[2] = 1.0;
    q[3] = 0.0;
  }
  KFbxDouble44 turn;
  KFbxMatrixSetIdentity(turn);
  KFbxQuaternionToMatrix(turn, q);
  double euler[3];
  KFbxMatrixToEuler(euler, turn);
  const KFbxVector4 e(euler[0], euler[1], euler[2]);
  view.SetAuto(1, false);
  node->SetPreRotation(0, e);
  node->SetPostRotation(0, e);
  view.SetAxisLength(length);
  node->SetRotationOrder(0, 6);
  limits.GetRotationLimits().SetMin(KFbxVector4(-180.0, -150.0, -150.0));
  limits.GetRotationLimits().SetMax(KFbxVector4(180.0, 150.0, 150.0));
}

const char* const kBvhMotionCountOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kBvhMotionStartOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";

}  // namespace

bool KBvhFile::CreateSkeleton(KFbxScene* scene, KFbxNode* parent, const char* takeName) {
  if (!scene || !parent || !takeName) return false;
  KFbxCreateAnimStack(scene, takeName);
  const KString take(takeName);
  scene->ActiveAnimStackName.SetValue(&take, eKFbxString);
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, takeName);
  KFbxAnimLayer* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  if (!layer) return false;
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  // Parents stand before their children in mJoints, so joint->parent->node is already set when a
  // child is attached to it.
  for (auto& joint : mJoints) {
    std::string name = joint->name;
    if (joint->endSite && joint->parent) name = std::string(joint->parent->name) + "_End";
    KFbxNode* node = KFbxNode::Create(scene, name.c_str());
    KFbxSkeleton* skeleton = KFbxSkeleton::Create(scene, "");
    if (!node || !skeleton) return false;
    skeleton->SetSkeletonType(2);
    node->SetNodeAttribute(skeleton);
    joint->node = node;
    // The root node starts at zero and its OFFSET is not used here; a child starts at its offset
    // from the parent.
    double translation[3] = {0, 0, 0};
    if (joint->parent) std::copy(joint->offset, joint->offset + 3, translation);
    (joint->parent ? joint->parent->node : parent)->AddChild(node);
    const double zero[3] = {0, 0, 0};
    node->LclTranslation.SetValue(translation, eKFbxVector);
    node->LclRotation.SetValue(zero, eKFbxVector);
    for (int a = 0; a < 3; ++a) {
      // Slots 0 to 2 hold translation and 3 to 5 rotation, the layout ReadMotion relies on when it
      // passes curves + 3. End sites get curves as well, though ReadMotion sets no keys on them.
      joint->curves[a] = KMotionChannelCurve(node->LclTranslation, layer, kAxes[a], true);
      joint->curves[3 + a] = KMotionChannelCurve(node->LclRotation, layer, kAxes[a], true);
    }
    if (joint->parent) BvhSetJointLimits(*joint, node);
  }
  return true;
}

bool KBvhFile::ReadMotion() {
  // Needs the joints from ReadHierarchy, with the line cursor still where that call left it, and
  // the curves from CreateSkeleton.
  int count = mFrameCount;
  KTime time, period;
  period.SetSeconds(mFrameTime);
  if (mSettings) {
    // The smaller count wins: with 250 frames in the file, an option of 400 is lowered to 250,
    // while an option of 100 stays and the other 150 frames are not read.
    if (mFrameCount < mSettings->GetIntOption(kBvhMotionCountOption, 0))
      mSettings->SetIntOption(kBvhMotionCountOption, mFrameCount);
    count = mSettings->GetIntOption(kBvhMotionCountOption, 0);
    time = mSettings->GetTimeOption(kBvhMotionStartOption, KTime());
    mSettings->GetImportMotionOptions().GetFramePeriod(period);
  }
  // Reserve no more keys than the file can hold lines of values.
  const long fileSize = GetFileSize();
  // A value takes at least two bytes, a digit and a separator. A file of 600000 bytes with 60
  // channels can hold no more than 5000 frames, whatever its header counts. The maximum with 1
  // avoids a division by zero when no joint has a channel.
  const long room = fileSize > 0 ? fileSize / (2L * std::max(mTotalChannels, 1)) : 0;
  const int reserve = int(std::min<long>(std::max(count, 0), room));
  for (auto& joint : mJoints) {
    if (joint->endSite) continue;
    // Asked before the first key is set, because afterwards the curves would no longer show
    // whether they had been empty.
    joint->rotationUnkeyed = KMotionCurvesUnkeyed(joint->curves + 3);
    for (int c = joint->channelCount == 6 ? 0 : 3; c < 6; ++c)
      if (joint->curves[c]) {
        joint->curves[c]->ReserveKeys(reserve);
        joint->curves[c]->BeginKeyChanges();
      }
  }
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    ok = ReadFrame(i);
    // Leaving the loop instead of the function lets the curves still be closed below when the file
    // is short.
    if (!ok) break;
    for (auto& joint : mJoints) {
      if (joint->endSite) continue;
      if (joint->channelCount == 6)
        for (int a = 0; a < 3; ++a)
          KMotionSetKey(joint->curves[a], time, joint->translation[a]);
      for (int a = 0; a < 3; ++a)
        KMotionSetKey(joint->curves[3 + a], time, joint->rotation[a]);
    }
    // The time moves on only after a complete frame, so frame i is keyed at the start time plus i
    // periods.
    time = time + period;
  }
  // Every frame keys the three rotation curves of every joint alike.
  for (auto& joint : mJoints)
    if (!joint->endSite)
      KMotionEndImportedCurves(joint->channelCount == 6 ? joint->curves : nullptr, joint->curves + 3, true,
                               joint->rotationUnkeyed);
  return ok;
}
