/*
 * Stores properties as records keyed by id, in pages that can derive from a parent page and then
 * keep only what they override. Reads walk from the page up through its ancestors until a record
 * with the wanted field turns up; writes of values, flags and connections first make a local
 * record through the Own functions. Pages of one derivation tree share an id counter, so an id
 * means the same property throughout, and a child's id is higher than its parent's, which the tree
 * walks rely on. Definitions, values and points are reference counted. A page in a derivation tree
 * ends through Release, which completes its derived pages before deleting it.
 */
#include "interchange/base/properties/KFbxPropertyStore.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

// ---- KFbxPropertyDefinition ----

int KFbxPropertyDefinition::GetTypeCode() const {
  // Follows typePage to the root definition (id 0) of each type page until a definition without a
  // typePage is reached. A definition of type T1, itself based on T2 with code 5, takes two steps
  // and gives 5.
  const KFbxPropertyDefinition* definition = this;
  // A chain of type pages is finite: each type page derives from an older one.
  for (int depth = 0; definition && definition->typePage && depth < 64; ++depth)
    definition = definition->typePage->ResolveDefinition(0);
  // A chain that has not ended after 64 steps, or a type page without a root definition, gives 0.
  return definition && !definition->typePage ? definition->typeCode : 0;
}

// Only the name, the code and the type page go over; the other members keep their defaults, so
// limit slots and enumeration texts, which the destructor frees, keep a single owner. The copy has
// no reference yet: whoever stores it must add one.
KFbxPropertyDefinition* KFbxPropertyDefinition::CopyNameAndType() const {
  auto* copy = KFbxNew<KFbxPropertyDefinition>();
  if (!copy) return nullptr;
  copy->name = name;
  copy->typeCode = typeCode;
  copy->typePage = typePage;
  return copy;
}

void KFbxPropertyDefinition::RemoveReference() {
  // The object may delete itself here, so the caller must not use its pointer afterwards.
  if (--references <= 0) KFbxDelete(this);
}

KFbxPropertyDefinition::~KFbxPropertyDefinition() {
  // The code must be known before the limits go, because KFbxFreeValue needs it to free each slot.
  // For a typed definition this reads the type page, which is held by plain pointer, so a type
  // page has to outlive the definitions that name it.
  const int code = GetTypeCode();
  for (void*& limit : limits) {
    if (limit) KFbxFreeValue(code, limit);
    limit = nullptr;
  }
  KFbxDelete(enumTexts);
}

// ---- KFbxPropertyPoint ----

KFbxPropertyPoint* KFbxPropertyPoint::Create(KFbxPropertyStore* page, int id) {
  auto* point = KFbxNew<KFbxPropertyPoint>();
  if (point) {
    // The page and id are the way back from a connection to its property; DescribeEnd reads them.
    // The point starts unreferenced and OwnPoint adds the first reference.
    point->page = page;
    point->id = id;
  }
  return point;
}

namespace {
// One switch for the whole process, not one per page. It is read at the moment a point loses its
// last reference.
bool gBulkTeardown = false;
}

void KFbxSetBulkTeardown(bool on) { gBulkTeardown = on; }

bool KFbxIsBulkTeardown() { return gBulkTeardown; }

void KFbxPropertyPoint::RemoveReference() {
  if (--references > 0) return;
  // In bulk teardown the connection lists are emptied before the delete, so the point is destroyed
  // with no links left to undo one by one.
  if (gBulkTeardown) point.ClearConnections();
  KFbxDelete(this);
}

// ---- pages ----

namespace {
// A flags word has two halves: the high 16 bits mark which flags this record overrides, the low 16
// bits hold their values. 0x00020002 overrides flag 0x2 as on, 0x00020000 overrides it as off, and
// 0 overrides nothing.
bool HasOverride(uint32_t word) { return (word >> 16) != 0; }

// Callers give either a code or a type page. With a type page GetTypeCode never looks at the code,
// so they pass 0. The result is unreferenced until AddRecord stores it.
KFbxPropertyDefinition* NewDefinition(const char* name, int code, KFbxPropertyStore* typePage) {
  auto* definition = KFbxNew<KFbxPropertyDefinition>();
  if (!definition) return nullptr;
  definition->name = name;
  definition->typeCode = code;
  definition->typePage = typePage;
  return definition;
}

// A definition or cell made for a record that could not be added is freed again.
void Discard(KFbxPropertyDefinition* definition, KFbxValueCell* value) {
  // A count of zero means no record took the object. AddRecord adds its references only once the
  // record exists, so after a failed call both objects still stand at zero and are freed here.
  if (definition && definition->references == 0) KFbxDelete(definition);
  if (value && value->GetReferenceCount() == 0) KFbxDelete(value);
}
}  // namespace

KFbxPropertyStore* KFbxPropertyStore::CreateRoot() { return CreateType("", 0); }

KFbxPropertyStore* KFbxPropertyStore::CreateType(const char* name, int code) {
  auto* page = KFbxNew<KFbxPropertyStore>();
  if (!page) return nullptr;
  // The counter starts with one reference, this page's, and next id 0. The first AddRecord
  // therefore gives the root record id 0, and a different result is treated as failure below.
  page->mCounter = KFbxNew<IdCounter>(IdCounter{1, 0});
  KFbxPropertyDefinition* definition = NewDefinition(name, code, nullptr);
  KFbxValueCell* value = KFbxValueCell::Create(nullptr, code);
  if (!page->mCounter || !definition || !value || page->AddRecord(-1, definition, value, false) != 0) {
    Discard(definition, value);
    KFbxDelete(page);
    return nullptr;
  }
  return page;
}

