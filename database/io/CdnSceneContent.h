// CdnSceneContent_Itf: what saving and loading the database ask of the 3D
// scene's nodes, materials and textures.
//
// The scene graph sits above the database: its nodes are database entities
// (kind 4) and its materials database materials (kind 13), but their classes
// (groups, meshes, cameras, locators, rulers, the world space, textures) are
// not visible from here. The scene graph implements this interface and
// installs it on the database at start-up (CdnDatabase::SetSceneContent),
// as it does with the scene link and the mesh reader. Without an
// implementation installed the savers write no 3D content: scene objects,
// materials, mapping groups, world spaces and the visible-node export are
// left out, and point constraints, whose entries name locator nodes, fail.
//
// Contract for every operation: the entity or material passed in is one the
// database holds (never null); an implementation that does not recognise it
// answers as for a node of no known kind (false, -1, empty). Nothing returned
// is owned by the caller unless said so. All calls happen on the GUI thread.
//
// The construction and setter operations of loading (under "Loading" below)
// have default bodies: an implementation that does not override one reports
// it once as a missing hook (CdnReportMissingHook) and answers null, false
// or -1, so the loader leaves that content out.
#pragma once

#include "framework/CdnString.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CsgGroup;
class CsgMaterialMgr;
class CsgTexture;
}  // namespace scenegraph
}  // namespace zp

