// Camera type codes: the type of a CdnCamParam record and a camera device's
// lens type. The low four bits choose the projection kind, bits 4-7 the
// radial distortion law. The values are stored in files and documents.
#pragma once

#include <cstdint>

namespace zp {
inline namespace geometry {

// Projection kind: the low four bits.
enum CdnProjectionKind : std::int32_t {
  kProjectionRectilinear = 1,
  kProjectionImagePlane = 2,
  kProjectionSpherical = 3,  // longitude, latitude
  kProjectionCylindrical = 4,
  kProjectionFishEye = 8,  // equidistant
  kProjectionFishEye186 = 9,
};

// Radial distortion law: bits 4-7. "Direct" laws distort by the polynomial
// when projecting (and remove it by the polynomial's inverse), "inverse" laws
// the other way round; the polynomials are those of RadialDistortion.h.
enum CdnDistortionLaw : std::int32_t {
  kDistortionNone = 1,
  kDistortionP3Direct = 2,
  kDistortionP3Inverse = 3,
  kDistortionP35Direct = 4,
  kDistortionP35Inverse = 5,
  kDistortionP234Direct = 6,
  kDistortionP234Inverse = 7,
};

// The valid codes; every other code is refused by CdnCamParam. There is no
// rectilinear code without a law: an undistorted rectilinear camera has zero
// coefficients.
enum CdnCameraType : std::int32_t {
  kCameraTypeImagePlane = 0x12,
  kCameraTypeSpherical = 0x13,    // spherical panorama
  kCameraTypeCylindrical = 0x14,  // cylindrical panorama
  kCameraTypeFishEye186 = 0x19,
  kCameraTypeRectilinearP3Direct = 0x21,
  kCameraTypeRectilinearP3Inverse = 0x31,
  kCameraTypeRectilinearP35Direct = 0x41,
  kCameraTypeFishEyeP35Direct = 0x48,
  kCameraTypeRectilinearP35Inverse = 0x51,
  kCameraTypeFishEyeP35Inverse = 0x58,
  kCameraTypeRectilinearP234Direct = 0x61,
  kCameraTypeFishEyeP234Direct = 0x68,
  kCameraTypeRectilinearP234Inverse = 0x71,
  kCameraTypeFishEyeP234Inverse = 0x78,
};

constexpr std::int32_t ProjectionKindOf(std::int32_t type) { return type & 0xF; }
constexpr std::int32_t DistortionLawOf(std::int32_t type) { return (type >> 4) & 0xF; }
constexpr std::int32_t MakeCameraType(std::int32_t kind, std::int32_t law) { return (law << 4) | kind; }
constexpr bool IsRectilinearType(std::int32_t type) { return ProjectionKindOf(type) == kProjectionRectilinear; }
// Either fish-eye kind.
constexpr bool IsFishEyeType(std::int32_t type) {
  return ProjectionKindOf(type) == kProjectionFishEye || ProjectionKindOf(type) == kProjectionFishEye186;
}

static_assert(MakeCameraType(kProjectionRectilinear, kDistortionP3Inverse) == kCameraTypeRectilinearP3Inverse);
static_assert(MakeCameraType(kProjectionFishEye, kDistortionP234Inverse) == kCameraTypeFishEyeP234Inverse);

}  // namespace geometry
}  // namespace zp
