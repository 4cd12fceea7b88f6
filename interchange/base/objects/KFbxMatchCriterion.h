#pragma once
// Match criteria: reference-counted, immutable predicates that decide which
// connected objects or properties a connection query counts. They are also the
// connection filters of the property pages' filtered views (the filter
// interface shares their reference count: AddRef adds a reference, Release
// drops one). Class criteria come from a process-wide cache keyed by class, so
// the same class always gives the same criterion. The cache is locked and the
// reference counts are atomic: scenes on different threads share cached
// criteria.
//
// "What" is a property handle; a valid handle of record 0 is an object's root
// property and stands for the object itself.

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"

#include <atomic>
#include <cstdint>

class KFbxClassMatch;
class KFbxExactClassMatch;
class KFbxPropertyCriteria;
class KFbxConnectionTypeCriteria;

class KFbxMatchCriterion : public KFbxConnectionFilter {
public:
  static constexpr uint32_t kKindTag = 340976176u;

  // Each maker answers a criterion with one reference, null when memory runs
  // out. The all-accepting kind:
  static KFbxMatchCriterion* CreateAny();
  // And (or clear) or or (or set) of two criteria, and not of one (with
  // block set it matches nothing, whatever its inner criterion); they take
  // one reference on each operand; null for a null operand.
  static KFbxMatchCriterion* CreateAndOr(KFbxMatchCriterion* left, bool orFlag, KFbxMatchCriterion* right);
  static KFbxMatchCriterion* CreateNot(KFbxMatchCriterion* inner, bool block);
  // Objects of the class or a class derived from it; objects of exactly the
  // class.
  static KFbxClassMatch* CreateClass(const KFbxClassHandle& classId);
  static KFbxExactClassMatch* CreateExactClass(const KFbxClassHandle& classId);
  // Anything but an object's root property.
  static KFbxPropertyCriteria* CreateProperty();
  // Connections whose type, masked, holds a bit among 0x3 and one among 0x1C.
  static KFbxConnectionTypeCriteria* CreateConnectionType(uint32_t mask);
  // The makers' other names: the and, or and not of criteria.
  static KFbxMatchCriterion* And(KFbxMatchCriterion* left, KFbxMatchCriterion* right) {
    return CreateAndOr(left, false, right);
  }
  static KFbxMatchCriterion* Or(KFbxMatchCriterion* left, KFbxMatchCriterion* right) {
    return CreateAndOr(left, true, right);
  }
  static KFbxMatchCriterion* Not(KFbxMatchCriterion* inner) { return CreateNot(inner, false); }

  uint32_t GetKindTag() const override { return kKindTag; }
  virtual bool MatchConnection(const KFbxProperty& what, int connectionType) const;
  virtual bool Match(const KFbxProperty& what) const;
  bool IsValid(const KFbxProperty& what) const { return Match(what); }
  bool IsValidConnection(const KFbxProperty& what, int connectionType) const {
    return MatchConnection(what, connectionType);
  }
  // Same kind with the same fields (the all-accepting kind is never equal).
  virtual bool IsEqual(const KFbxMatchCriterion& other) const;

  void AddRef() override { mReferences.fetch_add(1, std::memory_order_relaxed); }
  // At 0 the criterion is destroyed and its memory returned.
  void Release() override;
  int32_t GetReferenceCount() const { return mReferences.load(std::memory_order_relaxed); }

  // Connection filter interface: a point that belongs to no property matches
  // nothing; tags first, then the criteria's own comparison.
  bool Match(KFbxConnectionPoint* point) const override;
  bool MatchConnection(KFbxConnectionPoint* point, int type) const override;
  bool IsEqual(const KFbxConnectionFilter* other) const override;

  // The property behind a connection point of a property page.
  static KFbxProperty PropertyOf(KFbxConnectionPoint* point);

protected:
  KFbxMatchCriterion() = default;
  ~KFbxMatchCriterion() override = default;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);

  std::atomic<int32_t> mReferences{1};
};

// Objects of a class or a class derived from it (runtime class test).
class KFbxClassMatch : public KFbxMatchCriterion {
public:
  // The filter forms of the overridden names stay visible.
  using KFbxMatchCriterion::IsEqual;
  using KFbxMatchCriterion::Match;
  using KFbxMatchCriterion::MatchConnection;
  static constexpr uint32_t kKindTag = 341256069u;
  static KFbxClassMatch* New(const KFbxClassHandle& classId) { return CreateClass(classId); }
  // The cached criterion of the class, with one reference added for the caller.
  static KFbxClassMatch* GetCached(const KFbxClassHandle& classId);
  // Releases every cached criterion (run when the last kit manager goes, since
  // class handles die with the class records).
  static void ReleaseCache();
  static int GetCacheSize();

