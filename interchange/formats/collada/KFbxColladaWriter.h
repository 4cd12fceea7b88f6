#pragma once
// KFbxColladaWriter: the kit's writer of COLLADA 1.4.1 documents (".dae").
// The whole document is built as a libxml2 element tree (libraries kept as
// free elements and put into the document in a fixed order at the end) and
// saved in one piece as a replaced file (framework/CdnReplacedFile.h): under
// a temporary name in the target's folder, then renamed over the target. A
// failed write leaves the target as it was and no temporary file, and its
// error text names the target and the system's reason.
//
// Written: "asset", the node tree (one "matrix" per node with SingleMatrix,
// else the translate/rotate/scale stack of what the kit applies, with a
// "-Pivot" child node for a geometric transform, and one "matrix" for a node
// whose inheritance under a non-uniformly scaled parent is not the plain
// product; a child of a camera or light turned for COLLADA's aim undoes the
// turn, so that every node is placed where the kit places it), meshes
// ("triangles" with Triangulate, concave polygons through the kit's
// triangulator, else "polylist"; one primitive per material listing the
// polygons of that material; normals, UVs and vertex colours), skin and morph controllers (the morph targets
// as geometries after the visual scene), Lambert and Phong materials, other
// materials by their "ShadingModel" or as a CgFX import, the file textures
// of material slots and mesh layers ("image" elements, "init_from" a URI),
// cameras, lights, the scene ambient light and the animations (sampled
// matrices or keyed curves of transforms, visibility, lights, cameras and
// morph weights). Ids are unique in the document; names are escaped by
// libxml2. Numbers are formatted without the process locale. Messages
// ("ERROR: ...", "Warning: ...") are kept once each (GetMessages), go to the
// manager's notice log as details of its file notice (kind 7) when it has
// one, and never stop a write on their own.
//
// Before writing, the scene is prepared, and put back as it was after the
// write (KFbxWriterSceneKeeper): object names take
// their COLLADA form (the scene renamer's type 17), cameras and directional
// and spot lights are turned for COLLADA's aim (their rotation offset keeps
// their origin in place), NURBS and patches become triangle meshes when
// written, with SingleMatrix the pivots
// are baked into the transform curves and geometric transforms into the
// control points, the textures of material channels move into the layers
// (those the conversion cannot move stay on their material), and the current
// take is the stack named by "ActiveAnimStackName" (an empty "dummy" stack
// when the scene has none).
//
// KFbxColladaWriterInitialize installs the writer as the creator of the
// registry's COLLADA writer entry; a program calls it at start-up.

#include "framework/CdnReplacedFile.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"

#include <libxml/tree.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxLayerElement;
struct KColladaCornerInput;
class KFbxCamera;
class KFbxProperty;
class KFbxFileTexture;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxScene;
class KFbxShape;

class KFbxColladaWriter : public KFbxWriter {
public:
  KFbxColladaWriter(KFbxKitManager* manager, int writerId);
  ~KFbxColladaWriter() override;
  KFbxColladaWriter(const KFbxColladaWriter&) = delete;
  KFbxColladaWriter& operator=(const KFbxColladaWriter&) = delete;

  // Creates the missing folders and the temporary file beside the target;
  // false with eFileNotOpened (the target's name and the reason as text).
  bool OpenOutput(const char* fileName) override;
  // Removes the temporary file of a document never completed.
  bool CloseOutput() override;
  bool IsOutputOpen() override { return mOpen; }
  void TakeOptions() override {}
  // False with eInvalidDocumentHandle, eDocumentNotSupported, eFileNotOpened
  // or eFileNotCreated (the document could not be saved).
  bool WriteDocument(KFbxDocument* document) override;
  // The preparation above; false only for a document that is not a scene.
  bool PrepareScene(KFbxDocument* scene) override;
  bool FinishScene(KFbxDocument*) override { return false; }

  const std::vector<KString>& GetMessages() const { return mMessages; }
  void ReportError(const KString& text);
  void ReportWarning(const KString& text);

