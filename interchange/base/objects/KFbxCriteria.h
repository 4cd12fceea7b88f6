#pragma once
// Query criteria: reference-counted, immutable predicates that decide which
// connected objects or properties a connection query counts. They are also the
// connection filters of the property pages' filtered views (the filter
// interface is their handle interface: Ref adds a reference, Unref releases
// one). Class criteria come from a process-wide cache keyed by class, so the
// same class always gives the same criteria object. The cache is locked and the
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

class KFbxCriteria : public KFbxConnectionFilter {
public:
  static constexpr uint32_t kTypeId = 340976176u;

  // The all-accepting criteria (count 1); null when memory runs out.
  static KFbxCriteria* New();
  // Combinations taking one reference on each operand; null for a null
  // operand or when memory runs out.
  static KFbxCriteria* And(KFbxCriteria* left, KFbxCriteria* right);
  static KFbxCriteria* Or(KFbxCriteria* left, KFbxCriteria* right);
  // With block set the not criteria matches nothing, whatever its inner one.
  static KFbxCriteria* Not(KFbxCriteria* inner, bool block = false);

  virtual uint32_t GetTypeId() const { return kTypeId; }
  virtual bool IsValidConnection(const KFbxProperty& what, int connectionType) const;
  virtual bool IsValid(const KFbxProperty& what) const;
  // Same kind with the same fields (the all-accepting kind is never equal).
  virtual bool IsEqualCriteria(const KFbxCriteria& other) const;

  void AddRef() { mReferences.fetch_add(1, std::memory_order_relaxed); }
  // At 0 the criteria is destroyed and its memory returned.
  void Release();
  int32_t GetReferenceCount() const { return mReferences.load(std::memory_order_relaxed); }

  // Connection filter interface.
  KFbxConnectionFilter* Ref() override;
  void Unref() override;
  int GetFilterType() const override { return int(GetTypeId()); }
  bool Accepts(KFbxConnectionPoint* point) const override;
  bool AcceptsConnection(KFbxConnectionPoint* point, int type) const override;
  bool IsEqual(const KFbxConnectionFilter* other) const override;

  // The property behind a connection point of a property page.
  static KFbxProperty PropertyOf(KFbxConnectionPoint* point);

protected:
  KFbxCriteria() = default;
  ~KFbxCriteria() override = default;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);

  std::atomic<int32_t> mReferences{1};
};

// Objects of a class or a class derived from it (runtime class test).
class KFbxClassMatch : public KFbxCriteria {
public:
  static constexpr uint32_t kTypeId = 341256069u;
  static KFbxClassMatch* New(const KFbxClassHandle& classId);
  // The cached criteria of the class, with one reference added for the caller.
  static KFbxClassMatch* GetCached(const KFbxClassHandle& classId);
  // Releases every cached criteria (run when the last kit manager goes, since
  // class handles die with the class records).
  static void ReleaseCache();
  static int GetCacheSize();

  uint32_t GetTypeId() const override { return kTypeId; }
  bool IsValid(const KFbxProperty& what) const override;
  bool IsValidConnection(const KFbxProperty& what, int) const override { return IsValid(what); }
  bool IsEqualCriteria(const KFbxCriteria& other) const override;
  const KFbxClassHandle& GetClass() const { return mClass; }

protected:
  explicit KFbxClassMatch(const KFbxClassHandle& classId) : mClass(classId) {}
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  KFbxClassHandle mClass;
};

// Objects whose class is exactly the class.
class KFbxExactClassMatch : public KFbxClassMatch {
public:
  static constexpr uint32_t kTypeId = 341256079u;
  static KFbxExactClassMatch* New(const KFbxClassHandle& classId);
  uint32_t GetTypeId() const override { return kTypeId; }
  bool IsValid(const KFbxProperty& what) const override;

private:
  explicit KFbxExactClassMatch(const KFbxClassHandle& classId) : KFbxClassMatch(classId) {}
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
};

// Anything but an object's root property (an invalid handle passes; through
// the filter interface a point without property still matches nothing).
class KFbxPropertyCriteria : public KFbxCriteria {
public:
  static constexpr uint32_t kTypeId = 154436099u;
  static KFbxPropertyCriteria* New();
  uint32_t GetTypeId() const override { return kTypeId; }
  bool IsValid(const KFbxProperty& what) const override;
  bool IsValidConnection(const KFbxProperty& what, int) const override { return IsValid(what); }
  bool IsEqualCriteria(const KFbxCriteria& other) const override { return other.GetTypeId() == kTypeId; }

private:
  KFbxPropertyCriteria() = default;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
};

// Connection types: (type AND mask) has a bit among 0x3 and one among 0x1C. The
// mask is normalised: a group without any bit accepts the whole group.
class KFbxConnectionTypeCriteria : public KFbxCriteria {
public:
  static constexpr uint32_t kTypeId = 341340789u;
  static KFbxConnectionTypeCriteria* New(uint32_t mask);
  uint32_t GetTypeId() const override { return kTypeId; }
  bool IsValid(const KFbxProperty&) const override { return true; }
  bool IsValidConnection(const KFbxProperty& what, int connectionType) const override;
  bool IsEqualCriteria(const KFbxCriteria& other) const override;
  uint32_t GetMask() const { return mMask; }

private:
  explicit KFbxConnectionTypeCriteria(uint32_t mask);
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  uint32_t mMask;
};

// And / or of two criteria, evaluated left first with short-circuit.
class KFbxCriteriaAndOr : public KFbxCriteria {
public:
  static constexpr uint32_t kTypeId = 9721972u;
  uint32_t GetTypeId() const override { return kTypeId; }
  bool IsValid(const KFbxProperty& what) const override;
  bool IsValidConnection(const KFbxProperty& what, int connectionType) const override;
  bool IsEqualCriteria(const KFbxCriteria& other) const override;

private:
  KFbxCriteriaAndOr(KFbxCriteria* left, KFbxCriteria* right, bool isOr);
  ~KFbxCriteriaAndOr() override;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);
  KFbxCriteria* mLeft;
  KFbxCriteria* mRight;
  bool mOr;
};

class KFbxCriteriaNot : public KFbxCriteria {
public:
  static constexpr uint32_t kTypeId = 2488825019u;
  uint32_t GetTypeId() const override { return kTypeId; }
  bool IsValid(const KFbxProperty& what) const override { return !mBlock && !mInner->IsValid(what); }
  bool IsValidConnection(const KFbxProperty& what, int connectionType) const override {
    return !mBlock && !mInner->IsValidConnection(what, connectionType);
  }
  // Same block flag and an equal inner criteria.
  bool IsEqualCriteria(const KFbxCriteria& other) const override;
  bool IsBlocking() const { return mBlock; }

private:
  KFbxCriteriaNot(KFbxCriteria* inner, bool block);
  ~KFbxCriteriaNot() override;
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);
  KFbxCriteria* mInner;
  bool mBlock;
};
