#include "geometry/CdnTesselator.h"

#include <cmath>

namespace zp {
inline namespace geometry {

void CdnTesselator::Clear() {
  m_vertices.clear();
  m_list.clear();
}

void CdnTesselator::Reserve(int count) {
  if (count > 0) m_vertices.reserve(static_cast<std::size_t>(count));
}

bool CdnTesselator::TriangulateConvex(const std::int32_t*, int) { return false; }

int CdnTesselator::AddVertex(double x, double y, double z) {
  CdnTessVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  m_vertices.push_back(v);
  return static_cast<int>(m_vertices.size()) - 1;
}

void CdnTesselator::SetVertexNormal(int index, const CdnVect3<double>& normal) {
  double* n = m_vertices[index].normal;
  n[0] = normal.x;
  n[1] = normal.y;
  n[2] = normal.z;
}

void CdnTesselator::SetVertexTexCoord(int index, double u, double v, double w) {
  double* t = m_vertices[index].texCoord;
  t[0] = u;
  t[1] = v;
  t[2] = w;
  t[3] = 1.0;
}

void CdnTesselator::MarkDegenerate(int vertex) {
  m_vertices[vertex].score = Degenerate;
  m_vertices[vertex].cross = 0.0;
}

int CdnTesselator::UpdateEarScores(int start, int count, double areaBudget) {
  const int m = static_cast<int>(m_list.size());
  int nonConvex = 0;
  for (int c = 0; c < count; ++c) {
    const int pos = (start + c) % m;
    CdnTessVertex& vi = m_vertices[m_list[pos]];
    const CdnTessVertex& vp = m_vertices[m_list[(pos + m - 1) % m]];
    const CdnTessVertex& vn = m_vertices[m_list[(pos + 1) % m]];
    const double au = vp.u - vi.u, av = vp.v - vi.v;
    const double bu = vn.u - vi.u, bv = vn.v - vi.v;
    const double la = std::sqrt(au * au + av * av), lb = std::sqrt(bu * bu + bv * bv);
    if (lb <= 1e-10 || la <= 1e-10) {
      MarkDegenerate(m_list[pos]);
      ++nonConvex;
      continue;
    }
    vi.cross = bu * av - bv * au;
    if (vi.cross < 0.0) {
      vi.score = Reflex;
      ++nonConvex;
      continue;
    }
    const double cosine = (au * bu + av * bv) / (la * lb);
    vi.score = static_cast<std::uint32_t>((1.0 - cosine) * 8388607.5);
    if (vi.cross > 0.75 * areaBudget) vi.score += LargeEar;
  }
  return nonConvex;
}

namespace {
double Orient(double pu, double pv, double qu, double qv, double ru, double rv) {
  return (qu - pu) * (rv - pv) - (qv - pv) * (ru - pu);
}
}  // namespace

bool CdnTesselator::Triangulate() {
  const int n = static_cast<int>(m_vertices.size());
  if (n < 3) return false;
  if (n == 3) {
    AddTriangle(0, 1, 2);
    return true;
  }
  double nx = 0, ny = 0, nz = 0;
  for (int i = 0; i < n; ++i) {
    const double *a = m_vertices[i].position, *b = m_vertices[(i + 1) % n].position;
    nx += (a[1] - b[1]) * (a[2] + b[2]);
    ny += (a[2] - b[2]) * (a[0] + b[0]);
    nz += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length < 1e-10) return false;
  const double a = nx / length, b = ny / length;
  double c = nz / length;
  const double s = -std::sqrt(a * a + b * b);
  double g, h, d, e;
  if (s < -1e-10) {
    h = b / s;
    g = -a / s;
    d = h;
    e = g;
  } else {
    c = c > 0.0 ? 1.0 : -1.0;
    h = 0.0;
    g = c;
    d = 0.0;
    e = c;
  }
  for (CdnTessVertex& v : m_vertices) {
    const double x = v.position[0], y = v.position[1], z = v.position[2];
    v.u = c * g * x - c * h * y + s * z;
    v.v = d * x + e * y;
  }
  m_list.resize(n);
  for (int i = 0; i < n; ++i)
    m_list[i] = i;
  double budget = length;
  int k = UpdateEarScores(0, n, budget);
  while (true) {
    int m = static_cast<int>(m_list.size());
    if (k == 0 && TriangulateConvex(m_list.data(), m)) return true;
    int selected = -1;
    bool ear = false;
    while (!ear) {
      selected = -1;
      std::uint32_t best = 0;
      for (int pos = m - 1; pos >= 0; --pos) {
        const std::uint32_t score = m_vertices[m_list[pos]].score;
        if (score == Degenerate) {
          selected = pos;
          --k;
          break;
        }
        if (score < 0x10000000u && (selected < 0 || score <= best)) {
          selected = pos;
          best = score;
        }
      }
      if (selected < 0) return false;
      const CdnTessVertex& q = m_vertices[m_list[selected]];
      if (q.score == Degenerate || k == 0) break;
      const CdnTessVertex& p = m_vertices[m_list[(selected + m - 1) % m]];
      const CdnTessVertex& r = m_vertices[m_list[(selected + 1) % m]];
      ear = true;
      for (int off = 2; off < m - 1 && ear; ++off) {
        const CdnTessVertex& t = m_vertices[m_list[(selected + off) % m]];
        const double o1 = Orient(p.u, p.v, q.u, q.v, t.u, t.v);
        const double o2 = Orient(q.u, q.v, r.u, r.v, t.u, t.v);
        const double o3 = Orient(r.u, r.v, p.u, p.v, t.u, t.v);
        if ((o1 >= 0 && o2 >= 0 && o3 >= 0) || (o1 <= 0 && o2 <= 0 && o3 <= 0)) ear = false;
      }
      if (!ear) m_vertices[m_list[selected]].score = Blocked;
    }
    const int prevPos = (selected + m - 1) % m, nextPos = (selected + 1) % m;
    const int vertex = m_list[selected];
    AddTriangle(m_list[prevPos], vertex, m_list[nextPos]);
    budget -= m_vertices[vertex].cross;
    const std::uint32_t before[2] = {m_vertices[m_list[prevPos]].score, m_vertices[m_list[nextPos]].score};
    m_list.erase(m_list.begin() + selected);
    --m;
    const int start = selected == 0 ? m - 1 : selected - 1;
    k += UpdateEarScores(start, 2, budget);
    for (std::uint32_t score : before)
      if (score == Reflex) --k;
    if (m == 3) break;
  }
  AddTriangle(m_list[0], m_list[1], m_list[2]);
  return true;
}

void CdnTesselator2::Clear() {
  CdnTesselator::Clear();
  triangles.clear();
}

void CdnTesselator2::Reserve(int count) {
  if (count > 0) triangles.reserve(3 * static_cast<std::size_t>(count));
}

void CdnTesselator2::AddTriangle(int a, int b, int c) {
  triangles.push_back(a);
  triangles.push_back(b);
  triangles.push_back(c);
}

}  // namespace geometry
}  // namespace zp
