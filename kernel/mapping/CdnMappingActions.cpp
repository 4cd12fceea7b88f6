/*
 * Gives corners without a texture-coordinate record a zero one, as an undoable step. The
 * constructor notes which corners lack one but changes nothing; Execute and Undo then find each
 * corner again through ForEachCorner, which also refreshes the touched faces. The mesh is held by
 * plain pointer, so it must outlive the action; a null mesh makes each step do nothing.
 */
#include "kernel/mapping/CdnMappingActions.h"

#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <set>
#include <unordered_map>

namespace zp {
inline namespace kernels {

CdnCreateMissingUVsAction::CdnCreateMissingUVsAction(CsgMesh* mesh, const std::vector<CdnFace*>& faces) : m_mesh(mesh) {
  if (!mesh) return;
  CdnTopoMesh& topo = mesh->GetTopoMesh();
  // Positions looked up once: the mesh's own index search is linear.
  std::unordered_map<const CdnFace*, std::int32_t> faceIndex;
  std::unordered_map<const CdnVertex*, std::int32_t> vertexIndex;
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* face : faces) {
    corners.clear();
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      if (h->GetUV()) continue;
      // The lookups are built at the first corner that lacks a record, so fully mapped faces cost
      // just the corner walk.
      if (faceIndex.empty()) {
        for (std::size_t i = 0; i < topo.faces.size(); ++i)
          faceIndex.emplace(topo.faces[i], static_cast<std::int32_t>(i));
        for (std::size_t i = 0; i < topo.vertices.size(); ++i)
          vertexIndex.emplace(topo.vertices[i], static_cast<std::int32_t>(i));
      }
      // at() throws for a face or vertex missing from the mesh's lists, so the faces must belong
      // to this mesh.
      m_corners.emplace_back(faceIndex.at(face), vertexIndex.at(h->vertex));
    }
  }
}

template <class F> void CdnCreateMissingUVsAction::ForEachCorner(F&& f) {
  CdnTopoMesh& topo = m_mesh->GetTopoMesh();
  std::set<CdnFace*> touched;
  for (const auto& [faceIndex, vertexIndex] : m_corners) {
    CdnFace* face = topo.GetFace(faceIndex);
    CdnVertex* vertex = topo.GetVertex(vertexIndex);
    if (CdnHalfEdge* h = face && vertex ? face->GetHalfEdgeAt(vertex) : nullptr; h && f(topo, h)) touched.insert(face);
  }
  // The rebuild waits until all corners are done, so a face with several changed corners is
  // rebuilt once.
  for (CdnFace* face : touched)
    face->RebuildCornerUVs();
}

void CdnCreateMissingUVsAction::Execute() {
  if (!m_mesh) return;
  ForEachCorner([](CdnTopoMesh& topo, CdnHalfEdge* h) {
    if (h->GetUV()) return false;
    auto* record = new CdnUV(CdnTopoVect(0, 0, 0));
    topo.uvs.push_back(record);  // the mesh owns its records
    h->SetUV(record);
    return true;
  });
  m_mesh->InvalidateCaches();
}

void CdnCreateMissingUVsAction::Undo() {
  if (!m_mesh) return;
  ForEachCorner([](CdnTopoMesh&, CdnHalfEdge* h) {
    h->SetUV(nullptr);
    return true;
  });
  // Frees the records no corner uses any more.
  m_mesh->GetTopoMesh().RebuildUVList();
  m_mesh->InvalidateCaches();
}

}  // namespace kernels
}  // namespace zp
