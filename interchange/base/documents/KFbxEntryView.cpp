/*
 * Lets views read and write one side of a binding entry. A view holds just the entry pointer and a
 * side flag; the type text lives in the entry, so it outlasts the view.
 */
#include "interchange/base/documents/KFbxEntryView.h"

KFbxBindingTableEntry::KFbxBindingTableEntry() {
  KFbxEntryView(this, true, true);
  KFbxEntryView(this, false, true);
}

KFbxEntryView::KFbxEntryView(KFbxBindingTableEntry* owner, bool source, bool stamp) : mSource(source), mOwner(owner) {
  if (stamp && mOwner) mOwner->SetEntryType(mSource, "FbxUnknownEntry");
}

bool KFbxEntryView::IsOfType() const { return mOwner && mOwner->GetEntryType(mSource) == GetTypeName(); }

bool KFbxEntryView::SetType() {
  if (!mOwner) return false;
  mOwner->SetEntryType(mSource, GetTypeName());
  return true;
}

const char* KFbxEntryView::GetTypeName() const { return "FbxUnknownEntry"; }

// Meant for the derived constructor's body, where the virtual GetTypeName already resolves to that
// class; during the base constructor it would not.
void KFbxEntryView::StampIfAsked(bool stamp) {
  if (stamp && mOwner && !IsOfType()) SetType();
}

KString KFbxValueEntryView::GetValue() const { return IsValid() ? GetOwner()->GetText(IsSourceSide()) : KString(); }

void KFbxValueEntryView::SetValue(const char* text) {
  if (IsValid()) GetOwner()->SetText(IsSourceSide(), text);
}