  // Option paths.
  static const char* const kTriangulateOption;
  static const char* const kSingleMatrixOption;
  static const char* const kFrameRateOption;

private:
  enum ELibrary {
    eImages,
    eMaterials,
    eEffects,
    eGeometries,
    eControllers,
    eAnimations,
    eLights,
    eCameras,
    eVisualScenes,
    eLibraryCount
  };
  xmlNode* Library(ELibrary library);
  KString UniqueId(const KString& wanted);
  void Reset();
  // A key on the property (on one channel when channel >= 0) in the first
  // layer of the scene's first stack.
  bool IsAnimated(KFbxProperty& property, int channel = -1) const;
  xmlNode* BuildDocument(KFbxScene* scene);
  void ExportAsset(xmlNode* root, KFbxScene* scene);
  void PrepareNodes(KFbxNode* node);
  // The node's NURBS or patch as a triangle mesh that the node and every
  // node sharing the surface show until RestoreSurfaces; null on failure.
  KFbxMesh* TriangulateSurface(KFbxNode* node);
  // Gives the nodes their surfaces back and deletes the meshes made for them
  // with their deformers and blend-shape curves.
  void RestoreSurfaces();
  // True when the node's stack multiplied into its parent's frame places it
  // where the kit does: its inheritance is the plain product, or its parent's
  // global transform has no non-uniform scaling (checked over the sampled
  // frames when a scaling above it is animated). Otherwise the node is
  // written as one "matrix" of its kit local transform.
  bool InheritsAsProduct(KFbxNode* node);
  // The compensation of the node's turned parent (mAimCompensations); null
  // for other nodes.
  const KFbxAffineMat44* AimCompensation(KFbxNode* node) const;
  // Frames at the frame rate over the animation intervals of the nodes.
  std::vector<KTime> SampleTimes(const std::vector<KFbxNode*>& nodes);
  // The frames of a node written as a "matrix" whose local transform is
  // animated (its own keys, or a scaling above it that its inheritance
  // follows); empty when it is static.
  std::vector<KTime> MatrixFrames(KFbxNode* node);
  // The node's unique id ("COLLADA_ID", else its name), made on first use.
  const KString& NodeId(KFbxNode* node);
  void AssignNodeIds(KFbxNode* node);
  void ExportNodeRecursive(xmlNode* parent, KFbxNode* node);
  void ExportTransforms(xmlNode* element, KFbxNode* node);
  bool ExportNodeAttribute(xmlNode* content, KFbxNode* node);
  bool ExportGeometry(xmlNode* content, KFbxNode* node, KFbxMesh* mesh);
  // "geometry" of the mesh under geometryId; node (may be null) gives the
  // material symbols, shape (may be null) the positions and layer-0 normals
  // of a morph target. Null when nothing could be written.
  xmlNode* ExportMeshElement(const KString& geometryId, const KString& base, KFbxMesh* mesh, KFbxNode* node,
                             const KFbxShape* shape, std::vector<KString>* symbols);
  // The "mesh" element under geometry: positions, layer sources, vertices,
  // then one primitive element per material symbol.
  xmlNode* ExportMesh(xmlNode* geometry, const KString& base, KFbxMesh* mesh, KFbxNode* node, const KFbxShape* shape,
                      std::vector<KString>* symbols);
  // The positions source; its id.
  KString ExportPositions(xmlNode* meshElement, KFbxMesh* mesh, const KFbxShape* shape, const KString& base);
  // The normal, UV and colour sources of every layer, each kept as a
  // per-point or a per-corner input.
  void ExportLayerElements(xmlNode* meshElement, KFbxMesh* mesh, KFbxNode* node, const KFbxShape* shape,
                           const KString& base, std::vector<KColladaCornerInput>& corners,
                           std::vector<KColladaCornerInput>& perPoint);
  // One layer's source of that kind; false when the layer has none.
  bool ExportNormalSource(xmlNode* meshElement, KFbxLayerElement* element, const KString& base, int layer,
                          std::vector<KColladaCornerInput>& corners, std::vector<KColladaCornerInput>& perPoint);
  bool ExportUVSource(xmlNode* meshElement, KFbxLayerElement* element, const KString& base, int layer,
                      std::vector<KColladaCornerInput>& corners, std::vector<KColladaCornerInput>& perPoint);
  bool ExportColorSource(xmlNode* meshElement, KFbxLayerElement* element, const KString& base, int layer,
                         std::vector<KColladaCornerInput>& corners, std::vector<KColladaCornerInput>& perPoint);
  bool ExportLayerSource(xmlNode* meshElement, KFbxLayerElement* element, const char* suffix, const char* semantic,
                         int width, const KString& base, int layer, std::vector<KColladaCornerInput>& corners,
                         std::vector<KColladaCornerInput>& perPoint);
  // The "vertices" element (positions and the per-point inputs); its id.
  KString ExportVertices(xmlNode* meshElement, const KString& positionId,
                         const std::vector<KColladaCornerInput>& perPoint, const KString& base);
  // The primitive elements, one per material of the node (one without
  // material); the material symbols.
  std::vector<KString> ExportPrimitives(xmlNode* meshElement, KFbxMesh* mesh, KFbxNode* node,
                                        const std::vector<KColladaCornerInput>& corners, const KString& verticesId);
  // A queued morph target's "geometry", named as its shape.
  xmlNode* ExportTargetGeometry(KFbxMesh* mesh, const KFbxShape* shape, const KString& id);
  // The skin controller over sourceUrl (the geometry or the morph controller).
  void ExportSkin(const KString& controllerId, const KString& base, KFbxMesh* mesh, const KString& sourceUrl);
  // The morph controller; queues one target geometry per target shape.
  void ExportMorph(const KString& controllerId, KFbxMesh* mesh, const KString& geometryId);
  void ExportTargetGeometries();
  // A property of the object (or the object itself) keyed in the layer.
  bool HasKeys(const KFbxObject* object) const;
  // The node's "animation" (channels of the node, its light, camera or
  // morph weights) and its children's; false ends the walk.
  bool ExportAnimation(KFbxNode* node);
  bool ExportNodeChannels(KFbxNode* node, xmlNode* element);
  // One keyed curve: sources, sampler and a channel to target; values are
  // divided by scale (100 for percentages).
  void ExportCurve(xmlNode* parent, KFbxAnimCurve* curve, const KString& base, const char* member,
                   const char* component, double scale, const KString& target);
  // The focal-length keys as field-of-view keys of the camera.
  void ConvertFocalLengthCurve(KFbxAnimCurve* target, KFbxAnimCurve* focal, KFbxCamera* camera);
  // The material's id; writes the material and its effect once (Lambert,
  // Phong, or by "ShadingModel": constant, blinn, a CgFX import, phong).
  KString ExportMaterial(KFbxObject* material);
  // The material's "effect" element under the id the material names.
  xmlNode* ExportEffect(KFbxObject* material, const KString& effectId);
  // ExportMaterial for materials 0 .. count - 1 of the first node holding the
  // attribute; false when no node holds it.
  bool ExportMaterials(KFbxNodeAttribute* attribute, int count);
  // One typed value element of a CgFX parameter.
  void ExportParamValue(const KFbxProperty& property, xmlNode* parent);
  // A free "texture" element with its wrap and blend extra, naming the
  // image's sampler, which is added to the effect's profile when missing.
  xmlNode* ExportTexture(xmlNode* profile, KFbxFileTexture* texture, const KString& imageId, int set);
  // Hooks the texture into the effect slot of the channel (0 ambient, 1
  // diffuse, 2 emission, 3 reflective, 4 specular, 5 transparent); false
  // when the material's effect was never written.
  bool AddTextureToMaterial(KFbxObject* material, KFbxFileTexture* texture, int set, int channel);
  // Images, materials and slots of the textures in the mesh's layers.
  bool ExportLayerTextures(KFbxNode* node, KFbxMesh* mesh);
  KString ExportImage(KFbxFileTexture* texture);
  KString ExportCamera(KFbxCamera* camera);
  KString ExportLight(KFbxLight* light);
  void ExportSceneAmbient(xmlNode* visualScene, KFbxScene* scene);

