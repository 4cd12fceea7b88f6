// generated, do not edit: documents/scene/generate_elements.py

// Mosaics, panoramas, stitching, hot spots, horizons and cross-references of the scene document.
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

class CdnmlMosaic : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MOSAIC";
  CdnmlMosaic();
  int GetTypeCode() const override { return kCdnmlTypeMosaic; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetCi() const { return m_ci; }
  void SetCi(int value) { m_ci = value; }
  void AddShotId(int value) { m_shotId.push_back(value); }
  std::size_t GetShotIdCount() const { return m_shotId.size(); }
  int GetShotId(std::size_t i) const { return i < m_shotId.size() ? m_shotId[i] : 0; }
  const std::vector<int>& GetShotIdList() const { return m_shotId; }
  std::vector<int>& GetShotIdList() { return m_shotId; }
  void SetShotIdList(std::vector<int> values) { m_shotId = std::move(values); }
  double GetUpperCorrection() const { return m_upperCorrection; }
  void SetUpperCorrection(double value) { m_upperCorrection = value; }
  double GetLowerCorrection() const { return m_lowerCorrection; }
  void SetLowerCorrection(double value) { m_lowerCorrection = value; }
  CdnmlStitching* AddStitching();
  std::size_t GetStitchingCount() const { return m_stitchingList.size(); }
  CdnmlStitching* GetStitching(std::size_t i) const { return i < m_stitchingList.size() ? m_stitchingList[i] : nullptr; }
  CdnmlCameraFrame* AddCameraFrame();
  std::size_t GetCameraFrameCount() const { return m_cameraFrameList.size(); }
  CdnmlCameraFrame* GetCameraFrame(std::size_t i) const { return i < m_cameraFrameList.size() ? m_cameraFrameList[i] : nullptr; }
  CdnmlPanorama* AddPanorama();
  CdnmlPanorama* GetPanorama() const { return m_panorama; }
  CdnmlRenderArea* AddRenderArea();
  CdnmlRenderArea* GetRenderArea() const { return m_renderArea; }
  CdnmlHorizon* AddHorizon();
  CdnmlHorizon* GetHorizon() const { return m_horizon; }
  CdnmlHotSpot* AddHotSpot();
  std::size_t GetHotSpotCount() const { return m_hotSpotList.size(); }
  CdnmlHotSpot* GetHotSpot(std::size_t i) const { return i < m_hotSpotList.size() ? m_hotSpotList[i] : nullptr; }
  CdnmlCameraInfo* AddCameraInfo();
  CdnmlCameraInfo* GetCameraInfo() const { return m_cameraInfo; }

private:
  CdnString m_name;
  int m_ci = 0;
  std::vector<int> m_shotId;
  double m_upperCorrection = 1.0;
  double m_lowerCorrection = 1.0;
  std::vector<CdnmlStitching*> m_stitchingList;  // children, not owned
  std::vector<CdnmlCameraFrame*> m_cameraFrameList;  // children, not owned
  CdnmlPanorama* m_panorama = nullptr;  // child, not owned
  CdnmlRenderArea* m_renderArea = nullptr;  // child, not owned
  CdnmlHorizon* m_horizon = nullptr;  // child, not owned
  std::vector<CdnmlHotSpot*> m_hotSpotList;  // children, not owned
  CdnmlCameraInfo* m_cameraInfo = nullptr;  // child, not owned
};

class CdnmlStitching : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"STITCH";
  CdnmlStitching();
  int GetTypeCode() const override { return kCdnmlTypeStitching; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetShot1() const { return m_shot1; }
  void SetShot1(int value) { m_shot1 = value; }
  int GetShot2() const { return m_shot2; }
  void SetShot2(int value) { m_shot2 = value; }

private:
  int m_shot1 = 0;
  int m_shot2 = 0;
};

class CdnmlPanorama : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"PAN";
  CdnmlPanorama();
  int GetTypeCode() const override { return kCdnmlTypePanorama; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetFormat() const { return m_format; }
  void SetFormat(int value) { m_format = value; }
  int GetImageFormat() const { return m_imageFormat; }
  void SetImageFormat(int value) { m_imageFormat = value; }
  int GetLevel() const { return m_level; }
  void SetLevel(int value) { m_level = value; }
  int GetRenderingMode() const { return m_renderingMode; }
  void SetRenderingMode(int value) { m_renderingMode = value; }
  int GetInterpolation() const { return m_interpolation; }
  void SetInterpolation(int value) { m_interpolation = value; }
  const CdnString& GetPath() const { return m_path; }
  void SetPath(const CdnString& value) { m_path = value; }
  bool GetFx() const { return m_fx; }
  void SetFx(bool value) { m_fx = value; }
  int GetViewportWidth() const { return m_viewportWidth; }
  void SetViewportWidth(int value) { m_viewportWidth = value; }
  int GetViewportHeight() const { return m_viewportHeight; }
  void SetViewportHeight(int value) { m_viewportHeight = value; }
  int GetNaming() const { return m_naming; }
  void SetNaming(int value) { m_naming = value; }
  int GetWidth() const { return m_width; }
  void SetWidth(int value) { m_width = value; }
  int GetHeight() const { return m_height; }
  void SetHeight(int value) { m_height = value; }
  bool GetBr() const { return m_br; }
  void SetBr(bool value) { m_br = value; }
  bool GetAc() const { return m_ac; }
  void SetAc(bool value) { m_ac = value; }
  bool GetCam() const { return m_cam; }
  void SetCam(bool value) { m_cam = value; }
  bool GetUseDefinedViewport() const { return m_useDefinedViewport; }
  void SetUseDefinedViewport(bool value) { m_useDefinedViewport = value; }
  bool GetRenderOrder() const { return m_renderOrder; }
  void SetRenderOrder(bool value) { m_renderOrder = value; }

private:
  int m_format = 9;
  int m_imageFormat = 1;
  int m_level = 1;
  int m_renderingMode = 3;
  int m_interpolation = 2;
  CdnString m_path;
  bool m_fx = true;
  int m_viewportWidth = 0;
  int m_viewportHeight = 0;
  int m_naming = 2;
  int m_width = 0;
  int m_height = 0;
  bool m_br = false;
  bool m_ac = false;
  bool m_cam = false;
  bool m_useDefinedViewport = false;
  bool m_renderOrder = false;
};

