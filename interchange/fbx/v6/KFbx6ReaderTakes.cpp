// The FBX 6 reader's takes: one animation stack per selected take with its
// base layer, and the take content ("Model", "Material", "Texture" ...
// blocks with their "Channel" trees in the legacy curve node form) moved
// into the layer's curve nodes and curves.

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"

#include "interchange/animation/KFCurveNodeLayerMath.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The object types whose take blocks carry channels.
const char* const kFbx6AnimatedTypes[] = {"Model",      "Shader",        "Renderer",   "Texture",    "Material",
                                          "Constraint", "Video",         "Device",     "Instrument", "Set",
                                          "Story Take", "GenericObject", "GenericNode"};

// Every node of a legacy tree (children and later layers) lets go of its
// time warp, so that releasing the tree never reaches the take's warps.
void Fbx6TakesDropTimeWarps(KFCurveNode* node) {
  for (; node; node = node->GetNextLayer()) {
    node->SetTimeWarp(nullptr);
    for (int i = 0; i < node->GetChildCount(); ++i)
      Fbx6TakesDropTimeWarps(node->GetChildAt(i));
  }
}

// The legacy node holding channel i of a node with count channels: the node
// itself for one channel, else its child of the channel's name (a layer may
// hold only the channels it animates), else the child at that position.
KFCurveNode* Fbx6TakesChannelHolder(KFCurveNode* legacy, int count, int i, const KString& channelName) {
  if (count == 1) return legacy;
  int index = channelName.IsEmpty() ? -1 : legacy->FindChildIndexByName(channelName.Text());
  if (index < 0 && legacy->GetChildCount() == count) index = i;
  return index >= 0 && index < legacy->GetChildCount() ? legacy->GetChildAt(index) : nullptr;
}

KFCurve* Fbx6TakesChannelCurve(KFCurveNode* legacy, int count, int i, const KString& channelName) {
  KFCurveNode* holder = Fbx6TakesChannelHolder(legacy, count, i, channelName);
  return holder ? holder->GetKFCurve() : nullptr;
}

void Fbx6TakesCopyExtrapolation(KFbxAnimCurve* to, const KFCurve& from) {
  to->SetPreExtrapolation(from.GetPreExtrapolation());
  to->SetPreExtrapolationCount(from.GetPreExtrapolationCount());
  to->SetPostExtrapolation(from.GetPostExtrapolation());
  to->SetPostExtrapolationCount(from.GetPostExtrapolationCount());
}

}  // namespace

bool KFbx6ReaderImpl::ReadTakes(KFbxDocument* document) {
  if (!targetScene || document != targetScene) return true;
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Takes")) return true;
  bool result = true;
  while (in.SelectField("Take")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    KFbxTakeEntry* entry = nullptr;
    for (int i = 0; !name.IsEmpty() && !entry && i < takes.GetCount(); ++i)
      if (takes.GetAt(i)->mName == name) entry = takes.GetAt(i);
    if (entry && entry->mSelect && in.EnterBlock()) {
      if (ReadTake(document, *entry))
        document->StoreTakeInfo(*entry);
      else
        result = false;
      in.LeaveBlock();
    }
    in.LeaveField();
  }
  LeaveFieldBlock();
  const KString current = StringOption("Current_Take_Name", "");
  if (document->GetTakeInfo(current.Text())) document->ActiveAnimStackName.SetValue(&current, eKFbxString);
  return result;
}

