// Rulers: small mesh nodes the measuring tool places. CsgDistanceRuler holds
// two end vertices joined by one edge; CsgAngleRuler holds, in vertex order,
// apex, first arm end, apex copy and second arm end, with the arms as two
// edges that share no vertex. Point positions are node coordinates; every
// setter re-centres the node (UpdateMeasure): the origin sits at the middle
// of a distance or at the apex, and the points keep their world positions.
// Measures are taken in world coordinates and not stored.
//
// Geometry, measures and units in CsgRuler.cpp (GL-free); drawing and
// picking in CsgRulerGL.cpp. The base CsgRuler draws and picks nothing.
#pragma once

#include "framework/CdnString.h"
#include "scenegraph/meshes/CsgMesh.h"

namespace zp {
inline namespace scenegraph {

class CsgRuler : public CsgMesh {
public:
  CsgRuler() = default;

  CdnEntity* Clone() const override { return nullptr; }
  void DrawContents(CsgDrawContext*, CsgMaterial*) override {}
  bool IsInRect(const CsgPickRect&, CsgDrawContext*, int*, std::vector<std::int32_t>*) override { return false; }
  bool Pick(const CdnVect2<int>&, CsgDrawContext*, Vec*, int*, std::int32_t*) override { return false; }
  // Rulers copy their own mesh instead of a bounding cube (CopyMeshTo).
  void BuildBoundingCube(CdnTopoMesh& target) override { CopyMeshTo(target); }

  // 0 plain ruler, 1 distance, 2 angle.
  virtual int GetRulerKind() const { return 0; }
  // Re-centres the node after a point changed.
  virtual void UpdateMeasure() {}

  // First end / apex; second end (distance) or apex copy (angle).
  Vec GetFirstPoint() const { return VertexPosition(0); }
  virtual Vec GetSecondPoint() const { return VertexPosition(1); }

  // Nothing while the context's DrawDimensions is off or for pick kind 8.
  // Kind 0 both vertices and edges, 5 edges, 6 vertices.
  bool IsInRectShared(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                      std::vector<std::int32_t>* hitSubIds);

  // Appends a copy of this ruler's vertices and edges to target.
  void CopyMeshTo(CdnTopoMesh& target) const;

  // A length in metres in the draw context's distance unit, and an angle in
  // radians in its angle unit (codes of CsgDrawContext; unknown codes x 1).
  static double ToDisplayUnits(double metres);
  static double AngleToDisplayUnits(double radians);
  // The label text: the value with the context's MeasurementDecimals.
  static CdnString FormatMeasure(double value);

protected:
  Vec VertexPosition(int index) const;
  void SetVertexPosition(int index, const Vec& p);
  // Kind 0: the nearest vertex (its position) or else the nearest edge
  // (the point of its line nearest the pick ray); 5 edges; 6 vertices, the
  // name mapped by vertexName. subId gets the name.
  bool PickShared(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind, std::int32_t* subId,
                  int (*vertexName)(std::uint32_t));
  // The label's text at position, in the ruler colour (over its backdrop).
  void DrawRulerLabel(CsgDrawContext* ctx, const Vec& position, const CdnString& text);

  // Moves the node origin to the world point, keeps the listed vertices in
  // world space and puts both pivots at the origin.
  void RecentreOn(const Vec& worldOrigin);
};

class CsgDistanceRuler : public CsgRuler {
public:
  CsgDistanceRuler();
  CsgDistanceRuler(double x1, double y1, double z1, double x2, double y2, double z2);
  CsgDistanceRuler(const CsgDistanceRuler& other);

  CdnEntity* Clone() const override;
  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                std::vector<std::int32_t>* hitSubIds) override {
    return IsInRectShared(rect, ctx, pickKind, hitSubIds);
  }
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  int GetRulerKind() const override { return 1; }
  void UpdateMeasure() override;

  void SetPoints(const Vec& first, const Vec& second);
  void SetFirstX(double v) { SetCoordinate(0, 0, v); }
  void SetFirstY(double v) { SetCoordinate(0, 1, v); }
  void SetFirstZ(double v) { SetCoordinate(0, 2, v); }
  void SetSecondX(double v) { SetCoordinate(1, 0, v); }
  void SetSecondY(double v) { SetCoordinate(1, 1, v); }
  void SetSecondZ(double v) { SetCoordinate(1, 2, v); }

  // World length between the ends and its absolute world extents.
  double GetDistance() const;
  double GetExtentX() const { return Extent(0); }
  double GetExtentY() const { return Extent(1); }
  double GetExtentZ() const { return Extent(2); }

  // The world point the label is drawn at, 10 pixels beside the ruler on
  // the context's screen; and whether viewport point (y up) is on its box.
  Vec LabelAnchor(CsgDrawContext* ctx) const;
  bool IsLabelAt(const CdnVect2<int>& point, CsgDrawContext* ctx) const;

  // The label's backdrop: the context's label box at position, sized at anchor.
  void DrawLabelBackdrop(CsgDrawContext* ctx, const Vec& anchor, const Vec& position, const CdnString& text);

private:
  void Build(const Vec& first, const Vec& second);
  void SetCoordinate(int vertex, int axis, double v);
  double Extent(int axis) const;
};

class CsgAngleRuler : public CsgRuler {
public:
  CsgAngleRuler();
  CsgAngleRuler(double ax, double ay, double az, double x1, double y1, double z1, double x2, double y2, double z2);
  CsgAngleRuler(const CsgAngleRuler& other);

  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                std::vector<std::int32_t>* hitSubIds) override {
    return IsInRectShared(rect, ctx, pickKind, hitSubIds);
  }
  // Vertex picks answer the apex (0), the first arm end (1) or the second
  // arm end (3); the apex copy counts as the apex.
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  int GetRulerKind() const override { return 2; }
  void UpdateMeasure() override;

  Vec GetSecondPoint() const override { return VertexPosition(kApexCopy); }
  Vec GetFirstArmEnd() const { return VertexPosition(kFirstArm); }
  Vec GetSecondArmEnd() const { return VertexPosition(kSecondArm); }
  // Apex and apex copy together.
  void SetApex(const Vec& p);
  void SetFirstArmEnd(const Vec& p);
  void SetSecondArmEnd(const Vec& p);

  // The sector's outline in node coordinates: the apex, 51 points
  // apex + r (sqrt(t) B + sqrt(1 - t) A) for t = 0, 0.02, ..., 1, the apex;
  // empty when an arm has no length.
  std::vector<Vec> GetSectorOutline() const;

  // The angle at the apex in radians, from world positions. The cosine is
  // clamped to [-1, 1]; an arm of zero length gives 0.
  double GetAngle() const;

  // Vertex indices in the mesh's list.
  static constexpr int kApex = 0, kFirstArm = 1, kApexCopy = 2, kSecondArm = 3;

private:
  void Build(const Vec& apex, const Vec& first, const Vec& second);
};

}  // namespace scenegraph
}  // namespace zp
