// The FBX 6.1 takes section: one "Take" per animation stack, its spans,
// time warps and the "Channel" trees of every animated object, in the 4005
// key encoding of the legacy curve nodes.

#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/animation/KFCurveValueType.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/fbx/v6/KFbx6WriterImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"

#include <string>

namespace {

// Writes the scene's animation stacks as take blocks, using only the first layer of each stack it
// writes. For a take, the code settles the time spans, writes the time warps, then visits nodes,
// generic nodes, textures, materials and constraints; their properties go through
// WriteObjectChannels to WriteChannelTree, which stores one curve node. The members timeWarps and
// timeWarpNodes link these steps: WriteTimeWarps fills them and AttachTimeWarp reads them, so the
// warps must be written before any channel. Both are reset at the end of a take, so that warps of
// one take do not reach the next.
constexpr int kFbx6KeyVersion = 4005;
const char* const kFbx6TakeDashes = "----------------------------------------------------";


bool Fbx6IsTransform(const KFbxProperty& property) {
  // Exact name match with the three properties that WriteObjectChannels groups under "Transform";
  // its second loop uses this test so that they are not written twice.
  const KString name = property.GetName();
  return name == "Lcl Translation" || name == "Lcl Rotation" || name == "Lcl Scaling";
}

}  // namespace

// A curve with no keys does not count, so a curve node whose curves are all empty gives false, as
// a null one does.
bool KFbx6WriterImpl::CurveNodeHasKeys(KFbxAnimCurveNode* curveNode) {
  if (!curveNode) return false;
  for (unsigned c = 0; c < curveNode->GetChannelsCount(); ++c)
    for (int k = 0; k < curveNode->GetCurveCount(int(c)); ++k)
      if (KFbxAnimCurve* curve = curveNode->GetCurve(int(c), k); curve && curve->GetKeyCount() > 0) return true;
  return false;
}

// Null arguments give false, which lets the model loop pass the attribute of a node that has none.
// Only the given layer is looked at.
bool KFbx6WriterImpl::HasAnimation(KFbxObject* object, KFbxAnimLayer* layer) const {
  if (!object || !layer) return false;
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
    if (CurveNodeHasKeys(p.GetCurveNode(layer))) return true;
  return false;
}

void KFbx6WriterImpl::AttachTimeWarp(KFbxAnimCurveNode* curveNode, KFCurveNode* view) {
  // The match is by address: WriteTimeWarps puts the scene's own KFCurve into each warp node, so a
  // channel is warped when the first curve of its first channel shares that same KFCurve. With no
  // match the view stays unlinked.
  if (timeWarps && curveNode->GetChannelsCount() > 0)
    if (KFbxAnimCurve* first = curveNode->GetCurve(0))
      for (size_t i = 0; i < timeWarpNodes.size(); ++i)
        if (timeWarpNodes[i]->GetKFCurve() == first->GetKFCurve()) view->SetTimeWarp(timeWarpNodes[i]);
}

void KFbx6WriterImpl::WriteChannelTree(KFbxObject*, const KFbxProperty& property, KFbxAnimLayer* layer) {
  KFbxAnimCurveNode* curveNode = KFbxProperty(property).GetCurveNode(layer);
  if (!curveNode) return;
  KFCurveNode* view = curveNode->GetKFCurveNode();
  // The view is released only on the path where it was obtained.
  if (!view) return;
  AttachTimeWarp(curveNode, view);
  view->FbxStore(*file, false, true, true, "Channel", true, kFbx6KeyVersion);
  // The link lasts just for the store. It is cut before the view is released because the warp
  // nodes are destroyed when the take ends.
  view->SetTimeWarp(nullptr);
  curveNode->ReleaseKFCurveNode();
}