bool KFbx6ReaderImpl::ReadTake(KFbxDocument* document, KFbxTakeEntry& entry) {
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack =
      static_cast<KFbxAnimStack*>(document->RootProperty().FindSourceObjectByName(&stackClass, entry.mName.Text()));
  if (!stack) stack = KFbxAnimStack::Create(document, entry.mName.Text());
  if (!stack) return false;
  stack->Reset(&entry);
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  if (!stack->GetSrcObject(&layerClass, 0)) {
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(document, "Layer0");
    if (!layer) return false;
    stack->AddMember(layer);
  }
  auto* scene = document->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(document) : nullptr;
  // The take's own file when it has one, else the "Take" block itself.
  KFbxFieldFile& in = *file;
  if (in.SelectField("FileName")) {
    const KString name = in.ReadString();
    in.LeaveField();
    // Only a regular file in the file's own folder, never a name with "..".
    const KString takeFile = LegacyFields().ResolveTakeFile(name.Text());
    KFbxFieldFile separate;
    if (!takeFile.IsEmpty() && separate.Open(takeFile.Text())) {
      KFbxFieldFile* own = file;
      file = &separate;
      ReadTakeObjects(scene, stack, entry);
      file = own;
      separate.Close();
    } else if (in.IsNewStyle()) {
      ReadTakeObjects(scene, stack, entry);
    } else {
      const int code = separate.GetLastErrorCode();
      SetError(code == 0 || code == 3 ? code : 9,
               takeFile.IsEmpty() ? "Take file not found" : separate.GetLastErrorText());
      return false;
    }
  } else {
    ReadTakeObjects(scene, stack, entry);
  }
  ApplyTakeOffset(document, stack, entry.mInteger, entry.mTime);
  // The stored take description moves with the stack.
  entry.mLocalTime = stack->GetLocalTimeSpan();
  return true;
}

bool KFbx6ReaderImpl::ApplyTakeOffset(KFbxDocument* document, KFbxAnimStack* stack, int kind, KTime offset) {
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  const int nodes = document->GetSrcObjectCount(&nodeClass);
  KTime shift = offset;
  if (kind != 1) {
    KTimeInterval span{KTIME_INFINITE, KTIME_MINUS_INFINITE};
    for (int i = 0; i < nodes; ++i)
      static_cast<KFbxNode*>(document->GetSrcObject(&nodeClass, i))->GetAnimationInterval(span, stack, 0);
    // No animation: nothing to align.
    if (span.GetStart() > span.GetStop()) return true;
    shift = offset - span.GetStart();
  }
  if (shift == KTime(0)) return true;
  KFbxAnimCurveFilterTSS filter;
  filter.SetShift(shift);
  for (int i = 0; i < nodes; ++i)
    filter.Apply(document->GetSrcObject(&nodeClass, i), stack);
  KTimeInterval local = stack->GetLocalTimeSpan();
  stack->SetLocalTimeSpan(KTimeInterval(local.GetStart() + shift, local.GetStop() + shift));
  return true;
}

void KFbx6ReaderImpl::ReadTakeLayerNames(KFbxTakeEntry& entry) {
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("LayerNames")) return;
  while (in.SelectField("LN")) {
    const int number = in.GetRemainingValueCount() > 0 ? in.ReadInt() : 0;
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    entry.AddRecord(name.Text(), number);
    in.LeaveField();
  }
  entry.mIndex = in.ReadIntField("CurrentLayer", -1);
  LeaveFieldBlock();
}

void KFbx6ReaderImpl::ReadTimeWarps(KFbxScene* scene, const KString& takeName) {
  EndTimeWarps();
  KFbxTimeWarpSet* set = scene ? scene->GetTimeWarpSet(takeName.Text()) : nullptr;
  if (scene && !set) set = scene->CreateTimeWarpSet(takeName.Text());
  KFbxFieldFile& in = *file;
  if (EnterFieldBlock("TimeWarps")) {
    while (in.SelectField("TW")) {
      const int number = in.GetRemainingValueCount() > 0 ? in.ReadInt() : 0;
      if (in.EnterBlock()) {
        if (KFCurveNode* node = KFCurveNode::ReadChannelTree(in, false, false)) AddTimeWarp(scene, set, number, node);
        in.LeaveBlock();
      }
      in.LeaveField();
    }
    LeaveFieldBlock();
  }
  previousWarps = KFCurveGetTimeWarpSet();
  KFCurveSetTimeWarpSet(&warpTable);
  warpsInstalled = true;
}

void KFbx6ReaderImpl::AddTimeWarp(KFbxScene* scene, KFbxTimeWarpSet* set, int number, KFCurveNode* node) {
  // The reader holds one reference until the take ends; the channel trees
  // that refer to the warp hold theirs only while they are read.
  node->AddReference();
  KFbxAnimCurve* curve = scene && node->GetKFCurve() ? KFbxAnimCurve::Create(scene, node->GetName()) : nullptr;
  if (curve) {
    // The curve owns the keys; the node keeps pointing at them for the merge.
    static_cast<KFbxAnimCurveKFCurve*>(curve)->SetFunctionCurve(node->GetKFCurve());
    Fbx6TakesCopyExtrapolation(curve, *node->GetKFCurve());
    if (set) set->Add(number, curve);
  }
  warpTable.Add(number, node);
  warpNodes.push_back({node, curve});
}

