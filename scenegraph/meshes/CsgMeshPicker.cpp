/*
 * Tests polygons, segments and points of one node against a pick volume, working in homogeneous
 * clip coordinates on the CPU. The constructor folds node, camera and projection into one matrix
 * and turns the window rectangle into normalised bounds; the tests then read that state without
 * changing it. Each test transforms its corners, rejects or clips them against the same six
 * planes, and reports window depth for what remains. A caller gathers those depths into hits and
 * lets the static chooser pick one.
 */
#include "scenegraph/meshes/CsgMeshPicker.h"

#include "scenegraph/cameras/CsgCamera.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
constexpr int kMaxClipCorners = 64;

// Signed distance of a clip-space point to one side of the pick volume.
inline double PickPlaneValue(const double c[4], int plane, double x0, double x1, double y0, double y1) {
  switch (plane) {
    case 0: return c[0] - x0 * c[3];
    case 1: return x1 * c[3] - c[0];
    case 2: return c[1] - y0 * c[3];
    case 3: return y1 * c[3] - c[1];
    case 4: return c[2] + c[3];
    default: return c[3] - c[2];
  }
}

// Selection-buffer depth: window z as a 32-bit fraction, read back as the
// draw context reads it.
inline float PickBufferDepth(double depth) {
  // Clamping comes first because converting an out-of-range double to an unsigned integer is
  // undefined. The float result makes very close depths compare equal, so it serves for ordering
  // hits, not as a window depth.
  const double clamped = std::min(1.0, std::max(0.0, depth));
  const auto q = static_cast<std::uint32_t>(clamped * 4294967295.0);
  return static_cast<float>(q * 4.656612873077393e-10);
}
}  // namespace

CsgMeshPicker::CsgMeshPicker(const CsgCamera& camera, const CdnMatrix44& nodeWorld, const int rect[4],
                             const int viewport[4], bool cullFront)
    : cullFront(cullFront) {
  const std::array<double, 16> p = camera.GetProjectionMatrix();
  // Row vectors multiply from the left, so the order is node to world, world to eye, then
  // projection; the translation ends up in m[12] to m[14].
  const CdnMatrix44 toEye = nodeWorld * camera.GetWorldInverse();
  const double* e = toEye.Data();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k)
        s += e[i * 4 + k] * p[std::size_t(k * 4 + j)];
      m[i * 4 + j] = s;
    }
  // gluPickMatrix: centre at the integer midpoint, size right - left.
  const int cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  const double w = rect[2] - rect[0], h = rect[3] - rect[1];
  const double xc = 2.0 * (cx - viewport[0]) / viewport[2] - 1, yc = 2.0 * (cy - viewport[1]) / viewport[3] - 1;
  x0 = xc - w / viewport[2];
  x1 = xc + w / viewport[2];
  y0 = yc - h / viewport[3];
  y1 = yc + h / viewport[3];
  // gluPickMatrix leaves the projection alone for an empty rectangle.
  if (w <= 0 || h <= 0) {
    x0 = y0 = -1;
    x1 = y1 = 1;
  }
}

