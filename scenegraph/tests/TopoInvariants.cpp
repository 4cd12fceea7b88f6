/*
 * Reads half-edge meshes for the tests without changing them: it reports broken structure as text,
 * counts pool records, writes OBJ files and lists corner positions. The checker first makes sure
 * that the mesh's lists hold distinct, non-null records, and stops there if they do not. It then
 * goes through edges, vertices, faces and UV records, gathering messages in one stream. Totals
 * carried between these passes reveal half-edges that no single pass would miss on its own.
 */
#include "TopoInvariants.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

using namespace zp;

std::string CheckTopoInvariants(const CdnTopoMesh& mesh) {
  std::ostringstream out;
  auto fail = [&](const std::string& what) { out << what << '\n'; };

  // These sets answer by address whether the mesh lists a record, so a stray pointer can be looked
  // up without being followed.
  std::unordered_set<const CdnVertex*> vertexSet;
  std::unordered_set<const CdnEdge*> edgeSet;
  std::unordered_set<const CdnFace*> faceSet;
  std::unordered_set<const CdnUV*> uvSet;
  for (const CdnVertex* v : mesh.vertices)
    if (!v || !vertexSet.insert(v).second) fail("vertex list holds a null or repeated record");
  for (const CdnEdge* e : mesh.edges)
    if (!e || !edgeSet.insert(e).second) fail("edge list holds a null or repeated record");
  for (const CdnFace* f : mesh.faces)
    if (!f || !faceSet.insert(f).second) fail("face list holds a null or repeated record");
  for (const CdnUV* uv : mesh.uvs)
    if (!uv || !uvSet.insert(uv).second) fail("UV list holds a null or repeated record");
  // The passes below dereference list entries without testing them again, so a null entry has to
  // end the check here.
  if (!out.str().empty()) return out.str();

  // Edges and their halves (1, 2, 5).
  std::size_t faceBoundHalves = 0;
  for (const CdnEdge* e : mesh.edges) {
    const CdnHalfEdge* h = e->halfEdge;
    if (!h || !h->twin) {
      fail("edge without two halves");
      continue;
    }
    const CdnHalfEdge* t = h->twin;
    // The links must agree both ways: the twin of the twin is the half itself, and both halves
    // name the edge being visited.
    if (t == h || t->twin != h || h->edge != e || t->edge != e)
      fail("halves of an edge are not each other's twins on that edge");
    if (!h->vertex || !t->vertex || h->vertex == t->vertex)
      fail("edge whose halves do not end at two vertices");
    else if (!vertexSet.count(h->vertex) || !vertexSet.count(t->vertex))
      fail("edge ends at a vertex the mesh does not list");
    for (const CdnHalfEdge* half : {h, t}) {
      if (!half->face) {
        // A half on the open side of a boundary edge belongs to no cycle, so both of its links
        // must be null.
        if (half->next || half->prev) fail("half-edge without a face keeps cycle links");
        continue;
      }
      ++faceBoundHalves;
      if (!faceSet.count(half->face)) fail("half-edge on a face the mesh does not list");
      if (!half->next || !half->prev || half->next->prev != half || half->prev->next != half)
        fail("broken next/prev links");
      else if (half->next->face != half->face)
        fail("next half-edge on another face");
      else if (half->next->twin->vertex != half->vertex)
        fail("next half-edge does not start where the half-edge ends");
    }
  }

  // Vertex lists (3).
  std::size_t listed = 0;
  for (const CdnVertex* v : mesh.vertices) {
    std::unordered_set<const CdnHalfEdge*> seen;
    for (const CdnHalfEdge* h : v->halfEdges) {
      ++listed;
      if (!seen.insert(h).second) fail("vertex lists a half-edge twice");
      if (h->vertex != v) fail("vertex lists a half-edge that ends elsewhere");
      if (!edgeSet.count(h->edge)) fail("vertex lists a half-edge of an edge the mesh does not list");
    }
    // A vertex without edges must have a null first half-edge; otherwise the first one must be
    // among those just seen.
    if (v->halfEdges.empty() ? v->firstHalfEdge != nullptr : !seen.count(v->firstHalfEdge))
      fail("first half-edge of a vertex is not in its list");
  }
  // Each edge has two halves, each ending at one vertex. With repeats and wrong ends ruled out
  // above, the total shows whether any half is missing from its vertex: two quads sharing an edge
  // have 7 edges and need 14 entries.
  if (listed != 2 * mesh.edges.size()) fail("vertex lists do not hold exactly the half-edges of the edges");

  // Face cycles (4) and corner copies.
  std::size_t cycleHalves = 0;
  for (const CdnFace* f : mesh.faces) {
    if (!f->firstHalfEdge) {
      fail("face without a cycle");
      continue;
    }
    const CdnHalfEdge* h = f->firstHalfEdge;
    std::int32_t count = 0;
    std::vector<CdnTopoVect> uvValues;
    std::unordered_set<const CdnVertex*> corners;
    do {
      if (h->face != f) {
        fail("cycle half-edge points at another face");
        break;
      }
      if (!corners.insert(h->vertex).second) fail("face visits a vertex twice");
      // Corners without a record add nothing, so a quad with one bare corner must have three
      // copies, in cycle order.
      if (h->uv) uvValues.push_back(h->uv->value);
      ++count;
      // The bound in the loop condition stops a cycle that never returns to its start: for a quad
      // the walk ends at a count of 5, which then differs from the side count.
      h = h->next;
    } while (h && h != f->firstHalfEdge && count <= f->sideCount);
    if (h != f->firstHalfEdge || count != f->sideCount)
      fail("face cycle is not closed or its length is not the side count");
    cycleHalves += static_cast<std::size_t>(count);
    if (uvValues.size() != f->cornerUVs.size())
      fail("corner copies do not match the corners' UVs");
    else
      for (std::size_t i = 0; i < uvValues.size(); ++i)
        if (!(uvValues[i] == f->cornerUVs[i])) fail("corner copy differs from its UV");
  }
  // The edge pass counted halves that name a face, this pass those reached by walking the faces. A
  // half that names a face but lies outside its cycle makes the first total larger.
  if (cycleHalves != faceBoundHalves) fail("a half-edge claims a face whose cycle does not hold it");

  // UV records (7): owned by the list and shared only at one vertex.
  std::unordered_map<const CdnUV*, const CdnVertex*> uvVertex;
  for (const CdnEdge* e : mesh.edges)
    for (const CdnHalfEdge* h : {e->halfEdge, e->halfEdge->twin}) {
      if (!h->uv || !h->face) continue;
      if (!uvSet.count(h->uv)) fail("corner uses a UV record the mesh does not list");
      // emplace keeps the vertex stored at the record's first use, so later corners are compared
      // with that one.
      auto [it, inserted] = uvVertex.emplace(h->uv, h->vertex);
      if (!inserted && it->second != h->vertex) fail("UV record shared by corners of different vertices");
    }
  return out.str();
}

