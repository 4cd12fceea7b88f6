// A shot's camera constraint: prior values of camera parameters, each with a
// mode saying how strictly it holds. Parameters are addressed by the bits of
// the camera parameter mask (CdnShotParamMask).
#pragma once

#include "calibration/engine/CdnShotParamMask.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace zp {
inline namespace calibration {

struct CdnConstraintMode {
  std::int32_t kind = 0;  // 0 free, 1 fixed, 2 precision, 3 range, 4 relative
  std::int32_t exponent = 0;
  double upper = 0.0;
  double lower = 0.0;
  std::int32_t percentage = 0;
};

class CdnCameraConstraintRecord {
public:
  using ValueSetArray = std::array<double, 11>;

  // Slot of a parameter bit in an eleven-value set (0 for unknown bits).
  static int SlotOf(std::int32_t bit);
  // The value set chosen for `bit` (inserts missing map entries).
  ValueSetArray& ValueSet(std::int32_t bit);
  double& ValueSlot(std::int32_t bit);
  // Bounds of the prior of `bit` by its mode; angles are bounded in degrees.
  void Bounds(std::int32_t bit, double& lower, double& upper);
  bool IsFixed(std::int32_t bit) const { return (mask & bit) != 0 && modeKind(bit) == 1; }
  bool IsSoft(std::int32_t bit) const {
    const std::int32_t kind = modeKind(bit);
    return (mask & bit) != 0 && kind != 0 && kind != 1;
  }
  bool IsFree(std::int32_t bit) const { return (mask & bit) != 0 && modeKind(bit) == 0; }
  bool HasSoftConstraint() const;

  std::map<std::int32_t, std::int32_t> valueSetIndex;
  std::map<std::int32_t, CdnConstraintMode> modes;
  std::int32_t mask = 0;
  std::map<std::int32_t, ValueSetArray> alternativeSets;
  ValueSetArray ownValues{};

private:
  std::int32_t modeKind(std::int32_t bit) const {
    auto found = modes.find(bit);
    return found == modes.end() ? 0 : found->second.kind;
  }
};

// Where one kind of camera prior came from, as the user described it (the
// source's name, its kind, how many shots carry it and its stated
// accuracy). Kept with the table for the record; the solve does not read it.
struct CdnCameraPriorSource {
  std::wstring name;
  std::int32_t kind = 0;
  std::int32_t shotCount = 0;
  double accuracy = 0.0;
};

// The engine's camera-constraint table: shot id -> record, then the
// descriptions of the position and orientation priors and the map from the
// driver's constraint keys to the shots they were applied to.
class CdnCameraConstraintTable : public std::map<int, CdnCameraConstraintRecord> {
public:
  CdnCameraPriorSource positionSource;
  CdnCameraPriorSource orientationSource;
  std::map<std::int32_t, std::int32_t> constraintShots;
};

}  // namespace calibration
}  // namespace zp
