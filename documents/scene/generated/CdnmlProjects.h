// generated, do not edit: documents/scene/generate_elements.py

// The root element of the scene document and its preference containers.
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

// The root element of a scene document.
class CdnmlProject : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"DNML";
  CdnmlProject();
  int GetTypeCode() const override { return kCdnmlTypeProject; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetVersion() const { return m_version; }
  void SetVersion(const CdnString& value) { m_version = value; }
  const CdnString& GetApplication() const { return m_application; }
  void SetApplication(const CdnString& value) { m_application = value; }
  const CdnString& GetPath() const { return m_path; }
  void SetPath(const CdnString& value) { m_path = value; }
  int GetWorldReferenceSystem() const { return m_worldReferenceSystem; }
  void SetWorldReferenceSystem(int value) { m_worldReferenceSystem = value; }
  const CdnString& GetProjectId() const { return m_projectId; }
  void SetProjectId(const CdnString& value) { m_projectId = value; }
  CdnmlLocator* AddLocator();
  std::size_t GetLocatorCount() const { return m_locatorList.size(); }
  CdnmlLocator* GetLocator(std::size_t i) const { return i < m_locatorList.size() ? m_locatorList[i] : nullptr; }
  CdnmlReferenceSystem* AddReferenceSystem();
  std::size_t GetReferenceSystemCount() const { return m_referenceSystemList.size(); }
  CdnmlReferenceSystem* GetReferenceSystem(std::size_t i) const { return i < m_referenceSystemList.size() ? m_referenceSystemList[i] : nullptr; }
  CdnmlCalibrationSystem* AddCalibrationSystem();
  std::size_t GetCalibrationSystemCount() const { return m_calibrationSystemList.size(); }
  CdnmlCalibrationSystem* GetCalibrationSystem(std::size_t i) const { return i < m_calibrationSystemList.size() ? m_calibrationSystemList[i] : nullptr; }
  CdnmlPointRelation* AddPointRelation();
  std::size_t GetPointRelationCount() const { return m_pointRelationList.size(); }
  CdnmlPointRelation* GetPointRelation(std::size_t i) const { return i < m_pointRelationList.size() ? m_pointRelationList[i] : nullptr; }
  CdnmlCameraConstraint* AddCameraConstraint();
  std::size_t GetCameraConstraintCount() const { return m_cameraConstraintList.size(); }
  CdnmlCameraConstraint* GetCameraConstraint(std::size_t i) const { return i < m_cameraConstraintList.size() ? m_cameraConstraintList[i] : nullptr; }
  CdnmlCameraInfo* AddCameraInfo();
  std::size_t GetCameraInfoCount() const { return m_cameraInfoList.size(); }
  CdnmlCameraInfo* GetCameraInfo(std::size_t i) const { return i < m_cameraInfoList.size() ? m_cameraInfoList[i] : nullptr; }
  CdnmlShot* AddShot();
  std::size_t GetShotCount() const { return m_shotList.size(); }
  CdnmlShot* GetShot(std::size_t i) const { return i < m_shotList.size() ? m_shotList[i] : nullptr; }
  CdnmlMosaic* AddMosaic();
  CdnmlMosaic* GetMosaic() const { return m_mosaic; }
  CdnmlMaterial* AddMaterial();
  std::size_t GetMaterialCount() const { return m_materialList.size(); }
  CdnmlMaterial* GetMaterial(std::size_t i) const { return i < m_materialList.size() ? m_materialList[i] : nullptr; }
  CdnmlSceneObject* AddSceneObject();
  std::size_t GetSceneObjectCount() const { return m_sceneObjectList.size(); }
  CdnmlSceneObject* GetSceneObject(std::size_t i) const { return i < m_sceneObjectList.size() ? m_sceneObjectList[i] : nullptr; }
  CdnmlCameraFrame* AddCameraFrame();
  std::size_t GetCameraFrameCount() const { return m_cameraFrameList.size(); }
  CdnmlCameraFrame* GetCameraFrame(std::size_t i) const { return i < m_cameraFrameList.size() ? m_cameraFrameList[i] : nullptr; }
  CdnmlRuler* AddRuler();
  std::size_t GetRulerCount() const { return m_rulerList.size(); }
  CdnmlRuler* GetRuler(std::size_t i) const { return i < m_rulerList.size() ? m_rulerList[i] : nullptr; }
  CdnmlPreferences* AddPreferences();
  CdnmlPreferences* GetPreferences() const { return m_preferences; }
  CdnmlExportPreferences* AddExportPreferences();
  CdnmlExportPreferences* GetExportPreferences() const { return m_exportPreferences; }
  CdnmlTimeRange* AddTimeRange();
  CdnmlTimeRange* GetTimeRange() const { return m_timeRange; }
  CdnmlAnimationPath* AddAnimationPath();
  std::size_t GetAnimationPathCount() const { return m_animationPathList.size(); }
  CdnmlAnimationPath* GetAnimationPath(std::size_t i) const { return i < m_animationPathList.size() ? m_animationPathList[i] : nullptr; }
  CdnmlMappingGroup* AddMappingGroup();
  std::size_t GetMappingGroupCount() const { return m_mappingGroupList.size(); }
  CdnmlMappingGroup* GetMappingGroup(std::size_t i) const { return i < m_mappingGroupList.size() ? m_mappingGroupList[i] : nullptr; }
  CdnmlXref* AddXref();
  std::size_t GetXrefCount() const { return m_xrefList.size(); }
  CdnmlXref* GetXref(std::size_t i) const { return i < m_xrefList.size() ? m_xrefList[i] : nullptr; }

private:
  CdnString m_version{CdnString(u"1.4.10")};
  CdnString m_application{CdnString(u"BRINMARK")};
  CdnString m_path;
  int m_worldReferenceSystem = 0;
  CdnString m_projectId;
  std::vector<CdnmlLocator*> m_locatorList;  // children, not owned
  std::vector<CdnmlReferenceSystem*> m_referenceSystemList;  // children, not owned
  std::vector<CdnmlCalibrationSystem*> m_calibrationSystemList;  // children, not owned
  std::vector<CdnmlPointRelation*> m_pointRelationList;  // children, not owned
  std::vector<CdnmlCameraConstraint*> m_cameraConstraintList;  // children, not owned
  std::vector<CdnmlCameraInfo*> m_cameraInfoList;  // children, not owned
  std::vector<CdnmlShot*> m_shotList;  // children, not owned
  CdnmlMosaic* m_mosaic = nullptr;  // child, not owned
  std::vector<CdnmlMaterial*> m_materialList;  // children, not owned
  std::vector<CdnmlSceneObject*> m_sceneObjectList;  // children, not owned
  std::vector<CdnmlCameraFrame*> m_cameraFrameList;  // children, not owned
  std::vector<CdnmlRuler*> m_rulerList;  // children, not owned
  CdnmlPreferences* m_preferences = nullptr;  // child, not owned
  CdnmlExportPreferences* m_exportPreferences = nullptr;  // child, not owned
  CdnmlTimeRange* m_timeRange = nullptr;  // child, not owned
  std::vector<CdnmlAnimationPath*> m_animationPathList;  // children, not owned
  std::vector<CdnmlMappingGroup*> m_mappingGroupList;  // children, not owned
  std::vector<CdnmlXref*> m_xrefList;  // children, not owned
};

