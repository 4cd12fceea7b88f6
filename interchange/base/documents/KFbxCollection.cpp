/*
 * Treats the source connections of the root property as the member list, so adding, removing,
 * testing and counting members all read or change that one list. Selection is not kept here but on
 * each member object.
 */
#include "interchange/base/documents/KFbxCollection.h"

#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"

KFbxClassHandle KFbxCollection::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCollection); }

KFbxCollection* KFbxCollection::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCollection>(ClassId(), manager, name);
}

KFbxCollection* KFbxCollection::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCollection>(ClassId(), container, name);
}

bool KFbxCollection::Clear() {
  bool all = true;
  KFbxProperty root = RootProperty();
  // Going from the last index down keeps the indexes still to be visited unchanged as connections
  // go: with three members the order is 2, 1, 0. A refused disconnection is recorded and the loop
  // goes on.
  for (int i = root.CountSourceObjects() - 1; i >= 0; --i)
    if (!root.DisconnectSourceObject(root.GetSourceObject(i))) all = false;
  return all;
}

bool KFbxCollection::AddMember(KFbxObject* member) { return member && RootProperty().ConnectSourceObject(member); }

bool KFbxCollection::RemoveMember(KFbxObject* member) {
  return member && RootProperty().DisconnectSourceObject(member);
}

bool KFbxCollection::IsMember(const KFbxObject* member) const {
  return member && RootProperty().IsConnectedToObject(member);
}

void KFbxCollection::SetSelectedAll(bool selected) {
  for (int i = 0; i < RootProperty().CountSourceObjects(); ++i)
    SetSelected(RootProperty().GetSourceObject(i), selected);
}

void KFbxCollection::SetSelected(KFbxObject* member, bool selected) {
  if (member) member->SetSelected(selected);
}

bool KFbxCollection::GetSelected(KFbxObject* member) const { return member && member->GetSelected(); }

int KFbxCollection::GetMemberCount(KFbxMatchCriterion* match) const {
  int count = RootProperty().CountSourceObjects(nullptr, match);
  // The filter is needed during the count, so its reference is given up afterwards; a caller that
  // wants to reuse the filter must hold a reference of its own.
  if (match) match->Release();
  return count;
}

KFbxObject* KFbxCollection::GetMember(KFbxMatchCriterion* match, int index) const {
  KFbxObject* member = RootProperty().GetSourceObject(nullptr, index, match);
  if (match) match->Release();
  return member;
}
