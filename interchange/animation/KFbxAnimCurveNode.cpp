/*
 * Groups the curves that animate one property into channels and evaluates them at a given time.
 * Channels are child properties of the compound "d", and curves attach to a channel as connected
 * sources, so most methods here walk children and sources instead of keeping lists of their own. A
 * second representation, a KFCurveNode tree, is built on request from those connections and
 * borrows the KFCurves of connected curves. The ownership flags record which curves the tree made
 * itself, and they have to be consulted before the tree is cleared or destroyed. Typical use is to
 * create a typed node, connect or create curves, then evaluate.
 */
#include "interchange/animation/KFbxAnimCurveNode.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <cstring>

namespace {

// Each animation class file installs the classes, so linking any of them does it.
const bool kCurveNodeFileInstallsClasses = (KFbxAnimationInitialize(), true);

// ModifyFlag bit that CreateTypedCurveNode sets on each channel it makes, whether the value is
// split into components or kept whole.
constexpr uint32_t kCurveNodeAnimatable = 0x01;

// Channel names of the typed nodes: Vector2, three, four doubles, matrix.
const char* const kChannelNames[4][16] = {
    {"X", "Y", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
    {"X", "Y", "Z", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
    {"X", "Y", "Z", "W", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
    {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"},
};

// Compares the complete data type. The type code used to count components says only how the value
// is laid out, not whether it is a translation or a scaling.
bool IsDataType(const KFbxProperty& property, EKFbxBuiltInDataType row) {
  return property.GetDataType() == KFbxGetBuiltInDataType(row);
}

KFbxClassHandle CurveClass() { return KFbxAnimCurve::ClassId(); }

}  // namespace

KFbxClassHandle KFbxAnimCurveNode::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimCurveNode); }

KFbxAnimCurveNode* KFbxAnimCurveNode::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimCurveNode>(ClassId(), manager, name);
}

KFbxAnimCurveNode* KFbxAnimCurveNode::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxAnimCurveNode>(ClassId(), container, name);
}

bool KFbxAnimCurveNode::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  // The compound has to exist before any channel can be made, since channels are created as its
  // children. An invalid handle here makes construction report failure.
  mChannels = KFbxProperty::Create(RootProperty(), KFbxGetBuiltInDataType(eDTCompound), "d", "");
  return mChannels.IsValid();
}

// Pointer and count are reset together, so the next Evaluate allocates a new array sized to the
// channels present at that time.
void KFbxAnimCurveNode::FreeEvalHints() {
  KFbxFree(mEvalKeyHints);
  mEvalKeyHints = nullptr;
  mEvalKeyHintCount = 0;
}

// After Destroy the view pointer is already null and this block is skipped. Otherwise only the
// ownership flags are used to sort the curves, without asking the channels or their connections.
KFbxAnimCurveNode::~KFbxAnimCurveNode() {
  // Without Destroy: the shared curves still go back to their curve objects.
  if (mKFCurveNode) {
    DetachSharedCurves();
    KFCurveNode::Destroy(mKFCurveNode);
    mKFCurveNode = nullptr;
  }
  FreeEvalHints();
}

void KFbxAnimCurveNode::Destroy(bool recursive, bool dependents) {
  FreeEvalHints();
  // Has to come before the base Destroy: releasing the view reads the channels and their connected
  // curves to decide which KFCurves to leave alone.
  DestroyKFCurveNode();
  KFbxObject::Destroy(recursive, dependents);
  mChannels = KFbxProperty();
}

void KFbxAnimCurveNode::Copy(const KFbxObject& other) {
  // The class check is what makes the static_cast below valid. A different class or a copy onto
  // itself leaves the node unchanged.
  if (!IsSameClass(other) || &other == this) return;
  KFbxObject::Copy(other);
  const auto& source = static_cast<const KFbxAnimCurveNode&>(other);
  mFixedChannelCount = source.mFixedChannelCount;
  mChannels.CopyValue(source.mChannels);
  mQuaternionInterpolation = source.mQuaternionInterpolation;
}