  std::string mFileName;
  bool mOpen = false;
  CdnReplacedFile mOut;  // the document's file until it is placed
  bool mTriangulate = true;
  bool mSingleMatrix = true;
  double mFrameRate = 30.0;
  bool mStatus = true;
  KFbxAnimLayer* mLayer = nullptr;
  KFbxObject* mStack = nullptr;
  xmlNode* mLibraries[eLibraryCount] = {};
  std::set<KString> mIds;
  std::set<const KFbxObject*> mWrittenMaterials;
  std::map<const KFbxObject*, KString> mMaterialIds;
  std::map<const KFbxObject*, KString> mImageIds;
  // The shading element of each written material's effect (null for a CgFX import).
  std::map<const KFbxObject*, xmlNode*> mShadingElements;
  struct PendingTarget {
    KString id;
    KFbxMesh* mesh;
    const KFbxShape* shape;
  };
  std::vector<PendingTarget> mPendingTargets;
  std::map<const KFbxObject*, KString> mTargetIds;
  // Written ids of nodes, cameras and lights, and of each mesh's morph
  // weight source: the targets of animation channels.
  std::map<const KFbxObject*, KString> mNodeIds;
  std::map<const KFbxObject*, KString> mAttributeIds;
  std::map<const KFbxObject*, KString> mMorphWeightSources;
  // Cameras and lights turned for COLLADA's aim: the transform that undoes
  // the turn in their children's frame (the kit local transform after the
  // turn, inverted, times the one before it).
  std::map<const KFbxNode*, KFbxAffineMat44> mAimCompensations;
  // Nodes of the stack mode written as one "matrix" (InheritsAsProduct false).
  std::set<const KFbxNode*> mMatrixNodes;
  std::vector<KString> mMessages;
  std::set<KString> mMessageSet;
  // Nodes showing a triangle mesh in place of their surface, and the meshes.
  std::vector<std::pair<KFbxNode*, KFbxNodeAttribute*>> mSurfaces;
  std::vector<KFbxMesh*> mSurfaceMeshes;
};

// Effect slot name of a texture channel index; "INVALID" outside 0 to 5.
KString KFbxColladaChannelName(int channel);

void KFbxColladaWriterInitialize();
