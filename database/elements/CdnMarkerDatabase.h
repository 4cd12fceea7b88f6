// CdnMarkerDatabase: every marker of the project, filed under four keys:
// (category, sub-index, shot id, locator id). Category 4 holds the markers
// the client places, matches and loads for a shot, category 0 those read from
// an image frame with "rl" above 0; the sub-index is 0 for a single image,
// the frame number of a sequence, or the cube face.
#pragma once

#include "database/elements/CdnMarker.h"
#include "database/elements/CdnMultiDimArray.h"

#include <array>
#include <cstdint>
#include <map>

namespace zp {
inline namespace database {

enum CdnMarkerDimension { DimCategory = 0, DimSubIndex = 1, DimShot = 2, DimLocator = 3 };

// Per shot, the locator-id range (low, high) of the markers of each letter
// "s", "f", "p", "a"; a range is empty when low is -1 or high < low.
struct CdnLocatorRanges {
  enum Letter { S = 0, F = 1, P = 2, A = 3 };
  std::array<std::pair<std::int32_t, std::int32_t>, 4> range{{{-1, -2}, {-1, -2}, {-1, -2}, {-1, -2}}};
  bool IsEmpty(int letter) const { return range[letter].first == -1 || range[letter].second < range[letter].first; }
  bool operator==(const CdnLocatorRanges&) const = default;
};

using CdnMarkerIterator = CdnMultiDimArrayIterator<CdnMarker>;

class CdnMarkerDatabase : public CdnMultiDimArray<CdnMarker> {
public:
  static constexpr std::int32_t kInitialCapacity = 300;
  static constexpr std::int32_t kGrowthStep = 200;

  CdnMarkerDatabase() : CdnMultiDimArray<CdnMarker>(4, kInitialCapacity, kGrowthStep) {}
  ~CdnMarkerDatabase() override;

  // Conveniences over the array operations with the four keys spelled out.
  bool Append(const CdnMarker& m, std::int32_t category, std::int32_t sub, std::int32_t shot, std::int32_t locator);
  bool Add(const CdnMarker& m, std::int32_t category, std::int32_t sub, std::int32_t shot, std::int32_t locator);
  bool Set(const CdnMarker& m, std::int32_t category, std::int32_t sub, std::int32_t shot, std::int32_t locator);
  bool Remove(std::int32_t category, std::int32_t sub, std::int32_t shot, std::int32_t locator);
  bool HasEntry(std::int32_t category, std::int32_t sub, std::int32_t shot, std::int32_t locator);
  // The record with these keys, or null.
  CdnMarker* Get(std::int32_t category, std::int32_t sub, std::int32_t shot, std::int32_t locator);
  using CdnMultiDimArray<CdnMarker>::Append;
  using CdnMultiDimArray<CdnMarker>::Add;
  using CdnMultiDimArray<CdnMarker>::Set;
  using CdnMultiDimArray<CdnMarker>::Remove;
  using CdnMultiDimArray<CdnMarker>::HasEntry;

  // The markers of one locator in every shot, by ascending shot id, from the
  // start shot id on (0: from the first).
  void IterateShots(CdnMarkerIterator& out, std::int32_t category, std::int32_t sub, std::int32_t startShot,
                    std::int32_t locator);
  // The markers of one shot, by ascending locator id, from the start locator on.
  void IterateDimension4(CdnMarkerIterator& out, std::int32_t category, std::int32_t sub, std::int32_t shot,
                         std::int32_t startLocator);

  // Copies the shot's ranges into out when it has some; out is untouched otherwise.
  void GetLocatorRanges(std::int32_t shot, CdnLocatorRanges& out) const;
  void EraseRanges(std::int32_t shot) { ranges.erase(shot); }
  // The shot's ranges, created empty when missing.
  CdnLocatorRanges& RangesOf(std::int32_t shot) { return ranges[shot]; }

  // Mean re of the shot's (locator's) markers; 0 when there are none.
  double AverageReOfShot(std::int32_t category, std::int32_t sub, std::int32_t shot);
  double AverageReOfLocator(std::int32_t category, std::int32_t sub, std::int32_t locator);

  // Markers and ranges.
  void Clear() override;

private:
  std::map<std::int32_t, CdnLocatorRanges> ranges;
};

}  // namespace database
}  // namespace zp