// Short names map to themselves ("T" stays "T"), so both sides of a comparison can be mapped and
// "Lcl Translation" then equals "T".
KString KFbxAnimCurveNode::GetNodeNameForProperty(const char* propertyName) {
  if (!propertyName) return KString();
  if (std::strcmp(propertyName, "Lcl Translation") == 0) return KString("T");
  if (std::strcmp(propertyName, "Lcl Rotation") == 0) return KString("R");
  if (std::strcmp(propertyName, "Lcl Scaling") == 0) return KString("S");
  return KString(propertyName);
}

KFbxAnimCurveNode* KFbxAnimCurveNode::CreateTypedCurveNode(const KFbxProperty& property, KFbxObject* container) {
  if (!container || !property.IsValid()) return nullptr;
  const KString propertyName = property.GetName();
  const KString name = GetNodeNameForProperty(propertyName.Text());
  KFbxAnimCurveNode* node = Create(container, name.Text());
  if (!node) return nullptr;

  // Either the data type or the mapped name is enough, so a property named "Lcl Scaling" with a
  // plain vector type still becomes eScaling. The quaternion kind is recognized by data type
  // alone. With no match the kind stays eGeneric.
  if (IsDataType(property, eDTLclTranslation) || name == "T")
    node->mKind = eTranslation;
  else if (IsDataType(property, eDTLclRotation) || name == "R")
    node->mKind = eEulerRotation;
  else if (IsDataType(property, eDTLclQuaternion))
    node->mKind = eQuaternionRotation;
  else if (IsDataType(property, eDTLclScaling) || name == "S")
    node->mKind = eScaling;

  // The row selects the channel names, and -1 means the value is not split: one channel then
  // carries the property's own name and data type.
  int row = -1;
  int count = 1;
  switch (property.GetTypeCode()) {
    case eKFbxVector2:
      row = 0;
      count = 2;
      break;
    case eKFbxVector:
      row = 1;
      count = 3;
      break;
    case eKFbxVector4:
      row = 2;
      count = 4;
      break;
    case eKFbxMatrix:
      row = 3;
      count = 16;
      break;
    default: break;
  }
  // Remembered as the boundary for ResetChannels. The largest count is 16, so it fits the byte.
  node->mFixedChannelCount = uint8_t(count);
  if (row < 0) {
    KFbxProperty channel(node->mChannels, propertyName.Text(), property.GetDataType(), "");
    channel.ModifyFlag(kCurveNodeAnimatable, true);
    channel.CopyValue(property);
    return node;
  }
  // Sized for the largest case, the matrix. The whole value is read at once in its own type, then
  // handed out one double per channel: a three-component value (1, 2, 3) gives X = 1, Y = 2, Z =
  // 3.
  double values[16] = {};
  property.GetValue(values, property.GetTypeCode());
  const KFbxDataType& number = KFbxGetBuiltInDataType(eDTNumber);
  for (int i = 0; i < count; ++i) {
    KFbxProperty channel(node->mChannels, kChannelNames[row][i], number, "");
    channel.ModifyFlag(kCurveNodeAnimatable, true);
    channel.SetValue(&values[i], eKFbxNumber, false);
  }
  return node;
}

// ---- channels

unsigned KFbxAnimCurveNode::GetChannelsCount() const {
  unsigned count = 0;
  for (KFbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling())
    ++count;
  return count;
}

int KFbxAnimCurveNode::GetChannelIndex(const char* name) const {
  // Answers 0 even when there are no channels; GetChannel(0) then gives an invalid handle, so
  // callers still have to test the handle.
  if (!name || !*name) return 0;
  int index = 0;
  for (KFbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++index)
    if (channel.GetName() == name) return index;
  return -1;
}

