#include "interchange/geometry/KFbxShape.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

KStringList KgeoOneFlag(const char* flag) {
  KStringList flags;
  flags.Add(flag);
  return flags;
}

}  // namespace

// ---- KFbxShape ----

KFbxClassHandle KFbxShape::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxShape); }

KFbxShape* KFbxShape::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxShape>(ClassId(), manager, name);
}

KFbxShape* KFbxShape::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxShape>(ClassId(), container, name);
}

KStringList KFbxShape::GetTypeFlags() const { return KgeoOneFlag("Shape"); }

void KFbxShape::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  Reset();
  KFbxGeometryBase::Copy(other);
  mPointIndices.Assign(static_cast<const KFbxShape&>(other).mPointIndices);
}

KFbxBlendShapeChannel* KFbxShape::GetOwnerChannel() const {
  const KFbxClassHandle channel = KFbxBlendShapeChannel::ClassId();
  return static_cast<KFbxBlendShapeChannel*>(GetDstObject(&channel, 0));
}

KFbxGeometry* KFbxShape::GetOwnerGeometry() const {
  KFbxBlendShapeChannel* channel = GetOwnerChannel();
  KFbxBlendShape* blendShape = channel ? channel->GetOwnerBlendShape() : nullptr;
  return blendShape ? blendShape->GetBaseGeometry() : nullptr;
}

bool KFbxShape::SetOwnerChannel(KFbxBlendShapeChannel* channel) {
  KFbxBlendShapeChannel* current = GetOwnerChannel();
  if (current && current == channel) return true;
  if (current) DisconnectDstObject(current);
  return channel ? ConnectDstObject(channel) : true;
}

void KFbxShape::SetPointIndexCount(int count) {
  if (count >= 0) mPointIndices.SetCount(count);
}

int KFbxShape::AppendPointIndex(int index) {
  if (index < 0) return index;
  return mPointIndices.Add(index);
}

void KFbxShape::Reset() {
  mPointIndices.Clear();
  SetOwnerChannel(nullptr);
}

// ---- KFbxBlendShape ----

KFbxClassHandle KFbxBlendShape::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxBlendShape); }

KFbxBlendShape* KFbxBlendShape::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxBlendShape>(ClassId(), manager, name);
}

KFbxBlendShape* KFbxBlendShape::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxBlendShape>(ClassId(), container, name);
}

KStringList KFbxBlendShape::GetTypeFlags() const { return KgeoOneFlag("Deformer"); }

void KFbxBlendShape::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxBlendShape&>(other);
  DetachAllChannels();
  KFbxDeformer::Copy(other);
  const int count = source.GetChannelCount();
  for (int i = 0; i < count; ++i) {
    KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(GetManager(), "");
    if (!channel) continue;
    channel->Copy(*source.GetChannel(i));
    AttachChannel(channel);
  }
}

bool KFbxBlendShape::AttachChannel(KFbxBlendShapeChannel* channel) { return channel && ConnectSrcObject(channel); }

KFbxBlendShapeChannel* KFbxBlendShape::DetachChannel(KFbxBlendShapeChannel* channel) {
  return channel && DisconnectSrcObject(channel) ? channel : nullptr;
}

int KFbxBlendShape::GetChannelCount() const {
  const KFbxClassHandle channel = KFbxBlendShapeChannel::ClassId();
  return GetSrcObjectCount(&channel);
}

KFbxBlendShapeChannel* KFbxBlendShape::GetChannel(int index) const {
  if (index < 0 || index >= GetChannelCount()) return nullptr;
  const KFbxClassHandle channel = KFbxBlendShapeChannel::ClassId();
  return static_cast<KFbxBlendShapeChannel*>(GetSrcObject(&channel, index));
}

KFbxGeometry* KFbxBlendShape::GetBaseGeometry() const {
  const KFbxClassHandle geometry = KFbxGeometry::ClassId();
  return static_cast<KFbxGeometry*>(GetDstObject(&geometry, 0));
}

