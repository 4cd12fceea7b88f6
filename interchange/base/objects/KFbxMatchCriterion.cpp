/*
 * Builds, evaluates and compares match criteria, which combine into trees and serve queries and
 * connection filters alike. A filter call carrying a connection point is turned into a property
 * handle and then goes to the virtual handle overload of the concrete kind; and, or and not pass
 * it on to their operands. Each criterion starts with one reference, owned by whoever created it,
 * and composites add their own on their operands. Class criteria can also be shared through one
 * process-wide set, which is created on first use and guarded by a mutex.
 */
#include "interchange/base/objects/KFbxMatchCriterion.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/memory/KOrderedSet.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxPropertyStore.h"

#include <mutex>

namespace {

// Cache node value: the criteria itself (its class record is the key).
int CompareClass(const void* a, const void* b) {
  // Orders by class record address, so two handles on the same record collide and the set keeps
  // one criterion per class.
  auto* ra = static_cast<const KFbxClassMatch*>(a)->GetClass().GetRecord();
  auto* rb = static_cast<const KFbxClassMatch*>(b)->GetClass().GetRecord();
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// Returned by reference so that callers can create and clear the set; hold CacheMutex around each
// use.
KOrderedSet*& Cache() {
  static KOrderedSet* cache = nullptr;
  return cache;
}

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

// Null for a non-root property, so class criteria reject it even when its owner is of the class.
KFbxObject* ObjectOf(const KFbxProperty& what) { return what.IsRoot() ? what.GetOwnerObject() : nullptr; }

}  // namespace

KFbxMatchCriterion* KFbxMatchCriterion::CreateAny() { return KFbxNew<KFbxMatchCriterion>(); }

// The caller keeps its own references: a fresh operand goes from 1 to 2 here and must still be
// released by its creator.
KFbxMatchCriterion* KFbxMatchCriterion::CreateAndOr(KFbxMatchCriterion* left, bool orFlag, KFbxMatchCriterion* right) {
  return left && right ? KFbxNew<KFbxCriteriaAndOr>(left, right, orFlag) : nullptr;
}

KFbxMatchCriterion* KFbxMatchCriterion::CreateNot(KFbxMatchCriterion* inner, bool block) {
  return inner ? KFbxNew<KFbxCriteriaNot>(inner, block) : nullptr;
}

// Builds a new criterion on each call without consulting the cache; only GetCached shares them.
KFbxClassMatch* KFbxMatchCriterion::CreateClass(const KFbxClassHandle& classId) {
  return KFbxNew<KFbxClassMatch>(classId);
}

KFbxExactClassMatch* KFbxMatchCriterion::CreateExactClass(const KFbxClassHandle& classId) {
  return KFbxNew<KFbxExactClassMatch>(classId);
}

KFbxPropertyCriteria* KFbxMatchCriterion::CreateProperty() { return KFbxNew<KFbxPropertyCriteria>(); }

KFbxConnectionTypeCriteria* KFbxMatchCriterion::CreateConnectionType(uint32_t mask) {
  return KFbxNew<KFbxConnectionTypeCriteria>(mask);
}

bool KFbxMatchCriterion::MatchConnection(const KFbxProperty&, int) const { return true; }
bool KFbxMatchCriterion::Match(const KFbxProperty&) const { return true; }
// False even against itself, so an and, or or not holding this kind is never equal to anything
// either.
bool KFbxMatchCriterion::IsEqual(const KFbxMatchCriterion&) const { return false; }

void KFbxMatchCriterion::Release() {
  // fetch_sub gives the count before the drop, so 1 means this was the last reference.
  // Acquire-release ordering makes the other threads' earlier work visible before the delete.
  if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) KFbxDelete(this);
}

KFbxProperty KFbxMatchCriterion::PropertyOf(KFbxConnectionPoint* point) {
  auto* record = point ? static_cast<KFbxPropertyPoint*>(point->GetOwner()) : nullptr;
  return record ? KFbxProperty(record->page, record->id) : KFbxProperty();
}

// A point that belongs to no property matches no criterion (not even the
// property kind, which accepts an invalid handle when asked directly).
bool KFbxMatchCriterion::Match(KFbxConnectionPoint* point) const {
  return point && point->GetOwner() && Match(PropertyOf(point));
}

bool KFbxMatchCriterion::MatchConnection(KFbxConnectionPoint* point, int type) const {
  return point && point->GetOwner() && MatchConnection(PropertyOf(point), type);
}

bool KFbxMatchCriterion::IsEqual(const KFbxConnectionFilter* other) const {
  // The filters' tags first; only criteria of one kind compare their fields.
  if (!other || other->GetKindTag() != GetKindTag()) return false;
  // An equal tag does not prove that a foreign filter is a criterion, hence the checked cast.
  auto* criterion = dynamic_cast<const KFbxMatchCriterion*>(other);
  return criterion && IsEqual(*criterion);
}

