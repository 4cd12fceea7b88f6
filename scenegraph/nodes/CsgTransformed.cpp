/*
 * Keeps the scene tree consistent and answers placement, visibility and picking questions through
 * it. A link has two halves, the node's parent pointer and the group's child list, and SetParent,
 * AddChild and RemoveChildAt call one another to update both. In each exchange the parent pointer
 * changes first, which is what ends the mutual calls. World matrices and visibility are found by
 * walking up to the root, bounding boxes and picks by walking down through the children.
 */
#include "scenegraph/nodes/CsgTransformed.h"

#include "scenegraph/drawing/CsgDrawContext.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

CsgTransformed::CsgTransformed() { AddProperty(&transform); }

CsgTransformed::~CsgTransformed() {
  // The pointer is cleared first so that RemoveChildAt erases the entry directly and does not call
  // SetParent on a node being destroyed.
  if (parent) {
    CsgGroup* old = parent;
    parent = nullptr;
    old->RemoveChild(this);
  }
}

void CsgTransformed::Invalidate(std::int32_t) {}
CdnEntity* CsgTransformed::Clone() const { return nullptr; }
void CsgTransformed::DrawOverlay(CsgDrawContext*) {}
void CsgTransformed::DrawHighlight(CsgDrawContext*) {}

bool CsgTransformed::IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind, std::vector<std::int32_t>*) {
  // The base node can be picked only by its pivot, and only for kind 8. The rectangle includes its
  // edges.
  if (!pickKind || *pickKind != 8 || !ctx) return false;
  const Vec w = PivotInWorld();
  const double p[4] = {w.x, w.y, w.z, 1.0};
  const CdnVect2<int> px = ctx->WorldToViewportPixel(p);
  return px.x >= rect.left && px.x <= rect.right && px.y >= rect.top && px.y <= rect.bottom;
}

bool CsgTransformed::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
                          std::int32_t*) {
  if (!pickKind || *pickKind != 8 || !ctx) return false;
  const Vec w = PivotInWorld();
  const double p[4] = {w.x, w.y, w.z, 1.0};
  const CdnVect2<int> px = ctx->WorldToViewportPixel(p);
  const double distance = std::hypot(double(px.x - point.x), double(px.y - point.y));
  // The distance must be strictly below the tolerance, so a tolerance of 0 hits nothing.
  if (!(ctx->GetSnappingTolerance() > distance)) return false;
  if (hitPoint) *hitPoint = w;
  return true;
}

CdnBox3D CsgTransformed::GetBoundingBox(bool) { return box; }

CdnMatrix44 CsgTransformed::GetParentWorldMatrix() const {
  if (IsRoot()) return CdnMatrix44::Identity();
  return parent->GetWorldMatrix();
}

// Row vectors: the local matrix applies first, then those of the parents up to the root.
CdnMatrix44 CsgTransformed::GetWorldMatrix() const { return GetLocalMatrix() * GetParentWorldMatrix(); }

// A node that is its own parent also counts as a root, which stops the upward walks from running
// forever.
bool CsgTransformed::IsRoot() const { return parent == nullptr || static_cast<const CsgTransformed*>(parent) == this; }

// Returns the child index in the new group, or -1 when the node is detached or already has this
// parent.
int CsgTransformed::SetParent(CsgGroup* group) {
  if (group == parent) return -1;
  CsgGroup* old = parent;
  parent = nullptr;
  if (old) old->RemoveChild(this);
  if (static_cast<CsgTransformed*>(group) == this) group = nullptr;
  // Set before AddChild, which would otherwise call SetParent back without end.
  parent = group;
  return group ? group->AddChild(this) : -1;
}

void CsgTransformed::SetShown(bool value) {
  // A node that is not hideable ignores both showing and hiding.
  if (hideable) shown = value ? 1 : 0;
}

bool CsgTransformed::IsShownInHierarchy() const {
  if (!shown) return false;
  return IsRoot() || parent->IsShownInHierarchy();
}

void CsgTransformed::CopyFrom(const CsgTransformed& node) {
  SetId(node.GetId());
  SetName(node.GetName());
  transform.params = node.transform.params;
  // Copies the pointer only; this node is not entered in the group's child list.
  parent = node.parent;
}

