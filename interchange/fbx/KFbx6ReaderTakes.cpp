// The FBX 6 reader's takes: one animation stack per selected take with its
// base layer, and the take content ("Model", "Material", "Texture" ...
// blocks with their "Channel" trees in the legacy curve node form) moved
// into the layer's curve nodes and curves.

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/fbx/KFbx6Reader.h"
#include "interchange/fbx/KFbx6ReaderImpl.h"
#include "interchange/fbx/KFbx7ReaderImpl.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxNodeAttribute.h"
#include "interchange/scene/KFbxScene.h"

#include <cstring>

namespace {

// The object types whose take blocks carry channels.
const char* const kFbx6AnimatedTypes[] = {"Model",      "Shader",        "Renderer",   "Texture",    "Material",
                                          "Constraint", "Video",         "Device",     "Instrument", "Set",
                                          "Story Take", "GenericObject", "GenericNode"};

}  // namespace

// A document other than the target scene, or a file without a "Takes" block, counts as success. A
// take is read only when `takes` has an entry of the same name that is selected; a take that fails
// to read is passed over and does not fail the whole call.
bool KFbx6ReaderImpl::ReadTakes(KFbxDocument* document) {
  if (!targetScene || document != targetScene) return true;
  KFbxFieldFile& in = *file;
  if (!EnterFieldBlock("Takes")) return true;
  while (in.SelectField("Take")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    KFbxTakeEntry* entry = nullptr;
    for (int i = 0; !name.IsEmpty() && !entry && i < takes.GetCount(); ++i)
      if (takes.GetAt(i)->mName == name) entry = takes.GetAt(i);
    if (entry && entry->mSelect && in.EnterBlock()) {
      // Stored only after the take was read, so a failed take adds no information that the lookup
      // of the current take below could find.
      if (ReadTake(document, *entry)) document->StoreTakeInfo(*entry);
      in.LeaveBlock();
    }
    // Also reached for skipped takes: each selected field has to be left before the loop selects
    // the next one.
    in.LeaveField();
  }
  LeaveFieldBlock();
  const KString current = StringOption("Current_Take_Name", "");
  // The current take becomes the active stack only if the document has information for it, so
  // naming an unselected take does not activate it by itself.
  if (document->GetTakeInfo(current.Text())) document->ActiveAnimStackName.SetValue(&current, eKFbxString);
  return true;
}

// Finds or creates the stack named after the take and its first layer, then reads the channels
// into that layer. Returns false only when a stack or layer could not be created; a take without
// channels still succeeds.
bool KFbx6ReaderImpl::ReadTake(KFbxDocument* document, KFbxTakeEntry& entry) {
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  auto* stack =
      static_cast<KFbxAnimStack*>(document->RootProperty().FindSourceObjectByName(&stackClass, entry.mName.Text()));
  if (!stack) stack = KFbxAnimStack::Create(document, entry.mName.Text());
  if (!stack) return false;
  stack->Reset(&entry);
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  // An existing stack keeps its first layer and the take is read into that one, so "BaseLayer" is
  // made only for a stack without layers.
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0));
  if (!layer) {
    layer = KFbxAnimLayer::Create(document, "BaseLayer");
    if (!layer) return false;
    stack->AddMember(layer);
  }
  // The take's own file when it has one, else the "Take" block itself.
  KFbxFieldFile& in = *file;
  KString takeFile;
  if (in.SelectField("FileName")) {
    takeFile = LegacyFields().ResolveTakeFile(in.ReadString().Text());
    in.LeaveField();
  }
  KFbxFieldFile separate;
  // A take file that cannot be opened is no error: the content of the "Take" block is read
  // instead.
  if (!takeFile.IsEmpty() && separate.Open(takeFile.Text())) {
    // The reading methods below take their input from the member `file`, so it is switched before
    // the call. It must be put back before `separate` goes out of scope, or the member would point
    // to a dead local and the caller would go on in the wrong file.
    KFbxFieldFile* own = file;
    file = &separate;
    ReadTakeObjects(layer);
    file = own;
    separate.Close();
  } else {
    ReadTakeObjects(layer);
  }
  return true;
}