// The counts are taken from the pools, not from one mesh, and UV records are not included.
std::size_t LiveTopoRecords() {
  const CdnTopoPoolCounts c = CdnGetTopoPoolCounts();
  return c.vertices + c.halfEdges + c.edges + c.faces;
}

bool WriteTopoObj(const CdnTopoMesh& mesh, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::unordered_map<const CdnVertex*, int> index;
  // OBJ numbers its vertices from 1, in the order in which they are written.
  int next = 1;
  for (const CdnVertex* v : mesh.vertices) {
    index[v] = next++;
    // Seventeen significant digits are enough to read a double back unchanged.
    std::fprintf(file, "v %.17g %.17g %.17g\n", v->x, v->y, v->z);
  }
  std::vector<CdnVertex*> corners;
  for (const CdnFace* f : mesh.faces) {
    corners.clear();
    f->CollectVertices(corners);
    std::fputc('f', file);
    for (const CdnVertex* v : corners)
      std::fprintf(file, " %d", index.at(v));
    std::fputc('\n', file);
  }
  // Buffered output may be written only on closing, so a failure at that point makes the result
  // false.
  return std::fclose(file) == 0;
}

// Positions let faces of two meshes be compared although their vertex records have different
// addresses.
std::vector<CdnTopoVect> CornerPositions(const CdnFace* face) {
  std::vector<CdnVertex*> corners;
  face->CollectVertices(corners);
  std::vector<CdnTopoVect> out;
  for (const CdnVertex* v : corners)
    out.push_back(v->GetPosition());
  return out;
}
