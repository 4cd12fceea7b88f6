#pragma once
// KFbxSkeleton: the attribute of a skeleton joint (root, limb, limb node or
// effector) with its display size, limb length and limb colour.

#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <cstdint>

enum KFbxSkeletonType : int32_t {
  eKFbxSkeletonRoot = 0,
  eKFbxSkeletonLimb = 1,
  eKFbxSkeletonLimbNode = 2,
  eKFbxSkeletonEffector = 3
};

class KFbxSkeleton : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxSkeleton* Create(KFbxKitManager* manager, const char* name);
  static KFbxSkeleton* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Same class only: reset, the object's copy, then the source's kind, limb
  // length (Limb) and limb colour (Limb, LimbNode) with its flags.
  void Copy(const KFbxObject& other) override;
  // "Root" for Root and Effector, "Limb", "LimbNode"; "" for other kinds.
  const char* GetTypeName() const override;
  KStringList GetTypeFlags() const override;
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxSkeleton; }
  bool Construct(const KFbxObject* from) override { return ConstructAttribute(from); }
  virtual bool ConstructAttribute(const KFbxObject* from);

  // Any integer is stored; "Color" is NotSaved unless the kind is Limb or LimbNode.
  void SetSkeletonType(int32_t kind);
  KFbxSkeletonType GetSkeletonType() const { return static_cast<KFbxSkeletonType>(mSkeletonType); }
  bool GetSkeletonTypeIsSet() const { return mSkeletonTypeIsSet; }
  // False and nothing stored unless the kind is Limb or LimbNode.
  bool SetLimbNodeColor(const KFbxColor& color);
  KFbxColor GetLimbNodeColor() const;
  bool GetLimbNodeColorIsSet() const { return mLimbNodeColorIsSet; }

  static double GetLimbLengthDefault() { return 1.0; }
  static double GetSizeDefault() { return 100.0; }
  static KFbxSkeletonType GetSkeletonTypeDefault() { return eKFbxSkeletonRoot; }

  // False on no node; else whether the first node's parent is missing or carries no skeleton.
  bool IsSkeletonRoot() const;
  void Reset() { ResetSkeleton(true); }
  // Kind Root; with resetProperties also the property defaults; clears the flags.
  void ResetSkeleton(bool resetProperties);

  KFbxProperty Size, LimbLength;

  KFbxSkeleton(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

private:
  void MarkColorBySkeletonType();

  int32_t mSkeletonType = eKFbxSkeletonRoot;
  bool mLimbLengthIsSet = false;
  bool mCopied = false;
  bool mLimbNodeColorIsSet = false;
  bool mSkeletonTypeIsSet = false;
};
