// Building half-edge meshes. CdnTopoMeshAPI adds vertices, edges and faces
// while keeping the record invariants: a new face reuses an existing edge
// when the edge's side in the face's direction is free, and is refused when
// that side is taken or the face already exists. CdnTopoMeshCreator generates
// grids, subdivided boxes and cubes. Both are made on the stack over a mesh
// for one job; the mesh is not owned.
#pragma once

#include "scenegraph/halfedge/CdnTopoMesh.h"

#include <unordered_set>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CdnTopoMeshAPI {
public:
  explicit CdnTopoMeshAPI(CdnTopoMesh* mesh) : mesh(mesh) {}
  virtual ~CdnTopoMeshAPI() = default;

  CdnVertex* AddVertex(double x, double y, double z);
  CdnVertex* AddVertex(const CdnTopoVect& position) { return AddVertex(position.x, position.y, position.z); }

  // The edge the side running from a to b of a new face can use, created
  // when missing; null when that side already carries a face. Vertices without
  // half-edges are taken to be new and are appended to the mesh, except those
  // this object's AddVertex listed already.
  CdnEdge* MakeEdge(CdnVertex* a, CdnVertex* b);
  // A face over the vertices in that order (cycle P0 -> P1 -> ... -> P0, first
  // half-edge from P0 to P1), each corner Pi getting uvs[i] (null allowed).
  // Null when a side is taken or the polygon exists already; what was added
  // before the failure stays. Null, adding nothing, for fewer than three
  // vertices, a repeated vertex, or fewer uvs than vertices.
  CdnFace* MakeFace(const std::vector<CdnVertex*>& vertices, const std::vector<CdnUV*>& uvs);
  // The same without texture coordinates; a failure undoes this call's
  // additions (new edges are freed, new vertices leave the list and stay with
  // the caller).
  CdnFace* MakeFace(const std::vector<CdnVertex*>& vertices);
  // A face over edges in cycle order; null when one face already lies on all
  // of them, or for fewer than three edges.
  CdnFace* MakeFace(const std::vector<CdnEdge*>& edges);

  CdnTopoMesh* GetMesh() const { return mesh; }

protected:
  CdnFace* MakeFaceOverVertices(const std::vector<CdnVertex*>& vertices, const std::vector<CdnUV*>* uvs);
  CdnEdge* FindOrAddEdge(CdnVertex* a, CdnVertex* b);

  CdnTopoMesh* mesh;
  std::vector<CdnVertex*> addedVertices;

private:
  // The vertices AddVertex put into the list: a face over them must not list
  // them a second time, nor take them out when it fails.
  std::unordered_set<const CdnVertex*> m_listedVertices;
};

class CdnTopoMeshCreator : public CdnTopoMeshAPI {
public:
  using CdnTopoMeshAPI::CdnTopoMeshAPI;
  ~CdnTopoMeshCreator() override = default;

  // Each adds to the mesh (nothing is cleared). The grid and box refuse
  // division counts below 1 (false, nothing added).
  // Square of side size in z = 0, centred, columns x rows quads facing +z.
  bool CreateGrid(float size, int columns, int rows);
  // Cube of side size, centred, its sides grids of outward quads.
  bool CreateBox(float size, int divisionsX, int divisionsY, int divisionsZ);
  // Eight vertices, twelve sharp edges, six outward faces; sizeZ sizes z and
  // sizeY sizes y.
  bool CreateCube(float sizeX, float sizeZ, float sizeY);
};

}  // namespace scenegraph
}  // namespace zp
