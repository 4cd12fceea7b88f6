/*
 * Estimates camera poses and projection matrices from matching rays or image points and world
 * points, and splits a projection into intrinsics and pose. Three solvers cover different inputs:
 * a linear one for six or more points, a closed form for exactly three, and an iteration for four
 * or more. Matrices pass through flat row-major arrays owned by the caller: twelve doubles from
 * the solvers, sixteen for the pose taken from a projection. DecomposeProjection builds on
 * PoseFromProjection, which in turn needs the camera centre and therefore an invertible left 3x3
 * block.
 */
#include "geometry/projective/Resection.h"

#include "geometry/CdnMatrix.h"
#include "geometry/PolyRoots.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/matrix/mthSolvers.h"

#include <cmath>

namespace zp {
inline namespace geometry {

namespace {

using V3 = CdnVect3<double>;

// The length must not be zero, as it is divided by.
V3 Unit(const V3& v) { return v / v.Length(); }

CdnMatrix33 LeftBlock(const double* p) { return {p[0], p[1], p[2], p[4], p[5], p[6], p[8], p[9], p[10]}; }

// Rows: the three axes, each followed by minus its dot product with p1.
void FrameFromThreePoints(const V3& p1, const V3& p2, const V3& p3, CdnMatrix33* r, V3* t) {
  // The points must not be collinear, or the cross product for z vanishes. The resulting transform
  // takes p1 to the origin and p2 onto the positive x axis.
  const V3 x = Unit(p2 - p1);
  const V3 z = Unit((p2 - p1).Cross(p3 - p1));
  const V3 y = Unit(z.Cross(x));
  *r = CdnMatrix33(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
  *t = V3(-x.Dot(p1), -y.Dot(p1), -z.Dot(p1));
}

// [r | t] as twelve row-major doubles.
void WritePose(double* pose, const CdnMatrix33& r, const V3& t) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      pose[4 * row + col] = r(row, col);
    pose[4 * row + 3] = t[row];
  }
}

// N += ((x.x) I3 - x x^T) kron (X~ X~^T).
void AccumulateResectionNormals(double* n, const V3& x, const V3& world) {
  const double xh[4] = {world.x, world.y, world.z, 1.0};
  const double xx = x.Dot(x);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // For y = P X this quadratic form equals the squared length of x cross y, so the normals sum
      // the misalignment of ray and projected point. A ray (0, 0, 1) gives diag(1, 1, 0): depth
      // along the ray is not penalised.
      const double a = (i == j ? xx : 0.0) - x[i] * x[j];
      for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
          n[(4 * i + k) * 12 + 4 * j + l] += a * xh[k] * xh[l];
    }
}

}  // namespace

bool ResectDLT(const std::vector<V3>& rays, const std::vector<V3>& world, double* projection) {
  const std::size_t n = rays.size() < world.size() ? rays.size() : world.size();
  // Each point gives two independent equations and the matrix has eleven unknowns besides scale,
  // so five points are too few.
  if (n <= 5) return false;
  double normals[144] = {};
  for (std::size_t i = 0; i < n; ++i)
    AccumulateResectionNormals(normals, rays[i], world[i]);
  mthMat a = mthMatFromCArray(normals, 12, 12);
  mthVect p = mthVectorAlloc(12, 1);
  // A negative result from the solver counts as failure, and projection is then left untouched.
  const bool solved = a.values && p.values && mthSolveAxEqualsZero(a, &p, 1) >= 0.0;
  if (solved)
    for (int i = 0; i < 12; ++i)
      projection[i] = p.values[i];
  mthMatFree(&a);
  mthVectorFree(&p);
  if (!solved) return false;
  const V3& x0 = world[0];
  double front = 0.0;
  for (int r = 0; r < 3; ++r)
    front += (projection[4 * r] * x0.x + projection[4 * r + 1] * x0.y + projection[4 * r + 2] * x0.z +
              projection[4 * r + 3]) *
             rays[0][r];
  // The homogeneous solution has an arbitrary sign. Flipping all twelve entries makes the first
  // world point project along its ray instead of against it.
  if (front < 0.0)
    for (int i = 0; i < 12; ++i)
      projection[i] = -projection[i];
  // Rejects a nearly singular left block, from which no camera centre could be computed;
  // projection has been written by then.
  return std::fabs(LeftBlock(projection).Determinant()) >= 1e-20;
}

