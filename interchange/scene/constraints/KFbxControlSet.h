/*
 * Keeps the nodes that drive a character in fixed arrays addressed by link id, by effector index,
 * and by effector plus auxiliary index. FromPlug and ToPlug are the two directions of exchange
 * between this working form and the plug object. Entries hold raw node pointers, so an entry is
 * also identified by a kind, an index and a sub-index; ClearNode takes that triple to empty the
 * entry of a node that is going away. Destroying the set runs Reset.
 */
#pragma once
// A character's control set (per link slot a control node, 44 effectors with
// up to 14 auxiliary effectors each) and the control set plug, the kit object
// that carries the same content as properties and connections.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"

#include <vector>

class KFbxNode;
class KFbxCharacter;

constexpr int kFbxControlSetEffectorCount = 44;
constexpr int kFbxControlSetAuxCount = 14;

struct KFbxControlSetLink {
  KFbxNode* Node = nullptr;
  KString Name;
  // A link with a name but no node still counts as filled; both must be missing for it to be
  // empty.
  bool IsEmpty() const { return !Node && Name.IsEmpty(); }
};

struct KFbxControlSetEffector {
  KFbxNode* Node = nullptr;
  bool Show = true;
  bool TActive = false;
  bool RActive = false;
  bool CandidateTActive = false;
  bool CandidateRActive = false;
};

class KFbxControlSetPlug;

class KFbxControlSet {
public:
  explicit KFbxControlSet(KFbxCharacter* character);
  ~KFbxControlSet() { Reset(); }
  // Copying is ruled out because a back-reference leads to an entry of one particular set, and a
  // copied node pointer would have none of its own.
  KFbxControlSet(const KFbxControlSet&) = delete;
  KFbxControlSet& operator=(const KFbxControlSet&) = delete;

  KFbxCharacter* GetCharacter() const { return mCharacter; }
  void SetType(int type) { mType = type; }
  int GetType() const { return mType; }
  void SetUseAxis(bool on) { mUseAxis = on; }
  bool GetUseAxis() const { return mUseAxis; }
  void SetLockTransform(bool on) { mLockTransform = on; }
  bool GetLockTransform() const { return mLockTransform; }
  void SetLockPick(bool on) { mLockPick = on; }
  bool GetLockPick() const { return mLockPick; }

  bool SetControlSetLink(int linkId, const KFbxControlSetLink& link);
  bool GetControlSetLink(int linkId, KFbxControlSetLink* link) const;
  bool SetEffector(int index, KFbxNode* node, bool show, bool tActive, bool rActive, bool candidateTActive,
                   bool candidateRActive);
  bool GetEffector(int index, KFbxControlSetEffector* effector) const;
  // Auxiliary indexes 1 to 14.
  bool SetEffectorAux(int index, KFbxNode* node, int auxIndex);
  bool GetEffectorAux(int index, KFbxNode** node, int auxIndex) const;
  static const char* GetEffectorName(int index);
  static int GetEffectorIndex(const char* name);

  void Reset();
  void FromPlug(KFbxControlSetPlug* plug);
  void ToPlug(KFbxControlSetPlug* plug) const;

  // Clears the node of the entry a back-reference names (node destruction).
  void ClearNode(int kind, int index, int subIndex);

private:
  // Takes the index so that the defaults can depend on the effector, unlike the member
  // initializers of the struct.
  static KFbxControlSetEffector DefaultEffector(int index);
  // Const because it leaves the set's own entries as they are; the caller must still change the
  // entry itself.
  void Unlink(KFbxNode* node, int kind, int index, int subIndex) const;

  // Has no initializer, unlike the members below, so the constructor must set it.
  KFbxCharacter* mCharacter;
  int mType = 0;
  bool mUseAxis = true;
  bool mLockTransform = false;
  bool mLockPick = false;
  // Valid link ids run from 0 to 192; an id has to be checked before it is used as an index here.
  KFbxControlSetLink mLinks[193];
  KFbxControlSetEffector mEffectors[kFbxControlSetEffectorCount];
  // Zero-based in both dimensions, while callers count auxiliary effectors from 1: auxiliary index
  // 14 belongs in the last slot, 13. The braces make the pointers start as null.
  KFbxNode* mAux[kFbxControlSetEffectorCount][kFbxControlSetAuxCount] = {};
};

class KFbxControlSetPlug : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxControlSetPlug* Create(KFbxKitManager* manager, const char* name);
  static KFbxControlSetPlug* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KStringList GetTypeFlags() const override;
  // Forwards to the virtual ConstructPlug, so a derived plug extends construction by overriding
  // that one.
  bool Construct(const KFbxObject* from) override { return ConstructPlug(from); }
  // The generic construction, then "UseAxis", "ControlSetType", "Character",
  // the link properties and the effector properties.
  virtual bool ConstructPlug(const KFbxObject* from);

  KFbxError& GetError() { return mError; }
  int GetLastErrorId() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mError.GetLastErrorText(); }

  const std::vector<KFbxProperty>& GetLinkProperties() const { return mLinkProperties; }
  const std::vector<KFbxProperty>& GetEffectorProperties() const { return mEffectorProperties; }

  KFbxProperty ControlSetType, UseAxis, Character;

  KFbxControlSetPlug(KFbxKitManager* manager, const char* name);

private:
  KFbxError mError;
  std::vector<KFbxProperty> mLinkProperties;
  std::vector<KFbxProperty> mEffectorProperties;
};
