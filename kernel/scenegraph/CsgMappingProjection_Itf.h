// CsgMappingProjection_Itf: the texture projection that follows a change of
// a primitive's mesh properties (items 15000001 to 15000006). The mapping
// kernel above implements it; the application kernel installs it on the
// scene-graph kernel. Without one the kernel says so once when such an item
// changes, and the mesh keeps no texture coordinates of its own.
#pragma once

namespace zp {
inline namespace database {
class CdnEntity;
}  // namespace database
inline namespace scenegraph_kernel {

class CsgKernelScene_Itf;

class CsgMappingProjection_Itf {
public:
  virtual ~CsgMappingProjection_Itf() = default;
  // Projects the mesh (not owned) of the scene into a new mapping group,
  // inside the caller's open undo group. A null mesh does nothing.
  virtual void ProjectAfterMeshChange(CsgKernelScene_Itf* scene, CdnEntity* mesh) = 0;
};

}  // namespace scenegraph_kernel
}  // namespace zp
