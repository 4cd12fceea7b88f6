// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlTransformComponents.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlTranslation::CdnmlTranslation() : CxmlElement(kTag, true) {}

void CdnmlTranslation::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlTranslation::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlRotation::CdnmlRotation() : CxmlElement(kTag, true) {}

void CdnmlRotation::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlRotation::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlScaling::CdnmlScaling() : CxmlElement(kTag, true) {}

void CdnmlScaling::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 1.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 1.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 1.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlScaling::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 1.0) || !(m_y == 1.0) || !(m_z == 1.0));
}

CdnmlRotationPivot::CdnmlRotationPivot() : CxmlElement(kTag, true) {}

void CdnmlRotationPivot::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlRotationPivot::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlRotationCompensation::CdnmlRotationCompensation() : CxmlElement(kTag, true) {}

void CdnmlRotationCompensation::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlRotationCompensation::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlRotationAxis::CdnmlRotationAxis() : CxmlElement(kTag, true) {}

void CdnmlRotationAxis::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlRotationAxis::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlScalingPivot::CdnmlScalingPivot() : CxmlElement(kTag, true) {}

void CdnmlScalingPivot::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlScalingPivot::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlScalingCompensation::CdnmlScalingCompensation() : CxmlElement(kTag, true) {}

void CdnmlScalingCompensation::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_x == 0.0)) formatter.WriteDoubleAttribute(u"x", m_x, 0);
  if (!(m_y == 0.0)) formatter.WriteDoubleAttribute(u"y", m_y, 0);
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

bool CdnmlScalingCompensation::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!(m_x == 0.0) || !(m_y == 0.0) || !(m_z == 0.0));
}

CdnmlPosition::CdnmlPosition() : CxmlElement(kTag, true) {}

void CdnmlPosition::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_t != 0) formatter.WriteIntAttribute(u"t", m_t);
  formatter.WriteDoubleAttribute(u"x", m_x, 0);
  formatter.WriteDoubleAttribute(u"y", m_y, 0);
  formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

CdnmlRectangle::CdnmlRectangle() : CxmlElement(kTag, true) {}

void CdnmlRectangle::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteDoubleAttribute(u"l", m_left, 0);
  formatter.WriteDoubleAttribute(u"r", m_right, 0);
  formatter.WriteDoubleAttribute(u"t", m_top, 0);
  formatter.WriteDoubleAttribute(u"b", m_bottom, 0);
}

}  // namespace documents
}  // namespace zp
