#pragma once
// Constraints: objects that tie one constrained object to weighted sources
// through property connections. KFbxConstraint is the common base (the
// "Active", "Lock" and "Weight" properties, per-source weight properties named
// "<source>.Weight", the kind code); the kinds below hold their data only,
// nothing here evaluates them.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"

enum KFbxConstraintKind {
  eKFbxConstraintUnknown = 0,
  eKFbxConstraintPosition = 1,
  eKFbxConstraintRotation = 2,
  eKFbxConstraintScale = 3,
  eKFbxConstraintParent = 4,
  eKFbxConstraintSingleChainIK = 5,
  eKFbxConstraintAim = 6,
  eKFbxConstraintCharacter = 7,
  eKFbxConstraintCustom = 8,
};

class KFbxConstraint : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraint* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraint* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // The object's own (none), then "Active", "Lock", "Weight".
  bool ConstructProperties(bool force) override;

  virtual int GetConstraintKind() const { return eKFbxConstraintUnknown; }
  virtual KFbxObject* GetConstrainedObject() const { return nullptr; }
  virtual int GetSourceCount() const { return 0; }
  virtual KFbxObject* GetSource(int /*index*/) const { return nullptr; }
  virtual void SetOffset(const KFbxVector4& /*offset*/) {}

  // "<current name>.Weight"; "" for null.
  static KString GetSourceWeightPropertyName(const KFbxObject* source);
  // 100 for a null source or one without a weight property.
  double GetSourceWeight(const KFbxObject* source) const;
  // Creates (or takes) the source's animatable "Number" property and stores the weight.
  void SetSourceWeight(const KFbxObject* source, double weight);

  KFbxError& GetError() { return mError; }
  int GetLastErrorId() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }

  void SetLock(bool lock);
  bool GetLock() const;
  void SetWeight(double weight);
  double GetWeight() const;

  KFbxProperty Weight, Active, Lock;

  KFbxConstraint(KFbxKitManager* manager, const char* name);

protected:
  // The one destination object of an object slot / the one source of a slot.
  static void SetOnlyDestination(KFbxProperty& slot, KFbxObject* object);
  static void SetOnlySource(KFbxProperty& slot, KFbxObject* object);
  static KFbxObject* FirstDestination(const KFbxProperty& slot);
  static KFbxObject* FirstSource(const KFbxProperty& slot);
  // Connects the object as a source of the slot, then stores its weight.
  void AddWeightedSource(KFbxProperty& slot, KFbxObject* object, double weight);
  // An animatable dynamic property of that name and type, the existing one kept.
  KFbxProperty DynamicProperty(const KString& name, const KFbxDataType& type);

private:
  KFbxError mError;
};

// Position, rotation and scale: one channel, one offset vector for the whole
// constraint (offsetName), AffectX/Y/Z switches.
class KFbxConstraintSingleChannel : public KFbxConstraint {
public:
  bool ConstructProperties(bool force) override;
  int GetConstraintKind() const override { return mKind; }
  KFbxObject* GetConstrainedObject() const override { return FirstDestination(ConstrainedObject); }
  int GetSourceCount() const override;
  KFbxObject* GetSource(int index) const override;
  void SetOffset(const KFbxVector4& offset) override;
  // (x, y, z, 0).
  KFbxVector4 GetOffset() const;

  void AddSource(KFbxObject* object, double weight = 100.0);
  void SetConstrainedObject(KFbxObject* object) { SetOnlyDestination(ConstrainedObject, object); }
  void SetAffectX(bool on);
  void SetAffectY(bool on);
  void SetAffectZ(bool on);
  bool GetAffectX() const;
  bool GetAffectY() const;
  bool GetAffectZ() const;

  KFbxProperty ConstrainedObject, ConstraintSources, AffectX, AffectY, AffectZ, Offset;

protected:
  KFbxConstraintSingleChannel(KFbxKitManager* manager, const char* name, const char* offsetName, int kind)
      : KFbxConstraint(manager, name), mOffsetName(offsetName), mKind(kind) {}

  // Disconnects the object from "Source"; its weight property stays.
  bool RemoveChannelSource(KFbxObject* object);

private:
  const char* mOffsetName;
  int mKind;
};

class KFbxConstraintPosition : public KFbxConstraintSingleChannel {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraintPosition* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraintPosition* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // False for null.
  bool RemoveSource(KFbxObject* object) { return RemoveChannelSource(object); }

  KFbxConstraintPosition(KFbxKitManager* manager, const char* name)
      : KFbxConstraintSingleChannel(manager, name, "Translation", eKFbxConstraintPosition) {}
};

class KFbxConstraintRotation : public KFbxConstraintSingleChannel {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraintRotation* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraintRotation* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxConstraintRotation(KFbxKitManager* manager, const char* name)
      : KFbxConstraintSingleChannel(manager, name, "Rotation", eKFbxConstraintRotation) {}
};

class KFbxConstraintScale : public KFbxConstraintSingleChannel {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraintScale* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraintScale* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxConstraintScale(KFbxKitManager* manager, const char* name)
      : KFbxConstraintSingleChannel(manager, name, "Scaling", eKFbxConstraintScale) {}
};