KString KFbxAnimCurveNode::GetChannelName(int index) const {
  KFbxProperty channel = GetChannel(index);
  return channel.IsValid() ? channel.GetName() : KString();
}

KFbxProperty KFbxAnimCurveNode::GetChannel(const char* name) const {
  if (!name) return mChannels.GetChild();
  if (!*name) return KFbxProperty();
  return mChannels.FindChild(name, true);
}

KFbxProperty KFbxAnimCurveNode::GetChannel(int index) const {
  // Without this test a negative index would skip the loop and return the first channel. An index
  // past the end runs off the sibling chain and yields an invalid handle.
  if (index < 0) return KFbxProperty();
  KFbxProperty channel = mChannels.GetChild();
  for (int i = 0; i < index && channel.IsValid(); ++i)
    channel = channel.GetSibling();
  return channel;
}

float KFbxAnimCurveNode::GetChannelValue(const char* name, float defaultValue) const {
  KFbxProperty channel = GetChannel(name);
  return channel.IsValid() ? channel.Get<float>(eKFbxFloat) : defaultValue;
}

float KFbxAnimCurveNode::GetChannelValue(int index, float defaultValue) const {
  KFbxProperty channel = GetChannel(index);
  return channel.IsValid() ? channel.Get<float>(eKFbxFloat) : defaultValue;
}

double KFbxAnimCurveNode::GetChannelValue(int index, double defaultValue) const {
  KFbxProperty channel = GetChannel(index);
  return channel.IsValid() ? channel.GetDouble() : defaultValue;
}

void KFbxAnimCurveNode::SetChannelValue(int index, double value) {
  KFbxProperty channel = GetChannel(index);
  if (channel.IsValid()) channel.SetValue(&value, eKFbxNumber);
}

int KFbxAnimCurveNode::GetChannelValueInt(int index, int defaultValue) const {
  KFbxProperty channel = GetChannel(index);
  return channel.IsValid() ? channel.GetInt() : defaultValue;
}

void KFbxAnimCurveNode::SetChannelValueInt(int index, int value) {
  KFbxProperty channel = GetChannel(index);
  const int32_t stored = value;
  if (channel.IsValid()) channel.SetValue(&stored, eKFbxInteger);
}

bool KFbxAnimCurveNode::ResetChannels() {
  // The fixed count is also the index of the first extra channel. With 3 fixed channels out of 5,
  // those at index 3 and 4 are destroyed; a node not made by CreateTypedCurveNode has a fixed
  // count of 0 and loses them all.
  KFbxProperty channel = GetChannel(int(mFixedChannelCount));
  while (channel.IsValid()) {
    // The sibling is fetched first because the channel cannot be asked for it once destroyed.
    KFbxProperty next = channel.GetSibling();
    channel.DestroyRecursive();
    channel = next;
  }
  return false;
}

// ---- curves on channels

KFbxAnimCurve* KFbxAnimCurveNode::DrivingCurve(const KFbxProperty& channel) {
  // Looks at source 0 only: if that is not a curve the channel counts as undriven, even with a
  // curve further back. GetCurve(i, 0) differs, as it counts curve sources only and skips the
  // others.
  KFbxObject* first = channel.IsValid() ? channel.GetSourceObject(0) : nullptr;
  return first && first->Is(CurveClass()) ? static_cast<KFbxAnimCurve*>(first) : nullptr;
}

namespace {

bool ConnectCurve(KFbxProperty channel, KFbxAnimCurve* curve, bool asFirst) {
  if (!channel.IsValid() || !curve) return false;
  if (!asFirst) return channel.ConnectSourceObject(curve);
  // To put a curve in front, the existing sources are taken off and reconnected after it. Sources
  // A, B with new curve C become C, A, B. If the curve is B itself, it is connected first and
  // skipped on the way back, giving B, A.
  KPtrArray<KFbxObject*> previous;
  while (KFbxObject* source = channel.GetSourceObject(0)) {
    // A source that refuses to leave ends the walk (it would be met again forever).
    if (!channel.DisconnectSourceObject(source)) break;
    previous.Add(source);
  }
  // The result speaks for the new curve only; the earlier sources are put back even when this
  // connection fails.
  const bool connected = channel.ConnectSourceObject(curve);
  for (int i = 0; i < previous.GetCount(); ++i)
    if (!channel.IsConnectedToObject(previous.GetAt(i))) channel.ConnectSourceObject(previous.GetAt(i));
  return connected;
}

}  // namespace

