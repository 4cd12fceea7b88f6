// The numeric constants of the client: pi and the degree-radian factors.
#pragma once

#include <numbers>

inline constexpr double kCdnPi = std::numbers::pi;
// Radians per degree (0.017453292519943295) and degrees per radian.
inline constexpr double kCdnRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kCdnDegreesPerRadian = 180.0 / std::numbers::pi;