int ResectThreePoints(double* rays, const double* world, double (*poses)[12]) {
  V3 q[3], x[3];
  for (int i = 0; i < 3; ++i) {
    // The unit rays are written back, so the caller's array changes. The cosines below are plain
    // dot products only because of this.
    q[i] = Unit(V3(rays[3 * i], rays[3 * i + 1], rays[3 * i + 2]));
    rays[3 * i] = q[i].x;
    rays[3 * i + 1] = q[i].y;
    rays[3 * i + 2] = q[i].z;
    x[i] = V3(world[3 * i], world[3 * i + 1], world[3 * i + 2]);
  }
  // Side lengths of the world triangle, each named for the opposite point. Points 0 and 2 must
  // differ because b2 is a divisor.
  const double a = (x[1] - x[2]).Length(), b = (x[0] - x[2]).Length(), c = (x[0] - x[1]).Length();
  const double a2 = a * a, b2 = b * b, c2 = c * c;
  const double ca = q[1].Dot(q[2]), cb = q[0].Dot(q[2]), cg = q[0].Dot(q[1]);
  // The distances from the camera to the points are written s1, u * s1 and v * s1. Applying the
  // law of cosines to the three sides and eliminating u and s1 leaves a quartic in v, whose
  // coefficients follow.
  const double k = (a2 - c2) / b2;
  const double a4 = (k - 1) * (k - 1) - 4 * c2 / b2 * ca * ca;
  const double a3 = 4 * (k * (1 - k) * cb - (1 - (a2 + c2) / b2) * ca * cg + 2 * c2 / b2 * ca * ca * cb);
  const double a2c = 2 * (k * k - 1 + 2 * k * k * cb * cb + 2 * (b2 - c2) / b2 * ca * ca -
                          4 * (a2 + c2) / b2 * ca * cb * cg + 2 * (b2 - a2) / b2 * cg * cg);
  const double a1 = 4 * (-k * (1 + k) * cb + 2 * a2 / b2 * cg * cg * cb - (1 - (a2 + c2) / b2) * ca * cg);
  const double a0 = (1 + k) * (1 + k) - 4 * a2 / b2 * cg * cg;
  mth::PolyRoots* roots = mth::SolveQuartic(a4, a3, a2c, a1, a0, true);
  if (!roots) return 0;
  CdnMatrix33 rw;
  V3 tw;
  FrameFromThreePoints(x[0], x[1], x[2], &rw, &tw);
  int count = 0;
  // At most four poses are written, so the caller's array needs room for four.
  for (int i = 0; i < roots->count && count < 4; ++i) {
    const double v = roots->roots[i][0];
    const double u = ((k - 1) * v * v - 2 * k * cb * v + 1 + k) / (2 * (cg - v * ca));
    // Law of cosines for the side between points 0 and 1. With cg = 0, u = 1 and c2 = 2 the
    // distance s1 is 1.
    const double s1 = std::sqrt(c2 / (u * u + 1 - 2 * u * cg));
    CdnMatrix33 rc;
    V3 tc;
    FrameFromThreePoints(q[0] * s1, q[1] * (u * s1), q[2] * (v * s1), &rc, &tc);
    const CdnMatrix33 rct = rc.Transposed();
    // Both frames bring the same triangle into one common position, so going through the world
    // frame and back through the camera frame maps world to camera coordinates.
    const CdnMatrix33 r = rct * rw;
    const V3 t = rct * (tw - tc);
    WritePose(poses[count++], r, t);
  }
  mth::PolyRootsFree(roots);
  return count;
}