class CdnmlRenderArea : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RDA";
  CdnmlRenderArea();
  int GetTypeCode() const override { return kCdnmlTypeRenderArea; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetWidth() const { return m_width; }
  void SetWidth(int value) { m_width = value; }
  int GetHeight() const { return m_height; }
  void SetHeight(int value) { m_height = value; }
  int GetProjection() const { return m_projection; }
  void SetProjection(int value) { m_projection = value; }
  CdnmlRectangle* AddRectangle();
  CdnmlRectangle* GetRectangle() const { return m_rectangle; }
  CdnmlCameraFrame* AddCameraFrame();
  CdnmlCameraFrame* GetCameraFrame() const { return m_cameraFrame; }

private:
  int m_width = 0;
  int m_height = 0;
  int m_projection = 1;
  CdnmlRectangle* m_rectangle = nullptr;  // child, not owned
  CdnmlCameraFrame* m_cameraFrame = nullptr;  // child, not owned
};

class CdnmlHotSpot : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"HS";
  CdnmlHotSpot();
  int GetTypeCode() const override { return kCdnmlTypeHotSpot; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetTarget() const { return m_target; }
  void SetTarget(int value) { m_target = value; }
  const CdnString& GetTargetName() const { return m_targetName; }
  void SetTargetName(const CdnString& value) { m_targetName = value; }
  bool GetHasView() const { return m_hasView; }
  void SetHasView(bool value) { m_hasView = value; }
  bool GetC() const { return m_c; }
  void SetC(bool value) { m_c = value; }
  double GetPan() const { return m_pan; }
  void SetPan(double value) { m_pan = value; }
  double GetTilt() const { return m_tilt; }
  void SetTilt(double value) { m_tilt = value; }
  double GetFov() const { return m_fov; }
  void SetFov(double value) { m_fov = value; }
  CdnmlContourMask* AddContourMask();
  CdnmlContourMask* GetContourMask() const { return m_contourMask; }
  CdnmlURLAddress* AddURLAddress();
  CdnmlURLAddress* GetURLAddress() const { return m_uRLAddress; }

private:
  CdnString m_name;
  int m_target = 1;
  CdnString m_targetName;
  bool m_hasView = false;
  bool m_c = false;
  double m_pan = 0.0;
  double m_tilt = 0.0;
  double m_fov = 0.0;
  CdnmlContourMask* m_contourMask = nullptr;  // child, not owned
  CdnmlURLAddress* m_uRLAddress = nullptr;  // child, not owned
};

class CdnmlURLAddress : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"URL";
  CdnmlURLAddress();
  int GetTypeCode() const override { return kCdnmlTypeURLAddress; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  const CdnString& GetAddress() const { return m_address; }
  void SetAddress(const CdnString& value) { m_address = value; }

private:
  int m_kind = 0;
  CdnString m_address;
};

class CdnmlHorizon : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"HZ";
  CdnmlHorizon();
  int GetTypeCode() const override { return kCdnmlTypeHorizon; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  bool GetEf() const { return m_ef; }
  void SetEf(bool value) { m_ef = value; }
  CdnmlRotation* AddRotation();
  CdnmlRotation* GetRotation() const { return m_rotation; }
  bool IsOmitted() const override;

private:
  bool m_ef = true;
  CdnmlRotation* m_rotation = nullptr;  // child, not owned
};

class CdnmlXref : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"XREF";
  CdnmlXref();
  int GetTypeCode() const override { return kCdnmlTypeXref; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetUrl() const { return m_url; }
  void SetUrl(const CdnString& value) { m_url = value; }
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  const CdnString& GetXrefId() const { return m_xrefId; }
  void SetXrefId(const CdnString& value) { m_xrefId = value; }

private:
  CdnString m_url;
  int m_kind = 0;
  CdnString m_xrefId;
};

}  // namespace documents
}  // namespace zp
