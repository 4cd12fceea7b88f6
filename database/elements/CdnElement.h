// Elements of the project database and their 32-bit ids.
//
// An id holds the element kind in its top byte and a serial number, issued
// per kind starting at 1, in its low 24 bits. An element carries
// kUnsetElementId until a database numbers it, and keeps its id when it is
// removed, so that undo can insert it again under the same id.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {

// Every place that builds or splits an id uses this shift.
constexpr int kElementIdShift = 24;
constexpr std::int32_t kElementSerialMask = 0x00FFFFFF;
constexpr std::int32_t kUnsetElementId = -4217;
// Look-ups with this id give the first element of a kind.
constexpr std::int32_t kFirstElementId = -1;

enum CdnElementKind : std::int32_t {
  KindShot = 1,
  KindStitch = 2,
  KindCameraDevice = 3,
  KindEntity = 4,
  KindLocator = 5,
  KindMonoCalibrationManip = 6,
  KindContour = 7,
  KindGeometricConstraint = 8,
  KindXreference = 9,
  KindShotMask = 10,
  KindCalibElement = 11,
  KindKeyFrame = 12,
  KindMaterial = 13,
  KindMappingGroup = 14
};

constexpr std::int32_t MakeElementId(std::int32_t kind, std::int32_t serial) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(serial) & kElementSerialMask) |
                                   (static_cast<std::uint32_t>(kind) << kElementIdShift));
}
// Arithmetic shift: the unset id -4217 gives kind -1.
constexpr std::int32_t ElementKindOf(std::int32_t id) { return id >> kElementIdShift; }
constexpr std::int32_t ElementSerialOf(std::int32_t id) { return id & kElementSerialMask; }

class CdnElement {
public:
  virtual ~CdnElement();
};

class CdnElementNamed : public CdnElement {
public:
  CdnElementNamed() = default;
  CdnElementNamed(const CdnElementNamed&) = default;
  CdnElementNamed& operator=(const CdnElementNamed&) = default;
  ~CdnElementNamed() override;

  const CdnString& GetName() const { return name; }
  void SetName(const CdnString& value) { name = value; }
  std::int32_t GetId() const { return id; }
  void SetId(std::int32_t value) { id = value; }
  // The saver writes camera devices and shots only while this is set.
  bool IsEnabled() const { return enabled; }
  void SetEnabled(bool value) { enabled = value; }

private:
  CdnString name;
  std::int32_t id = kUnsetElementId;
  bool enabled = true;
};

}  // namespace database
}  // namespace zp