void KFbx6WriterImpl::WriteObjectChannels(KFbxObject* object, KFbxAnimLayer* layer) {
  KFbxFieldFile& out = *file;
  const char* const transforms[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
  bool anyTransform = false;
  for (const char* name : transforms) {
    KFbxProperty p = object->FindProperty(name);
    // A curve node is enough here, with or without keys, while HasAnimation asks for keys. An
    // object animated only in "Lcl Rotation" still gets the group when just one of the three has a
    // curve node.
    anyTransform = anyTransform || (p.IsValid() && p.GetCurveNode(layer));
  }
  // Without this test an object with no transform curve nodes would get an empty "Transform"
  // channel. The array fixes the order as translation, rotation, scaling, whatever order the
  // object keeps its properties in.
  if (anyTransform) {
    out.BeginField("Channel");
    out.WriteString("Transform");
    out.BeginBlock();
    for (const char* name : transforms)
      if (KFbxProperty p = object->FindProperty(name); p.IsValid()) WriteChannelTree(object, p, layer);
    out.EndBlock();
    out.EndField();
  }
  // The remaining properties follow in the object's own order, beside the "Transform" group and
  // not inside it.
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
    if (!Fbx6IsTransform(p)) WriteChannelTree(object, p, layer);
}

// Expects timeWarps to point at the current take's set already, since entries are added to it
// without a test. A stack with no warps writes no "TimeWarps" field at all.
void KFbx6WriterImpl::WriteTimeWarps(KFbxScene* written, KFbxAnimStack* stack) {
  KFbxTimeWarpSet* set = written->GetTimeWarpSet(stack->GetName());
  if (!set || set->GetCount() == 0) return;
  KFbxFieldFile& out = *file;
  out.BeginField("TimeWarps");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  for (int i = 0; i < set->GetCount(); ++i) {
    int32_t id = 0;
    KFbxObject* object = set->GetAt(i, &id);
    // Entries that are not curves are passed over, so there can be fewer "TW" fields than the set
    // has entries.
    if (!object || !object->Is(KFbxAnimCurve::ClassId())) continue;
    KFCurve* curve = static_cast<KFbxAnimCurve*>(object)->GetKFCurve();
    if (!curve) continue;
    KString name = object->GetName();
    // The number follows the position in the set, not the count written: a nameless third entry (i
    // = 2) becomes "TimeWarp3" even if the first two were skipped.
    if (name.IsEmpty()) name = KString("TimeWarp") + KString(i + 1);
    KFCurveNode* node = KFCurveNode::Create(name.Text(), KFCurveValueTypeRegistry::Find("TimeWarp"));
    if (!node) continue;
    // The writer's reference: a channel's link to the warp, undone after the
    // channel is written, must not free the node (and the scene's curve in it).
    node->AddReference();
    // The node borrows the scene's curve. WriteTakesSection must take it out again before it
    // destroys the node.
    node->SetKFCurve(curve);
    // The same id goes into the set and into the "TW" field below, so a channel that refers to the
    // warp by id finds the matching block.
    timeWarps->Add(id, node);
    timeWarpNodes.push_back(node);
    out.BeginField("TW");
    out.WriteInt(id);
    out.BeginBlock();
    node->FbxStore(out, false, true, false, "Channel", true, kFbx6KeyVersion);
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
}

void KFbx6WriterImpl::WriteAnimatedObjects(KFbxScene* written, KFbxAnimLayer* layer, const KFbxClassHandle& classId,
                                           const char* field) {
  // An unknown class writes nothing; the caller's heading comments still stand in the file.
  if (!classId.IsValid()) return;
  KFbxFieldFile& out = *file;
  for (int i = 0; i < written->GetSrcObjectCount(&classId); ++i) {
    KFbxObject* object = written->GetSrcObject(&classId, i);
    if (!object || !HasAnimation(object, layer)) continue;
    out.BeginField(field);
    out.WriteString(object->GetNameWithPrefix());
    out.BeginBlock();
    out.WriteDoubleField("Version", 1.1);
    WriteObjectChannels(object, layer);
    out.EndBlock();
    out.EndField();
  }
}

bool KFbx6WriterImpl::WriteTakesSection(KFbxDocument* from) {
  // Only the writer's own scene is accepted; another document is refused before anything is
  // written.
  if (!scene || from != scene) return false;
  KFbxFieldFile& out = *file;
  out.WriteComment("Takes and animation section");
  out.WriteComment(kFbx6TakeDashes);
  out.WriteComment("");
  out.BeginField("Takes");
  out.BeginBlock();
  out.WriteKStringField("Current", scene->ActiveAnimStackName.GetString());
  bool result = true;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  // The first take that fails ends the loop, but its block and the "Takes" block are still closed.
  for (int s = 0; s < scene->GetSrcObjectCount(&stackClass) && result; ++s) {
    auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, s));
    const KString name = stack->GetName();
    // A stack named "Default" is left out even when it is the one named by "Current".
    if (name == "Default") continue;
    KFbxTakeEntry* take = scene->GetTakeInfo(name.Text());
    if (!take) {
      KFbxTakeEntry fresh;
      fresh.mName = name;
      // A stack without a take entry counts as selected. The entry is stored in the scene, so the
      // spans computed below stay there after the export.
      take = scene->StoreTakeInfo(fresh);
    } else if (!take->mSelect) {
      continue;
    }
    KFbxBeginTakeBlock(out, name);
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    auto* layer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0));
    if (!layer || !take) {
      // The take block is already open here, so the failure is only recorded and control runs on
      // to the closing calls below.
      result = false;
    } else {
      // Start and stop both at zero mean that the span is not set. A span from 0 to one second is
      // kept; one from 0 to 0 is replaced.
      const bool zeroLocal = take->mLocalTime.GetStart() == KTime(0) && take->mLocalTime.GetStop() == KTime(0);
      const bool zeroReference =
          take->mReferenceTime.GetStart() == KTime(0) && take->mReferenceTime.GetStop() == KTime(0);
      if (zeroLocal || zeroReference) {
        // The animated span of this take, computed afresh.
        KTimeInterval span{KTIME_INFINITE, KTIME_MINUS_INFINITE};
        scene->GetRootNode()->GetAnimationInterval(span, stack, 0);
        KFbxCameraSwitcher* switcher =
            scene->GetCameraSettings() ? scene->GetCameraSettings()->GetCameraSwitcher() : nullptr;
        if (switcher)
          if (KFbxNode* node = switcher->GetNode(0)) node->GetAnimationInterval(span, stack, 0);
        // The span starts inverted, from plus to minus infinity, so it is still inverted if no
        // animation widened it; the take then gets 0 to one second.
        if (span.GetStart() > span.GetStop()) span = KTimeInterval(KTime(0), KTIME_ONE_SECOND);
        // The two spans are replaced separately, so a local span that was set survives when just
        // the reference span is zero.
        if (zeroLocal) take->mLocalTime = span;
        if (zeroReference) take->mReferenceTime = span;
      }
      KFbxWriteTakeSpans(out, *take);
      KFCurveTimeWarpSet warps;
      // The set lives on this block's stack, so the member must be cleared before the block ends.
      timeWarps = &warps;
      WriteTimeWarps(scene, stack);
      // The curve nodes find their time warps' ids through the current set;
      // it is installed only for a take that has time warps.
      KFCurveTimeWarpSet* previousWarps = KFCurveGetTimeWarpSet();
      if (!timeWarpNodes.empty()) KFCurveSetTimeWarpSet(&warps);
      if (take->GetThumbnail()) WriteThumbnailBlock(take->GetThumbnail());
      out.WriteComment("");
      out.WriteComment("Models animation");
      out.WriteComment(kFbx6TakeDashes);
      // The switcher node's channels stand first, straight in the take; the
      // model loop below writes the node once more when it is animated.
      if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings(); cameras && cameras->GetCameraSwitcher())
        if (KFbxNode* node = cameras->GetCameraSwitcher()->GetNode(0)) WriteObjectChannels(node, layer);
      const KFbxClassHandle nodeClass = KFbxNode::ClassId();
      for (int i = 0; i < scene->GetSrcObjectCount(&nodeClass); ++i) {
        auto* node = static_cast<KFbxNode*>(scene->GetSrcObject(&nodeClass, i));
        KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        // Animation on either the node or its attribute is enough. A node that is still but has an
        // animated attribute gets a "Model" block holding the channels of both.
        if (!node || (!HasAnimation(node, layer) && !HasAnimation(attribute, layer))) continue;
        out.BeginField("Model");
        out.WriteString(node->GetNameWithPrefix());
        out.BeginBlock();
        out.WriteDoubleField("Version", 1.1);
        WriteObjectChannels(node, layer);
        if (attribute) WriteObjectChannels(attribute, layer);
        out.EndBlock();
        out.EndField();
      }
      out.WriteComment("");
      out.WriteComment("Generic nodes animation");
      out.WriteComment(kFbx6TakeDashes);
      WriteAnimatedObjects(scene, layer, KFbxKernelClassId(eKFbxClass_KFbxGenericNode), "GenericNode");
      out.WriteComment("");
      out.WriteComment("Textures animation");
      out.WriteComment(kFbx6TakeDashes);
      WriteAnimatedObjects(scene, layer, KFbxTexture::ClassId(), "Texture");
      out.WriteComment("");
      out.WriteComment("Materials animation");
      out.WriteComment(kFbx6TakeDashes);
      out.WriteComment("");
      WriteAnimatedObjects(scene, layer, KFbxSurfaceMaterial::ClassId(), "Material");
      out.WriteComment("");
      out.WriteComment("Constraints animation");
      out.WriteComment(kFbx6TakeDashes);
      WriteAnimatedObjects(scene, layer, KFbxKernelClassId(eKFbxClass_KFbxConstraint), "Constraint");
      // Tests the same list as the install above, so it must run before the list is cleared; it
      // also has to run while the local set still exists.
      if (!timeWarpNodes.empty()) KFCurveSetTimeWarpSet(previousWarps);
      timeWarps = nullptr;
      for (KFCurveNode* node : timeWarpNodes) {
        // Detaching comes first, because destroying a node that still held the curve would take
        // the scene's curve with it.
        node->SetKFCurve(nullptr);
        KFCurveNode::Destroy(node);
      }
      // An emptied list also tells the next take that it has no warps until WriteTimeWarps adds
      // some.
      timeWarpNodes.clear();
    }
    out.EndBlock();
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
  return result;
}
