// KHtrFile's scene side: segment nodes with their bases, end nodes, the
// frames as keys and the rest pose of the bases.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/KMotionCurves.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// ReadMotion reads this option and also writes it back, lowered to the frame count of the header.
const char* const kHtrSceneCountOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kHtrSceneStartOption = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
const char* const kHtrSceneTInOffset = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset";
const char* const kHtrSceneRInPre = "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation";

// Missing settings count as true, and true is also the default passed for the option.
// CreateSkeleton and ReadMotion each ask for the same two flags and must get the same answers.
// Otherwise a segment's base would go into both the node and its keys, or into neither.
bool HtrSceneFlag(KFbxIOSettings* settings, const char* name) {
  return !settings || settings->GetBoolOption(name, true);
}

KFbxNode* HtrSceneLimbNode(KFbxScene* scene, const char* name) {
  KFbxNode* node = KFbxNode::Create(scene, name);
  KFbxSkeleton* skeleton = KFbxSkeleton::Create(scene, "");
  if (!node || !skeleton) return nullptr;
  skeleton->SetSkeletonType(2);
  node->SetNodeAttribute(skeleton);
  return node;
}

// An end node fixed at offset: translation and rotation limits active, the
// translation bounded to offset on every axis, bone length 0.
void HtrSceneFixEndNode(KFbxNode* end, const double offset[3]) {
  // Called twice for an end node of a successful import: CreateSkeleton places it first, then
  // ReadMotion moves it. Minimum and maximum get the same vector, so the allowed range is a single
  // point.
  const KFbxVector4 at(offset[0], offset[1], offset[2]);
  end->LclTranslation.SetValue(offset, eKFbxVector);
  KFbxNodeLimits& limits = end->GetLimits();
  limits.SetTranslationActive(true);
  limits.SetRotationActive(true);
  KFbxLimits& translation = limits.GetTranslationLimits();
  translation.SetMinActive(true, true, true);
  translation.SetMaxActive(true, true, true);
  translation.SetMin(at);
  translation.SetMax(at);
  KFbxLimitsUtility(&limits).SetAxisLength(0.0);
}

}  // namespace

