// generated, do not edit: documents/scene/generate_elements.py

// Vertices, normals, texture coordinates, colours, texture maps, mapping groups and compact meshes of the scene document.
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

class CdnmlVertex : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"V";
  CdnmlVertex();
  int GetTypeCode() const override { return kCdnmlTypeVertex; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlNormal : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"N";
  CdnmlNormal();
  int GetTypeCode() const override { return kCdnmlTypeNormal; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  double GetX() const { return m_x; }
  void SetX(double value) { m_x = value; }
  double GetY() const { return m_y; }
  void SetY(double value) { m_y = value; }
  double GetZ() const { return m_z; }
  void SetZ(double value) { m_z = value; }

private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

class CdnmlTextureCoordinate : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"TC";
  CdnmlTextureCoordinate();
  int GetTypeCode() const override { return kCdnmlTypeTextureCoordinate; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  double GetU() const { return m_u; }
  void SetU(double value) { m_u = value; }
  double GetV() const { return m_v; }
  void SetV(double value) { m_v = value; }

private:
  double m_u = 0.0;
  double m_v = 0.0;
};

class CdnmlColor : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"C";
  CdnmlColor();
  int GetTypeCode() const override { return kCdnmlTypeColor; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  std::uint8_t GetRed() const { return m_red; }
  void SetRed(std::uint8_t value) { m_red = value; }
  std::uint8_t GetGreen() const { return m_green; }
  void SetGreen(std::uint8_t value) { m_green = value; }
  std::uint8_t GetBlue() const { return m_blue; }
  void SetBlue(std::uint8_t value) { m_blue = value; }

private:
  std::uint8_t m_red = 0;
  std::uint8_t m_green = 0;
  std::uint8_t m_blue = 0;
};

class CdnmlTextureMap : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MAP";
  CdnmlTextureMap();
  int GetTypeCode() const override { return kCdnmlTypeTextureMap; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetImage() const { return m_image; }
  void SetImage(const CdnString& value) { m_image = value; }
  void AddShotId(int value) { m_shotId.push_back(value); }
  std::size_t GetShotIdCount() const { return m_shotId.size(); }
  int GetShotId(std::size_t i) const { return i < m_shotId.size() ? m_shotId[i] : 0; }
  const std::vector<int>& GetShotIdList() const { return m_shotId; }
  std::vector<int>& GetShotIdList() { return m_shotId; }
  void SetShotIdList(std::vector<int> values) { m_shotId = std::move(values); }

private:
  CdnString m_image;
  std::vector<int> m_shotId;
};

class CdnmlMappingGroup : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MGRP";
  CdnmlMappingGroup();
  int GetTypeCode() const override { return kCdnmlTypeMappingGroup; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  int GetMaterialId() const { return m_materialId; }
  void SetMaterialId(int value) { m_materialId = value; }
  double GetDu() const { return m_du; }
  void SetDu(double value) { m_du = value; }
  double GetDv() const { return m_dv; }
  void SetDv(double value) { m_dv = value; }
  bool GetFlag() const { return m_flag; }
  void SetFlag(bool value) { m_flag = value; }
  CdnmlFaceGroup* AddFaceGroup();
  std::size_t GetFaceGroupCount() const { return m_faceGroupList.size(); }
  CdnmlFaceGroup* GetFaceGroup(std::size_t i) const { return i < m_faceGroupList.size() ? m_faceGroupList[i] : nullptr; }

private:
  CdnString m_name;
  int m_materialId = 0;
  double m_du = 1.0;
  double m_dv = 1.0;
  bool m_flag = false;
  std::vector<CdnmlFaceGroup*> m_faceGroupList;  // children, not owned
};

class CdnmlFaceGroup : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"FG";
  CdnmlFaceGroup();
  int GetTypeCode() const override { return kCdnmlTypeFaceGroup; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetObject() const { return m_object; }
  void SetObject(int value) { m_object = value; }
  void AddFaceIndex(int value) { m_faceIndex.push_back(value); }
  std::size_t GetFaceIndexCount() const { return m_faceIndex.size(); }
  int GetFaceIndex(std::size_t i) const { return i < m_faceIndex.size() ? m_faceIndex[i] : 0; }
  const std::vector<int>& GetFaceIndexList() const { return m_faceIndex; }
  std::vector<int>& GetFaceIndexList() { return m_faceIndex; }
  void SetFaceIndexList(std::vector<int> values) { m_faceIndex = std::move(values); }

private:
  int m_object = 0;
  std::vector<int> m_faceIndex;
};

class CdnmlCompactMesh : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"CMESH";
  CdnmlCompactMesh();
  int GetTypeCode() const override { return kCdnmlTypeCompactMesh; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetXrefId() const { return m_xrefId; }
  void SetXrefId(const CdnString& value) { m_xrefId = value; }
  int GetQ() const { return m_q; }
  void SetQ(int value) { m_q = value; }
  const CdnString& GetB() const { return m_b; }
  void SetB(const CdnString& value) { m_b = value; }

private:
  CdnString m_xrefId;
  int m_q = 0;
  CdnString m_b;
};

}  // namespace documents
}  // namespace zp
