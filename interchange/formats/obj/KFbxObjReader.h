#pragma once
// KFbxObjReader: the kit's reader of Wavefront OBJ files and the MTL libraries
// they name. Each group name becomes one mesh node (under "<file>_root" when
// the option "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode" is on) with its
// materials (Lambert for illum 0 and 1, else Phong), diffuse textures,
// texture coordinates (by polygon vertex through the index array, each pair
// the group uses stored once; a corner without one names (0, 0)), normals
// (one per polygon vertex, when every face of the group has them) and
// smoothing groups. A material's opacity is its "d", else 1 - its "Tr"; the
// faces of a material the libraries lack take a Lambert named "default"
// (such a name is looked for again once a later "mtllib" opened more
// libraries).
// Coordinates are taken as they stand. Text is parsed in
// the C number format, whatever the locale, with lines of any length; a file
// is read in large blocks as it is parsed, not held whole.
//
// B-spline surfaces ("cstype [rat] bspline", "deg", "surf" with "parm u" and
// "parm v" knots up to "end") become NURBS nodes under the scene's root,
// named after the current group; a non-rational one has weight 1.
//
// Text files in UTF-16 or UTF-32 (with a byte-order mark, or ASCII text
// whose first character has zero bytes beside it) are decoded first.
//
// Warnings ("Unable to load material library", "Unable to read material
// ...", "Object not supported : ...", "Face dropped at line ...", among
// them a corner that "refers to point N of M", "Surface dropped at line
// ...", "No face nor surface read: the scene is empty", "The last line
// (N) has no line end: the file may be cut short") go to the warning
// text and never fail the read; a "surf" before any "cstype" does, and so
// does a "v", "vn", "vt" or "vp" line without its numbers ("line N
// ("text"): reason"). Text of the file is quoted by its first 60 bytes,
// those other than printable ASCII as "\xNN"; past 20 dropped faces or 20
// unknown statements, one line counts the rest.

#include "interchange/formats/obj/KFbxNumberedRenamer.h"
#include "interchange/formats/obj/KFbxObjPodArray.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/io/KFbxReader.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KFbxMesh;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxFileTexture;

class KFbxObjReader : public KFbxReader {
public:
  KFbxObjReader(KFbxKitManager* manager, int readerId);
  ~KFbxObjReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override { return mOpen; }
  bool ReadOptions(bool) override { return true; }
  bool ReadDocument(KFbxDocument* document) override;

  // The index rule: negative n counts back from count, 1..count gives n - 1,
  // anything else -1.
  static int ResolveIndex(long long n, int count);

  // Wall time of the last read's phases, for measurements: the statements
  // (without the material libraries), the material libraries, the meshes.
  struct PhaseSeconds {
    double statements = 0, materials = 0, meshes = 0;
  };
  const PhaseSeconds& GetPhaseSeconds() const { return mPhases; }

  struct FaceList;
  struct Group;
  struct Library;
  struct Surface;

private:
  bool ReadStatements(KFbxScene* scene);
  bool LoadMaterialLibraries(const std::string& rest);
  // Opens each named library; false when one could not be (the others stay).
  bool LoadMaterialLibraries(const std::vector<std::string>& names);
  // The material and texture of a name from the libraries; false when no
  // library has it.
  bool LoadMaterial(KFbxScene* scene, const std::string& name, KFbxSurfaceMaterial*& material,
                    KFbxFileTexture*& texture);
  bool BuildNodes(KFbxScene* scene);
  bool BuildMesh(KFbxScene* scene, Group& group, class KFbxNode* node);
  // A NURBS node under the scene's root for a B-spline "surf"; otherwise
  // the reason it is not made.
  std::string BuildSurface(KFbxScene* scene, const Surface& surface, const KFbxObjPodArray<KFbxVector4>& vertices,
                           const std::string& groupName, KFbxSurfaceMaterial* material, KFbxFileTexture* texture);
  void Warn(const std::string& text);
  // Sets the failure "line N ("text"): reason"; returns false.
  bool FailAt(size_t line, std::string_view text, const char* reason);

  std::string mPath;
  std::string mText;  // the whole file of UTF-16 text, decoded at OpenFile
  int mFd = -1;       // other text, read as it is parsed
  bool mOpen = false;
  PhaseSeconds mPhases;
  bool mReferenceNode = true;
  bool mMaterialsEnabled = false;
  bool mTextured = false;
  // Given to the faces of a material the libraries lack; made at the first.
  KFbxSurfaceMaterial* mMissingMaterial = nullptr;
  KFbxNumberedRenamer mNames;
  std::vector<std::unique_ptr<Library>> mLibraries;
  // What the statements gave, for the node builder of one read.
  std::vector<Group> mGroups;  // in the case-insensitive order of their names
  KFbxObjPodArray<KFbxVector4> mVertices;
  KFbxObjPodArray<KFbxVector2> mTexCoords;
  KFbxObjPodArray<KFbxVector4> mNormals;
  // The (material, texture) pairs that faces name by position.
  std::vector<std::pair<KFbxSurfaceMaterial*, KFbxFileTexture*>> mSlots;
  // The meshes built whose faces all take one textured material, with
  // their polygon counts.
  std::vector<std::pair<KFbxMesh*, int>> mAllSameTextured;
};

// Installs the reader as the creator of the registry's OBJ reader entry.
void KFbxObjReaderInitialize();
