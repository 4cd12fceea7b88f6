/*
 * Builds, combines and compares reference-counted predicates over properties and connections. A
 * page's filter call enters through Accepts or AcceptsConnection, which turn the connection point
 * into a property handle and pass it to the virtual tests; combined criteria forward it to their
 * operands. Factories hand the caller one reference, and combinations hold their own on each
 * operand. Class criteria can also come from a shared cache, whose pointer and contents are
 * touched only under one mutex.
 */
#include "interchange/base/objects/KFbxCriteria.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/memory/KOrderedSet.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxPropertyStore.h"

#include <mutex>

namespace {

// Cache node value: the criteria itself (its class record is the key).
int CompareClass(const void* a, const void* b) {
  // The set stores untyped pointers, so values and probes must be passed as KFbxClassMatch
  // pointers. Order follows the record address, which makes one entry per class record.
  auto* ra = static_cast<const KFbxClassMatch*>(a)->GetClass().GetRecord();
  auto* rb = static_cast<const KFbxClassMatch*>(b)->GetClass().GetRecord();
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// Returns a reference to the pointer so that GetCached can create the set and ReleaseCache can
// reset it; callers hold CacheMutex.
KOrderedSet*& Cache() {
  static KOrderedSet* cache = nullptr;
  return cache;
}

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

// Null for an ordinary property, which is how the class criteria come to reject everything but
// objects.
KFbxObject* ObjectOf(const KFbxProperty& what) { return what.IsRoot() ? what.GetOwnerObject() : nullptr; }

}  // namespace

KFbxCriteria* KFbxCriteria::New() { return KFbxNew<KFbxCriteria>(); }

// The caller keeps its own references to the operands and still has to release them after
// combining.
KFbxCriteria* KFbxCriteria::And(KFbxCriteria* left, KFbxCriteria* right) {
  return left && right ? KFbxNew<KFbxCriteriaAndOr>(left, right, false) : nullptr;
}

KFbxCriteria* KFbxCriteria::Or(KFbxCriteria* left, KFbxCriteria* right) {
  return left && right ? KFbxNew<KFbxCriteriaAndOr>(left, right, true) : nullptr;
}

KFbxCriteria* KFbxCriteria::Not(KFbxCriteria* inner, bool block) {
  return inner ? KFbxNew<KFbxCriteriaNot>(inner, block) : nullptr;
}

bool KFbxCriteria::IsValidConnection(const KFbxProperty&, int) const { return true; }
bool KFbxCriteria::IsValid(const KFbxProperty&) const { return true; }
// Not even equal to itself, so a combination containing this kind does not compare equal to itself
// either.
bool KFbxCriteria::IsEqualCriteria(const KFbxCriteria&) const { return false; }

void KFbxCriteria::Release() {
  // fetch_sub answers the count before the decrement, so 1 marks the last reference. The
  // acquire-release order lets the deleting thread see what other threads wrote before releasing
  // theirs.
  if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) KFbxDelete(this);
}

KFbxConnectionFilter* KFbxCriteria::Ref() {
  AddRef();
  return this;
}

void KFbxCriteria::Unref() { Release(); }

KFbxProperty KFbxCriteria::PropertyOf(KFbxConnectionPoint* point) {
  // The cast is unchecked: the point's owner must be a KFbxPropertyPoint or null. A null point or
  // owner gives an invalid handle.
  auto* record = point ? static_cast<KFbxPropertyPoint*>(point->GetOwner()) : nullptr;
  return record ? KFbxProperty(record->page, record->id) : KFbxProperty();
}

// A point that belongs to no property matches no criteria (not even the
// property kind, which accepts an invalid handle when asked directly).
bool KFbxCriteria::Accepts(KFbxConnectionPoint* point) const {
  return point && point->GetOwner() && IsValid(PropertyOf(point));
}

bool KFbxCriteria::AcceptsConnection(KFbxConnectionPoint* point, int type) const {
  return point && point->GetOwner() && IsValidConnection(PropertyOf(point), type);
}

bool KFbxCriteria::IsEqual(const KFbxConnectionFilter* other) const {
  // The filters' tags first; only criteria of one kind compare their fields.
  if (!other || other->GetFilterType() != GetFilterType()) return false;
  // Another filter class could report the same tag number, so the cast confirms that it is a
  // criteria.
  auto* criteria = dynamic_cast<const KFbxCriteria*>(other);
  return criteria && IsEqualCriteria(*criteria);
}

KFbxClassMatch* KFbxClassMatch::New(const KFbxClassHandle& classId) { return KFbxNew<KFbxClassMatch>(classId); }

KFbxClassMatch* KFbxClassMatch::GetCached(const KFbxClassHandle& classId) {
  // Held across lookup and insertion, so two threads asking for a new class cannot both create its
  // entry.
  std::lock_guard lock(CacheMutex());
  if (!Cache()) {
    Cache() = KFbxNew<KOrderedSet>(&CompareClass);
    if (!Cache()) return nullptr;
  }
  // A stack object used only as a search key; it must never be handed out, because Release would
  // try to delete it.
  KFbxClassMatch probe(classId);
  probe.mReferences = 0;
  if (KOrderedSet::Node* node = Cache()->Find(&probe)) {
    auto* cached = static_cast<KFbxClassMatch*>(node->value);
    cached->AddRef();
    return cached;
  }
  KFbxClassMatch* created = New(classId);
  if (!created) return nullptr;
  if (!Cache()->Insert(created).second) {
    // Drops the sole reference and so destroys the criteria that the set did not take.
    created->Release();
    return nullptr;
  }
  // New starts the count at 1 and this makes it 2. A second request raises it to 3; once both
  // callers release, the cache's 1 remains until ReleaseCache.
  created->AddRef();  // one for the cache, one for the caller
  return created;
}

