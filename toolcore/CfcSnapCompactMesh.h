// Snap targets on the computed model (CsgCompactMesh). The model is never
// picked as an object, so the snapping engine finds its elements itself: the
// triangle the pick ray meets first, and on that triangle the side and the
// corner nearest the pointer on screen. Elements are named as the snap
// target's sub-element index: a triangle by its index over all groups in
// queue order, a side by 3 x triangle + k (from corner k to corner k + 1), a
// corner by its index in the model's vertex array. GUI thread only.
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>

namespace zp {
inline namespace scenegraph {
class CsgCompactMesh;
class CsgDrawContext;
}  // namespace scenegraph
inline namespace toolcore {

struct CfcCompactMeshHit {
  std::int32_t triangle = -1;  // -1: the ray meets no triangle
  CdnVect3<double> facePoint{0, 0, 0};
  std::int32_t side = -1;  // -1: no side closer than the edge size
  CdnVect3<double> sidePoint{0, 0, 0};
  std::int32_t corner = -1;  // -1: no corner closer than the vertex size
  CdnVect3<double> cornerPoint{0, 0, 0};
};

// The model's elements under the window point (viewport orientation, rows
// from the bottom), all in world coordinates. A side or corner counts when it
// lies closer to the pointer than edgePixels or vertexPixels on screen.
// False when the ray meets no triangle.
bool PickCompactMesh(const CsgCompactMesh& mesh, CsgDrawContext* ctx, const CdnVect2<int>& window, int vertexPixels,
                     int edgePixels, CfcCompactMeshHit& hit);

// The world corners of a triangle named as above; false when there is none.
bool CompactMeshTriangle(const CsgCompactMesh& mesh, std::int32_t triangle, CdnVect3<double> corners[3],
                         std::int32_t vertices[3] = nullptr);

// The world position of a vertex of the model's vertex array; false when
// there is none.
bool CompactMeshVertex(const CsgCompactMesh& mesh, std::int32_t vertex, CdnVect3<double>& position);

}  // namespace toolcore
}  // namespace zp
