// The translators' transforms on the framework's row-vector matrix: a point
// is a row vector, and a chain lists its matrices in the order they apply.
#pragma once

#include "framework/CdnMatrix44.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

// The rotation about one axis (0 x, 1 y, 2 z) by an angle in radians.
inline CdnMatrix44 TranslatorAxisRotation(int axis, double a) {
  CdnMatrix44 r;
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.m[i][i] = std::cos(a);
  r.m[i][j] = std::sin(a);
  r.m[j][i] = -std::sin(a);
  r.m[j][j] = std::cos(a);
  return r;
}

// The matrices in the order they apply to a point (the first one first),
// multiplied from the last one back.
inline CdnMatrix44 TranslatorChain(std::initializer_list<CdnMatrix44> matrices) {
  const std::vector<CdnMatrix44> list(matrices);
  CdnMatrix44 r = list.back();
  for (std::size_t k = list.size() - 1; k-- > 0;)
    r = list[k] * r;
  return r;
}

// Rotation about X first, then Y, then Z, about fixed axes (radians).
inline CdnMatrix44 TranslatorEulerRotation(double x, double y, double z) {
  return TranslatorChain({TranslatorAxisRotation(0, x), TranslatorAxisRotation(1, y), TranslatorAxisRotation(2, z)});
}

// The point (x, y, z, 1) through the matrix, without division by w.
inline std::array<double, 3> TranslatorPoint(const CdnMatrix44& m, double x, double y, double z) {
  return m.TransformPoint(std::array<double, 3>{x, y, z});
}