bool KFbxAnimCurveNode::ConnectToChannel(KFbxAnimCurve* curve, int channelIndex, bool asFirst) {
  return ConnectCurve(GetChannel(channelIndex), curve, asFirst);
}

bool KFbxAnimCurveNode::ConnectToChannel(KFbxAnimCurve* curve, const char* channelName, bool asFirst) {
  return ConnectCurve(GetChannel(channelName), curve, asFirst);
}

bool KFbxAnimCurveNode::DisconnectFromChannel(KFbxAnimCurve* curve, int channelIndex) {
  // Rejects a missing channel before its handle is used. The negative test precedes the cast to
  // unsigned.
  if (!curve || channelIndex < 0 || unsigned(channelIndex) >= GetChannelsCount()) return false;
  return GetChannel(channelIndex).DisconnectSourceObject(curve);
}

int KFbxAnimCurveNode::GetCurveCount(int channelIndex, const char* nodeName) const {
  // FindNode is not const because it can return this node for modification; here the result is
  // only read. A null or unknown node name falls back to this node, whereas CreateCurve gives null
  // for it.
  auto* self = const_cast<KFbxAnimCurveNode*>(this);
  KFbxAnimCurveNode* node = self->FindNode(nodeName);
  KFbxProperty channel = (node ? node : self)->GetChannel(channelIndex);
  const KFbxClassHandle curveClass = CurveClass();
  return channel.IsValid() ? channel.CountSourceObjects(&curveClass) : 0;
}

KFbxAnimCurve* KFbxAnimCurveNode::GetCurve(int channelIndex, int curveIndex, const char* nodeName) const {
  auto* self = const_cast<KFbxAnimCurveNode*>(this);
  KFbxAnimCurveNode* node = self->FindNode(nodeName);
  KFbxProperty channel = (node ? node : self)->GetChannel(channelIndex);
  if (!channel.IsValid() || curveIndex < 0) return nullptr;
  const KFbxClassHandle curveClass = CurveClass();
  // The index counts curves only, so other kinds of source on the channel do not shift it.
  KFbxObject* curve = channel.GetSourceObject(&curveClass, curveIndex);
  return curve && curve->Is(curveClass) ? static_cast<KFbxAnimCurve*>(curve) : nullptr;
}

KFbxAnimCurve* KFbxAnimCurveNode::CreateCurve(const char* nodeName, const char* channelName) {
  KFbxAnimCurveNode* node = nodeName && *nodeName ? FindNode(nodeName) : nullptr;
  // The name becomes an index on the node that was found, and the overload is called on that node,
  // where the same search resolves to the node itself. A null or empty channel name selects
  // channel 0; an unknown one gives -1 and therefore null.
  return node ? node->CreateCurve(nodeName, node->GetChannelIndex(channelName)) : nullptr;
}

KFbxAnimCurve* KFbxAnimCurveNode::CreateCurve(const char* nodeName, int channelIndex) {
  KFbxAnimCurveNode* node = nodeName && *nodeName ? FindNode(nodeName) : nullptr;
  KFbxProperty channel = node ? node->GetChannel(channelIndex) : KFbxProperty();
  // Checked before the curve is created, so a bad node name or channel leaves no unconnected curve
  // behind in the scene.
  if (!channel.IsValid()) return nullptr;
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(GetScene(), "");
  if (!curve) return nullptr;
  ConnectCurve(channel, curve, false);
  // The curve starts from the channel's present value, as a float. It was connected behind any
  // existing sources, so a curve already driving the channel goes on doing so.
  SetCurveDefaultValue(curve, channel.Get<float>(eKFbxFloat));
  return curve;
}