// The new page gets no records: until something is overridden, its reads are answered by the
// parent chain. It shares the parent's id counter, so a property added later to either page cannot
// reuse an id of the other.
KFbxPropertyStore* KFbxPropertyStore::CreateDerived(KFbxPropertyStore* parent) {
  if (!parent) return nullptr;
  auto* page = KFbxNew<KFbxPropertyStore>();
  if (!page) return nullptr;
  const int index = parent->mDerived.Add(page);
  // The page is linked only after the parent has listed it. On failure it is deleted while it
  // still has neither parent nor counter, so nothing has to be undone.
  if (index < 0) {
    KFbxDelete(page);
    return nullptr;
  }
  page->mIndexInParent = index;
  page->mParent = parent;
  page->mCounter = parent->mCounter;
  ++page->mCounter->references;
  return page;
}

// Unlike CreateDerived this makes an independent page with its own counter and no parent page. The
// link to the base type is the typePage of the root definition, and the base type's children are
// copied in once, so children added to the base later do not appear here.
KFbxPropertyStore* KFbxPropertyStore::CreateDerivedType(const char* name, KFbxPropertyStore* baseType) {
  if (!baseType) return nullptr;
  auto* page = KFbxNew<KFbxPropertyStore>();
  if (!page) return nullptr;
  page->mCounter = KFbxNew<IdCounter>(IdCounter{1, 0});
  KFbxPropertyDefinition* definition = NewDefinition(name, 0, baseType);
  KFbxValueCell* value = definition ? KFbxValueCell::Create(nullptr, definition->GetTypeCode()) : nullptr;
  if (!page->mCounter || !definition || !value || page->AddRecord(-1, definition, value, true) != 0) {
    Discard(definition, value);
    KFbxDelete(page);
    return nullptr;
  }
  return page;
}

// Frees only what the page itself holds. It does not take the page out of its parent's list or
// detach derived pages; Release does that beforehand.
KFbxPropertyStore::~KFbxPropertyStore() {
  for (auto& [id, record] : mRecords)
    FreeRecord(record);
  mRecords.clear();
  // The counter is shared by the whole derivation tree and goes with the last page using it. It
  // can be null when creation failed early.
  if (mCounter && --mCounter->references == 0) KFbxDelete(mCounter);
  mCounter = nullptr;
}

// Drops the record's references and deletes the record, but leaves the map entry alone. The caller
// has to remove that entry, or the map keeps a dangling pointer.
void KFbxPropertyStore::FreeRecord(KFbxPropertyRecord* record) {
  if (!record) return;
  if (record->definition) record->definition->RemoveReference();
  if (record->value) record->value->RemoveReference();
  if (record->point) record->point->RemoveReference();
  KFbxDelete(record);
}

// Takes a reference on the definition and the value only on success; on -1 they still belong to
// the caller. With typeChildren set, the children of the definition's type page are created below
// the new record too.
int KFbxPropertyStore::AddRecord(int parentId, KFbxPropertyDefinition* definition, KFbxValueCell* value,
                                 bool typeChildren) {
  // The id is used up even if the allocation below fails. Gaps in the numbering do no harm,
  // because readers look ids up and do not count them.
  const int id = mCounter->next++;
  auto* record = KFbxNew<KFbxPropertyRecord>();
  if (!record) return -1;
  record->definition = definition;
  record->value = value;
  record->parentId = parentId;
  // A new property overrides each flag with the value off, so its flags do not depend on another
  // page.
  record->flags = uint32_t(eKFbxAllFlags) << 16;
  if (definition) definition->AddReference();
  if (value) value->AddReference();
  mRecords[id] = record;
  // An index that already has entries is kept up to date; an empty one is left for BuildNameIndex
  // to fill.
  if (!mNameIndex.empty() && definition) mNameIndex[{parentId, std::string(definition->name.Text())}] = id;

  if (typeChildren && definition && definition->typePage) {
    KFbxPropertyStore* typePage = definition->typePage;
    // Adding a property of a type with two plain children when the next id is 5 gives the property
    // id 5 and the children 6 and 7, with copies of the type's values. The recursion goes by type:
    // a copied child takes its own children from its own type page.
    for (int child = typePage->FirstChild(0); child != -1; child = typePage->NextSibling(child)) {
      KFbxPropertyDefinition* childDefinition = typePage->ResolveDefinition(child);
      KFbxValueCell* childValue = typePage->ResolveValue(child);
      KFbxPropertyDefinition* copy = childDefinition ? childDefinition->CopyNameAndType() : nullptr;
      KFbxValueCell* cell = childValue ? KFbxValueCell::Copy(childValue) : nullptr;
      const bool hadPoint = typePage->Resolve(child) && typePage->Resolve(child)->point;
      const int childId = AddRecord(id, copy, cell, true);
      // A child that cannot be added is dropped and the rest go on, so the property can end up
      // with fewer children than its type.
      if (childId < 0) {
        Discard(copy, cell);
      } else if (hadPoint) {
        OwnPoint(childId);  // a new empty point for the new record
      }
    }
  }
  return id;
}

int KFbxPropertyStore::AddProperty(int parentId, const char* name, int code) {
  KFbxPropertyDefinition* definition = NewDefinition(name, code, nullptr);
  KFbxValueCell* value = KFbxValueCell::Create(nullptr, code);
  if (!definition || !value) {
    Discard(definition, value);
    return -1;
  }
  // The definition has no type page, so the typeChildren argument has no effect here.
  int id = AddRecord(parentId, definition, value, true);
  if (id < 0) Discard(definition, value);
  return id;
}

int KFbxPropertyStore::AddTypedProperty(int parentId, const char* name, KFbxPropertyStore* typePage) {
  if (!typePage) return -1;
  KFbxPropertyDefinition* definition = NewDefinition(name, 0, typePage);
  // The cell must have the basic type at the end of the type chain, since the definition's own
  // code is 0.
  KFbxValueCell* value = definition ? KFbxValueCell::Create(nullptr, definition->GetTypeCode()) : nullptr;
  if (!definition || !value) {
    Discard(definition, value);
    return -1;
  }
  int id = AddRecord(parentId, definition, value, true);
  if (id < 0) Discard(definition, value);
  return id;
}

