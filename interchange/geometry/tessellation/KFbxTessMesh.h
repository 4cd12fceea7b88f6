#pragma once
// Half-edge mesh of the polygon triangulator. Each polygon edge is two
// opposite half-edges; records come from three block pools and are kept in
// creation-ordered lists. The mesh stores positions but no geometry: callers
// decide where to split and flip. Preconditions of the topology operations are
// asserted in debug builds only.
#include "interchange/geometry/tessellation/KFbxGeoValues.h"
#include "interchange/geometry/tessellation/KFbxTessBlockPool.h"

#include <cstdint>

namespace KFbxTess {

class KFbxTreeMap;
struct KFbxTessHalfEdge;
struct KFbxTessFace;

struct KFbxTessVertex {
  double x, y, z;
  KFbxTessHalfEdge* edge;  // one outgoing half-edge, null when none
  KFbxTessVertex* listNext;
  KFbxTessVertex* listPrev;

  int Valence() const;
  bool IsOnBoundary() const;
  KFbxTessFace* CommonFace(const KFbxTessVertex* w) const;
  KFbxGeoVec3 Position() const { return {x, y, z}; }
};

struct KFbxTessHalfEdge {
  KFbxTessVertex* origin;
  KFbxTessHalfEdge* next;
  KFbxTessHalfEdge* prev;
  KFbxTessHalfEdge* twin;  // null on the mesh boundary
  KFbxTessFace* face;
  KFbxTessHalfEdge* listNext;
  KFbxTessHalfEdge* listPrev;

  KFbxTessVertex* End() const { return next->origin; }
  bool HasVertex(const KFbxTessVertex* v) const { return origin == v || End() == v; }
  KFbxTessVertex* CommonVertex(const KFbxTessHalfEdge* g) const;
};

struct KFbxTessFace {
  KFbxTessHalfEdge* edge;
  KFbxTessFace* listNext;
  KFbxTessFace* listPrev;

  int Degree() const;
  KFbxTessHalfEdge* FindHalfEdgeFrom(const KFbxTessVertex* v) const;
  KFbxTessHalfEdge* FindHalfEdgeToward(const KFbxTessFace* f) const;
  KFbxGeoVec3 Centroid() const;
};

// Outgoing half-edges of one vertex: forward from v.edge to a boundary, then
// backward from v.edge to the other one; an interior ring is visited once.
struct KFbxTessVertexRing {
  const KFbxTessVertex* vertex;
  KFbxTessHalfEdge* current;
  int forward = 1;
  explicit KFbxTessVertexRing(const KFbxTessVertex* v) : vertex(v), current(v->edge) {}
  void Step();
};

// The first outgoing half-edge without twin of a vertex's ring (walked as
// KFbxTessVertexRing walks it); both stay null on an interior vertex.
struct KFbxTessBoundaryCursor {
  KFbxTessHalfEdge* start = nullptr;
  KFbxTessHalfEdge* current = nullptr;
  int flag = 0;  // the caller's
  void BeginAtBoundary(const KFbxTessVertex* v, int callerFlag);
};

class KFbxTessMesh {
public:
  static constexpr uint32_t kBlockSize = 1048576;

  KFbxTessMesh();
  ~KFbxTessMesh() = default;  // the pools release all records at once
  KFbxTessMesh(const KFbxTessMesh&) = delete;
  KFbxTessMesh& operator=(const KFbxTessMesh&) = delete;

  // Forgets every record; the pools keep their blocks for the next use.
  void Clear();

  int GetVertexCount() const { return vertexCount; }
  int GetFaceCount() const { return faceCount; }
  int GetHalfEdgeCount() const { return halfEdgeCount; }
  KFbxTessVertex* GetFirstVertex() const { return firstVertex; }
  KFbxTessFace* GetFirstFace() const { return firstFace; }
  KFbxTessHalfEdge* GetFirstHalfEdge() const { return firstHalfEdge; }

  KFbxTessVertex* AddVertex(double x, double y, double z);
  KFbxTessVertex* AddVertex(const KFbxGeoVec3& p) { return AddVertex(p.x, p.y, p.z); }
  KFbxTessHalfEdge* NewHalfEdge();
  KFbxTessFace* NewFace();
  void DeleteHalfEdge(KFbxTessHalfEdge* h);
  void DeleteFaceRecord(KFbxTessFace* f);
  void DeleteVertex(KFbxTessVertex* v);
  static void LinkTwins(KFbxTessHalfEdge* a, KFbxTessHalfEdge* b) {
    a->twin = b;
    b->twin = a;
  }

