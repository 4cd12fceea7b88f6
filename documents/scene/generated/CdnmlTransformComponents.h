// generated, do not edit: documents/scene/generate_elements.py

// Transform components, positions and rectangles of the scene document.
// Each class keeps its attributes in typed members (written only when they
// differ from their defaults unless always written) and refers to its typed
// children, which it owns through the generic child list: Add<Kind> creates
// a child, appends it to the child list (so children are written in creation
// order) and records it in the kind's list, or in its single slot only while
// that slot is empty. Indexed getters return null past the count.
#pragma once

#include "documents/scene/generated/CdnmlElementTypes.h"
#include "documents/xml/CxmlElement.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zp {
inline namespace documents {

class CdnmlTranslation : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"T";
  CdnmlTranslation();
  int GetTypeCode() const override { return kCdnmlTypeTranslation; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

// Three angles in degrees about the x, y and z axes.
class CdnmlRotation : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"R";
  CdnmlRotation();
  int GetTypeCode() const override { return kCdnmlTypeRotation; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlScaling : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"S";
  CdnmlScaling();
  int GetTypeCode() const override { return kCdnmlTypeScaling; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 1.0;
  double m_y = 1.0;
  double m_z = 1.0;
};

class CdnmlRotationPivot : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RP";
  CdnmlRotationPivot();
  int GetTypeCode() const override { return kCdnmlTypeRotationPivot; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlRotationCompensation : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RPC";
  CdnmlRotationCompensation();
  int GetTypeCode() const override { return kCdnmlTypeRotationCompensation; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlRotationAxis : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RA";
  CdnmlRotationAxis();
  int GetTypeCode() const override { return kCdnmlTypeRotationAxis; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlScalingPivot : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"SP";
  CdnmlScalingPivot();
  int GetTypeCode() const override { return kCdnmlTypeScalingPivot; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlScalingCompensation : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"SPC";
  CdnmlScalingCompensation();
  int GetTypeCode() const override { return kCdnmlTypeScalingCompensation; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlPosition : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"P";
  CdnmlPosition();
  int GetTypeCode() const override { return kCdnmlTypePosition; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetT() const { return m_t; }
  void SetT(int value) { m_t = value; }
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  int m_t = 0;
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlRectangle : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RECT";
  CdnmlRectangle();
  int GetTypeCode() const override { return kCdnmlTypeRectangle; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  double GetLeft() const { return m_left; }
  void SetLeft(double value) { m_left = value; }
  double GetRight() const { return m_right; }
  void SetRight(double value) { m_right = value; }
  double GetTop() const { return m_top; }
  void SetTop(double value) { m_top = value; }
  double GetBottom() const { return m_bottom; }
  void SetBottom(double value) { m_bottom = value; }

private:
  double m_left = 0.0;
  double m_right = 0.0;
  double m_top = 0.0;
  double m_bottom = 0.0;
};

}  // namespace documents
}  // namespace zp
