/*
 * Keeps a half-edge mesh's lists, links, selection and marks consistent through lookup, selection,
 * deletion and copying. Queries and the UV rebuild take a fresh stamp and mark the records they
 * meet, while a deletion reads the stamp its caller has already advanced. Deletions unlink
 * half-edges first, then drop edges left without a face and vertices left without half-edges.
 * While m_batch is set, the Remove and Free helpers queue their work, and InBatch compacts the
 * lists and frees the records at the end.
 */
#include "scenegraph/halfedge/CdnTopoMesh.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zp {
inline namespace scenegraph {

// Deferred list removals and frees of one deletion batch.
struct CdnTopoMesh::Batch {
  // Collects removals from one list in hash sets, so each costs constant time on average instead
  // of a search and a shift. The list itself is untouched until Compact.
  template <class T> struct Removals {
    std::unordered_set<const T*> members;  // the list's records, filled at the first removal
    std::unordered_set<const T*> removed;
    bool built = false;

    // True once per listed record; a repeat gives false, which DeleteVertex relies on to free a
    // vertex once. Records appended to the list after the first removal are unknown to members.
    bool Remove(const std::vector<T*>& list, const T* record) {
      if (!built) {
        members.reserve(list.size());
        members.insert(list.begin(), list.end());
        built = true;
      }
      return members.count(record) && removed.insert(record).second;
    }
    void Compact(std::vector<T*>& list) const {
      if (!removed.empty()) std::erase_if(list, [this](const T* record) { return removed.count(record) != 0; });
    }
  };

  Removals<CdnVertex> vertices;
  Removals<CdnEdge> edges;
  Removals<CdnFace> faces;
  // Unlinked records that stay readable until the batch ends, because the caller's list may still
  // name them.
  std::vector<CdnVertex*> freeVertices;
  std::vector<CdnEdge*> freeEdges;
  std::vector<CdnFace*> freeFaces;
};

namespace {

template <class T> bool RemoveFirst(std::vector<T*>& list, const T* record) {
  auto it = std::find(list.begin(), list.end(), record);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

template <class T> int IndexIn(const std::vector<T*>& list, const T* record) {
  auto it = std::find(list.begin(), list.end(), record);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

template <class T> T* At(const std::vector<T*>& list, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[index] : nullptr;
}

}  // namespace

CdnTopoMesh::CdnTopoMesh() = default;

CdnTopoMesh::~CdnTopoMesh() {
  DeleteAll();
  ClearLists();
}

// Faces go first, so edges and vertices still exist while Clear runs.
void CdnTopoMesh::DeleteAll() {
  for (CdnFace* face : faces) {
    face->Clear();
    delete face;
  }
  for (CdnEdge* edge : edges)
    delete edge;
  for (CdnVertex* vertex : vertices)
    delete vertex;
  for (CdnUV* uv : uvs)
    delete uv;
}

void CdnTopoMesh::ClearLists() {
  vertices.clear();
  edges.clear();
  faces.clear();
  uvs.clear();
}

CdnVertex* CdnTopoMesh::GetVertex(int index) const { return At(vertices, index); }
CdnEdge* CdnTopoMesh::GetEdge(int index) const { return At(edges, index); }
CdnFace* CdnTopoMesh::GetFace(int index) const { return At(faces, index); }
int CdnTopoMesh::IndexOfVertex(const CdnVertex* vertex) const { return IndexIn(vertices, vertex); }
int CdnTopoMesh::IndexOfEdge(const CdnEdge* edge) const { return IndexIn(edges, edge); }
int CdnTopoMesh::IndexOfFace(const CdnFace* face) const { return IndexIn(faces, face); }

void CdnTopoMesh::GetSelectedVertices(std::vector<CdnVertex*>& out) const {
  for (CdnVertex* v : vertices)
    if (v->selected) out.push_back(v);
}

void CdnTopoMesh::GetSelectedEdges(std::vector<CdnEdge*>& out) const {
  for (CdnEdge* e : edges)
    if (e->selected) out.push_back(e);
}

void CdnTopoMesh::GetSelectedFaces(std::vector<CdnFace*>& out) const {
  for (CdnFace* f : faces)
    if (f->selected) out.push_back(f);
}

// Marks the corners, then scans the mesh's own list, which drops repeats: two quads sharing an
// edge have eight corners but add six vertices. The cost follows the size of the whole mesh, and
// results are appended to out.
void CdnTopoMesh::GetVerticesOfFaces(const std::vector<CdnFace*>& list, std::vector<CdnVertex*>& out) {
  ++stamp;
  std::vector<CdnVertex*> corners;
  for (CdnFace* f : list) {
    corners.clear();
    f->CollectVertices(corners);
    for (CdnVertex* v : corners)
      v->stamp = stamp;
  }
  for (CdnVertex* v : vertices)
    if (v->stamp == stamp) out.push_back(v);
}

void CdnTopoMesh::GetEdgesOfFaces(const std::vector<CdnFace*>& list, std::vector<CdnEdge*>& out) {
  ++stamp;
  std::vector<CdnEdge*> sides;
  for (CdnFace* f : list) {
    sides.clear();
    f->CollectEdges(sides);
    for (CdnEdge* e : sides)
      e->stamp = stamp;
  }
  for (CdnEdge* e : edges)
    if (e->stamp == stamp) out.push_back(e);
}

void CdnTopoMesh::GetFacesOfOwner(std::int32_t owner, std::vector<CdnFace*>& out) const {
  for (CdnFace* f : faces)
    if (f->owner == owner) out.push_back(f);
}

bool CdnTopoMesh::RemoveVertex(CdnVertex* vertex) {
  return m_batch ? m_batch->vertices.Remove(vertices, vertex) : RemoveFirst(vertices, vertex);
}

bool CdnTopoMesh::RemoveEdge(CdnEdge* edge) {
  return m_batch ? m_batch->edges.Remove(edges, edge) : RemoveFirst(edges, edge);
}

bool CdnTopoMesh::RemoveFace(CdnFace* face) {
  return m_batch ? m_batch->faces.Remove(faces, face) : RemoveFirst(faces, face);
}

bool CdnTopoMesh::RemoveUV(CdnUV* uv) {
  RemoveFirst(uvs, uv);
  return true;
}

// Lists each UV at its first use by a half-edge of a listed vertex. UVs hung on half-edges without
// being listed, as MakeFaceOverVertices does, enter the list here.
void CdnTopoMesh::RebuildUVList() {
  ++stamp;
  std::vector<CdnUV*> previous;
  previous.swap(uvs);
  for (CdnVertex* v : vertices)
    for (CdnHalfEdge* h : v->halfEdges)
      if (h->uv && h->uv->stamp != stamp) {
        h->uv->stamp = stamp;
        uvs.push_back(h->uv);
      }
  // The mesh owns what its list held: records no half-edge uses any more
  // would otherwise be lost.
  std::vector<CdnUV*> unused;
  for (CdnUV* uv : previous)
    if (uv->stamp != stamp) {
      // The mark keeps a record that stood twice in the old list from being freed twice, and
      // deleting in a second loop keeps the stamp test from reading freed memory.
      uv->stamp = stamp;
      unused.push_back(uv);
    }
  for (CdnUV* uv : unused)
    delete uv;
}

// Deselecting leaves what neighbours still hold: an edge stays selected if the face across it is,
// a corner if an edge at it is. With just two adjacent quads selected, deselecting one keeps the
// shared edge and its two ends and clears its other three edges and two corners. Edges are settled
// before corners because the corner test reads their flags.
void CdnTopoMesh::SelectFace(int index, std::uint8_t flag) {
  CdnFace* face = GetFace(index);
  if (!face) return;
  face->selected = flag;
  std::vector<CdnEdge*> sides;
  face->CollectEdges(sides);
  for (CdnEdge* e : sides) {
    if (flag) {
      e->selected = 1;
    } else {
      CdnFace* other = e->GetOtherFace(face);
      if (!(other && other->selected)) e->selected = 0;
    }
  }
  std::vector<CdnVertex*> corners;
  face->CollectVertices(corners);
  std::vector<CdnEdge*> around;
  for (CdnVertex* v : corners) {
    if (flag) {
      v->selected = flag;
      continue;
    }
    v->selected = 0;
    around.clear();
    v->GetEdgesAround(around);
    if (std::any_of(around.begin(), around.end(), [](const CdnEdge* e) { return e->selected != 0; })) v->selected = 1;
  }
}

// Faces keep their flags. Clearing an edge spares an end where another selected edge meets: with
// A-B and B-C selected, clearing A-B deselects A but not B.
void CdnTopoMesh::SelectEdge(int index, std::uint8_t flag) {
  CdnEdge* edge = GetEdge(index);
  if (!edge) return;
  edge->selected = flag;
  CdnVertex* ends[2] = {nullptr, nullptr};
  edge->GetVertices(ends[0], ends[1]);
  std::vector<CdnEdge*> around;
  for (CdnVertex* v : ends) {
    if (flag) {
      v->selected = flag;
      continue;
    }
    v->selected = 0;
    around.clear();
    v->GetEdgesAround(around);
    for (const CdnEdge* e : around)
      if (e != edge && e->selected) v->selected = 1;
  }
}

void CdnTopoMesh::ClearSelection() {
  for (CdnFace* f : faces)
    f->selected = 0;
  for (CdnEdge* e : edges)
    e->selected = 0;
  for (CdnVertex* v : vertices)
    v->selected = 0;
  for (CdnUV* uv : uvs)
    uv->selected = 0;
}

// Afterwards each listed record carries the mesh's own stamp and so counts as handled; deletions
// refuse it until the caller increments stamp.
void CdnTopoMesh::ResetStamps() {
  for (CdnFace* f : faces)
    f->stamp = 0;
  for (CdnEdge* e : edges)
    e->stamp = 0;
  for (CdnVertex* v : vertices)
    v->stamp = 0;
  for (CdnUV* uv : uvs)
    uv->stamp = 0;
  stamp = 0;
}

void CdnTopoMesh::FreeVertex(CdnVertex* vertex) {
  if (m_batch)
    m_batch->freeVertices.push_back(vertex);
  else
    delete vertex;
}

void CdnTopoMesh::FreeEdge(CdnEdge* edge) {
  if (m_batch)
    m_batch->freeEdges.push_back(edge);
  else
    delete edge;
}

void CdnTopoMesh::FreeFace(CdnFace* face) {
  face->Clear();
  if (m_batch)
    m_batch->freeFaces.push_back(face);
  else
    delete face;
}

// Deleting one of two lone quads that share an edge removes three edges and two vertices; the
// shared edge stays, with a faceless half on this side. A repeat within the pass returns false. A
// corner carrying the current stamp is kept, which is how DeleteVertex holds on to its vertex.
bool CdnTopoMesh::DeleteFace(CdnFace* face) {
  if (!face || !face->firstHalfEdge || face->stamp == stamp) return false;
  face->stamp = stamp;
  std::vector<CdnVertex*> corners;
  std::vector<CdnHalfEdge*> sides;
  face->CollectVertices(corners);
  face->CollectHalfEdges(sides);
  for (CdnHalfEdge* h : sides) {
    h->face = nullptr;
    h->next = nullptr;
    h->prev = nullptr;
    CdnHalfEdge* twin = h->twin;
    // Since h->face is already cleared, an edge with both halves in this face survives its first
    // half and is freed at its second.
    if (!twin->face) {
      CdnEdge* edge = h->edge;
      RemoveEdge(edge);
      h->vertex->RemoveHalfEdge(h);
      twin->vertex->RemoveHalfEdge(twin);
      FreeEdge(edge);
    }
  }
  if (!RemoveFace(face)) return false;
  for (CdnVertex* v : corners)
    if (v->halfEdges.empty() && v->stamp != stamp) {
      RemoveVertex(v);
      FreeVertex(v);
    }
  FreeFace(face);
  return true;
}

bool CdnTopoMesh::DeleteEdge(CdnEdge* edge) { return DeleteEdgeInner(edge); }

// Takes the faces on both sides with the edge, then calls itself for neighbouring edges left
// without a face. For the edge between two lone quads, both faces, the six outer edges and all six
// vertices go. The recursion is one level deep, as those edges have no face left to unlink.
bool CdnTopoMesh::DeleteEdgeInner(CdnEdge* edge) {
  if (!edge || !edge->halfEdge || edge->stamp == stamp) return false;
  edge->stamp = stamp;
  RemoveEdge(edge);
  CdnHalfEdge* halves[2] = {edge->halfEdge, edge->halfEdge->twin};
  std::vector<CdnHalfEdge*> cycle;
  for (CdnHalfEdge* half : halves) {
    // Read anew on each turn: if both halves lie in one face, unlinking it for the first half also
    // clears the second.
    CdnFace* face = half->face;
    if (!face) continue;
    RemoveFace(face);
    cycle.clear();
    face->CollectHalfEdges(cycle);
    for (CdnHalfEdge* h : cycle) {
      h->face = nullptr;
      h->next = nullptr;
      h->prev = nullptr;
      if (!h->twin->face && h->edge != edge) DeleteEdgeInner(h->edge);
    }
    FreeFace(face);
  }
  // The edge's own halves stay in their vertices' lists until here, so the recursive calls find
  // both ends in use and do not free them.
  CdnVertex* ends[2] = {halves[0]->vertex, halves[1]->vertex};
  halves[0]->vertex->RemoveHalfEdge(halves[0]);
  halves[1]->vertex->RemoveHalfEdge(halves[1]);
  for (CdnVertex* v : ends)
    if (v->halfEdges.empty() && v->stamp != stamp) {
      RemoveVertex(v);
      FreeVertex(v);
    }
  FreeEdge(edge);
  return true;
}

void CdnTopoMesh::DropBareEdge(CdnEdge* edge) {
  CdnHalfEdge* halves[2] = {edge->halfEdge, edge->halfEdge->twin};
  CdnVertex* ends[2] = {halves[0]->vertex, halves[1]->vertex};
  RemoveEdge(edge);
  ends[0]->RemoveHalfEdge(halves[0]);
  ends[1]->RemoveHalfEdge(halves[1]);
  for (CdnVertex* v : ends)
    if (v->halfEdges.empty() && v->stamp != stamp) {
      RemoveVertex(v);
      FreeVertex(v);
    }
  FreeEdge(edge);
}

// The stamp set here makes DeleteFace and DropBareEdge keep this vertex when its last half-edge
// goes, so the loop below can go on reading it.
bool CdnTopoMesh::DeleteVertex(CdnVertex* vertex) {
  if (!vertex || vertex->stamp == stamp) return false;
  vertex->stamp = stamp;
  if (!vertex->halfEdges.empty()) {
    std::vector<CdnFace*> around;
    vertex->GetFaces(around);
    for (CdnFace* f : around)
      DeleteFace(f);
    // Edges without faces (lines, leftovers of failed face additions) would
    // otherwise keep pointing at the freed vertex.
    while (!vertex->halfEdges.empty())
      DropBareEdge(vertex->halfEdges.front()->edge);
  }
  // In a batch the vertex may already be gone as a leftover: deleting both ends of a lone edge A-B
  // drops B along with A. RemoveVertex then gives false and B is not queued twice, yet it still
  // counts as deleted.
  if (RemoveVertex(vertex)) FreeVertex(vertex);
  return true;
}

template <class F> int CdnTopoMesh::InBatch(F&& deleteEach) {
  // A nested batch joins the outer one.
  if (m_batch) return deleteEach();
  m_batch = std::make_unique<Batch>();
  const int count = deleteEach();
  // The move empties m_batch, so later calls remove and free at once again. The lists drop their
  // pointers before the records are deleted.
  std::unique_ptr<Batch> batch = std::move(m_batch);
  batch->vertices.Compact(vertices);
  batch->edges.Compact(edges);
  batch->faces.Compact(faces);
  for (CdnFace* f : batch->freeFaces)
    delete f;
  for (CdnEdge* e : batch->freeEdges)
    delete e;
  for (CdnVertex* v : batch->freeVertices)
    delete v;
  return count;
}

// Needs a freshly incremented stamp. A face named twice counts once: the second call reads the
// stamp on a record the batch has kept allocated.
int CdnTopoMesh::DeleteFaces(const std::vector<CdnFace*>& list) {
  return InBatch([&] {
    int count = 0;
    for (CdnFace* f : list)
      count += DeleteFace(f) ? 1 : 0;
    return count;
  });
}

int CdnTopoMesh::DeleteEdges(const std::vector<CdnEdge*>& list) {
  return InBatch([&] {
    int count = 0;
    for (CdnEdge* e : list)
      count += DeleteEdge(e) ? 1 : 0;
    return count;
  });
}

int CdnTopoMesh::DeleteVertices(const std::vector<CdnVertex*>& list) {
  return InBatch([&] {
    int count = 0;
    for (CdnVertex* v : list)
      count += DeleteVertex(v) ? 1 : 0;
    return count;
  });
}

// Builds in order of dependence: vertices, UVs, edges over the new vertices, faces over the new
// edges, with maps from source record to copy carrying the links. Self-assignment returns early
// because DeleteAll would free the source.
CdnTopoMesh& CdnTopoMesh::operator=(CdnTopoMesh& source) {
  if (&source == this) return *this;
  DeleteAll();
  ClearLists();
  vertices.reserve(source.vertices.size() + 1);
  edges.reserve(source.edges.size() + 1);
  faces.reserve(source.faces.size() + 1);
  uvs.reserve(source.uvs.size() + 1);

  std::unordered_map<const CdnVertex*, CdnVertex*> vertexMap;
  vertexMap.reserve(source.vertices.size());
  for (const CdnVertex* v : source.vertices) {
    CdnVertex* copy = new CdnVertex(v->x, v->y, v->z);
    copy->selected = v->selected;
    vertices.push_back(copy);
    vertexMap[v] = copy;
  }

  // Gets the UVs in use into source.uvs so that mapUV finds their copies. This writes stamps and
  // may free unused UVs in the source.
  source.RebuildUVList();
  std::unordered_map<const CdnUV*, CdnUV*> uvMap;
  uvMap.reserve(source.uvs.size());
  for (const CdnUV* uv : source.uvs) {
    CdnUV* copy = new CdnUV(uv->value);
    uvs.push_back(copy);
    uvMap[uv] = copy;
  }
  auto mapUV = [&](const CdnUV* uv) -> CdnUV* {
    auto it = uvMap.find(uv);
    return it == uvMap.end() ? nullptr : it->second;
  };

  std::unordered_map<const CdnEdge*, CdnEdge*> edgeMap;
  edgeMap.reserve(source.edges.size());
  for (const CdnEdge* e : source.edges) {
    CdnVertex *a = nullptr, *b = nullptr;
    e->GetVertices(a, b);
    auto ia = vertexMap.find(a), ib = vertexMap.find(b);
    if (ia == vertexMap.end() || ib == vertexMap.end()) continue;
    CdnEdge* copy = new CdnEdge(ia->second, ib->second);
    copy->sharp = e->sharp;
    copy->selected = e->selected;
    // Copying half by half relies on CdnEdge(a, b) orienting its halfEdge like the source's when a
    // and b come from GetVertices.
    if (e->halfEdge->uv) copy->halfEdge->uv = mapUV(e->halfEdge->uv);
    if (e->halfEdge->twin->uv) copy->halfEdge->twin->uv = mapUV(e->halfEdge->twin->uv);
    edges.push_back(copy);
    edgeMap[e] = copy;
  }

  std::vector<CdnEdge*> sides;
  for (const CdnFace* f : source.faces) {
    sides.clear();
    f->CollectEdges(sides);
    for (CdnEdge*& e : sides)
      e = edgeMap[e];
    CdnFace* copy = new CdnFace(sides);
    copy->selected = f->selected;
    copy->owner = f->owner;
    copy->RebuildCornerUVs();
    faces.push_back(copy);
  }
  stamp = source.stamp;
  return *this;
}

}  // namespace scenegraph
}  // namespace zp
