// generated, do not edit: documents/scene/generate_elements.py

// Locators, reference and calibration systems and the animation path of the scene document.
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

// A 3D reference point with its colour and the shots that see it.
class CdnmlLocator : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"L";
  CdnmlLocator();
  int GetTypeCode() const override { return kCdnmlTypeLocator; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  bool GetAutomatic() const { return m_automatic; }
  void SetAutomatic(bool value) { m_automatic = value; }
  bool GetD() const { return m_d; }
  void SetD(bool value) { m_d = value; }
  double GetS() const { return m_s; }
  void SetS(double value) { m_s = value; }
  void AddShotId(int value) { m_shotId.push_back(value); }
  std::size_t GetShotIdCount() const { return m_shotId.size(); }
  int GetShotId(std::size_t i) const { return i < m_shotId.size() ? m_shotId[i] : 0; }
  const std::vector<int>& GetShotIdList() const { return m_shotId; }
  std::vector<int>& GetShotIdList() { return m_shotId; }
  void SetShotIdList(std::vector<int> values) { m_shotId = std::move(values); }
  CdnmlPosition* AddPosition();
  std::size_t GetPositionCount() const { return m_positionList.size(); }
  CdnmlPosition* GetPosition(std::size_t i) const { return i < m_positionList.size() ? m_positionList[i] : nullptr; }
  CdnmlColor* AddColor();
  CdnmlColor* GetColor() const { return m_color; }

private:
  int m_id = 0;
  CdnString m_name;
  int m_kind = 3;
  bool m_automatic = false;
  bool m_d = true;
  double m_s = 1.0;
  std::vector<int> m_shotId;
  std::vector<CdnmlPosition*> m_positionList;  // children, not owned
  CdnmlColor* m_color = nullptr;  // child, not owned
};

class CdnmlReferenceSystem : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RSYS";
  CdnmlReferenceSystem();
  int GetTypeCode() const override { return kCdnmlTypeReferenceSystem; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetOrigin() const { return m_origin; }
  void SetOrigin(int value) { m_origin = value; }
  CdnmlReferenceDistance* AddReferenceDistance();
  CdnmlReferenceDistance* GetReferenceDistance() const { return m_referenceDistance; }
  CdnmlReferenceAxis* AddReferenceAxis();
  std::size_t GetReferenceAxisCount() const { return m_referenceAxisList.size(); }
  CdnmlReferenceAxis* GetReferenceAxis(std::size_t i) const { return i < m_referenceAxisList.size() ? m_referenceAxisList[i] : nullptr; }

private:
  int m_id = 0;
  CdnString m_name;
  int m_origin = 0;
  CdnmlReferenceDistance* m_referenceDistance = nullptr;  // child, not owned
  std::vector<CdnmlReferenceAxis*> m_referenceAxisList;  // children, not owned
};

class CdnmlCalibrationSystem : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"CSYS";
  CdnmlCalibrationSystem();
  int GetTypeCode() const override { return kCdnmlTypeCalibrationSystem; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetOrigin() const { return m_origin; }
  void SetOrigin(int value) { m_origin = value; }
  CdnmlLocator* AddLocator();
  std::size_t GetLocatorCount() const { return m_locatorList.size(); }
  CdnmlLocator* GetLocator(std::size_t i) const { return i < m_locatorList.size() ? m_locatorList[i] : nullptr; }
  CdnmlReferenceDistance* AddReferenceDistance();
  CdnmlReferenceDistance* GetReferenceDistance() const { return m_referenceDistance; }
  CdnmlReferenceAxis* AddReferenceAxis();
  std::size_t GetReferenceAxisCount() const { return m_referenceAxisList.size(); }
  CdnmlReferenceAxis* GetReferenceAxis(std::size_t i) const { return i < m_referenceAxisList.size() ? m_referenceAxisList[i] : nullptr; }

private:
  int m_id = 0;
  CdnString m_name;
  int m_origin = 0;
  std::vector<CdnmlLocator*> m_locatorList;  // children, not owned
  CdnmlReferenceDistance* m_referenceDistance = nullptr;  // child, not owned
  std::vector<CdnmlReferenceAxis*> m_referenceAxisList;  // children, not owned
};

class CdnmlReferenceAxis : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RAXIS";
  CdnmlReferenceAxis();
  int GetTypeCode() const override { return kCdnmlTypeReferenceAxis; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetAxis() const { return m_axis; }
  void SetAxis(int value) { m_axis = value; }
  int GetLocator1() const { return m_locator1; }
  void SetLocator1(int value) { m_locator1 = value; }
  int GetLocator2() const { return m_locator2; }
  void SetLocator2(int value) { m_locator2 = value; }
  int GetLocator3() const { return m_locator3; }
  void SetLocator3(int value) { m_locator3 = value; }

private:
  int m_axis = 0;
  int m_locator1 = 0;
  int m_locator2 = 0;
  int m_locator3 = 0;
};

class CdnmlReferenceDistance : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RDST";
  CdnmlReferenceDistance();
  int GetTypeCode() const override { return kCdnmlTypeReferenceDistance; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  double GetDistance() const { return m_distance; }
  void SetDistance(double value) { m_distance = value; }
  int GetLocator1() const { return m_locator1; }
  void SetLocator1(int value) { m_locator1 = value; }
  int GetLocator2() const { return m_locator2; }
  void SetLocator2(int value) { m_locator2 = value; }

private:
  double m_distance = 1.0;
  int m_locator1 = 0;
  int m_locator2 = 0;
};

class CdnmlAnimationPath : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"ANIM";
  CdnmlAnimationPath();
  int GetTypeCode() const override { return kCdnmlTypeAnimationPath; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  CdnmlCameraFrame* AddCameraFrame();
  std::size_t GetCameraFrameCount() const { return m_cameraFrameList.size(); }
  CdnmlCameraFrame* GetCameraFrame(std::size_t i) const { return i < m_cameraFrameList.size() ? m_cameraFrameList[i] : nullptr; }

private:
  int m_id = 0;
  CdnString m_name;
  std::vector<CdnmlCameraFrame*> m_cameraFrameList;  // children, not owned
};

}  // namespace documents
}  // namespace zp
