// CsgMeshPicker: the CPU form of OpenGL selection-mode picking for one node.
// An element hits when any part of it lies inside the pick volume (the view
// frustum narrowed to a window rectangle, the way gluPickMatrix narrows it);
// its depth range is that of the clipped element in window depth (0 near,
// 1 far), as a selection hit record carries it. Polygons facing away are
// culled like GL_CULL_FACE does (counter-clockwise in window coordinates is
// the front).
#pragma once

#include "scenegraph/nodes/CdnMatrix44.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CsgCamera;

struct CsgPickHit {
  std::uint32_t name = 0;
  double minDepth = 0, maxDepth = 0;
};

class CsgMeshPicker {
public:
  using Vec = CdnVect3<double>;

  // rect: left, bottom, right, top window pixels (the pick matrix's centre
  // is the integer midpoint, its size right - left by top - bottom);
  // viewport: x, y, width, height. cullFront culls front faces instead of
  // back ones.
  CsgMeshPicker(const CsgCamera& camera, const CdnMatrix44& nodeWorld, const int rect[4], const int viewport[4],
                bool cullFront = false);

  // A polygon of node-space corners (convex, or one triangle of a
  // tesselation); cull drops it when it faces away.
  bool TestPolygon(const Vec* corners, int count, bool cull, double& minDepth, double& maxDepth) const;
  bool TestSegment(const Vec& a, const Vec& b, double& minDepth, double& maxDepth) const;
  bool TestPoint(const Vec& p, double& depth) const;

  // The selection rule of the draw context: the hit of smallest (largest)
  // minimum depth at selection-buffer precision; the first among equals.
  static const CsgPickHit* ChooseHit(const std::vector<CsgPickHit>& hits, bool nearest);

private:
  void ToClip(const Vec& p, double out[4]) const;
  unsigned OutCode(const double c[4]) const;

  double m[16];           // node -> clip, row vectors
  double x0, x1, y0, y1;  // the pick rectangle in normalised device coordinates
  bool cullFront;
};

}  // namespace scenegraph
}  // namespace zp
