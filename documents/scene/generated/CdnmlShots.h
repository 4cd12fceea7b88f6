// generated, do not edit: documents/scene/generate_elements.py

// Shots, camera frames, image planes and exposure equalisation of the scene document.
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

// One photo (or image sequence) of the project with the camera that took it.
class CdnmlShot : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"SHOT";
  CdnmlShot();
  int GetTypeCode() const override { return kCdnmlTypeShot; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetCameraInfoId() const { return m_cameraInfoId; }
  void SetCameraInfoId(int value) { m_cameraInfoId = value; }
  int GetWidth() const { return m_width; }
  void SetWidth(int value) { m_width = value; }
  int GetHeight() const { return m_height; }
  void SetHeight(int value) { m_height = value; }
  int GetRotation() const { return m_rotation; }
  void SetRotation(int value) { m_rotation = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }
  bool GetTf() const { return m_tf; }
  void SetTf(bool value) { m_tf = value; }
  double GetRow() const { return m_row; }
  void SetRow(double value) { m_row = value; }
  double GetColumn() const { return m_column; }
  void SetColumn(double value) { m_column = value; }
  bool GetSync() const { return m_sync; }
  void SetSync(bool value) { m_sync = value; }
  double GetTick() const { return m_tick; }
  void SetTick(double value) { m_tick = value; }
  bool GetRef() const { return m_ref; }
  void SetRef(bool value) { m_ref = value; }
  CdnmlTimeRange* AddTimeRange();
  CdnmlTimeRange* GetTimeRange() const { return m_timeRange; }
  CdnmlCameraFrame* AddCameraFrame();
  std::size_t GetCameraFrameCount() const { return m_cameraFrameList.size(); }
  CdnmlCameraFrame* GetCameraFrame(std::size_t i) const { return i < m_cameraFrameList.size() ? m_cameraFrameList[i] : nullptr; }
  CdnmlImagePlane* AddImagePlane();
  CdnmlImagePlane* GetImagePlane() const { return m_imagePlane; }
  CdnmlMaskPlane* AddMaskPlane();
  CdnmlMaskPlane* GetMaskPlane() const { return m_maskPlane; }

private:
  int m_id = 0;
  CdnString m_name;
  int m_cameraInfoId = 0;
  int m_width = 0;
  int m_height = 0;
  int m_rotation = 1;
  double m_z = 0.0;
  bool m_tf = true;
  double m_row = 0.0;
  double m_column = 0.0;
  bool m_sync = false;
  double m_tick = 0.0;
  bool m_ref = false;
  CdnmlTimeRange* m_timeRange = nullptr;  // child, not owned
  std::vector<CdnmlCameraFrame*> m_cameraFrameList;  // children, not owned
  CdnmlImagePlane* m_imagePlane = nullptr;  // child, not owned
  CdnmlMaskPlane* m_maskPlane = nullptr;  // child, not owned
};

// The camera of one frame: intrinsic parameters, position and orientation.
class CdnmlCameraFrame : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"CFRM";
  CdnmlCameraFrame();
  int GetTypeCode() const override { return kCdnmlTypeCameraFrame; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetType() const { return m_type; }
  void SetType(int value) { m_type = value; }
  int GetTime() const { return m_time; }
  void SetTime(int value) { m_time = value; }
  bool GetValid() const { return m_valid; }
  void SetValid(bool value) { m_valid = value; }
  double GetFov() const { return m_fov; }
  void SetFov(double value) { m_fov = value; }
  double GetRadialDistortion() const { return m_radialDistortion; }
  void SetRadialDistortion(double value) { m_radialDistortion = value; }
  double GetRadialDistortion2() const { return m_radialDistortion2; }
  void SetRadialDistortion2(double value) { m_radialDistortion2 = value; }
  double GetRadialDistortion3() const { return m_radialDistortion3; }
  void SetRadialDistortion3(double value) { m_radialDistortion3 = value; }
  double GetHd() const { return m_hd; }
  void SetHd(double value) { m_hd = value; }
  double GetPixelRatio() const { return m_pixelRatio; }
  void SetPixelRatio(double value) { m_pixelRatio = value; }
  double GetPrincipalPointX() const { return m_principalPointX; }
  void SetPrincipalPointX(double value) { m_principalPointX = value; }
  double GetPrincipalPointY() const { return m_principalPointY; }
  void SetPrincipalPointY(double value) { m_principalPointY = value; }
  double GetRadius() const { return m_radius; }
  void SetRadius(double value) { m_radius = value; }
  int GetDistortionType() const { return m_distortionType; }
  void SetDistortionType(int value) { m_distortionType = value; }
  CdnmlTranslation* AddTranslation();
  CdnmlTranslation* GetTranslation() const { return m_translation; }
  CdnmlRotation* AddRotation();
  CdnmlRotation* GetRotation() const { return m_rotation; }

private:
  CdnString m_name;
  int m_type = 1;
  int m_time = 0;
  bool m_valid = false;
  double m_fov = 0.0;
  double m_radialDistortion = 0.0;
  double m_radialDistortion2 = 0.0;
  double m_radialDistortion3 = 0.0;
  double m_hd = -1.0;
  double m_pixelRatio = 1.0;
  double m_principalPointX = 0.5;
  double m_principalPointY = 0.5;
  double m_radius = 0.0;
  int m_distortionType = 1;
  CdnmlTranslation* m_translation = nullptr;  // child, not owned
  CdnmlRotation* m_rotation = nullptr;  // child, not owned
};