void KFbxAnimCurveNode::SetCurveDefaultValue(KFbxAnimCurve* curve, float value) {
  if (!curve || !curve->Is(CurveClass())) return;
  if (KFCurve* fCurve = curve->GetKFCurve()) fCurve->SetValue(value);
}

// ---- child curve nodes

KFbxAnimCurveNode* KFbxAnimCurveNode::FindNode(const char* name) {
  const KString mapped = GetNodeNameForProperty(name);
  if (mapped.IsEmpty()) return nullptr;
  // A prefix test against this node's unmapped name: node "T" answers to "Lcl Translation", which
  // maps to "T", and also to any unmapped name that starts with "T". A node itself named "Lcl
  // Translation" fails this test for "T" but is caught below, where both names are mapped.
  if (mapped.Find(GetName(), 0) == 0) return this;
  return FindChildByName(this, name);
}

KFbxAnimCurveNode* KFbxAnimCurveNode::FindChildByName(KFbxAnimCurveNode* node, const char* name) {
  if (!node) return nullptr;
  // The node is tested before its children, so the outermost match on a branch wins. The recursion
  // relies on child curve nodes forming no cycle.
  if (GetNodeNameForProperty(node->GetName()) == GetNodeNameForProperty(name)) return node;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (KFbxAnimCurveNode* found = FindChildByName(node->GetChild(i), name)) return found;
  return nullptr;
}

int KFbxAnimCurveNode::GetChildCount() const {
  const KFbxClassHandle nodeClass = ClassId();
  // Counts sources of the root property only; curves that drive channels are connected beneath "d"
  // and do not appear here.
  return RootProperty().CountSourceObjects(&nodeClass);
}

KFbxAnimCurveNode* KFbxAnimCurveNode::GetChild(int index) const {
  const KFbxClassHandle nodeClass = ClassId();
  return static_cast<KFbxAnimCurveNode*>(RootProperty().GetSourceObject(&nodeClass, index));
}

// Such a node only groups others and has no values of its own, which is why a non-recursive
// IsAnimated answers false for it at once.
bool KFbxAnimCurveNode::IsComposite() const {
  const KFbxClassHandle curveClass = CurveClass();
  return GetChildCount() > 0 && RootProperty().CountSourceObjects(&curveClass) == 0 && GetChannelsCount() == 0;
}

// ---- queries

bool KFbxAnimCurveNode::IsAnimated(bool recursive) const {
  if (!recursive && IsComposite()) return false;
  if (recursive)
    for (int i = 0; i < GetChildCount(); ++i)
      if (GetChild(i)->IsAnimated(true)) return true;
  // One key is enough to count as animated, so a node can be animated and still add nothing to
  // GetAnimationInterval.
  for (KFbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling())
    if (KFbxAnimCurve* curve = DrivingCurve(channel); curve && curve->GetKeyCount() > 0) return true;
  return false;
}

bool KFbxAnimCurveNode::GetAnimationInterval(KTimeInterval& span) const {
  // In the loop below the child call stands left of the || on purpose. With the operands swapped,
  // the first child to widen the span would keep all later children from being visited.
  bool widened = false;
  for (int i = 0; i < GetChildCount(); ++i)
    widened = GetChild(i)->GetAnimationInterval(span) || widened;
  for (KFbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling()) {
    KFbxAnimCurve* curve = DrivingCurve(channel);
    KTimeInterval keys;
    if (curve && curve->GetKeySpan(keys)) {
      span.Merge(keys);
      widened = true;
    }
  }
  return widened;
}

