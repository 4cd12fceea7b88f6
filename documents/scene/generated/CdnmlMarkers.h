// generated, do not edit: documents/scene/generate_elements.py

// Markers, constraints, lines, masks, tracking and time ranges of the scene document.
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

// One observation of a locator in one frame of a photo.
class CdnmlMarker : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"M";
  CdnmlMarker();
  int GetTypeCode() const override { return kCdnmlTypeMarker; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetLocatorId() const { return m_locatorId; }
  void SetLocatorId(int value) { m_locatorId = value; }
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }
  int GetDimension() const { return m_dimension; }
  void SetDimension(int value) { m_dimension = value; }
  double GetRe() const { return m_re; }
  void SetRe(double value) { m_re = value; }
  double GetTt() const { return m_tt; }
  void SetTt(double value) { m_tt = value; }
  int GetTrackingMode() const { return m_trackingMode; }
  void SetTrackingMode(int value) { m_trackingMode = value; }
  bool GetCf() const { return m_cf; }
  void SetCf(bool value) { m_cf = value; }
  double GetCs() const { return m_cs; }
  void SetCs(double value) { m_cs = value; }
  double GetSc() const { return m_sc; }
  void SetSc(double value) { m_sc = value; }
  std::uint32_t GetLs() const { return m_ls; }
  void SetLs(std::uint32_t value) { m_ls = value; }
  CdnmlTrackingPattern* AddTrackingPattern();
  CdnmlTrackingPattern* GetTrackingPattern() const { return m_trackingPattern; }
  CdnmlTrackingArea* AddTrackingArea();
  CdnmlTrackingArea* GetTrackingArea() const { return m_trackingArea; }

private:
  int m_locatorId = 0;
  int m_kind = 6;
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
  int m_dimension = 1;
  double m_re = 0.0;
  double m_tt = 0.0;
  int m_trackingMode = 1;
  bool m_cf = true;
  double m_cs = 0.0;
  double m_sc = 1.0;
  std::uint32_t m_ls = 0;
  CdnmlTrackingPattern* m_trackingPattern = nullptr;  // child, not owned
  CdnmlTrackingArea* m_trackingArea = nullptr;  // child, not owned
};

class CdnmlTrackingPattern : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"TKP";
  CdnmlTrackingPattern();
  int GetTypeCode() const override { return kCdnmlTypeTrackingPattern; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetOption() const { return m_option; }
  void SetOption(int value) { m_option = value; }
  CdnmlRectangle* AddRectangle();
  CdnmlRectangle* GetRectangle() const { return m_rectangle; }

private:
  int m_option = 7;
  CdnmlRectangle* m_rectangle = nullptr;  // child, not owned
};

class CdnmlTrackingArea : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"TKA";
  CdnmlTrackingArea();
  int GetTypeCode() const override { return kCdnmlTypeTrackingArea; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetOption() const { return m_option; }
  void SetOption(int value) { m_option = value; }
  CdnmlRectangle* AddRectangle();
  CdnmlRectangle* GetRectangle() const { return m_rectangle; }

private:
  int m_option = 15;
  CdnmlRectangle* m_rectangle = nullptr;  // child, not owned
};

class CdnmlCameraConstraint : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"CCSTR";
  CdnmlCameraConstraint();
  int GetTypeCode() const override { return kCdnmlTypeCameraConstraint; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  int GetState() const { return m_state; }
  void SetState(int value) { m_state = value; }
  double GetFov() const { return m_fov; }
  void SetFov(double value) { m_fov = value; }
  int GetAxis() const { return m_axis; }
  void SetAxis(int value) { m_axis = value; }
  bool GetEf() const { return m_ef; }
  void SetEf(bool value) { m_ef = value; }
  double GetUx() const { return m_ux; }
  void SetUx(double value) { m_ux = value; }
  double GetUy() const { return m_uy; }
  void SetUy(double value) { m_uy = value; }
  double GetUz() const { return m_uz; }
  void SetUz(double value) { m_uz = value; }
  int GetCameraId() const { return m_cameraId; }
  void SetCameraId(int value) { m_cameraId = value; }
  CdnmlPosition* AddPosition();
  CdnmlPosition* GetPosition() const { return m_position; }
  CdnmlTimeRange* AddTimeRange();
  std::size_t GetTimeRangeCount() const { return m_timeRangeList.size(); }
  CdnmlTimeRange* GetTimeRange(std::size_t i) const { return i < m_timeRangeList.size() ? m_timeRangeList[i] : nullptr; }

private:
  CdnString m_name;
  int m_kind = 1;
  int m_state = 1;
  double m_fov = 0.0;
  int m_axis = 0;
  bool m_ef = true;
  double m_ux = 0.0;
  double m_uy = 0.0;
  double m_uz = 0.0;
  int m_cameraId = 0;
  CdnmlPosition* m_position = nullptr;  // child, not owned
  std::vector<CdnmlTimeRange*> m_timeRangeList;  // children, not owned
};

