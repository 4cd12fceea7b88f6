// CGenericTranslator: the base of the exporters that turn a parsed scene
// document into another file format. It binds to one document and one
// output path, reads the document's export preferences and indexes the
// document once, so that an exporter asks by number: the object groups
// (every scene object in pre-order, group 0 standing for the document
// itself) with their world matrices, their locators and meshes, and the
// lines of the top-level objects.
//
// Preparing changes the document in place: the vertices of each object's
// mesh are re-expressed relative to its rotation pivot, so that world
// position = GetObjectMatrix · vertex. The document must outlive the
// translator's use of it.
#pragma once

#include "documents/scene/CdnmlDocument.h"
#include "framework/CdnMatrix44.h"

#include <array>
#include <string>
#include <vector>

// What an exporter is asked to write; by default everything, which is what
// the translator programs ask for. An exporter reads the parts it knows.
struct TranslatorContent {
  bool meshes = true;     // the scene's meshes
  bool reserved2 = true;  // read by no exporter
  bool geometry = true;   // the reference points, locators and lines
  bool cameras = true;    // a camera per shot
  bool reserved5 = true;  // read by no exporter
  bool reserved6 = true;  // read by no exporter
};

class CGenericTranslator {
public:
  CGenericTranslator() = default;
  virtual ~CGenericTranslator() = default;
  CGenericTranslator(const CGenericTranslator&) = delete;
  CGenericTranslator& operator=(const CGenericTranslator&) = delete;

  // Translates the document into the file at outputPath; 0 on success,
  // another value when the translation stopped (see each exporter).
  virtual int Export(zp::CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content) = 0;
  // The output file's extension with its dot.
  virtual CdnString GetExtension() const = 0;

  void SetVersion(const CdnString& version) { m_version = version; }
  const CdnString& GetVersion() const { return m_version; }
  // The file the document was read from, named in the errors on its values;
  // empty when the document has no file.
  void SetDocumentPath(const std::string& path) { m_documentPath = path; }
  const std::string& GetDocumentPath() const { return m_documentPath; }

  // Binds the document and the output path (its extension forced to
  // GetExtension), stores the content asked for, prepares the scene and
  // reads the export preferences; clears the warnings. Returns 0.
  int Init(zp::CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content);
  // The DWG translator's name for Init.
  int Prepare(zp::CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content) {
    return Init(document, outputPath, content);
  }

  // Folder (with drive and trailing separator), title and extension (with
  // its dot) of a path.
  static void SplitPath(const CdnString& path, CdnString* folder, CdnString* title, CdnString* extension);
  // The path with its extension replaced by extension unless it already is
  // that one (exact comparison).
  static CdnString ForceExtension(const CdnString& path, const CdnString& extension);

  const CdnString& GetOutputPath() const { return m_outputPath; }
  const CdnString& GetOutputFolder() const { return m_outputFolder; }
  const CdnString& GetOutputTitle() const { return m_outputTitle; }
  const TranslatorContent& GetContent() const { return m_content; }
  int GetLinearUnit() const { return m_linearUnit; }
  bool GetAnimation() const { return m_animation; }
  int GetStartFrame() const { return m_startFrame; }

  // ---- object groups: 0 is the document, then every scene object in pre-order
  std::size_t GetGroupCount() const { return m_groups.size(); }
  zp::CdnmlSceneObject* GetGroupObject(std::size_t group) const {
    return group < m_groups.size() ? m_groups[group] : nullptr;
  }
  // The group's world matrix; identity out of range.
  CdnMatrix44 GetGroupMatrix(std::size_t group) const;

  // ---- locator sets (set = object group; 0: the project's own locators)
  std::size_t GetGroupLocatorCount(std::size_t set) const;
  zp::CdnmlLocator* GetGroupLocator(std::size_t set, std::size_t i) const;
  std::vector<zp::CdnmlLocator*> GetGroupLocators(std::size_t set) const;
  CdnString GetLocatorName(std::size_t i, std::size_t set) const;
  // True with the first "P" position of the locator; false (and zeros) when
  // the locator is missing or has no position.
  bool HasLocatorPosition(std::size_t i, std::size_t set) const;
  std::array<double, 3> GetLocatorPosition(std::size_t i, std::size_t set) const;

