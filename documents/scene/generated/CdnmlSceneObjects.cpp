// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlSceneObjects.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"
#include "documents/xml/CxmlFormatter.h"

namespace zp {
inline namespace documents {

CdnmlSceneObject::CdnmlSceneObject() : CxmlElement(kTag, true) {}

void CdnmlSceneObject::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
}

CdnmlTransform* CdnmlSceneObject::AddTransform() {
  auto* child = new CdnmlTransform;
  m_transformList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlCompactMesh* CdnmlSceneObject::AddCompactMesh() {
  auto* child = new CdnmlCompactMesh;
  if (!m_compactMesh) m_compactMesh = child;
  AddChild(child);
  return child;
}

CdnmlMesh* CdnmlSceneObject::AddMesh() {
  auto* child = new CdnmlMesh;
  if (!m_mesh) m_mesh = child;
  AddChild(child);
  return child;
}

CdnmlLine* CdnmlSceneObject::AddLine() {
  auto* child = new CdnmlLine;
  if (!m_line) m_line = child;
  AddChild(child);
  return child;
}

CdnmlSceneObject* CdnmlSceneObject::AddSceneObject() {
  auto* child = new CdnmlSceneObject;
  m_sceneObjectList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlLocator* CdnmlSceneObject::AddLocator() {
  auto* child = new CdnmlLocator;
  m_locatorList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlTransform::CdnmlTransform() : CxmlElement(kTag, true) {}

void CdnmlTransform::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_type != 0) formatter.WriteIntAttribute(u"t", m_type);
}

CdnmlTranslation* CdnmlTransform::AddTranslation() {
  auto* child = new CdnmlTranslation;
  if (!m_translation) m_translation = child;
  AddChild(child);
  return child;
}

CdnmlRotation* CdnmlTransform::AddRotation() {
  auto* child = new CdnmlRotation;
  if (!m_rotation) m_rotation = child;
  AddChild(child);
  return child;
}

CdnmlScaling* CdnmlTransform::AddScaling() {
  auto* child = new CdnmlScaling;
  if (!m_scaling) m_scaling = child;
  AddChild(child);
  return child;
}

CdnmlRotationPivot* CdnmlTransform::AddRotationPivot() {
  auto* child = new CdnmlRotationPivot;
  if (!m_rotationPivot) m_rotationPivot = child;
  AddChild(child);
  return child;
}

CdnmlRotationCompensation* CdnmlTransform::AddRotationCompensation() {
  auto* child = new CdnmlRotationCompensation;
  if (!m_rotationCompensation) m_rotationCompensation = child;
  AddChild(child);
  return child;
}

CdnmlRotationAxis* CdnmlTransform::AddRotationAxis() {
  auto* child = new CdnmlRotationAxis;
  if (!m_rotationAxis) m_rotationAxis = child;
  AddChild(child);
  return child;
}

CdnmlScalingPivot* CdnmlTransform::AddScalingPivot() {
  auto* child = new CdnmlScalingPivot;
  if (!m_scalingPivot) m_scalingPivot = child;
  AddChild(child);
  return child;
}

CdnmlScalingCompensation* CdnmlTransform::AddScalingCompensation() {
  auto* child = new CdnmlScalingCompensation;
  if (!m_scalingCompensation) m_scalingCompensation = child;
  AddChild(child);
  return child;
}

CdnmlMesh::CdnmlMesh() : CxmlElement(kTag, true) {}

void CdnmlMesh::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_mode != 0) formatter.WriteIntAttribute(u"m", m_mode);
}

CdnmlVertex* CdnmlMesh::AddVertex() {
  auto* child = new CdnmlVertex;
  m_vertexList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlTextureCoordinate* CdnmlMesh::AddTextureCoordinate() {
  auto* child = new CdnmlTextureCoordinate;
  m_textureCoordinateList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlFace* CdnmlMesh::AddFace() {
  auto* child = new CdnmlFace;
  m_faceList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlNormal* CdnmlMesh::AddNormal() {
  auto* child = new CdnmlNormal;
  m_normalList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlSharpEdge* CdnmlMesh::AddSharpEdge() {
  auto* child = new CdnmlSharpEdge;
  m_sharpEdgeList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlMaterialGroup* CdnmlMesh::AddMaterialGroup() {
  auto* child = new CdnmlMaterialGroup;
  m_materialGroupList.push_back(child);
  AddChild(child);
  return child;
}

CdnmlFace::CdnmlFace() : CxmlElement(kTag, true) {}

void CdnmlFace::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntListAttribute(u"v", m_vertexIndex, false);
  formatter.WriteIntListAttribute(u"n", m_normalIndex, false);
  if (!m_textureIndex.empty()) formatter.WriteIntListAttribute(u"t", m_textureIndex, false);
}

CdnmlSharpEdge::CdnmlSharpEdge() : CxmlElement(kTag, true) {}

void CdnmlSharpEdge::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_vertexIndex.empty()) formatter.WriteIntListAttribute(u"v", m_vertexIndex, false);
}

CdnmlMaterialGroup::CdnmlMaterialGroup() : CxmlElement(kTag, true) {}

void CdnmlMaterialGroup::WriteAttributes(CxmlFormatter& formatter) const {
  formatter.WriteIntAttribute(u"m", m_materialId);
  formatter.WriteIntListAttribute(u"f", m_faceIndex, true);
}

CdnmlMaterial::CdnmlMaterial() : CxmlElement(kTag, true) {}

void CdnmlMaterial::WriteAttributes(CxmlFormatter& formatter) const {
  if (m_id != 0) formatter.WriteIntAttribute(u"i", m_id);
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
  if (!(m_opacity == 1.0)) formatter.WriteDoubleAttribute(u"a", m_opacity, 0);
}

CdnmlColor* CdnmlMaterial::AddColor() {
  auto* child = new CdnmlColor;
  if (!m_color && !m_textureMap) m_color = child;
  AddChild(child);
  return child;
}

CdnmlTextureMap* CdnmlMaterial::AddTextureMap() {
  auto* child = new CdnmlTextureMap;
  if (!m_color && !m_textureMap) m_textureMap = child;
  AddChild(child);
  return child;
}

CdnmlRuler::CdnmlRuler() : CxmlElement(kTag, true) {}

void CdnmlRuler::WriteAttributes(CxmlFormatter& formatter) const {
  if (!m_name.IsEmpty()) formatter.WriteStringAttribute(u"n", m_name);
}

CdnmlTransform* CdnmlRuler::AddTransform() {
  auto* child = new CdnmlTransform;
  if (!m_transform) m_transform = child;
  AddChild(child);
  return child;
}

CdnmlVertex* CdnmlRuler::AddVertex() {
  auto* child = new CdnmlVertex;
  m_vertexList.push_back(child);
  AddChild(child);
  return child;
}

}  // namespace documents
}  // namespace zp
