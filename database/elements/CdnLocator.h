// CdnLocator (element kind 5): a 3D reference point, and its type codes in
// the scene document (types 0-3 are written as codes 1-4, "n" "k" "p" "a").
#pragma once

#include "database/elements/CdnElement.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {

class CdnLocator : public CdnElementNamed {
public:
  enum Origin { FromOldDocument = 0, AutoMatched = 1, UserMade = 2 };

  ~CdnLocator() override;

  // Stores the position and marks it present.
  void SetPosition(const CdnVect3<double>& p) {
    position = p;
    hasPosition = true;
  }

  std::int32_t type = 0;
  std::int32_t origin = FromOldDocument;
  bool hasPosition = false;
  CdnVect3<double> position;
  bool hasColour = false;
  std::uint8_t colour[3] = {0, 0, 0};  // blue, green, red
  // Shots that see the locator, as a document lists them.
  std::vector<std::int32_t> shots;
};

// Document code of a locator type: t + 1 for 0..3, else 0.
std::int32_t LocatorTypeToCode(std::int32_t type);
// Codes 2, 3, 4 give types 1, 2, 3; any other 0.
std::int32_t LocatorTypeFromCode(std::int32_t code);

}  // namespace database
}  // namespace zp
