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
#pragma once

#include "framework/CdnString.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <vector>

class CdnDatabase;
class CdnEntity;
class CdnImage;
class CdnMappingGroup;
class CdnMaterial;
class CdnShot;
class CdnmlMesh;
class CsgMaterialMgr;
class CsgTexture;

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
};