void KFbx6ReaderImpl::EndTimeWarps() {
  if (warpsInstalled) KFCurveSetTimeWarpSet(previousWarps);
  warpsInstalled = false;
  previousWarps = nullptr;
  for (auto& [node, curve] : warpNodes) {
    if (curve) node->SetKFCurve(nullptr, false);
    node->Release();
  }
  warpNodes.clear();
  warpTable = KFCurveTimeWarpSet();
}

KFbxAnimCurve* KFbx6ReaderImpl::TimeWarpCurve(const KFCurveNode* warp) const {
  for (const auto& [node, curve] : warpNodes)
    if (node == warp) return curve;
  return nullptr;
}

KFbxObject* KFbx6ReaderImpl::FindTakeObject(const char* type, const KString& fullName) const {
  // Switcher take data goes to the node of the scene's switcher: the one in
  // the camera settings, else the switcher node the fix-ups will keep (the
  // last by name).
  if (std::strcmp(type, "Model") == 0 && targetScene &&
      (fullName == KString("Camera Switcher") || fullName == KString("Model::Camera Switcher"))) {
    KFbxSceneCameraSettings* cameras = targetScene->GetCameraSettings();
    KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
    if (KFbxNode* node = switcher ? switcher->GetNode() : nullptr) return node;
    const std::pair<std::string, KFbxNode*>* last = nullptr;
    for (const auto& entry : nodeDictionary) {
      KFbxNodeAttribute* attribute = entry.second->GetNodeAttribute();
      if (attribute && attribute->Is(KFbxCameraSwitcher::ClassId()) && (!last || !(entry.first < last->first)))
        last = &entry;
    }
    if (last) return last->second;
  }
  KFbxObject* object = FindMapped(fullName);
  const bool anyClass = std::strstr(fullName.Text(), "Constraint::") || std::strstr(fullName.Text(), "GenericNode::") ||
                        std::strstr(fullName.Text(), "Texture::") || std::strstr(fullName.Text(), "Material::");
  if (object && !anyClass && !object->Is(KFbxNode::ClassId())) return nullptr;
  return object;
}

void KFbx6ReaderImpl::ReadTakeObjects(KFbxScene* scene, KFbxAnimStack* stack, KFbxTakeEntry& entry) {
  KFbxFieldFile& in = *file;
  ReadTakeLayerNames(entry);
  ReadTimeWarps(scene, entry.mName);
  if (KFbxThumbnail* thumbnail = ReadThumbnail()) {
    entry.SetThumbnail(thumbnail);
    stack->SetThumbnail(thumbnail);
  }
  mergeLayers = BoolOption("Merge_Layer_and_Timewarp", false);
  auto readObjects = [&](const char* type) {
    while (in.SelectField(type)) {
      const KString fullName = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      KFbxObject* object = FindTakeObject(type, fullName);
      if (object && in.EnterBlock()) {
        ReadChannels(object, stack, 0);
        in.LeaveBlock();
      }
      in.LeaveField();
    }
  };
  for (const char* type : kFbx6AnimatedTypes)
    readObjects(type);
  // Then the object type name of every registered class, each once.
  std::set<std::string> tried(std::begin(kFbx6AnimatedTypes), std::end(kFbx6AnimatedTypes));
  for (KFbxClassHandle c = KFbxKitManager::GetNextClass(KFbxClassHandle()); c.IsValid();
       c = KFbxKitManager::GetNextClass(c)) {
    const char* type = c.GetFbxTypeName();
    if (type && *type && tried.insert(type).second) readObjects(type);
  }
  EndTimeWarps();
}

