#pragma once
// KFbxMarker: the attribute of a marker node, a point drawn in a chosen look.
// Its kind decides which extra properties it carries: an optical marker has
// "Occlusion", an IK effector "IK Reach Translation" and "IK Reach Rotation";
// SetType removes the former kind's properties and adds the new kind's.

#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <cstdint>

// Over int, so that a type outside the list (as a file may hold) is a value
// of the type.
enum KFbxMarkerType : int {
  eKFbxMarkerStandard = 0,
  eKFbxMarkerOptical = 1,
  eKFbxMarkerFKEffector = 2,
  eKFbxMarkerIKEffector = 3
};

class KFbxMarker : public KFbxNodeAttribute {
public:
  enum ELook { eCube, eHardCross, eLightCross, eSphere, eCapsule, eBox, eBone, eCircle, eSquare, eStick };

  static KFbxClassHandle ClassId();
  static KFbxMarker* Create(KFbxKitManager* manager, const char* name);
  static KFbxMarker* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // For a marker source: the object's copy, then the stored kind as a plain
  // value (no kind property is added or removed).
  void Copy(const KFbxObject& other) override;
  // "Marker", "OpticalMarker", "FKEffector" or "IKEffector" ("Marker" for
  // any other stored kind).
  const char* GetTypeName() const override;
  KStringList GetTypeFlags() const override;
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxMarker; }
  bool Construct(const KFbxObject* from) override { return ConstructAttribute(from); }
  // The object's construction, then kind Standard; the defaults of the
  // properties too when there is no source.
  virtual bool ConstructAttribute(const KFbxObject* from);

  KFbxMarkerType GetType() const { return KFbxMarkerType(mType); }
  // Removes the stored kind's properties, adds the new kind's (an existing
  // one is kept as it is) and stores the kind; nothing for the same kind.
  void SetType(KFbxMarkerType type);
  // "Color" clamped to [0, 1], alpha 1.
  KFbxColor GetColor() const;
  // Red, green and blue into "Color" (alpha is not stored).
  void SetColor(const KFbxColor& color);

  // The kind properties, null when the marker has none of that name. The
  // pointer refers to one handle of the marker, refilled by every call.
  KFbxProperty* GetOcclusionProperty();
  KFbxProperty* GetIKReachTranslationProperty();
  KFbxProperty* GetIKReachRotationProperty();
  // Values of the kind properties: only for the matching kind (0.0 and no
  // effect otherwise).
  double GetDefaultOcclusion() const;
  void SetDefaultOcclusion(double value);
  double GetDefaultIKReachTranslation() const;
  void SetDefaultIKReachTranslation(double value);
  double GetDefaultIKReachRotation() const;
  void SetDefaultIKReachRotation(double value);

  void Reset() { ResetMarker(true); }
  // Kind Standard (kind properties stay); with resetProperties the property
  // defaults too, "Color" becoming red.
  void ResetMarker(bool resetProperties);

  KFbxProperty Look, DrawLink, Size, ShowLabel, IKPivot;

  KFbxMarker(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

private:
  KFbxProperty* ScratchOf(const char* name);
  double KindValue(KFbxMarkerType kind, const char* name) const;
  void SetKindValue(KFbxMarkerType kind, const char* name, double value);

  int32_t mType = eKFbxMarkerStandard;
  KFbxProperty mScratch;
};