namespace zp {
inline namespace documents {
class CdnmlMesh;
}  // namespace documents
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace database {

class CdnDatabase;
class CdnEntity;
class CdnMappingGroup;
class CdnMaterial;
class CdnShot;

// The transform of a scene node. Rotations and the rotation axis in radians.
struct CdnSceneTransform {
  CdnVect3<double> translation{0, 0, 0};
  CdnVect3<double> rotation{0, 0, 0};
  CdnVect3<double> scaling{1, 1, 1};
  CdnVect3<double> scalingPivot{0, 0, 0};
  CdnVect3<double> scalingCompensation{0, 0, 0};
  CdnVect3<double> rotationPivot{0, 0, 0};
  CdnVect3<double> rotationCompensation{0, 0, 0};
  CdnVect3<double> rotationAxis{0, 0, 0};
};

// The reference system of a world-space node: entity ids of locator nodes,
// -1 where unset.
struct CdnWorldSpaceDesc {
  bool hasAxes = false;
  bool hasReferenceDistance = false;
  std::int32_t origin = -1;
  std::int32_t firstAxisCode = 0, secondAxisCode = 0;
  std::int32_t firstAxis[3] = {-1, -1, -1};
  std::int32_t secondAxis[3] = {-1, -1, -1};
  std::int32_t referenceEntities[2] = {-1, -1};
  double referenceDistance = 0;
};

// A compact mesh node: the id of its cross-reference (kind 9), its quality
// and its base name.
struct CdnCompactMeshDesc {
  std::int32_t xreferenceId = -1;
  std::int32_t quality = 0;
  CdnString baseName;
};

// The colour part of a textured-colour material. The colour is red, green,
// blue here (the scene stores it blue, green, red).
struct CdnColorMaterialDesc {
  double transparency = 0;
  bool hasTexture = false;
  CsgTexture* texture = nullptr;  // may be null even when hasTexture is set
  std::uint8_t red = 0, green = 0, blue = 0;
  // Whether red, green and blue were given: a material made without them
  // keeps its own colour (white, under a texture).
  bool hasColor = false;
};

class CdnSceneContent_Itf {
public:
  // Node classes as the savers tell them apart. Meshes are groups; whether
  // a node of another kind is a group is answered by IsGroup.
  enum NodeKind {
    NodeUnknown = 0,  // not a transformed node
    NodeTransformed,  // a transformed node of no kind below
    NodeGroup,
    NodeMesh,
    NodeCompactMesh,
    NodeLine,
    NodeDistanceRuler,
    NodeAngleRuler,
    NodeOtherRuler,
    NodeCamera,
    NodeLocator,
    NodeWorldSpace
  };
  enum MaterialKind { MaterialOther = 0, MaterialTexturableColor, MaterialDefault };
  enum TextureKind { TextureNone = 0, TextureOther, TextureFile, TextureFileExtracted };

  virtual ~CdnSceneContent_Itf();

  // Nodes.
  virtual NodeKind GetNodeKind(const CdnEntity* node) const = 0;
  // True for groups and every class derived from them (meshes).
  virtual bool IsGroup(const CdnEntity* node) const = 0;
  // The shown flag of a transformed node.
  virtual bool IsVisible(const CdnEntity* node) const = 0;
  // True when the node has no parent (its parent link is null or itself).
  virtual bool IsTopLevel(const CdnEntity* node) const = 0;
  virtual int GetChildCount(const CdnEntity* group) const = 0;
  // Null past the count.
  virtual CdnEntity* GetChild(const CdnEntity* group, int index) const = 0;
  // False for a node that is not transformed.
  virtual bool GetTransform(const CdnEntity* node, CdnSceneTransform& out) const = 0;
  // The vertices of a line, the two points of a distance ruler, the three of
  // an angle ruler; empty for other nodes.
  virtual std::vector<CdnVect3<double>> GetPoints(const CdnEntity* node) const = 0;
  // Cameras: the shot the camera looks through (-1: a free camera) and the
  // field of view in degrees.
  virtual std::int32_t GetCameraShotId(const CdnEntity* camera) const = 0;
  virtual double GetCameraFieldOfView(const CdnEntity* camera) const = 0;
  // Locator nodes: the database locator shown, -1 when none.
  virtual std::int32_t GetShownLocatorId(const CdnEntity* locatorNode) const = 0;
  virtual bool GetWorldSpace(const CdnEntity* node, CdnWorldSpaceDesc& out) const = 0;
  virtual bool GetCompactMesh(const CdnEntity* node, CdnCompactMeshDesc& out) const = 0;
  // Writes the mesh's vertices, texture coordinates, faces and, with the
  // normals flag, its normals into the element; false when an element cannot
  // be created.
  virtual bool WriteMesh(const CdnEntity* mesh, CdnmlMesh* element, CsgMaterialMgr* manager,
                         std::int32_t defaultMaterialId, bool normals, bool materials) const = 0;
  // The numbers (from 1, in the order of the mesh's face list) of the faces
  // of the mesh that belong to the mapping group.
  virtual std::vector<std::int32_t> GetFacesOfGroup(const CdnEntity* mesh, const CdnMappingGroup* group) const = 0;

  // Mapping groups through the scene's material manager, in id order: all of
  // them, or those of one mesh.
  virtual std::vector<CdnMappingGroup*> GetMappingGroups(CsgMaterialMgr* manager) const = 0;
  virtual std::vector<CdnMappingGroup*> GetMappingGroupsOfMesh(CsgMaterialMgr* manager, std::int32_t meshId) const = 0;

  // Materials and textures.
  virtual MaterialKind GetMaterialKind(const CdnMaterial* material) const = 0;
  virtual bool GetColorMaterial(const CdnMaterial* material, CdnColorMaterialDesc& out) const = 0;
  virtual TextureKind GetTextureKind(const CsgTexture* texture) const = 0;
  // The texture's image, read from its file on first use; null when none.
  // Owned by the texture.
  virtual const CdnImage* GetTextureImage(CsgTexture* texture) const = 0;
  virtual bool IsTextureExported(const CsgTexture* texture) const = 0;
  virtual void SetTextureExported(CsgTexture* texture, bool exported) const = 0;
  virtual CdnString GetTextureFileName(const CsgTexture* texture) const = 0;
  virtual void SetTextureFileName(CsgTexture* texture, const CdnString& path) const = 0;
  // Drops the loaded image and drawing resources: the next use reads the file.
  virtual void InvalidateTexture(CsgTexture* texture) const = 0;
  // The source shots of a texture made from the project's photographs.
  virtual std::vector<CdnShot*> GetTextureSourceShots(const CsgTexture* texture) const = 0;

  // Loading. Every node made here is new, unnamed, without parent and not yet
  // in the database: the caller names it, adds it as an entity and, on
  // failure, deletes it (it is a CdnEntity). Materials likewise.

  // A new empty group node.
  virtual CdnEntity* CreateGroup();
  // A polyline through the points, in order.
  virtual CdnEntity* CreateLine(const std::vector<CdnVect3<double>>& points);
  // Two points give a distance ruler, three an angle ruler; other counts null.
  virtual CdnEntity* CreateRuler(const std::vector<CdnVect3<double>>& points);
  // A compact mesh node referring to a cross-reference (its id), with its
  // quality and base name.
  virtual CdnEntity* CreateCompactMesh(const CdnCompactMeshDesc& desc);
  // A free camera (no shot) with the horizontal field of view in degrees.
  virtual CdnEntity* CreateFreeCamera(double fieldOfView);
  // The camera that shows a single photo (a still shot of kind 0 or 1), with
  // the pose, lens and image of the shot's first frame; null for other shots.
  virtual CdnEntity* CreateShotCamera(CdnShot& shot);
  // A locator node showing the database locator: its position is the
  // locator's mapped into the space of parent (the world when null).
  virtual CdnEntity* CreateLocatorNode(CdnDatabase* database, std::int32_t locatorId, const CdnEntity* parent);
  // A world space holding the ids of desc as given: the loader stores locator
  // ids (kind 5) and converts them to locator-node ids once the nodes exist
  // (SetWorldSpace, IsWorldSpaceValid).
  virtual CdnEntity* CreateWorldSpace(const CdnWorldSpaceDesc& desc);
  virtual bool SetWorldSpace(CdnEntity* node, const CdnWorldSpaceDesc& desc);
  // The world space's own validity test (origin set, two axis directions
  // that can be computed and are not parallel); false for other nodes.
  virtual bool IsWorldSpaceValid(CdnDatabase* database, const CdnEntity* node);
  // Sets every component of a transformed node's transform (restored in the
  // order scaling pivot, scaling compensation, scaling, rotation axis,
  // rotation pivot, rotation compensation, rotation, translation).
  virtual bool SetTransform(CdnEntity* node, const CdnSceneTransform& value);
  // Appends child to the group parent; false when parent is no group.
  virtual bool AddChild(CdnEntity* parent, CdnEntity* child);
  // The node of a group handed to the loader (CdnDatabase::LoadDocument).
  virtual CdnEntity* GetGroupNode(CsgGroup* group);
  // Number of faces of a mesh (faces are numbered from 1 in the order of the
  // mesh's face list); 0 for other nodes.
  virtual int GetFaceCount(const CdnEntity* mesh);
  // Makes the mapping group the owner of the faces numbered in the list (each
  // between 1 and GetFaceCount); false when the node is no mesh.
  virtual bool SetFacesOwner(CdnEntity* mesh, const std::vector<std::int32_t>& faceNumbers,
                             std::int32_t mappingGroupId);
  // The material manager makes a mapping group (empty name) for the mesh and
  // the material (may be null) and adds it to the database; its id, or -1.
  virtual std::int32_t CreateMappingGroup(CsgMaterialMgr* manager, CdnEntity* mesh, CdnMaterial* material);
  // A textured-colour material with the transparency and colour of desc (its
  // texture fields are not read). Its save flag is set.
  virtual CdnMaterial* CreateColorMaterial(const CdnColorMaterialDesc& desc);
  // A texture read from a file (file name empty), or one extracted from the
  // project's shots (in order). A texture is also a node: GetTextureNode.
  virtual CsgTexture* CreateFileTexture();
  virtual CsgTexture* CreateExtractedTexture(const std::vector<CdnShot*>& shots);
  virtual CdnEntity* GetTextureNode(CsgTexture* texture);
  // The texture becomes the material's texture and the material its owner.
  virtual bool SetMaterialTexture(CdnMaterial* material, CsgTexture* texture);
  // Detaches the material from the faces of every mesh of the database that
  // uses it.
  virtual void DetachMaterial(CdnDatabase* database, CdnMaterial* material);
  // True for the scene graph's own materials (every kind but MaterialOther
  // unless overridden).
  virtual bool IsSceneMaterial(const CdnMaterial* material) const;

  // The text with which a missing loading operation is reported.
  static constexpr const char* kLoadHookInstaller = "the scene graph's CsgSceneContent implements it";
};

}  // namespace database
}  // namespace zp