// Gives the nearest record for the id, which may be a bare override without definition or value.
// Use the field versions below to get at content. The holder is set to null when nothing is found.
KFbxPropertyRecord* KFbxPropertyStore::Resolve(int id, KFbxPropertyStore** holder) const {
  for (const KFbxPropertyStore* page = this; page; page = page->mParent) {
    auto found = page->mRecords.find(id);
    if (found != page->mRecords.end()) {
      if (holder) *holder = const_cast<KFbxPropertyStore*>(page);
      return found->second;
    }
  }
  if (holder) *holder = nullptr;
  return nullptr;
}

template <typename T>
T* KFbxPropertyStore::ResolveField(int id, KFbxPropertyStore** holder, T* KFbxPropertyRecord::*field) const {
  for (const KFbxPropertyStore* page = this; page; page = page->mParent) {
    auto found = page->mRecords.find(id);
    // A record whose field is null is passed over, so the definition, value and point of one id
    // can come from three different pages. A page that overrides just the value still gets its
    // name from an ancestor.
    if (found != page->mRecords.end() && found->second->*field) {
      if (holder) *holder = const_cast<KFbxPropertyStore*>(page);
      return found->second->*field;
    }
  }
  if (holder) *holder = nullptr;
  return nullptr;
}

KFbxPropertyDefinition* KFbxPropertyStore::ResolveDefinition(int id, KFbxPropertyStore** holder) const {
  return ResolveField(id, holder, &KFbxPropertyRecord::definition);
}

KFbxValueCell* KFbxPropertyStore::ResolveValue(int id, KFbxPropertyStore** holder) const {
  return ResolveField(id, holder, &KFbxPropertyRecord::value);
}

KFbxPropertyPoint* KFbxPropertyStore::ResolvePoint(int id, KFbxPropertyStore** holder) const {
  return ResolveField(id, holder, &KFbxPropertyRecord::point);
}

// Each record has a flags word, so the nearest record decides, even if its word is 0 and overrides
// nothing.
uint32_t* KFbxPropertyStore::ResolveFlagsWord(int id, KFbxPropertyStore** holder) const {
  KFbxPropertyRecord* record = Resolve(id, holder);
  return record ? &record->flags : nullptr;
}

// With remove set, only a record of this page is freed and the answer is null. Otherwise the
// page's own record is returned, or an empty override is made for an inherited id; an id unknown
// to the whole chain gives null.
KFbxPropertyRecord* KFbxPropertyStore::OwnRecord(int id, bool remove) {
  KFbxPropertyStore* holder = nullptr;
  KFbxPropertyRecord* resolved = Resolve(id, &holder);
  if (remove) {
    if (holder == this) {
      mRecords.erase(id);
      FreeRecord(resolved);
    }
    return nullptr;
  }
  if (holder == this) return resolved;
  if (!resolved) return nullptr;
  auto* local = KFbxNew<KFbxPropertyRecord>();
  if (!local) return nullptr;
  // The parent id is copied so that tree walks see the same place from either record. Flags 0
  // means that each flag is still inherited.
  local->parentId = resolved->parentId;
  local->flags = 0;
  mRecords[id] = local;
  return local;
}

// A record that overrides nothing is removed, so that lookups fall through to the page above.
// Pointers into the record, such as its flags word, may be dead after this call.
void KFbxPropertyStore::ApplyRemovalRule(int id) {
  auto found = mRecords.find(id);
  if (found == mRecords.end()) return;
  KFbxPropertyRecord* record = found->second;
  if (!record->definition && !record->value && !record->point && !HasOverride(record->flags)) {
    mRecords.erase(found);
    FreeRecord(record);
  }
}

template <typename T>
T* KFbxPropertyStore::OwnField(int id, int mode, T* KFbxPropertyRecord::*field, T* (*copy)(const T*)) {
  KFbxPropertyStore* holder = nullptr;
  T* current = ResolveField(id, &holder, field);
  // With eOwn an inherited field is copied into this page and the copy is returned; a field
  // already held here comes back as it is. The other modes give up this page's field and always
  // return null.
  if (mode == eOwn) {
    if (!current || holder == this) return current;
    // The copy is made before the record, so a failed copy leaves no empty override behind.
    T* own = copy(current);
    KFbxPropertyRecord* local = own ? OwnRecord(id) : nullptr;
    if (!local) {
      KFbxDelete(own);
      return nullptr;
    }
    local->*field = own;
    own->AddReference();
    return own;
  }
  if (holder != this) return nullptr;
  // Inheriting is refused when no ancestor has the field, since the property would otherwise lose
  // it altogether. eDrop skips this test.
  if (mode == eInheritIfPossible && !(mParent && mParent->ResolveField(id, nullptr, field))) return nullptr;
  KFbxPropertyRecord* record = mRecords[id];
  (record->*field)->RemoveReference();
  record->*field = nullptr;
  ApplyRemovalRule(id);
  return nullptr;
}

KFbxPropertyDefinition* KFbxPropertyStore::OwnDefinition(int id, int mode) {
  return OwnField<KFbxPropertyDefinition>(
      id, mode, &KFbxPropertyRecord::definition,
      [](const KFbxPropertyDefinition* definition) { return definition->CopyNameAndType(); });
}

KFbxValueCell* KFbxPropertyStore::OwnValue(int id, int mode) {
  return OwnField<KFbxValueCell>(id, mode, &KFbxPropertyRecord::value,
                                 [](const KFbxValueCell* cell) { return KFbxValueCell::Copy(cell); });
}