bool CsgTransformed::IsVertexOutsideSelection(const float vertex[3], const CdnMatrix44& planes, const Vec& nearPoint,
                                              const Vec& nearNormal) const {
  double w[4] = {vertex[0], vertex[1], vertex[2], 1.0};
  TransformToWorld(w);
  double e[4] = {w[0], w[1], w[2], w[3]};
  planes.TransformColumn(e);
  // The four values are signed plane distances, taken in pairs. A vertex lies between two planes
  // when their signs differ or one is 0: (2, -3) is inside, (2, 3) outside.
  if (e[0] * e[1] > 0 || e[2] * e[3] > 0) return true;
  const Vec p(w[0] / w[3], w[1] / w[3], w[2] / w[3]);
  const Vec d = p - nearPoint;
  // A vertex exactly on the near plane counts as outside.
  return d.x * nearNormal.x + d.y * nearNormal.y + d.z * nearNormal.z <= 0;
}

bool CsgTransformed::IsTriangleOutsideSelection(const float* vertices, const std::int32_t triangle[3],
                                                const CdnMatrix44& planes, const Vec& nearPoint,
                                                const Vec& nearNormal) const {
  // One vertex inside is enough to keep the triangle.
  for (int i = 0; i < 3; ++i)
    if (!IsVertexOutsideSelection(vertices + 3 * triangle[i], planes, nearPoint, nearNormal)) return false;
  return true;
}

// ---- CsgGroup

CsgGroup::CsgGroup() { SetHideable(true); }

// Children are detached, not deleted, so none keeps a pointer to the destroyed group.
CsgGroup::~CsgGroup() { RemoveAllChildren(); }

void CsgGroup::DrawContents(CsgDrawContext*, CsgMaterial*) {}

bool CsgGroup::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
                    std::int32_t* subId) {
  // Later children are asked first, and the first hit ends the search.
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (children[i]->Pick(point, ctx, hitPoint, pickKind, subId)) return true;
  return false;
}

CdnBox3D CsgGroup::GetBoundingBox(bool) {
  CdnBox3D result;
  // The first box replaces the default one, so that one does not enter the union. A group without
  // children returns the default box.
  bool first = true;
  for (int i = GetChildCount() - 1; i >= 0; --i) {
    const CdnBox3D b = children[i]->GetBoundingBox(true).Transformed(children[i]->GetLocalMatrix());
    if (first)
      result = b;
    else
      result.Extend(b);
    first = false;
  }
  return result;
}

CsgTransformed* CsgGroup::GetChild(int index) const {
  return index >= 0 && index < GetChildCount() ? children[index] : nullptr;
}

int CsgGroup::IndexOfChild(const CsgTransformed* node) const {
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (children[i] == node) return i;
  return -1;
}

int CsgGroup::AddChild(CsgTransformed* node) {
  if (!node || node == this) return -1;
  // SetParent links the node and calls back here with the parent already set, and that second call
  // appends it.
  if (node->parent != this) return node->SetParent(this);
  const int existing = IndexOfChild(node);
  if (existing >= 0) return existing;
  children.push_back(node);
  return GetChildCount() - 1;
}

CsgTransformed* CsgGroup::RemoveChildAt(int index) {
  CsgTransformed* child = GetChild(index);
  if (!child) return nullptr;
  // With a parent set, SetParent clears it and comes back through RemoveChild; the second call
  // finds no parent and erases the entry.
  if (child->parent)
    child->SetParent(nullptr);
  else
    children.erase(children.begin() + index);
  return child;
}

void CsgGroup::RemoveChild(CsgTransformed* node) {
  const int index = IndexOfChild(node);
  if (index >= 0) RemoveChildAt(index);
}

void CsgGroup::RemoveAllChildren() {
  // Runs backwards because a removal shifts the entries behind it.
  for (int i = GetChildCount() - 1; i >= 0; --i)
    RemoveChildAt(i);
}

void CsgGroup::CollectLeaves(std::vector<CsgTransformed*>& out) const {
  for (int i = GetChildCount() - 1; i >= 0; --i) {
    auto* group = dynamic_cast<CsgGroup*>(children[i]);
    // A subgroup without children counts as a leaf itself.
    if (group && group->GetChildCount() > 0)
      group->CollectLeaves(out);
    else
      out.push_back(children[i]);
  }
}

}  // namespace scenegraph
}  // namespace zp