  // ---- scene objects (the object groups without group 0)
  std::size_t GetObjectCount() const { return m_groups.empty() ? 0 : m_groups.size() - 1; }
  bool HasMesh(std::size_t i) const;
  CdnMatrix44 GetObjectMatrix(std::size_t i) const { return GetGroupMatrix(i + 1); }
  std::vector<zp::CdnmlVertex*> GetMeshVertices(std::size_t i) const;
  std::vector<zp::CdnmlFace*> GetMeshFaces(std::size_t i) const;

  // The first "LINE" of every top-level scene object that has one.
  const std::vector<zp::CdnmlLine*>& GetLines() const { return m_lines; }

  // ---- mesh objects: the top-level scene objects with a mesh, then per
  // top-level object the mesh objects below it, children before
  // grandchildren
  std::size_t GetMeshObjectCount() const { return m_meshObjects.size(); }
  zp::CdnmlSceneObject* GetMeshObject(std::size_t object) const {
    return object < m_meshObjects.size() ? m_meshObjects[object] : nullptr;
  }
  zp::CdnmlMesh* GetMeshObjectMesh(std::size_t object) const;
  std::size_t GetMeshObjectVertexCount(std::size_t object) const;
  // The vertices of its mesh, none without one.
  std::vector<zp::CdnmlVertex*> GetMeshObjectVertices(std::size_t object) const;
  std::size_t GetTotalVertexCount() const;
  // The world matrix of the mesh object's group.
  CdnMatrix44 GetMeshObjectWorldMatrix(std::size_t object) const;
  // Every mesh vertex in world coordinates, in mesh-object and vertex order.
  std::vector<std::array<double, 3>> GetWorldVertices() const;
  // The distinct materials the object's material groups name.
  std::vector<zp::CdnmlMaterial*> GetMeshObjectMaterials(std::size_t object) const;
  // Every material used by a mesh object, once.
  const std::vector<zp::CdnmlMaterial*>& GetUsedMaterials() const { return m_usedMaterials; }
  // The first top-level object (before its direct children) whose id is id;
  // for documents before 1.3.3 the mesh object at that position.
  zp::CdnmlSceneObject* FindSceneObjectById(int id) const;
  // -1, 0 or 1 as version a is before, equal to or after b, comparing the
  // dot-separated numbers ("1.3.10" is after "1.3.3").
  static int CompareVersions(const CdnString& a, const CdnString& b);

  // ---- object groups: names and children
  CdnString GetGroupName(std::size_t group) const;
  std::vector<std::size_t> GetChildGroups(std::size_t group) const;
  const std::vector<zp::CdnmlCompactMesh*>& GetCompactMeshes() const { return m_compactMeshes; }
  const std::vector<zp::CdnmlXref*>& GetXrefs() const { return m_xrefs; }

  // ---- shots and their camera frames (null, -1 or the stated defaults out of range)
  std::size_t GetShotCount() const { return m_shots.size(); }
  zp::CdnmlShot* GetShot(std::size_t shot) const { return shot < m_shots.size() ? m_shots[shot] : nullptr; }
  CdnString GetShotName(std::size_t shot) const;
  zp::CdnmlImagePlane* GetShotImagePlane(std::size_t shot) const;
  CdnString GetShotImageName(std::size_t shot) const;
  zp::CdnmlCameraInfo* GetShotCameraInfo(std::size_t shot) const;
  CdnString GetCameraName(std::size_t shot) const;                   // "dnCamera" without one
  std::array<double, 2> GetCameraImageSize(std::size_t shot) const;  // (640, 480) without one
  std::array<double, 2> GetCameraFilmBack(std::size_t shot) const;   // mm, (32, 24) without one
  double GetCameraPixelAspect(std::size_t shot) const;               // 1 without one
  int GetFrameCount(std::size_t shot) const;                         // -1 out of range
  zp::CdnmlCameraFrame* GetFrame(std::size_t shot, std::size_t frame) const;
  int GetFrameTime(std::size_t shot, std::size_t frame) const;  // -1 out of range
  double GetFramePixelRatio(std::size_t shot, std::size_t frame) const;
  double GetFrameFieldOfView(std::size_t shot, std::size_t frame) const;  // radians
  std::array<double, 3> GetFrameTranslation(std::size_t shot, std::size_t frame) const;
  std::array<double, 3> GetFrameRotation(std::size_t shot, std::size_t frame) const;  // radians
  CdnMatrix44 GetFrameMatrix(std::size_t shot, std::size_t frame) const;
  double GetFrameFocalLength(std::size_t shot, std::size_t frame) const;  // mm
  // Widens [near, far] to the distances, along the viewing axis of the shot's
  // first frame, of every locator's first position, every world vertex and
  // the first frame of every other shot, plus half the range on each side
  // (near not below 0). Without locators and vertices and with fewer than
  // two shots: near 0 and far 1e10.
  void ComputeClipRange(std::size_t shot, double& nearDistance, double& farDistance) const;
  // "f" of the project's time range; 0 without one.
  double GetFrameRate() const;
  int GetUpAxis() const { return m_upAxis; }

