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

// One record serves all node kinds: the kind decides which fields mean something, and the others
// keep their defaults. Deriving from the entity class lets the database store the node and give it
// an id.
class TestNode : public zp::CdnEntity {
public:
  explicit TestNode(zp::CdnSceneContent_Itf::NodeKind kind, const char16_t* name = u"Node") : kind(kind) {
    SetName(CdnString(name));
  }
  zp::CdnSceneContent_Itf::NodeKind kind;
  // Makes a node count as a group whatever its kind; group and mesh nodes count as groups without
  // it.
  bool group = false;
  bool visible = true;
  // A null parent and a parent that is the node itself both mean top level.
  TestNode* parent = nullptr;
  std::vector<TestNode*> children;  // not owned: the database owns every node
  zp::CdnSceneTransform transform;
  std::vector<zp::CdnVect3<double>> points;
  std::int32_t shotId = -1;
  double fieldOfView = 45;
  std::int32_t shownLocator = -1;
  zp::CdnWorldSpaceDesc space;
  zp::CdnCompactMeshDesc compact;
  int faceCount = 0;                                             // meshes: faces 1..faceCount
  std::map<std::int32_t, std::vector<std::int32_t>> groupFaces;  // mapping group id -> face numbers
};

// The record behind a texture handle. It is no real texture object: its address is merely passed
// around under that type, so only the scene content below, which casts it back, may look inside.
struct TestTexture {
  zp::CdnSceneContent_Itf::TextureKind kind = zp::CdnSceneContent_Itf::TextureFile;
  std::unique_ptr<zp::CdnImage> image;
  bool exported = false;
  CdnString file;
  // Counts the InvalidateTexture calls, so a test can tell one call from several.
  int invalidated = 0;
  std::vector<zp::CdnShot*> shots;
  // Loaded textures read their file on demand and are nodes of the scene.
  bool fromFile = false;
  // Stays null for textures a test makes itself; only the loader's textures have a node to be
  // found through GetTextureNode.
  zp::CdnEntity* node = nullptr;
  // The handle is this record's own address, so the record must stay in place for as long as a
  // material refers to it.
  zp::CsgTexture* Handle() { return reinterpret_cast<zp::CsgTexture*>(this); }
};

// A texture made by the loader: a node of its own.
class TextureNode : public zp::CdnEntity {
public:
  // The record lives inside the node, so both end together, and the back pointer leads from a
  // handle to the entity that has to be stored.
  TextureNode() {
    texture.fromFile = true;
    texture.node = this;
  }
  TestTexture texture;
};

// Holds the colour description as it was given. A texture in it is a borrowed handle and is not
// freed with the material.
class TestMaterial : public zp::CdnMaterial {
public:
  explicit TestMaterial(zp::CdnSceneContent_Itf::MaterialKind kind, const char16_t* name) : kind(kind) {
    SetName(CdnString(name));
  }
  zp::CdnSceneContent_Itf::MaterialKind kind;
  zp::CdnColorMaterialDesc colour;
  bool detached = false;
};

// The mesh reader of the tests: a mesh node with the element's face count.
inline zp::CdnEntity* ReadTestMesh(const zp::CdnmlMesh* element, zp::CdnDatabase*, std::int32_t) {
  auto* node = new TestNode(zp::CdnSceneContent_Itf::NodeMesh, u"");
  // Only the number of faces survives loading; vertices and indices of the element are not kept.
  node->faceCount = static_cast<int>(element->GetFaceCount());
  return node;
}

// Queries look up the record behind an entity and give a neutral answer, such as false, -1 or an
// empty list, when it is null or of another class. The create methods return new objects that the
// caller has to hand to an owner. Savers and loaders thus run against the same records, and a test
// can compare what was written with what was read.
class RecordingSceneContent : public zp::CdnSceneContent_Itf {
public:
  struct MeshCall {
    std::int32_t mesh, defaultMaterial;
    bool normals, materials;
  };
  // Mutable because WriteMesh is const and still has to log its arguments.
  mutable std::vector<MeshCall> meshCalls;
  // Mapping groups as the material manager would list them.
  std::vector<zp::CdnMappingGroup*> mappingGroups;
  // The database whose material manager this stands for (mapping groups).
  zp::CdnDatabase* database = nullptr;

  // The cast gives null for a null entity as well as for one of another class, so callers need a
  // single test for both.
  static const TestNode* Node(const zp::CdnEntity* e) { return dynamic_cast<const TestNode*>(e); }
  // Unlike Node, this cast checks nothing: the handle must come from TestTexture::Handle. Dropping
  // const lets the const setters of the interface change the record.
  static TestTexture* Texture(const zp::CsgTexture* t) {
    return reinterpret_cast<TestTexture*>(const_cast<zp::CsgTexture*>(t));
  }