// The image source of a shot.
class CdnmlImagePlane : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"IPLN";
  CdnmlImagePlane();
  int GetTypeCode() const override { return kCdnmlTypeImagePlane; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetKind() const { return m_kind; }
  void SetKind(int value) { m_kind = value; }
  const CdnString& GetImage() const { return m_image; }
  void SetImage(const CdnString& value) { m_image = value; }
  const CdnString& GetHash() const { return m_hash; }
  void SetHash(const CdnString& value) { m_hash = value; }
  int GetFirstFrame() const { return m_firstFrame; }
  void SetFirstFrame(int value) { m_firstFrame = value; }
  int GetLastFrame() const { return m_lastFrame; }
  void SetLastFrame(int value) { m_lastFrame = value; }
  int GetStep() const { return m_step; }
  void SetStep(int value) { m_step = value; }
  int GetCurrentFrame() const { return m_currentFrame; }
  void SetCurrentFrame(int value) { m_currentFrame = value; }
  int GetInterlaceMode() const { return m_interlaceMode; }
  void SetInterlaceMode(int value) { m_interlaceMode = value; }
  double GetG() const { return m_g; }
  void SetG(double value) { m_g = value; }
  double GetD() const { return m_d; }
  void SetD(double value) { m_d = value; }
  double GetEb() const { return m_eb; }
  void SetEb(double value) { m_eb = value; }
  CdnmlImageFrame* AddImageFrame();
  std::size_t GetImageFrameCount() const { return m_imageFrameList.size(); }
  CdnmlImageFrame* GetImageFrame(std::size_t i) const { return i < m_imageFrameList.size() ? m_imageFrameList[i] : nullptr; }
  CdnmlEqualizationFunction* AddEqualization();
  CdnmlEqualizationFunction* GetEqualization() const { return m_equalization; }
  CdnmlExif* AddExif();
  std::size_t GetExifCount() const { return m_exifList.size(); }
  CdnmlExif* GetExif(std::size_t i) const { return i < m_exifList.size() ? m_exifList[i] : nullptr; }

private:
  int m_kind = 1;
  CdnString m_image;
  CdnString m_hash;
  int m_firstFrame = 0;
  int m_lastFrame = 0;
  int m_step = 1;
  int m_currentFrame = -1;
  int m_interlaceMode = 1;
  double m_g = 1.0;
  double m_d = 0.0;
  double m_eb = 1.0;
  std::vector<CdnmlImageFrame*> m_imageFrameList;  // children, not owned
  CdnmlEqualizationFunction* m_equalization = nullptr;  // child, not owned
  std::vector<CdnmlExif*> m_exifList;  // children, not owned
};

class CdnmlEqualizationFunction : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"EQLZ";
  CdnmlEqualizationFunction();
  int GetTypeCode() const override { return kCdnmlTypeEqualizationFunction; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  double GetGain() const { return m_gain; }
  void SetGain(double value) { m_gain = value; }
  CdnmlPairEqualizationFunc* AddPairFunction();
  std::size_t GetPairFunctionCount() const { return m_pairFunctionList.size(); }
  CdnmlPairEqualizationFunc* GetPairFunction(std::size_t i) const { return i < m_pairFunctionList.size() ? m_pairFunctionList[i] : nullptr; }

private:
  double m_gain = 0.0;
  std::vector<CdnmlPairEqualizationFunc*> m_pairFunctionList;  // children, not owned
};

class CdnmlPairEqualizationFunc : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"EQPR";
  CdnmlPairEqualizationFunc();
  int GetTypeCode() const override { return kCdnmlTypePairEqualizationFunc; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  double GetLevel() const { return m_level; }
  void SetLevel(double value) { m_level = value; }
  int GetWidth() const { return m_width; }
  void SetWidth(int value) { m_width = value; }
  int GetHeight() const { return m_height; }
  void SetHeight(int value) { m_height = value; }
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetDx() const { return m_dx; }
  void SetDx(double value) { m_dx = value; }
  double GetDy() const { return m_dy; }
  void SetDy(double value) { m_dy = value; }
  CdnmlLookupTable* AddLookupTable();
  std::size_t GetLookupTableCount() const { return m_lookupTableList.size(); }
  CdnmlLookupTable* GetLookupTable(std::size_t i) const { return i < m_lookupTableList.size() ? m_lookupTableList[i] : nullptr; }

private:
  int m_id = 0;
  double m_level = -1.0;
  int m_width = 0;
  int m_height = 0;
  double m_x = 0.0;
  double m_y = 0.0;
  double m_dx = 0.0;
  double m_dy = 0.0;
  std::vector<CdnmlLookupTable*> m_lookupTableList;  // children, not owned
};

}  // namespace documents
}  // namespace zp
