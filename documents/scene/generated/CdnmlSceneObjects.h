// generated, do not edit: documents/scene/generate_elements.py

// Scene objects, transforms, meshes, materials and rulers of the scene document.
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

// One node of the scene: a group, a mesh, a compact mesh or a polyline.
class CdnmlSceneObject : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"SOBJ";
  CdnmlSceneObject();
  int GetTypeCode() const override { return kCdnmlTypeSceneObject; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  CdnmlTransform* AddTransform();
  std::size_t GetTransformCount() const { return m_transformList.size(); }
  CdnmlCompactMesh* AddCompactMesh();
  CdnmlCompactMesh* GetCompactMesh() const { return m_compactMesh; }
  CdnmlMesh* AddMesh();
  CdnmlMesh* GetMesh() const { return m_mesh; }
  CdnmlLine* AddLine();
  CdnmlLine* GetLine() const { return m_line; }
  CdnmlSceneObject* AddSceneObject();
  std::size_t GetSceneObjectCount() const { return m_sceneObjectList.size(); }
  CdnmlSceneObject* GetSceneObject(std::size_t i) const { return i < m_sceneObjectList.size() ? m_sceneObjectList[i] : nullptr; }
  CdnmlLocator* AddLocator();
  std::size_t GetLocatorCount() const { return m_locatorList.size(); }
  CdnmlLocator* GetLocator(std::size_t i) const { return i < m_locatorList.size() ? m_locatorList[i] : nullptr; }
  // The transform at the index, or, past the last one, a shared transform
  // with no component (never null; the shared one must not be changed).
  const CdnmlTransform* GetTransform(std::size_t index) const;

private:
  int m_id = 0;
  CdnString m_name;
  std::vector<CdnmlTransform*> m_transformList;  // children, not owned
  CdnmlCompactMesh* m_compactMesh = nullptr;  // child, not owned
  CdnmlMesh* m_mesh = nullptr;  // child, not owned
  CdnmlLine* m_line = nullptr;  // child, not owned
  std::vector<CdnmlSceneObject*> m_sceneObjectList;  // children, not owned
  std::vector<CdnmlLocator*> m_locatorList;  // children, not owned
};

// A transform made of optional components; not written when every component is default.
class CdnmlTransform : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"XF";
  CdnmlTransform();
  int GetTypeCode() const override { return kCdnmlTypeTransform; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetType() const { return m_type; }
  void SetType(int value) { m_type = value; }
  CdnmlTranslation* AddTranslation();
  CdnmlTranslation* GetTranslation() const { return m_translation; }
  CdnmlRotation* AddRotation();
  CdnmlRotation* GetRotation() const { return m_rotation; }
  CdnmlScaling* AddScaling();
  CdnmlScaling* GetScaling() const { return m_scaling; }
  CdnmlRotationPivot* AddRotationPivot();
  CdnmlRotationPivot* GetRotationPivot() const { return m_rotationPivot; }
  CdnmlRotationCompensation* AddRotationCompensation();
  CdnmlRotationCompensation* GetRotationCompensation() const { return m_rotationCompensation; }
  CdnmlRotationAxis* AddRotationAxis();
  CdnmlRotationAxis* GetRotationAxis() const { return m_rotationAxis; }
  CdnmlScalingPivot* AddScalingPivot();
  CdnmlScalingPivot* GetScalingPivot() const { return m_scalingPivot; }
  CdnmlScalingCompensation* AddScalingCompensation();
  CdnmlScalingCompensation* GetScalingCompensation() const { return m_scalingCompensation; }
  bool IsOmitted() const override;

private:
  int m_type = 0;
  CdnmlTranslation* m_translation = nullptr;  // child, not owned
  CdnmlRotation* m_rotation = nullptr;  // child, not owned
  CdnmlScaling* m_scaling = nullptr;  // child, not owned
  CdnmlRotationPivot* m_rotationPivot = nullptr;  // child, not owned
  CdnmlRotationCompensation* m_rotationCompensation = nullptr;  // child, not owned
  CdnmlRotationAxis* m_rotationAxis = nullptr;  // child, not owned
  CdnmlScalingPivot* m_scalingPivot = nullptr;  // child, not owned
  CdnmlScalingCompensation* m_scalingCompensation = nullptr;  // child, not owned
};

