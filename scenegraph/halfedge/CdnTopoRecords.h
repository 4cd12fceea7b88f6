// Records of the half-edge mesh: vertices, half-edges, edges, faces and
// shared texture-coordinate records, the walks over them and the geometry
// computed from them.
//
// Invariants kept by every mesh operation (CdnTopoMesh, CdnTopoMeshAPI,
// CdnTopoMeshEditor):
//  1. An edge owns two half-edges, twins of each other, both pointing back to it.
//  2. A half-edge ends at its `vertex` and starts at its twin's.
//  3. A vertex's `halfEdges` lists exactly the half-edges ending at it;
//     `firstHalfEdge` is one of them, or null when the list is empty.
//  4. A face's half-edges form one closed cycle through next/prev, all with
//     `face` set to it; each `next` starts where its half-edge ends.
//  5. A half-edge without a face has null face, next and prev.
//  6. Faces run counter-clockwise about their normal; each side of an edge
//     holds at most one face.
//  7. A CdnUV shared by several corners belongs to corners at one vertex.
//
// A half-edge's `uv` is the texture coordinate of its face's corner at the
// half-edge's end vertex. Links are plain and non-owning; the mesh frees every
// record. Vertices, half-edges, edges and faces come from block pools.
#pragma once

#include "geometry/CdnVect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CdnHalfEdge;
class CdnEdge;
class CdnFace;
class CdnUV;

using CdnTopoVect = CdnVect3<double>;

class CdnVertex {
public:
  CdnVertex(double x, double y, double z);
  ~CdnVertex();
  CdnVertex(const CdnVertex&) = delete;
  CdnVertex& operator=(const CdnVertex&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* pointer);

  // Removes the first occurrence; a removed first half-edge is replaced by
  // the first remaining entry, or null.
  void RemoveHalfEdge(CdnHalfEdge* halfEdge);
  // The edge of each listed half-edge, in list order.
  void GetEdges(std::vector<CdnEdge*>& out) const;
  // The face of each listed half-edge that has one, in list order.
  void GetFaces(std::vector<CdnFace*>& out) const;
  void GetFaces(std::vector<const CdnFace*>& out) const;
  // The edges in fan order; an open fan runs from one boundary edge to the other.
  void GetEdgesAround(std::vector<CdnEdge*>& out) const;
  // Normalised sum of the unit normals of the faces; zero without faces or
  // when the normals cancel.
  CdnTopoVect GetNormal() const;
  CdnTopoVect GetPosition() const { return {x, y, z}; }

  // Position first and contiguous: drawing code reads it as three doubles.
  double x, y, z;
  CdnHalfEdge* firstHalfEdge = nullptr;
  std::int32_t stamp = -1;
  std::uint8_t selected = 0;
  std::uint8_t marked = 0;  // display filter of the drawers; no mesh operation sets it
  std::vector<CdnHalfEdge*> halfEdges;
};

class CdnHalfEdge {
public:
  // Registers itself at the vertex (appended; first half-edge when there was none).
  CdnHalfEdge(CdnEdge* edge, CdnVertex* vertex);
  CdnHalfEdge(const CdnHalfEdge&) = delete;
  CdnHalfEdge& operator=(const CdnHalfEdge&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* pointer);

  void Reset();
  CdnUV* GetUV() const { return uv; }
  void SetUV(CdnUV* value) { uv = value; }
  // False without a record; otherwise copies its value.
  bool GetUVValue(CdnTopoVect& out) const;

  CdnUV* uv = nullptr;
  CdnHalfEdge* next = nullptr;
  CdnHalfEdge* prev = nullptr;
  CdnHalfEdge* twin = nullptr;
  CdnFace* face = nullptr;
  CdnEdge* edge = nullptr;
  CdnVertex* vertex = nullptr;
};

class CdnEdge {
public:
  // The half for a becomes `halfEdge` (it ends at a); its twin ends at b. The
  // caller guarantees a != b.
  CdnEdge(CdnVertex* a, CdnVertex* b);
  // Frees both halves; the caller has taken them out of their vertices' lists.
  ~CdnEdge();
  CdnEdge(const CdnEdge&) = delete;
  CdnEdge& operator=(const CdnEdge&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* pointer);