  KFbxTessFace* AddTriangle(KFbxTessVertex* a, KFbxTessVertex* b, KFbxTessVertex* c);
  KFbxTessFace* AddQuad(KFbxTessVertex* a, KFbxTessVertex* b, KFbxTessVertex* c, KFbxTessVertex* d);
  KFbxTessFace* AddPolygon(KFbxTessVertex* const* verts, int n);
  void DeleteFace(KFbxTessFace* f);
  KFbxTessVertex* SplitEdge(KFbxTessHalfEdge* h, const KFbxGeoVec3& position);
  KFbxTessVertex* SplitFaceAtPoint(KFbxTessFace* f, const KFbxGeoVec3& position);
  KFbxTessHalfEdge* SplitFaceByEdge(KFbxTessFace* f, KFbxTessVertex* a, KFbxTessVertex* b);
  KFbxTessFace* SplitFaceAtHalfEdges(KFbxTessHalfEdge* p, KFbxTessHalfEdge* q);
  KFbxTessVertex* SplitEdgeIntoFace(KFbxTessFace* f, KFbxTessHalfEdge* h, const KFbxGeoVec3& position);
  KFbxTessFace* InsertPolyline(KFbxTessFace* f, KFbxTessVertex* a, KFbxTessVertex* b, const KFbxGeoVec3* positions,
                               int n);
  bool FlipEdge(KFbxTessHalfEdge* h);
  bool JoinFaces(KFbxTessHalfEdge* h);
  KFbxTessFace* RemoveVertex(KFbxTessVertex* v);
  // Merges the two edges at v (interior valence 2, or boundary valence 1)
  // into one and deletes v; nothing when a face on either side is a triangle.
  void RemoveVertexIfRedundant(KFbxTessVertex* v);
  void MergeEdgesAtVertex(KFbxTessVertex* v);
  // Collapses h's triangle: h's origin goes into its end, which is returned.
  KFbxTessVertex* CollapseIntoNext(KFbxTessHalfEdge* h);

  // Cutting and gluing: open or close the mesh along edges. New vertices
  // take the positions of the vertices they split off.
  void CutEdge(KFbxTessHalfEdge* h);
  KFbxTessVertex* SplitVertexAtEdge(KFbxTessVertex* v, KFbxTessHalfEdge* h);
  KFbxTessVertex* SplitVertexAlongEdges(KFbxTessHalfEdge* g, KFbxTessHalfEdge* h);
  // p and q become twins: p's end merges with q's origin, p's origin with
  // q's end (q's vertices are deleted when they differ).
  void GlueEdges(KFbxTessHalfEdge* p, KFbxTessHalfEdge* q);

  KFbxTessHalfEdge* FindHalfEdge(const KFbxTessVertex* v, const KFbxTessVertex* w) const;

  void SetRingOrigin(KFbxTessVertex* v);
  KFbxTessHalfEdge* ReleaseVertexEdge(KFbxTessHalfEdge* h);
  static void FindBoundaryHalfEdges(const KFbxTessVertex* v, KFbxTessHalfEdge** outgoing, KFbxTessHalfEdge** incoming);

  // Deep copy of source into this (empty) mesh; the maps receive source
  // record -> new record for half-edges, vertices and faces.
  void CopyFrom(const KFbxTessMesh& source, KFbxTreeMap& halfEdges, KFbxTreeMap& vertices, KFbxTreeMap& faces);

private:
  template <class R> static void Append(R* r, R*& first, R*& last);
  template <class R> static void Unlink(R* r, R*& first, R*& last);

  KFbxBlockPool vertexPool, halfEdgePool, facePool;
  KFbxTessVertex *firstVertex = nullptr, *lastVertex = nullptr;
  KFbxTessFace *firstFace = nullptr, *lastFace = nullptr;
  KFbxTessHalfEdge *firstHalfEdge = nullptr, *lastHalfEdge = nullptr;
  int32_t vertexCount = 0, faceCount = 0, halfEdgeCount = 0;
};

// Owning handle of one mesh; copies are deep.
class KFbxTessMeshHandle {
public:
  KFbxTessMeshHandle() : mesh(new KFbxTessMesh) {}
  KFbxTessMeshHandle(const KFbxTessMeshHandle& other);
  KFbxTessMeshHandle& operator=(const KFbxTessMeshHandle& other);
  ~KFbxTessMeshHandle() { delete mesh; }

  // Replaces this mesh with a deep copy of source and fills the three maps.
  void CopyWithMaps(const KFbxTessMeshHandle& source, KFbxTreeMap& halfEdges, KFbxTreeMap& vertices,
                    KFbxTreeMap& faces);
  KFbxTessMesh* operator->() const { return mesh; }
  KFbxTessMesh& operator*() const { return *mesh; }
  KFbxTessMesh* Get() const { return mesh; }

private:
  KFbxTessMesh* mesh;
};

}  // namespace KFbxTess
