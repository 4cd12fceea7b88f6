// Point search tree over a cloud of 3D points: inner nodes split their points
// at the median along an axis (axes cycle over the inner nodes in build
// order); queries find the k nearest points, nearest leaf first, then other
// branches by distance, at most 200 further branches (beyond that the answer
// is approximate).
//
// The axis counter and the selection's distance cache belong to the building
// thread, and node ids come from an atomic counter, so trees may be built on
// several threads at once. One query at a time per tree.
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zp {
inline namespace geometry {

struct CdnKdSplitPlane {
  std::int32_t dimensions = 0;
  double origin[3] = {0, 0, 0};
  double normal[3] = {0, 0, 0};
  // (p - origin) . normal
  double SignedDistance(const CdnVect3<double>& p) const;
};

struct CdnKdTreeNode {
  std::int32_t id;
  std::int32_t split = -1;  // -1 leaf, 0 inner node
  CdnKdSplitPlane plane;
  CdnKdTreeNode* left = nullptr;
  CdnKdTreeNode* right = nullptr;
  CdnKdTreeNode* parent = nullptr;
  std::vector<std::uint32_t> indices;  // leaves only

  CdnKdTreeNode();
  ~CdnKdTreeNode();
  CdnKdTreeNode(const CdnKdTreeNode&) = delete;
  CdnKdTreeNode& operator=(const CdnKdTreeNode&) = delete;
};

class CdnKdTree {
public:
  std::vector<CdnVect3<double>> points;
  CdnKdTreeNode* root = nullptr;
  std::multimap<double, CdnKdTreeNode*> pending;

  CdnKdTree() = default;
  ~CdnKdTree();
  CdnKdTree(const CdnKdTree&) = delete;
  CdnKdTree& operator=(const CdnKdTree&) = delete;

  // Replaces the nodes by a tree over the given indices into points.
  CdnKdTreeNode* Rebuild(const std::vector<std::uint32_t>& indices, int depth, int dimensions);
  // Subtree over [first, last); reorders that range.
  CdnKdTreeNode* Build(std::uint32_t* first, std::uint32_t* last, int depth, int dimensions);
  CdnKdSplitPlane ChooseSplit(const std::uint32_t* first, const std::uint32_t* last, int dimensions);

  // Starts a query: both lists get k entries (squared distances at the
  // largest double, indices -1), then the nearest leaf is searched. Returns
  // its id, or -1 for an empty tree.
  int FindNearest(const CdnVect3<double>& q, int k, std::vector<double>& distances, std::vector<int>& indices);
  // Completes the query: squared distances ascending, indices beside them.
  void ContinueSearch(const CdnVect3<double>& q, int k, std::vector<double>& distances, std::vector<int>& indices);
  CdnKdTreeNode* Descend(CdnKdTreeNode* node, const CdnVect3<double>& q, int k, std::vector<double>& distances,
                         std::vector<int>& indices);
};

}  // namespace geometry
}  // namespace zp
