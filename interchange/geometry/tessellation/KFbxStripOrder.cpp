/*
 * Stateless geometry helpers that work only on their arguments. A polygon's corner list is cut
 * into triangles by index alone, Euler angles and camera placements become row-order matrices and
 * come back again, and a rectangle is scaled and placed inside another. The camera functions build
 * on the rest: placing a camera normalises and crosses axes and then multiplies in the roll, while
 * reading one back takes the roll from the Euler decomposition.
 */
#include "interchange/geometry/tessellation/KFbxStripOrder.h"

#include <cmath>
#include <cstring>

namespace KFbxTess {

namespace {
constexpr double kStripDegToRad = 0.017453292519943295;
constexpr double kStripRadToDeg = 57.29577951308232;

void StripCross(double out[3], const double a[3], const double b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

// Starts with 0 1 2, then adds triangles in turn at the low and the high end of the corners left.
// For n = 5 this gives 0 1 2, 2 3 0, 0 3 4, the 9 indices counted in total. Fewer than three
// corners write nothing.
int StripTriangleOrder(int* out, int n) {
  if (n < 3) return 0;
  const int total = 3 * (n - 2);
  int written = 0;
  auto add = [&](int a, int b, int c) {
    out[written++] = a;
    out[written++] = b;
    out[written++] = c;
  };
  add(0, 1, 2);
  int lo = 0, hi = n - 1, mid = 2, next = 3;
  while (next <= hi && written < total) {
    add(mid, next, lo);
    // With an even n the last triangle is the first half of a pass: n = 4 stops here after 0 1 2,
    // 2 3 0.
    if (written >= total) break;
    add(lo, next, hi);
    mid = next;
    lo = hi;
    ++next;
    --hi;
  }
  return written;
}

void NormalizeArray(double* out, const double* in, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i)
    sum += in[i] * in[i];
  if (sum == 0.0) return;
  const double length = std::sqrt(sum);
  for (int i = 0; i < n; ++i)
    out[i] = in[i] / length;
}

void EulerToMatrix(double m[16], double x, double y, double z) {
  const double sx = std::sin(x * kStripDegToRad), cx = std::cos(x * kStripDegToRad);
  const double sy = std::sin(y * kStripDegToRad), cy = std::cos(y * kStripDegToRad);
  const double sz = std::sin(z * kStripDegToRad), cz = std::cos(z * kStripDegToRad);
  const double values[16] = {cz * cy,
                             sz * cy,
                             -sy,
                             0,
                             sy * sx * cz - sz * cx,
                             sz * sy * sx + cx * cz,
                             sx * cy,
                             0,
                             cz * sy * cx + sz * sx,
                             sz * sy * cx - sx * cz,
                             cx * cy,
                             0,
                             0,
                             0,
                             0,
                             1};
  std::memcpy(m, values, sizeof(values));
}

void MatrixToEuler(double angles[3], const double m[16]) {
  // m[2] is minus the sine of y. Close to 90 degrees either way, x and z turn about the same axis
  // and only their sum or difference can be read, so z becomes 0 and x takes the whole turn. The
  // limit is met within about 0.08 degrees of the pole.
  if (m[2] >= 0.999999) {
    angles[0] = std::atan2(-m[9], -m[8]);
    angles[1] = -90.0 * kStripDegToRad;
    angles[2] = 0.0;
  } else if (m[2] <= -0.999999) {
    angles[0] = std::atan2(m[4], m[5]);
    angles[1] = 90.0 * kStripDegToRad;
    angles[2] = 0.0;
  } else {
    angles[0] = std::atan2(m[6], m[10]);
    angles[1] = -std::asin(m[2]);
    angles[2] = std::atan2(m[1], m[0]);
  }
  for (int i = 0; i < 3; ++i)
    angles[i] *= kStripRadToDeg;
}

void MultiplyRotations(double out[16], const double a[16], const double b[16]) {
  // Summed in a local array, so out may be the same array as a or b.
  double r[16] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        r[4 * i + j] += b[4 * i + k] * a[4 * k + j];
  r[15] = 1.0;
  std::memcpy(out, r, sizeof(r));
}

void CameraToMatrix(double out[16], const double position[3], const double interest[3], double roll,
                    const double up[3]) {
  double x[3] = {interest[0] - position[0], interest[1] - position[1], interest[2] - position[2]};
  NormalizeArray(x, x, 3);
  double z[3];
  // up only has to be not parallel to the view direction; it need not be perpendicular, because y
  // is rebuilt from z and x and is then already of unit length.
  StripCross(z, x, up);
  NormalizeArray(z, z, 3);
  double y[3];
  StripCross(y, z, x);
  double frame[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1};
  double r[16];
  EulerToMatrix(r, roll, 0, 0);
  // The product is r x frame, so the roll turns about the camera's own x axis before the frame
  // carries it into place.
  MultiplyRotations(out, frame, r);
  out[12] = position[0];
  out[13] = position[1];
  out[14] = position[2];
}

void CameraFromMatrix(double interest[3], double& roll, double position[3], const double m[16]) {
  for (int i = 0; i < 3; ++i) {
    position[i] = m[12 + i];
    // The matrix holds no viewing distance, so the interest is put one length of row 0 ahead of
    // the position.
    interest[i] = position[i] + m[i];
  }
  double angles[3];
  MatrixToEuler(angles, m);
  roll = angles[0];
}

void FitRectangle(double width, double height, double x, double y, double targetWidth, double targetHeight, bool centre,
                  bool resize, bool keepRatio, bool fill, double& outX, double& outY, double& outWidth,
                  double& outHeight) {
  outWidth = width;
  outHeight = height;
  if (resize && !keepRatio) {
    outWidth = targetWidth;
    outHeight = targetHeight;
  } else if (resize) {
    const double targetRatio = targetWidth / targetHeight, sourceRatio = width / height;
    // Fitting takes the smaller scale, filling the larger. 200 x 100 into 100 x 100 fits as 100 x
    // 50 (s = 0.5) and fills as 200 x 100 (s = 1), which centring starts 50 left of x.
    const bool byWidth = fill ? targetRatio > sourceRatio : targetRatio < sourceRatio;
    const double s = byWidth ? targetWidth / width : targetHeight / height;
    outWidth = width * s;
    outHeight = height * s;
  }
  outX = centre ? x + (targetWidth - outWidth) / 2 : x;
  outY = centre ? y + (targetHeight - outHeight) / 2 : y;
}

}  // namespace KFbxTess
