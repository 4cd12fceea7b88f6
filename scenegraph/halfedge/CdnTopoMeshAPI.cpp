/*
 * Adds vertices, edges and faces to a mesh and builds grids, boxes and cubes from them. Faces
 * given by corners go through MakeFaceOverVertices, which gets each side from MakeEdge and gives
 * up when a side is taken. The shape builders place their vertices first and hand edges straight
 * to the face; in the grid and the box, FindOrAddEdge lets neighbouring quads share sides. New
 * records are appended to what the mesh already holds.
 */
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace zp {
inline namespace scenegraph {

CdnVertex* CdnTopoMeshAPI::AddVertex(double x, double y, double z) {
  CdnVertex* v = new CdnVertex(x, y, z);
  mesh->vertices.push_back(v);
  m_listedVertices.insert(v);
  return v;
}

// Null means the side towards b already has a face. The search is skipped when either vertex has
// no half-edges, since no edge can join them yet. Bare vertices that AddVertex did not list are
// listed here and noted for the undo.
CdnEdge* CdnTopoMeshAPI::MakeEdge(CdnVertex* a, CdnVertex* b) {
  if (!a->halfEdges.empty() && !b->halfEdges.empty()) {
    if (CdnEdge* edge = FindEdge(a, b)) return edge->GetHalfEdgeAt(b)->face ? nullptr : edge;
  } else {
    for (CdnVertex* v : {a, b})
      if (v->halfEdges.empty() && !m_listedVertices.count(v)) {
        mesh->vertices.push_back(v);
        addedVertices.push_back(v);
      }
  }
  CdnEdge* edge = new CdnEdge(a, b);
  mesh->edges.push_back(edge);
  return edge;
}

CdnFace* CdnTopoMeshAPI::MakeFace(const std::vector<CdnVertex*>& vertices, const std::vector<CdnUV*>& uvs) {
  if (uvs.size() < vertices.size()) return nullptr;
  return MakeFaceOverVertices(vertices, &uvs);
}

CdnFace* CdnTopoMeshAPI::MakeFace(const std::vector<CdnVertex*>& vertices) {
  // The undo takes everything in addedVertices off the mesh, so entries from an earlier call must
  // go first.
  addedVertices.clear();
  return MakeFaceOverVertices(vertices, nullptr);
}

CdnFace* CdnTopoMeshAPI::MakeFaceOverVertices(const std::vector<CdnVertex*>& vertices, const std::vector<CdnUV*>* uvs) {
  const std::size_t n = vertices.size();
  // One or two corners cannot be wired, and a repeated corner would put two
  // half-edges of one face on the same vertex pair.
  if (n < 3) return nullptr;
  for (std::size_t i = 0; i < n; ++i)
    if (!vertices[i] || std::find(vertices.begin() + i + 1, vertices.end(), vertices[i]) != vertices.end())
      return nullptr;

  const std::size_t edgesBefore = mesh->edges.size();
  std::vector<CdnEdge*> sides;
  sides.reserve(n);
  bool failed = false;
  // The modulo closes the loop: corners A, B, C give A-B, B-C and, at i = 3 with 3 % 3 = 0, C-A.
  for (std::size_t i = 1; i <= n && !failed; ++i) {
    CdnEdge* edge = MakeEdge(vertices[i - 1], vertices[i % n]);
    if (!edge)
      failed = true;
    else
      sides.push_back(edge);
  }
  if (failed) {
    if (!uvs) {
      // Undo this call's additions; edges that existed before stay as they were.
      std::vector<CdnEdge*> created(mesh->edges.begin() + static_cast<std::ptrdiff_t>(edgesBefore), mesh->edges.end());
      // MakeEdge appends, so this call's edges are the tail: with 10 edges before and 2 made,
      // entries 10 and 11 go. Their halves leave the vertices' lists before the delete, or those
      // lists would dangle. Added vertices are unlisted but not freed.
      mesh->edges.resize(edgesBefore);
      for (CdnEdge* edge : created) {
        CdnHalfEdge* h = edge->halfEdge;
        h->vertex->RemoveHalfEdge(h);
        h->twin->vertex->RemoveHalfEdge(h->twin);
        delete edge;
      }
      for (CdnVertex* v : addedVertices)
        mesh->RemoveVertex(v);
      addedVertices.clear();
    }
    return nullptr;
  }
  if (FindFaceOfEdges(sides)) return nullptr;
  CdnFace* face = new CdnFace(sides);
  mesh->faces.push_back(face);
  if (uvs) {
    // Each UV goes on the half-edge ending at its corner: for A, B, C, UV 0 lands on C-A, 1 on A-B
    // and 2 on B-C.
    CdnHalfEdge* h = face->firstHalfEdge->prev;  // ends at P0
    for (std::size_t i = 0; i < n; ++i, h = h->next)
      h->uv = (*uvs)[i];
    face->RebuildCornerUVs();
  }
  return face;
}

CdnFace* CdnTopoMeshAPI::MakeFace(const std::vector<CdnEdge*>& edges) {
  if (edges.size() < 3 || FindFaceOfEdges(edges)) return nullptr;
  CdnFace* face = new CdnFace(edges);
  mesh->faces.push_back(face);
  return face;
}

// Unlike MakeEdge, this neither checks for a taken side nor lists vertices, so both ends should
// already be in the mesh.
CdnEdge* CdnTopoMeshAPI::FindOrAddEdge(CdnVertex* a, CdnVertex* b) {
  if (CdnEdge* edge = FindEdge(a, b)) return edge;
  CdnEdge* edge = new CdnEdge(a, b);
  mesh->AddEdgeToList(edge);
  return edge;
}

// ---------------------------------------------------------------------------
// CdnTopoMeshCreator

bool CdnTopoMeshCreator::CreateGrid(float size, int columns, int rows) {
  if (columns < 1 || rows < 1) return false;
  const double s = size;
  // Size 2 with 2 columns and 1 row gives x = -1, 0, 1 and y = 1, -1; stride is 3, so at(1, 1) is
  // lattice[4].
  const int stride = columns + 1;
  std::vector<CdnVertex*> lattice;
  lattice.reserve(static_cast<std::size_t>(stride) * (rows + 1));
  mesh->vertices.reserve(mesh->vertices.size() + lattice.capacity());
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c)
      lattice.push_back(AddVertex(c * s / columns - s / 2, s / 2 - r * s / rows, 0.0));
  auto at = [&](int c, int r) { return lattice[static_cast<std::size_t>(r) * stride + c]; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      CdnVertex *q1 = at(c, r), *q2 = at(c + 1, r), *q3 = at(c + 1, r + 1), *q4 = at(c, r + 1);
      MakeFace(std::vector<CdnEdge*>{FindOrAddEdge(q1, q2), FindOrAddEdge(q1, q4), FindOrAddEdge(q4, q3),
                                     FindOrAddEdge(q3, q2)});
    }
  return true;
}

// Makes surface points only, shared where sides meet: a 2 by 2 by 2 box gets 26 vertices and 24
// quads, without the centre point (1, 1, 1).
bool CdnTopoMeshCreator::CreateBox(float size, int a, int b, int c) {
  if (a < 1 || b < 1 || c < 1) return false;
  const double s = size;
  std::unordered_map<std::int64_t, CdnVertex*> lattice;
  // Unique while j is at most b and k at most c: with b = c = 2, (1, 2, 0) gives (1 * 3 + 2) * 3 +
  // 0 = 15.
  auto key = [&](int i, int j, int k) { return (static_cast<std::int64_t>(i) * (b + 1) + j) * (c + 1) + k; };
  auto make = [&](int i, int j, int k) {
    auto [it, inserted] = lattice.try_emplace(key(i, j, k), nullptr);
    if (inserted) it->second = AddVertex(i * s / a - s / 2, s / 2 - j * s / b, s / 2 - k * s / c);
  };
  for (int j = 0; j <= b; ++j)
    for (int i = 0; i <= a; ++i) {
      make(i, j, 0);
      make(i, j, c);
    }
  for (int k = 0; k <= c; ++k)
    for (int i = 0; i <= a; ++i) {
      make(i, 0, k);
      make(i, b, k);
    }
  for (int k = 0; k <= c; ++k)
    for (int j = 0; j <= b; ++j) {
      make(0, j, k);
      make(a, j, k);
    }
  auto V = [&](int i, int j, int k) { return lattice.at(key(i, j, k)); };
  // One quad from four corners p0..p3: edges p0-p1, p1-p2, p2-p3, p3-p0.
  auto quad = [&](CdnVertex* p0, CdnVertex* p1, CdnVertex* p2, CdnVertex* p3) {
    MakeFace(std::vector<CdnEdge*>{FindOrAddEdge(p0, p1), FindOrAddEdge(p1, p2), FindOrAddEdge(p2, p3),
                                   FindOrAddEdge(p3, p0)});
  };
  // Opposite sides run their corners in opposite directions, so each quad is counterclockwise seen
  // from outside; k = 0 lies at z = +s/2.
  for (int j = 0; j < b; ++j)
    for (int i = 0; i < a; ++i) {
      quad(V(i + 1, j, 0), V(i, j, 0), V(i, j + 1, 0), V(i + 1, j + 1, 0));
      quad(V(i, j, c), V(i + 1, j, c), V(i + 1, j + 1, c), V(i, j + 1, c));
    }
  for (int i = 0; i < a; ++i)
    for (int k = 0; k < c; ++k) {
      quad(V(i + 1, b, k), V(i, b, k), V(i, b, k + 1), V(i + 1, b, k + 1));
      quad(V(i, 0, k), V(i + 1, 0, k), V(i + 1, 0, k + 1), V(i, 0, k + 1));
    }
  for (int j = 0; j < b; ++j)
    for (int k = 0; k < c; ++k) {
      quad(V(a, j, k + 1), V(a, j, k), V(a, j + 1, k), V(a, j + 1, k + 1));
      quad(V(0, j, k), V(0, j, k + 1), V(0, j + 1, k + 1), V(0, j + 1, k));
    }
  return true;
}

// The second argument is the extent along z, the third along y. With all vertices new, edges need
// no search.
bool CdnTopoMeshCreator::CreateCube(float sizeX, float sizeZ, float sizeY) {
  const double x = sizeX / 2.0, y = sizeY / 2.0, z = sizeZ / 2.0;
  CdnVertex* v[8] = {AddVertex(-x, -y, -z), AddVertex(-x, y, -z), AddVertex(x, y, -z), AddVertex(x, -y, -z),
                     AddVertex(-x, -y, z),  AddVertex(-x, y, z),  AddVertex(x, y, z),  AddVertex(x, -y, z)};
  static constexpr int kEnds[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                       {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  CdnEdge* e[12];
  for (int i = 0; i < 12; ++i) {
    e[i] = new CdnEdge(v[kEnds[i][0]], v[kEnds[i][1]]);
    e[i]->sharp = 1;
    mesh->AddEdgeToList(e[i]);
  }
  // Each edge number stands in exactly two rows, one per side it borders. Row {3, 11, 7, 8} joins
  // 3-0, 3-7, 7-4 and 0-4, the side at -y.
  static constexpr int kSides[6][4] = {{0, 1, 2, 3},  {3, 11, 7, 8},  {7, 6, 5, 4},
                                       {1, 9, 5, 10}, {2, 10, 6, 11}, {0, 8, 4, 9}};
  for (const auto& side : kSides)
    mesh->faces.push_back(new CdnFace({e[side[0]], e[side[1]], e[side[2]], e[side[3]]}));
  return true;
}

}  // namespace scenegraph
}  // namespace zp
