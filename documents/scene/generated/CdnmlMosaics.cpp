// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlMosaics.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlMosaic::CdnmlMosaic() : CxmlElement(kTag, true) {}

void CdnmlMosaic::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_ci != 0) formatter.WriteIntAttribute(u"ci", m_ci);
  if (!m_shotId.empty()) formatter.WriteIntListAttribute(u"sl", m_shotId, true);
  if (!(m_upperCorrection == 1.0)) formatter.WriteDoubleAttribute(u"gcu", m_upperCorrection, 100);
  if (!(m_lowerCorrection == 1.0)) formatter.WriteDoubleAttribute(u"gcl", m_lowerCorrection, 100);
}

CdnmlStitching* CdnmlMosaic::AddStitching() {
  auto* child = new CdnmlStitching;
  m_stitchingList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraFrame* CdnmlMosaic::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  m_cameraFrameList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlPanorama* CdnmlMosaic::AddPanorama() {
  auto* child = new CdnmlPanorama;
  if (!m_panorama) m_panorama = child;
  AddChild(child);
  return child;
}

CdnmlRenderArea* CdnmlMosaic::AddRenderArea() {
  auto* child = new CdnmlRenderArea;
  if (!m_renderArea) m_renderArea = child;
  AddChild(child);
  return child;
}

CdnmlHorizon* CdnmlMosaic::AddHorizon() {
  auto* child = new CdnmlHorizon;
  if (!m_horizon) m_horizon = child;
  AddChild(child);
  return child;
}

CdnmlHotSpot* CdnmlMosaic::AddHotSpot() {
  auto* child = new CdnmlHotSpot;
  m_hotSpotList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraInfo* CdnmlMosaic::AddCameraInfo() {
  auto* child = new CdnmlCameraInfo;
  if (!m_cameraInfo) m_cameraInfo = child;
  AddChild(child);
  return child;
}

CdnmlStitching::CdnmlStitching() : CxmlElement(kTag, true) {}

void CdnmlStitching::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntAttribute(u"s1", m_shot1);
  if (m_shot2 != 0) formatter.WriteIntAttribute(u"s2", m_shot2);
}

CdnmlPanorama::CdnmlPanorama() : CxmlElement(kTag, true) {}

void CdnmlPanorama::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_format != 9) formatter.WriteStringAttribute(u"pf", CdnmlWordOf(kCdnmlPanoramaFormatWords, m_format));
  if (m_imageFormat != 1) formatter.WriteStringAttribute(u"if", CdnmlWordOf(kCdnmlImageFormatWords, m_imageFormat));
  if (m_level != 1) formatter.WriteStringAttribute(u"sf", CdnmlWordOf(kCdnmlLevelWords, m_level));
  if (m_renderingMode != 3) formatter.WriteStringAttribute(u"rm", CdnmlWordOf(kCdnmlRenderingModeWords, m_renderingMode));
  if (m_interpolation != 2) formatter.WriteStringAttribute(u"int", CdnmlWordOf(kCdnmlInterpolationWords, m_interpolation));
  if (!m_path.IsEmpty()) formatter.WriteStringAttribute(u"path", m_path);
  if (m_fx != true) formatter.WriteBoolAttribute(u"fx", m_fx);
  formatter.WriteIntAttribute(u"vw", m_viewportWidth);
  formatter.WriteIntAttribute(u"vh", m_viewportHeight);
  if (m_naming != 2) formatter.WriteStringAttribute(u"cx", CdnmlWordOf(kCdnmlNamingWords, m_naming));
  if (m_width != 0) formatter.WriteIntAttribute(u"w", m_width);
  if (m_height != 0) formatter.WriteIntAttribute(u"h", m_height);
  if (m_br != false) formatter.WriteBoolAttribute(u"br", m_br);
  if (m_ac != false) formatter.WriteBoolAttribute(u"ac", m_ac);
  if (m_cam != false) formatter.WriteBoolAttribute(u"cam", m_cam);
  if (m_useDefinedViewport != false) formatter.WriteBoolAttribute(u"usedefinedviewport", m_useDefinedViewport);
  if (m_renderOrder != false) formatter.WriteBoolAttribute(u"renderorder", m_renderOrder);
}

CdnmlRenderArea::CdnmlRenderArea() : CxmlElement(kTag, true) {}

void CdnmlRenderArea::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntAttribute(u"w", m_width);
  formatter.WriteIntAttribute(u"h", m_height);
  if (m_projection != 1) formatter.WriteStringAttribute(u"k", CdnmlWordOf(kCdnmlProjectionWords, m_projection));
}

CdnmlRectangle* CdnmlRenderArea::AddRectangle() {
  auto* child = new CdnmlRectangle;
  if (!m_rectangle) m_rectangle = child;
  AddChild(child);
  return child;
}

CdnmlCameraFrame* CdnmlRenderArea::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  if (!m_cameraFrame) m_cameraFrame = child;
  AddChild(child);
  return child;
}

CdnmlHotSpot::CdnmlHotSpot() : CxmlElement(kTag, true) {}

void CdnmlHotSpot::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"d", m_name);
  if (m_target != 1) formatter.WriteStringAttribute(u"tg", CdnmlWordOf(kCdnmlHotSpotTargetWords, m_target));
  if (!m_targetName.IsEmpty()) formatter.WriteStringAttribute(u"tn", m_targetName);
  if (m_hasView != false) formatter.WriteBoolAttribute(u"qt", m_hasView);
  if (m_c != false) formatter.WriteBoolAttribute(u"c", m_c);
  if (!(m_pan == 0.0)) formatter.WriteDoubleAttribute(u"p", m_pan, 0);
  if (!(m_tilt == 0.0)) formatter.WriteDoubleAttribute(u"t", m_tilt, 0);
  if (!(m_fov == 0.0)) formatter.WriteDoubleAttribute(u"f", m_fov, 0);
}

CdnmlContourMask* CdnmlHotSpot::AddContourMask() {
  auto* child = new CdnmlContourMask;
  if (!m_contourMask) m_contourMask = child;
  AddChild(child);
  return child;
}

CdnmlURLAddress* CdnmlHotSpot::AddURLAddress() {
  auto* child = new CdnmlURLAddress;
  if (!m_uRLAddress) m_uRLAddress = child;
  AddChild(child);
  return child;
}

CdnmlURLAddress::CdnmlURLAddress() : CxmlElement(kTag, true) {}

void CdnmlURLAddress::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"t", CdnmlWordOf(kCdnmlUrlKindWords, m_kind));
  if (!m_address.IsEmpty()) formatter.WriteStringAttribute(u"a", m_address);
}

CdnmlHorizon::CdnmlHorizon() : CxmlElement(kTag, true) {}

void CdnmlHorizon::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_ef != true) formatter.WriteBoolAttribute(u"ef", m_ef);
}

CdnmlRotation* CdnmlHorizon::AddRotation() {
  auto* child = new CdnmlRotation;
  if (!m_rotation) m_rotation = child;
  AddChild(child);
  return child;
}

CdnmlXref::CdnmlXref() : CxmlElement(kTag, true) {}

void CdnmlXref::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"url", m_url);
  formatter.WriteStringAttribute(u"t", CdnmlWordOf(kCdnmlXrefKindWords, m_kind));
  if (!m_xrefId.IsEmpty()) formatter.WriteStringAttribute(u"id", m_xrefId);
}

}  // namespace documents
}  // namespace zp
