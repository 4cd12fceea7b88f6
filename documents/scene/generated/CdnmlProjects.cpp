// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlProjects.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlProject::CdnmlProject() : CxmlElement(kTag, true) {}

void CdnmlProject::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"v", m_version);
  formatter.WriteStringAttribute(u"app", m_application);
  if (!m_path.IsEmpty()) formatter.WriteStringAttribute(u"path", m_path);
  if (m_worldReferenceSystem != 0) formatter.WriteIntAttribute(u"wrs", m_worldReferenceSystem);
  if (!m_projectId.IsEmpty()) formatter.WriteStringAttribute(u"id", m_projectId);
}

CdnmlLocator* CdnmlProject::AddLocator() {
  auto* child = new CdnmlLocator;
  m_locatorList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlReferenceSystem* CdnmlProject::AddReferenceSystem() {
  auto* child = new CdnmlReferenceSystem;
  m_referenceSystemList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCalibrationSystem* CdnmlProject::AddCalibrationSystem() {
  auto* child = new CdnmlCalibrationSystem;
  m_calibrationSystemList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlPointRelation* CdnmlProject::AddPointRelation() {
  auto* child = new CdnmlPointRelation;
  m_pointRelationList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraConstraint* CdnmlProject::AddCameraConstraint() {
  auto* child = new CdnmlCameraConstraint;
  m_cameraConstraintList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraInfo* CdnmlProject::AddCameraInfo() {
  auto* child = new CdnmlCameraInfo;
  m_cameraInfoList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlShot* CdnmlProject::AddShot() {
  auto* child = new CdnmlShot;
  m_shotList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlMosaic* CdnmlProject::AddMosaic() {
  auto* child = new CdnmlMosaic;
  if (!m_mosaic) m_mosaic = child;
  AddChild(child);
  return child;
}

CdnmlMaterial* CdnmlProject::AddMaterial() {
  auto* child = new CdnmlMaterial;
  m_materialList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlSceneObject* CdnmlProject::AddSceneObject() {
  auto* child = new CdnmlSceneObject;
  m_sceneObjectList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraFrame* CdnmlProject::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  m_cameraFrameList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlRuler* CdnmlProject::AddRuler() {
  auto* child = new CdnmlRuler;
  m_rulerList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlPreferences* CdnmlProject::AddPreferences() {
  auto* child = new CdnmlPreferences;
  if (!m_preferences) m_preferences = child;
  AddChild(child);
  return child;
}

CdnmlExportPreferences* CdnmlProject::AddExportPreferences() {
  auto* child = new CdnmlExportPreferences;
  if (!m_exportPreferences) m_exportPreferences = child;
  AddChild(child);
  return child;
}

CdnmlTimeRange* CdnmlProject::AddTimeRange() {
  auto* child = new CdnmlTimeRange;
  if (!m_timeRange) m_timeRange = child;
  AddChild(child);
  return child;
}

CdnmlAnimationPath* CdnmlProject::AddAnimationPath() {
  auto* child = new CdnmlAnimationPath;
  m_animationPathList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlMappingGroup* CdnmlProject::AddMappingGroup() {
  auto* child = new CdnmlMappingGroup;
  m_mappingGroupList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlXref* CdnmlProject::AddXref() {
  auto* child = new CdnmlXref;
  m_xrefList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlPreferences::CdnmlPreferences() : CxmlElement(kTag, true) {}

CdnmlIntegerValue* CdnmlPreferences::AddIntegerValue() {
  auto* child = new CdnmlIntegerValue;
  m_integerValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlBooleanValue* CdnmlPreferences::AddBooleanValue() {
  auto* child = new CdnmlBooleanValue;
  m_booleanValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlRealValue* CdnmlPreferences::AddRealValue() {
  auto* child = new CdnmlRealValue;
  m_realValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlStringValue* CdnmlPreferences::AddStringValue() {
  auto* child = new CdnmlStringValue;
  m_stringValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlColorValue* CdnmlPreferences::AddColorValue() {
  auto* child = new CdnmlColorValue;
  m_colorValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlBinaryObject* CdnmlPreferences::AddBinaryObject() {
  auto* child = new CdnmlBinaryObject;
  m_binaryObjectList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraFrame* CdnmlPreferences::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  m_cameraFrameList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlExportPreferences::CdnmlExportPreferences() : CxmlElement(kTag, true) {}

void CdnmlExportPreferences::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_linearUnit != 3) formatter.WriteStringAttribute(u"ulin", CdnmlWordOf(kCdnmlLinearUnitWords, m_linearUnit));
  if (m_angularUnit != 1) formatter.WriteStringAttribute(u"uang", CdnmlWordOf(kCdnmlAngularUnitWords, m_angularUnit));
  if (m_start != 1) formatter.WriteUnsignedAttribute(u"start", m_start);
  if (m_anim != false) formatter.WriteBoolAttribute(u"anim", m_anim);
  if (m_filmBackUnit != 1) formatter.WriteStringAttribute(u"ufb", CdnmlWordOf(kCdnmlFilmBackUnitWords, m_filmBackUnit));
  if (m_ipds != false) formatter.WriteBoolAttribute(u"ipds", m_ipds);
  if (m_ipd != 100) formatter.WriteUnsignedAttribute(u"ipd", m_ipd);
  if (!(m_ls == 1.0)) formatter.WriteDoubleAttribute(u"ls", m_ls, 0);
  if (m_forViewer != false) formatter.WriteBoolAttribute(u"forviewer", m_forViewer);
  if (m_avatar != false) formatter.WriteBoolAttribute(u"avatar", m_avatar);
  if (m_loadScript != false) formatter.WriteBoolAttribute(u"loadscript", m_loadScript);
  if (m_loadTex != false) formatter.WriteBoolAttribute(u"loadtex", m_loadTex);
  if (m_compressionLevel != 5) formatter.WriteUnsignedAttribute(u"complvl", m_compressionLevel);
  if (m_upAxis != 2) formatter.WriteStringAttribute(u"upaxis", CdnmlWordOf(kCdnmlUpAxisWords, m_upAxis));
}

CdnmlIntegerValue* CdnmlExportPreferences::AddIntegerValue() {
  auto* child = new CdnmlIntegerValue;
  m_integerValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlBooleanValue* CdnmlExportPreferences::AddBooleanValue() {
  auto* child = new CdnmlBooleanValue;
  m_booleanValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlRealValue* CdnmlExportPreferences::AddRealValue() {
  auto* child = new CdnmlRealValue;
  m_realValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlStringValue* CdnmlExportPreferences::AddStringValue() {
  auto* child = new CdnmlStringValue;
  m_stringValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlColorValue* CdnmlExportPreferences::AddColorValue() {
  auto* child = new CdnmlColorValue;
  m_colorValueList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlBinaryObject* CdnmlExportPreferences::AddBinaryObject() {
  auto* child = new CdnmlBinaryObject;
  m_binaryObjectList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCameraFrame* CdnmlExportPreferences::AddCameraFrame() {
  auto* child = new CdnmlCameraFrame;
  m_cameraFrameList.push_back(child);
  AddChild(child);
  return child;
}

}  // namespace documents
}  // namespace zp
