#pragma once
// KFbxColladaWriter: the kit's writer of COLLADA 1.4.1 documents (".dae").
// The whole document is built as a libxml2 element tree (libraries kept as
// free elements and put into the document in a fixed order at the end) and
// saved in one piece under a temporary name in the target's folder, then
// renamed over the target: a failed write leaves the target as it was.
//
// Written: "asset", the node tree (one "matrix" per node with SingleMatrix,
// else the translate/rotate/scale stack of the kit's pivot model, and a
// "-Pivot" child node for a geometric transform), meshes ("triangles" with
// Triangulate, else "polylist"; one primitive per material listing the
// polygons of that material), Lambert and Phong materials with their
// effects and the file textures of their colour slots ("image" elements,
// "init_from" a URI), cameras, lights and the scene ambient light. Ids are unique in
// the document; names are escaped by libxml2. Numbers are formatted without
// the process locale. Messages ("ERROR: ...", "Warning: ...") are kept once
// each (GetMessages) and never stop a write on their own.
//
// KFbxColladaWriterInitialize installs the writer as the creator of the
// registry's COLLADA writer entry; a program calls it at start-up.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/strings/KString.h"

#include <libxml/tree.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class KFbxAnimLayer;
class KFbxCamera;
class KFbxProperty;
class KFbxFileTexture;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxScene;

class KFbxColladaWriter : public KFbxWriter {
public:
  KFbxColladaWriter(KFbxKitManager* manager, int writerId);
  ~KFbxColladaWriter() override;
  KFbxColladaWriter(const KFbxColladaWriter&) = delete;
  KFbxColladaWriter& operator=(const KFbxColladaWriter&) = delete;

  // Creates the missing folders and checks the target can be created; false
  // with eFileNotOpened.
  bool OpenOutput(const char* fileName) override;
  // Removes a target this writer created and never completed.
  bool CloseOutput() override;
  bool IsOutputOpen() override { return mOpen; }
  void TakeOptions() override {}
  // False with eInvalidDocumentHandle, eDocumentNotSupported, eFileNotOpened
  // or eFileNotCreated (the document could not be saved).
  bool WriteDocument(KFbxDocument* document) override;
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
  void ExportNodeRecursive(xmlNode* parent, KFbxNode* node);
  void ExportTransforms(xmlNode* element, KFbxNode* node);
  bool ExportNodeAttribute(xmlNode* content, KFbxNode* node);
  bool ExportGeometry(xmlNode* content, KFbxNode* node, KFbxMesh* mesh);
  KString ExportMaterial(KFbxObject* material);
  KString ExportImage(KFbxFileTexture* texture);
  KString ExportCamera(KFbxCamera* camera);
  KString ExportLight(KFbxLight* light);
  void ExportSceneAmbient(xmlNode* visualScene, KFbxScene* scene);

  std::string mFileName;
  bool mOpen = false;
  bool mCreatedTarget = false;
  bool mTriangulate = true;
  bool mSingleMatrix = true;
  double mFrameRate = 30.0;
  bool mStatus = true;
  KFbxAnimLayer* mLayer = nullptr;
  xmlNode* mLibraries[eLibraryCount] = {};
  std::set<KString> mIds;
  std::set<const KFbxObject*> mWrittenMaterials;
  std::map<const KFbxObject*, KString> mMaterialIds;
  std::map<const KFbxObject*, KString> mImageIds;
  std::vector<KString> mMessages;
  std::set<KString> mMessageSet;
};

void KFbxColladaWriterInitialize();
