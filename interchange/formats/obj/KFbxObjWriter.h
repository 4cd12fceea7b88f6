#pragma once
// KFbxObjWriter: the kit's writer of Wavefront OBJ files. Every mesh of the
// node tree goes into one OBJ file in world coordinates ("g" per mesh node;
// hidden meshes too); the materials they use go into an MTL file beside it,
// and each diffuse texture file is copied into the OBJ's folder. NURBS, NURBS
// surfaces and patches are written as triangle meshes made for the write; the
// caller's scene keeps its surfaces, names and layers.
//
// Options (exporter's KFbxIOSettings, default true):
//   "Export|AdvOptGrp|FileFormat|Obj|Triangulate"  polygons written as
//     triangles (the scene's meshes are not changed);
//   "Export|AdvOptGrp|FileFormat|Obj|Deformation"  blend shapes and the first
//     skin baked into the written points and normals (KFbxDeformationBake.h).
//
// Numbering: vertex, texture-coordinate and normal numbers run over the whole
// file. Each distinct texture coordinate and normal of a mesh (as written:
// swapped, transformed, of length 1) is written once and named by every
// corner that has it, whether layer 0's elements map by control point,
// polygon vertex or polygon, directly or by index; a face names only its own
// mesh's. A corner without a valid texture coordinate or normal gives the
// whole face none of that kind.
//
// The MTL file is the OBJ's file name lower-cased, its first ".obj" replaced
// by ".mtl" (".mtl" appended when it has none), in the OBJ's folder. Files are
// written under temporary names and renamed when complete: a failed write
// (WriteDocument false) leaves neither file behind. Texture copies read
// regular files only and are created exclusively; a second, different file of
// an already copied name is copied under a numbered name (wood1.png), which
// its map_Kd line names. Texture problems go to the message text and never
// fail the write.

#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/strings/KString.h"
#include "interchange/formats/obj/KFbxNumberedRenamer.h"
#include "interchange/formats/obj/KFbxTextOutput.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class KFbxExporter;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxWriterSurfaceMeshes;

class KFbxObjWriter : public KFbxWriter {
public:
  // exporter may be null (then SetIOSettings gives the options).
  KFbxObjWriter(KFbxKitManager* manager, KFbxExporter* exporter, int writerId);
  ~KFbxObjWriter() override;
  KFbxObjWriter(const KFbxObjWriter&) = delete;
  KFbxObjWriter& operator=(const KFbxObjWriter&) = delete;

  // FileCreate: creates the missing folders and the (temporary) OBJ file;
  // false with eFileNotOpened.
  bool OpenOutput(const char* fileName) override;
  // FileClose: an OBJ file not completed by WriteDocument is removed.
  bool CloseOutput() override;
  bool IsOutputOpen() override { return mObj.IsOpen(); }
  void TakeOptions() override {}
  // Write: false with eInvalidDocumentHandle (no document),
  // eDocumentNotSupported (not a scene), eFileNotOpened (no output) or
  // eFileCorrupted (the file could not be written); true once the OBJ (and
  // MTL) file is complete under its name.
  bool WriteDocument(KFbxDocument* document) override;
  bool PrepareScene(KFbxDocument* scene) override;
  bool FinishScene(KFbxDocument*) override { return false; }

  // The MTL file name (without folder) of an OBJ path.
  static std::string MtlFileName(const std::string& objPath);

  struct MaterialEntry {
    KFbxObject* material = nullptr;
    KFbxObject* texture = nullptr;
    std::string name;
  };

private:
  void PreparePass(KFbxNode* node, bool& hasMaterials, KFbxWriterSurfaceMeshes& meshes);
  void WriteNode(KFbxNode* node);
  void WriteMesh(KFbxNode* node, KFbxMesh* mesh);
  // The MTL name of a (material, texture) pair, written to the MTL file on
  // first use.
  const std::string& MaterialName(KFbxObject* material, KFbxObject* texture, bool isDefault);
  void WriteMtlMaterial(const MaterialEntry& entry);
  // The name the MTL file gives a texture file (copying it when needed).
  std::string TextureFileName(const std::string& source);

  KFbxTextOutput mObj, mMtl;
  std::string mObjPath;
  bool mTriangulate = true;
  bool mDeformation = true;
  bool mHasMaterials = false;
  int64_t mNextVertex = 1, mNextTexCoord = 1, mNextNormal = 1;
  KFbxSurfaceMaterial* mDefaultMaterial = nullptr;
  std::vector<MaterialEntry> mEntries;
  KFbxNumberedRenamer mMaterialNames;
  // Per write: the MTL names the scene's materials hold of their own, which
  // a numbered name passes over.
  std::set<std::string> mHeldMaterialNames;
  // Per write: texture source (absolute) -> name written in the MTL file.
  std::map<std::string, std::string> mTextureNames;
};

// Installs the writer as the creator of the registry's OBJ writer entry.
void KFbxObjWriterInitialize();