// Document preferences as named values.
class CdnmlPreferences : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"PREFS";
  CdnmlPreferences();
  int GetTypeCode() const override { return kCdnmlTypePreferences; }
  CdnmlIntegerValue* AddIntegerValue();
  std::size_t GetIntegerValueCount() const { return m_integerValueList.size(); }
  CdnmlIntegerValue* GetIntegerValue(std::size_t i) const { return i < m_integerValueList.size() ? m_integerValueList[i] : nullptr; }
  CdnmlBooleanValue* AddBooleanValue();
  std::size_t GetBooleanValueCount() const { return m_booleanValueList.size(); }
  CdnmlBooleanValue* GetBooleanValue(std::size_t i) const { return i < m_booleanValueList.size() ? m_booleanValueList[i] : nullptr; }
  CdnmlRealValue* AddRealValue();
  std::size_t GetRealValueCount() const { return m_realValueList.size(); }
  CdnmlRealValue* GetRealValue(std::size_t i) const { return i < m_realValueList.size() ? m_realValueList[i] : nullptr; }
  CdnmlStringValue* AddStringValue();
  std::size_t GetStringValueCount() const { return m_stringValueList.size(); }
  CdnmlStringValue* GetStringValue(std::size_t i) const { return i < m_stringValueList.size() ? m_stringValueList[i] : nullptr; }
  CdnmlColorValue* AddColorValue();
  std::size_t GetColorValueCount() const { return m_colorValueList.size(); }
  CdnmlColorValue* GetColorValue(std::size_t i) const { return i < m_colorValueList.size() ? m_colorValueList[i] : nullptr; }
  CdnmlBinaryObject* AddBinaryObject();
  std::size_t GetBinaryObjectCount() const { return m_binaryObjectList.size(); }
  CdnmlBinaryObject* GetBinaryObject(std::size_t i) const { return i < m_binaryObjectList.size() ? m_binaryObjectList[i] : nullptr; }
  CdnmlCameraFrame* AddCameraFrame();
  std::size_t GetCameraFrameCount() const { return m_cameraFrameList.size(); }
  CdnmlCameraFrame* GetCameraFrame(std::size_t i) const { return i < m_cameraFrameList.size() ? m_cameraFrameList[i] : nullptr; }

private:
  std::vector<CdnmlIntegerValue*> m_integerValueList;  // children, not owned
  std::vector<CdnmlBooleanValue*> m_booleanValueList;  // children, not owned
  std::vector<CdnmlRealValue*> m_realValueList;  // children, not owned
  std::vector<CdnmlStringValue*> m_stringValueList;  // children, not owned
  std::vector<CdnmlColorValue*> m_colorValueList;  // children, not owned
  std::vector<CdnmlBinaryObject*> m_binaryObjectList;  // children, not owned
  std::vector<CdnmlCameraFrame*> m_cameraFrameList;  // children, not owned
};