bool KFbxAnimCurveNode::GetAnimationInterval(KTime& start, KTime& stop) const {
  // The incoming start and stop seed the span, so they are inputs too: the result covers them as
  // well as the keys.
  KTimeInterval span(start, stop);
  const bool widened = GetAnimationInterval(span);
  start = span.GetStart();
  stop = span.GetStop();
  return widened;
}

void KFbxAnimCurveNode::Evaluate(double* values, KTime time) {
  if (!values) return;
  // Allocated on first use, one zeroed slot per channel. If allocation fails the count stays 0,
  // the curves are evaluated without hints, and the next call tries again.
  if (!mEvalKeyHints) {
    const unsigned count = GetChannelsCount();
    if (count > 0) {
      mEvalKeyHints = static_cast<int32_t*>(KFbxAllocateZeroed(count, sizeof(int32_t)));
      mEvalKeyHintCount = mEvalKeyHints ? int32_t(count) : 0;
    }
  }
  // Quaternion blending needs the three components together, which only the
  // legacy curve tree evaluates.
  if (mQuaternionInterpolation != 0) {
    // This rebuilds the view on each call, which costs far more than the loop below. Without a
    // view, evaluation falls through to separate channels.
    if (KFCurveNode* view = GetKFCurveNode(false)) {
      view->Evaluate(values, time);
      return;
    }
  }
  // The caller's array needs room for as many doubles as there are channels now. Channels added
  // after the hints were allocated lie past the hint count and get a null hint.
  int i = 0;
  for (KFbxProperty channel = mChannels.GetChild(); channel.IsValid(); channel = channel.GetSibling(), ++i) {
    if (KFbxAnimCurve* curve = DrivingCurve(channel))
      values[i] = curve->Evaluate(time, i < mEvalKeyHintCount ? &mEvalKeyHints[i] : nullptr);
    else
      values[i] = channel.GetDouble();
  }
}

// Moves values from curve to channel, the opposite direction to GetKFCurveNode, which writes
// channel values into the curves. A channel with no curve from either source keeps its value.
unsigned KFbxAnimCurveNode::UpdateChannelsFromCurves() {
  const unsigned count = GetChannelsCount();
  for (unsigned i = 0; i < count; ++i) {
    KFbxAnimCurve* curve = DrivingCurve(GetChannel(int(i)));
    KFCurve* fCurve = curve ? curve->GetKFCurve() : nullptr;
    // Without a curve of its own the channel takes the legacy view's child curve.
    if (!fCurve && mKFCurveNode && int(i) < mKFCurveNode->GetChildCount())
      if (KFCurveNode* child = mKFCurveNode->GetChildAt(int(i))) fCurve = child->GetKFCurve();
    if (fCurve) SetChannelValue(int(i), fCurve->GetValue());
  }
  return count;
}

// Stricter than CreateTypedCurveNode, as names are ignored: a plain vector property named "Lcl
// Scaling" gives eScaling there but eGeneric here.
void KFbxAnimCurveNode::SetKindFromDataType(const KFbxProperty& property) {
  mKind = eGeneric;
  if (IsDataType(property, eDTLclTranslation))
    mKind = eTranslation;
  else if (IsDataType(property, eDTLclRotation))
    mKind = eEulerRotation;
  else if (IsDataType(property, eDTLclQuaternion))
    mKind = eQuaternionRotation;
  else if (IsDataType(property, eDTLclScaling))
    mKind = eScaling;
}

// The mode is stored for views built later and passed on to a view that already exists. Any
// nonzero mode also sends Evaluate through the view.
bool KFbxAnimCurveNode::SetQuaternionInterpolation(unsigned short mode) {
  if (mode > 4) return false;
  mQuaternionInterpolation = mode;
  if (mKFCurveNode) mKFCurveNode->SetQuaternionInterpolation(mode);
  return true;
}

// ---- scans

