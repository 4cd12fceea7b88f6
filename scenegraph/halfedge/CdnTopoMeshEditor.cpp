/*
 * Changes texture records, face orientation and face grouping on a mesh that already exists. Welds
 * go through ReplaceUV, which swaps a record around one vertex and notes the old record and the
 * touched faces in a Retired. ReleaseRetired has to end such a job, since until then the faces'
 * cornerUVs copies are stale and replaced records are still allocated. Region work runs on
 * CdnFace::stamp: a start face is marked, a flood spreads the mark through CollectNeighbours, and
 * ResetFaceStamps restores the mesh's value. Stamps are shared by the whole mesh, so two marking
 * jobs must not overlap.
 */
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zp {
inline namespace scenegraph {

namespace {

constexpr int kSetMark = -44;
constexpr int kPartLabelStart = -50;
constexpr double kWeldTolerance = 1e-10;

// Compares axis by axis, limits included, not by distance. The relation does not chain: 0, 0.9e-10
// and 1.8e-10 coincide pairwise as neighbours, but the first and last do not.
bool Coincide(const CdnTopoVect& a, const CdnTopoVect& b) {
  return std::fabs(a.x - b.x) <= kWeldTolerance && std::fabs(a.y - b.y) <= kWeldTolerance &&
         std::fabs(a.z - b.z) <= kWeldTolerance;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stamps and floods

void CdnTopoMeshEditor::FloodStamp(CdnFace* face, int value) {
  // The start face is stamped only if a neighbour leads back to it, so the caller marks it first;
  // an isolated face would otherwise stay unmarked. Faces that already carry the value stop the
  // flood.
  std::vector<CdnFace*> work{face}, neighbours;
  while (!work.empty()) {
    CdnFace* f = work.back();
    work.pop_back();
    neighbours.clear();
    f->CollectNeighbours(neighbours);
    for (CdnFace* n : neighbours)
      if (n->stamp != value) {
        n->stamp = value;
        work.push_back(n);
      }
  }
}

void CdnTopoMeshEditor::FloodReplaceStamp(CdnFace* face, int value, int from) {
  // With equal values a visited face would still match `from` and be queued again without end.
  if (value == from) return;
  std::vector<CdnFace*> work{face}, neighbours;
  while (!work.empty()) {
    CdnFace* f = work.back();
    work.pop_back();
    neighbours.clear();
    f->CollectNeighbours(neighbours);
    for (CdnFace* n : neighbours)
      if (n->stamp == from) {
        n->stamp = value;
        work.push_back(n);
      }
  }
}

void CdnTopoMeshEditor::CollectRegion(CdnFace* start, const std::vector<CdnFace*>& set, std::vector<CdnFace*>& out,
                                      int label, int from) {
  // The flood stamps only faces that still carry `from`, so the start has to get its label here.
  // Scanning the set afterwards puts the result in set order, not flood order.
  start->stamp = label;
  FloodReplaceStamp(start, label, from);
  for (CdnFace* f : set)
    if (f->stamp == label) out.push_back(f);
}

void CdnTopoMeshEditor::ResetFaceStamps(const std::vector<CdnFace*>& faces) {
  for (CdnFace* f : faces)
    f->stamp = mesh->stamp;
}

// ---------------------------------------------------------------------------
// Texture coordinates

void CdnTopoMeshEditor::ReplaceUV(CdnHalfEdge* halfEdge, CdnUV* replacement, Retired& retired) {
  CdnUV* old = halfEdge->uv;
  // Without an old record there is nothing to match other corners against, so only this corner
  // changes.
  if (!old) {
    halfEdge->uv = replacement;
    if (halfEdge->face) retired.faces.push_back(halfEdge->face);
    return;
  }
  // The list holds the half-edges that end at this vertex, one per corner around it. Corners with
  // a different record keep theirs, so a texture seam through the vertex survives.
  for (CdnHalfEdge* h : halfEdge->vertex->halfEdges)
    if (h->uv == old) {
      h->uv = replacement;
      if (h->face) retired.faces.push_back(h->face);
    }
  // Replacing a record by itself must not retire it.
  if (old != replacement) retired.records.insert(old);
}

void CdnTopoMeshEditor::ReleaseRetired(Retired& retired) {
  // A face is noted once per changed corner; removing duplicates rebuilds its copies once.
  std::sort(retired.faces.begin(), retired.faces.end());
  retired.faces.erase(std::unique(retired.faces.begin(), retired.faces.end()), retired.faces.end());
  for (CdnFace* f : retired.faces)
    f->RebuildCornerUVs();
  retired.faces.clear();
  if (retired.records.empty()) return;
  // A record may also serve corners at other vertices (documents can share a
  // texture index between vertices): only records nobody uses are freed.
  for (const CdnVertex* v : mesh->vertices)
    for (const CdnHalfEdge* h : v->halfEdges)
      if (h->uv) retired.records.erase(h->uv);
  if (!retired.records.empty()) {
    // The list entries go before the records are deleted, so the mesh's list never holds a
    // dangling pointer.
    std::erase_if(mesh->uvs, [&](CdnUV* uv) { return retired.records.count(uv) != 0; });
    for (CdnUV* uv : retired.records)
      delete uv;
  }
  retired.records.clear();
}

// The replacement is not added to the mesh's UV list here; MergeFaceUVs lists its welded record
// itself. Each call that retires a record costs a pass over all vertices, which is why the merges
// collect into one Retired instead.
void CdnTopoMeshEditor::ReplaceUV(CdnHalfEdge* halfEdge, CdnUV* replacement) {
  Retired retired;
  ReplaceUV(halfEdge, replacement, retired);
  ReleaseRetired(retired);
}

void CdnTopoMeshEditor::MergeFaceUVs(CdnFace* face, CdnFace* other, Retired& retired) {
  if (face == other) return;
  std::vector<CdnHalfEdge*> first, second;
  face->CollectHalfEdges(first);
  other->CollectHalfEdges(second);
  for (CdnHalfEdge* h1 : first)
    for (CdnHalfEdge* h2 : second) {
      if (h1->vertex != h2->vertex) continue;
      // A corner without a record has nothing to weld.
      if (!h1->uv || !h2->uv || h1->uv == h2->uv || !Coincide(h1->uv->value, h2->uv->value)) continue;
      // The value and selection of the first face's corner win: 0.5 against 0.50000000005 gives
      // 0.5 for both. Two replacements are needed because the corners hold different records, each
      // possibly shared with further corners at the vertex.
      CdnUV* welded = new CdnUV(h1->uv->value);
      welded->selected = h1->uv->selected;
      ReplaceUV(h1, welded, retired);
      ReplaceUV(h2, welded, retired);
      mesh->uvs.push_back(welded);
    }
}

void CdnTopoMeshEditor::MergeFaceUVs(CdnFace* face, CdnFace* other) {
  Retired retired;
  MergeFaceUVs(face, other, retired);
  ReleaseRetired(retired);
}

// Only pairs with both faces in the set are welded, which the mark tests without a search. A pair
// comes up from both sides, but the second time its coinciding corners already share a record and
// are skipped.
int CdnTopoMeshEditor::MergeUVs(const std::vector<CdnFace*>& faces) {
  for (CdnFace* f : faces)
    f->stamp = kSetMark;
  Retired retired;
  std::vector<CdnFace*> neighbours;
  for (CdnFace* f : faces) {
    neighbours.clear();
    f->CollectNeighbours(neighbours);
    for (CdnFace* n : neighbours)
      if (n != f && n->stamp == kSetMark) MergeFaceUVs(f, n, retired);
  }
  ResetFaceStamps(faces);
  ReleaseRetired(retired);
  return 0;
}

int CdnTopoMeshEditor::SplitUVs(const std::vector<CdnFace*>& faces) {
  std::unordered_map<CdnUV*, int> uses;
  std::vector<CdnHalfEdge*> corners;
  // Uses are counted over the whole mesh, not just the given faces, so that sharing with a face
  // outside the set is seen. Records created here are not counted; they serve a single corner and
  // need no split.
  for (CdnFace* f : mesh->faces) {
    corners.clear();
    f->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      if (!h->uv) {
        h->uv = new CdnUV();
        mesh->uvs.push_back(h->uv);
      } else {
        ++uses[h->uv];
      }
    }
  }
  for (CdnFace* f : faces) {
    corners.clear();
    f->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      auto it = uses.find(h->uv);
      // The last remaining user keeps the original, so no record is orphaned. With three corners
      // sharing one record, all in the set, the count runs 3, 2, 1: two corners get copies and the
      // third keeps the original.
      if (it == uses.end() || it->second <= 1) continue;
      --it->second;
      CdnUV* own = new CdnUV(h->uv->value);
      own->selected = h->uv->selected;
      mesh->uvs.push_back(own);
      // This insertion may rehash the map and invalidate `it`, so the count is lowered before it.
      uses[own] = 1;
      h->uv = own;
    }
  }
  for (CdnFace* f : mesh->faces)
    f->RebuildCornerUVs();
  return 0;
}

// ---------------------------------------------------------------------------
// Orientation

int CdnTopoMeshEditor::FlipAllFaces() {
  if (!mesh) return 1;
  // These copies keep the old records reachable while the mesh's lists are refilled. The old
  // records are the source of the rebuild and are deleted only at the end.
  const std::vector<CdnVertex*> oldVertices = mesh->vertices;
  const std::vector<CdnEdge*> oldEdges = mesh->edges;
  const std::vector<CdnFace*> oldFaces = mesh->faces;
  const std::vector<CdnUV*> oldUVs = mesh->uvs;
  mesh->ClearLists();

  std::unordered_map<const CdnVertex*, CdnVertex*> vertexMap;
  for (const CdnVertex* v : oldVertices)
    vertexMap[v] = AddVertex(v->x, v->y, v->z);
  std::unordered_map<const CdnUV*, CdnUV*> uvMap;
  for (const CdnUV* uv : oldUVs) {
    CdnUV* copy = new CdnUV(uv->value);
    mesh->uvs.push_back(copy);
    uvMap[uv] = copy;
  }
  std::unordered_map<const CdnEdge*, CdnEdge*> edgeMap;
  for (const CdnEdge* e : oldEdges) {
    CdnVertex *a = nullptr, *b = nullptr;
    e->GetVertices(a, b);
    // at() throws for an unknown key, so both ends of each edge must be in the vertex list, and
    // likewise each side of a face in the edge list.
    CdnEdge* copy = new CdnEdge(vertexMap.at(a), vertexMap.at(b));
    copy->sharp = e->sharp;
    mesh->AddEdgeToList(copy);
    edgeMap[e] = copy;
  }
  std::vector<CdnEdge*> sides;
  for (const CdnFace* f : oldFaces) {
    sides.clear();
    f->CollectEdges(sides);
    // The same edges in opposite order give the opposite cycle. A face that MakeFace refuses is
    // left out of the result.
    std::reverse(sides.begin(), sides.end());
    for (CdnEdge*& e : sides)
      e = edgeMap.at(e);
    CdnFace* copy = MakeFace(sides);
    if (!copy) continue;
    // Old cycle forward, new cycle backward from two steps before its first
    // half-edge: the pairs end at the same vertex.
    const CdnHalfEdge* oldHalf = f->firstHalfEdge;
    // For a triangle whose old half-edges end at B, C, A, the new first half-edge ends at C and
    // the cycle runs C, B, A. Two steps back from C is B, and going on backward gives C and A,
    // matching the old order.
    CdnHalfEdge* newHalf = copy->firstHalfEdge->prev->prev;
    for (std::int32_t i = 0; i < copy->sideCount; ++i) {
      if (oldHalf->uv) {
        auto it = uvMap.find(oldHalf->uv);
        if (it != uvMap.end()) newHalf->uv = it->second;
      }
      oldHalf = oldHalf->next;
      newHalf = newHalf->prev;
    }
    copy->RebuildCornerUVs();
    copy->owner = f->owner;
  }
  // The old records are referenced by nothing any more.
  for (CdnFace* f : oldFaces)
    delete f;
  for (CdnEdge* e : oldEdges)
    delete e;
  for (CdnVertex* v : oldVertices)
    delete v;
  for (CdnUV* uv : oldUVs)
    delete uv;
  return 0;
}

int CdnTopoMeshEditor::FlipSelectedRegions() {
  if (!mesh) return 1;
  // One above the resting stamp, so no face at rest counts as marked.
  const int mark = mesh->stamp + 1;
  std::vector<CdnFace*> selected;
  mesh->GetSelectedFaces(selected);
  for (CdnFace* f : selected) {
    f->stamp = mark;
    FloodStamp(f, mark);
  }
  std::vector<CdnFace*> region;
  for (CdnFace* f : mesh->faces)
    if (f->stamp == mark) region.push_back(f);
  ResetFaceStamps(mesh->faces);

  struct Before {
    CdnVertex* end;
    CdnHalfEdge *next, *prev;
    CdnUV* uv;
  };
  // The loop below overwrites links its later steps still need, so the face's cycle is read from
  // this snapshot.
  std::unordered_map<const CdnHalfEdge*, Before> before;
  std::vector<CdnVertex*> touched;
  std::unordered_set<const CdnVertex*> seen;
  std::vector<CdnHalfEdge*> cycle;
  for (CdnFace* f : region) {
    cycle.clear();
    f->CollectHalfEdges(cycle);
    before.clear();
    for (CdnHalfEdge* h : cycle) {
      before[h] = {h->vertex, h->next, h->prev, h->uv};
      if (seen.insert(h->vertex).second) touched.push_back(h->vertex);
    }
    // Each half-edge now ends where it used to start, which is where its former predecessor ended,
    // and takes that corner's record along. For A to B to C to A, the half-edge from A to B
    // becomes B to A and is followed by the one now running from A to C.
    for (CdnHalfEdge* h : cycle) {
      const Before& was = before.at(h);
      const Before& wasPrev = before.at(was.prev);
      // A twin with a face belongs to the same region and is turned with that face. A twin without
      // one is visited by no cycle, so it has to be turned here, or both halves would end at the
      // same vertex.
      if (!h->twin->face) h->twin->vertex = was.end;
      h->next = was.prev;
      h->prev = was.next;
      h->vertex = wasPrev.end;
      h->uv = wasPrev.uv;
    }
    f->RebuildCornerUVs();
  }
  // Every edge at a touched vertex still has exactly one half ending there.
  std::vector<CdnHalfEdge*> rebuilt;
  // Reversal moved the halves' ends but not the vertices' lists, which now name the wrong half of
  // each turned edge. The edges at a vertex are unchanged, so picking the right half of each
  // repairs the list.
  for (CdnVertex* v : touched) {
    rebuilt.clear();
    for (CdnHalfEdge* h : v->halfEdges) {
      CdnEdge* e = h->edge;
      rebuilt.push_back(e->halfEdge->vertex == v ? e->halfEdge : e->halfEdge->twin);
    }
    v->halfEdges = rebuilt;
    v->firstHalfEdge = rebuilt.empty() ? nullptr : rebuilt.front();
  }
  mesh->RebuildUVList();
  return 0;
}

bool CdnTopoMeshEditor::GetConnectedFaceSets(const std::vector<CdnFace*>& faces,
                                             std::vector<std::vector<CdnFace*>>& sets) {
  if (!mesh) return true;
  // Positions of each member in the set, so that a part is put in set order
  // from its own faces instead of a pass over the whole set per part.
  std::unordered_map<const CdnFace*, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    faces[i]->stamp = kSetMark;
    // A face listed twice keeps both positions and so appears twice in its part.
    positions[faces[i]].push_back(i);
  }
  int label = kPartLabelStart;
  std::vector<CdnFace*> work, neighbours;
  std::vector<std::size_t> members;
  for (CdnFace* f : faces) {
    // True only for faces that already got a part label, since labels start at -51 and the set
    // mark is -44.
    if (f->stamp < -49) continue;
    --label;
    // CollectRegion (f, faces, part, label, kSetMark), keeping the flooded faces.
    f->stamp = label;
    work.assign(1, f);
    members.clear();
    while (!work.empty()) {
      CdnFace* g = work.back();
      work.pop_back();
      const auto& at = positions[g];
      members.insert(members.end(), at.begin(), at.end());
      neighbours.clear();
      g->CollectNeighbours(neighbours);
      for (CdnFace* n : neighbours)
        if (n->stamp == kSetMark) {
          n->stamp = label;
          work.push_back(n);
        }
    }
    // The flood gathers positions in visiting order; sorting restores set order. Visiting order 2,
    // 0, 5 gives the faces at 0, 2, 5.
    std::sort(members.begin(), members.end());
    std::vector<CdnFace*> part;
    part.reserve(members.size());
    for (std::size_t i : members)
      part.push_back(faces[i]);
    sets.push_back(std::move(part));
  }
  ResetFaceStamps(mesh->faces);
  return true;
}

}  // namespace scenegraph
}  // namespace zp
