/*
 * Implements the numeric and record helpers used by geometry conversion and surface tessellation.
 * The routines work on the caller's arrays and objects and share no state, so they can be called
 * in any order. The spline part evaluates basis functions on a span supplied by the caller, and
 * the barycentric test is a thin layer over the ray/triangle test, which builds on the small
 * vector functions at the top. Array sizes are mostly the caller's responsibility, since raw
 * pointers carry no length.
 */
#include "interchange/geometry/convert/KFbxGeometrySupport.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/tessellation/KSegmentedBitSet.h"

#include <cstring>
#include <vector>

namespace {

void KgsSubtract(double out[3], const double a[3], const double b[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = a[i] - b[i];
}

// The result must not share storage with a or b, because out[0] is written before a[0] and b[0]
// are read for the last time.
void KgsCross(double out[3], const double a[3], const double b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double KgsDot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int KFbxFindKnotSpan(double x, const double* knots, int i, int a) {
  // Keeps a value on the closing knot in span i instead of moving on. With knots 0, 0, 0, 1, 1, 1,
  // i = 2 and a = 1, both x = 0.5 and x = 1 give 2.
  if (x == knots[i + 1]) return i;
  int index = i + a;
  while (index > 0 && knots[index] > x)
    --index;
  return index;
}

// Each degree splits every value between two neighbouring functions, so the sum stays 1. For n =
// 2, knots 0, 0, 1, 1, span 1 and x = 0.25, w is 0.25 and out becomes 0.25, 0.75. Knots up to
// index span + n - 1 must exist.
void KFbxBSplineBasis(double x, const double* knots, int n, double* out, int span) {
  if (n <= 0) return;
  out[0] = 1.0;
  for (int degree = 1; degree < n; ++degree) {
    out[degree] = 0.0;
    // out[j] belongs to function span - j; its share w stays, 1 - w moves to
    // function span - j - 1 (index j + 1).
    for (int j = degree - 1; j >= 0; --j) {
      const int k = span - j;
      double w = 0.0;
      if (k >= 0) {
        const double interval = knots[k + degree] - knots[k];
        if (interval != 0.0) w = (x - knots[k]) / interval;
      }
      out[j + 1] += (1.0 - w) * out[j];
      out[j] *= w;
    }
  }
}

int KFbxRayTriangleIntersect(const double origin[3], const double direction[3], const double v0[3], const double v1[3],
                             const double v2[3], double& distance, double& u, double& v) {
  double e1[3], e2[3], p[3], s[3], q[3];
  KgsSubtract(e1, v1, v0);
  KgsSubtract(e2, v2, v0);
  KgsCross(p, direction, e2);
  const double det = KgsDot(e1, p);
  // The ray is nearly parallel to the triangle's plane, or the triangle is degenerate. The limit
  // is absolute, so it depends on the lengths of the edges and the direction. Either sign of det
  // passes, so both faces can be hit.
  if (det > -1e-6 && det < 1e-6) return 0;
  KgsSubtract(s, origin, v0);
  u = KgsDot(s, p) / det;
  if (u < 0.0 || u > 1.0) return 0;
  KgsCross(q, s, e1);
  v = KgsDot(direction, q) / det;
  if (v < 0.0 || u + v > 1.0) return 0;
  // Measured in lengths of direction, and set only on a hit, whereas u and v may already have been
  // written on a miss.
  distance = KgsDot(e2, q) / det;
  return 1;
}

bool KFbxTriangleBarycentric(const KFbxVector4& origin, const KFbxVector4& direction, const KFbxVector4& v0,
                             const KFbxVector4& v1, const KFbxVector4& v2, double& w0, double& w2, double& w1) {
  double distance = 0, u = 0, v = 0;
  if (!KFbxRayTriangleIntersect(origin.mData, direction.mData, v0.mData, v1.mData, v2.mData, distance, u, v))
    return false;
  w0 = 1.0 - (u + v);
  w2 = v;
  w1 = u;
  return true;
}

void KFbxTransposeControlPoints(KFbxGeometryBase* geometry, int r, int c) {
  // The product is formed in 64 bits so that large r and c cannot overflow the check.
  if (!geometry || r <= 0 || c <= 0 || int64_t(r) * c > geometry->ControlPointCount()) return;
  KFbxVector4* points = geometry->ControlPointData();
  // Writing in place would overwrite points not yet read, hence the copy. For r = 2 and c = 3 the
  // old points are taken in the order 0, 3, 1, 4, 2, 5.
  const std::vector<KFbxVector4> old(points, points + size_t(r) * size_t(c));
  for (int i = 0; i < c; ++i)
    for (int j = 0; j < r; ++j)
      points[i * r + j] = old[size_t(j) * size_t(c) + size_t(i)];
}

bool KFbxSwapControlPointXY(KFbxNurbsSurface* surface) {
  if (!surface || surface->GetUType() != 2) return false;
  KFbxVector4* points = surface->ControlPointData();
  for (int i = 0; points && i < surface->ControlPointCount(); ++i)
    std::swap(points[i][0], points[i][1]);
  return false;
}

KFbxMesh* KFbxCreateMeshFromGeometry(KFbxKitManager* manager, const KFbxGeometry& source) {
  KFbxMesh* mesh = KFbxMesh::Create(manager, "");
  if (!mesh) return nullptr;
  mesh->CopyLayers(source);
  mesh->AllocateControlPoints(source.ControlPointCount());
  if (source.ControlPointCount() > 0)
    std::memcpy(static_cast<void*>(mesh->ControlPointData()), source.ControlPointData(),
                sizeof(KFbxVector4) * size_t(source.ControlPointCount()));
  mesh->CopyPivot(source);
  return mesh;
}

int KFbxFindInt(int32_t key, int start, const int32_t* values, int count) {
  for (int i = start < 0 ? 0 : start; values && i < count; ++i)
    if (values[i] == key) return i;
  return -1;
}

bool KFbxIntRange::Intersect(const KFbxIntRange& other, KFbxIntRange& out) const {
  // Both ranges are copied first, so out may be one of the two inputs.
  const int32_t a[2] = {start, count}, b[2] = {other.start, other.count};
  int32_t o[2];
  const bool equal = KFbxIntersectRanges(a, b, o);
  out.start = o[0];
  out.count = o[1];
  return equal;
}

KFbxTessRequest& KFbxTessRequest::Init(Callback function, const intptr_t words[12]) {
  callback = function;
  // Null words clear all twelve arguments, so nothing from an earlier use of the record remains.
  for (int i = 0; i < 12; ++i)
    arguments[i] = words ? words[i] : 0;
  result = 0;
  return *this;
}

bool KFbxTessBoolToText(bool flag, KString& text) {
  text += flag ? "1" : "0";
  return true;
}

void KFbxTessBuffer::Release() {
  // A borrowed block is only forgotten, not freed, because it belongs to someone else.
  if (!borrowed) KFbxFree(data);
  data = nullptr;
}