  uint32_t GetKindTag() const override { return kKindTag; }
  bool Match(const KFbxProperty& what) const override;
  bool MatchConnection(const KFbxProperty& what, int) const override { return Match(what); }
  bool IsEqual(const KFbxMatchCriterion& other) const override;
  const KFbxClassHandle& GetClass() const { return mClass; }

protected:
  explicit KFbxClassMatch(const KFbxClassHandle& classId) : mClass(classId) {}
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  KFbxClassHandle mClass;
};

// Objects whose class is exactly the class.
class KFbxExactClassMatch : public KFbxClassMatch {
public:
  // The filter forms of the overridden names stay visible.
  using KFbxClassMatch::Match;
  static constexpr uint32_t kKindTag = 341256079u;
  static KFbxExactClassMatch* New(const KFbxClassHandle& classId) { return CreateExactClass(classId); }
  uint32_t GetKindTag() const override { return kKindTag; }
  bool Match(const KFbxProperty& what) const override;

private:
  explicit KFbxExactClassMatch(const KFbxClassHandle& classId) : KFbxClassMatch(classId) {}
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
};

// Anything but an object's root property (an invalid handle passes; through
// the filter interface a point without property still matches nothing).
class KFbxPropertyCriteria : public KFbxMatchCriterion {
public:
  // The filter forms of the overridden names stay visible.
  using KFbxMatchCriterion::IsEqual;
  using KFbxMatchCriterion::Match;
  using KFbxMatchCriterion::MatchConnection;
  static constexpr uint32_t kKindTag = 154436099u;
  static KFbxPropertyCriteria* New() { return CreateProperty(); }
  uint32_t GetKindTag() const override { return kKindTag; }
  bool Match(const KFbxProperty& what) const override;
  bool MatchConnection(const KFbxProperty& what, int) const override { return Match(what); }
  bool IsEqual(const KFbxMatchCriterion& other) const override { return other.GetKindTag() == kKindTag; }

private:
  KFbxPropertyCriteria() = default;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
};

// Connection types: (type AND mask) has a bit among 0x3 and one among 0x1C. The
// mask is normalised: a group without any bit accepts the whole group.
class KFbxConnectionTypeCriteria : public KFbxMatchCriterion {
public:
  // The filter forms of the overridden names stay visible.
  using KFbxMatchCriterion::IsEqual;
  using KFbxMatchCriterion::Match;
  using KFbxMatchCriterion::MatchConnection;
  static constexpr uint32_t kKindTag = 341340789u;
  static KFbxConnectionTypeCriteria* New(uint32_t mask) { return CreateConnectionType(mask); }
  uint32_t GetKindTag() const override { return kKindTag; }
  bool Match(const KFbxProperty&) const override { return true; }
  bool MatchConnection(const KFbxProperty& what, int connectionType) const override;
  bool IsEqual(const KFbxMatchCriterion& other) const override;
  uint32_t GetMask() const { return mMask; }

private:
  explicit KFbxConnectionTypeCriteria(uint32_t mask);
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  uint32_t mMask;
};

// And / or of two criteria, evaluated left first with short-circuit.
class KFbxCriteriaAndOr : public KFbxMatchCriterion {
public:
  // The filter forms of the overridden names stay visible.
  using KFbxMatchCriterion::IsEqual;
  using KFbxMatchCriterion::Match;
  using KFbxMatchCriterion::MatchConnection;
  static constexpr uint32_t kKindTag = 9721972u;
  uint32_t GetKindTag() const override { return kKindTag; }
  bool Match(const KFbxProperty& what) const override;
  bool MatchConnection(const KFbxProperty& what, int connectionType) const override;
  bool IsEqual(const KFbxMatchCriterion& other) const override;

private:
  KFbxCriteriaAndOr(KFbxMatchCriterion* left, KFbxMatchCriterion* right, bool isOr);
  ~KFbxCriteriaAndOr() override;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);
  KFbxMatchCriterion* mLeft;
  KFbxMatchCriterion* mRight;
  bool mOr;
};

class KFbxCriteriaNot : public KFbxMatchCriterion {
public:
  // The filter forms of the overridden names stay visible.
  using KFbxMatchCriterion::IsEqual;
  using KFbxMatchCriterion::Match;
  using KFbxMatchCriterion::MatchConnection;
  static constexpr uint32_t kKindTag = 2488825019u;
  uint32_t GetKindTag() const override { return kKindTag; }
  bool Match(const KFbxProperty& what) const override { return !mBlock && !mInner->Match(what); }
  bool MatchConnection(const KFbxProperty& what, int connectionType) const override {
    return !mBlock && !mInner->MatchConnection(what, connectionType);
  }
  // Same block flag and an equal inner criterion.
  bool IsEqual(const KFbxMatchCriterion& other) const override;
  bool IsBlocking() const { return mBlock; }

private:
  KFbxCriteriaNot(KFbxMatchCriterion* inner, bool block);
  ~KFbxCriteriaNot() override;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);
  KFbxMatchCriterion* mInner;
  bool mBlock;
};

// The criteria's other name.
using KFbxCriteria = KFbxMatchCriterion;
