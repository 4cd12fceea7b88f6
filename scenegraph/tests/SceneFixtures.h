// Shared scenes of the scene-graph tests.
#pragma once

#include "scenegraph/nodes/CsgTransformed.h"

#include <vector>

namespace scene_fixtures {

using Vec = zp::CdnVect3<double>;

inline std::vector<Vec> CubeCorners() {
  std::vector<Vec> c;
  // Bits 0, 1 and 2 of k choose the sign of x, y and z: k = 5 gives (1, -1, 1).
  for (int k = 0; k < 8; ++k)
    c.emplace_back((k & 1) ? 1 : -1, (k & 2) ? 1 : -1, (k & 4) ? 1 : -1);
  return c;
}

// Three levels of groups; the cube lies in the leaf.
struct Hierarchy {
  zp::CsgGroup root, middle;
  zp::CsgGroup leaf;
  // The links are pointers to the members themselves, so a Hierarchy has to stay where it was
  // built; a copy's nodes would not be linked to one another.
  Hierarchy() {
    root.AddChild(&middle);
    middle.AddChild(&leaf);
    root.GetTransform().SetRotation({0.3, -0.2, 0.9});
    root.GetTransform().SetScale({2, 1.5, 0.5});
    root.GetTransform().SetTranslation({1, 2, 3});
    middle.GetTransform().SetRotationAxis({0.1, 0.2, 0.3});
    middle.GetTransform().SetRotation({-0.7, 0.4, 0.2});
    middle.GetTransform().SetScalePivotKeepingPosition({0.5, -1, 2});
    middle.GetTransform().SetScale({1.2, 0.8, 1.1});
    middle.GetTransform().SetRotationPivotKeepingPosition({-1, 0.5, 0.25});
    // The rotation changes again after the pivot was placed under the earlier angles. That leaves
    // a compensation which does not follow from the final pivot and rotation, and so has to be
    // stored.
    middle.GetTransform().SetRotation({-0.6, 0.5, 0.1});
    leaf.GetTransform().SetScaleCompensation({0.1, 0.2, -0.3});
    leaf.GetTransform().SetRotationCompensation({0.3, 0.1, 0.2});
    leaf.GetTransform().SetRotation({1.1, 0.2, -0.4});
    leaf.GetTransform().SetTranslation({-2, 0.5, 1});
  }
  std::vector<Vec> WorldCorners() const {
    std::vector<Vec> out;
    for (const Vec& c : CubeCorners())
      out.push_back(leaf.PointToWorld(c));
    return out;
  }
};

}  // namespace scene_fixtures