  // Image sides (pixels) and sample dimensions past which a shot or a camera
  // function is no photo's: such a shot is left out, such a function not
  // used, each with a warning (Init).
  static constexpr int kMaxImageSide = 1000000;
  static constexpr int kMaxFunctionDimension = 1024;
  // Whether the shot's image size (its own and its camera's) lies within
  // kMaxImageSide a side.
  bool IsShotImageSizeUsable(std::size_t shot) const;

  // Gives faces without a known material the shared default material.
  virtual void AssignDefaultMaterial();

  // Why the last Export failed; empty after a success.
  const CdnString& GetErrorText() const { return m_errorText; }
  // What the last Export left out or changed, one line each in order; the
  // translator programs print them (CTranslatorProgram.h). Init clears them.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }

protected:
  void SetErrorText(const CdnString& text) { m_errorText = text; }
  void AddWarning(const std::string& text) { m_warnings.push_back(text); }
  // Warns, for each model the document names by reference (a compact mesh),
  // that it is not in the output ("the <output>") for want of the mesh file
  // at path.
  void WarnOfMissingModels(const std::string& output, const std::string& path);
  // Whether every number the reader takes of the "v", "vn" and "vt" lines
  // of the mesh file at path is finite and within what a float holds (the
  // mesh's values are floats), and every texture coordinate and normal a
  // face refers to was read before it (the reader would write the corner
  // without it); false with the error text "<path>: cannot read the mesh
  // file: line N (...): <why>" otherwise. UTF-16 and UTF-32 text is checked
  // decoded, as the reader reads it. A file that does not open is left to
  // its reader.
  bool CheckMeshFileValues(const std::string& path);

  zp::CdnmlDocument* m_document = nullptr;
  zp::CdnmlProject* m_project = nullptr;

private:
  void PrepareScene();
  // Warns of the shots whose image size is past kMaxImageSide and of the
  // camera functions whose dimension is past kMaxFunctionDimension.
  void WarnUnusableCameras();
  void CollectMeshObjects(zp::CdnmlSceneObject* object);
  void MapMaterialGroups();
  void SetupPivots(zp::CdnmlSceneObject* object, const CdnMatrix44& pivotCorrection, const CdnMatrix44& parent);

  TranslatorContent m_content{false, false, false, false, false, false};
  CdnString m_outputPath, m_outputFolder, m_outputTitle, m_outputExtension;
  bool m_animation = false;
  bool m_ipds = false;
  int m_startFrame = 1;
  int m_linearUnit = 0;
  CdnString m_version{u"1.0"};
  std::string m_documentPath;
  CdnString m_errorText;
  std::vector<std::string> m_warnings;
  std::vector<zp::CdnmlSceneObject*> m_groups;
  std::vector<CdnMatrix44> m_matrices;
  std::vector<zp::CdnmlLine*> m_lines;
  std::vector<zp::CdnmlSceneObject*> m_meshObjects;
  std::vector<zp::CdnmlCompactMesh*> m_compactMeshes;
  std::vector<zp::CdnmlXref*> m_xrefs;
  std::vector<zp::CdnmlShot*> m_shots;
  std::vector<zp::CdnmlMaterial*> m_usedMaterials;
  int m_upAxis = 0;
};