uint32_t* KFbxPropertyStore::OwnFlags(int id, int mode) {
  KFbxPropertyStore* holder = nullptr;
  uint32_t* word = ResolveFlagsWord(id, &holder);
  if (mode == eOwn) {
    if (!word || holder == this) return word;
    // No copy step is needed: a new record's word of 0 already means that the flags are inherited.
    KFbxPropertyRecord* local = OwnRecord(id);
    return local ? &local->flags : nullptr;
  }
  if (holder != this) return nullptr;
  if (mode == eInheritIfPossible && !(mParent && mParent->ResolveFlagsWord(id))) return nullptr;
  mRecords[id]->flags = 0;
  ApplyRemovalRule(id);
  return nullptr;
}

bool KFbxPropertyStore::RemoveRecord(int id) { return mRecords.erase(id) != 0; }

bool KFbxPropertyStore::ReleaseRecord(int id) {
  // Only this page's own record goes: an inherited property belongs to the
  // page above (the class page or an instance's source), whose other derived
  // pages would lose it too.
  auto found = mRecords.find(id);
  if (found == mRecords.end()) return false;
  KFbxPropertyRecord* record = found->second;
  // The entry leaves the map before the record is freed, so a lookup in the meantime cannot reach
  // it.
  mRecords.erase(found);
  FreeRecord(record);
  // If a page further up still has the property, derived pages go on inheriting from there and
  // their overrides stay valid. They are cleaned up only when the id no longer resolves.
  if (!Resolve(id)) ReleaseDerivedOverrides(id);
  return true;
}

void KFbxPropertyStore::ReleaseDerivedOverrides(int id) {
  // The property is gone: overrides of it in derived pages are left without
  // a name or a type, unless a page holds a definition of its own.
  for (int d = 0; d < mDerived.GetCount(); ++d) {
    KFbxPropertyStore* derived = mDerived.GetAt(d);
    auto found = derived->mRecords.find(id);
    if (found != derived->mRecords.end()) {
      // Such a page can still name and type the property, and so can the pages below it, so that
      // whole branch is left alone.
      if (found->second->definition) continue;
      KFbxPropertyRecord* record = found->second;
      derived->mRecords.erase(found);
      FreeRecord(record);
    }
    derived->ReleaseDerivedOverrides(id);
  }
}

// ---- tree ----

int KFbxPropertyStore::GetParentId(int id) const {
  KFbxPropertyRecord* record = Resolve(id);
  return record ? record->parentId : -1;
}

int KFbxPropertyStore::LocalNextId(int id) const {
  auto next = mRecords.upper_bound(id);
  return next == mRecords.end() ? -1 : next->first;
}

// Merges this page's ids with those of its ancestors in rising order. With local ids 0, 3, 7 and
// ids 0, 3, 5 above, the id after 0 is 3 and the id after 3 is 5. The search is strictly above the
// given id, so it never returns the root, even for a negative start.
int KFbxPropertyStore::NextId(int id, KFbxPropertyRecord** record) const {
  if (id < 0) id = 0;
  const int local = LocalNextId(id);
  KFbxPropertyRecord* upperRecord = nullptr;
  const int upper = mParent ? mParent->NextId(id, &upperRecord) : -1;
  int answer = -1;
  KFbxPropertyRecord* answerRecord = nullptr;
  if (local >= 0 && (upper < 0 || local < upper)) {
    answer = local;
    answerRecord = mRecords.at(local);
  } else if (upper >= 0) {
    answer = upper;
    answerRecord = upperRecord;  // equal ids report the upper page's record
  }
  if (record) *record = answerRecord;
  return answer;
}

// One more than the highest id visible from this page, or 0 when there are no records. The map is
// sorted, so its last key is the highest.
int KFbxPropertyStore::IdBound() const {
  int bound = mRecords.empty() ? 0 : mRecords.rbegin()->first + 1;
  if (mParent) {
    int upper = mParent->IdBound();
    if (upper > bound) bound = upper;
  }
  return bound;
}

int KFbxPropertyStore::FirstChild(int id) const {
  if (id == -1) return -1;
  KFbxPropertyRecord* record = nullptr;
  // The search can begin just after the property itself, because children are created later and
  // have higher ids.
  for (int next = NextId(id, &record); next != -1; next = NextId(next, &record))
    if (record->parentId == id) return next;
  return -1;
}

int KFbxPropertyStore::NextSibling(int id) const {
  const int parent = GetParentId(id);
  // The root has parent -1 and therefore no sibling; an unknown id ends here too.
  if (parent == -1) return -1;
  KFbxPropertyRecord* record = nullptr;
  for (int next = NextId(id, &record); next != -1; next = NextId(next, &record))
    if (record->parentId == parent) return next;
  return -1;
}

bool KFbxPropertyStore::IsDescendantOf(int id, int ancestor) const {
  // The root is above everything, so an ancestor of 0 or less is accepted without climbing, even
  // for the root itself.
  if (ancestor <= 0) return true;
  for (int parent = GetParentId(id); parent != -1; parent = GetParentId(parent))
    if (parent == ancestor) return true;
  return false;
}

bool KFbxPropertyStore::IsChildOf(int id, int parent) const {
  KFbxPropertyRecord* record = Resolve(id);
  // An id that does not resolve counts as a child of -1, like the root.
  return record ? record->parentId == parent : parent == -1;
}

int KFbxPropertyStore::FirstDescendant(int id) const { return NextDescendant(id, id); }

// Descendants come in order of id, not branch by branch. If 1 and 2 are children of 0 and 3 is a
// child of 1, a walk from the root gives 1, 2, 3. Pass the last result as id to go on.
int KFbxPropertyStore::NextDescendant(int ancestor, int id) const {
  KFbxPropertyRecord* record = nullptr;
  for (int next = NextId(id, &record); next != -1; next = NextId(next, &record))
    if (record->parentId != -1 && IsDescendantOf(next, ancestor)) return next;
  return -1;
}

// ---- page life ----

