// The BVH and HTR writers: a node tree sampled once per frame.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/formats/obj/KFbxWriterSceneKeeper.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kSkelExportCount = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount";
const char* const kSkelExportStart = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
const char* const kSkelExportGlobal = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition";
const char* const kSkelExportBvhTranslation = "Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation";

struct SkelExportRange {
  int count = 0;
  KTime start;
  KTime period;
};

SkelExportRange SkelExportFrames(KFbxIOSettings* settings) {
  SkelExportRange range;
  range.period.SetSeconds(1.0 / 30.0);
  if (!settings) return range;
  range.count = settings->GetIntOption(kSkelExportCount, 0);
  range.start = settings->GetTimeOption(kSkelExportStart, KTime());
  settings->GetExportMotionOptions().GetFramePeriod(range.period);
  return range;
}

// The first marked node below node, depth first, parent before children.
KFbxNode* SkelFindMarked(KFbxNode* node) {
  if (!node) return nullptr;
  if (node->GetMarked()) return node;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (KFbxNode* found = SkelFindMarked(node->GetChild(i))) return found;
  return nullptr;
}

// The root: the marked node down the chain of only children, else the first
// marked node anywhere in the scene (a mesh beside the armature at the top);
// null after error 2 "Can not find root node.". Then the name check, error
// 6 with the collected names.
KFbxNode* SkelExportRoot(KFbxWriter& writer, KFbxScene* scene, const char* namesMessage) {
  auto* root = static_cast<KFbxNode*>(writer.FindMarkedChainNode(scene));
  if (!root) root = SkelFindMarked(scene->GetRootNode());
  if (!root) {
    writer.GetError().SetLastErrorWithText(KFbxWriter::eFileNotCreated, "Can not find root node.");
    return nullptr;
  }
  KString names = namesMessage;
  if (!writer.CheckNodeNames(root, names)) {
    writer.GetError().SetLastErrorWithText(KFbxWriter::eDocumentNotSupported, names.Buffer());
    return nullptr;
  }
  return root;
}

bool SkelCurveNodeAnimated(KFbxProperty& property) {
  KFbxAnimCurveNode* curves = property.GetCurveNodeOfStack(nullptr, false);
  return curves && curves->IsAnimated();
}

// A leaf written as a BVH End Site: an only child that is no LimbNode, or
// has no animated translation or rotation, or is named with "_End".
bool BvhIsEndSite(KFbxNode* node) {
  if (node->GetChildCount() > 0) return false;
  if (node->GetParent() && node->GetParent()->GetChildCount() != 1) return false;
  auto* skeleton = dynamic_cast<KFbxSkeleton*>(node->GetNodeAttribute());
  const bool limb = skeleton && skeleton->GetSkeletonType() == 2;
  const bool animated = SkelCurveNodeAnimated(node->LclTranslation) || SkelCurveNodeAnimated(node->LclRotation);
  return !limb || !animated || std::strstr(node->GetName(), "_End") != nullptr;
}

// An HTR end node: a leaf named with "_End"; never written as a segment.
bool HtrIsEndNode(KFbxNode* node) {
  return node->GetChildCount() == 0 && std::strstr(node->GetName(), "_End") != nullptr;
}

}  // namespace

// ---- BVH writer ----

std::unique_ptr<KMotionTextFile> KFbxBvhWriter::CreateTextFile() { return std::make_unique<KBvhFile>(false); }

void KFbxBvhWriter::TakeOptions() {
  KFbxIOSettings* settings = GetIOSettings();
  if (!settings) return;
  settings->GetExportMotionOptions().Init(true);
  settings->SetBoolOption(kSkelExportBvhTranslation, false);
  settings->SetBoolOption(kSkelExportGlobal, false);
}

bool KFbxBvhWriter::WriteDocument(KFbxDocument* document) {
  KFbxScene* scene = KMotionExportScene(*this, document, mFile != nullptr);
  if (!scene) return false;
  PrepareScene(scene);
  mRoot = SkelExportRoot(*this, scene, "Spaces are not allowed in BVH node names:");
  if (!mRoot) return false;
  KFbxIOSettings* settings = GetIOSettings();
  mRotationOnly = settings && !settings->GetBoolOption(kSkelExportBvhTranslation, true);
  mFromGlobal = !settings || settings->GetBoolOption(kSkelExportGlobal, true);
  // Written from the tree as the pivot bake leaves it (limits reset); the
  // caller's scene is given back as it was.
  KFbxWriterSceneKeeper keeper(scene, mRoot);
  keeper.ClearGeometricTerms();
  mRoot->BakePivotsIntoAnimation(30.0, nullptr, true, true);
  WriteHierarchy(mRoot, 0);
  const SkelExportRange range = SkelExportFrames(settings);
  auto* bvh = static_cast<KBvhFile*>(mFile.get());
  bvh->WriteMotionHeader(range.count, range.period.GetSeconds());
  KTime time = range.start;
  for (int i = 0; i < range.count; ++i, time = time + range.period) {
    bvh->BeginFrame();
    WriteFrame(mRoot, time);
    bvh->EndFrame();
  }
  FinishScene(scene);
  mRoot = nullptr;
  return true;
}

