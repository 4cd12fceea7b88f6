#include "interchange/base/properties/KFbxPropertyRef.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

namespace {
KFbxPropertyRef In(KFbxPropertyStore* store, int id) { return store ? KFbxPropertyRef{store, id} : KFbxPropertyRef(); }
}  // namespace

void* KFbxPropertyRef::GetOwner() const { return store ? store->GetOwner() : nullptr; }

void KFbxPropertyRef::SetOwner(void* owner) const {
  if (store) store->SetOwner(owner);
}

bool KFbxPropertyRef::IsInstancePage() const { return store && store->GetParent() && store->GetParent()->GetOwner(); }

void* KFbxPropertyRef::GetInstanceSource() const {
  return store && store->GetParent() ? store->GetParent()->GetOwner() : nullptr;
}

bool KFbxPropertyRef::HasDerivedPages() const { return GetDerivedCount() > 0; }

int KFbxPropertyRef::GetDerivedCount() const { return store ? store->GetDerivedCount() : 0; }

void* KFbxPropertyRef::GetDerivedOwner(int index) const {
  return store && index >= 0 && index < store->GetDerivedCount() ? store->GetDerived(index)->GetOwner() : nullptr;
}

KFbxPropertyRef KFbxPropertyRef::GetParent() const {
  return store ? In(store, store->GetParentId(id)) : KFbxPropertyRef();
}

KFbxPropertyRef KFbxPropertyRef::GetFirstChild() const {
  return store ? In(store, store->FirstChild(id)) : KFbxPropertyRef();
}

KFbxPropertyRef KFbxPropertyRef::GetSibling() const {
  return store ? In(store, store->NextSibling(id)) : KFbxPropertyRef();
}

KFbxPropertyRef KFbxPropertyRef::GetFirstDescendant() const {
  return store ? In(store, store->FirstDescendant(id)) : KFbxPropertyRef();
}

KFbxPropertyRef KFbxPropertyRef::GetNextDescendant(const KFbxPropertyRef& ancestor) const {
  return store ? In(store, store->NextDescendant(ancestor.id, id)) : KFbxPropertyRef();
}

bool KFbxPropertyRef::IsChildOf(const KFbxPropertyRef& other) const {
  return store && store == other.store && store->IsChildOf(id, other.id);
}

bool KFbxPropertyRef::IsDescendantOf(const KFbxPropertyRef& other) const {
  return store && store == other.store && store->IsDescendantOf(id, other.id);
}

const char* KFbxPropertyRef::GetName() const { return store ? store->GetName(id) : ""; }

const char* KFbxPropertyRef::GetLabel() const { return store ? store->GetLabel(id) : ""; }

bool KFbxPropertyRef::SetLabel(const char* label) const { return store && store->SetLabel(id, label); }

int KFbxPropertyRef::GetTypeCode() const { return store ? store->GetTypeCode(id) : 0; }

KFbxPropertyRef KFbxPropertyRef::GetDataType() const {
  return store ? KFbxPropertyRef{store->GetDataTypePage(id), 0} : KFbxPropertyRef();
}

void* KFbxPropertyRef::GetClientData() const { return store ? store->GetClientData(id) : nullptr; }

bool KFbxPropertyRef::SetClientData(void* data) const { return store && store->SetClientData(id, data); }

int32_t KFbxPropertyRef::GetClientTag() const { return store ? store->GetClientTag(id) : 0; }

bool KFbxPropertyRef::SetClientTag(int32_t tag) const { return store && store->SetClientTag(id, tag); }

bool KFbxPropertyRef::GetValue(void* destination, int code) const {
  return store && store->GetValue(id, destination, code);
}

bool KFbxPropertyRef::SetValue(const void* source, int code, bool check) const {
  return store && store->SetValue(id, source, code, check);
}

uint16_t KFbxPropertyRef::GetFlags() const { return store ? store->GetFlags(id) : 0; }

bool KFbxPropertyRef::SetFlags(uint32_t mask, bool on) const { return store && store->SetFlags(id, mask, on, true); }

