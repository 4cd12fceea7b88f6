// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlMarkers.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlMarker::CdnmlMarker() : CxmlElement(kTag, true) {}

void CdnmlMarker::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_locatorId != 0) formatter.WriteIntAttribute(u"i", m_locatorId);
  if (m_kind != 6) formatter.WriteStringAttribute(u"k", CdnmlWordOf(kCdnmlMarkerKindWords, m_kind));
  formatter.WriteDoubleAttribute(u"x", m_x, 1000000);
  formatter.WriteDoubleAttribute(u"y", m_y, 1000000);
  formatter.WriteDoubleAttribute(u"z", m_z, 1000000);
  if (m_dimension != 1) formatter.WriteStringAttribute(u"t", CdnmlWordOf(kCdnmlMarkerDimensionWords, m_dimension));
  if (!(m_re == 0.0)) formatter.WriteDoubleAttribute(u"re", m_re, 100);
  if (!(m_tt == 0.0)) formatter.WriteDoubleAttribute(u"tt", m_tt, 0);
  if (m_trackingMode != 1) formatter.WriteStringAttribute(u"tm", CdnmlWordOf(kCdnmlTrackingModeWords, m_trackingMode));
  if (m_cf != true) formatter.WriteBoolAttribute(u"cf", m_cf);
  if (!(m_cs == 0.0)) formatter.WriteDoubleAttribute(u"cs", m_cs, 0);
  if (!(m_sc == 1.0)) formatter.WriteDoubleAttribute(u"sc", m_sc, 0);
  if (m_ls != 0) formatter.WriteUnsignedAttribute(u"ls", m_ls);
}

CdnmlTrackingPattern* CdnmlMarker::AddTrackingPattern() {
  auto* child = new CdnmlTrackingPattern;
  if (!m_trackingPattern && !m_trackingArea) m_trackingPattern = child;
  AddChild(child);
  return child;
}

CdnmlTrackingArea* CdnmlMarker::AddTrackingArea() {
  auto* child = new CdnmlTrackingArea;
  if (!m_trackingPattern && !m_trackingArea) m_trackingArea = child;
  AddChild(child);
  return child;
}

CdnmlTrackingPattern::CdnmlTrackingPattern() : CxmlElement(kTag, true) {}

void CdnmlTrackingPattern::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_option != 7) formatter.WriteIntAttribute(u"o", m_option);
}

CdnmlRectangle* CdnmlTrackingPattern::AddRectangle() {
  auto* child = new CdnmlRectangle;
  if (!m_rectangle) m_rectangle = child;
  AddChild(child);
  return child;
}

CdnmlTrackingArea::CdnmlTrackingArea() : CxmlElement(kTag, true) {}

void CdnmlTrackingArea::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_option != 15) formatter.WriteIntAttribute(u"o", m_option);
}

CdnmlRectangle* CdnmlTrackingArea::AddRectangle() {
  auto* child = new CdnmlRectangle;
  if (!m_rectangle) m_rectangle = child;
  AddChild(child);
  return child;
}

CdnmlCameraConstraint::CdnmlCameraConstraint() : CxmlElement(kTag, true) {}

void CdnmlCameraConstraint::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_kind != 1) formatter.WriteStringAttribute(u"k", CdnmlWordOf(kCdnmlConstraintKindWords, m_kind));
  if (m_state != 1) formatter.WriteStringAttribute(u"is", CdnmlWordOf(kCdnmlConstraintStateWords, m_state));
  if (!(m_fov == 0.0)) formatter.WriteDoubleAttribute(u"fovx", m_fov, 0);
  if (m_axis != 0) formatter.WriteStringAttribute(u"a", CdnmlWordOf(kCdnmlAxisWords, m_axis));
  if (m_ef != true) formatter.WriteBoolAttribute(u"ef", m_ef);
  if (!(m_ux == 0.0)) formatter.WriteDoubleAttribute(u"ux", m_ux, 0);
  if (!(m_uy == 0.0)) formatter.WriteDoubleAttribute(u"uy", m_uy, 0);
  if (!(m_uz == 0.0)) formatter.WriteDoubleAttribute(u"uz", m_uz, 0);
  if (m_cameraId != 0) formatter.WriteIntAttribute(u"camid", m_cameraId);
}