void KFbxPropertyStore::Promote() {
  // Moves the definitions and values seen from this page into its parent, where other pages
  // derived from that parent then see them too. The page itself stays and inherits them from then
  // on; connection points are not moved. A page without a parent has nowhere to move them.
  if (!mParent) return;
  const int localBound = mRecords.empty() ? 0 : mRecords.rbegin()->first + 1;
  const int parentBound = mParent->IdBound();
  const int bound = localBound > parentBound ? localBound : parentBound;
  for (int id = 0; id < bound; ++id) {
    KFbxPropertyRecord* resolved = Resolve(id);
    if (!resolved) continue;
    KFbxPropertyRecord* target = mParent->OwnRecord(id);
    // OwnRecord gives null for a property the parent does not know, so a record is created under
    // the same id. If that fails too, the property simply stays on this page.
    if (!target) {
      target = KFbxNew<KFbxPropertyRecord>();
      if (!target) continue;
      target->parentId = resolved->parentId;
      mParent->mRecords[id] = target;
    }
    KFbxPropertyDefinition* definition = ResolveDefinition(id);
    KFbxValueCell* value = ResolveValue(id);
    if (definition && definition != target->definition) {
      // The object is shared and not copied. The new reference is taken before the old one goes,
      // so the count cannot touch zero in between.
      definition->AddReference();
      if (target->definition) target->definition->RemoveReference();
      target->definition = definition;
    }
    if (value && value != target->value) {
      value->AddReference();
      if (target->value) target->value->RemoveReference();
      target->value = value;
    }
    target->flags = *ResolveFlagsWord(id);
    // This page gives up its own fields only now: the calls check that the parent can supply them,
    // which the steps above have just arranged.
    OwnDefinition(id, eInheritIfPossible);
    OwnValue(id, eInheritIfPossible);
    OwnFlags(id, eInheritIfPossible);
  }
}

void KFbxPropertyStore::Release() {
  // Covers ids inherited from above as well as this page's own, because derived pages lose the
  // whole chain, not just this page.
  const int bound = IdBound();
  for (int d = 0; d < mDerived.GetCount(); ++d) {
    KFbxPropertyStore* derived = mDerived.GetAt(d);
    for (int id = 0; id < bound; ++id) {
      if (!derived->Resolve(id)) continue;
      // The derived page's own effective flags, so that its own overrides
      // survive and every read stays as it was.
      const uint16_t flags = derived->GetFlags(id);
      // An inherited property gets an empty record here, which the next steps fill with copies, so
      // that the page can stand without a parent.
      KFbxPropertyRecord* local = derived->OwnRecord(id);
      if (!local) continue;
      if (!local->definition)
        if (KFbxPropertyDefinition* definition = derived->ResolveDefinition(id))
          if ((local->definition = definition->CopyNameAndType())) local->definition->AddReference();
      if (!local->value)
        if (KFbxValueCell* value = derived->ResolveValue(id))
          if ((local->value = KFbxValueCell::Copy(value))) local->value->AddReference();
      // Marks each flag as overridden, because no page above will supply values any more.
      local->flags = (uint32_t(eKFbxAllFlags) << 16) | flags;
    }
    derived->mParent = nullptr;  // a root page from now on (still sharing the id counter)
    derived->mIndexInParent = -1;
  }
  mDerived.Clear();
  if (mParent) {
    // The last entry takes this page's place.
    KPtrArray<KFbxPropertyStore*>& siblings = mParent->mDerived;
    int index = mIndexInParent;
    // The stored index is only a shortcut; if it does not point at this page, the list is
    // searched.
    if (index < 0 || index >= siblings.GetCount() || siblings.GetAt(index) != this) index = siblings.Find(this);
    if (index >= 0) {
      // Filling the gap with the last entry avoids shifting the others. Releasing A from A, B, C
      // leaves C, B, and C's stored index becomes 0. If this page is itself the last entry, it is
      // just removed.
      KFbxPropertyStore* last = siblings.GetAt(siblings.GetCount() - 1);
      siblings.SetAt(index, last);
      last->mIndexInParent = index;
      siblings.RemoveLast();
    }
    mIndexInParent = -1;
    mParent = nullptr;
  }
  mNameIndex.clear();
  // The page deletes itself, so it must have been allocated with KFbxNew and no pointer to it may
  // be used afterwards.
  KFbxDelete(this);
}

// ---- values ----

bool KFbxPropertyStore::GetValue(int id, void* destination, int code) const {
  KFbxValueCell* cell = ResolveValue(id);
  return cell && cell->Read(destination, code);
}

// With check set, a value equal to the inherited one is not stored. If the parent has 5 and this
// page its own 7, setting 5 drops the own cell and returns true; setting 5 again returns false,
// because nothing is written. Without check the page gets its own cell even for an equal value.
bool KFbxPropertyStore::SetValue(int id, const void* source, int code, bool check) {
  if (check) {
    KFbxPropertyStore* holder = nullptr;
    KFbxValueCell* cell = ResolveValue(id, &holder);
    void* temporary = KFbxAllocateValue(code);
    bool stop = false;
    bool answer = false;
    // If no temporary can be allocated, the comparison is skipped and the value is written as if
    // check were off.
    if (temporary) {
      if (cell && holder != this) {
        cell->Read(temporary, code);
        if (KFbxValuesEqual(temporary, source, code)) stop = true;  // the inherited value already: nothing is written
      } else if (mParent) {
        KFbxValueCell* above = mParent->ResolveValue(id);
        if (above) {
          above->Read(temporary, code);
          if (KFbxValuesEqual(temporary, source, code)) {
            OwnValue(id, eInheritIfPossible);  // inherit again
            stop = true;
            answer = true;
          }
        }
      }
      KFbxFreeValue(code, temporary);
    }
    if (stop) return answer;
  }
  KFbxValueCell* cell = OwnValue(id, eOwn);
  return cell && cell->Write(source, code);
}

