// A 3D plane a x + b y + c z + d = 0 ((a, b, c) need not be unit length) and a
// 3D line as origin and direction (the direction need not be unit length).
#pragma once

namespace zp {
inline namespace geometry {

struct CdnPlane3D {
  double a = 0, b = 0, c = 0, d = 0;
};

struct CdnLine3D {
  double ox = 0, oy = 0, oz = 0;
  double dx = 0, dy = 0, dz = 0;
};

}  // namespace geometry
}  // namespace zp