void KFbxAnimCurveNode::AppendCurves(KPtrArray<KFbxAnimCurve*>& curves) {
  // Takes all curves of each channel, not just the driving one, and does not descend into child
  // curve nodes. Nothing is filtered, so a curve connected to two channels is added twice.
  const unsigned channels = GetChannelsCount();
  for (unsigned k = 0; k < channels; ++k)
    for (int l = 0; l < GetCurveCount(int(k)); ++l)
      if (KFbxAnimCurve* curve = GetCurve(int(k), l)) curves.Add(curve);
}

void KFbxAnimCurveNode::GetCurvesOfStack(KFbxAnimStack* stack, KPtrArray<KFbxAnimCurve*>& curves) {
  // Emptied before the null test, so a null stack gives an empty array, not stale entries. Results
  // are ordered by layer, then node, then channel.
  curves.Clear();
  if (!stack) return;
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  const KFbxClassHandle nodeClass = ClassId();
  for (int i = 0; i < stack->GetMemberCount(layerClass); ++i) {
    KFbxObject* layer = stack->GetMember(layerClass, i);
    for (int j = 0; j < layer->RootProperty().CountSourceObjects(&nodeClass); ++j)
      static_cast<KFbxAnimCurveNode*>(layer->RootProperty().GetSourceObject(&nodeClass, j))->AppendCurves(curves);
  }
}

void KFbxAnimCurveNode::GetCurvesOfObject(KFbxObject* object, KFbxAnimStack* stack, KPtrArray<KFbxAnimCurve*>& curves) {
  curves.Clear();
  if (!object || !stack) return;
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  // Layers form the outer loop, so the curves of all the object's properties on one layer precede
  // those of the next layer.
  for (int i = 0; i < stack->GetMemberCount(layerClass); ++i) {
    auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(layerClass, i));
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
      if (KFbxAnimCurveNode* node = property.GetCurveNode(layer, false)) node->AppendCurves(curves);
  }
}

// ---------------------------------------------------------------- legacy view

KFCurveNode* KFbxAnimCurveNode::GetKFCurveNode(bool noCreate) {
  // The root is made once and then kept, so its name and type are those at creation. Only
  // DestroyKFCurveNode followed by another call picks up a later change of kind.
  if (!mKFCurveNode && !noCreate) {
    const char* typeName = mKind == eTranslation                                       ? "Lcl Translation"
                           : mKind == eScaling                                         ? "Lcl Scaling"
                           : (mKind == eEulerRotation || mKind == eQuaternionRotation) ? "Lcl Rotation"
                                                                                       : nullptr;
    const KFCurveValueType* type = typeName ? KFCurveValueTypeRegistry::Find(typeName) : nullptr;
    // Without a registered type the value is 1 whatever the kind. Only 2, for the two rotation
    // kinds, receives the quaternion mode below.
    const int layerType = !type ? 1 : mKind == eScaling ? 3 : mKind == eTranslation ? 1 : 2;
    mKFCurveNode = KFCurveNode::Create(GetName(), type, layerType, 0);
    if (mKFCurveNode && layerType == 2) mKFCurveNode->SetQuaternionInterpolation(mQuaternionInterpolation);
  }
  // Empties the tree left by the previous call before it is refilled, also when noCreate is set.
  // Child nodes obtained from an earlier call must therefore not be kept.
  ReleaseKFCurveNode();
  if (!mKFCurveNode) return nullptr;
  const int count = int(GetChannelsCount());
  // Each flag starts at 0, meaning borrowed, and curveOf turns it to 1 when it has to make the
  // curve itself.
  mOwnedCurveFlags.assign(size_t(count), 0);
  auto curveOf = [&](int i) {
    KFbxAnimCurve* driving = GetCurve(i, 0);
    KFCurve* curve = driving ? driving->GetKFCurve() : nullptr;
    if (!curve) {
      curve = KFCurve::New();
      mOwnedCurveFlags[size_t(i)] = 1;
    }
    // Applies to borrowed curves too: the channel's value replaces the curve's default. To keep a
    // default that was changed on the curve, call UpdateChannelsFromCurves first.
    if (curve) curve->SetValue(float(GetChannelValue(i, 0.0)));
    return curve;
  };
  // A single channel puts its curve on the root with no child. The release code recognizes this
  // shape by a child count of 0.
  if (count == 1) {
    mKFCurveNode->SetKFCurve(curveOf(0), false);
  } else {
    for (int i = 0; i < count; ++i) {
      if (!GetChannel(i).IsValid()) continue;
      KFCurveNode* child = KFCurveNode::Create(GetChannelName(i).Text(), nullptr, 0, 0);
      KFCurve* curve = curveOf(i);
      if (!child) {
        // No node holds this curve, so one made by the view has to be destroyed here. A borrowed
        // one is left to its curve object.
        if (mOwnedCurveFlags[size_t(i)]) KFCurveDestroy(curve);
        mOwnedCurveFlags[size_t(i)] = 0;
        continue;
      }
      child->SetKFCurve(curve, false);
      mKFCurveNode->AddChild(child);
    }
  }
  return mKFCurveNode;
}

