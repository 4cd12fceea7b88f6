// Ear-clipping triangulation of one planar (or nearly planar) polygon in 3D,
// one polygon at a time: Clear, Reserve, AddVertex per corner in polygon
// order, then Triangulate. Subclasses receive the triangles through
// AddTriangle (vertex indices in the order the polygon was given), all wound
// like the polygon; the face drawers consume them as they come, while
// CdnTesselator2 keeps them as index triples readable until the next Clear.
//
// The drawing code knows three of the operations under other names:
// Tesselate is Triangulate, EmitTriangle is AddTriangle and EmitPolygon is
// TriangulateConvex (subclasses override the latter two).
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace geometry {

struct CdnTessVertex {
  double position[3] = {0, 0, 0};
  double normal[3] = {0, 0, 0};
  double texCoord[4] = {0, 0, 0, 0};  // u, v, w, q (q = 1 once set)
  void* userData = nullptr;           // the caller's record for this corner, not owned
  double u = 0.0, v = 0.0;            // planar coordinates written by Triangulate
  std::uint32_t score = 0;            // ear score or one of the marks below
  double cross = 0.0;                 // twice the signed area with the two neighbours
};

class CdnTesselator {
public:
  static constexpr std::uint32_t Reflex = 0x80000000u;
  static constexpr std::uint32_t Degenerate = 0x40000000u;
  static constexpr std::uint32_t Blocked = 0x20000000u;
  static constexpr std::uint32_t LargeEar = 0x8000000u;

  virtual ~CdnTesselator() = default;
  // Drops every vertex record.
  virtual void Clear();
  // Room for count vertices.
  virtual void Reserve(int count);
  // One triangle as vertex indices (previous, corner, next), wound like the
  // polygon; called in clipping order.
  virtual void AddTriangle(int a, int b, int c) = 0;
  // Offered the remaining polygon while no vertex is reflex or degenerate;
  // true when the subclass emitted it itself.
  virtual bool TriangulateConvex(const std::int32_t* list, int length);

  // A record holding the position and zeros elsewhere; returns its index.
  int AddVertex(double x, double y, double z);
  int AddVertex(const CdnVect3<double>& point) { return AddVertex(point.x, point.y, point.z); }
  void SetVertexNormal(int index, const CdnVect3<double>& normal);
  void SetVertexTexCoord(int index, double u, double v, double w);
  void SetVertexUserData(int index, void* data) { m_vertices[index].userData = data; }
  void* GetVertexUserData(int index) const { return m_vertices[index].userData; }
  const std::vector<CdnTessVertex>& Vertices() const { return m_vertices; }

  // True when the whole polygon was emitted.
  bool Triangulate();
  bool Tesselate() { return Triangulate(); }
  void EmitTriangle(int a, int b, int c) { AddTriangle(a, b, c); }
  bool EmitPolygon(const std::int32_t* list, int length) { return TriangulateConvex(list, length); }
  // Scores count list positions from start (wrapping); returns how many of
  // them are reflex or degenerate.
  int UpdateEarScores(int start, int count, double areaBudget);
  void MarkDegenerate(int vertex);

protected:
  std::vector<CdnTessVertex> m_vertices;
  std::vector<std::int32_t> m_list;
};

class CdnTesselator2 : public CdnTesselator {
public:
  std::vector<std::int32_t> triangles;  // three indices per triangle
  int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
  // Also drops the triangles.
  void Clear() override;
  // Room for count triangles.
  void Reserve(int count) override;
  void AddTriangle(int a, int b, int c) override;
};

}  // namespace geometry
}  // namespace zp