// Settings for a translator.
class CdnmlExportPreferences : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"EXPORT";
  CdnmlExportPreferences();
  int GetTypeCode() const override { return kCdnmlTypeExportPreferences; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetLinearUnit() const { return m_linearUnit; }
  void SetLinearUnit(int value) { m_linearUnit = value; }
  int GetAngularUnit() const { return m_angularUnit; }
  void SetAngularUnit(int value) { m_angularUnit = value; }
  std::uint32_t GetStart() const { return m_start; }
  void SetStart(std::uint32_t value) { m_start = value; }
  bool GetAnim() const { return m_anim; }
  void SetAnim(bool value) { m_anim = value; }
  int GetFilmBackUnit() const { return m_filmBackUnit; }
  void SetFilmBackUnit(int value) { m_filmBackUnit = value; }
  bool GetIpds() const { return m_ipds; }
  void SetIpds(bool value) { m_ipds = value; }
  std::uint32_t GetIpd() const { return m_ipd; }
  void SetIpd(std::uint32_t value) { m_ipd = value; }
  double GetLs() const { return m_ls; }
  void SetLs(double value) { m_ls = value; }
  bool GetForViewer() const { return m_forViewer; }
  void SetForViewer(bool value) { m_forViewer = value; }
  bool GetAvatar() const { return m_avatar; }
  void SetAvatar(bool value) { m_avatar = value; }
  bool GetLoadScript() const { return m_loadScript; }
  void SetLoadScript(bool value) { m_loadScript = value; }
  bool GetLoadTex() const { return m_loadTex; }
  void SetLoadTex(bool value) { m_loadTex = value; }
  std::uint32_t GetCompressionLevel() const { return m_compressionLevel; }
  void SetCompressionLevel(std::uint32_t value) { m_compressionLevel = value; }
  int GetUpAxis() const { return m_upAxis; }
  void SetUpAxis(int value) { m_upAxis = value; }
  CdnmlIntegerValue* AddIntegerValue();
  std::size_t GetIntegerValueCount() const { return m_integerValueList.size(); }
  CdnmlIntegerValue* GetIntegerValue(std::size_t i) const { return i < m_integerValueList.size() ? m_integerValueList[i] : nullptr; }
  CdnmlBooleanValue* AddBooleanValue();
  std::size_t GetBooleanValueCount() const { return m_booleanValueList.size(); }
  CdnmlBooleanValue* GetBooleanValue(std::size_t i) const { return i < m_booleanValueList.size() ? m_booleanValueList[i] : nullptr; }
  CdnmlRealValue* AddRealValue();
  std::size_t GetRealValueCount() const { return m_realValueList.size(); }
  CdnmlRealValue* GetRealValue(std::size_t i) const { return i < m_realValueList.size() ? m_realValueList[i] : nullptr; }
  CdnmlStringValue* AddStringValue();
  std::size_t GetStringValueCount() const { return m_stringValueList.size(); }
  CdnmlStringValue* GetStringValue(std::size_t i) const { return i < m_stringValueList.size() ? m_stringValueList[i] : nullptr; }
  CdnmlColorValue* AddColorValue();
  std::size_t GetColorValueCount() const { return m_colorValueList.size(); }
  CdnmlColorValue* GetColorValue(std::size_t i) const { return i < m_colorValueList.size() ? m_colorValueList[i] : nullptr; }
  CdnmlBinaryObject* AddBinaryObject();
  std::size_t GetBinaryObjectCount() const { return m_binaryObjectList.size(); }
  CdnmlBinaryObject* GetBinaryObject(std::size_t i) const { return i < m_binaryObjectList.size() ? m_binaryObjectList[i] : nullptr; }
  CdnmlCameraFrame* AddCameraFrame();
  std::size_t GetCameraFrameCount() const { return m_cameraFrameList.size(); }
  CdnmlCameraFrame* GetCameraFrame(std::size_t i) const { return i < m_cameraFrameList.size() ? m_cameraFrameList[i] : nullptr; }

private:
  int m_linearUnit = 3;
  int m_angularUnit = 1;
  std::uint32_t m_start = 1;
  bool m_anim = false;
  int m_filmBackUnit = 1;
  bool m_ipds = false;
  std::uint32_t m_ipd = 100;
  double m_ls = 1.0;
  bool m_forViewer = false;
  bool m_avatar = false;
  bool m_loadScript = false;
  bool m_loadTex = false;
  std::uint32_t m_compressionLevel = 5;
  int m_upAxis = 2;
  std::vector<CdnmlIntegerValue*> m_integerValueList;  // children, not owned
  std::vector<CdnmlBooleanValue*> m_booleanValueList;  // children, not owned
  std::vector<CdnmlRealValue*> m_realValueList;  // children, not owned
  std::vector<CdnmlStringValue*> m_stringValueList;  // children, not owned
  std::vector<CdnmlColorValue*> m_colorValueList;  // children, not owned
  std::vector<CdnmlBinaryObject*> m_binaryObjectList;  // children, not owned
  std::vector<CdnmlCameraFrame*> m_cameraFrameList;  // children, not owned
};

}  // namespace documents
}  // namespace zp