// Needs an existing view, and has to run before that view is cleared or destroyed, or the borrowed
// curves would go with it. Flag i is read against child i, or against the root if there are no
// children. With flags 0, 1, 0 the first and third curves are taken off and the second stays.
void KFbxAnimCurveNode::DetachSharedCurves() {
  const bool children = mKFCurveNode->GetChildCount() > 0;
  const int count = children ? mKFCurveNode->GetChildCount() : 1;
  // A child past the channels was added by a read (a channel of an unknown
  // name): its curve is the view's own and goes with it.
  for (int i = 0; i < count && i < int(mOwnedCurveFlags.size()); ++i) {
    KFCurveNode* node = children ? mKFCurveNode->GetChildAt(i) : mKFCurveNode;
    if (mOwnedCurveFlags[size_t(i)] == 0) node->SetKFCurve(nullptr, false);
  }
}

void KFbxAnimCurveNode::ReleaseKFCurveNode() {
  if (!mKFCurveNode) return;
  // A channel's curve object may hold the view's own curve by now: it keeps it.
  const bool children = mKFCurveNode->GetChildCount() > 0;
  const int count = int(GetChannelsCount());
  // Compares KFCurve pointers instead of flags, because a curve made by the view, flag 1, may
  // since have been given to the channel's curve object. Left on the node, it would be lost to
  // that object in the Clear below.
  for (int i = 0; i < count && i < int(mOwnedCurveFlags.size()); ++i) {
    KFCurveNode* node = children ? mKFCurveNode->GetChildAt(i) : (i == 0 ? mKFCurveNode : nullptr);
    KFbxAnimCurve* driving = node && GetChannel(i).IsValid() ? GetCurve(i, 0) : nullptr;
    if (driving && node->GetKFCurve() && driving->GetKFCurve() == node->GetKFCurve()) {
      node->SetKFCurve(nullptr, false);
    }
  }
  DetachSharedCurves();
  // The flags describe the tree being emptied, so they go once the detaching is done and before a
  // rebuild assigns new ones.
  mOwnedCurveFlags.clear();
  mKFCurveNode->SetConnected(nullptr);
  mKFCurveNode->Clear();
}

void KFbxAnimCurveNode::DestroyKFCurveNode() {
  // Releasing first takes the borrowed curves off, so destroying the root cannot reach them.
  ReleaseKFCurveNode();
  KFCurveNode::Destroy(mKFCurveNode);
  mKFCurveNode = nullptr;
}

// For a caller that takes over a curve the view made: with the flag at 0, DetachSharedCurves
// treats it as borrowed, and the new holder is responsible for it. The setting lasts until the
// view is next released or rebuilt.
void KFbxAnimCurveNode::ClearOwnedCurveFlag(int channel) {
  if (channel >= 0 && channel < int(mOwnedCurveFlags.size())) mOwnedCurveFlags[size_t(channel)] = 0;
}