// Works in two passes: the first makes and links one node per segment with its nine curves, the
// second gives each leaf an end node. It must run before ReadMotion and CreateRestPose, which use
// the nodes and curves stored in mSegments here. Nodes made before a failure are not removed.
bool KHtrFile::CreateSkeleton(KFbxScene* scene, KFbxNode* parent, const char* takeName) {
  if (!scene || !parent || !takeName) return false;
  const bool tInOffset = HtrSceneFlag(mSettings, kHtrSceneTInOffset);
  const bool rInPre = HtrSceneFlag(mSettings, kHtrSceneRInPre);
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  KFbxAnimLayer* layer = nullptr;
  bool rootSeen = false;
  for (size_t s = 0; s < mSegments.size(); ++s) {
    KHtrSegment& segment = mSegments[s];
    KFbxNode* node = HtrSceneLimbNode(scene, segment.name);
    if (!node) return false;
    segment.node = node;
    if (segment.parent >= 0) {
      // ReadHierarchy orders parents before their children.
      KFbxNode* above = mSegments[size_t(segment.parent)].node;
      if (!above) return false;
      above->AddChild(node);
    } else {
      // Only one segment may have a negative parent; a second root ends the import.
      if (rootSeen) return false;
      rootSeen = true;
      parent->AddChild(node);
    }
    double euler[3];
    KFbxMatrixToEuler(euler, segment.baseRotation);
    const KFbxVector4 baseT(segment.baseTranslation[0], segment.baseTranslation[1], segment.baseTranslation[2]);
    // With the flag the base goes into the rotation offset and the keys hold the frame's
    // translation alone. Without it ReadMotion adds the base to each key. For a base x of 10 and a
    // frame x of 2, the key is 2 with the flag and 12 without it.
    if (tInOffset)
      node->SetRotationOffset(0, baseT);
    else
      node->LclTranslation.SetValue(segment.baseTranslation, eKFbxVector);
    // The same choice for rotation: the base is either a pre-rotation outside the keys, or the
    // static local rotation that ReadMotion multiplies into each frame.
    if (rInPre) {
      node->SetRotationActive(true);
      node->SetPreRotation(0, KFbxVector4(euler[0], euler[1], euler[2]));
    } else {
      node->LclRotation.SetValue(euler, eKFbxVector);
    }
    // The stack and its layer are made once, with the first segment, and later segments reuse the
    // layer. It has to exist before the curves are asked for, since KMotionChannelCurve gives null
    // without a layer.
    if (s == 0) {
      KFbxCreateAnimStack(scene, takeName);
      const KString take(takeName);
      scene->ActiveAnimStackName.SetValue(&take, eKFbxString);
      KFbxAnimStack* stack = KFbxFindAnimStack(scene, takeName);
      layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
      if (!layer) return false;
    }
    // The order is fixed: 0 to 2 translation, 3 to 5 rotation, 6 to 8 scaling. ReadMotion relies
    // on it when it passes curves + 3 as the rotation group.
    for (int a = 0; a < 3; ++a) {
      segment.curves[a] = KMotionChannelCurve(node->LclTranslation, layer, kAxes[a], true);
      segment.curves[3 + a] = KMotionChannelCurve(node->LclRotation, layer, kAxes[a], true);
      segment.curves[6 + a] = KMotionChannelCurve(node->LclScaling, layer, kAxes[a], true);
    }
  }
  // Also fails an empty segment list.
  if (!rootSeen) return false;
  // Runs after all links are made, so a child count of 0 really means a leaf. End nodes are not
  // entered in mSegments and so get no end node themselves.
  for (KHtrSegment& segment : mSegments) {
    if (segment.node->GetChildCount() > 0) continue;
    const std::string name = std::string(segment.name) + "_End";
    KFbxNode* end = HtrSceneLimbNode(scene, name.c_str());
    if (!end) return false;
    segment.node->AddChild(end);
    // One bone length (of a fresh limits view) along the bone length axis.
    double offset[3] = {0, 0, 0};
    // The clamp keeps the index inside the array. Bone axis 1 with a length of 12 gives the offset
    // (0, 12, 0).
    offset[std::clamp(mBoneAxis, 0, 2)] = KFbxLimitsUtility(&segment.node->GetLimits()).GetAxisLength();
    HtrSceneFixEndNode(end, offset);
  }
  return true;
}

