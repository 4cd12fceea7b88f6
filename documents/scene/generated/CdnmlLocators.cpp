// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlLocators.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlLocator::CdnmlLocator() : CxmlElement(kTag, true) {}

void CdnmlLocator::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_kind != 3) formatter.WriteStringAttribute(u"u", CdnmlWordOf(kCdnmlLocatorKindWords, m_kind));
  if (m_automatic != false) formatter.WriteBoolAttribute(u"a", m_automatic);
  if (m_d != true) formatter.WriteBoolAttribute(u"d", m_d);
  if (!(m_s == 1.0)) formatter.WriteDoubleAttribute(u"s", m_s, 0);
  if (!m_shotId.empty()) formatter.WriteIntListAttribute(u"v", m_shotId, true);
}

CdnmlPosition* CdnmlLocator::AddPosition() {
  auto* child = new CdnmlPosition;
  m_positionList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlColor* CdnmlLocator::AddColor() {
  auto* child = new CdnmlColor;
  if (!m_color) m_color = child;
  AddChild(child);
  return child;
}

CdnmlReferenceSystem::CdnmlReferenceSystem() : CxmlElement(kTag, true) {}

void CdnmlReferenceSystem::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_origin != 0) formatter.WriteIntAttribute(u"l0", m_origin);
}

CdnmlReferenceDistance* CdnmlReferenceSystem::AddReferenceDistance() {
  auto* child = new CdnmlReferenceDistance;
  if (!m_referenceDistance) m_referenceDistance = child;
  AddChild(child);
  return child;
}

CdnmlReferenceAxis* CdnmlReferenceSystem::AddReferenceAxis() {
  auto* child = new CdnmlReferenceAxis;
  m_referenceAxisList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCalibrationSystem::CdnmlCalibrationSystem() : CxmlElement(kTag, true) {}

void CdnmlCalibrationSystem::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_origin != 0) formatter.WriteIntAttribute(u"l0", m_origin);
}

CdnmlLocator* CdnmlCalibrationSystem::AddLocator() {
  auto* child = new CdnmlLocator;
  m_locatorList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlReferenceDistance* CdnmlCalibrationSystem::AddReferenceDistance() {
  auto* child = new CdnmlReferenceDistance;
  if (!m_referenceDistance) m_referenceDistance = child;
  AddChild(child);
  return child;
}

CdnmlReferenceAxis* CdnmlCalibrationSystem::AddReferenceAxis() {
  auto* child = new CdnmlReferenceAxis;
  m_referenceAxisList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlReferenceAxis::CdnmlReferenceAxis() : CxmlElement(kTag, true) {}

void CdnmlReferenceAxis::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"a", CdnmlWordOf(kCdnmlAxisWords, m_axis));
  if (m_locator1 != 0) formatter.WriteIntAttribute(u"l1", m_locator1);
  if (m_locator2 != 0) formatter.WriteIntAttribute(u"l2", m_locator2);
  if (m_locator3 != 0) formatter.WriteIntAttribute(u"l3", m_locator3);
}

CdnmlReferenceDistance::CdnmlReferenceDistance() : CxmlElement(kTag, true) {}

void CdnmlReferenceDistance::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_distance == 1.0)) formatter.WriteDoubleAttribute(u"d", m_distance, 0);
  formatter.WriteIntAttribute(u"l1", m_locator1);
  formatter.WriteIntAttribute(u"l2", m_locator2);
}

CdnmlAnimationPath::CdnmlAnimationPath() : CxmlElement(kTag, true) {}

void CdnmlAnimationPath::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
}

CdnmlCameraFrame* CdnmlAnimationPath::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  m_cameraFrameList.push_back(child);
  AddChild(child);
  return child;
}

}  // namespace documents
}  // namespace zp
