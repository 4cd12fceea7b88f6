// generated, do not edit: documents/scene/generate_elements.py

// Camera descriptions, response and distortion functions, lookup tables, Exif records and image frames of the scene document.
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

// The intrinsic settings of one camera device, with a status per setting.
class CdnmlCameraInfo : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"CINF";
  CdnmlCameraInfo();
  int GetTypeCode() const override { return kCdnmlTypeCameraInfo; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetType() const { return m_type; }
  void SetType(int value) { m_type = value; }
  int GetWidth() const { return m_width; }
  void SetWidth(int value) { m_width = value; }
  int GetHeight() const { return m_height; }
  void SetHeight(int value) { m_height = value; }
  int GetFilmBackStatus() const { return m_filmBackStatus; }
  void SetFilmBackStatus(int value) { m_filmBackStatus = value; }
  double GetFilmBackWidth() const { return m_filmBackWidth; }
  void SetFilmBackWidth(double value) { m_filmBackWidth = value; }
  double GetFilmBackHeight() const { return m_filmBackHeight; }
  void SetFilmBackHeight(double value) { m_filmBackHeight = value; }
  int GetFilmBackUnit() const { return m_filmBackUnit; }
  void SetFilmBackUnit(int value) { m_filmBackUnit = value; }
  int GetFovStatus() const { return m_fovStatus; }
  void SetFovStatus(int value) { m_fovStatus = value; }
  double GetFov() const { return m_fov; }
  void SetFov(double value) { m_fov = value; }
  int GetDistortionStatus() const { return m_distortionStatus; }
  void SetDistortionStatus(int value) { m_distortionStatus = value; }
  double GetRadialDistortion() const { return m_radialDistortion; }
  void SetRadialDistortion(double value) { m_radialDistortion = value; }
  double GetRadialDistortion2() const { return m_radialDistortion2; }
  void SetRadialDistortion2(double value) { m_radialDistortion2 = value; }
  double GetRadialDistortion3() const { return m_radialDistortion3; }
  void SetRadialDistortion3(double value) { m_radialDistortion3 = value; }
  int GetRadiusStatus() const { return m_radiusStatus; }
  void SetRadiusStatus(int value) { m_radiusStatus = value; }
  double GetRadius() const { return m_radius; }
  void SetRadius(double value) { m_radius = value; }
  double GetHd() const { return m_hd; }
  void SetHd(double value) { m_hd = value; }
  int GetPrincipalPointStatus() const { return m_principalPointStatus; }
  void SetPrincipalPointStatus(int value) { m_principalPointStatus = value; }
  double GetPrincipalPointX() const { return m_principalPointX; }
  void SetPrincipalPointX(double value) { m_principalPointX = value; }
  double GetPrincipalPointY() const { return m_principalPointY; }
  void SetPrincipalPointY(double value) { m_principalPointY = value; }
  double GetPixelRatio() const { return m_pixelRatio; }
  void SetPixelRatio(double value) { m_pixelRatio = value; }
  int GetDistortionType() const { return m_distortionType; }
  void SetDistortionType(int value) { m_distortionType = value; }
  CdnmlCameraConstraint* AddCameraConstraint();
  std::size_t GetCameraConstraintCount() const { return m_cameraConstraintList.size(); }
  CdnmlCameraConstraint* GetCameraConstraint(std::size_t i) const { return i < m_cameraConstraintList.size() ? m_cameraConstraintList[i] : nullptr; }
  CdnmlCameraResponse* AddCameraResponse();
  CdnmlCameraResponse* GetCameraResponse() const { return m_cameraResponse; }
  CdnmlCameraDistortion* AddCameraDistortion();
  CdnmlCameraDistortion* GetCameraDistortion() const { return m_cameraDistortion; }

private:
  int m_id = 0;
  CdnString m_name;
  int m_type = 1;
  int m_width = 0;
  int m_height = 0;
  int m_filmBackStatus = 1;
  double m_filmBackWidth = 32.0;
  double m_filmBackHeight = 24.0;
  int m_filmBackUnit = 1;
  int m_fovStatus = 2;
  double m_fov = 50.0;
  int m_distortionStatus = 1;
  double m_radialDistortion = 0.0;
  double m_radialDistortion2 = 0.0;
  double m_radialDistortion3 = 0.0;
  int m_radiusStatus = 1;
  double m_radius = 0.0;
  double m_hd = -1.0;
  int m_principalPointStatus = 1;
  double m_principalPointX = 0.5;
  double m_principalPointY = 0.5;
  double m_pixelRatio = 1.0;
  int m_distortionType = 1;
  std::vector<CdnmlCameraConstraint*> m_cameraConstraintList;  // children, not owned
  CdnmlCameraResponse* m_cameraResponse = nullptr;  // child, not owned
  CdnmlCameraDistortion* m_cameraDistortion = nullptr;  // child, not owned
};

class CdnmlCameraResponse : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RESP";
  CdnmlCameraResponse();
  int GetTypeCode() const override { return kCdnmlTypeCameraResponse; }
  CdnmlFunc* AddFunc();
  CdnmlFunc* GetFunc() const { return m_func; }
  bool IsOmitted() const override;

