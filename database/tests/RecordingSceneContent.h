// A scene content for the tests: nodes, materials and textures held as
// plain records, and a record of what the savers asked of them.
#pragma once

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnMaterial.h"
#include "database/io/CdnSceneContent.h"
#include "documents/scene/CdnmlDocument.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace database_test {

class TestNode : public CdnEntity {
public:
  explicit TestNode(CdnSceneContent_Itf::NodeKind kind, const char16_t* name = u"Node") : kind(kind) {
    SetName(CdnString(name));
  }
  CdnSceneContent_Itf::NodeKind kind;
  bool group = false;
  bool visible = true;
  TestNode* parent = nullptr;
  std::vector<TestNode*> children;  // not owned: the database owns every node
  CdnSceneTransform transform;
  std::vector<CdnVect3<double>> points;
  std::int32_t shotId = -1;
  double fieldOfView = 45;
  std::int32_t shownLocator = -1;
  CdnWorldSpaceDesc space;
  CdnCompactMeshDesc compact;
  int faceCount = 0;                                             // meshes: faces 1..faceCount
  std::map<std::int32_t, std::vector<std::int32_t>> groupFaces;  // mapping group id -> face numbers
};

struct TestTexture {
  CdnSceneContent_Itf::TextureKind kind = CdnSceneContent_Itf::TextureFile;
  std::unique_ptr<CdnImage> image;
  bool exported = false;
  CdnString file;
  int invalidated = 0;
  std::vector<CdnShot*> shots;
  // Loaded textures read their file on demand and are nodes of the scene.
  bool fromFile = false;
  CdnEntity* node = nullptr;
  CsgTexture* Handle() { return reinterpret_cast<CsgTexture*>(this); }
};

// A texture made by the loader: a node of its own.
class TextureNode : public CdnEntity {
public:
  TextureNode() {
    texture.fromFile = true;
    texture.node = this;
  }
  TestTexture texture;
};

class TestMaterial : public CdnMaterial {
public:
  explicit TestMaterial(CdnSceneContent_Itf::MaterialKind kind, const char16_t* name) : kind(kind) {
    SetName(CdnString(name));
  }
  CdnSceneContent_Itf::MaterialKind kind;
  CdnColorMaterialDesc colour;
  bool detached = false;
};

// The mesh reader of the tests: a mesh node with the element's face count.
inline CdnEntity* ReadTestMesh(const CdnmlMesh* element, CdnDatabase*, std::int32_t) {
  auto* node = new TestNode(CdnSceneContent_Itf::NodeMesh, u"");
  node->faceCount = static_cast<int>(element->GetFaceCount());
  return node;
}

class RecordingSceneContent : public CdnSceneContent_Itf {
public:
  struct MeshCall {
    std::int32_t mesh, defaultMaterial;
    bool normals, materials;
  };
  mutable std::vector<MeshCall> meshCalls;
  // Mapping groups as the material manager would list them.
  std::vector<CdnMappingGroup*> mappingGroups;
  // The database whose material manager this stands for (mapping groups).
  CdnDatabase* database = nullptr;

  static const TestNode* Node(const CdnEntity* e) { return dynamic_cast<const TestNode*>(e); }
  static TestTexture* Texture(const CsgTexture* t) {
    return reinterpret_cast<TestTexture*>(const_cast<CsgTexture*>(t));
  }