  NodeKind GetNodeKind(const zp::CdnEntity* node) const override {
    const TestNode* n = Node(node);
    return n ? n->kind : NodeUnknown;
  }
  bool IsGroup(const zp::CdnEntity* node) const override {
    const TestNode* n = Node(node);
    return n && (n->group || n->kind == NodeGroup || n->kind == NodeMesh);
  }
  bool IsVisible(const zp::CdnEntity* node) const override { return Node(node) && Node(node)->visible; }
  bool IsTopLevel(const zp::CdnEntity* node) const override {
    const TestNode* n = Node(node);
    return n && (!n->parent || n->parent == n);
  }
  int GetChildCount(const zp::CdnEntity* group) const override {
    return Node(group) ? static_cast<int>(Node(group)->children.size()) : 0;
  }
  zp::CdnEntity* GetChild(const zp::CdnEntity* group, int index) const override {
    const TestNode* n = Node(group);
    // An index outside the list gives null, so a loop with a wrong bound sees a missing child
    // instead of reading past the end.
    return n && index >= 0 && index < static_cast<int>(n->children.size()) ? n->children[index] : nullptr;
  }
  bool GetTransform(const zp::CdnEntity* node, zp::CdnSceneTransform& out) const override {
    // On failure the output is left as the caller set it.
    if (!Node(node)) return false;
    out = Node(node)->transform;
    return true;
  }
  std::vector<zp::CdnVect3<double>> GetPoints(const zp::CdnEntity* node) const override {
    return Node(node) ? Node(node)->points : std::vector<zp::CdnVect3<double>>();
  }
  std::int32_t GetCameraShotId(const zp::CdnEntity* camera) const override {
    return Node(camera) ? Node(camera)->shotId : -1;
  }
  double GetCameraFieldOfView(const zp::CdnEntity* camera) const override {
    return Node(camera) ? Node(camera)->fieldOfView : 0;
  }
  std::int32_t GetShownLocatorId(const zp::CdnEntity* node) const override {
    return Node(node) ? Node(node)->shownLocator : -1;
  }
  bool GetWorldSpace(const zp::CdnEntity* node, zp::CdnWorldSpaceDesc& out) const override {
    // The kind is checked as well as the class, since each test node carries a world space record
    // whether it uses it or not.
    if (!Node(node) || Node(node)->kind != NodeWorldSpace) return false;
    out = Node(node)->space;
    return true;
  }
  bool GetCompactMesh(const zp::CdnEntity* node, zp::CdnCompactMeshDesc& out) const override {
    if (!Node(node) || Node(node)->kind != NodeCompactMesh) return false;
    out = Node(node)->compact;
    return true;
  }
  bool WriteMesh(const zp::CdnEntity* mesh, zp::CdnmlMesh* element, zp::CsgMaterialMgr*, std::int32_t defaultMaterialId,
                 bool normals, bool materials) const override;
  std::vector<std::int32_t> GetFacesOfGroup(const zp::CdnEntity* mesh,
                                            const zp::CdnMappingGroup* group) const override {
    const TestNode* n = Node(mesh);
    if (!n) return {};
    // A lookup with find adds no entry, so asking for an unknown group leaves the map unchanged
    // and gives an empty list.
    const auto it = n->groupFaces.find(group->GetId());
    return it == n->groupFaces.end() ? std::vector<std::int32_t>() : it->second;
  }
  std::vector<zp::CdnMappingGroup*> GetMappingGroups(zp::CsgMaterialMgr*) const override { return mappingGroups; }
  std::vector<zp::CdnMappingGroup*> GetMappingGroupsOfMesh(zp::CsgMaterialMgr*, std::int32_t meshId) const override {
    std::vector<zp::CdnMappingGroup*> out;
    for (zp::CdnMappingGroup* g : mappingGroups)
      if (g->GetMeshId() == meshId) out.push_back(g);
    return out;
  }
  MaterialKind GetMaterialKind(const zp::CdnMaterial* material) const override {
    const auto* m = dynamic_cast<const TestMaterial*>(material);
    return m ? m->kind : MaterialOther;
  }
  bool GetColorMaterial(const zp::CdnMaterial* material, zp::CdnColorMaterialDesc& out) const override {
    const auto* m = dynamic_cast<const TestMaterial*>(material);
    if (!m) return false;
    // The kind is not looked at: a default material also answers true, with an untextured
    // description unless a test filled it in.
    out = m->colour;
    return true;
  }
  TextureKind GetTextureKind(const zp::CsgTexture* texture) const override { return Texture(texture)->kind; }
  const zp::CdnImage* GetTextureImage(zp::CsgTexture* texture) const override {
    TestTexture* t = Texture(texture);
    // Loads on first use and keeps the pixels until InvalidateTexture drops them. If the load
    // yields null, the next call tries again. Textures made in memory skip this and return what
    // the test put there.
    if (!t->image && t->fromFile && !t->file.IsEmpty()) {
      zp::CpdnLoaderList loaders;
      t->image.reset(loaders.Load(t->file));
    }
    return t->image.get();
  }
  bool IsTextureExported(const zp::CsgTexture* texture) const override { return Texture(texture)->exported; }
  void SetTextureExported(zp::CsgTexture* texture, bool exported) const override {
    Texture(texture)->exported = exported;
  }
  CdnString GetTextureFileName(const zp::CsgTexture* texture) const override { return Texture(texture)->file; }
  void SetTextureFileName(zp::CsgTexture* texture, const CdnString& path) const override {
    // Changes the name only. Pixels already loaded from the former file stay until the texture is
    // invalidated.
    Texture(texture)->file = path;
  }
  void InvalidateTexture(zp::CsgTexture* texture) const override {
    ++Texture(texture)->invalidated;
    // Dropping the pixels makes the next GetTextureImage read the current file. A texture made in
    // memory keeps its image, because it would have no way to get it back.
    if (Texture(texture)->fromFile) Texture(texture)->image.reset();
  }
  std::vector<zp::CdnShot*> GetTextureSourceShots(const zp::CsgTexture* texture) const override {
    return Texture(texture)->shots;
  }