private:
  CdnmlFunc* m_func = nullptr;  // child, not owned
};

class CdnmlCameraDistortion : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"DISTO";
  CdnmlCameraDistortion();
  int GetTypeCode() const override { return kCdnmlTypeCameraDistortion; }
  CdnmlFunc* AddFunc();
  CdnmlFunc* GetFunc() const { return m_func; }
  bool IsOmitted() const override;

private:
  CdnmlFunc* m_func = nullptr;  // child, not owned
};

// Samples of a function of `dim` values each, carried as the element's text.
class CdnmlFunc : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"FUNC";
  CdnmlFunc();
  int GetTypeCode() const override { return kCdnmlTypeFunc; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetDimension() const { return m_dimension; }
  void SetDimension(int value) { m_dimension = value; }
  bool IsOmitted() const override;
  bool HasText() const override;
  void WriteText(CxmlFormatter& formatter) const override;
  void AddText(std::u16string_view text) override;

  // Appends a copy of one sample.
  void AddSample(const std::vector<double>& sample) { m_samples.push_back(sample); }
  std::size_t GetSampleCount() const { return m_samples.size(); }
  // A copy of sample i; empty when the index is out of range.
  std::vector<double> GetSample(std::size_t i) const {
    return i < m_samples.size() ? m_samples[i] : std::vector<double>();
  }

private:
  int m_dimension = 1;
  std::vector<std::vector<double>> m_samples;
  std::vector<double> m_partial;  // reals of an incomplete last sample, kept for the next text
};

// A table of 8-bit values carried as the element's text.
class CdnmlLookupTable : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"LUT";
  CdnmlLookupTable();
  int GetTypeCode() const override { return kCdnmlTypeLookupTable; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetChannel() const { return m_channel; }
  void SetChannel(int value) { m_channel = value; }
  bool IsOmitted() const override;
  bool HasText() const override;
  void WriteText(CxmlFormatter& formatter) const override;
  void AddText(std::u16string_view text) override;

  void AddValue(std::uint8_t value) { m_values.push_back(value); }
  std::size_t GetValueCount() const { return m_values.size(); }
  // Throws std::out_of_range at or past the count.
  std::uint8_t GetValue(std::size_t i) const { return m_values.at(i); }

private:
  int m_channel = 1;
  std::vector<std::uint8_t> m_values;
};

class CdnmlExif : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"EXIF";
  CdnmlExif();
  int GetTypeCode() const override { return kCdnmlTypeExif; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetFrame() const { return m_frame; }
  void SetFrame(int value) { m_frame = value; }
  CdnmlIntegerValue* AddIntegerValue();
  std::size_t GetIntegerValueCount() const { return m_integerValueList.size(); }
  CdnmlIntegerValue* GetIntegerValue(std::size_t i) const { return i < m_integerValueList.size() ? m_integerValueList[i] : nullptr; }
  CdnmlRealValue* AddRealValue();
  std::size_t GetRealValueCount() const { return m_realValueList.size(); }
  CdnmlRealValue* GetRealValue(std::size_t i) const { return i < m_realValueList.size() ? m_realValueList[i] : nullptr; }
  CdnmlStringValue* AddStringValue();
  std::size_t GetStringValueCount() const { return m_stringValueList.size(); }
  CdnmlStringValue* GetStringValue(std::size_t i) const { return i < m_stringValueList.size() ? m_stringValueList[i] : nullptr; }

private:
  int m_frame = 0;
  std::vector<CdnmlIntegerValue*> m_integerValueList;  // children, not owned
  std::vector<CdnmlRealValue*> m_realValueList;  // children, not owned
  std::vector<CdnmlStringValue*> m_stringValueList;  // children, not owned
};

class CdnmlImageFrame : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"IFRM";
  CdnmlImageFrame();
  int GetTypeCode() const override { return kCdnmlTypeImageFrame; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetFrame() const { return m_frame; }
  void SetFrame(int value) { m_frame = value; }
  int GetFace() const { return m_face; }
  void SetFace(int value) { m_face = value; }
  int GetRl() const { return m_rl; }
  void SetRl(int value) { m_rl = value; }
  CdnmlMarker* AddMarker();
  std::size_t GetMarkerCount() const { return m_markerList.size(); }
  CdnmlMarker* GetMarker(std::size_t i) const { return i < m_markerList.size() ? m_markerList[i] : nullptr; }
  CdnmlContourMask* AddContourMask();
  std::size_t GetContourMaskCount() const { return m_contourMaskList.size(); }
  CdnmlContourMask* GetContourMask(std::size_t i) const { return i < m_contourMaskList.size() ? m_contourMaskList[i] : nullptr; }

private:
  int m_frame = 0;
  int m_face = 1;
  int m_rl = 0;
  std::vector<CdnmlMarker*> m_markerList;  // children, not owned
  std::vector<CdnmlContourMask*> m_contourMaskList;  // children, not owned
};

}  // namespace documents
}  // namespace zp