  NodeKind GetNodeKind(const CdnEntity* node) const override {
    const TestNode* n = Node(node);
    return n ? n->kind : NodeUnknown;
  }
  bool IsGroup(const CdnEntity* node) const override {
    const TestNode* n = Node(node);
    return n && (n->group || n->kind == NodeGroup || n->kind == NodeMesh);
  }
  bool IsVisible(const CdnEntity* node) const override { return Node(node) && Node(node)->visible; }
  bool IsTopLevel(const CdnEntity* node) const override {
    const TestNode* n = Node(node);
    return n && (!n->parent || n->parent == n);
  }
  int GetChildCount(const CdnEntity* group) const override {
    return Node(group) ? static_cast<int>(Node(group)->children.size()) : 0;
  }
  CdnEntity* GetChild(const CdnEntity* group, int index) const override {
    const TestNode* n = Node(group);
    return n && index >= 0 && index < static_cast<int>(n->children.size()) ? n->children[index] : nullptr;
  }
  bool GetTransform(const CdnEntity* node, CdnSceneTransform& out) const override {
    if (!Node(node)) return false;
    out = Node(node)->transform;
    return true;
  }
  std::vector<CdnVect3<double>> GetPoints(const CdnEntity* node) const override {
    return Node(node) ? Node(node)->points : std::vector<CdnVect3<double>>();
  }
  std::int32_t GetCameraShotId(const CdnEntity* camera) const override {
    return Node(camera) ? Node(camera)->shotId : -1;
  }
  double GetCameraFieldOfView(const CdnEntity* camera) const override {
    return Node(camera) ? Node(camera)->fieldOfView : 0;
  }
  std::int32_t GetShownLocatorId(const CdnEntity* node) const override {
    return Node(node) ? Node(node)->shownLocator : -1;
  }
  bool GetWorldSpace(const CdnEntity* node, CdnWorldSpaceDesc& out) const override {
    if (!Node(node) || Node(node)->kind != NodeWorldSpace) return false;
    out = Node(node)->space;
    return true;
  }
  bool GetCompactMesh(const CdnEntity* node, CdnCompactMeshDesc& out) const override {
    if (!Node(node) || Node(node)->kind != NodeCompactMesh) return false;
    out = Node(node)->compact;
    return true;
  }
  bool WriteMesh(const CdnEntity* mesh, CdnmlMesh* element, CsgMaterialMgr*, std::int32_t defaultMaterialId,
                 bool normals, bool materials) const override;
  std::vector<std::int32_t> GetFacesOfGroup(const CdnEntity* mesh, const CdnMappingGroup* group) const override {
    const TestNode* n = Node(mesh);
    if (!n) return {};
    const auto it = n->groupFaces.find(group->GetId());
    return it == n->groupFaces.end() ? std::vector<std::int32_t>() : it->second;
  }
  std::vector<CdnMappingGroup*> GetMappingGroups(CsgMaterialMgr*) const override { return mappingGroups; }
  std::vector<CdnMappingGroup*> GetMappingGroupsOfMesh(CsgMaterialMgr*, std::int32_t meshId) const override {
    std::vector<CdnMappingGroup*> out;
    for (CdnMappingGroup* g : mappingGroups)
      if (g->GetMeshId() == meshId) out.push_back(g);
    return out;
  }
  MaterialKind GetMaterialKind(const CdnMaterial* material) const override {
    const auto* m = dynamic_cast<const TestMaterial*>(material);
    return m ? m->kind : MaterialOther;
  }
  bool GetColorMaterial(const CdnMaterial* material, CdnColorMaterialDesc& out) const override {
    const auto* m = dynamic_cast<const TestMaterial*>(material);
    if (!m) return false;
    out = m->colour;
    return true;
  }
  TextureKind GetTextureKind(const CsgTexture* texture) const override { return Texture(texture)->kind; }
  const CdnImage* GetTextureImage(CsgTexture* texture) const override {
    TestTexture* t = Texture(texture);
    if (!t->image && t->fromFile && !t->file.IsEmpty()) {
      CpdnLoaderList loaders;
      t->image.reset(loaders.Load(t->file));
    }
    return t->image.get();
  }
  bool IsTextureExported(const CsgTexture* texture) const override { return Texture(texture)->exported; }
  void SetTextureExported(CsgTexture* texture, bool exported) const override { Texture(texture)->exported = exported; }
  CdnString GetTextureFileName(const CsgTexture* texture) const override { return Texture(texture)->file; }
  void SetTextureFileName(CsgTexture* texture, const CdnString& path) const override { Texture(texture)->file = path; }
  void InvalidateTexture(CsgTexture* texture) const override {
    ++Texture(texture)->invalidated;
    if (Texture(texture)->fromFile) Texture(texture)->image.reset();
  }
  std::vector<CdnShot*> GetTextureSourceShots(const CsgTexture* texture) const override {
    return Texture(texture)->shots;
  }

