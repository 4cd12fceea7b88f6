/*
 * Finds the triangle, side and corner of a compact mesh under a window point, and turns such
 * element indices back into world positions. PickCompactMesh works in two stages: ray tests over
 * all groups choose the nearest triangle in model coordinates, then the sides and corners of that
 * one triangle are measured in pixels. The lookup functions walk the same group order and vertex
 * array, so an index from a hit names the same element as long as the model's data stays
 * unchanged.
 */
#include "toolcore/CfcSnapCompactMesh.h"

#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <cmath>
#include <cstddef>

namespace zp {
inline namespace toolcore {

namespace {

using CompactVec = CdnVect3<double>;

// The caller must have checked the index against vertexCount. Widening to size_t before the
// multiplication keeps a large index from overflowing 32 bits.
CompactVec CompactCorner(const CsgObjModel& model, std::int32_t vertex) {
  const float* v = &model.vertices[std::size_t(vertex) * 3];
  return {v[0], v[1], v[2]};
}

// Ray parameter of the hit with triangle (a, b, c), both faces; negative
// when the ray misses it or meets it behind its origin.
double CompactRayTriangle(const CompactVec& origin, const CompactVec& direction, const CompactVec& a,
                          const CompactVec& b, const CompactVec& c) {
  const CompactVec e1 = b - a, e2 = c - a;
  const CompactVec p = direction.Cross(e2);
  const double det = e1.Dot(p);
  if (std::fabs(det) < 1e-300) return -1;
  const double inv = 1.0 / det;
  const CompactVec s = origin - a;
  // u and v are the weights of b and c at the hit, which is inside while neither is negative and
  // their sum is at most 1. With a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and a ray from (0.25,
  // 0.25, 2) along (0, 0, -1), both are 0.25 and the result is 2.
  const double u = s.Dot(p) * inv;
  if (u < 0 || u > 1) return -1;
  const CompactVec q = s.Cross(e1);
  const double v = direction.Dot(q) * inv;
  if (v < 0 || u + v > 1) return -1;
  return e2.Dot(q) * inv;
}

double CompactPixelDistance(CsgDrawContext* ctx, const CompactVec& world, const CdnVect2<int>& window) {
  const double h[4] = {world.x, world.y, world.z, 1.0};
  const CdnVect2<double> at = ctx->WorldToViewport(h);
  return std::hypot(at.x - window.x, at.y - window.y);
}

// The point of segment [a, b] closest to the line through o along d.
CompactVec CompactSegmentNearLine(const CompactVec& a, const CompactVec& b, const CompactVec& o, const CompactVec& d) {
  const CompactVec u = b - a, w = a - o;
  const double uu = u.Dot(u), ud = u.Dot(d), dd = d.Dot(d), uw = u.Dot(w), dw = d.Dot(w);
  const double denominator = uu * dd - ud * ud;
  // A segment that is parallel to the line or has no length yields s = 0, thus a. Otherwise s is
  // clamped to the segment: for a = (0, 0, 0), b = (4, 0, 0) and a line through (6, 0, 5) along z,
  // s = 1.5 becomes 1 and the result is b.
  double s = denominator > 1e-300 ? (ud * dw - dd * uw) / denominator : 0.0;
  s = s < 0 ? 0 : s > 1 ? 1 : s;
  return a + u * s;
}

}  // namespace

bool CompactMeshTriangle(const CsgCompactMesh& mesh, std::int32_t triangle, CdnVect3<double> corners[3],
                         std::int32_t vertices[3]) {
  if (triangle < 0) return false;
  std::int32_t offset = 0;
  for (const auto& group : mesh.model.groups) {
    // offset counts the triangles of the groups already passed. With groups of 10 and 5 triangles,
    // index 12 is triangle 2 of the second group.
    if (triangle < offset + group->triangleCount) {
      const std::int32_t* t = &group->triangles[std::size_t(triangle - offset) * 3];
      for (int k = 0; k < 3; ++k) {
        if (t[k] < 0 || t[k] >= mesh.model.vertexCount) return false;
        corners[k] = mesh.PointToWorld(CompactCorner(mesh.model, t[k]));
        if (vertices) vertices[k] = t[k];
      }
      return true;
    }
    offset += group->triangleCount;
  }
  return false;
}

bool CompactMeshVertex(const CsgCompactMesh& mesh, std::int32_t vertex, CdnVect3<double>& position) {
  if (vertex < 0 || vertex >= mesh.model.vertexCount) return false;
  position = mesh.PointToWorld(CompactCorner(mesh.model, vertex));
  return true;
}

bool PickCompactMesh(const CsgCompactMesh& mesh, CsgDrawContext* ctx, const CdnVect2<int>& window, int vertexPixels,
                     int edgePixels, CfcCompactMeshHit& hit) {
  hit = CfcCompactMeshHit();
  const CsgObjModel& model = mesh.model;
  if (!ctx || !ctx->GetCamera() || !model.ready || model.vertices.size() < std::size_t(model.vertexCount) * 3)
    return false;
  // The ray in the model's own coordinates: no vertex is transformed, and
  // the order of the hits along the ray is the same as in world space.
  const CsgPickRay ray = ctx->GetPickRay(window);
  const double w = std::fabs(ray.origin[3]) > 1e-300 ? ray.origin[3] : 1.0;
  const CompactVec worldOrigin(ray.origin[0] / w, ray.origin[1] / w, ray.origin[2] / w);
  const CompactVec origin = mesh.PointFromWorld(worldOrigin);
  const CompactVec direction = mesh.DirectionFromWorld(ray.direction);
  double nearest = -1;
  std::int32_t offset = 0;
  const std::int32_t* best = nullptr;
  for (const auto& group : model.groups) {
    for (std::int32_t i = 0; i < group->triangleCount; ++i) {
      const std::int32_t* t = &group->triangles[std::size_t(i) * 3];
      // A triangle with a bad vertex index is skipped but still counted, so the numbering agrees
      // with CompactMeshTriangle.
      if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= model.vertexCount || t[1] >= model.vertexCount ||
          t[2] >= model.vertexCount)
        continue;
      const double s = CompactRayTriangle(origin, direction, CompactCorner(model, t[0]), CompactCorner(model, t[1]),
                                          CompactCorner(model, t[2]));
      if (s > 0 && (nearest < 0 || s < nearest)) {
        nearest = s;
        hit.triangle = offset + i;
        best = t;
      }
    }
    offset += group->triangleCount;
  }
  if (!best) return false;
  hit.facePoint = mesh.PointToWorld(origin + direction * nearest);
  CompactVec corners[3];
  for (int k = 0; k < 3; ++k)
    corners[k] = mesh.PointToWorld(CompactCorner(model, best[k]));
  // Starting at the limit makes it exclusive: with edgePixels 5, a side exactly 5 pixels away does
  // not count. Side 2 of triangle 7 is reported as 23.
  double bestSide = edgePixels;
  for (int k = 0; k < 3; ++k) {
    const CompactVec p = CompactSegmentNearLine(corners[k], corners[(k + 1) % 3], worldOrigin, ray.direction);
    const double d = CompactPixelDistance(ctx, p, window);
    if (d < bestSide) {
      bestSide = d;
      hit.side = 3 * hit.triangle + k;
      hit.sidePoint = p;
    }
  }
  double bestCorner = vertexPixels;
  for (int k = 0; k < 3; ++k) {
    const double d = CompactPixelDistance(ctx, corners[k], window);
    if (d < bestCorner) {
      bestCorner = d;
      hit.corner = best[k];
      hit.cornerPoint = corners[k];
    }
  }
  return true;
}

}  // namespace toolcore
}  // namespace zp
