// The readers of the database loader (CdnDatabase::LoadDocument): the state
// of one load and the readers of each element kind. Each reader returns
// false (or null) when the load is to fail; outside input that cannot be used
// (a hot spot without its link, a face number past the mesh) is skipped.
#pragma once

#include "database/elements/CdnElement.h"
#include "framework/CdnString.h"
#include "geometry/CdnMatrix.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace zp {
inline namespace scenegraph {
class CsgGroup;
class CsgTexture;
}  // namespace scenegraph
}  // namespace zp

namespace zp {
inline namespace documents {
class CdnmlCameraFrame;
class CdnmlCameraInfo;
class CdnmlCalibrationSystem;
class CdnmlCameraConstraint;
class CdnmlDocument;
class CdnmlMaterial;
class CdnmlPointRelation;
class CdnmlProject;
class CdnmlReferenceSystem;
class CdnmlRuler;
class CdnmlSceneObject;
class CdnmlShot;
class CdnmlTransform;
}  // namespace documents
inline namespace database {

class CdnCameraDevice;
class CdnDatabase;
class CdnEntity;
class CdnSceneContent_Itf;
class CdnShot;
class CdnStitch;

// One call of LoadDocument: never saved.
struct CdnLoadContext {
  CdnDatabase& database;
  CdnmlDocument& document;
  CdnmlProject* root = nullptr;
  CdnStringVer version;
  bool open = true;              // mode -1
  CsgGroup* group = nullptr;     // receives the nodes of the load; may be null
  CdnSceneContent_Itf* content;  // may be null: no 3D content is made
  // The counters of the shot, camera-device, locator, manipulator and
  // material maps when the call started.
  std::int32_t shotOffset = 0, deviceOffset = 0, locatorOffset = 0, manipOffset = 0, materialOffset = 0;
  // Document "i" of scene objects and materials -> database id.
  std::map<std::int32_t, std::int32_t> objectIds, materialIds;
  // Textures made while reading materials, added as entities after the passes.
  std::vector<CsgTexture*> textures;
  // Shots given their camera by one of the document's scene objects.
  std::set<std::int32_t> shotsWithCamera;
  // The document path, and its internal form (folder with forward slashes
  // joined with the file name).
  CdnString documentPath, internalPath;
  std::int32_t total = 0, done = 0;
  // The camera records given to the frames of the shots read so far.
  std::int64_t frameRecords = 0;
  // Shots the document gave no camera frame: their cameras are defaults.
  std::set<std::int32_t> shotsWithoutFrames;

  CdnLoadContext(CdnDatabase& database, CdnmlDocument& document, CdnSceneContent_Itf* content)
      : database(database), document(document), content(content) {}
  // ((stored + offset) & 0xffffff) | (kind << 24).
  static std::int32_t Shift(std::int32_t stored, std::int32_t offset, std::int32_t kind);
  // Publishes the progress notification (1000034) of this load.
  void Progress(std::int32_t stage);
};

namespace cdn_load {

// The reason texts of a failing load: before + the quoted name + after, and
// before + the number + after.
CdnString Named(const char* before, const CdnString& name, const char* after);
CdnString Numbered(const char* before, std::int64_t number, const char* after);

// Mz(z) My(y) Mx(x) diag(1, -1, -1), angles in degrees.
CdnMatrix33 RotationFromEulerDegrees(double x, double y, double z);

// Photographs (shots, camera devices, panoramas).
CdnCameraDevice* ReadCameraDevice(CdnLoadContext& load, const CdnmlCameraInfo* info);
bool ReadFreeCamera(CdnLoadContext& load, const CdnmlCameraFrame* frame);
bool ReadShot(CdnLoadContext& load, const CdnmlShot* element, bool withIds);
// After the passes, open mode with a mosaic: replaces the placeholder stitch
// by the one the mosaic describes.
bool BuildStitch(CdnLoadContext& load);

// Locators, constraints, reference and calibration systems, rulers.
bool ReadPointConstraint(CdnLoadContext& load, const CdnmlPointRelation* element);
bool ReadCameraConstraint(CdnLoadContext& load, const CdnmlCameraConstraint* element);
// The reference system at list position index: the first gives the world
// space; every one gives a manipulator and, named "CalibSystem", a triedron.
bool ReadReferenceSystem(CdnLoadContext& load, const CdnmlReferenceSystem* element, std::size_t index, bool withIds);
bool ReadCalibrationSystem(CdnLoadContext& load, const CdnmlCalibrationSystem* element);
bool ReadRuler(CdnLoadContext& load, const CdnmlRuler* element);

// 3D content.
bool ReadMaterial(CdnLoadContext& load, const CdnmlMaterial* element);
// One top-level scene object (a line, a mesh, a compact mesh or a group).
bool ReadTopLevelSceneObject(CdnLoadContext& load, const CdnmlSceneObject* object);
void ReadMappingGroups(CdnLoadContext& load);
// Sets the components present in the XF on the node (a null XF gives the
// default transform); false when the node takes no transform.
bool ApplyTransform(CdnLoadContext& load, CdnEntity* node, const CdnmlTransform* transform);

}  // namespace cdn_load

}  // namespace database
}  // namespace zp