  // Loading.
  static TestNode* Mutable(CdnEntity* e) { return dynamic_cast<TestNode*>(e); }
  CdnEntity* CreateGroup() override { return new TestNode(NodeGroup, u""); }
  CdnEntity* CreateLine(const std::vector<CdnVect3<double>>& points) override {
    auto* node = new TestNode(NodeLine, u"");
    node->points = points;
    return node;
  }
  CdnEntity* CreateRuler(const std::vector<CdnVect3<double>>& points) override {
    if (points.size() != 2 && points.size() != 3) return nullptr;
    auto* node = new TestNode(points.size() == 2 ? NodeDistanceRuler : NodeAngleRuler, u"");
    node->points = points;
    return node;
  }
  CdnEntity* CreateCompactMesh(const CdnCompactMeshDesc& desc) override {
    auto* node = new TestNode(NodeCompactMesh, u"");
    node->compact = desc;
    return node;
  }
  CdnEntity* CreateFreeCamera(double fieldOfView) override {
    auto* node = new TestNode(NodeCamera, u"");
    node->fieldOfView = fieldOfView;
    return node;
  }
  CdnEntity* CreateLocatorNode(CdnDatabase*, std::int32_t locatorId, const CdnEntity*) override {
    auto* node = new TestNode(NodeLocator, u"");
    node->shownLocator = locatorId;
    node->SetFlag(FlagSaved, false);
    return node;
  }
  CdnEntity* CreateWorldSpace(const CdnWorldSpaceDesc& desc) override {
    auto* node = new TestNode(NodeWorldSpace, u"");
    node->space = desc;
    node->SetFlag(FlagSaved, false);
    return node;
  }
  bool SetWorldSpace(CdnEntity* node, const CdnWorldSpaceDesc& desc) override {
    TestNode* n = Mutable(node);
    if (!n || n->kind != NodeWorldSpace) return false;
    n->space = desc;
    return true;
  }
  // Valid here when the origin and both axis tips name locator nodes.
  bool IsWorldSpaceValid(CdnDatabase* db, const CdnEntity* node) override {
    const TestNode* n = Node(node);
    if (!n || n->kind != NodeWorldSpace) return false;
    for (std::int32_t id : {n->space.origin, n->space.firstAxis[0], n->space.secondAxis[0]}) {
      CdnEntity* e = id == -1 ? nullptr : db->GetEntity(id);
      if (!e || GetNodeKind(e) != NodeLocator) return false;
    }
    return true;
  }
  bool SetTransform(CdnEntity* node, const CdnSceneTransform& value) override {
    TestNode* n = Mutable(node);
    if (!n) return false;
    n->transform = value;
    return true;
  }
  bool AddChild(CdnEntity* parent, CdnEntity* child) override {
    TestNode* p = Mutable(parent);
    TestNode* c = Mutable(child);
    if (!p || !c || !IsGroup(p)) return false;
    p->children.push_back(c);
    c->parent = p;
    return true;
  }
  CdnEntity* GetGroupNode(CsgGroup* group) override { return reinterpret_cast<TestNode*>(group); }
  int GetFaceCount(const CdnEntity* mesh) override { return Node(mesh) ? Node(mesh)->faceCount : 0; }
  bool SetFacesOwner(CdnEntity* mesh, const std::vector<std::int32_t>& faces, std::int32_t groupId) override {
    TestNode* n = Mutable(mesh);
    if (!n || n->kind != NodeMesh) return false;
    for (std::int32_t f : faces)
      if (f < 1 || f > n->faceCount) ADD_FAILURE() << "face " << f << " handed to a mesh of " << n->faceCount;
    n->groupFaces[groupId] = faces;
    return true;
  }
  std::int32_t CreateMappingGroup(CsgMaterialMgr*, CdnEntity* mesh, CdnMaterial* material) override {
    if (!database) return -1;
    auto* group = new CdnMappingGroup;
    group->SetMeshId(mesh->GetId());
    group->SetMaterialId(material ? material->GetId() : -1);
    const std::int32_t id = database->AddMappingGroup(group, false);
    mappingGroups.push_back(group);
    return id;
  }
  CdnMaterial* CreateColorMaterial(const CdnColorMaterialDesc& desc) override {
    auto* material = new TestMaterial(MaterialTexturableColor, u"");
    material->colour = desc;
    material->colour.texture = nullptr;
    material->colour.hasTexture = false;
    return material;
  }
  CsgTexture* CreateFileTexture() override { return (new TextureNode)->texture.Handle(); }
  CsgTexture* CreateExtractedTexture(const std::vector<CdnShot*>& shots) override {
    auto* node = new TextureNode;
    node->texture.kind = TextureFileExtracted;
    node->texture.shots = shots;
    return node->texture.Handle();
  }
  CdnEntity* GetTextureNode(CsgTexture* texture) override { return Texture(texture)->node; }
  bool SetMaterialTexture(CdnMaterial* material, CsgTexture* texture) override {
    auto* m = dynamic_cast<TestMaterial*>(material);
    if (!m) return false;
    m->colour.hasTexture = true;
    m->colour.texture = texture;
    return true;
  }
  void DetachMaterial(CdnDatabase*, CdnMaterial* material) override {
    if (auto* m = dynamic_cast<TestMaterial*>(material)) m->detached = true;
  }
};

// One triangle per face of the node.
inline bool RecordingSceneContent::WriteMesh(const CdnEntity* mesh, CdnmlMesh* element, CsgMaterialMgr*,
                                             std::int32_t defaultMaterialId, bool normals, bool materials) const {
  meshCalls.push_back({mesh->GetId(), defaultMaterialId, normals, materials});
  for (int v = 0; v < 3; ++v) {
    CdnmlVertex* vertex = element->AddVertex();
    vertex->SetX(v);
    vertex->SetY(v * 2);
    vertex->SetZ(0);
  }
  const TestNode* n = Node(mesh);
  for (int f = 0; n && f < n->faceCount; ++f)
    element->AddFace()->SetVertexIndexList({0, 1, 2});
  return true;
}

}  // namespace database_test
