// Ear-clipping triangulation of one planar (or nearly planar) polygon in 3D.
// Subclasses receive the triangles through AddTriangle (vertex indices in the
// order the polygon was given); CdnTesselator2 collects them as triples.
#pragma once

#include <cstdint>
#include <vector>

struct CdnTessVertex {
  double position[3] = {0, 0, 0};
  double u = 0.0, v = 0.0;    // planar coordinates
  std::uint32_t score = 0;    // ear score or one of the marks below
  double cross = 0.0;         // twice the signed area with the two neighbours
};

class CdnTesselator {
public:
  static constexpr std::uint32_t Reflex = 0x80000000u;
  static constexpr std::uint32_t Degenerate = 0x40000000u;
  static constexpr std::uint32_t Blocked = 0x20000000u;
  static constexpr std::uint32_t LargeEar = 0x8000000u;

  virtual ~CdnTesselator() = default;
  virtual void Clear();
  virtual void Reserve(int count);
  virtual void AddTriangle(int a, int b, int c) = 0;
  // Offered the remaining polygon while no vertex is reflex or degenerate;
  // true when the subclass emitted it itself.
  virtual bool TriangulateConvex(const std::int32_t *list, int length);

  void AddVertex(double x, double y, double z);
  const std::vector<CdnTessVertex> &Vertices() const { return m_vertices; }

  // True when the whole polygon was emitted.
  bool Triangulate();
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
  void Clear() override;
  void AddTriangle(int a, int b, int c) override;
};