bool ResectPOSIT(const std::vector<V3>& image, const std::vector<V3>& world, double* pose) {
  const int n = static_cast<int>(image.size() < world.size() ? image.size() : world.size());
  if (n <= 3) return false;
  mthMat a = mthMatAllocZero(n - 1, 3);
  if (!a.values) return false;
  // Offsets are taken from point 0, which serves as the reference throughout, so the matrix has n
  // - 1 rows.
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < 3; ++j)
      mthMatAt(a, i - 1, j) = world[i][j] - world[0][j];
  mthMat b = MTH_MAT_NIL;
  const int rank = mthPseudoInverse(a, &b, nullptr, nullptr, nullptr);
  mthMatFree(&a);
  // Rank below 2 means the world points coincide or lie on one line, which leaves the rotation
  // undetermined.
  if (rank < 2) {
    mthMatFree(&b);
    return false;
  }
  // Relative depth corrections per point. Starting at zero makes the first pass a scaled
  // orthographic solution; entry 0 stays zero in both vectors, which keeps the swap valid.
  std::vector<double> e(n, 0.0), en(n, 0.0);
  V3 ii, jj, kk;
  double s = 0.0;
  bool ok = true;
  for (int pass = 0; pass < 10; ++pass) {
    V3 bi, bj;
    for (int r = 0; r < 3; ++r)
      for (int i = 1; i < n; ++i) {
        const double coef = mthMatAt(b, r, i - 1);
        bi[r] += coef * (image[i].x * (1 + e[i]) - image[0].x);
        bj[r] += coef * (image[i].y * (1 + e[i]) - image[0].y);
      }
    const double li = bi.Length(), lj = bj.Length();
    // The scale is the inverse depth of the reference point, averaged over both image axes.
    s = (li + lj) / 2;
    if (s == 0.0) {
      ok = false;
      break;
    }
    ii = bi / li;
    jj = bj / lj;
    kk = ii.Cross(jj);
    double change = 0.0;
    for (int i = 1; i < n; ++i) {
      // Depth offset relative to the reference depth: with s = 0.1, a point 2 units further along
      // kk gets 0.2, and its image coordinates are scaled by 1.2 in the next pass.
      en[i] = s * kk.Dot(world[i] - world[0]);
      change += (en[i] - e[i]) * (en[i] - e[i]);
    }
    e.swap(en);
    if (std::sqrt(change) < 1e-10) break;
  }
  mthMatFree(&b);
  if (!ok) return false;
  // The two axes were estimated independently, so jj is rebuilt perpendicular to ii and kk.
  jj = kk.Cross(ii);
  const CdnMatrix33 r(ii.x, ii.y, ii.z, jj.x, jj.y, jj.z, kk.x, kk.y, kk.z);
  const V3 t0 = image[0] / s;
  // For an orthonormal r this equals t0 - r * world[0], so the reference point lands at t0. The
  // image points need z = 1 for t0 to have depth 1 / s.
  const V3 t = -(r * (world[0] - r.Transposed() * t0));
  WritePose(pose, r, t);
  return true;
}

CdnVect3<double> CameraCentreFromProjection(const double* projection) {
  CdnMatrix33 inv;
  LeftBlock(projection).Invert(inv, 0.0);
  return -(inv * V3(projection[3], projection[7], projection[11]));
}

void PoseFromProjection(const double* projection, double* pose) {
  const V3 r2(projection[4], projection[5], projection[6]);
  const V3 r3(projection[8], projection[9], projection[10]);
  const V3 z = Unit(r3);
  // The double cross product is the part of r2 perpendicular to r3, so y and z are orthogonal and
  // x completes a right-handed frame. The first row is not needed for the axes.
  const V3 y = Unit(r3.Cross(r2.Cross(r3)));
  const V3 x = y.Cross(z);
  const V3 c = CameraCentreFromProjection(projection);
  const V3 axes[3] = {x, y, z};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      pose[4 * row + col] = axes[row][col];
    pose[4 * row + 3] = c.Dot(axes[row]);
  }
  pose[12] = pose[13] = pose[14] = 0.0;
  pose[15] = 1.0;
}

void DecomposeProjection(const double* projection, double* intrinsic, double* pose) {
  PoseFromProjection(projection, pose);
  const CdnMatrix33 r(pose[0], pose[1], pose[2], pose[4], pose[5], pose[6], pose[8], pose[9], pose[10]);
  // By the choice of axes this product is upper triangular up to rounding, which is why entries
  // below the diagonal are written as exact zeros. Dividing by k(2, 2) removes the projection's
  // scale.
  const CdnMatrix33 k = LeftBlock(projection) * r.Transposed();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      intrinsic[3 * i + j] = j >= i ? k(i, j) / k(2, 2) : 0.0;
}

int SolvePoseThreePoints(const CdnVect3<double>* rays, const CdnVect3<double>* world, double (*poses)[12]) {
  // Works on copies because ResectThreePoints normalises its rays in place, while the caller's are
  // const.
  double r[9], w[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[3 * i + j] = rays[i][j];
      w[3 * i + j] = world[i][j];
    }
  return ResectThreePoints(r, w, poses);
}

}  // namespace geometry
}  // namespace zp
