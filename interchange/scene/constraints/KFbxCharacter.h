#pragma once
// Characters: a constraint (kind 7) binding skeleton nodes to 193 fixed link
// slots, carrying the solver settings as typed properties, owning one control
// set and taking its input from another character or a control set plug.
// The class-level link table (ids, names, groups, versions) and the legacy
// parameter table live here too.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"

#include <vector>

class KFbxNode;
class KFbxControlSet;

constexpr int kFbxCharacterLinkCount = 193;
constexpr int kFbxCharacterGroupCount = 13;
constexpr int kFbxCharacterParameterCount = 168;
// Link 67 belongs to no group.
constexpr int kFbxCharacterReferenceLink = 67;

enum KFbxCharacterInputType {
  eKFbxCharacterInputCharacter = 1,
  eKFbxCharacterInputControlSet = 2,
  eKFbxCharacterInputNone = 4,
};

// Properties that may mirror a link's offsets and name (see
// KFbxCharacter::SetCharacterLinkProperties).
enum KFbxCharacterLinkPropertyKind {
  eKFbxLinkOffsetT,
  eKFbxLinkOffsetR,
  eKFbxLinkOffsetS,
  eKFbxLinkParentROffset,
  eKFbxLinkName,
  eKFbxLinkPropertyKindCount
};

// One link slot of a character.
class KFbxCharacterLinkData {
public:
  KFbxCharacterLinkData() { Reset(); }
  KFbxCharacterLinkData(const KFbxCharacterLinkData& other) { *this = other; }
  // Every field but LinkProperty and MirrorProperties.
  KFbxCharacterLinkData& operator=(const KFbxCharacterLinkData& other);
  // Every field but LinkProperty and MirrorProperties back to its default.
  void Reset();
  // The offset vector mirrored by a property kind (null for eKFbxLinkName).
  KFbxVector4* OffsetOf(int kind);
  // Offsets from the valid offset properties; true when any was taken.
  bool TakeOffsetsFromProperties();
  // The valid offset properties from the offsets, the name property from a
  // non-empty name.
  void StoreIntoProperties();
  bool IsEmpty() const { return !Node && Name.IsEmpty(); }

  KFbxNode* Node = nullptr;
  KString Name;
  KFbxVector4 OffsetT, OffsetR, OffsetS, ParentROffset;
  bool HasRotationSpace = false;
  KFbxLimits RotationLimits;
  KFbxVector4 PreRotation, PostRotation;
  int RotationOrder = 0;
  double AxisLength = 1.0;
  KFbxProperty LinkProperty;
  // Per KFbxCharacterLinkPropertyKind; invalid unless bound. A record copied
  // out by GetCharacterLink carries the slot's handles.
  KFbxProperty MirrorProperties[eKFbxLinkPropertyKindCount];
};

// One row of the legacy parameter table; null names where the row has none.
struct KFbxCharacterParameter {
  const char* legacyName;
  const char* modeProperty;
  const char* valueProperty;
  int component;
  int unitKind;
};

class KFbxCharacter : public KFbxConstraint {
public:
  static KFbxClassHandle ClassId();
  static KFbxCharacter* Create(KFbxKitManager* manager, const char* name);
  static KFbxCharacter* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool Construct(const KFbxObject* from) override { return ConstructCharacter(from); }
  void Destroy(bool recursive, bool dependents) override;
  void Copy(const KFbxObject& other) override;
  KStringList GetTypeFlags() const override;
  bool ConnectNotify(const KFbxConnectNotice& notice) override;
  int GetConstraintKind() const override { return eKFbxConstraintCharacter; }
  // The generic construction, the 193 link properties, then the solver properties.
  virtual bool ConstructCharacter(const KFbxObject* from);

  // ---- link table (class level) ----
  static int GetGroupLinkCount(int group);
  static int GetGroupLinkId(int group, int index);
  static const char* GetGroupLinkName(int group, int index);
  static int GetGroupLinkVersion(int group, int index);
  // The writers' section label of a group ("" for group 12).
  static const char* GetGroupLabel(int group);
  // First entry of that exact name in groups 0..12, or 0..group with limit.
  static bool FindLinkInGroups(const char* name, bool limit, int& group, int& index);
  static bool FindLinkGroup(int linkId, int& group, int& index);
  static bool GetLinkName(int linkId, const char*& name);
  static bool GetLinkVersion(int linkId, int& version);
  static bool GetLinkIdByName(const char* name, int& linkId);

  // ---- link records ----
  // Also stores the offsets and a non-empty name into the slot's bound
  // mirror properties.
  bool SetCharacterLink(int linkId, const KFbxCharacterLinkData& link, bool updateProperty = true);
  bool GetCharacterLink(int linkId, KFbxCharacterLinkData* link) const;
  // Binds the properties mirroring the link's offsets and name: the
  // MirrorProperties handles of `properties` (invalid ones unbind). False
  // outside 0..192.
  bool SetCharacterLinkProperties(int linkId, const KFbxCharacterLinkData& properties);
  // The link's offsets from its valid offset properties, kept in the record
  // (the writers' step before a link is written); true when any was taken.
  bool TakeLinkOffsetsFromProperties(int linkId);
  // Clears the node of every slot the back-reference names (node destruction).
  void ClearLinkNode(int kind, int index, int subIndex);

  KFbxControlSet& GetControlSet() const { return *mControlSet; }

  // ---- input ----
  void SetInput(int type, KFbxObject* object);
  int GetInputType() const;
  KFbxObject* GetInputObject() const;

  // ---- parameter table ----
  static int GetParameterCount() { return kFbxCharacterParameterCount; }
  // False (outputs untouched) outside 0..167.
  static bool GetParameter(int index, const char*& legacyName, const char*& valueProperty, const char*& modeProperty,
                           int& unitKind, int& component);
  static bool FindParameter(const char* legacyName, const char*& valueProperty, const char*& modeProperty,
                            int& unitKind, int& component);
  static bool FindParameterByPropertyName(const char* propertyName, const char*& legacyName, int& unitKind);

  // The solver properties in construction order (after the link properties);
  // names, types and defaults in KFbxCharacterProperties.cpp.
  static int GetSolverPropertyCount();
  static const char* GetSolverPropertyName(int index);
  KFbxProperty GetSolverProperty(int index) const;

  KFbxError& GetCharacterError() { return mCharacterError; }

  KFbxCharacter(KFbxKitManager* manager, const char* name);
  ~KFbxCharacter() override;

private:
  void ConstructSolverProperties(bool force);
  void SetOnlyInputSource(const char* propertyName, KFbxObject* object);

  std::vector<KFbxProperty> mSolverProperties;
  KFbxError mCharacterError;
  KFbxCharacterLinkData mLinks[kFbxCharacterLinkCount];
  KFbxControlSet* mControlSet = nullptr;
};
