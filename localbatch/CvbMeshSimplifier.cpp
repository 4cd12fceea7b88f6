#include "localbatch/CvbMeshSimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <tuple>
#include <vector>

namespace zp {
inline namespace localbatch {

namespace {

using Vec = CdnVect3<double>;
using Triangle = std::array<std::int32_t, 3>;

// A triangle may turn by at most 60 degrees in a collapse.
constexpr double kLeastTurnCosine = 0.5;
// A new triangle's doubled area against its longest edge squared: below
// this it is a sliver the texture cannot use.
constexpr double kLeastShape = 1e-3;
// A border vertex goes when the border moves by at most this share of the
// collapsed edge's length.
constexpr double kBorderBend = 0.1;

class Collapser {
public:
  explicit Collapser(CvbTriangleMesh& mesh)
      : m_mesh(mesh),
        m_alive(mesh.triangles.size(), true),
        m_around(mesh.vertices.size()),
        m_border(mesh.vertices.size(), false),
        m_fixed(mesh.vertices.size(), false),
        m_gone(mesh.vertices.size(), false),
        m_count(mesh.triangles.size()) {
    m_first.reserve(mesh.triangles.size());
    for (const Triangle& t : mesh.triangles)
      m_first.push_back(Normal(mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]]));
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
      for (std::int32_t v : mesh.triangles[t])
        m_around[v].push_back(static_cast<std::int32_t>(t));
    // Edges of one triangle are on the border; of three or more, or a
    // vertex whose triangles are not one fan, stay as they are.
    std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
    for (const Triangle& t : mesh.triangles)
      for (int k = 0; k < 3; ++k)
        ++uses[Key(t[k], t[(k + 1) % 3])];
    for (const auto& [edge, count] : uses) {
      if (count == 1) m_border[edge.first] = m_border[edge.second] = true;
      if (count > 2) m_fixed[edge.first] = m_fixed[edge.second] = true;
    }
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      if (!m_fixed[v] && !OneFan(static_cast<std::int32_t>(v))) m_fixed[v] = true;
  }

  void Run(std::size_t target) {
    for (std::size_t v = 0; v < m_mesh.vertices.size(); ++v)
      for (std::int32_t w : Neighbours(static_cast<std::int32_t>(v)))
        if (static_cast<std::int32_t>(v) < w) Push(static_cast<std::int32_t>(v), w);
    while (m_count > target && !m_queue.empty()) {
      const auto [length, a, b] = m_queue.top();
      m_queue.pop();
      if (m_gone[a] || m_gone[b] || LengthSquared(a, b) != length) continue;
      Collapse(a, b);
    }
    std::vector<Triangle> kept;
    kept.reserve(m_count);
    for (std::size_t t = 0; t < m_mesh.triangles.size(); ++t)
      if (m_alive[t]) kept.push_back(m_mesh.triangles[t]);
    CvbSetTriangles(m_mesh, std::move(kept));
  }

private:
  using Entry = std::tuple<double, std::int32_t, std::int32_t>;

  static std::pair<std::int32_t, std::int32_t> Key(std::int32_t a, std::int32_t b) {
    return {std::min(a, b), std::max(a, b)};
  }

  double LengthSquared(std::int32_t a, std::int32_t b) const {
    const Vec d = m_mesh.vertices[a] - m_mesh.vertices[b];
    return d.Dot(d);
  }

  void Push(std::int32_t a, std::int32_t b) { m_queue.emplace(LengthSquared(a, b), a, b); }

  static bool Has(const Triangle& t, std::int32_t v) { return t[0] == v || t[1] == v || t[2] == v; }

  // The living triangles around v (dead ones are dropped from its list).
  const std::vector<std::int32_t>& Around(std::int32_t v) {
    auto& list = m_around[v];
    list.erase(std::remove_if(list.begin(), list.end(), [&](std::int32_t t) { return !m_alive[t]; }), list.end());
    return list;
  }

  // The vertices sharing a triangle with v, in increasing order.
  std::vector<std::int32_t> Neighbours(std::int32_t v) {
    std::vector<std::int32_t> out;
    for (std::int32_t t : Around(v))
      for (std::int32_t w : m_mesh.triangles[t])
        if (w != v) out.push_back(w);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // Whether v's triangles form one fan: joined through the edges at v.
  bool OneFan(std::int32_t v) {
    const std::vector<std::int32_t>& around = Around(v);
    if (around.empty()) return true;
    std::vector<std::size_t> parent(around.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
      parent[i] = i;
    const std::function<std::size_t(std::size_t)> root = [&](std::size_t i) {
      return parent[i] == i ? i : parent[i] = root(parent[i]);
    };
    std::map<std::int32_t, std::size_t> first;
    std::size_t pieces = around.size();
    for (std::size_t i = 0; i < around.size(); ++i)
      for (std::int32_t w : m_mesh.triangles[around[i]]) {
        if (w == v) continue;
        const auto [at, added] = first.emplace(w, i);
        if (added) continue;
        const std::size_t p = root(at->second), q = root(i);
        if (p != q) parent[p] = q, --pieces;
      }
    return pieces == 1;
  }

  static Vec Normal(const Vec& a, const Vec& b, const Vec& c) { return (b - a).Cross(c - a); }

  // How far the border moves when its vertex v goes into its border
  // neighbour to: v's distance from the segment joining to and v's other
  // border neighbour (infinite when there is not exactly one).
  double BorderBend(std::int32_t v, std::int32_t to) {
    std::int32_t other = -1;
    int found = 0;
    for (std::int32_t w : Neighbours(v)) {
      if (w == to) continue;
      int uses = 0;
      for (std::int32_t t : Around(v))
        if (Has(m_mesh.triangles[t], w)) ++uses;
      if (uses == 1) other = w, ++found;
    }
    if (found != 1) return HUGE_VAL;
    const Vec& a = m_mesh.vertices[to];
    const Vec d = m_mesh.vertices[other] - a, e = m_mesh.vertices[v] - a;
    const double along = d.Dot(d) > 0 ? std::clamp(e.Dot(d) / d.Dot(d), 0.0, 1.0) : 0.0;
    return (e - d * along).Length();
  }

  void Collapse(std::int32_t keep, std::int32_t drop) {
    if (m_fixed[keep] || m_fixed[drop]) return;
    std::vector<std::int32_t> shared, moved;
    for (std::int32_t t : Around(keep))
      (Has(m_mesh.triangles[t], drop) ? shared : moved).push_back(t);
    for (std::int32_t t : Around(drop))
      if (!Has(m_mesh.triangles[t], keep)) moved.push_back(t);
    if (shared.empty() || shared.size() > 2) return;
    const bool borderEdge = shared.size() == 1;
    // Joining two border vertices through the inside would pinch the
    // surface into two.
    if (m_border[keep] && m_border[drop] && !borderEdge) return;
    // The two ends may share no neighbour but the corners of the edge's own
    // triangles, or the collapse would fold two triangles onto each other.
    const std::vector<std::int32_t> a = Neighbours(keep), b = Neighbours(drop);
    std::vector<std::int32_t> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    if (common.size() != shared.size()) return;
    const Vec& p = m_mesh.vertices[keep];
    const Vec& q = m_mesh.vertices[drop];
    Vec at = (p + q) * 0.5;
    if (borderEdge) {
      // Along the border, into the end whose going bends it least, and only
      // where it is nearly straight.
      const double fromDrop = BorderBend(drop, keep), fromKeep = BorderBend(keep, drop);
      const double allowed = kBorderBend * std::sqrt(LengthSquared(keep, drop));
      if (!(std::min(fromDrop, fromKeep) <= allowed)) return;
      at = fromDrop <= fromKeep ? p : q;
    } else if (m_border[keep]) {
      at = p;
    } else if (m_border[drop]) {
      at = q;
    }
    std::vector<std::array<std::int32_t, 3>> keys;
    for (std::int32_t t : moved) {
      Triangle after = m_mesh.triangles[t];
      Vec corners[3], before[3];
      for (int k = 0; k < 3; ++k) {
        before[k] = m_mesh.vertices[after[k]];
        if (after[k] == drop) after[k] = keep;
        corners[k] = after[k] == keep ? at : m_mesh.vertices[after[k]];
      }
      const Vec old = Normal(before[0], before[1], before[2]);
      const Vec now = Normal(corners[0], corners[1], corners[2]);
      double longest = 0;
      for (int k = 0; k < 3; ++k) {
        const Vec e = corners[(k + 1) % 3] - corners[k];
        longest = std::max(longest, e.Dot(e));
      }
      if (!(now.Length() > kLeastShape * longest)) return;
      if (!(old.Dot(now) > kLeastTurnCosine * old.Length() * now.Length())) return;
      // Nor, step by step, away from where the solver's triangle faced.
      if (!(m_first[t].Dot(now) > 0)) return;
      std::sort(after.begin(), after.end());
      keys.push_back(after);
    }
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return;

    for (std::int32_t t : shared)
      m_alive[t] = false;
    m_count -= shared.size();
    for (std::int32_t t : Around(drop)) {
      for (std::int32_t& v : m_mesh.triangles[t])
        if (v == drop) v = keep;
      m_around[keep].push_back(t);
    }
    m_around[drop].clear();
    m_gone[drop] = true;
    m_border[keep] = m_border[keep] || m_border[drop];
    m_mesh.vertices[keep] = at;
    for (std::int32_t w : Neighbours(keep))
      if (keep < w)
        Push(keep, w);
      else
        Push(w, keep);
  }

  CvbTriangleMesh& m_mesh;
  std::vector<bool> m_alive;
  std::vector<std::vector<std::int32_t>> m_around;
  std::vector<bool> m_border, m_fixed, m_gone;
  std::vector<Vec> m_first;  // each triangle's normal before the collapses
  std::size_t m_count;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_queue;
};

}  // namespace

std::size_t CvbCollapseEdges(CvbTriangleMesh& mesh, std::size_t target) {
  const std::size_t before = mesh.triangles.size();
  if (before <= target) return 0;
  Collapser(mesh).Run(target);
  return before - mesh.triangles.size();
}

}  // namespace localbatch
}  // namespace zp