void CsgMeshPicker::ToClip(const Vec& p, double out[4]) const {
  for (int j = 0; j < 4; ++j)
    out[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + m[12 + j];
}

// Bit n is set when the point lies outside plane n, so zero means inside the whole volume.
unsigned CsgMeshPicker::OutCode(const double c[4]) const {
  unsigned code = 0;
  for (int plane = 0; plane < 6; ++plane)
    if (PickPlaneValue(c, plane, x0, x1, y0, y1) < 0) code |= 1u << plane;
  return code;
}

bool CsgMeshPicker::TestPolygon(const Vec* corners, int count, bool cull, double& minDepth, double& maxDepth) const {
  // Clipping a convex polygon adds at most one corner per plane, so 32 corners grow to at most 38
  // and fit the 64-entry buffers.
  if (count < 3 || count > kMaxClipCorners / 2) return false;
  double a[kMaxClipCorners][4], b[kMaxClipCorners][4];
  unsigned all = ~0u, any = 0;
  for (int i = 0; i < count; ++i) {
    ToClip(corners[i], a[i]);
    const unsigned code = OutCode(a[i]);
    all &= code;
    any |= code;
  }
  // A shared bit puts every corner outside the same plane, so nothing can reach the volume. The
  // depth outputs stay unwritten on a false return.
  if (all) return false;
  if (cull) {
    // Orientation in window coordinates from homogeneous corners (a fan of
    // 3x3 determinants of x, y, w), as the rasteriser decides facing.
    double area = 0;
    for (int i = 1; i + 1 < count; ++i) {
      const double* p0 = a[0];
      const double* p1 = a[i];
      const double* p2 = a[i + 1];
      area += p0[0] * (p1[1] * p2[3] - p2[1] * p1[3]) - p1[0] * (p0[1] * p2[3] - p2[1] * p0[3]) +
              p2[0] * (p0[1] * p1[3] - p1[1] * p0[3]);
    }
    const bool front = area > 0;
    // A polygon seen edge-on has zero area and counts as back-facing: it is dropped by default and
    // kept when front faces are culled.
    if (front == cullFront) return false;
  }
  int n = count;
  double(*in)[4] = a;
  double(*out)[4] = b;
  // With no bit set the polygon is wholly inside and goes to the depth step unclipped.
  if (any) {
    for (int plane = 0; plane < 6 && n > 0; ++plane) {
      int k = 0;
      for (int i = 0; i < n; ++i) {
        const double* s = in[i];
        const double* t = in[(i + 1) % n];
        const double ds = PickPlaneValue(s, plane, x0, x1, y0, y1), dt = PickPlaneValue(t, plane, x0, x1, y0, y1);
        if (ds >= 0 && k < kMaxClipCorners) std::copy(s, s + 4, out[k++]);
        if ((ds >= 0) != (dt >= 0) && k < kMaxClipCorners) {
          // The signs differ here, so the divisor is never zero. With ds 3 and dt -1, f is 0.75,
          // three quarters of the way from s to t.
          const double f = ds / (ds - dt);
          for (int c = 0; c < 4; ++c)
            out[k][c] = s[c] + f * (t[c] - s[c]);
          ++k;
        }
      }
      n = k;
      // The output of one plane is the input of the next; after the swap, in always points at the
      // current polygon.
      std::swap(in, out);
    }
    if (n == 0) return false;
  }
  minDepth = DBL_MAX;
  maxDepth = -DBL_MAX;
  for (int i = 0; i < n; ++i) {
    // Maps z/w from -1..1 to 0..1; the guard avoids dividing by a w of zero.
    const double z = in[i][3] != 0 ? (in[i][2] / in[i][3]) * 0.5 + 0.5 : 0.5;
    minDepth = std::min(minDepth, z);
    maxDepth = std::max(maxDepth, z);
  }
  return true;
}

bool CsgMeshPicker::TestSegment(const Vec& a, const Vec& b, double& minDepth, double& maxDepth) const {
  double s[4], t[4];
  ToClip(a, s);
  ToClip(b, t);
  // The part still inside is kept as the range t0 to t1: entering a plane raises t0, leaving one
  // lowers t1. Entering one plane at 0.6 after leaving another at 0.4 empties the range, so the
  // segment misses though neither end test rejected it.
  double t0 = 0, t1 = 1;
  for (int plane = 0; plane < 6; ++plane) {
    const double ds = PickPlaneValue(s, plane, x0, x1, y0, y1), dt = PickPlaneValue(t, plane, x0, x1, y0, y1);
    if (ds < 0 && dt < 0) return false;
    if (ds < 0)
      t0 = std::max(t0, ds / (ds - dt));
    else if (dt < 0)
      t1 = std::min(t1, ds / (ds - dt));
    if (t0 > t1) return false;
  }
  minDepth = DBL_MAX;
  maxDepth = -DBL_MAX;
  for (double f : {t0, t1}) {
    double c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = s[k] + f * (t[k] - s[k]);
    const double z = c[3] != 0 ? (c[2] / c[3]) * 0.5 + 0.5 : 0.5;
    minDepth = std::min(minDepth, z);
    maxDepth = std::max(maxDepth, z);
  }
  return true;
}

bool CsgMeshPicker::TestPoint(const Vec& p, double& depth) const {
  double c[4];
  ToClip(p, c);
  if (OutCode(c)) return false;
  depth = c[3] != 0 ? (c[2] / c[3]) * 0.5 + 0.5 : 0.5;
  return true;
}

const CsgPickHit* CsgMeshPicker::ChooseHit(const std::vector<CsgPickHit>& hits, bool nearest) {
  const CsgPickHit* chosen = nullptr;
  float best = nearest ? FLT_MAX : -FLT_MAX;
  for (const CsgPickHit& hit : hits) {
    const float depth = PickBufferDepth(hit.minDepth);
    // The strict comparison keeps the earlier of equal hits. The result points into the caller's
    // vector, so it lasts only while that vector is unchanged, and is null for an empty one.
    if (nearest ? depth < best : depth > best) {
      best = depth;
      chosen = &hit;
    }
  }
  return chosen;
}

}  // namespace scenegraph
}  // namespace zp