KFbxClassMatch* KFbxClassMatch::GetCached(const KFbxClassHandle& classId) {
  std::lock_guard lock(CacheMutex());
  if (!Cache()) {
    Cache() = KFbxNew<KOrderedSet>(&CompareClass);
    if (!Cache()) return nullptr;
  }
  // The probe lives on the stack and serves only as a search key; it must not be stored or
  // released.
  KFbxClassMatch probe(classId);
  probe.mReferences = 0;
  if (KOrderedSet::Node* node = Cache()->Find(&probe)) {
    auto* cached = static_cast<KFbxClassMatch*>(node->value);
    cached->AddRef();
    return cached;
  }
  KFbxClassMatch* created = CreateClass(classId);
  if (!created) return nullptr;
  // The lock has been held since the failed search, so a refusal here is not another thread's
  // duplicate. Release then drops the sole reference and destroys the new criterion.
  if (!Cache()->Insert(created).second) {
    created->Release();
    return nullptr;
  }
  created->AddRef();  // one for the cache, one for the caller
  return created;
}

void KFbxClassMatch::ReleaseCache() {
  std::lock_guard lock(CacheMutex());
  KOrderedSet* cache = Cache();
  if (!cache) return;
  // Drops only the cache's reference; a criterion still held elsewhere survives. A later GetCached
  // starts a new set.
  for (KOrderedSet::Node* node = cache->First(); node; node = KOrderedSet::Next(node))
    static_cast<KFbxClassMatch*>(node->value)->Release();
  KFbxDelete(cache);
  Cache() = nullptr;
}

int KFbxClassMatch::GetCacheSize() {
  std::lock_guard lock(CacheMutex());
  return Cache() ? Cache()->GetCount() : 0;
}

bool KFbxClassMatch::Match(const KFbxProperty& what) const {
  KFbxObject* object = ObjectOf(what);
  return object && object->IsRuntime(mClass);
}

bool KFbxClassMatch::IsEqual(const KFbxMatchCriterion& other) const {
  // Also serves the exact kind: the virtual tags differ, so a class match and an exact match on
  // one class are unequal.
  return other.GetKindTag() == GetKindTag() && static_cast<const KFbxClassMatch&>(other).mClass == mClass;
}

bool KFbxExactClassMatch::Match(const KFbxProperty& what) const {
  KFbxObject* object = ObjectOf(what);
  return object && object->GetRuntimeClassId() == mClass;
}

// Anything but an object's root property: an invalid handle is accepted.
bool KFbxPropertyCriteria::Match(const KFbxProperty& what) const { return !(what.IsRoot() && what.GetOwnerObject()); }

KFbxConnectionTypeCriteria::KFbxConnectionTypeCriteria(uint32_t mask) : mMask(mask) {
  // An empty group is filled: mask 0 becomes 0x1F and 0x1 becomes 0x1D. Masks 0 and 0x1F therefore
  // compare equal.
  if ((mMask & 0x3) == 0) mMask |= 0x3;
  if ((mMask & 0x1C) == 0) mMask |= 0x1C;
}

bool KFbxConnectionTypeCriteria::MatchConnection(const KFbxProperty&, int connectionType) const {
  // With mask 0x1D, type 0x5 keeps 0x5 and passes, while type 0x6 keeps only 0x4 and fails the
  // first group.
  uint32_t bits = uint32_t(connectionType) & mMask;
  return (bits & 0x3) != 0 && (bits & 0x1C) != 0;
}

bool KFbxConnectionTypeCriteria::IsEqual(const KFbxMatchCriterion& other) const {
  return other.GetKindTag() == kKindTag && static_cast<const KFbxConnectionTypeCriteria&>(other).mMask == mMask;
}

KFbxCriteriaAndOr::KFbxCriteriaAndOr(KFbxMatchCriterion* left, KFbxMatchCriterion* right, bool isOr)
    : mLeft(left), mRight(right), mOr(isOr) {
  mLeft->AddRef();
  mRight->AddRef();
}

KFbxCriteriaAndOr::~KFbxCriteriaAndOr() {
  mLeft->Release();
  mRight->Release();
}

bool KFbxCriteriaAndOr::Match(const KFbxProperty& what) const {
  // A connection type operand answers true here whatever its mask, so an or containing one accepts
  // any property; the mask counts only in MatchConnection.
  return mOr ? (mLeft->Match(what) || mRight->Match(what)) : (mLeft->Match(what) && mRight->Match(what));
}

bool KFbxCriteriaAndOr::MatchConnection(const KFbxProperty& what, int type) const {
  return mOr ? (mLeft->MatchConnection(what, type) || mRight->MatchConnection(what, type))
             : (mLeft->MatchConnection(what, type) && mRight->MatchConnection(what, type));
}

bool KFbxCriteriaAndOr::IsEqual(const KFbxMatchCriterion& other) const {
  if (other.GetKindTag() != kKindTag) return false;
  auto& o = static_cast<const KFbxCriteriaAndOr&>(other);
  // Operands compare by position, so swapping left and right gives an unequal criterion. Passing
  // pointers selects the filter overload, which checks tags before any downcast.
  return o.mOr == mOr && mLeft->IsEqual(o.mLeft) && mRight->IsEqual(o.mRight);
}

KFbxCriteriaNot::KFbxCriteriaNot(KFbxMatchCriterion* inner, bool block) : mInner(inner), mBlock(block) {
  mInner->AddRef();
}
KFbxCriteriaNot::~KFbxCriteriaNot() { mInner->Release(); }

bool KFbxCriteriaNot::IsEqual(const KFbxMatchCriterion& other) const {
  if (other.GetKindTag() != kKindTag) return false;
  const auto& o = static_cast<const KFbxCriteriaNot&>(other);
  // The inner criteria count even when both block, although both then match nothing.
  return o.mBlock == mBlock && mInner->IsEqual(o.mInner);
}
