// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlCameraInfos.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlCameraInfo::CdnmlCameraInfo() : CxmlElement(kTag, true) {}

void CdnmlCameraInfo::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_type != 1) formatter.WriteStringAttribute(u"type", CdnmlWordOf(kCdnmlLensKindWords, m_type));
  formatter.WriteIntAttribute(u"sw", m_width);
  formatter.WriteIntAttribute(u"sh", m_height);
  if (m_filmBackStatus != 1) formatter.WriteStringAttribute(u"fbs", CdnmlWordOf(kCdnmlStatusWords, m_filmBackStatus));
  if (!(m_filmBackWidth == 32.0)) formatter.WriteDoubleAttribute(u"fbw", m_filmBackWidth, 0);
  if (!(m_filmBackHeight == 24.0)) formatter.WriteDoubleAttribute(u"fbh", m_filmBackHeight, 0);
  if (m_filmBackUnit != 1) formatter.WriteStringAttribute(u"ufb", CdnmlWordOf(kCdnmlFilmBackUnitWords, m_filmBackUnit));
  if (m_fovStatus != 2) formatter.WriteStringAttribute(u"fovs", CdnmlWordOf(kCdnmlStatusWords, m_fovStatus));
  if (!(m_fov == 50.0)) formatter.WriteDoubleAttribute(u"fovx", m_fov, 0);
  if (m_distortionStatus != 1) formatter.WriteStringAttribute(u"ds", CdnmlWordOf(kCdnmlStatusWords, m_distortionStatus));
  if (!(m_radialDistortion == 0.0)) formatter.WriteDoubleAttribute(u"rd", m_radialDistortion, 0);
  if (!(m_radialDistortion2 == 0.0)) formatter.WriteDoubleAttribute(u"rd2", m_radialDistortion2, 0);
  if (!(m_radialDistortion3 == 0.0)) formatter.WriteDoubleAttribute(u"rd3", m_radialDistortion3, 0);
  if (m_radiusStatus != 1) formatter.WriteStringAttribute(u"rstatus", CdnmlWordOf(kCdnmlStatusWords, m_radiusStatus));
  if (!(m_radius == 0.0)) formatter.WriteDoubleAttribute(u"radius", m_radius, 0);
  if (!(m_hd == -1.0)) formatter.WriteDoubleAttribute(u"hd", m_hd, 0);
  if (m_principalPointStatus != 1) formatter.WriteStringAttribute(u"pps", CdnmlWordOf(kCdnmlStatusWords, m_principalPointStatus));
  if (!(m_principalPointX == 0.5)) formatter.WriteDoubleAttribute(u"ppx", m_principalPointX, 0);
  if (!(m_principalPointY == 0.5)) formatter.WriteDoubleAttribute(u"ppy", m_principalPointY, 0);
  if (!(m_pixelRatio == 1.0)) formatter.WriteDoubleAttribute(u"a", m_pixelRatio, 0);
  if (m_distortionType != 1) formatter.WriteStringAttribute(u"distoType", CdnmlWordOf(kCdnmlDistortionLawWords, m_distortionType));
}

CdnmlCameraConstraint* CdnmlCameraInfo::AddCameraConstraint() {
  auto* child = new CdnmlCameraConstraint;
  m_cameraConstraintList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraResponse* CdnmlCameraInfo::AddCameraResponse() {
  auto* child = new CdnmlCameraResponse;
  if (!m_cameraResponse) m_cameraResponse = child;
  AddChild(child);
  return child;
}

CdnmlCameraDistortion* CdnmlCameraInfo::AddCameraDistortion() {
  auto* child = new CdnmlCameraDistortion;
  if (!m_cameraDistortion) m_cameraDistortion = child;
  AddChild(child);
  return child;
}

CdnmlCameraResponse::CdnmlCameraResponse() : CxmlElement(kTag, true) {}

CdnmlFunc* CdnmlCameraResponse::AddFunc() {
  auto* child = new CdnmlFunc;
  if (!m_func) m_func = child;
  AddChild(child);
  return child;
}

CdnmlCameraDistortion::CdnmlCameraDistortion() : CxmlElement(kTag, true) {}

CdnmlFunc* CdnmlCameraDistortion::AddFunc() {
  auto* child = new CdnmlFunc;
  if (!m_func) m_func = child;
  AddChild(child);
  return child;
}

CdnmlFunc::CdnmlFunc() : CxmlElement(kTag, true) {}

void CdnmlFunc::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_dimension != 1) formatter.WriteIntAttribute(u"dim", m_dimension);
}

CdnmlLookupTable::CdnmlLookupTable() : CxmlElement(kTag, true) {}

void CdnmlLookupTable::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_channel != 1) formatter.WriteStringAttribute(u"c", CdnmlWordOf(kCdnmlLutChannelWords, m_channel));
}

CdnmlExif::CdnmlExif() : CxmlElement(kTag, true) {}

void CdnmlExif::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_frame != 0) formatter.WriteIntAttribute(u"t", m_frame);
}

CdnmlIntegerValue* CdnmlExif::AddIntegerValue() {
  auto* child = new CdnmlIntegerValue;
  m_integerValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlRealValue* CdnmlExif::AddRealValue() {
  auto* child = new CdnmlRealValue;
  m_realValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlStringValue* CdnmlExif::AddStringValue() {
  auto* child = new CdnmlStringValue;
  m_stringValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlImageFrame::CdnmlImageFrame() : CxmlElement(kTag, true) {}

void CdnmlImageFrame::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_frame != 0) formatter.WriteIntAttribute(u"t", m_frame);
  if (m_face != 1) formatter.WriteStringAttribute(u"f", CdnmlWordOf(kCdnmlCubeFaceWords, m_face));
  if (m_rl != 0) formatter.WriteIntAttribute(u"rl", m_rl);
}

CdnmlMarker* CdnmlImageFrame::AddMarker() {
  auto* child = new CdnmlMarker;
  m_markerList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlContourMask* CdnmlImageFrame::AddContourMask() {
  auto* child = new CdnmlContourMask;
  m_contourMaskList.push_back(child);
  AddChild(child);
  return child;
}

}  // namespace documents
}  // namespace zp