bool KFbxPropertyRef::HasLimit(int slot) const { return store && store->HasLimit(id, slot); }

bool KFbxPropertyRef::GetLimit(int slot, void* destination, int code) const {
  return store && store->GetLimit(id, slot, destination, code);
}

bool KFbxPropertyRef::SetLimit(int slot, const void* source, int code) const {
  return store && store->SetLimit(id, slot, source, code);
}

int KFbxPropertyRef::AddEnumValue(const char* text) const { return store ? store->AddEnumValue(id, text) : -1; }

int KFbxPropertyRef::GetEnumCount() const { return store ? store->GetEnumCount(id) : 0; }

const char* KFbxPropertyRef::GetEnumValue(int index) const { return store ? store->GetEnumValue(id, index) : ""; }

void KFbxPropertyRef::BeginNameIndex() const {
  if (store) store->BuildNameIndex();
}

void KFbxPropertyRef::EndNameIndex() const {
  if (store) store->EndNameIndex();
}

bool KFbxPropertyRef::HasNameIndex() const { return store && store->HasNameIndex(); }

KFbxPropertyRef KFbxPropertyRef::Find(const char* name, bool caseSensitive) const {
  return store ? In(store, store->FindChild(id, name, nullptr, caseSensitive)) : KFbxPropertyRef();
}

KFbxPropertyRef KFbxPropertyRef::FindPath(const char* path, const char* separators, bool caseSensitive) const {
  return store ? In(store, store->FindPath(id, path, separators, nullptr, caseSensitive)) : KFbxPropertyRef();
}

bool KFbxPropertyRef::ConnectSource(const KFbxPropertyRef& source, int type) const {
  return store && store->ConnectSource(id, source.store, source.id, type);
}

bool KFbxPropertyRef::DisconnectSource(const KFbxPropertyRef& source) const {
  return store && store->DisconnectSource(id, source.store, source.id);
}

bool KFbxPropertyRef::IsConnectedSource(const KFbxPropertyRef& source) const {
  return store && store->IsConnectedSource(id, source.store, source.id);
}

int KFbxPropertyRef::GetSourceCount(KFbxConnectionFilter* filter) const {
  return store ? store->GetSourceCount(id, filter) : 0;
}

KFbxPropertyRef KFbxPropertyRef::GetSource(KFbxConnectionFilter* filter, int index) const {
  KFbxPropertyRef other;
  if (!store || !store->GetSource(id, filter, index, &other.store, &other.id)) return KFbxPropertyRef();
  return other;
}

int KFbxPropertyRef::GetDestinationCount(KFbxConnectionFilter* filter) const {
  return store ? store->GetDestinationCount(id, filter) : 0;
}

KFbxPropertyRef KFbxPropertyRef::GetDestination(KFbxConnectionFilter* filter, int index) const {
  KFbxPropertyRef other;
  if (!store || !store->GetDestination(id, filter, index, &other.store, &other.id)) return KFbxPropertyRef();
  return other;
}

void KFbxPropertyRef::ClearPointViews() const {
  if (KFbxConnectionPoint* point = store ? store->GetOwnPoint(id) : nullptr) point->DestroyOwnedSubPoints();
}

void KFbxPropertyRef::ClearPointConnections() const {
  if (KFbxConnectionPoint* point = store ? store->GetOwnPoint(id) : nullptr) point->ClearConnections();
}

KFbxPropertyRef KFbxPropertyRef::CreateChild(const char* name, KFbxPropertyStore* typePage) const {
  if (!store) return KFbxPropertyRef();
  return In(store, store->AddTypedProperty(id, name, typePage));
}

bool KFbxPropertyRef::Promote() const {
  if (!store || id != 0) return false;
  store->Promote();
  return true;
}

void KFbxPropertyRef::Release() {
  if (store) {
    if (id == 0)
      store->Release();
    else
      store->ReleaseRecord(id);
  }
  *this = KFbxPropertyRef();
}
