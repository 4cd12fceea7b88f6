/*
 * Default mesh operations of the scene interface, done on the half-edge mesh that GetTopoMesh
 * returns; a node without one is left unchanged. Cache invalidation stays with the caller.
 */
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

// A null mesh or face returns before any flag changes. Corners without a texture coordinate are
// skipped.
void CsgKernelScene_Itf::SelectMeshFace(CdnEntity* mesh, std::int32_t index, bool on) {
  CdnTopoMesh* topo = GetTopoMesh(mesh);
  CdnFace* face = topo ? topo->GetFace(index) : nullptr;
  if (!face) return;
  topo->SelectFace(index, on ? 1 : 0);
  std::vector<CdnHalfEdge*> corners;
  face->CollectHalfEdges(corners);
  for (CdnHalfEdge* h : corners)
    if (CdnUV* uv = h->GetUV()) uv->SetSelected(on ? 1 : 0);
}

void CsgKernelScene_Itf::ClearMeshSelection(CdnEntity* mesh) {
  if (CdnTopoMesh* topo = GetTopoMesh(mesh)) topo->ClearSelection();
}

}  // namespace scenegraph_kernel
}  // namespace zp
