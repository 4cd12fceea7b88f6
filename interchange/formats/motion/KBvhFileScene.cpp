// KBvhFile's scene side: nodes, skeleton attributes and curves from the
// parsed hierarchy, then the frames as keys.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSkeleton.h"

#include <algorithm>
#include <string>

namespace {

const char* const kBvhMotionCountOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kBvhMotionStartOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";

void BvhSetKey(KFbxAnimCurve* curve, KTime time, double value) {
  if (!curve) return;
  const int index = curve->KeyAdd(time);
  if (index >= 0)
    curve->KeySet(index, time, float(value), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0, 0.0,
                  KFCURVE_WEIGHTED_NONE, 0.3333333, 0.3333333, 0.0, 0.0);
}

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
  for (auto& joint : mJoints) {
    std::string name = joint->name;
    if (joint->endSite && joint->parent) name = std::string(joint->parent->name) + "_End";
    KFbxNode* node = KFbxNode::Create(scene, name.c_str());
    KFbxSkeleton* skeleton = KFbxSkeleton::Create(scene, "");
    if (!node || !skeleton) return false;
    skeleton->SetSkeletonType(2);
    node->SetNodeAttribute(skeleton);
    joint->node = node;
    double translation[3] = {0, 0, 0};
    if (joint->parent) std::copy(joint->offset, joint->offset + 3, translation);
    (joint->parent ? joint->parent->node : parent)->AddChild(node);
    const double zero[3] = {0, 0, 0};
    node->LclTranslation.SetValue(translation, eKFbxVector);
    node->LclRotation.SetValue(zero, eKFbxVector);
    for (int a = 0; a < 3; ++a) {
      joint->curves[a] = KMotionChannelCurve(node->LclTranslation, layer, kAxes[a], true);
      joint->curves[3 + a] = KMotionChannelCurve(node->LclRotation, layer, kAxes[a], true);
    }
  }
  return true;
}

bool KBvhFile::ReadMotion() {
  int count = mFrameCount;
  KTime time, period;
  period.SetSeconds(mFrameTime);
  if (mSettings) {
    if (mFrameCount < mSettings->GetIntOption(kBvhMotionCountOption, 0))
      mSettings->SetIntOption(kBvhMotionCountOption, mFrameCount);
    count = mSettings->GetIntOption(kBvhMotionCountOption, 0);
    time = mSettings->GetTimeOption(kBvhMotionStartOption, KTime());
    mSettings->GetImportMotionOptions().GetFramePeriod(period);
  }
  // Reserve no more keys than the file can hold lines of values.
  const long fileSize = GetFileSize();
  const long room = fileSize > 0 ? fileSize / (2L * std::max(mTotalChannels, 1)) : 0;
  const int reserve = int(std::min<long>(std::max(count, 0), room));
  for (auto& joint : mJoints) {
    if (joint->endSite) continue;
    for (int c = joint->channelCount == 6 ? 0 : 3; c < 6; ++c)
      if (joint->curves[c]) {
        joint->curves[c]->ReserveKeys(reserve);
        joint->curves[c]->BeginKeyChanges();
      }
  }
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    ok = ReadFrame(i);
    if (!ok) break;
    for (auto& joint : mJoints) {
      if (joint->endSite) continue;
      if (joint->channelCount == 6)
        for (int a = 0; a < 3; ++a)
          BvhSetKey(joint->curves[a], time, joint->translation[a]);
      for (int a = 0; a < 3; ++a)
        BvhSetKey(joint->curves[3 + a], time, joint->rotation[a]);
    }
    time = time + period;
  }
  for (auto& joint : mJoints) {
    if (joint->endSite) continue;
    for (int c = joint->channelCount == 6 ? 0 : 3; c < 6; ++c)
      if (joint->curves[c]) joint->curves[c]->EndKeyChanges();
  }
  return ok;
}
