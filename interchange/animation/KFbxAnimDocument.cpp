/*
 * Creates, finds, lists and removes the animation stacks connected to a document's root property,
 * and hands take descriptions to them. Creating, removing and applying a take all resolve the name
 * through one class-filtered lookup, while the existence test scans a fresh list of copied names.
 * Only creation records an error on the document; the other functions report failure through their
 * result alone.
 */
#include "interchange/animation/KFbxAnimDocument.h"

#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

namespace {

void RecordTakeError(KFbxDocument* document, const char* text, const char* name) {
  KString message(text);
  message += name ? name : "";
  document->GetError().SetLastErrorWithText(KFbxDocument::eTakeError, message.Text());
}

}  // namespace

KFbxAnimStack* KFbxFindAnimStack(const KFbxDocument* document, const char* name) {
  if (!document) return nullptr;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  return KFbxAsAnimStack(document->RootProperty().FindSourceObjectByName(&stackClass, name));
}

bool KFbxCreateAnimStack(KFbxDocument* document, const char* name) {
  if (!document) return false;
  // The lookup runs before anything is made, so a duplicate name leaves the document's objects as
  // they were.
  if (KFbxFindAnimStack(document, name)) {
    RecordTakeError(document, "An AnimStack with this name already exists: ", name);
    return false;
  }
  KFbxAnimStack* stack = KFbxAnimStack::Create(document, name);
  // The layer is tried only when the stack exists, so the single null test below covers both
  // failures.
  KFbxAnimLayer* layer = stack ? KFbxAnimLayer::Create(document, "Layer0") : nullptr;
  if (!layer) {
    RecordTakeError(document, "Unable to create the the animation stack: ", name);
    return false;
  }
  stack->AddMember(layer);
  return true;
}

bool KFbxRemoveAnimStack(KFbxDocument* document, const char* name) {
  KFbxAnimStack* stack = KFbxFindAnimStack(document, name);
  if (!stack) return false;
  stack->Delete(false, false);
  return true;
}

void KFbxFillAnimStackNameArray(const KFbxDocument* document, KPtrArray<KString*>& names) {
  // Entries are deleted before the document is checked, so a null document gives an empty array.
  // The array must therefore hold only heap strings that nobody else still uses.
  names.DeleteStrings();
  if (!document) return;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxProperty root = document->RootProperty();
  for (int i = 0; i < root.CountSourceObjects(&stackClass); ++i)
    if (KString* name = KFbxNew<KString>(root.GetSourceObject(&stackClass, i)->GetName())) names.Add(name);
}

bool KFbxHasAnimStack(const KFbxDocument* document, const char* name) {
  // The list holds copies owned here, which is why they are deleted before returning. A null name
  // is replaced by a literal, so the comparison never receives a null pointer.
  KPtrArray<KString*> names;
  KFbxFillAnimStackNameArray(document, names);
  bool found = false;
  for (int i = 0; i < names.GetCount() && !found; ++i)
    found = *names.GetAt(i) == (name ? name : "");
  names.DeleteStrings();
  return found;
}

bool KFbxSetTakeInfo(KFbxDocument* document, const KFbxTakeEntry& take) {
  if (!document) return false;
  KFbxAnimStack* stack = KFbxFindAnimStack(document, take.mName.Text());
  if (!stack) return false;
  KFbxTakeEntry* stored = document->StoreTakeInfo(take);
  if (!stored) return false;
  // The stack gets the document's stored copy, not the caller's object, because it keeps the
  // thumbnail pointer it reads from it.
  stack->ApplyTakeInfo(stored);
  return true;
}