bool KHtrFile::ReadMotion(KFbxNode* parent) {
  if (!parent) return false;
  if (!mDataOk) return Fault("the header names no DataType HTRS");
  int count = mFrameCount;
  KTime time, start, period;
  // A frame rate below 1 is taken as 1, which avoids dividing by zero.
  period.SetSeconds(1.0 / std::max(mDataFrameRate, 1));
  if (mSettings) {
    // The stored count is capped at the header's: 500 asked for from a file of 300 becomes 300,
    // while 120 stays 120.
    if (mFrameCount < mSettings->GetIntOption(kHtrSceneCountOption, 0))
      mSettings->SetIntOption(kHtrSceneCountOption, mFrameCount);
    count = mSettings->GetIntOption(kHtrSceneCountOption, 0);
    start = mSettings->GetTimeOption(kHtrSceneStartOption, KTime());
    mSettings->GetImportMotionOptions().GetFramePeriod(period);
  }
  // A failure is not returned at once. The frames stored so far are still keyed and the opened key
  // changes are ended; only the curve filters and the placing of end nodes are skipped.
  const bool readOk = ReadFrameSections(count);
  const bool tInOffset = HtrSceneFlag(mSettings, kHtrSceneTInOffset);
  const bool rInPre = HtrSceneFlag(mSettings, kHtrSceneRInPre);
  const KFbxRotationOrder order(mOrderCode);
  for (KHtrSegment& segment : mSegments) {
    // A frame is six doubles, three of translation and then three angles.
    const int frames = int(segment.frames.size() / 6);
    // Every frame keys the three rotation curves alike.
    const bool rotationUnkeyed = KMotionCurvesUnkeyed(segment.curves + 3);
    // Each BeginKeyChanges here needs its EndKeyChanges: the scaling curves get it in the loop
    // below, the other six in KMotionEndImportedCurves.
    for (KFbxAnimCurve* curve : segment.curves)
      if (curve) {
        curve->ReserveKeys(frames);
        curve->BeginKeyChanges();
      }
    time = start;
    for (int j = 0; j < frames; ++j, time = time + period) {
      const double* values = &segment.frames[size_t(j) * 6];
      double t[3] = {values[0], values[1], values[2]};
      if (!tInOffset)
        for (int a = 0; a < 3; ++a)
          t[a] += segment.baseTranslation[a];
      KFbxDouble44 m;
      KFbxMatrixSetIdentity(m);
      // The file's angles are in the order of mOrderCode, so they go through a matrix before being
      // keyed as X-Y-Z angles.
      order.EulerToMatrix(m, values + 3);
      if (!rInPre) KFbxMatrixMultiply3x3(m, segment.baseRotation, m);
      // Keyed as plain X-Y-Z angles of the matrix without scale.
      double r[3];
      KFbxMatrixToEulerNoScale(r, m);
      for (int a = 0; a < 3; ++a) {
        KMotionSetKey(segment.curves[a], time, t[a]);
        KMotionSetKey(segment.curves[3 + a], time, r[a]);
        KMotionSetKey(segment.curves[6 + a], time, 1.0);
      }
    }
    // KMotionEndImportedCurves takes only translation and rotation, so scaling is closed here.
    for (int c = 6; c < 9; ++c)
      if (segment.curves[c]) segment.curves[c]->EndKeyChanges();
    KMotionEndImportedCurves(segment.curves, segment.curves + 3, readOk, rotationUnkeyed);
  }
  if (!readOk) return false;
  // End nodes sit one bone length along their parent's post-rotated X axis.
  for (KHtrSegment& segment : mSegments)
    for (int c = 0; c < segment.node->GetChildCount(); ++c) {
      KFbxNode* end = segment.node->GetChild(c);
      // CreateSkeleton left no segment without a child, so a child that has none is an end node.
      if (end->GetChildCount() > 0) continue;
      const KFbxLimitsUtility view(&segment.node->GetLimits());
      const KFbxVector4 after = view.GetRotationAxis();
      const double angles[3] = {after[0], after[1], after[2]};
      KFbxDouble44 turn;
      KFbxMakeRotationMatrix(turn, angles);
      // Row 0 of the rotation matrix is the turned X axis. With zero angles and a length of 10 the
      // offset is (10, 0, 0).
      const double offset[3] = {view.GetAxisLength() * turn[0][0], view.GetAxisLength() * turn[0][1],
                                view.GetAxisLength() * turn[0][2]};
      HtrSceneFixEndNode(end, offset);
    }
  return true;
}

// Builds one matrix per segment from its base translation and rotation at scale 1, independent of
// the import flags. The nodes from CreateSkeleton must exist.
bool KHtrFile::CreateRestPose(KFbxScene* scene, const char* parentName) {
  if (!scene || !parentName) return false;
  const std::string name = std::string(parentName) + "_RESTPOSE";
  KFbxPose* pose = KFbxPose::Create(scene->GetManager(), name.c_str());
  if (!pose) return false;
  for (const KHtrSegment& segment : mSegments) {
    double euler[3];
    KFbxMatrixToEuler(euler, segment.baseRotation);
    KFbxMat44 matrix;
    matrix.SetTRS(KFbxVector4(segment.baseTranslation[0], segment.baseTranslation[1], segment.baseTranslation[2]),
                  KFbxVector4(euler[0], euler[1], euler[2]), KFbxVector4(1.0, 1.0, 1.0));
    // A negative result means the node was not added; the half-filled pose is deleted rather than
    // given to the scene.
    if (pose->Add(segment.node, matrix, true) < 0) {
      pose->Delete();
      return false;
    }
  }
  return scene->AddPose(pose);
}

// Looks for the name with the same suffix that CreateRestPose appends. The first pose of that name
// decides: if it is no rest pose the result is null and the search stops.
KFbxPose* KHtrFile::FindRestPose(KFbxScene* scene, const char* name) {
  if (!scene || !name) return nullptr;
  const std::string wanted = std::string(name) + "_RESTPOSE";
  for (int i = 0; i < scene->GetPoseCount(); ++i) {
    auto* pose = dynamic_cast<KFbxPose*>(scene->GetPose(i));
    if (pose && wanted == pose->GetName()) return pose->IsRestPose() ? pose : nullptr;
  }
  return nullptr;
}