bool KFbxPropertyStore::GetOriginValue(int id, void* destination, int code) const {
  KFbxPropertyStore* holder = nullptr;
  KFbxValueCell* cell = ResolveValue(id, &holder);
  if (!cell) return false;
  // Climbs past overrides on the way, so the last cell found, in the topmost page that has one, is
  // read. With 1 in the top page and 2 and 3 below it, the answer is 1.
  for (KFbxPropertyStore* page = holder->mParent; page; page = page->mParent) {
    auto found = page->mRecords.find(id);
    if (found != page->mRecords.end() && found->second->value) cell = found->second->value;
  }
  return cell->Read(destination, code);
}

bool KFbxPropertyStore::IsValueInherited(int id, bool fromOrigin) const {
  KFbxPropertyStore* holder = nullptr;
  if (!ResolveValue(id, &holder) || holder == this) return false;
  if (!fromOrigin) return true;
  // With fromOrigin the value must come straight from the topmost page that has one; if the holder
  // itself overrides a value further up, the answer is false.
  return !(holder->mParent && holder->mParent->ResolveValue(id));
}

bool KFbxPropertyStore::SetValueInherited(int id, int mode) {
  if (mode == eDrop) return false;
  OwnValue(id, mode);
  // The answer is taken from the state afterwards and not from OwnValue, which returns null when
  // it inherits. Asking to inherit where no ancestor has a value gives false and keeps the own
  // cell.
  KFbxPropertyStore* holder = nullptr;
  if (!ResolveValue(id, &holder)) return false;
  return mode == eInheritIfPossible ? holder != this : holder == this;
}

// ---- definitions ----

const char* KFbxPropertyStore::GetName(int id) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition ? definition->name.Text() : "";
}

const char* KFbxPropertyStore::GetLabel(int id) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition ? definition->label.Text() : "";
}

bool KFbxPropertyStore::SetLabel(int id, const char* label) {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  if (!definition) return false;
  // Written into the nearest definition without making a local one first. If that belongs to an
  // ancestor, the pages that resolve to it see the new label as well.
  definition->label = label;
  return true;
}

int KFbxPropertyStore::GetTypeCode(int id) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition ? definition->GetTypeCode() : 0;
}

KFbxPropertyStore* KFbxPropertyStore::GetDataTypePage(int id) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition ? definition->typePage : nullptr;
}

void* KFbxPropertyStore::GetClientData(int id) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition ? definition->clientData : nullptr;
}

bool KFbxPropertyStore::SetClientData(int id, void* data) {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  if (!definition) return false;
  // As with the label, this changes the resolved definition, which other pages may share. The
  // pointer is stored as given and not freed by the definition.
  definition->clientData = data;
  return true;
}

int32_t KFbxPropertyStore::GetClientTag(int id) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition ? definition->clientTag : 0;
}

bool KFbxPropertyStore::SetClientTag(int id, int32_t tag) {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  if (!definition) return false;
  definition->clientTag = tag;
  return true;
}

namespace {
std::vector<KString>* EnumList(KFbxPropertyDefinition* definition, bool create) {
  if (!definition || definition->GetTypeCode() != eKFbxEnum) return nullptr;
  // The list is made on first write, so readers pass false and treat a missing list as empty.
  if (!definition->enumTexts && create) definition->enumTexts = KFbxNew<std::vector<KString>>();
  return definition->enumTexts;
}
}  // namespace

int KFbxPropertyStore::AddEnumValue(int id, const char* text) {
  std::vector<KString>* list = EnumList(ResolveDefinition(id), true);
  if (!list) return -1;
  for (const KString& existing : *list)
    if (existing == (text ? text : "")) return -1;
  list->push_back(KString(text));
  return int(list->size()) - 1;
}

void KFbxPropertyStore::InsertEnumValue(int id, int index, const char* text) {
  std::vector<KString>* list = EnumList(ResolveDefinition(id), true);
  // An index equal to the size is allowed and appends. Unlike AddEnumValue this does not look for
  // duplicates, and later entries move up by one.
  if (!list || index < 0 || index > int(list->size())) return;
  list->insert(list->begin() + index, KString(text));
}

bool KFbxPropertyStore::SetEnumValue(int id, int index, const char* text) {
  std::vector<KString>* list = EnumList(ResolveDefinition(id), true);
  if (!list || index < 0 || index >= int(list->size())) return false;
  (*list)[size_t(index)] = text;
  return true;
}

void KFbxPropertyStore::RemoveEnumValue(int id, int index) {
  std::vector<KString>* list = EnumList(ResolveDefinition(id), true);
  // Later entries move down by one, so stored enumeration values above this index then name a
  // different text.
  if (list && index >= 0 && index < int(list->size())) list->erase(list->begin() + index);
}

int KFbxPropertyStore::GetEnumCount(int id) const {
  std::vector<KString>* list = EnumList(ResolveDefinition(id), false);
  return list ? int(list->size()) : 0;
}

const char* KFbxPropertyStore::GetEnumValue(int id, int index) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  // An unknown property gives an empty text, but a wrong type or index gives null, so callers have
  // to check before using the result.
  if (!definition) return "";
  std::vector<KString>* list = EnumList(definition, false);
  if (definition->GetTypeCode() != eKFbxEnum || !list || index < 0 || index >= int(list->size())) return nullptr;
  return (*list)[size_t(index)].Text();
}

bool KFbxPropertyStore::HasLimit(int id, int slot) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  return definition && slot >= 0 && slot < 4 && definition->limits[slot];
}

bool KFbxPropertyStore::GetLimit(int id, int slot, void* destination, int code) const {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  if (!definition || slot < 0 || slot >= 4 || !definition->limits[slot]) return false;
  // Limits are kept in the property's own type and converted to the caller's on the way out.
  return KFbxConvertValue(destination, code, definition->limits[slot], definition->GetTypeCode());
}

