// Scene nodes: CsgTransformProperty (the "Transform" property), the node
// base CsgTransformed and the group CsgGroup.
//
// Nodes are database entities (kind 4) owned by the database; a group does
// not own its children and a node does not own its parent. The parent link
// and the parent's child vector always change together (SetParent).
// World matrices are not cached: each call walks up the parent chain.
#pragma once

#include "database/elements/CdnEntity.h"
#include "scenegraph/nodes/CdnMatrix44.h"
#include "scenegraph/nodes/CsgTransformParams.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace scenegraph {

class CsgDrawContext;
class CsgGroup;
class CsgMaterial;

class CsgTransformProperty : public CdnProperty {
public:
  CsgTransformProperty() : CdnProperty("Transform") {}
  CsgTransformParams params;
};

// A window rectangle, edges inclusive (window pixels).
struct CsgPickRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class CsgTransformed : public CdnEntity {
public:
  using Vec = CdnVect3<double>;

  CsgTransformed();
  // Detaches from the parent.
  ~CsgTransformed() override;

  virtual void Invalidate(std::int32_t propertyId);
  // A new node of the same class and data, owned by the caller; null when the
  // class is not clonable.
  CdnEntity* Clone() const override;
  // GL: pushes the local matrix and draws the contents when shown in hierarchy.
  virtual void Draw(CsgDrawContext* ctx, CsgMaterial* material);
  // GL: the rotation pivot while the selection mode is 64 (pivot editing).
  virtual void DrawContents(CsgDrawContext* ctx, CsgMaterial* material);
  virtual void DrawOverlay(CsgDrawContext* ctx);
  virtual void DrawHighlight(CsgDrawContext* ctx);
  // Pick kind 8 only: the pivot's window pixel inside the rectangle.
  virtual bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                        std::vector<std::int32_t>* hitSubIds);
  // Pick kind 8 only: the pivot within the snapping tolerance (strictly) of
  // the viewport point; hitPoint gets the pivot's world position.
  virtual bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind, std::int32_t* subId);
  virtual bool IsLine() const { return false; }
  virtual bool IsPickable() const { return false; }
  virtual CdnBox3D GetBoundingBox(bool includeChildren);

  CsgTransformParams& GetTransform() { return transform.params; }
  const CsgTransformParams& GetTransform() const { return transform.params; }
  CdnMatrix44 GetLocalMatrix() const { return transform.params.GetMatrix(); }
  CdnMatrix44 GetParentWorldMatrix() const;
  CdnMatrix44 GetParentWorldInverse() const { return GetParentWorldMatrix().Inverse(); }
  CdnMatrix44 GetWorldMatrix() const;
  CdnMatrix44 GetWorldInverse() const { return GetWorldMatrix().Inverse(); }

  void TransformToWorld(double v[4]) const { GetWorldMatrix().Transform(v); }
  Vec PointToWorld(const Vec& p) const { return GetWorldMatrix().TransformPoint(p); }
  Vec PointFromWorld(const Vec& p) const { return GetWorldInverse().TransformPoint(p); }
  Vec PointToParentWorld(const Vec& p) const { return GetParentWorldMatrix().TransformPoint(p); }
  Vec PointFromParentWorld(const Vec& p) const { return GetParentWorldInverse().TransformPoint(p); }
  Vec DirectionToWorld(const Vec& d) const { return GetWorldMatrix().TransformDirection(d); }
  Vec DirectionFromWorld(const Vec& d) const { return GetWorldInverse().TransformDirection(d); }

  CsgGroup* GetParent() const { return parent; }
  // The child index in the new parent, or -1 (same parent, or null).
  int SetParent(CsgGroup* group);
  bool IsRoot() const;

  bool IsShown() const { return shown != 0; }
  // Ignored unless the node is hideable.
  void SetShown(bool value);
  bool IsHideable() const { return hideable != 0; }
  void SetHideable(bool value) { hideable = value ? 1 : 0; }
  bool IsShownInHierarchy() const;

  const CdnBox3D& GetStoredBox() const { return box; }
  void SetStoredBox(const CdnBox3D& value) { box = value; }

  // Element id, name, transform record and parent link (not registered in
  // the parent).
  void CopyFrom(const CsgTransformed& node);

  // Rectangle-selection cull: planes holds four side planes in opposite
  // pairs (rows 0/1, 2/3); true when the vertex is outside.
  bool IsVertexOutsideSelection(const float vertex[3], const CdnMatrix44& planes, const Vec& nearPoint,
                                const Vec& nearNormal) const;
  bool IsTriangleOutsideSelection(const float* vertices, const std::int32_t triangle[3], const CdnMatrix44& planes,
                                  const Vec& nearPoint, const Vec& nearNormal) const;

protected:
  // World position of the rotation pivot.
  Vec PivotInWorld() const { return PointToWorld(GetTransform().GetRotationPivot()); }

private:
  friend class CsgGroup;
  CsgTransformProperty transform;
  CsgGroup* parent = nullptr;
  CdnBox3D box;
  std::uint8_t hideable = 0;
  std::uint8_t shown = 1;
};

class CsgGroup : public CsgTransformed {
public:
  CsgGroup();
  // Detaches every child (last first); children are not deleted.
  ~CsgGroup() override;

  void Draw(CsgDrawContext* ctx, CsgMaterial* material) override;
  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  // Asks the children, last first; the group's own pivot is not tested.
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  // Union of the children's boxes under their local matrices.
  CdnBox3D GetBoundingBox(bool includeChildren) override;

  int GetChildCount() const { return static_cast<int>(children.size()); }
  CsgTransformed* GetChild(int index) const;
  // Searched from the last child backwards; -1 when absent.
  int IndexOfChild(const CsgTransformed* node) const;
  int AddChild(CsgTransformed* node);
  CsgTransformed* RemoveChildAt(int index);
  void RemoveChild(CsgTransformed* node);
  void RemoveAllChildren();
  // Leaves, last child first; empty groups count as leaves.
  void CollectLeaves(std::vector<CsgTransformed*>& out) const;

private:
  std::vector<CsgTransformed*> children;
};

}  // namespace scenegraph
}  // namespace zp
