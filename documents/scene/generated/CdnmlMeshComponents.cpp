// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlMeshComponents.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlVertex::CdnmlVertex() : CxmlElement(kTag, true) {}

void CdnmlVertex::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteDoubleAttribute(u"x", m_x, 0);
  formatter.WriteDoubleAttribute(u"y", m_y, 0);
  formatter.WriteDoubleAttribute(u"z", m_z, 0);
}

CdnmlNormal::CdnmlNormal() : CxmlElement(kTag, true) {}

void CdnmlNormal::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteDoubleAttribute(u"x", m_x, 1000);
  formatter.WriteDoubleAttribute(u"y", m_y, 1000);
  formatter.WriteDoubleAttribute(u"z", m_z, 1000);
}

CdnmlTextureCoordinate::CdnmlTextureCoordinate() : CxmlElement(kTag, true) {}

void CdnmlTextureCoordinate::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteDoubleAttribute(u"u", m_u, 10000);
  formatter.WriteDoubleAttribute(u"v", m_v, 10000);
}

CdnmlColor::CdnmlColor() : CxmlElement(kTag, true) {}

void CdnmlColor::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteUnsignedAttribute(u"r", m_red);
  formatter.WriteUnsignedAttribute(u"g", m_green);
  formatter.WriteUnsignedAttribute(u"b", m_blue);
}

CdnmlTextureMap::CdnmlTextureMap() : CxmlElement(kTag, true) {}

void CdnmlTextureMap::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteStringAttribute(u"img", m_image);
  if (!m_shotId.empty()) formatter.WriteIntListAttribute(u"sl", m_shotId, true);
}

CdnmlMappingGroup::CdnmlMappingGroup() : CxmlElement(kTag, true) {}

void CdnmlMappingGroup::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (m_materialId != 0) formatter.WriteIntAttribute(u"m", m_materialId);
  if (!(m_du == 1.0)) formatter.WriteDoubleAttribute(u"du", m_du, 0);
  if (!(m_dv == 1.0)) formatter.WriteDoubleAttribute(u"dv", m_dv, 0);
  if (m_flag != false) formatter.WriteBoolAttribute(u"s", m_flag);
}

CdnmlFaceGroup* CdnmlMappingGroup::AddFaceGroup() {
  auto* child = new CdnmlFaceGroup;
  m_faceGroupList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlFaceGroup::CdnmlFaceGroup() : CxmlElement(kTag, true) {}

void CdnmlFaceGroup::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntAttribute(u"o", m_object);
  formatter.WriteIntListAttribute(u"f", m_faceIndex, true);
}

CdnmlCompactMesh::CdnmlCompactMesh() : CxmlElement(kTag, true) {}

void CdnmlCompactMesh::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_xrefId.IsEmpty()) formatter.WriteStringAttribute(u"xrefid", m_xrefId);
  formatter.WriteIntAttribute(u"q", m_q);
  if (!m_b.IsEmpty()) formatter.WriteStringAttribute(u"b", m_b);
}

}  // namespace documents
}  // namespace zp