  void GetVertices(CdnVertex*& a, CdnVertex*& b) const;
  void GetFaces(CdnFace*& f1, CdnFace*& f2) const;
  // `halfEdge` when it ends at the vertex, else its twin (no further check).
  CdnHalfEdge* GetHalfEdgeAt(const CdnVertex* vertex) const;
  CdnFace* GetOtherFace(const CdnFace* face) const;
  bool IsBoundary() const;
  CdnTopoVect GetMidpoint() const;
  CdnTopoVect GetNormal() const;
  // With a face on both sides: sharp when the angle between the normals, in
  // degrees, is not below the threshold. Unchanged otherwise.
  void UpdateSharpness(double thresholdDegrees);

  CdnHalfEdge* halfEdge = nullptr;
  std::int32_t stamp = -1;
  std::uint8_t selected = 0;
  std::uint8_t marked = 0;
  std::uint8_t sharp = 0;
};

class CdnFace {
public:
  // Edges in cycle order, each consecutive pair (and the last with the first)
  // sharing a vertex. Fewer than three edges leave the face unwired.
  explicit CdnFace(const std::vector<CdnEdge*>& edges);
  ~CdnFace();
  CdnFace(const CdnFace&) = delete;
  CdnFace& operator=(const CdnFace&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* pointer);

  // Forgets the cycle entry and the corner copies; the half-edges are untouched.
  void Clear();
  CdnTopoVect GetCenter() const;
  // Unit Newell normal; zero when the sums vanish. Needs a wired face.
  CdnTopoVect GetNormal() const;
  double GetArea() const;
  // Sum of the face normals reachable around the corner without crossing a
  // sharp edge (not normalised); zero when the vertex is no corner.
  CdnTopoVect GetCornerNormal(const CdnVertex* vertex) const;
  // Strictly inside the polygon (points on the boundary are outside).
  bool ContainsPoint(const CdnTopoVect& point) const;
  void CollectVertices(std::vector<CdnVertex*>& out) const;
  void CollectEdges(std::vector<CdnEdge*>& out) const;
  void CollectHalfEdges(std::vector<CdnHalfEdge*>& out) const;
  // The face across each half-edge of the cycle, when there is one.
  void CollectNeighbours(std::vector<CdnFace*>& out) const;
  CdnHalfEdge* GetHalfEdgeAt(const CdnVertex* vertex) const;
  void RebuildCornerUVs();

  void SetOwner(std::int32_t id) { owner = id; }
  std::int32_t GetOwner() const { return owner; }
  bool IsOwnedBy(std::int32_t id) const { return owner == id; }
  bool HasNoOwner() const { return owner == -1; }
  bool ReleaseOwner(std::int32_t id);

  CdnHalfEdge* firstHalfEdge = nullptr;
  std::int32_t stamp = -1;
  std::uint8_t selected = 0;
  std::int32_t sideCount = 0;
  std::int32_t owner = -1;             // mapping group id, -1 for none
  std::vector<CdnTopoVect> cornerUVs;  // copy of the corners' texture coordinates
  std::uint32_t colour = 0;            // bytes red, green, blue, alpha in memory order
};

class CdnUV {
public:
  CdnUV() = default;
  explicit CdnUV(const CdnTopoVect& v) : value(v) {}

  const CdnTopoVect& GetValue() const { return value; }
  void SetValue(const CdnTopoVect& v) { value = v; }
  void SetValue(double u, double v, double w) { value = {u, v, w}; }
  std::uint8_t IsSelected() const { return selected; }
  void SetSelected(std::uint8_t flag) { selected = flag; }

  CdnTopoVect value;
  std::int32_t stamp = -1;
  std::uint8_t selected = 0;
};

// Null if either edge is null or they share no vertex.
CdnVertex* GetSharedVertex(const CdnEdge* e1, const CdnEdge* e2);
CdnHalfEdge* GetHalfEdgeEndingAt(const CdnEdge* edge, const CdnVertex* vertex);
// First edge at a (in its list order) that has b as an end.
CdnEdge* FindEdge(const CdnVertex* a, const CdnVertex* b);
// The face F when every edge of the list has a face on one side only and it is F.
CdnFace* FindFaceOfEdges(const std::vector<CdnEdge*>& edges);

// Area of the triangle (a, b, c) as the sum of its three triangles about the centre.
double CdnTriangleAreaAboutCentre(const CdnTopoVect& a, const CdnTopoVect& b, const CdnTopoVect& c);

// Live records and blocks of the four pools (for leak checks).
struct CdnTopoPoolCounts {
  std::size_t vertices, halfEdges, edges, faces;
  std::size_t vertexBlocks, halfEdgeBlocks, edgeBlocks, faceBlocks;
};
CdnTopoPoolCounts CdnGetTopoPoolCounts();

}  // namespace scenegraph
}  // namespace zp