void KFbx6ReaderImpl::ReadChannels(KFbxObject* object, KFbxAnimStack* stack, int level) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("Channel")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    if (name == KString("Transform") && level == 0) {
      if (in.EnterBlock()) {
        ReadChannels(object, stack, 1);
        in.LeaveBlock();
      }
      in.LeaveField();
      continue;
    }
    KString propertyName = name;
    if (level == 1) {
      if (name == KString("T")) propertyName = "Lcl Translation";
      if (name == KString("R")) propertyName = "Lcl Rotation";
      if (name == KString("S")) propertyName = "Lcl Scaling";
    }
    KFbxProperty property = object->FindProperty(propertyName.Text());
    if (!property.IsValid() && object->Is(KFbxNode::ClassId()))
      if (KFbxNodeAttribute* attribute = static_cast<KFbxNode*>(object)->GetNodeAttribute())
        property = attribute->FindProperty(propertyName.Text());
    // A take that animates the property makes it animatable: a file with
    // property templates leaves out a property of the template's value, and
    // with it the flags that made it animatable.
    if (property.IsValid() && !property.HasFlag(eKFbxKeyable)) property.ModifyFlag(eKFbxKeyable, true);
    if (property.IsValid()) ReadPropertyAnimation(property, stack);
    in.LeaveField();
  }
}

KFbxAnimLayer* KFbx6ReaderImpl::TakeLayer(KFbxAnimStack* stack, int number) {
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  // Missing layers up to the number are created, so that a layer's position
  // in the stack is its number.
  for (int i = stack->GetSrcObjectCount(&layerClass); i <= number; ++i) {
    KFbxObject* container = stack->GetScene() ? stack->GetScene() : stack;
    KFbxAnimLayer* layer = KFbxAnimLayer::Create(container, (KString("Layer") + KString(i)).Text());
    if (!layer) return nullptr;
    stack->AddMember(layer);
  }
  return static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, number));
}

void KFbx6ReaderImpl::ReadPropertyAnimation(KFbxProperty& property, KFbxAnimStack* stack) {
  KFbxAnimLayer* base = TakeLayer(stack, 0);
  KFbxAnimCurveNode* node = base ? property.GetCurveNode(base, true) : nullptr;
  if (!node) return;
  // A channel read again finds its node as the earlier read left it.
  for (const PendingMerge& pending : pendingMerges)
    if (pending.node == node) {
      RunPendingMerges();
      break;
    }
  const int channels = int(node->GetChannelsCount());
  if (channels == 0) return;
  // Every channel gets its curve first, so that the legacy view reads the
  // base keys straight into the curves; channels left without keys lose it.
  for (int i = 0; i < channels; ++i)
    if (!node->GetCurve(i)) node->CreateCurve(node->GetName(), i);
  KFCurveNode* view = node->GetKFCurveNode();
  if (view) {
    view->ReadFields(*file, false, true, false);
    for (int i = 0; i < channels; ++i)
      if (KFCurve* keys = Fbx6TakesChannelCurve(view, channels, i, node->GetChannelName(i)))
        if (KFbxAnimCurve* curve = node->GetCurve(i)) Fbx6TakesCopyExtrapolation(curve, *keys);
  }
  KFCurveNode* warp = nullptr;
  if (view) {
    for (KFCurveNode* n = view; n && !warp; n = n->GetNextLayer())
      warp = n->GetTimeWarp();
    if (mergeLayers && (warp || view->GetNextLayer())) {
      if (deferMerges) {
        pendingMerges.push_back({property, view, node});
        return;
      }
      MergePropertyLayers(property, view, node);
      warp = nullptr;
    } else {
      // Later layers go to the stack's layers of their number.
      int ordinal = 0;
      for (KFCurveNode* layer = view->GetNextLayer(); layer; layer = layer->GetNextLayer()) {
        ++ordinal;
        const int number = layer->GetLayerId() > 0 ? layer->GetLayerId() : ordinal;
        KFbxAnimLayer* target = TakeLayer(stack, number);
        if (KFbxAnimCurveNode* layered = target ? property.GetCurveNode(target, true) : nullptr)
          TransferCurves(layer, channels, layered);
      }
    }
  }
  FinishPropertyAnimation(node, view, warp);
}