void KFbx6ReaderImpl::ReadTakeObjects(KFbxAnimLayer* layer) {
  KFbxFieldFile& in = *file;
  // Blocks are taken type by type in the table's order, not in the order they have in the file.
  for (const char* type : kFbx6AnimatedTypes) {
    while (in.SelectField(type)) {
      const KString fullName = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
      KFbxObject* object = FindMapped(fullName);
      // A "Model" block is meant for a node. If its name maps to another kind of object, the block
      // is skipped, as is one whose name maps to nothing.
      if (object && std::strcmp(type, "Model") == 0 && !object->Is(KFbxNode::ClassId())) object = nullptr;
      if (object && in.EnterBlock()) {
        ReadChannels(object, layer, 0);
        in.LeaveBlock();
      }
      in.LeaveField();
    }
  }
}

// Level 0 is the object's own channel list and level 1 the inside of its "Transform" channel.
// "Transform" is entered only from level 0, so the recursion goes no deeper than 1.
void KFbx6ReaderImpl::ReadChannels(KFbxObject* object, KFbxAnimLayer* layer, int level) {
  KFbxFieldFile& in = *file;
  while (in.SelectField("Channel")) {
    const KString name = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    if (name == KString("Transform") && level == 0) {
      if (in.EnterBlock()) {
        ReadChannels(object, layer, 1);
        in.LeaveBlock();
      }
      in.LeaveField();
      continue;
    }
    KString propertyName = name;
    // The short names are translated only inside "Transform": "T" there means "Lcl Translation",
    // while a "T" at level 0 is looked up as "T". Other names pass unchanged.
    if (level == 1) {
      if (name == KString("T")) propertyName = "Lcl Translation";
      if (name == KString("R")) propertyName = "Lcl Rotation";
      if (name == KString("S")) propertyName = "Lcl Scaling";
    }
    // The object's own property wins; for a node that lacks it, the node attribute is searched
    // next. A channel that fits neither is skipped.
    KFbxProperty property = object->FindProperty(propertyName.Text());
    if (!property.IsValid() && object->Is(KFbxNode::ClassId()))
      if (KFbxNodeAttribute* attribute = static_cast<KFbxNode*>(object)->GetNodeAttribute())
        property = attribute->FindProperty(propertyName.Text());
    // Must run before the field is left, because the keys are read from the "Channel" field that
    // is open at this point.
    if (property.IsValid()) ReadPropertyAnimation(property, layer);
    in.LeaveField();
  }
}

void KFbx6ReaderImpl::ReadPropertyAnimation(KFbxProperty& property, KFbxAnimLayer* layer) {
  KFbxAnimCurveNode* node = property.GetCurveNode(layer, true);
  if (!node) return;
  const int channels = int(node->GetChannelsCount());
  if (channels == 0) return;
  // Every channel gets its curve first, so that the legacy view reads the
  // keys straight into the curves; channels left without keys lose it again.
  for (int i = 0; i < channels; ++i)
    if (!node->GetCurve(i)) node->CreateCurve(node->GetName(), i);
  if (KFCurveNode* view = node->GetKFCurveNode()) view->ReadFields(*file, false, true, false);
  // The view is dropped before the loop below, which may delete curves the view was reading into.
  node->ReleaseKFCurveNode();
  for (int i = 0; i < channels; ++i) {
    KFbxAnimCurve* curve = node->GetCurve(i);
    KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
    if (!keys) continue;
    // Copied before the key check, so a channel without keys keeps its constant value after its
    // curve is gone. With keys on only the second of three channels, the first and third end up
    // with a value and no curve.
    node->SetChannelValue(i, double(keys->GetValue()));
    if (keys->GetKeyCount() == 0) {
      // Taken off the channel first, so the node does not hold on to a deleted curve.
      node->DisconnectFromChannel(curve, i);
      curve->Delete();
    }
  }
}
