/*
 * Picks the photos a shot can be matched against and prepares their images for the matching code.
 * Locator markers become per-shot observations, used both to count the points two shots share and
 * to measure the angle between their rays. The counts fill a process-wide neighbour table, which
 * photo selection walks from the strongest link down, locking the images it accepts. Rasters of
 * another size than the camera's are then swapped for tiles, and the release step undoes both. The
 * table must be built before a selection can find neighbours.
 */
#include "kernel/matcher/CdnAutoMatcher.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "framework/CdnFileSpec.h"
#include "imaging/model/CdnImageTile.h"
#include "imaging/sequences/CdnImageSequence.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace zp {
inline namespace matcher {

namespace {

using Gray8 = CdnGrayT<std::uint8_t>;

// Process-wide, GUI thread only (see the header).
std::map<std::int32_t, ShotNeighbourList>& NeighbourTable() {
  static std::map<std::int32_t, ShotNeighbourList> table;
  return table;
}
// Keyed by (larger shot key, smaller shot key); the value is true for a pair of low parallax.
std::map<std::pair<std::int32_t, std::int32_t>, bool>& ParallaxCache() {
  static std::map<std::pair<std::int32_t, std::int32_t>, bool> cache;
  return cache;
}

constexpr std::int32_t kMarkerCategory = 4;
// An element id of 0x05000012 gives the key 0x12. ShotKeyOf applies the same mask, so the two must
// stay equal.
constexpr std::int32_t kSerialMask = 0x00ffffff;

CdnShot* FindShotByKey(CdnDatabase* database, std::int32_t key) {
  return database ? database->GetShot(MakeElementId(KindShot, key)) : nullptr;
}

// Counted descending, larger key first on equal counts.
void SortNeighboursDescending(ShotNeighbourList& list) {
  // Pairs compare by count, then by key, so (3, 2), (5, 1), (3, 9) ends as (5, 1), (3, 9), (3, 2).
  std::sort(list.begin(), list.end());
  std::reverse(list.begin(), list.end());
}

// The frame's image file is there (decoded already, or its file exists).
bool IsFirstFrameAvailable(CdnImageSequence* sequence) {
  const int first = sequence->GetFirstFrame();
  if (sequence->HasFrame(first)) return true;
  const CdnString name = sequence->GetFrameFileName(first);
  return !name.IsEmpty() && CdnFileSpec(name).Exists();
}

bool ShotQualifies(CdnShot* shot) { return shot && (shot->GetCamera().IsValid() || (shot->GetLoadFlags() & 2u) != 0); }

}  // namespace

void CdnAutoMatcher::CollectLocatorObservations(LocatorObservations& observations, LocatorPositions& positions) const {
  if (!database) return;
  CdnMarkerDatabase& markers = database->GetMarkerDatabase();
  for (auto it = database->GetLocatorIterator(); !it.IsDone(); it.Next()) {
    const CdnLocator* locator = it.Current();
    if (!locator || !locator->hasPosition || (locator->type != 1 && locator->type != 3)) continue;
    const std::int32_t key = locator->GetId() & kSerialMask;
    // Stored before the markers are read, so a locator found in the observations also has a
    // position; the reverse need not hold, as a locator may have no marker.
    positions[key] = locator->position;
    CdnMarkerIterator m;
    markers.IterateShots(m, kMarkerCategory, 0, 0, locator->GetId());
    for (; m.IsValid(); m.Next()) {
      const CdnMarker& marker = m.Current();
      const std::int32_t shotKey = m.Key(DimShot) & kSerialMask;
      const std::int32_t locatorKey = m.Key(DimLocator) & kSerialMask;
      // One position is kept per shot and locator: a further marker of the same pair replaces the
      // earlier one.
      observations[shotKey][locatorKey] = CdnVect2<double>(marker.x, marker.y);
    }
  }
}

bool CdnAutoMatcher::GetShotPhoto(std::int32_t shotKey, CdnShotPhoto& photo, bool lock) const {
  CdnShot* shot = FindShotByKey(database, shotKey);
  if (!shot || !shot->GetCamera().IsValid()) return false;
  const bool haveCamera = shot->GetCamera().GetCamParam(photo.camera, -1);
  CdnImageSequence* sequence = shot->GetImageSequence();
  if (!sequence || !IsFirstFrameAvailable(sequence)) return false;
  CdnImage* image = shot->GetImage(-1);
  if (!image || !haveCamera) return false;
  photo.image = image;
  // Locking comes last, so a false return leaves no lock behind, though photo.camera may already
  // have been written.
  if (lock) GetCacheManager().Lock(image);
  return true;
}

void CdnAutoMatcher::SelectShots(std::int32_t reference, ShotPhotoMap& photos, const LocatorObservations& observations,
                                 const LocatorPositions& positions, int maxNeighbours) const {
  // A qualifying shot whose image and camera can be had, without locking yet.
  auto take = [&](std::int32_t key, CdnShotPhoto& photo) {
    CdnShot* shot = FindShotByKey(database, key);
    if (!ShotQualifies(shot)) return false;
    if (!shot->GetCamera().GetCamParam(photo.camera, -1)) return false;
    CdnImageSequence* sequence = shot->GetImageSequence();
    if (!sequence || !IsFirstFrameAvailable(sequence)) return false;
    photo.image = shot->GetImage(-1);
    return photo.image != nullptr;
  };
  CdnShotPhoto referencePhoto;
  if (take(reference, referencePhoto)) {
    GetCacheManager().Lock(referencePhoto.image);
    photos[reference] = referencePhoto;
  }
  // A copy, so sorting it leaves the table as it was. Indexing adds an empty list for an unknown
  // reference.
  ShotNeighbourList list = NeighbourTable()[reference];
  SortNeighboursDescending(list);
  if (list.empty()) return;
  // The limit counts accepted photos only. With a limit of 3 and the second neighbour rejected,
  // the fourth in the list can still get in.
  const int n = maxNeighbours == 0 ? static_cast<int>(list.size()) : maxNeighbours;
  int added = 0;
  for (const auto& [count, key] : list) {
    if (added >= n) break;
    CdnShotPhoto photo;
    if (!take(key, photo)) continue;
    if (HasLowParallax(reference, key, referencePhoto.camera, photo.camera, positions, observations)) {
      std::cout << "parralax detected " << reference << " " << key << std::endl;
      continue;
    }
    // Locked only after the parallax test, so rejected neighbours need no unlock. Each map entry
    // thus holds one lock, which ReleaseShotPhotos gives back.
    GetCacheManager().Lock(photo.image);
    photos[key] = photo;
    ++added;
  }
}

bool CdnAutoMatcher::HasLowParallax(std::int32_t a, std::int32_t b, const CdnCamParam& cameraA,
                                    const CdnCamParam& cameraB, const LocatorPositions& positions,
                                    const LocatorObservations& observations) const {
  // Ordering the keys lets (3, 7) and (7, 3) share one entry. A cached verdict is returned without
  // looking at the cameras or positions again, so the cache has to be cleared when either changes.
  const auto pair = std::make_pair(std::max(a, b), std::min(a, b));
  auto& cache = ParallaxCache();
  if (const auto cached = cache.find(pair); cached != cache.end()) return cached->second;
  const auto entryA = observations.find(a), entryB = observations.find(b);
  if (entryA == observations.end() || entryB == observations.end()) return false;
  std::vector<double> angles;
  for (const auto& [locator, unused] : entryA->second) {
    if (!entryB->second.count(locator)) continue;
    const auto position = positions.find(locator);
    if (position == positions.end()) continue;
    CdnVect3<double> ua = position->second - cameraA.position, ub = position->second - cameraB.position;
    if (!(ua.Length() > 0.0) || !(ub.Length() > 0.0)) continue;  // a point at a camera centre has no ray
    ua = ua / ua.Length();
    ub = ub / ub.Length();
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN and
    // would upset the sort below.
    const double c = std::clamp(ua.Dot(ub), -1.0, 1.0);
    angles.push_back(std::acos(c) * 57.29577951308232);
  }
  if (angles.empty()) return false;
  std::sort(angles.begin(), angles.end());
  // The index is truncated, so an even count takes the upper middle value: four angles use index
  // 2. Angles of 0.4, 0.8 and 1.5 degrees give 0.8, which is low.
  const bool low = angles[static_cast<std::size_t>(angles.size() * 0.5)] < 1.0;
  cache[pair] = low;
  return low;
}

void CdnAutoMatcher::WrapPhotosAtCameraSize(ShotPhotoMap& photos, std::vector<std::int32_t>& wrappedKeys) const {
  for (auto& [key, photo] : photos) {
    if (!photo.image || photo.camera.width <= 0.0 || photo.camera.height <= 0.0) continue;
    // Raster pixels per camera pixel: a 3000 wide raster of a 6000 wide camera gives 0.5, and its
    // tile is 6000 wide.
    const double rx = photo.image->GetWidth() / photo.camera.width;
    const double ry = photo.image->GetHeight() / photo.camera.height;
    if (rx == 1.0 && ry == 1.0) continue;
    const int w = static_cast<int>(photo.camera.width), h = static_cast<int>(photo.camera.height);
    CdnImage* tile = nullptr;
    try {
      if (auto* grey = dynamic_cast<CdnImageT<Gray8>*>(photo.image); grey && photo.image->GetPixelKind() == 1)
        tile = new CdnImageTile<Gray8>(*grey, 0, 0, grey->GetWidth(), grey->GetHeight(), w, h, rx, ry, false);
      else if (auto* colour = dynamic_cast<CdnImageT<CdnColor>*>(photo.image);
               colour && photo.image->GetPixelKind() == 2)
        tile = new CdnImageTile<CdnColor>(*colour, 0, 0, colour->GetWidth(), colour->GetHeight(), w, h, rx, ry, false);
    } catch (...) {
      tile = nullptr;  // the entry stays as it is
    }
    if (!tile) continue;
    // The map now points to the tile alone; the locked raster is reached again through its shot on
    // release.
    photo.image = tile;
    wrappedKeys.push_back(key);
  }
}

void CdnAutoMatcher::ReleaseShotPhotos(ShotPhotoMap& photos, const std::vector<std::int32_t>& wrappedKeys) const {
  // The image is asked from the shot, not taken from the record, because the record may hold a
  // tile while the lock was put on the raster.
  for (auto& [key, photo] : photos)
    if (CdnShot* shot = FindShotByKey(database, key))
      if (CdnImage* image = shot->GetImage(-1)) GetCacheManager().Unlock(image);
  for (const std::int32_t key : wrappedKeys) {
    const auto it = photos.find(key);
    if (it == photos.end()) continue;
    delete it->second.image;
    // A key listed twice then deletes a null pointer, which does nothing.
    it->second.image = nullptr;
  }
}

ShotNeighbourList CdnAutoMatcher::GetNeighbours(std::int32_t shotKey) {
  const auto& table = NeighbourTable();
  // A lookup that, unlike indexing, leaves the shared table unchanged for an unknown key.
  const auto it = table.find(shotKey);
  return it == table.end() ? ShotNeighbourList() : it->second;
}

void ClearShotNeighbourTables() {
  NeighbourTable().clear();
  ParallaxCache().clear();
}

void BuildShotNeighbourTables(CdnDatabase* database, const std::vector<std::int32_t>& shotKeys) {
  // Old parallax verdicts go together with the old counts, as both derive from the same locators.
  ClearShotNeighbourTables();
  LocatorObservations observations;
  LocatorPositions positions;
  CdnAutoMatcher(database).CollectLocatorObservations(observations, positions);
  auto& table = NeighbourTable();
  for (const std::int32_t i : shotKeys) {
    ShotNeighbourList& list = table[i];
    const auto entryI = observations.find(i);
    for (const std::int32_t j : shotKeys) {
      if (j == i) continue;
      const auto entryJ = observations.find(j);
      if (entryI == observations.end() || entryJ == observations.end()) continue;
      int count = 0;
      // Each shared locator adds 1: shots seeing {5, 6, 7} and {6, 7, 9} count 2. Two observed
      // shots sharing nothing are still listed, with count 0; a shot without observations gets an
      // empty list.
      for (const auto& [locator, unused] : entryI->second)
        count += static_cast<int>(entryJ->second.count(locator));
      list.emplace_back(static_cast<double>(count), j);
    }
    SortNeighboursDescending(list);
  }
}

std::vector<std::int32_t> GetDatabaseShotKeys(CdnDatabase* database) {
  std::vector<std::int32_t> keys;
  if (!database) return keys;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next())
    keys.push_back(it.CurrentId() & kSerialMask);
  return keys;
}

}  // namespace matcher
}  // namespace zp
