/*
 * Grows axis-aligned boxes and carries them through a matrix by turning centre and size into a
 * minimum and maximum per axis, working on those, and turning them back.
 */
#include "scenegraph/nodes/CdnMatrix44.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace scenegraph {

void CdnBox3D::Set(const CdnVect3<double>& c, double sx, double sy, double sz) {
  centre[0] = c.x;
  centre[1] = c.y;
  centre[2] = c.z;
  size[0] = sx;
  size[1] = sy;
  size[2] = sz;
}

void CdnBox3D::Extend(const CdnBox3D& box) {
  if (IsEmpty()) {
    *this = box;
    return;
  }
  if (box.IsEmpty()) return;
  // Centre 0, size 2 joined with centre 4, size 2 gives lo = -1 and hi = 5 on that axis, so centre
  // 2, size 6.
  for (int i = 0; i < 3; ++i) {
    const double lo = std::min(centre[i] - size[i] / 2, box.centre[i] - box.size[i] / 2);
    const double hi = std::max(centre[i] + size[i] / 2, box.centre[i] + box.size[i] / 2);
    centre[i] = (lo + hi) / 2;
    size[i] = hi - lo;
  }
}

void CdnBox3D::Extend(const CdnVect3<double>& p) {
  for (int i = 0; i < 3; ++i) {
    const double lo = std::min(centre[i] - size[i] / 2, p[i]);
    const double hi = std::max(centre[i] + size[i] / 2, p[i]);
    centre[i] = (lo + hi) / 2;
    size[i] = hi - lo;
  }
}

CdnBox3D CdnBox3D::Transformed(const CdnMatrix44& matrix) const {
  double lo[3] = {999999, 999999, 999999}, hi[3] = {-999999, -999999, -999999};
  // Bits 0, 1 and 2 of k pick the side on x, y and z: k = 5 is the corner at +x, -y, +z.
  for (int k = 0; k < 8; ++k) {
    const CdnVect3<double> c(centre[0] + ((k & 1) ? 0.5 : -0.5) * size[0], centre[1] + ((k & 2) ? 0.5 : -0.5) * size[1],
                             centre[2] + ((k & 4) ? 0.5 : -0.5) * size[2]);
    const CdnVect3<double> p = matrix.TransformPoint(c);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  CdnBox3D r;
  for (int i = 0; i < 3; ++i) {
    r.centre[i] = (lo[i] + hi[i]) / 2;
    r.size[i] = std::fabs(hi[i] - lo[i]);
  }
  return r;
}

}  // namespace scenegraph
}  // namespace zp
