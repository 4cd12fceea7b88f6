#include "geometry/CdnKdTree.h"

#include "geometry/GeometryUtils.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace zp {
inline namespace geometry {

namespace {
std::atomic<std::int32_t> g_nodeCounter{0};
// Per building thread: the axis cycle continues across that thread's builds.
thread_local std::int32_t t_axisCounter = -1;
thread_local std::vector<double> t_distanceCache;
}  // namespace

double CdnKdSplitPlane::SignedDistance(const CdnVect3<double>& p) const {
  return (p.x - origin[0]) * normal[0] + (p.y - origin[1]) * normal[1] + (p.z - origin[2]) * normal[2];
}

CdnKdTreeNode::CdnKdTreeNode() : id(g_nodeCounter.fetch_add(1)) {}

CdnKdTreeNode::~CdnKdTreeNode() {
  delete left;
  delete right;
}

CdnKdTree::~CdnKdTree() { delete root; }

CdnKdTreeNode* CdnKdTree::Rebuild(const std::vector<std::uint32_t>& indices, int depth, int dimensions) {
  delete root;
  root = nullptr;
  pending.clear();
  std::vector<std::uint32_t> work(indices);
  root = Build(work.data(), work.data() + work.size(), depth, dimensions);
  return root;
}

CdnKdTreeNode* CdnKdTree::Build(std::uint32_t* first, std::uint32_t* last, int depth, int dimensions) {
  auto* node = new CdnKdTreeNode;
  const std::ptrdiff_t n = last - first;
  if (n < 2 || depth < 1) {
    node->split = -1;
    node->indices.assign(first, last);
    return node;
  }
  node->split = 0;
  node->plane = ChooseSplit(first, last, dimensions);
  t_distanceCache.assign(points.size(), 0.0);
  const CdnKdSplitPlane& plane = node->plane;
  auto distance = [&](std::uint32_t i) {
    double& cached = t_distanceCache[i];
    if (cached == 0.0) cached = plane.SignedDistance(points[i]);
    return cached;
  };
  std::uint32_t* middle = first + n / 2;
  std::nth_element(first, middle, last, [&](std::uint32_t a, std::uint32_t b) { return distance(a) < distance(b); });
  const CdnVect3<double>& m = points[*middle];
  node->plane.origin[0] = m.x;
  node->plane.origin[1] = m.y;
  node->plane.origin[2] = m.z;
  node->left = Build(first, middle, depth - 1, dimensions);
  node->left->parent = node;
  node->right = Build(middle, last, depth - 1, dimensions);
  node->right->parent = node;
  return node;
}

CdnKdSplitPlane CdnKdTree::ChooseSplit(const std::uint32_t* first, const std::uint32_t* last, int dimensions) {
  int axis = t_axisCounter + 1;
  if (axis >= dimensions) axis = 0;
  t_axisCounter = axis;
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(last - first));
  for (const std::uint32_t* i = first; i != last; ++i)
    values.push_back(points[*i][axis]);
  std::sort(values.begin(), values.end());
  CdnKdSplitPlane plane;
  plane.dimensions = dimensions;
  plane.origin[axis] = values[values.size() / 2];
  plane.normal[axis] = 1.0;
  NormalizeArray(plane.normal, 3);
  return plane;
}

int CdnKdTree::FindNearest(const CdnVect3<double>& q, int k, std::vector<double>& distances,
                           std::vector<int>& indices) {
  distances.assign(k, DBL_MAX);
  indices.assign(k, -1);
  pending.clear();
  if (!root || k < 1) return -1;
  return Descend(root, q, k, distances, indices)->id;
}

void CdnKdTree::ContinueSearch(const CdnVect3<double>& q, int k, std::vector<double>& distances,
                               std::vector<int>& indices) {
  if (k < 1) return;
  for (int step = 0; step < 200 && !pending.empty(); ++step) {
    const auto entry = pending.begin();
    if (entry->first * entry->first > distances[k - 1]) {
      pending.clear();
      return;
    }
    CdnKdTreeNode* node = entry->second;
    pending.erase(entry);
    Descend(node, q, k, distances, indices);
  }
}

CdnKdTreeNode* CdnKdTree::Descend(CdnKdTreeNode* node, const CdnVect3<double>& q, int k, std::vector<double>& distances,
                                  std::vector<int>& indices) {
  while (node->split != -1) {
    const double a = node->plane.SignedDistance(q);
    if (a < 0.0) {
      pending.emplace(std::fabs(a), node->right);
      node = node->left;
    } else {
      pending.emplace(std::fabs(a), node->left);
      node = node->right;
    }
  }
  for (std::uint32_t i : node->indices) {
    const CdnVect3<double> diff = points[i] - q;
    const double d = diff.Dot(diff);
    if (!(d < distances[k - 1])) continue;
    int j = 0;
    while (!(d < distances[j]))
      ++j;
    for (int m = k - 1; m > j; --m) {
      distances[m] = distances[m - 1];
      indices[m] = indices[m - 1];
    }
    distances[j] = d;
    indices[j] = static_cast<int>(i);
  }
  return node;
}

}  // namespace geometry
}  // namespace zp