void KFbxClassMatch::ReleaseCache() {
  std::lock_guard lock(CacheMutex());
  KOrderedSet* cache = Cache();
  if (!cache) return;
  // Criteria still referenced elsewhere survive this. The others are destroyed while their nodes
  // still point at them, so no lookup may run before the set is deleted, as CompareClass would
  // read them.
  for (KOrderedSet::Node* node = cache->First(); node; node = KOrderedSet::Next(node))
    static_cast<KFbxClassMatch*>(node->value)->Release();
  KFbxDelete(cache);
  Cache() = nullptr;
}

int KFbxClassMatch::GetCacheSize() {
  std::lock_guard lock(CacheMutex());
  return Cache() ? Cache()->GetCount() : 0;
}

bool KFbxClassMatch::IsValid(const KFbxProperty& what) const {
  KFbxObject* object = ObjectOf(what);
  return object && object->IsRuntime(mClass);
}

bool KFbxClassMatch::IsEqualCriteria(const KFbxCriteria& other) const {
  // Uses the virtual GetTypeId rather than kTypeId because KFbxExactClassMatch inherits this
  // method; a derived-class match and an exact match of the same class thus stay unequal.
  return other.GetTypeId() == GetTypeId() && static_cast<const KFbxClassMatch&>(other).mClass == mClass;
}

KFbxExactClassMatch* KFbxExactClassMatch::New(const KFbxClassHandle& classId) {
  return KFbxNew<KFbxExactClassMatch>(classId);
}

bool KFbxExactClassMatch::IsValid(const KFbxProperty& what) const {
  KFbxObject* object = ObjectOf(what);
  // Handles are equal only for the same record, so an object of a derived class fails here.
  return object && object->GetClassId() == mClass;
}

KFbxPropertyCriteria* KFbxPropertyCriteria::New() { return KFbxNew<KFbxPropertyCriteria>(); }

// Anything but an object's root property: an invalid handle is accepted.
bool KFbxPropertyCriteria::IsValid(const KFbxProperty& what) const { return !(what.IsRoot() && what.GetOwnerObject()); }

KFbxConnectionTypeCriteria* KFbxConnectionTypeCriteria::New(uint32_t mask) {
  return KFbxNew<KFbxConnectionTypeCriteria>(mask);
}

KFbxConnectionTypeCriteria::KFbxConnectionTypeCriteria(uint32_t mask) : mMask(mask) {
  // A mask of 0x1 has no bit in the second group and becomes 0x1D; 0 becomes 0x1F and therefore
  // equals an explicit 0x1F.
  if ((mMask & 0x3) == 0) mMask |= 0x3;
  if ((mMask & 0x1C) == 0) mMask |= 0x1C;
}

bool KFbxConnectionTypeCriteria::IsValidConnection(const KFbxProperty&, int connectionType) const {
  // With mask 0x1D, type 0x5 passes with a bit in both groups, while type 0x6 keeps only 0x4 and
  // fails the first group.
  uint32_t bits = uint32_t(connectionType) & mMask;
  return (bits & 0x3) != 0 && (bits & 0x1C) != 0;
}

bool KFbxConnectionTypeCriteria::IsEqualCriteria(const KFbxCriteria& other) const {
  return other.GetTypeId() == kTypeId && static_cast<const KFbxConnectionTypeCriteria&>(other).mMask == mMask;
}

KFbxCriteriaAndOr::KFbxCriteriaAndOr(KFbxCriteria* left, KFbxCriteria* right, bool isOr)
    : mLeft(left), mRight(right), mOr(isOr) {
  // No null check is needed, since And and Or refuse null operands before constructing.
  mLeft->AddRef();
  mRight->AddRef();
}

KFbxCriteriaAndOr::~KFbxCriteriaAndOr() {
  mLeft->Release();
  mRight->Release();
}

bool KFbxCriteriaAndOr::IsValid(const KFbxProperty& what) const {
  return mOr ? (mLeft->IsValid(what) || mRight->IsValid(what)) : (mLeft->IsValid(what) && mRight->IsValid(what));
}

bool KFbxCriteriaAndOr::IsValidConnection(const KFbxProperty& what, int type) const {
  return mOr ? (mLeft->IsValidConnection(what, type) || mRight->IsValidConnection(what, type))
             : (mLeft->IsValidConnection(what, type) && mRight->IsValidConnection(what, type));
}

bool KFbxCriteriaAndOr::IsEqualCriteria(const KFbxCriteria& other) const {
  if (other.GetTypeId() != kTypeId) return false;
  auto& o = static_cast<const KFbxCriteriaAndOr&>(other);
  // Operands are compared in position, so swapping two different operands gives an unequal
  // criteria although it accepts the same things.
  return o.mOr == mOr && mLeft->IsEqual(o.mLeft) && mRight->IsEqual(o.mRight);
}

// The reference taken here keeps the inner criteria alive until the destructor releases it, even
// if the caller drops its own first.
KFbxCriteriaNot::KFbxCriteriaNot(KFbxCriteria* inner, bool block) : mInner(inner), mBlock(block) { mInner->AddRef(); }
KFbxCriteriaNot::~KFbxCriteriaNot() { mInner->Release(); }

bool KFbxCriteriaNot::IsEqualCriteria(const KFbxCriteria& other) const {
  if (other.GetTypeId() != kTypeId) return false;
  const auto& o = static_cast<const KFbxCriteriaNot&>(other);
  return o.mBlock == mBlock && mInner->IsEqual(o.mInner);
}
