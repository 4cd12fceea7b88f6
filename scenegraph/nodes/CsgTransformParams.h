// CsgTransformParams: the components of a node's local matrix (translation,
// scale, two Euler rotations, rotation and scale pivots with their
// compensations) and the cached matrix. Radians throughout.
//
// Local matrix, left to right (row vectors):
//   Tr(Sp') Scale(S) Tr(-Sp') Tr(Sc) Tr(Rp') Rot(RA) Rot(R) Tr(-Rp') Tr(Rc) Tr(T)
// with Sp' the negated scale pivot and Rp' the negated image of the rotation
// pivot under the scale part (the first four factors).
#pragma once

#include "scenegraph/nodes/CdnMatrix44.h"

#include <cstdint>

namespace zp {
inline namespace scenegraph {

class CsgTransformParams {
public:
  using Vec = CdnVect3<double>;

  // Rebuilds the cached matrix when dirty.
  CdnMatrix44 GetMatrix() const;
  CdnMatrix44 GetInverseMatrix() const { return GetMatrix().Inverse(); }
  Vec TransformPoint(const Vec& p) const { return GetMatrix().TransformPoint(p); }
  Vec TransformDirection(const Vec& d) const { return GetMatrix().TransformDirection(d); }
  Vec InverseTransformPoint(const Vec& p) const { return GetInverseMatrix().TransformPoint(p); }

  const Vec& GetTranslation() const { return translation; }
  void SetTranslation(const Vec& v) {
    translation = v;
    dirty = 1;
  }
  void Translate(const Vec& v) {
    translation += v;
    dirty = 1;
  }
  const Vec& GetRotation() const { return rotation; }
  void SetRotation(const Vec& angles) {
    rotation = angles;
    dirty = 1;
  }
  // Applies the increment after the current rotation (fixed axes) and keeps
  // the angles continuous with rotation + increment.
  void SetRotationContinuous(const Vec& increment);
  const Vec& GetRotationAxis() const { return rotationAxis; }
  void SetRotationAxis(const Vec& angles) {
    rotationAxis = angles;
    dirty = 1;
  }
  const Vec& GetScale() const { return scale; }
  // The three scale setters keep the rotation pivot at the same local point.
  void SetScale(const Vec& v);
  void MultiplyScale(const Vec& v);
  Vec GetRotationPivot() const;
  void SetRotationPivotKeepingPosition(const Vec& p);
  Vec GetScalePivot() const { return -scalePivotTerm; }
  void SetScalePivotKeepingPosition(const Vec& p);
  const Vec& GetRotationCompensation() const { return rotationCompensation; }
  void SetRotationCompensation(const Vec& v) {
    rotationCompensation = v;
    dirty = 1;
  }
  const Vec& GetScaleCompensation() const { return scaleCompensation; }
  void SetScaleCompensation(const Vec& v);
  void Reset();

  // The stored (negated, scaled) rotation pivot.
  const Vec& GetRotationPivotTerm() const { return rotationPivotTerm; }
  bool IsDirty() const { return dirty != 0; }

  // Differs only in components; the cache and the dirty flag are ignored.
  bool operator==(const CsgTransformParams& o) const;
  bool operator!=(const CsgTransformParams& o) const { return !(*this == o); }

private:
  CdnMatrix44 ScalePart() const;

  Vec translation{0, 0, 0};
  Vec scale{1, 1, 1};
  Vec rotation{0, 0, 0};
  Vec rotationAxis{0, 0, 0};
  Vec rotationPivotTerm{0, 0, 0};
  Vec scalePivotTerm{0, 0, 0};
  Vec rotationCompensation{0, 0, 0};
  Vec scaleCompensation{0, 0, 0};
  // The cache is rebuilt by the const GetMatrix.
  mutable std::uint8_t dirty = 1;
  mutable CdnMatrix44 matrix;
};

}  // namespace scenegraph
}  // namespace zp
