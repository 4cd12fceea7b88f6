/*
 * Turns compact axis codes into three distinct axis indexes with signs, and back into codes. Build
 * does the work, and the predefined systems pass through it too, so they follow the same sign
 * rule. The coordinate axis is never given by the caller: it is the axis left over, and its sign
 * follows from the other two and the handedness.
 */
#include "interchange/scene/conversion/KFbxAxisConvention.h"

#include <cstdlib>

namespace {
struct Codes {
  int up, front, coordinateSystem;
};
constexpr Codes kPredefined[] = {{3, -2, 0}, {2, 2, 0}, {3, -2, 0}, {2, 2, 0}, {2, 2, 0}, {2, 2, 1}, {2, 2, 1}};
constexpr int kPredefinedCount = int(sizeof(kPredefined) / sizeof(kPredefined[0]));
}  // namespace

KFbxAxisConvention::KFbxAxisConvention(int predefined) {
  const Codes& codes = kPredefined[predefined >= 0 && predefined < kPredefinedCount ? predefined : 3];
  Build(codes.up, codes.front, codes.coordinateSystem);
}

bool KFbxAxisConvention::Build(int up, int front, int coordinateSystem) {
  const int upIndex = std::abs(up) - 1;
  const int frontIndex = std::abs(front) - 1;
  if (upIndex < 0 || upIndex > 2 || frontIndex < 0 || frontIndex > 1) return false;
  // The two remaining axes in ascending order. With up Y they are X and Z, so front code 2 picks Z
  // and leaves X as the coordinate axis.
  int left[2];
  for (int axis = 0, n = 0; axis < 3; ++axis)
    if (axis != upIndex) left[n++] = axis;
  upAxis = upIndex;
  upSign = up >= 0 ? 1 : -1;
  frontAxis = left[frontIndex];
  coordAxis = left[1 - frontIndex];
  frontSign = front >= 0 ? 1 : -1;
  // The distance is 1 or 2, so s1 is -1 for neighbouring axes and 1 for X with Z. Up Y and front Z
  // give d = -1, s1 = -1 and s2 = -1, hence a coordinate sign of 1 when right-handed.
  const int d = upAxis - frontAxis;
  const int s1 = std::abs(d) - 1.5 < 0 ? -1 : 1;
  const int s2 = d >= 0 ? 1 : -1;
  const int s3 = coordinateSystem == 0 ? 1 : -1;
  coordSign = upSign * frontSign * s1 * s2 * s3;
  return true;
}

bool KFbxAxisConvention::operator==(const KFbxAxisConvention& o) const {
  return upAxis == o.upAxis && upSign == o.upSign && frontAxis == o.frontAxis && frontSign == o.frontSign &&
         coordAxis == o.coordAxis && coordSign == o.coordSign;
}

int KFbxAxisConvention::GetUpVector(int& sign) const {
  sign = upSign;
  return upAxis == 0 ? 1 : upAxis == 2 ? 3 : 2;
}

int KFbxAxisConvention::GetFrontVector(int& sign) const {
  sign = frontSign;
  if (frontAxis == 0) return 1;
  if (frontAxis == 1) return upAxis != 0 ? 2 : 1;
  return 2;
}

void KFbxAxisConvention::SplitAxisCode(int code, int& index, bool& negative) {
  index = std::abs(code) - 1;
  negative = code < 0;
}
