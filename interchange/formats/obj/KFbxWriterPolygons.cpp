/*
 * Splits a polygon into triangles given as corner numbers, so a caller can look up any per-corner
 * data with them. The triangulator's result is accepted only with the expected count, and each
 * triangle is then turned to match the polygon's winding. Both functions clear out first, so
 * nothing from an earlier polygon remains.
 */
#include "interchange/formats/obj/KFbxWriterPolygons.h"

#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"

#include <utility>

void KFbxFanPolygon(int size, std::vector<int>& out) {
  out.clear();
  // Five corners give (0,1,2), (0,2,3), (0,3,4); fewer than three give nothing.
  for (int k = 1; k + 1 < size; ++k) {
    out.push_back(0);
    out.push_back(k);
    out.push_back(k + 1);
  }
}

void KFbxTriangulatePolygon(const std::vector<KFbxVector4>& corners, std::vector<int>& out) {
  const int size = int(corners.size());
  out.clear();
  if (size <= 3) {
    KFbxFanPolygon(size, out);
    return;
  }
  KFbxTess::KFbxTypedArray points(&KFbxTess::kTypedArrayVec3);
  KFbxTess::KFbxTypedArray indices(&KFbxTess::kTypedArrayInt32);
  KFbxTess::KFbxTypedArray lengths(&KFbxTess::kTypedArrayInt32);
  KFbxTess::KFbxTypedArray triangles(&KFbxTess::kTypedArrayInt32);
  for (int k = 0; k < size; ++k) {
    const KFbxTess::KFbxGeoVec3 p(corners[size_t(k)][0], corners[size_t(k)][1], corners[size_t(k)][2]);
    points.PushBack(&p);
    const int32_t index = k;
    indices.PushBack(&index);
  }
  // One closed contour: the first index again at its end.
  const int32_t first = 0, length = size + 1;
  // A square is passed as 0, 1, 2, 3, 0 with length 5.
  indices.PushBack(&first);
  lengths.PushBack(&length);
  // Six corners must come back as 12 indices; any other count goes to the fan below.
  if (KFbxTess::KFbxPolygonTriangulator::TriangulatePlanarPolygon(points, indices, lengths, triangles) &&
      triangles.Count() == 3 * (size - 2)) {
    // Newell normal of the polygon; triangles keep its winding.
    double normal[3] = {0, 0, 0};
    for (int k = 0; k < size; ++k) {
      const KFbxVector4& p = corners[size_t(k)];
      const KFbxVector4& q = corners[size_t((k + 1) % size)];
      normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
      normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
      normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    for (int t = 0; t + 2 < triangles.Count(); t += 3) {
      int a = triangles.Get<int32_t>(t), b = triangles.Get<int32_t>(t + 1), c = triangles.Get<int32_t>(t + 2);
      const KFbxVector4 &pa = corners[size_t(a)], &pb = corners[size_t(b)], &pc = corners[size_t(c)];
      const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
      const double v[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
      // Only the sign matters, so neither normal is scaled. For the square (0,0), (1,0), (1,1),
      // (0,1) the polygon normal's z is 2; triangle (0,2,1) has z -1, so dot is -2 and the swap
      // gives (0,1,2).
      const double dot = (u[1] * v[2] - u[2] * v[1]) * normal[0] + (u[2] * v[0] - u[0] * v[2]) * normal[1] +
                         (u[0] * v[1] - u[1] * v[0]) * normal[2];
      if (dot < 0) std::swap(b, c);
      out.insert(out.end(), {a, b, c});
    }
    return;
  }
  KFbxFanPolygon(size, out);
}