bool KFbxPropertyStore::SetLimit(int id, int slot, const void* source, int code) {
  KFbxPropertyDefinition* definition = ResolveDefinition(id);
  if (!definition || slot < 0 || slot >= 4) return false;
  const int type = definition->GetTypeCode();
  // Limits are plain numbers: text, blob, distance and date values own
  // resources and may not be written into a limit slot.
  if (KFbxTypeSize(type) == 0 || type == eKFbxString || type == eKFbxBlob || type == eKFbxDistance ||
      type == eKFbxDateTime || type == eKFbxReference)
    return false;
  // The slot is allocated on first use and then reused, so setting a limit again only overwrites
  // it.
  if (!definition->limits[slot] && !(definition->limits[slot] = KFbxAllocateValue(type))) return false;
  return KFbxConvertValue(definition->limits[slot], type, source, code);
}

// ---- flags ----

uint16_t KFbxPropertyStore::GetFlags(int id) const {
  const uint32_t* word = ResolveFlagsWord(id);
  if (!word) return 0;
  // A page without a parent has nothing to inherit, so the low half is the whole answer.
  if (!mParent) return uint16_t(*word & 0xFFFF);
  // Takes the parent's flags, clears those overridden here and adds the low half. If the parent
  // gives 0x6 and this word is 0x00020000, then 0x6 without 0x2 leaves 0x4.
  return uint16_t((mParent->GetFlags(id) & ~(*word >> 16)) | (*word & 0xFFFF));
}

bool KFbxPropertyStore::SetFlags(int id, uint32_t mask, bool on, bool check) {
  // Cutting the mask to the known flags keeps stray bits out of the override half when it is
  // shifted up by 16.
  mask &= eKFbxAllFlags;
  if (check) {
    KFbxPropertyStore* holder = nullptr;
    uint32_t* word = ResolveFlagsWord(id, &holder);
    if (word && holder == this) {
      *word |= mask << 16;
      *word = on ? (*word | mask) : (*word & ~mask);
      const uint32_t* above = mParent ? mParent->ResolveFlagsWord(id) : nullptr;
      // If the page above shows the same values for these flags, their override marks are taken
      // back.
      if (above && (((*word ^ *above) & mask) & 0xFFFF) == 0) {
        *word &= ~(mask << 16);
        // With no mark left the word is reset and the record may be freed, so the word must not be
        // touched after this call.
        if ((*word >> 16) == 0) OwnFlags(id, eInheritIfPossible);
      }
      return true;
    }
    if (word && holder != this) {
      // The nearest word above already shows the wanted state, so no local record is made.
      if (on ? (*word & mask) == mask : (*word & mask) == 0) return true;
    }
  }
  uint32_t* word = OwnFlags(id, eOwn);
  if (!word) return false;
  *word |= mask << 16;
  *word = on ? (*word | mask) : (*word & ~mask);
  return true;
}

bool KFbxPropertyStore::SetFlagsInherited(int id, uint32_t mask, bool inherited) {
  mask &= eKFbxAllFlags;
  if (!inherited) {
    const uint32_t* above = mParent ? mParent->ResolveFlagsWord(id) : nullptr;
    // Ending inheritance takes its values from the word above, so a page with nothing above
    // answers false and stays unchanged.
    if (!above) return false;
    const uint32_t aboveValues = *above & 0xFFFF;
    uint32_t* word = OwnFlags(id, eOwn);
    if (!word) return false;
    const uint32_t values = ((*word & ~mask) | aboveValues) & 0xFFFF;
    *word = (*word & 0xFFFF0000u) | (mask << 16) | values;
    return true;
  }
  KFbxPropertyStore* holder = nullptr;
  uint32_t* word = ResolveFlagsWord(id, &holder);
  if (!word) return false;
  // Without a record of its own the page already inherits, which counts as success.
  if (holder != this) return true;
  *word &= ~(mask << 16);
  if ((*word >> 16) == 0) OwnFlags(id, eInheritIfPossible);
  return true;
}

bool KFbxPropertyStore::IsFlagInherited(int id, uint32_t mask, bool deep) const {
  if (!deep) {
    auto found = mRecords.find(id);
    // A page without a record for the id overrides nothing, so its flags count as inherited.
    return !(found != mRecords.end() && ((found->second->flags >> 16) & mask));
  }
  KFbxPropertyStore* holder = nullptr;
  if (!ResolveFlagsWord(id, &holder)) return true;
  bool met = false;
  for (const KFbxPropertyStore* page = holder; page; page = page->mParent) {
    const uint32_t* word = page->ResolveFlagsWord(id);
    if (word && ((*word >> 16) & mask)) {
      if (page == this || met) return false;
      met = true;
    }
  }
  return true;
}

// ---- lookup ----

void KFbxPropertyStore::BuildNameIndex() {
  // The flag, not the map, tells whether the index was built, so repeated calls cost nothing until
  // EndNameIndex resets it.
  if (mNameIndexBuilt) return;
  auto insert = [this](int id, KFbxPropertyRecord* record) {
    if (record && record->definition) mNameIndex[{record->parentId, std::string(record->definition->name.Text())}] = id;
  };
  insert(0, Resolve(0));
  KFbxPropertyRecord* record = nullptr;
  // Inherited properties are included. When an id exists in several pages, NextId reports the
  // topmost record, so a local override without a definition does not hide the name.
  for (int id = NextId(0, &record); id != -1; id = NextId(id, &record))
    insert(id, record);
  mNameIndexBuilt = 1;
}

void KFbxPropertyStore::EndNameIndex() {
  if (mNameIndexBuilt) {
    mNameIndexBuilt = 0;
    mNameIndex.clear();
  }
}

