// CdnCreateMissingUVsAction: gives every corner of the faces that has no
// texture-coordinate record a new one (0, 0, 0), appended to the mesh's
// record list; undo takes them away again. Corners are kept as (face index,
// vertex index), valid while the mesh is edited in undo order.
#pragma once

#include "framework/CdnAction.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CdnFace;
class CdnHalfEdge;
class CdnTopoMesh;
class CsgMesh;
}  // namespace scenegraph
inline namespace kernels {

class CdnCreateMissingUVsAction : public CdnAction {
public:
  CdnCreateMissingUVsAction(CsgMesh* mesh, const std::vector<CdnFace*>& faces);
  // True when some corner had no record.
  bool HasMissing() const { return !m_corners.empty(); }
  void Execute() override;
  void Undo() override;
  void Redo() override { Execute(); }

private:
  // Calls f(mesh, corner) for every recorded corner that exists; faces
  // where f answers true get their corner copies rebuilt.
  template <class F> void ForEachCorner(F&& f);

  CsgMesh* m_mesh;
  std::vector<std::pair<std::int32_t, std::int32_t>> m_corners;
};

}  // namespace kernels
}  // namespace zp
