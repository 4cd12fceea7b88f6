#include "interchange/geometry/KFbxPatch.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxContentStream.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"

#include <algorithm>
#include <cstring>

namespace {

// U x V control points, 0 when either is negative or the product leaves int32.
int KgeoGridCount(int u, int v) {
  const int64_t product = int64_t(u) * int64_t(v);
  return u < 0 || v < 0 || product > INT32_MAX ? 0 : int(product);
}

template <typename T> T* KgeoAllocateArray(int count) {
  return count > 0 ? static_cast<T*>(KFbxAllocateZeroed(size_t(count), sizeof(T))) : nullptr;
}

}  // namespace

// ---- KFbxPatch ----

KFbxClassHandle KFbxPatch::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxPatch); }

KFbxPatch* KFbxPatch::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxPatch>(ClassId(), manager, name);
}

KFbxPatch* KFbxPatch::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxPatch>(ClassId(), container, name);
}

void KFbxPatch::ResetPatch() {
  mUType = mVType = eLinear;
  mUCount = mVCount = mUStep = mVStep = 0;
  mUClosed = mVClosed = mUCappedFirst = mUCappedSecond = mVCappedFirst = mVCappedSecond = false;
  mSurfaceMode = 4;
}

void KFbxPatch::Destroy(bool recursive, bool dependents) {
  ResetPatch();
  KFbxGeometry::Destroy(recursive, dependents);
}

void KFbxPatch::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxPatch&>(other);
  ResetPatch();
  mUType = source.mUType;
  mVType = source.mVType;
  mUCount = source.mUCount;
  mVCount = source.mVCount;
  mUStep = source.mUStep;
  mVStep = source.mVStep;
  mUClosed = source.mUClosed;
  mVClosed = source.mVClosed;
  mUCappedFirst = source.mUCappedFirst;
  mUCappedSecond = source.mUCappedSecond;
  mVCappedFirst = source.mVCappedFirst;
  mVCappedSecond = source.mVCappedSecond;
  mSurfaceMode = source.mSurfaceMode;
  AllocateControlPoints(KgeoGridCount(mUCount, mVCount));
  KFbxGeometry::Copy(other);
}

void KFbxPatch::InitControlPoints(int uCount, int uType, int vCount, int vType) {
  mUCount = uCount;
  mUType = uType;
  mVCount = vCount;
  mVType = vType;
  AllocateControlPoints(KgeoGridCount(uCount, vCount));
}

bool KFbxPatch::WriteContent(KFbxStream& stream) const {
  const int32_t numbers[6] = {mUType, mVType, mUCount, mVCount, mUStep, mVStep};
  for (int32_t n : numbers)
    if (!KFbxWriteInt32(stream, n)) return false;
  const bool flags[6] = {mUClosed, mVClosed, mUCappedFirst, mUCappedSecond, mVCappedFirst, mVCappedSecond};
  for (bool f : flags)
    if (!KFbxWriteUInt8(stream, f ? 1 : 0)) return false;
  return KFbxWriteInt32(stream, mSurfaceMode) && KFbxGeometry::WriteContent(stream);
}

bool KFbxPatch::ReadContent(KFbxStream& stream) {
  int32_t numbers[6];
  for (int32_t& n : numbers)
    if (!KFbxReadInt32(stream, n)) return false;
  uint8_t flags[6];
  for (uint8_t& f : flags)
    if (!KFbxReadUInt8(stream, f)) return false;
  int32_t mode = 0;
  if (!KFbxReadInt32(stream, mode)) return false;
  // The grid must fit the bytes still in the stream (32 per control point)
  // before anything is sized from it.
  const int64_t points = int64_t(numbers[2]) * int64_t(numbers[3]);
  if (numbers[2] < 0 || numbers[3] < 0 || points > INT32_MAX || !KFbxStreamCanHold(stream, size_t(points) * 32))
    return false;
  mUStep = numbers[4];
  mVStep = numbers[5];
  mUClosed = flags[0] != 0;
  mVClosed = flags[1] != 0;
  mUCappedFirst = flags[2] != 0;
  mUCappedSecond = flags[3] != 0;
  mVCappedFirst = flags[4] != 0;
  mVCappedSecond = flags[5] != 0;
  mSurfaceMode = mode;
  InitControlPoints(numbers[2], numbers[0], numbers[3], numbers[1]);
  return KFbxGeometry::ReadContent(stream);
}

// ---- KFbxNurb ----

KFbxClassHandle KFbxNurb::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxNurb); }

KFbxNurb* KFbxNurb::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxNurb>(ClassId(), manager, name);
}

KFbxNurb* KFbxNurb::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxNurb>(ClassId(), container, name);
}

KFbxNurb::~KFbxNurb() { ResetNurb(); }

void KFbxNurb::ResetNurb() {
  KFbxFree(mUKnots);
  KFbxFree(mVKnots);
  KFbxFree(mUMultiplicity);
  KFbxFree(mVMultiplicity);
  mUKnots = mVKnots = nullptr;
  mUMultiplicity = mVMultiplicity = nullptr;
  mUKnotsAllocated = mVKnotsAllocated = 0;
  mUOrder = mVOrder = mUCount = mVCount = mUStep = mVStep = 0;
  mTransposeUV = mTransposeLinks = false;
  mUType = mVType = eOpen;
  mSurfaceMode = 4;
}

void KFbxNurb::Destroy(bool recursive, bool dependents) {
  ResetNurb();
  KFbxGeometry::Destroy(recursive, dependents);
}

