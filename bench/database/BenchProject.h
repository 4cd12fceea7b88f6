// The benchmark project of the database's save and load benchmarks: 10^4
// shots of 4000 x 3000 pixels with 100 markers each (10^6 markers), each
// locator seen by 10 shots, times a scale.
#pragma once

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"

#include <memory>

namespace {

// Fills a database in memory, locators first, then each shot with its camera and markers, since
// markers refer to both by id. The marker table is sorted once, after the last insertion.
constexpr std::int32_t kShots = 10000;
constexpr std::int32_t kMarkersPerShot = 100;
constexpr std::int32_t kShotsPerLocator = 10;

inline std::unique_ptr<zp::CdnDatabase> MakeProject(std::int32_t scale) {
  auto db = std::make_unique<zp::CdnDatabase>(false);
  const std::int32_t shots = kShots * scale;
  const std::int32_t locators = shots * kMarkersPerShot / kShotsPerLocator;
  for (std::int32_t i = 0; i < locators; ++i) {
    auto* locator = new zp::CdnLocator;
    locator->origin = zp::CdnLocator::UserMade;
    db->AddLocator(locator, false);
  }
  zp::CdnCamParam camera;
  camera.valid = true;
  camera.focal = 3000;
  camera.principalX = 2000;
  camera.principalY = 1500;
  for (std::int32_t s = 0; s < shots; ++s) {
    auto* shot = new zp::CdnShot;
    shot->SetImageSize(4000, 3000);
    shot->GetCamera().SetFrameParam(0, camera);
    const std::int32_t id = db->AddShot(shot, false);
    for (std::int32_t m = 0; m < kMarkersPerShot; ++m) {
      zp::CdnMarker marker;
      marker.SetPosition2D(10.0 * m, 7.0 * m);
      // Each shot starts 10 locators after the previous one and sees 100 in a row, wrapping at the
      // end. Locator index 95 is thus seen by shots 0 (m = 95) to 9 (m = 5), ten in all. The + 1
      // relies on ids counting from 1 in order of insertion.
      const std::int32_t locator = (s * kMarkersPerShot / kShotsPerLocator + m) % locators;
      db->AddMarker(marker, 4, 0, id, zp::MakeElementId(zp::KindLocator, locator + 1));
    }
  }
  db->GetMarkerDatabase().Sort();
  return db;
}

}  // namespace