// Translation and rotation from weighted parents, one pair of offsets per
// parent ("<name>.Offset T", "<name>.Offset R"); no constraint-wide offset.
class KFbxConstraintParent : public KFbxConstraint {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraintParent* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraintParent* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool force) override;
  int GetConstraintKind() const override { return eKFbxConstraintParent; }
  KFbxObject* GetConstrainedObject() const override { return FirstDestination(ConstrainedObject); }
  int GetSourceCount() const override;
  KFbxObject* GetSource(int index) const override;
  virtual void SetRotationOffset(const KFbxObject* object, const KFbxVector4& offset);

  void AddSource(KFbxObject* object, double weight = 100.0);
  void SetConstrainedObject(KFbxObject* object) { SetOnlyDestination(ConstrainedObject, object); }
  void SetTranslationOffset(const KFbxObject* object, const KFbxVector4& offset);
  // (x, y, z, 1) from the property named by the initial name without its
  // class prefix; (0, 0, 0, 1) when absent.
  KFbxVector4 GetTranslationOffset(const KFbxObject* object) const;
  KFbxVector4 GetRotationOffset(const KFbxObject* object) const;

  KFbxProperty ConstrainedObject, ConstraintSources;
  KFbxProperty AffectTranslationX, AffectTranslationY, AffectTranslationZ;
  KFbxProperty AffectRotationX, AffectRotationY, AffectRotationZ;
  KFbxProperty AffectScalingX, AffectScalingY, AffectScalingZ;

  KFbxConstraintParent(KFbxKitManager* manager, const char* name) : KFbxConstraint(manager, name) {}

private:
  void StoreOffset(const KFbxObject* object, const char* suffix, const KFbxVector4& offset);
  KFbxVector4 ReadOffset(const KFbxObject* object, const char* suffix) const;
};

class KFbxConstraintAim : public KFbxConstraint {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraintAim* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraintAim* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool force) override;
  int GetConstraintKind() const override { return eKFbxConstraintAim; }
  KFbxObject* GetConstrainedObject() const override { return FirstDestination(ConstrainedObject); }
  int GetSourceCount() const override;
  KFbxObject* GetSource(int index) const override;
  void SetOffset(const KFbxVector4& offset) override;
  // (x, y, z, 0) of "RotationOffset".
  KFbxVector4 GetOffset() const;

  void AddSource(KFbxObject* object, double weight = 100.0);
  void SetConstrainedObject(KFbxObject* object) { SetOnlyDestination(ConstrainedObject, object); }
  void SetWorldUpObject(KFbxObject* object) { SetOnlySource(WorldUpObject, object); }
  KFbxObject* GetWorldUpObject() const { return FirstSource(WorldUpObject); }
  void SetWorldUpType(int type);
  int GetWorldUpType() const;

  KFbxProperty ConstrainedObject, AimAtObjects, WorldUpObject, WorldUpType, RotationOffset, WorldUpVector, UpVector,
      AimVector, AffectX, AffectY, AffectZ;

  KFbxConstraintAim(KFbxKitManager* manager, const char* name) : KFbxConstraint(manager, name) {}
};

// A joint chain driven by an effector; reached through its own operations
// only (the base's constrained object, sources and offset stay empty).
class KFbxConstraintSingleChainIK : public KFbxConstraint {
public:
  static KFbxClassHandle ClassId();
  static KFbxConstraintSingleChainIK* Create(KFbxKitManager* manager, const char* name);
  static KFbxConstraintSingleChainIK* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool force) override;
  int GetConstraintKind() const override { return eKFbxConstraintSingleChainIK; }

  void SetFirstJoint(KFbxObject* node) { SetOnlyDestination(FirstJoint, node); }
  KFbxObject* GetFirstJoint() const { return FirstDestination(FirstJoint); }
  void SetEndJoint(KFbxObject* node) { SetOnlyDestination(EndJoint, node); }
  KFbxObject* GetEndJoint() const { return FirstDestination(EndJoint); }
  void SetEffector(KFbxObject* object) { SetOnlySource(Effector, object); }
  KFbxObject* GetEffector() const { return FirstSource(Effector); }
  void AddPoleVectorObject(KFbxObject* object, double weight = 100.0) {
    AddWeightedSource(PoleVectorObjects, object, weight);
  }
  int GetPoleVectorObjectCount() const;
  KFbxObject* GetPoleVectorObject(int index) const;
  double GetPoleVectorObjectWeight(const KFbxObject* object) const { return GetSourceWeight(object); }
  void SetSolverType(int type);
  int GetSolverType() const;
  void SetPoleVectorType(int type);
  int GetPoleVectorType() const;
  void SetEvaluateTSAnim(int value);
  int GetEvaluateTSAnim() const;
  void SetPoleVector(const KFbxVector4& vector);
  // (x, y, z, 1).
  KFbxVector4 GetPoleVector() const;
  void SetTwist(double twist);
  double GetTwist() const;

  KFbxProperty FirstJoint, EndJoint, Effector, PoleVectorObjects, SolverType, PoleVectorType, EvaluateTSAnim,
      PoleVector, Twist;

  KFbxConstraintSingleChainIK(KFbxKitManager* manager, const char* name) : KFbxConstraint(manager, name) {}
};

// Registered as "KfbxConstraintCustom": the base with kind 8.
class KfbxConstraintCustom : public KFbxConstraint {
public:
  static KFbxClassHandle ClassId();
  static KfbxConstraintCustom* Create(KFbxKitManager* manager, const char* name);
  static KfbxConstraintCustom* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetConstraintKind() const override { return eKFbxConstraintCustom; }

  KfbxConstraintCustom(KFbxKitManager* manager, const char* name) : KFbxConstraint(manager, name) {}
};
