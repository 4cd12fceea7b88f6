// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlShots.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlShot::CdnmlShot() : CxmlElement(kTag, true) {}

void CdnmlShot::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_cameraInfoId != 0) formatter.WriteIntAttribute(u"ci", m_cameraInfoId);
  formatter.WriteIntAttribute(u"w", m_width);
  formatter.WriteIntAttribute(u"h", m_height);
  if (m_rotation != 1) formatter.WriteStringAttribute(u"vup", CdnmlWordOf(kCdnmlImageRotationWords, m_rotation));
  if (!(m_z == 0.0)) formatter.WriteDoubleAttribute(u"z", m_z, 0);
  if (m_tf != true) formatter.WriteBoolAttribute(u"tf", m_tf);
  if (!(m_row == 0.0)) formatter.WriteDoubleAttribute(u"row", m_row, 1000);
  if (!(m_column == 0.0)) formatter.WriteDoubleAttribute(u"col", m_column, 1000);
  if (m_sync != false) formatter.WriteBoolAttribute(u"sync", m_sync);
  if (!(m_tick == 0.0)) formatter.WriteDoubleAttribute(u"tick", m_tick, 1000);
  if (m_ref != false) formatter.WriteBoolAttribute(u"ref", m_ref);
}

CdnmlTimeRange* CdnmlShot::AddTimeRange() {
  auto* child = new CdnmlTimeRange;
  if (!m_timeRange) m_timeRange = child;
  AddChild(child);
  return child;
}

CdnmlCameraFrame* CdnmlShot::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  m_cameraFrameList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlImagePlane* CdnmlShot::AddImagePlane() {
  auto* child = new CdnmlImagePlane;
  if (!m_imagePlane) m_imagePlane = child;
  AddChild(child);
  return child;
}

CdnmlMaskPlane* CdnmlShot::AddMaskPlane() {
  auto* child = new CdnmlMaskPlane;
  if (!m_maskPlane) m_maskPlane = child;
  AddChild(child);
  return child;
}

CdnmlCameraFrame::CdnmlCameraFrame() : CxmlElement(kTag, true) {}

void CdnmlCameraFrame::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_type != 1) formatter.WriteStringAttribute(u"type", CdnmlWordOf(kCdnmlLensKindWords, m_type));
  if (m_time != 0) formatter.WriteIntAttribute(u"t", m_time);
  if (m_valid != false) formatter.WriteBoolAttribute(u"cf", m_valid);
  formatter.WriteDoubleAttribute(u"fovx", m_fov, 0);
  if (!(m_radialDistortion == 0.0)) formatter.WriteDoubleAttribute(u"rd", m_radialDistortion, 0);
  if (!(m_radialDistortion2 == 0.0)) formatter.WriteDoubleAttribute(u"rd2", m_radialDistortion2, 0);
  if (!(m_radialDistortion3 == 0.0)) formatter.WriteDoubleAttribute(u"rd3", m_radialDistortion3, 0);
  if (!(m_hd == -1.0)) formatter.WriteDoubleAttribute(u"hd", m_hd, 0);
  if (!(m_pixelRatio == 1.0)) formatter.WriteDoubleAttribute(u"pr", m_pixelRatio, 0);
  if (!(m_principalPointX == 0.5)) formatter.WriteDoubleAttribute(u"ppx", m_principalPointX, 0);
  if (!(m_principalPointY == 0.5)) formatter.WriteDoubleAttribute(u"ppy", m_principalPointY, 0);
  if (!(m_radius == 0.0)) formatter.WriteDoubleAttribute(u"radius", m_radius, 0);
  if (m_distortionType != 1) formatter.WriteStringAttribute(u"distoType", CdnmlWordOf(kCdnmlDistortionLawWords, m_distortionType));
}

CdnmlTranslation* CdnmlCameraFrame::AddTranslation() {
  auto* child = new CdnmlTranslation;
  if (!m_translation) m_translation = child;
  AddChild(child);
  return child;
}

CdnmlRotation* CdnmlCameraFrame::AddRotation() {
  auto* child = new CdnmlRotation;
  if (!m_rotation) m_rotation = child;
  AddChild(child);
  return child;
}

CdnmlImagePlane::CdnmlImagePlane() : CxmlElement(kTag, true) {}

void CdnmlImagePlane::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_kind != 1) formatter.WriteStringAttribute(u"k", CdnmlWordOf(kCdnmlImageKindWords, m_kind));
  if (!m_image.IsEmpty()) formatter.WriteStringAttribute(u"img", m_image);
  if (!m_hash.IsEmpty()) formatter.WriteStringAttribute(u"hash", m_hash);
  if (m_firstFrame != 0) formatter.WriteIntAttribute(u"b", m_firstFrame);
  if (m_lastFrame != 0) formatter.WriteIntAttribute(u"e", m_lastFrame);
  if (m_step != 1) formatter.WriteIntAttribute(u"s", m_step);
  if (m_currentFrame != -1) formatter.WriteUnsignedAttribute(u"cf", static_cast<std::uint32_t>(m_currentFrame));
  if (m_interlaceMode != 1) formatter.WriteStringAttribute(u"im", CdnmlWordOf(kCdnmlInterlaceWords, m_interlaceMode));
  if (!(m_g == 1.0)) formatter.WriteDoubleAttribute(u"g", m_g, 100);
  if (!(m_d == 0.0)) formatter.WriteDoubleAttribute(u"d", m_d, 0);
  if (!(m_eb == 1.0)) formatter.WriteDoubleAttribute(u"eb", m_eb, 0);
}

CdnmlImageFrame* CdnmlImagePlane::AddImageFrame() {
  auto* child = new CdnmlImageFrame;
  m_imageFrameList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlEqualizationFunction* CdnmlImagePlane::AddEqualization() {
  auto* child = new CdnmlEqualizationFunction;
  if (!m_equalization) m_equalization = child;
  AddChild(child);
  return child;
}

CdnmlExif* CdnmlImagePlane::AddExif() {
  auto* child = new CdnmlExif;
  m_exifList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlEqualizationFunction::CdnmlEqualizationFunction() : CxmlElement(kTag, true) {}

void CdnmlEqualizationFunction::WriteAttributes(CxmlFormatter& formatter) const {
  if (!(m_gain == 0.0)) formatter.WriteDoubleAttribute(u"b", m_gain, 0);
}

CdnmlPairEqualizationFunc* CdnmlEqualizationFunction::AddPairFunction() {
  auto* child = new CdnmlPairEqualizationFunc;
  m_pairFunctionList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlPairEqualizationFunc::CdnmlPairEqualizationFunc() : CxmlElement(kTag, true) {}

void CdnmlPairEqualizationFunc::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntAttribute(u"i", m_id);
  formatter.WriteDoubleAttribute(u"ml", m_level, 100);
  formatter.WriteIntAttribute(u"w", m_width);
  formatter.WriteIntAttribute(u"h", m_height);
  formatter.WriteDoubleAttribute(u"x", m_x, 100);
  formatter.WriteDoubleAttribute(u"y", m_y, 100);
  formatter.WriteDoubleAttribute(u"dx", m_dx, 100000000);
  formatter.WriteDoubleAttribute(u"dy", m_dy, 100000000);
}

CdnmlLookupTable* CdnmlPairEqualizationFunc::AddLookupTable() {
  auto* child = new CdnmlLookupTable;
  m_lookupTableList.push_back(child);
  AddChild(child);
  return child;
}

}  // namespace documents
}  // namespace zp