CdnmlPosition* CdnmlCameraConstraint::AddPosition() {
  auto* child = new CdnmlPosition;
  if (!m_position) m_position = child;
  AddChild(child);
  return child;
}

CdnmlTimeRange* CdnmlCameraConstraint::AddTimeRange() {
  auto* child = new CdnmlTimeRange;
  m_timeRangeList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlPointRelation::CdnmlPointRelation() : CxmlElement(kTag, true) {}

void CdnmlPointRelation::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_rs != 0) formatter.WriteIntAttribute(u"rs", m_rs);
  formatter.WriteStringAttribute(u"t", CdnmlWordOf(kCdnmlRelationKindWords, m_kind));
  if (m_state != 1) formatter.WriteStringAttribute(u"is", CdnmlWordOf(kCdnmlConstraintStateWords, m_state));
  if (!(m_value == 0.0)) formatter.WriteDoubleAttribute(u"v", m_value, 0);
  if (!m_locatorId.empty()) formatter.WriteIntListAttribute(u"ll", m_locatorId, true);
  if (m_ef != true) formatter.WriteBoolAttribute(u"ef", m_ef);
}

CdnmlPosition* CdnmlPointRelation::AddPosition() {
  auto* child = new CdnmlPosition;
  if (!m_position) m_position = child;
  AddChild(child);
  return child;
}

CdnmlLine::CdnmlLine() : CxmlElement(kTag, true) {}

CdnmlVertex* CdnmlLine::AddVertex() {
  auto* child = new CdnmlVertex;
  m_vertexList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlContourMask::CdnmlContourMask() : CxmlElement(kTag, true) {}

void CdnmlContourMask::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  formatter.WriteStringAttribute(u"t", CdnmlWordOf(kCdnmlContourSpaceWords, m_space));
  if (m_v != false) formatter.WriteBoolAttribute(u"v", m_v);
}

CdnmlVertex* CdnmlContourMask::AddVertex() {
  auto* child = new CdnmlVertex;
  m_vertexList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlMaskPlane::CdnmlMaskPlane() : CxmlElement(kTag, true) {}

void CdnmlMaskPlane::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_image.IsEmpty()) formatter.WriteStringAttribute(u"img", m_image);
  if (m_firstFrame != 0) formatter.WriteIntAttribute(u"b", m_firstFrame);
  if (m_lastFrame != 0) formatter.WriteIntAttribute(u"e", m_lastFrame);
  if (m_step != 1) formatter.WriteIntAttribute(u"s", m_step);
  if (m_interlaceMode != 1) formatter.WriteStringAttribute(u"im", CdnmlWordOf(kCdnmlInterlaceWords, m_interlaceMode));
  if (m_v != false) formatter.WriteBoolAttribute(u"v", m_v);
  if (m_channel != 2) formatter.WriteStringAttribute(u"c", CdnmlWordOf(kCdnmlMaskChannelWords, m_channel));
}

bool CdnmlMaskPlane::IsOmitted() const {
  if (HasGenericAttributes() || GetChildCount() != 0) return false;
  return !(!m_image.IsEmpty() || m_firstFrame != 0 || m_lastFrame != 0 || m_step != 1 || m_interlaceMode != 1 || m_v != false || m_channel != 2);
}

CdnmlTimeRange::CdnmlTimeRange() : CxmlElement(kTag, true) {}

void CdnmlTimeRange::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteUnsignedAttribute(u"t", m_start);
  if (m_duration != 1) formatter.WriteUnsignedAttribute(u"d", m_duration);
  formatter.WriteDoubleAttribute(u"f", m_rate, 0);
}

}  // namespace documents
}  // namespace zp
