#include "kernel/scenegraph/CsgKernelScene_Itf.h"

#include "scenegraph/halfedge/CdnTopoMeshEditor.h"

namespace zp {
inline namespace scenegraph_kernel {

CsgKernelScene_Itf::~CsgKernelScene_Itf() = default;

void CsgKernelScene_Itf::InvertNormals(CdnEntity* mesh, bool selectedRegions) {
  CdnTopoMesh* topo = GetTopoMesh(mesh);
  if (!topo) return;
  CdnTopoMeshEditor editor(topo);
  if (selectedRegions)
    editor.FlipSelectedRegions();
  else
    editor.FlipAllFaces();
}

}  // namespace scenegraph_kernel
}  // namespace zp