  // Loading.
  static TestNode* Mutable(zp::CdnEntity* e) { return dynamic_cast<TestNode*>(e); }
  zp::CdnEntity* CreateGroup() override { return new TestNode(NodeGroup, u""); }
  zp::CdnEntity* CreateLine(const std::vector<zp::CdnVect3<double>>& points) override {
    auto* node = new TestNode(NodeLine, u"");
    node->points = points;
    return node;
  }
  zp::CdnEntity* CreateRuler(const std::vector<zp::CdnVect3<double>>& points) override {
    // Two points make a distance ruler and three an angle ruler; with any other number no node is
    // made and the caller gets null.
    if (points.size() != 2 && points.size() != 3) return nullptr;
    auto* node = new TestNode(points.size() == 2 ? NodeDistanceRuler : NodeAngleRuler, u"");
    node->points = points;
    return node;
  }
  zp::CdnEntity* CreateCompactMesh(const zp::CdnCompactMeshDesc& desc) override {
    auto* node = new TestNode(NodeCompactMesh, u"");
    node->compact = desc;
    return node;
  }
  zp::CdnEntity* CreateFreeCamera(double fieldOfView) override {
    auto* node = new TestNode(NodeCamera, u"");
    node->fieldOfView = fieldOfView;
    return node;
  }
  zp::CdnEntity* CreateLocatorNode(zp::CdnDatabase*, std::int32_t locatorId, const zp::CdnEntity*) override {
    auto* node = new TestNode(NodeLocator, u"");
    // The node keeps the id of the locator and copies nothing from it. The database and the third
    // argument are not used.
    node->shownLocator = locatorId;
    node->SetFlag(zp::FlagSaved, false);
    return node;
  }
  zp::CdnEntity* CreateWorldSpace(const zp::CdnWorldSpaceDesc& desc) override {
    auto* node = new TestNode(NodeWorldSpace, u"");
    node->space = desc;
    node->SetFlag(zp::FlagSaved, false);
    return node;
  }
  bool SetWorldSpace(zp::CdnEntity* node, const zp::CdnWorldSpaceDesc& desc) override {
    TestNode* n = Mutable(node);
    if (!n || n->kind != NodeWorldSpace) return false;
    n->space = desc;
    return true;
  }
  // Valid here when the origin and both axis tips name locator nodes.
  bool IsWorldSpaceValid(zp::CdnDatabase* db, const zp::CdnEntity* node) override {
    const TestNode* n = Node(node);
    if (!n || n->kind != NodeWorldSpace) return false;
    // Just the first entry of each axis is checked. The value -1 means not set and is caught
    // before the database is asked, so an incomplete world space is invalid.
    for (std::int32_t id : {n->space.origin, n->space.firstAxis[0], n->space.secondAxis[0]}) {
      zp::CdnEntity* e = id == -1 ? nullptr : db->GetEntity(id);
      if (!e || GetNodeKind(e) != NodeLocator) return false;
    }
    return true;
  }
  bool SetTransform(zp::CdnEntity* node, const zp::CdnSceneTransform& value) override {
    TestNode* n = Mutable(node);
    if (!n) return false;
    n->transform = value;
    return true;
  }
  bool AddChild(zp::CdnEntity* parent, zp::CdnEntity* child) override {
    TestNode* p = Mutable(parent);
    TestNode* c = Mutable(child);
    // Nothing is linked unless both are test nodes and the parent counts as a group, so lists and
    // parent pointers stay in step. The child is expected to have no parent yet, since a former
    // parent's list is not touched.
    if (!p || !c || !IsGroup(p)) return false;
    p->children.push_back(c);
    c->parent = p;
    return true;
  }
  // Expects a group handle that is really the address of a test node; the cast does not check it.
  zp::CdnEntity* GetGroupNode(zp::CsgGroup* group) override { return reinterpret_cast<TestNode*>(group); }
  int GetFaceCount(const zp::CdnEntity* mesh) override { return Node(mesh) ? Node(mesh)->faceCount : 0; }
  bool SetFacesOwner(zp::CdnEntity* mesh, const std::vector<std::int32_t>& faces, std::int32_t groupId) override {
    TestNode* n = Mutable(mesh);
    if (!n || n->kind != NodeMesh) return false;
    // Face numbers run from 1 to faceCount, so on a mesh of four faces 0 and 5 are both errors. A
    // bad number fails the running test but does not stop the call.
    for (std::int32_t f : faces)
      if (f < 1 || f > n->faceCount) ADD_FAILURE() << "face " << f << " handed to a mesh of " << n->faceCount;
    // Replaces the former list of this group. Lists of other groups are not searched for the same
    // faces.
    n->groupFaces[groupId] = faces;
    return true;
  }
  std::int32_t CreateMappingGroup(zp::CsgMaterialMgr*, zp::CdnEntity* mesh, zp::CdnMaterial* material) override {
    // Without a database there is nobody to own the group or give it an id, so -1 is returned and
    // nothing is made.
    if (!database) return -1;
    auto* group = new zp::CdnMappingGroup;
    group->SetMeshId(mesh->GetId());
    group->SetMaterialId(material ? material->GetId() : -1);
    const std::int32_t id = database->AddMappingGroup(group, false);
    // The group is listed only after the database has taken it, so each entry added here has an
    // id. The list borrows the pointer.
    mappingGroups.push_back(group);
    return id;
  }
  zp::CdnMaterial* CreateColorMaterial(const zp::CdnColorMaterialDesc& desc) override {
    auto* material = new TestMaterial(MaterialTexturableColor, u"");
    material->colour = desc;
    // The texture of the description is not taken over: handle and flag are cleared together, and
    // SetMaterialTexture sets both once the loader has a texture of its own.
    material->colour.texture = nullptr;
    material->colour.hasTexture = false;
    return material;
  }
  // The handle points into a new node. The caller gets that node through GetTextureNode and has to
  // hand it to an owner, as the handle alone cannot free it.
  zp::CsgTexture* CreateFileTexture() override { return (new TextureNode)->texture.Handle(); }
  zp::CsgTexture* CreateExtractedTexture(const std::vector<zp::CdnShot*>& shots) override {
    auto* node = new TextureNode;
    // Differs from a file texture in its kind and its source shots, but its pixels are still read
    // from the file on demand.
    node->texture.kind = TextureFileExtracted;
    node->texture.shots = shots;
    return node->texture.Handle();
  }
  zp::CdnEntity* GetTextureNode(zp::CsgTexture* texture) override { return Texture(texture)->node; }
  bool SetMaterialTexture(zp::CdnMaterial* material, zp::CsgTexture* texture) override {
    auto* m = dynamic_cast<TestMaterial*>(material);
    if (!m) return false;
    m->colour.hasTexture = true;
    m->colour.texture = texture;
    return true;
  }
  void DetachMaterial(zp::CdnDatabase*, zp::CdnMaterial* material) override {
    // Only notes that the call came; the material and its texture handle are left as they are.
    if (auto* m = dynamic_cast<TestMaterial*>(material)) m->detached = true;
  }
};

// One triangle per face of the node.
inline bool RecordingSceneContent::WriteMesh(const zp::CdnEntity* mesh, zp::CdnmlMesh* element, zp::CsgMaterialMgr*,
                                             std::int32_t defaultMaterialId, bool normals, bool materials) const {
  // Logged before anything is written, so the order of the entries is the order of the calls.
  meshCalls.push_back({mesh->GetId(), defaultMaterialId, normals, materials});
  // The vertices are (0, 0, 0), (1, 2, 0) and (2, 4, 0), whatever the node.
  for (int v = 0; v < 3; ++v) {
    zp::CdnmlVertex* vertex = element->AddVertex();
    vertex->SetX(v);
    vertex->SetY(v * 2);
    vertex->SetZ(0);
  }
  const TestNode* n = Node(mesh);
  // All faces share the same three vertices, with indices counted from 0, unlike the face numbers
  // of groups. A mesh of another class gets vertices but no faces, and the call still succeeds.
  for (int f = 0; n && f < n->faceCount; ++f)
    element->AddFace()->SetVertexIndexList({0, 1, 2});
  return true;
}

}  // namespace database_test