class CdnmlPointRelation : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"PREL";
  CdnmlPointRelation();
  int GetTypeCode() const override { return kCdnmlTypePointRelation; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetRs() const { return m_rs; }
  void SetRs(int value) { m_rs = value; }
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  int GetState() const { return m_state; }
  void SetState(int value) { m_state = value; }
  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }
  void AddLocatorId(int value) { m_locatorId.push_back(value); }
  std::size_t GetLocatorIdCount() const { return m_locatorId.size(); }
  int GetLocatorId(std::size_t i) const { return i < m_locatorId.size() ? m_locatorId[i] : 0; }
  const std::vector<int>& GetLocatorIdList() const { return m_locatorId; }
  std::vector<int>& GetLocatorIdList() { return m_locatorId; }
  void SetLocatorIdList(std::vector<int> values) { m_locatorId = std::move(values); }
  bool GetEf() const { return m_ef; }
  void SetEf(bool value) { m_ef = value; }
  CdnmlPosition* AddPosition();
  CdnmlPosition* GetPosition() const { return m_position; }

private:
  CdnString m_name;
  int m_rs = 0;
  int m_kind = 0;
  int m_state = 1;
  double m_value = 0.0;
  std::vector<int> m_locatorId;
  bool m_ef = true;
  CdnmlPosition* m_position = nullptr;  // child, not owned
};

class CdnmlLine : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"LINE";
  CdnmlLine();
  int GetTypeCode() const override { return kCdnmlTypeLine; }
  CdnmlVertex* AddVertex();
  std::size_t GetVertexCount() const { return m_vertexList.size(); }
  CdnmlVertex* GetVertex(std::size_t i) const { return i < m_vertexList.size() ? m_vertexList[i] : nullptr; }

private:
  std::vector<CdnmlVertex*> m_vertexList;  // children, not owned
};

class CdnmlContourMask : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"CTR";
  CdnmlContourMask();
  int GetTypeCode() const override { return kCdnmlTypeContourMask; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetSpace() const { return m_space; }
  void SetSpace(int value) { m_space = value; }
  bool GetV() const { return m_v; }
  void SetV(bool value) { m_v = value; }
  CdnmlVertex* AddVertex();
  std::size_t GetVertexCount() const { return m_vertexList.size(); }
  CdnmlVertex* GetVertex(std::size_t i) const { return i < m_vertexList.size() ? m_vertexList[i] : nullptr; }

private:
  int m_id = 0;
  CdnString m_name;
  int m_space = 0;
  bool m_v = false;
  std::vector<CdnmlVertex*> m_vertexList;  // children, not owned
};

class CdnmlMaskPlane : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MPLN";
  CdnmlMaskPlane();
  int GetTypeCode() const override { return kCdnmlTypeMaskPlane; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  // Not written while every typed attribute holds its default and the
  // element carries no generic attribute or child.
  bool IsOmitted() const override;
  const CdnString& GetImage() const { return m_image; }
  void SetImage(const CdnString& value) { m_image = value; }
  int GetFirstFrame() const { return m_firstFrame; }
  void SetFirstFrame(int value) { m_firstFrame = value; }
  int GetLastFrame() const { return m_lastFrame; }
  void SetLastFrame(int value) { m_lastFrame = value; }
  int GetStep() const { return m_step; }
  void SetStep(int value) { m_step = value; }
  int GetInterlaceMode() const { return m_interlaceMode; }
  void SetInterlaceMode(int value) { m_interlaceMode = value; }
  bool GetV() const { return m_v; }
  void SetV(bool value) { m_v = value; }
  int GetChannel() const { return m_channel; }
  void SetChannel(int value) { m_channel = value; }

private:
  CdnString m_image;
  int m_firstFrame = 0;
  int m_lastFrame = 0;
  int m_step = 1;
  int m_interlaceMode = 1;
  bool m_v = false;
  int m_channel = 2;
};

class CdnmlTimeRange : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"TRNG";
  CdnmlTimeRange();
  int GetTypeCode() const override { return kCdnmlTypeTimeRange; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  std::uint32_t GetStart() const { return m_start; }
  void SetStart(std::uint32_t value) { m_start = value; }
  std::uint32_t GetDuration() const { return m_duration; }
  void SetDuration(std::uint32_t value) { m_duration = value; }
  double GetRate() const { return m_rate; }
  void SetRate(double value) { m_rate = value; }

private:
  std::uint32_t m_start = 0;
  std::uint32_t m_duration = 1;
  double m_rate = 24.0;
};

}  // namespace documents
}  // namespace zp