void KFbxBvhWriter::WriteHierarchy(KFbxNode* node, int level) {
  const bool global = node == mRoot && mFromGlobal;
  const KFbxAffineMat44& matrix = global ? node->EvaluateGlobalTransform() : node->EvaluateLocalTransform();
  const double t[3] = {matrix.Get(3, 0), matrix.Get(3, 1), matrix.Get(3, 2)};
  auto* bvh = static_cast<KBvhFile*>(mFile.get());
  if (node != mRoot && BvhIsEndSite(node)) {
    bvh->WriteEndSite(t, level);
    return;
  }
  bvh->WriteJoint(node->GetName(), node == mRoot, t, level, mRotationOnly);
  for (int i = 0; i < node->GetChildCount(); ++i)
    WriteHierarchy(node->GetChild(i), level + 1);
  if (node->GetChildCount() == 0) {
    // A made-up end site one bone length along the post-rotated X axis.
    const KFbxLimitsUtility view(&node->GetLimits());
    const KFbxVector4 after = view.GetRotationAxis();
    const double angles[3] = {after[0], after[1], after[2]};
    KFbxDouble44 turn;
    KFbxMakeRotationMatrix(turn, angles);
    const double length = view.GetAxisLength();
    const double end[3] = {length * turn[0][0], length * turn[0][1], length * turn[0][2]};
    bvh->WriteEndSite(end, level + 1);
  }
  bvh->WriteJointEnd(level);
}

void KFbxBvhWriter::WriteFrame(KFbxNode* node, KTime time) {
  if (node != mRoot && BvhIsEndSite(node)) return;
  const bool global = node == mRoot && mFromGlobal;
  const KFbxAffineMat44& matrix = global ? node->EvaluateGlobalTransform(time) : node->EvaluateLocalTransform(time);
  KFbxDouble44 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m[r][c] = matrix.Get(r, c);
  const double t[3] = {m[3][0], m[3][1], m[3][2]};
  // X-Y-Z angles of the transform, re-expressed for Zrotation Xrotation
  // Yrotation channels (row vectors: Y applied first): the Y-X-Z order's
  // x, y, z.
  double xyz[3];
  KFbxMatrixToEulerNoScale(xyz, m);
  KFbxDouble44 turn;
  KFbxMakeRotationMatrix(turn, xyz);
  double angles[3];
  KFbxRotationOrder(6).MatrixToEuler(angles, turn);
  const double values[3] = {angles[1], angles[0], angles[2]};
  static_cast<KBvhFile*>(mFile.get())->WriteFrameValues(node == mRoot, t, values, mRotationOnly);
  for (int i = 0; i < node->GetChildCount(); ++i)
    WriteFrame(node->GetChild(i), time);
}

// ---- HTR writer ----

namespace {

struct HtrExportSegment {
  KFbxNode* node = nullptr;
  std::vector<float> values;  // per frame: translation (file units), rotation (degrees)
};

void HtrExportCollect(KFbxNode* node, std::vector<HtrExportSegment>& out) {
  if (HtrIsEndNode(node)) return;
  out.push_back({node, {}});
  for (int i = 0; i < node->GetChildCount(); ++i)
    HtrExportCollect(node->GetChild(i), out);
}

// Rotation offsets and pre-rotations of the tree from the local matrices of
// the rest pose's entries.
void HtrExportApplyRestPose(KFbxPose* pose, KFbxNode* node) {
  KFbxPoseNodeName name;
  name.currentName = node->GetName();
  const int index = pose->Find(name, KFbxPose::eFindCurrentName);
  if (index >= 0 && pose->IsLocalMatrix(index)) {
    const KFbxMat44& matrix = pose->GetMatrix(index);
    KFbxDouble44 m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        m[r][c] = matrix.Get(r, c);
    double euler[3];
    KFbxMatrixToEuler(euler, m);
    node->SetRotationOffset(0, KFbxVector4(m[3][0], m[3][1], m[3][2]));
    node->SetPreRotation(0, KFbxVector4(euler[0], euler[1], euler[2]));
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    HtrExportApplyRestPose(pose, node->GetChild(i));
}

// The first layer of the active stack (the first stack when no stack has
// the active name).
KFbxAnimLayer* HtrExportLayer(KFbxScene* scene) {
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, active.Buffer());
  if (!stack) {
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    stack = dynamic_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
  }
  return stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
}

// Channel a of a local property at time: its curve in the layer, else its value.
double HtrExportChannel(KFbxProperty& property, KFbxAnimLayer* layer, int a, KTime time) {
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  if (KFbxAnimCurve* curve = KMotionChannelCurve(property, layer, kAxes[a], false)) return curve->Evaluate(time);
  double value[3] = {0, 0, 0};
  property.GetValue(value, eKFbxVector);
  return value[a];
}

}  // namespace

std::unique_ptr<KMotionTextFile> KFbxHtrWriter::CreateTextFile() { return std::make_unique<KHtrFile>(false); }