// A polygon mesh; faces refer to vertices, normals and texture coordinates by number from 1.
class CdnmlMesh : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MESH";
  CdnmlMesh();
  int GetTypeCode() const override { return kCdnmlTypeMesh; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetMode() const { return m_mode; }
  void SetMode(int value) { m_mode = value; }
  CdnmlVertex* AddVertex();
  std::size_t GetVertexCount() const { return m_vertexList.size(); }
  CdnmlVertex* GetVertex(std::size_t i) const { return i < m_vertexList.size() ? m_vertexList[i] : nullptr; }
  CdnmlTextureCoordinate* AddTextureCoordinate();
  std::size_t GetTextureCoordinateCount() const { return m_textureCoordinateList.size(); }
  CdnmlTextureCoordinate* GetTextureCoordinate(std::size_t i) const { return i < m_textureCoordinateList.size() ? m_textureCoordinateList[i] : nullptr; }
  CdnmlFace* AddFace();
  std::size_t GetFaceCount() const { return m_faceList.size(); }
  CdnmlFace* GetFace(std::size_t i) const { return i < m_faceList.size() ? m_faceList[i] : nullptr; }
  CdnmlNormal* AddNormal();
  std::size_t GetNormalCount() const { return m_normalList.size(); }
  CdnmlNormal* GetNormal(std::size_t i) const { return i < m_normalList.size() ? m_normalList[i] : nullptr; }
  CdnmlSharpEdge* AddSharpEdge();
  std::size_t GetSharpEdgeCount() const { return m_sharpEdgeList.size(); }
  CdnmlSharpEdge* GetSharpEdge(std::size_t i) const { return i < m_sharpEdgeList.size() ? m_sharpEdgeList[i] : nullptr; }
  CdnmlMaterialGroup* AddMaterialGroup();
  std::size_t GetMaterialGroupCount() const { return m_materialGroupList.size(); }
  CdnmlMaterialGroup* GetMaterialGroup(std::size_t i) const { return i < m_materialGroupList.size() ? m_materialGroupList[i] : nullptr; }

private:
  int m_mode = 0;
  std::vector<CdnmlVertex*> m_vertexList;  // children, not owned
  std::vector<CdnmlTextureCoordinate*> m_textureCoordinateList;  // children, not owned
  std::vector<CdnmlFace*> m_faceList;  // children, not owned
  std::vector<CdnmlNormal*> m_normalList;  // children, not owned
  std::vector<CdnmlSharpEdge*> m_sharpEdgeList;  // children, not owned
  std::vector<CdnmlMaterialGroup*> m_materialGroupList;  // children, not owned
};

class CdnmlFace : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"F";
  CdnmlFace();
  int GetTypeCode() const override { return kCdnmlTypeFace; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  void AddVertexIndex(int value) { m_vertexIndex.push_back(value); }
  std::size_t GetVertexIndexCount() const { return m_vertexIndex.size(); }
  int GetVertexIndex(std::size_t i) const { return i < m_vertexIndex.size() ? m_vertexIndex[i] : 0; }
  const std::vector<int>& GetVertexIndexList() const { return m_vertexIndex; }
  std::vector<int>& GetVertexIndexList() { return m_vertexIndex; }
  void SetVertexIndexList(std::vector<int> values) { m_vertexIndex = std::move(values); }
  void AddNormalIndex(int value) { m_normalIndex.push_back(value); }
  std::size_t GetNormalIndexCount() const { return m_normalIndex.size(); }
  int GetNormalIndex(std::size_t i) const { return i < m_normalIndex.size() ? m_normalIndex[i] : 0; }
  const std::vector<int>& GetNormalIndexList() const { return m_normalIndex; }
  std::vector<int>& GetNormalIndexList() { return m_normalIndex; }
  void SetNormalIndexList(std::vector<int> values) { m_normalIndex = std::move(values); }
  void AddTextureIndex(int value) { m_textureIndex.push_back(value); }
  std::size_t GetTextureIndexCount() const { return m_textureIndex.size(); }
  int GetTextureIndex(std::size_t i) const { return i < m_textureIndex.size() ? m_textureIndex[i] : 0; }
  const std::vector<int>& GetTextureIndexList() const { return m_textureIndex; }
  std::vector<int>& GetTextureIndexList() { return m_textureIndex; }
  void SetTextureIndexList(std::vector<int> values) { m_textureIndex = std::move(values); }

private:
  std::vector<int> m_vertexIndex;
  std::vector<int> m_normalIndex;
  std::vector<int> m_textureIndex;
};

