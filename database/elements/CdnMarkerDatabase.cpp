/*
 * Gives the four-key marker array an interface with separate arguments, and computes averages over
 * it. The overloads pack their arguments into a key in the fixed order c, s, shot, loc and pass it
 * to the array forms. The iterating methods position a CdnMarkerIterator along one dimension, and
 * the averages run on top of them. The per-shot locator ranges are kept beside the array and have
 * to be emptied with it.
 */
#include "database/elements/CdnMarkerDatabase.h"

namespace zp {
inline namespace database {

CdnMarkerDatabase::~CdnMarkerDatabase() = default;

bool CdnMarkerDatabase::Append(const CdnMarker& m, std::int32_t c, std::int32_t s, std::int32_t shot,
                               std::int32_t loc) {
  // All four parts have the same type, so the compiler will not notice a swapped pair; the order
  // must be the same in every overload.
  const std::int32_t k[4] = {c, s, shot, loc};
  return Append(m, k);
}

bool CdnMarkerDatabase::Add(const CdnMarker& m, std::int32_t c, std::int32_t s, std::int32_t shot, std::int32_t loc) {
  const std::int32_t k[4] = {c, s, shot, loc};
  return Add(m, k);
}

bool CdnMarkerDatabase::Set(const CdnMarker& m, std::int32_t c, std::int32_t s, std::int32_t shot, std::int32_t loc) {
  const std::int32_t k[4] = {c, s, shot, loc};
  return Set(m, k);
}

bool CdnMarkerDatabase::Remove(std::int32_t c, std::int32_t s, std::int32_t shot, std::int32_t loc) {
  const std::int32_t k[4] = {c, s, shot, loc};
  return Remove(k);
}

bool CdnMarkerDatabase::HasEntry(std::int32_t c, std::int32_t s, std::int32_t shot, std::int32_t loc) {
  const std::int32_t k[4] = {c, s, shot, loc};
  return HasEntry(k);
}

CdnMarker* CdnMarkerDatabase::Get(std::int32_t c, std::int32_t s, std::int32_t shot, std::int32_t loc) {
  const std::int32_t k[4] = {c, s, shot, loc};
  auto [p, found] = Find(0, k);
  // Points at the stored record and not at a copy, so changes made through it reach the database
  // directly.
  return found ? &RecordAt(p) : nullptr;
}

void CdnMarkerDatabase::IterateShots(CdnMarkerIterator& out, std::int32_t c, std::int32_t s, std::int32_t startShot,
                                     std::int32_t loc) {
  const std::int32_t k[4] = {c, s, startShot, loc};
  // The found flag of Find is ignored: the walk begins at whatever position it returns, so a
  // marker at exactly startShot is not required.
  out = CdnMarkerIterator(this, DimShot, Find(DimShot, k).first, k);
}

void CdnMarkerDatabase::IterateDimension4(CdnMarkerIterator& out, std::int32_t c, std::int32_t s, std::int32_t shot,
                                          std::int32_t startLoc) {
  const std::int32_t k[4] = {c, s, shot, startLoc};
  out = CdnMarkerIterator(this, DimLocator, Find(DimLocator, k).first, k);
}

void CdnMarkerDatabase::GetLocatorRanges(std::int32_t shot, CdnLocatorRanges& out) const {
  auto it = ranges.find(shot);
  // A shot without ranges leaves out untouched, so a caller that reuses the object would still see
  // the previous shot's ranges.
  if (it != ranges.end()) out = it->second;
}

namespace {

// Uses up the iterator, which is no longer valid afterwards. Values 1, 2 and 6 give 9 / 3 = 3.
// With no markers the result is 0, the same as for markers whose re is 0.
double AverageRe(CdnMarkerIterator& it) {
  double sum = 0;
  long count = 0;
  for (; it.IsValid(); it.Next(), ++count)
    sum += it.Current().re;
  return count ? sum / count : 0.0;
}

}  // namespace

double CdnMarkerDatabase::AverageReOfShot(std::int32_t c, std::int32_t s, std::int32_t shot) {
  CdnMarkerIterator it;
  // Fixes the shot and walks its locators from 0; AverageReOfLocator does the reverse, fixing the
  // locator and walking the shots.
  IterateDimension4(it, c, s, shot, 0);
  return AverageRe(it);
}

double CdnMarkerDatabase::AverageReOfLocator(std::int32_t c, std::int32_t s, std::int32_t loc) {
  CdnMarkerIterator it;
  IterateShots(it, c, s, 0, loc);
  return AverageRe(it);
}

void CdnMarkerDatabase::Clear() {
  // The qualified name reaches the base version; a plain Clear() would call this method again
  // without end. The ranges must go too, or GetLocatorRanges would still answer for erased
  // markers.
  CdnMultiDimArray<CdnMarker>::Clear();
  ranges.clear();
}

}  // namespace database
}  // namespace zp
