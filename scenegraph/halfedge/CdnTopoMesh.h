// CdnTopoMesh: owner of the records of one half-edge mesh, kept in four
// ordered lists (creation order; an index is a position in its list and
// changes when records are deleted). Lookups, selection propagation between
// faces, edges and vertices, deletion with its cascades, and copying.
//
// Marking: a traversal takes a fresh value (the mesh's `stamp` plus one, or
// the incremented `stamp`); a deletion pass relies on the caller having
// incremented `stamp` first. A record whose stamp equals the mesh's counts as
// handled in the current pass; a vertex so marked is kept by deletions.
#pragma once

#include "scenegraph/halfedge/CdnTopoRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CdnTopoMesh {
public:
  CdnTopoMesh();
  virtual ~CdnTopoMesh();
  CdnTopoMesh(const CdnTopoMesh&) = delete;
  // Rebuilds this mesh as a copy of the source with new records (the source's
  // UV list is rebuilt on the way).
  CdnTopoMesh& operator=(CdnTopoMesh& source);

  // Frees every listed record; the lists keep the dangling pointers until
  // ClearLists, so the two always go together.
  void DeleteAll();
  void ClearLists();

  // Null for -1 or an index out of range.
  CdnVertex* GetVertex(int index) const;
  CdnEdge* GetEdge(int index) const;
  CdnFace* GetFace(int index) const;
  int IndexOfVertex(const CdnVertex* vertex) const;
  int IndexOfEdge(const CdnEdge* edge) const;
  int IndexOfFace(const CdnFace* face) const;

  void GetSelectedVertices(std::vector<CdnVertex*>& out) const;
  void GetSelectedEdges(std::vector<CdnEdge*>& out) const;
  void GetSelectedFaces(std::vector<CdnFace*>& out) const;
  // Each vertex (edge) of the faces once, in list order.
  void GetVerticesOfFaces(const std::vector<CdnFace*>& faces, std::vector<CdnVertex*>& out);
  void GetEdgesOfFaces(const std::vector<CdnFace*>& faces, std::vector<CdnEdge*>& out);
  void GetFacesOfOwner(std::int32_t owner, std::vector<CdnFace*>& out) const;

  // List maintenance; nothing is freed. True when the record was listed.
  bool RemoveVertex(CdnVertex* vertex);
  bool RemoveEdge(CdnEdge* edge);
  bool RemoveFace(CdnFace* face);
  bool RemoveUV(CdnUV* uv);
  void AddEdgeToList(CdnEdge* edge) { edges.push_back(edge); }
  // The UVs some half-edge uses, once each, in vertex order; listed records
  // no half-edge uses any more are freed.
  void RebuildUVList();

  void SelectFace(int index, std::uint8_t flag);
  void SelectEdge(int index, std::uint8_t flag);
  void ClearSelection();
  void ResetStamps();

  // Deletion, each within a pass (see above); true when something was deleted.
  bool DeleteFace(CdnFace* face);
  bool DeleteEdge(CdnEdge* edge);
  bool DeleteVertex(CdnVertex* vertex);
  // The same deletions for many records in one pass over the lists: each list
  // is compacted once at the end, keeping its order, and freed records are
  // released afterwards. Returns how many of the given records were deleted.
  int DeleteFaces(const std::vector<CdnFace*>& faces);
  int DeleteEdges(const std::vector<CdnEdge*>& list);
  int DeleteVertices(const std::vector<CdnVertex*>& list);

  std::int32_t stamp = -1;
  std::vector<CdnVertex*> vertices;
  std::vector<CdnEdge*> edges;
  std::vector<CdnFace*> faces;
  std::vector<CdnUV*> uvs;

private:
  struct Batch;
  template <class F> int InBatch(F&& deleteEach);
  void FreeVertex(CdnVertex* vertex);
  void FreeEdge(CdnEdge* edge);
  void FreeFace(CdnFace* face);
  // Takes a face-less edge out of the list and the vertices' lists and frees
  // it; ends left without edges go too unless marked.
  void DropBareEdge(CdnEdge* edge);
  bool DeleteEdgeInner(CdnEdge* edge);

  std::unique_ptr<Batch> m_batch;
};

}  // namespace scenegraph
}  // namespace zp