int KFbxPropertyStore::FindChild(int parentId, const char* name, const KFbxPropertyStore* typePage,
                                 bool caseSensitive) const {
  const char* wanted = name ? name : "";
  if (!mNameIndex.empty()) {
    auto found = mNameIndex.find({parentId, std::string(wanted)});
    if (found == mNameIndex.end()) return -1;
    if (!typePage || found->second == -1) return found->second;
    // The index keeps one id per parent and name. If that one has another type, a sibling of the
    // same name may still match, so the search goes on with the scan below.
    if (GetDataTypePage(found->second) == typePage) return found->second;
  }
  for (int child = FirstChild(parentId); child != -1; child = NextSibling(child)) {
    if (typePage && GetDataTypePage(child) != typePage) continue;
    const char* childName = GetName(child);
    if (caseSensitive ? std::strcmp(childName, wanted) == 0 : KFbxCompareIgnoreCase(childName, wanted) == 0)
      return child;
  }
  return -1;
}

int KFbxPropertyStore::FindPath(int parentId, const char* path, const char* separators,
                                const KFbxPropertyStore* typePage, bool caseSensitive) const {
  std::string rest(path ? path : "");
  int parent = parentId;
  if (separators && *separators) {
    size_t cut;
    // With separator "|", "A|B|C" from a parent looks up A, then B below A, and then C below B at
    // the end. The type is tested only for the last name. Without separators the whole text is one
    // name.
    while ((cut = rest.find_first_of(separators)) != std::string::npos) {
      parent = FindChild(parent, rest.substr(0, cut).c_str(), nullptr, caseSensitive);
      if (parent == -1) return -1;
      rest = rest.substr(cut + 1);
    }
  }
  return FindChild(parent, rest.c_str(), typePage, caseSensitive);
}

// ---- connections ----

KFbxConnectionPoint* KFbxPropertyStore::OwnPoint(int id) {
  // For an inherited property this makes an override record here, so a connection belongs to this
  // page and not to the ancestor that defines the property.
  KFbxPropertyRecord* record = OwnRecord(id);
  if (!record) return nullptr;
  if (!record->point) {
    record->point = KFbxPropertyPoint::Create(this, id);
    if (!record->point) {
      // Removes the record again if it was made just for the point; one with other content stays.
      ApplyRemovalRule(id);
      return nullptr;
    }
    record->point->AddReference();
  }
  return &record->point->point;
}

KFbxConnectionPoint* KFbxPropertyStore::GetOwnPoint(int id) const {
  // Looks at this page only: connections of an ancestor's point are not reported for the derived
  // page.
  auto found = mRecords.find(id);
  return found != mRecords.end() && found->second->point ? &found->second->point->point : nullptr;
}

KFbxConnectionPoint* KFbxPropertyStore::ViewOf(int id, KFbxConnectionFilter* filter) const {
  KFbxConnectionPoint* point = GetOwnPoint(id);
  // Without a filter the full point is used. A property never connected on this page gives null,
  // which the counters below turn into 0.
  if (!point || !filter) return point;
  return point->GetSubPoint(filter);
}

bool KFbxPropertyStore::ConnectSource(int id, KFbxPropertyStore* otherPage, int otherId, int type) {
  // Both ends are checked first, because OwnPoint creates records and an unknown id should not
  // leave any behind on the other page.
  if (!otherPage || !Resolve(id) || !otherPage->Resolve(otherId)) return false;
  KFbxConnectionPoint* destination = OwnPoint(id);
  KFbxConnectionPoint* source = otherPage->OwnPoint(otherId);
  return destination && source && KFbxConnectionPoint::Connect(source, destination, type);
}

bool KFbxPropertyStore::DisconnectSource(int id, KFbxPropertyStore* otherPage, int otherId) {
  // Uses only existing points and creates none, since a missing point means there is nothing to
  // disconnect.
  KFbxConnectionPoint* destination = GetOwnPoint(id);
  KFbxConnectionPoint* source = otherPage ? otherPage->GetOwnPoint(otherId) : nullptr;
  return destination && source && KFbxConnectionPoint::DisconnectPoints(source, destination);
}

bool KFbxPropertyStore::IsConnectedSource(int id, KFbxPropertyStore* otherPage, int otherId) const {
  KFbxConnectionPoint* destination = GetOwnPoint(id);
  KFbxConnectionPoint* source = otherPage ? otherPage->GetOwnPoint(otherId) : nullptr;
  return destination && source && destination->IsConnectedSource(source);
}

namespace {
bool DescribeEnd(KFbxConnectionPoint* other, KFbxPropertyStore** page, int* otherId) {
  if (!other) return false;
  // The cast is not checked, so the owner of a connected point must be a KFbxPropertyPoint or
  // null. Both outputs are optional and stay untouched when the answer is false.
  auto* record = static_cast<KFbxPropertyPoint*>(other->GetOwner());
  if (!record) return false;
  if (page) *page = record->page;
  if (otherId) *otherId = record->id;
  return true;
}
}  // namespace

int KFbxPropertyStore::GetSourceCount(int id, KFbxConnectionFilter* filter) const {
  KFbxConnectionPoint* view = ViewOf(id, filter);
  return view ? view->GetSourceCount() : 0;
}

bool KFbxPropertyStore::GetSource(int id, KFbxConnectionFilter* filter, int index, KFbxPropertyStore** page,
                                  int* otherId) const {
  KFbxConnectionPoint* view = ViewOf(id, filter);
  // The index counts within the filtered view, so it has to be used with the same filter as the
  // count it came from.
  return view && DescribeEnd(view->GetSource(index), page, otherId);
}

int KFbxPropertyStore::GetDestinationCount(int id, KFbxConnectionFilter* filter) const {
  KFbxConnectionPoint* view = ViewOf(id, filter);
  return view ? view->GetDestinationCount() : 0;
}

bool KFbxPropertyStore::GetDestination(int id, KFbxConnectionFilter* filter, int index, KFbxPropertyStore** page,
                                       int* otherId) const {
  KFbxConnectionPoint* view = ViewOf(id, filter);
  return view && DescribeEnd(view->GetDestination(index), page, otherId);
}
