// The scene graph's box and, from the framework, its 4x4 matrix.
#pragma once

#include "framework/CdnMatrix44.h"
#include "geometry/CdnVect.h"

namespace zp {
inline namespace scenegraph {

// Axis-aligned box: centre then full sizes. Empty when all three sizes are 0.
struct CdnBox3D {
  double centre[3] = {0, 0, 0};
  double size[3] = {0, 0, 0};

  void Clear() { *this = CdnBox3D(); }
  bool IsEmpty() const { return size[0] == 0 && size[1] == 0 && size[2] == 0; }
  void Set(const CdnVect3<double>& c, double sx, double sy, double sz);
  CdnVect3<double> GetCentre() const { return {centre[0], centre[1], centre[2]}; }
  CdnVect3<double> GetSize() const { return {size[0], size[1], size[2]}; }
  // Union; an empty box takes the other's value, an empty other changes nothing.
  void Extend(const CdnBox3D& box);
  // Grows min and max to the point; an empty box is not special.
  void Extend(const CdnVect3<double>& p);
  // The box of the eight transformed corners.
  CdnBox3D Transformed(const CdnMatrix44& matrix) const;
};

}  // namespace scenegraph
}  // namespace zp