void KFbxBlendShape::DetachAllChannels() {
  for (int i = GetChannelCount() - 1; i >= 0; --i)
    DetachChannel(GetChannel(i));
}

// ---- KFbxBlendShapeChannel ----

KFbxClassHandle KFbxBlendShapeChannel::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxBlendShapeChannel); }

KFbxBlendShapeChannel* KFbxBlendShapeChannel::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxBlendShapeChannel>(ClassId(), manager, name);
}

KFbxBlendShapeChannel* KFbxBlendShapeChannel::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxBlendShapeChannel>(ClassId(), container, name);
}

KStringList KFbxBlendShapeChannel::GetTypeFlags() const { return KgeoOneFlag("SubDeformer"); }

bool KFbxBlendShapeChannel::ConstructProperties(bool firstOfClass) {
  KFbxSubDeformer::ConstructProperties(firstOfClass);
  const double zero = 0.0;
  // Flag 0x01: animatable.
  KFbxPropertyNumber::Init(DeformPercent, this, "DeformPercent", KFbxGetBuiltInDataType(eDTNumber), &zero, firstOfClass,
                           0x01);
  return true;
}

void KFbxBlendShapeChannel::Reset(const KFbxObject* source) {
  Construct(source);
  DetachAllTargetShapes();
}

void KFbxBlendShapeChannel::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxBlendShapeChannel&>(other);
  DetachAllTargetShapes();
  KFbxSubDeformer::Copy(other);
  const double percent = KFbxPropertyNumber::Get(source.DeformPercent);
  DeformPercent.SetValue(&percent, eKFbxNumber);
  const int count = source.GetTargetShapeCount();
  for (int i = 0; i < count; ++i) {
    KFbxShape* shape = KFbxShape::Create(GetManager(), "");
    if (!shape) continue;
    shape->Copy(*source.GetTargetShape(i));
    AttachTargetShape(shape, i < source.mFullWeights.GetCount() ? source.mFullWeights[i] : 100.0);
  }
}

KFbxBlendShape* KFbxBlendShapeChannel::GetOwnerBlendShape() const {
  const KFbxClassHandle blendShape = KFbxBlendShape::ClassId();
  return static_cast<KFbxBlendShape*>(GetDstObject(&blendShape, 0));
}

int KFbxBlendShapeChannel::GetTargetShapeCount() const {
  const KFbxClassHandle shape = KFbxShape::ClassId();
  return GetSrcObjectCount(&shape);
}

KFbxShape* KFbxBlendShapeChannel::GetTargetShape(int index) const {
  if (index < 0 || index >= GetTargetShapeCount()) return nullptr;
  const KFbxClassHandle shape = KFbxShape::ClassId();
  return static_cast<KFbxShape*>(GetSrcObject(&shape, index));
}

int KFbxBlendShapeChannel::IndexOfTargetShape(const KFbxShape* shape) const {
  for (int i = GetTargetShapeCount() - 1; i >= 0; --i)
    if (GetTargetShape(i) == shape) return i;
  return -1;
}

bool KFbxBlendShapeChannel::AttachTargetShape(KFbxShape* shape, double fullWeight) {
  if (!shape || mFullWeights.Add(fullWeight) < 0) return false;
  if (ConnectSrcObject(shape)) return true;
  // A refused connection takes its weight back: one weight per target.
  mFullWeights.SetCount(mFullWeights.GetCount() - 1);
  return false;
}

KFbxShape* KFbxBlendShapeChannel::DetachTargetShape(KFbxShape* shape) {
  const int index = IndexOfTargetShape(shape);
  if (index < 0 || !DisconnectSrcObject(shape)) return nullptr;
  if (index < mFullWeights.GetCount()) mFullWeights.RemoveAt(index);
  return shape;
}

void KFbxBlendShapeChannel::DetachAllTargetShapes() {
  const double zero = 0.0;
  DeformPercent.SetValue(&zero, eKFbxNumber);
  mFullWeights.Clear();
  for (int i = GetTargetShapeCount() - 1; i >= 0; --i)
    DisconnectSrcObject(GetTargetShape(i));
}