void KFbxHtrWriter::TakeOptions() {
  KFbxIOSettings* settings = GetIOSettings();
  if (!settings) return;
  settings->GetExportMotionOptions().Init(true);
  settings->SetBoolOption(kSkelExportGlobal, false);
}

bool KFbxHtrWriter::WriteDocument(KFbxDocument* document) {
  KFbxScene* scene = KMotionExportScene(*this, document, mFile != nullptr);
  if (!scene) return false;
  KFbxNode* root = SkelExportRoot(*this, scene, "Spaces are not allowed in HTR node names:");
  if (!root) return false;
  KFbxIOSettings* settings = GetIOSettings();
  const bool fromGlobal = !settings || settings->GetBoolOption(kSkelExportGlobal, true);
  // Written from the tree as the bake and the rest pose leave it; the
  // caller's scene is given back as it was.
  KFbxWriterSceneKeeper keeper(scene, root);
  keeper.ClearGeometricTerms();
  KMotionBakeToOffsetAndPreRotation(root, 30.0);
  KFbxNode* owner = fromGlobal ? root->GetParent() : scene->GetRootNode();
  if (KFbxPose* pose = owner ? KHtrFile::FindRestPose(scene, owner->GetName()) : nullptr)
    HtrExportApplyRestPose(pose, root);

  std::vector<HtrExportSegment> segments;
  HtrExportCollect(root, segments);
  const SkelExportRange range = SkelExportFrames(settings);
  const int count = std::max(range.count, 0);
  KFbxAnimLayer* layer = HtrExportLayer(scene);
  const double unit = 1.0 / mLengthFactor;
  KTime time = range.start;
  for (HtrExportSegment& segment : segments)
    segment.values.reserve(size_t(count) * 6);
  for (int i = 0; i < count; ++i, time = time + range.period)
    for (HtrExportSegment& segment : segments) {
      KFbxNode* node = segment.node;
      double t[3], r[3];
      if (node == root && fromGlobal) {
        const KFbxAffineMat44& global = node->EvaluateGlobalTransform(time);
        const KFbxVector4& offset = node->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
        KFbxDouble44 g, pre, back;
        for (int row = 0; row < 4; ++row)
          for (int c = 0; c < 4; ++c)
            g[row][c] = global.Get(row, c);
        for (int a = 0; a < 3; ++a)
          t[a] = (g[3][a] - offset[a]) * unit;
        // The global rotation with its rows normalised and the pre-rotation taken out.
        double plain[3];
        KFbxMatrixToEulerNoScale(plain, g);
        KFbxMakeRotationMatrix(g, plain);
        const KFbxVector4& preAngles = node->GetPivotVector(0, KFbxPivotSet::ePreRotation);
        const double preXyz[3] = {preAngles[0], preAngles[1], preAngles[2]};
        KFbxMakeRotationMatrix(pre, preXyz);
        KFbxMatrixTranspose(pre, pre);
        KFbxMatrixMultiply3x3(back, g, pre);
        KFbxMatrixToEuler(r, back);
      } else {
        for (int a = 0; a < 3; ++a) {
          t[a] = float(HtrExportChannel(node->LclTranslation, layer, a, time) * unit);
          r[a] = HtrExportChannel(node->LclRotation, layer, a, time);
        }
      }
      for (double v : {t[0], t[1], t[2], r[0], r[1], r[2]})
        segment.values.push_back(float(v));
    }

  auto* htr = static_cast<KHtrFile*>(mFile.get());
  // The period's rate, truncated; the small margin keeps 1 / (1/30 s) at 30.
  const double seconds = range.period.GetSeconds();
  htr->WriteHeader(int(segments.size()), count, seconds > 0.0 ? int(1.0 / seconds + 1e-9) : 0);
  htr->WriteHierarchyHeader();
  for (const HtrExportSegment& segment : segments)
    htr->WriteHierarchyLine(segment.node->GetName(),
                            segment.node == root ? nullptr : segment.node->GetParent()->GetName());
  htr->WriteBaseHeader();
  for (const HtrExportSegment& segment : segments) {
    const KFbxVector4& offset = segment.node->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
    const KFbxVector4& pre = segment.node->GetPivotVector(0, KFbxPivotSet::ePreRotation);
    const double t[3] = {offset[0] * unit, offset[1] * unit, offset[2] * unit};
    const double r[3] = {pre[0], pre[1], pre[2]};
    htr->WriteBaseLine(segment.node->GetName(), t, r, KFbxLimitsUtility(nullptr).GetAxisLength());
  }
  for (const HtrExportSegment& segment : segments) {
    htr->WriteFrameHeader(segment.node->GetName());
    for (int i = 0; i < count; ++i) {
      const float* v = &segment.values[size_t(i) * 6];
      const double t[3] = {v[0], v[1], v[2]};
      const double r[3] = {v[3], v[4], v[5]};
      htr->WriteFrameLine(i + 1, t, r);
    }
  }
  htr->WriteEnd();
  return true;
}
