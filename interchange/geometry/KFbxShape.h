#pragma once
// Morph targets: a KFbxBlendShape deformer is a source of its geometry, its
// KFbxBlendShapeChannels are sources of the blend shape (each with an
// animatable "DeformPercent"), and the target KFbxShapes are sources of a
// channel, each with a full weight kept by the channel in target order. The
// geometry numbers all targets in one sequence (KFbxGeometry's shape
// interface). Detaching never destroys: all three are ordinary kit objects.

#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxGeometryArray.h"
#include "interchange/scene/deformers/KFbxDeformer.h"

class KFbxBlendShape;
class KFbxBlendShapeChannel;

class KFbxShape : public KFbxGeometryBase {
public:
  static KFbxClassHandle ClassId();
  static KFbxShape* Create(KFbxKitManager* manager, const char* name);
  static KFbxShape* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override;
  int GetAttributeType() const override { return eKFbxShape; }

  KFbxShape(KFbxKitManager* manager, const char* name) : KFbxGeometryBase(manager, name) {}

  // Same class only: Reset, the geometry base's copy and the point indices.
  // The copy joins no channel: whoever copies it for a channel attaches it.
  void Copy(const KFbxObject& other) override;

  KFbxBlendShapeChannel* GetOwnerChannel() const;
  // Through the channel's blend shape; null when a link is missing.
  KFbxGeometry* GetOwnerGeometry() const;
  // Raw connection (no full weight): readers rebuilding a channel use
  // KFbxBlendShapeChannel::AttachTargetShape instead.
  bool SetOwnerChannel(KFbxBlendShapeChannel* channel);

  int CountPointIndices() const { return mPointIndices.GetCount(); }
  int* PointIndexData() const { return mPointIndices.GetArray(); }
  void SetPointIndexCount(int count);
  // The index's position; a negative index is answered unchanged and not stored.
  int AppendPointIndex(int index);
  // Frees the point indices and leaves the channel.
  void Reset();

private:
  KFbxGeometryArray<int32_t> mPointIndices;
};

class KFbxBlendShape : public KFbxDeformer {
public:
  static KFbxClassHandle ClassId();
  static KFbxBlendShape* Create(KFbxKitManager* manager, const char* name);
  static KFbxBlendShape* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override;
  int GetDeformerType() const override { return eBlendShape; }

  KFbxBlendShape(KFbxKitManager* manager, const char* name) : KFbxDeformer(manager, name) {}

  // Same class only: the object copy and a new copy of every channel.
  void Copy(const KFbxObject& other) override;

  bool AttachChannel(KFbxBlendShapeChannel* channel);
  KFbxBlendShapeChannel* DetachChannel(KFbxBlendShapeChannel* channel);
  int GetChannelCount() const;
  KFbxBlendShapeChannel* GetChannel(int index) const;
  KFbxGeometry* GetBaseGeometry() const;
  void DetachAllChannels();
};

class KFbxBlendShapeChannel : public KFbxSubDeformer {
public:
  static KFbxClassHandle ClassId();
  static KFbxBlendShapeChannel* Create(KFbxKitManager* manager, const char* name);
  static KFbxBlendShapeChannel* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override;
  int GetSubDeformerType() const override { return eBlendShapeChannel; }
  bool ConstructProperties(bool firstOfClass) override;
  // Rebuilds the properties from source, then DetachAllTargetShapes.
  virtual void Reset(const KFbxObject* source);

  KFbxBlendShapeChannel(KFbxKitManager* manager, const char* name) : KFbxSubDeformer(manager, name) {}

  // Same class only: the object copy, "DeformPercent", and a new copy of every
  // target attached with the source's full weight.
  void Copy(const KFbxObject& other) override;

  KFbxBlendShape* GetOwnerBlendShape() const;
  int GetTargetShapeCount() const;
  KFbxShape* GetTargetShape(int index) const;
  // The last index holding the shape, -1 when none.
  int IndexOfTargetShape(const KFbxShape* shape) const;
  double* GetTargetShapeFullWeights() const { return mFullWeights.GetArray(); }
  int GetFullWeightCount() const { return mFullWeights.GetCount(); }
  bool AttachTargetShape(KFbxShape* shape, double fullWeight = 100.0);
  // The shape when disconnected (its full weight removed), else null.
  KFbxShape* DetachTargetShape(KFbxShape* shape);
  void DetachAllTargetShapes();

  KFbxProperty DeformPercent;

private:
  KFbxGeometryArray<double> mFullWeights;
};