int KFbxNurb::KnotCount(int count, int order, int type) { return KFbxNurbsSurface::KnotCount(count, order, type); }

int KFbxNurb::SpanCount(int count, int order, int type) const {
  return ControlPointCount() == 0 ? -1 : KFbxNurbsSurface::SpanCountOf(count, order, type);
}

void KFbxNurb::InitControlPoints(int uCount, int uType, int vCount, int vType) {
  AllocateControlPoints(KgeoGridCount(uCount, vCount));
  mUCount = uCount;
  mUType = uType;
  mVCount = vCount;
  mVType = vType;
  KFbxFree(mUKnots);
  KFbxFree(mVKnots);
  KFbxFree(mUMultiplicity);
  KFbxFree(mVMultiplicity);
  mUKnotsAllocated = std::max(GetUKnotCount(), 0);
  mVKnotsAllocated = std::max(GetVKnotCount(), 0);
  mUKnots = KgeoAllocateArray<double>(mUKnotsAllocated);
  mVKnots = KgeoAllocateArray<double>(mVKnotsAllocated);
  if (!mUKnots) mUKnotsAllocated = 0;
  if (!mVKnots) mVKnotsAllocated = 0;
  mUMultiplicity = KgeoAllocateArray<int32_t>(uCount);
  mVMultiplicity = KgeoAllocateArray<int32_t>(vCount);
  for (int i = 0; mUMultiplicity && i < uCount; ++i)
    mUMultiplicity[i] = 1;
  for (int i = 0; mVMultiplicity && i < vCount; ++i)
    mVMultiplicity[i] = 1;
}

void KFbxNurb::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxNurb&>(other);
  ResetNurb();
  mTransposeUV = source.mTransposeUV;
  mTransposeLinks = source.mTransposeLinks;
  mSurfaceMode = source.mSurfaceMode;
  mUOrder = source.mUOrder;
  mVOrder = source.mVOrder;
  mUStep = source.mUStep;
  mVStep = source.mVStep;
  InitControlPoints(source.mUCount, source.mUType, source.mVCount, source.mVType);
  if (mUKnots && source.mUKnots)
    std::memcpy(mUKnots, source.mUKnots, sizeof(double) * size_t(std::min(mUKnotsAllocated, source.mUKnotsAllocated)));
  if (mVKnots && source.mVKnots)
    std::memcpy(mVKnots, source.mVKnots, sizeof(double) * size_t(std::min(mVKnotsAllocated, source.mVKnotsAllocated)));
  if (mUMultiplicity && source.mUMultiplicity)
    std::memcpy(mUMultiplicity, source.mUMultiplicity, sizeof(int32_t) * size_t(mUCount));
  if (mVMultiplicity && source.mVMultiplicity)
    std::memcpy(mVMultiplicity, source.mVMultiplicity, sizeof(int32_t) * size_t(mVCount));
  KFbxGeometry::Copy(other);
}

// ---- KFbxSubdiv ----

KFbxClassHandle KFbxSubdiv::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSubdiv); }

KFbxSubdiv* KFbxSubdiv::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSubdiv>(ClassId(), manager, name);
}

KFbxSubdiv* KFbxSubdiv::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSubdiv>(ClassId(), container, name);
}

void KFbxSubdiv::InitLevels(int levelCount, int scheme, int pattern) {
  mScheme = scheme;
  mPattern = pattern;
  mLevels.Clear();
  mLevelCount = 0;
  for (int i = 0; i < levelCount; ++i) {
    if (mLevels.Add(nullptr) < 0) break;
    ++mLevelCount;
  }
  // Entries 0 and count - 1 are still empty; with no level there is nothing to read.
  mBase = nullptr;
  mFinest = nullptr;
}

void KFbxSubdiv::SetLevelMesh(int level, KFbxMesh* mesh) {
  if (level < 0 || level >= mLevelCount) return;
  mLevels.SetAt(level, mesh);
  mCurrentLevel = level;
}

bool KFbxSubdiv::SetBaseMesh(KFbxMesh* mesh) {
  if (mLevelCount > 0) mLevels.SetAt(0, mesh);
  mBase = mesh;
  return true;
}

bool KFbxSubdiv::SetFinestMesh(KFbxMesh* mesh) {
  if (mLevelCount > 0) mLevels.SetAt(mLevelCount - 1, mesh);
  mFinest = mesh;
  return true;
}

KFbxMesh* KFbxSubdiv::GetBaseMesh() const { return mLevelCount > 0 ? mLevels[0] : nullptr; }

KFbxMesh* KFbxSubdiv::GetFinestMesh() const { return mLevelCount > 0 ? mLevels[mLevelCount - 1] : nullptr; }

KFbxMesh* KFbxSubdiv::GetLevelMesh(int level) const {
  return level >= 1 && level < mLevelCount ? mLevels[level] : nullptr;
}

KFbxMesh* KFbxSubdiv::GetMostRefinedMesh() const {
  if (mLevelCount == 0) return nullptr;
  return mFinest ? mLevels[mLevelCount - 1] : mLevels[0];
}

// ---- KFbxProceduralGeometry ----

KFbxClassHandle KFbxProceduralGeometry::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxProceduralGeometry); }

KFbxProceduralGeometry* KFbxProceduralGeometry::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProceduralGeometry>(ClassId(), manager, name);
}

KFbxProceduralGeometry* KFbxProceduralGeometry::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProceduralGeometry>(ClassId(), container, name);
}
