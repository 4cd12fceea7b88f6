// CsgManip: the base of the manipulators tools place among the scene's
// entities. The scene binds them to its manipulator material, draws the
// visible ones in its manipulator pass (after everything else, over the
// scene) and picks them alone with pick kind 1; kind 8 leaves them out.
#pragma once

#include "scenegraph/nodes/CsgTransformed.h"

namespace zp {
inline namespace scenegraph {

class CsgManip : public CsgTransformed {
public:
  // Hidden manipulators are neither drawn nor picked.
  virtual bool IsVisible() const { return true; }
};

}  // namespace scenegraph
}  // namespace zp