class CdnmlSharpEdge : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"SE";
  CdnmlSharpEdge();
  int GetTypeCode() const override { return kCdnmlTypeSharpEdge; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  void AddVertexIndex(int value) { m_vertexIndex.push_back(value); }
  std::size_t GetVertexIndexCount() const { return m_vertexIndex.size(); }
  int GetVertexIndex(std::size_t i) const { return i < m_vertexIndex.size() ? m_vertexIndex[i] : 0; }
  const std::vector<int>& GetVertexIndexList() const { return m_vertexIndex; }
  std::vector<int>& GetVertexIndexList() { return m_vertexIndex; }
  void SetVertexIndexList(std::vector<int> values) { m_vertexIndex = std::move(values); }
  bool IsOmitted() const override;

private:
  std::vector<int> m_vertexIndex;
};

class CdnmlMaterialGroup : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MG";
  CdnmlMaterialGroup();
  int GetTypeCode() const override { return kCdnmlTypeMaterialGroup; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetMaterialId() const { return m_materialId; }
  void SetMaterialId(int value) { m_materialId = value; }
  void AddFaceIndex(int value) { m_faceIndex.push_back(value); }
  std::size_t GetFaceIndexCount() const { return m_faceIndex.size(); }
  int GetFaceIndex(std::size_t i) const { return i < m_faceIndex.size() ? m_faceIndex[i] : 0; }
  const std::vector<int>& GetFaceIndexList() const { return m_faceIndex; }
  std::vector<int>& GetFaceIndexList() { return m_faceIndex; }
  void SetFaceIndexList(std::vector<int> values) { m_faceIndex = std::move(values); }

private:
  int m_materialId = 0;
  std::vector<int> m_faceIndex;
};

// A material: a colour or a texture map, whichever was created first.
class CdnmlMaterial : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"MTL";
  CdnmlMaterial();
  int GetTypeCode() const override { return kCdnmlTypeMaterial; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  int GetId() const { return m_id; }
  void SetId(int value) { m_id = value; }
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  double GetOpacity() const { return m_opacity; }
  void SetOpacity(double value) { m_opacity = value; }
  CdnmlColor* AddColor();
  CdnmlColor* GetColor() const { return m_color; }
  CdnmlTextureMap* AddTextureMap();
  CdnmlTextureMap* GetTextureMap() const { return m_textureMap; }

private:
  int m_id = 0;
  CdnString m_name;
  double m_opacity = 1.0;
  CdnmlColor* m_color = nullptr;  // child, not owned
  CdnmlTextureMap* m_textureMap = nullptr;  // child, not owned
};

class CdnmlRuler : public CxmlElement {
public:
  static constexpr std::u16string_view kTag = u"RULER";
  CdnmlRuler();
  int GetTypeCode() const override { return kCdnmlTypeRuler; }
  void WriteAttributes(CxmlFormatter& formatter) const override;
  const CdnString& GetName() const { return m_name; }
  void SetName(const CdnString& value) { m_name = value; }
  CdnmlTransform* AddTransform();
  CdnmlTransform* GetTransform() const { return m_transform; }
  CdnmlVertex* AddVertex();
  std::size_t GetVertexCount() const { return m_vertexList.size(); }
  CdnmlVertex* GetVertex(std::size_t i) const { return i < m_vertexList.size() ? m_vertexList[i] : nullptr; }

private:
  CdnString m_name;
  CdnmlTransform* m_transform = nullptr;  // child, not owned
  std::vector<CdnmlVertex*> m_vertexList;  // children, not owned
};

}  // namespace documents
}  // namespace zp