void KFbx6ReaderImpl::MergePropertyLayers(KFbxProperty& property, KFCurveNode* view, KFbxAnimCurveNode* node) {
  std::vector<std::pair<int, KString>> unmatched;
  KFCurveNodeUnmatchedLayerChannels(*view, nullptr, 0, unmatched);
  KFbxObject* owner = property.GetOwnerObject();
  for (const auto& [layerId, channel] : unmatched)
    if (warningText)
      *warningText += KString("Animation of \"") + (owner ? owner->GetName() : "") + "." + property.GetName() +
                      "\": channel \"" + channel + "\" of layer " + KString(layerId) +
                      " has no match in the base layer; left out of the layer merge\n";
  MergeCurveNode(view, node);
}

void KFbx6ReaderImpl::RunPendingMerges() {
  std::vector<PendingMerge> pending;
  pending.swap(pendingMerges);
  for (PendingMerge& merge : pending) {
    MergePropertyLayers(merge.property, merge.view, merge.node);
    FinishPropertyAnimation(merge.node, merge.view, nullptr);
  }
}

void KFbx6ReaderImpl::FinishPropertyAnimation(KFbxAnimCurveNode* node, KFCurveNode* view, KFCurveNode* warp) {
  const int channels = int(node->GetChannelsCount());
  if (view) Fbx6TakesDropTimeWarps(view);
  node->ReleaseKFCurveNode();
  if (KFbxAnimCurve* warpCurve = warp ? TimeWarpCurve(warp) : nullptr) node->ConnectSrcObject(warpCurve);
  for (int i = 0; i < channels; ++i) {
    KFbxAnimCurve* curve = node->GetCurve(i);
    KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
    if (!keys) continue;
    node->SetChannelValue(i, double(keys->GetValue()));
    if (keys->GetKeyCount() == 0) {
      node->DisconnectFromChannel(curve, i);
      curve->Delete();
    }
  }
}

void KFbx6ReaderImpl::TransferCurves(KFCurveNode* legacy, int channels, KFbxAnimCurveNode* node) {
  const int count = std::min(channels, int(node->GetChannelsCount()));
  for (int i = 0; i < count; ++i) {
    KFCurveNode* holder = Fbx6TakesChannelHolder(legacy, count, i, node->GetChannelName(i));
    KFCurve* keys = holder ? holder->GetKFCurve() : nullptr;
    if (!keys) continue;
    node->SetChannelValue(i, double(keys->GetValue()));
    KFbxAnimCurve* curve = node->GetCurve(i);
    if (!curve && keys->GetKeyCount() > 0) curve = node->CreateCurve(node->GetName(), i);
    if (!curve) continue;
    // The curve takes the legacy keys over.
    holder->SetKFCurve(nullptr, false);
    static_cast<KFbxAnimCurveKFCurve*>(curve)->SetFunctionCurve(keys);
    Fbx6TakesCopyExtrapolation(curve, *keys);
  }
}

bool KFbx6ReaderImpl::MergeCurveNode(KFCurveNode* view, KFbxAnimCurveNode* node) {
  // The span: the time warp's keys when the node has one, else its own.
  KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
  KFCurveNode* warp = view->GetTimeWarp();
  if (!(warp ? warp : view)->GetAnimationInterval(start, stop)) return false;
  KFCurveNode* merged = view->Clone(false, false, true, 0);
  if (!merged) return false;
  const bool done = KFCurveNodeMergeLayers(*view, nullptr, 0, 0, 0, start, stop, KFCurveGetLayerMergePeriod(), merged);
  if (done) {
    // The kit's rotation filter (the filters refuse other than rotation nodes).
    KFCurveApplyRotationFilter(merged, KTIME_MINUS_INFINITE, KTIME_INFINITE);
    // The kit-wide reduction after reading drops the constant samples only.
    if (KFCurveGetReduceConstantKeys()) KFCurveApplyConstantKeyReducer(merged, KTIME_MINUS_INFINITE, KTIME_INFINITE);
    // The baked keys replace the base keys the channel curves hold.
    const int count = int(node->GetChannelsCount());
    for (int i = 0; i < count; ++i) {
      KFCurve* from = Fbx6TakesChannelCurve(merged, count, i, node->GetChannelName(i));
      KFbxAnimCurve* curve = node->GetCurve(i);
      KFCurve* to = curve ? curve->GetKFCurve() : nullptr;
      if (from && to) to->CopyFrom(*from, true);
    }
  }
  KFCurveNode::Destroy(merged);
  // The layers are in the base now.
  view->SetLayer(nullptr, true);
  return done;
}
