#pragma once
// KFbxCollection: a kit object whose members are the objects connected as
// sources to its root property. It holds no references of its own: membership
// is the connection list, and its operations are thin forms of the connection
// operations.

#include "interchange/base/objects/KFbxObject.h"

class KFbxMatchCriterion;

class KFbxCollection : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  static KFbxCollection* Create(KFbxKitManager* manager, const char* name);
  static KFbxCollection* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Disconnects every source object, last first; true when all went.
  virtual bool Clear();
  virtual bool AddMember(KFbxObject* member);
  virtual bool RemoveMember(KFbxObject* member);
  virtual bool IsMember(const KFbxObject* member) const;
  // SetSelected for every member, in connection order.
  virtual void SetSelectedAll(bool selected);
  virtual void SetSelected(KFbxObject* member, bool selected);
  virtual bool GetSelected(KFbxObject* member) const;

  // Members passing a class filter; the filter's reference is released
  // before returning (null: every member).
  int GetMemberCount(KFbxMatchCriterion* match = nullptr) const;
  KFbxObject* GetMember(KFbxMatchCriterion* match, int index) const;
  int GetMemberCount(const KFbxClassHandle& classId) const { return RootProperty().CountSourceObjects(&classId); }
  KFbxObject* GetMember(const KFbxClassHandle& classId, int index) const {
    return RootProperty().GetSourceObject(&classId, index);
  }

  KFbxCollection(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
