// The element writers of the database saver: each turns one database
// element (or scene node) into scene-document elements under a parent and
// returns the new element, or null (false) when an element could not be
// created or a required value is missing. An element a writer created stays
// in the document when the writer then fails. Ids are written as their low
// 24 bits unless said otherwise; angles in degrees.
#pragma once

#include "database/elements/CdnElement.h"
#include "framework/CdnString.h"
#include "geometry/CdnMatrix.h"

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zp {
inline namespace scenegraph {
class CsgTexture;
}  // namespace scenegraph
}  // namespace zp

namespace zp {
inline namespace documents {
class CdnmlCameraInfo;
class CdnmlImagePlane;
class CdnmlMosaic;
class CdnmlPanorama;
class CdnmlPointRelation;
class CdnmlProject;
class CdnmlReferenceSystem;
class CdnmlCalibrationSystem;
class CdnmlCameraConstraint;
class CdnmlRotation;
class CdnmlRuler;
class CdnmlSceneObject;
class CdnmlShot;
class CdnmlTransform;
class CdnmlCameraFrame;
class CdnmlAnimationPath;
class CxmlElement;
}  // namespace documents
inline namespace database {

class CdnCameraConstraint;
class CdnCameraDevice;
class CdnDatabase;
class CdnEntity;
class CdnLocator;
class CdnMarkerDatabase;
class CdnPointConstraint;
class CdnShot;
class CdnStitch;
class CdnStrelmoRenderParams;
struct CdnSceneTransform;

// Which element kinds a save writes (bit set; -1 writes all).
enum CdnSaveKinds : std::int32_t {
  SaveLocators = 1,
  SaveShots = 2,           // camera devices, shots, stitches
  SaveMarkers = 4,         // markers and shot masks inside the shots
  SaveSceneObjects = 8,    // scene objects, rulers, lines, free cameras
  SaveMaterials = 16,      // materials and mapping groups
  SaveNormals = 32,        // normals of the meshes
  SaveLocatorColours = 64  // the locator-colour side file
};

// Texture image formats of a save.
enum CdnTextureFormat : std::int32_t {
  TextureJpeg = 1,
  TexturePng = 2,
  TexturePnm = 3,
  TextureTga = 4,
  TextureTiff = 5,
  TexturePict = 6
};

constexpr double kRadiansToDegrees = 57.29577951308232;

constexpr std::int32_t DocumentId(std::int32_t id) { return id & kElementSerialMask; }
// atan(width / 2 / focal) in degrees, twice: the horizontal field of view.
double FieldOfViewDegrees(double width, double focal);
// The x, y, z angles (degrees) of an R element for a camera rotation.
void RotationToDocumentAngles(const CdnMatrix33& rotation, double angles[3]);

// Locators, constraints, reference and calibration systems.

CxmlElement* ExportLocator(CxmlElement* parent, const CdnLocator* locator, CdnDatabase* database, bool full,
                           bool withName, bool withColour);
CdnmlPointRelation* ExportPointConstraint(CdnmlProject* root, CdnDatabase* database,
                                          const CdnPointConstraint* constraint);
CdnmlCameraConstraint* ExportCameraConstraint(CdnmlProject* root, const CdnCameraConstraint* constraint);
CdnmlReferenceSystem* ExportWorldSpace(CdnmlProject* root, CdnDatabase* database, const CdnEntity* space);
CdnmlCalibrationSystem* ExportCalibrationSystem(CdnmlProject* root, CdnDatabase* database);

// Photographs: camera devices, shots, stitches.
CdnmlCameraInfo* ExportCameraDevice(CdnmlProject* root, const CdnCameraDevice* device);
// The first-stitch override of a camera description (ExportToDocument only).
void ApplyFirstStitch(CdnmlCameraInfo* info, CdnDatabase* database);
CdnmlShot* ExportShot(CdnDatabase* database, CdnShot* shot, CdnmlProject* root, std::int32_t kinds, bool markerFlag);
// True when the copy being saved is recorded under its file name alone: it
// leaves the computer, and names its files by their names, never by a way to
// the user's folders.
bool RecordedUnderFileNameOnly(const CdnDatabase* database);
CdnmlImagePlane* ExportImagePlane(CdnmlShot* shotElement, CdnmlProject* root, CdnDatabase* database, CdnShot* shot,
                                  std::int32_t kinds, bool markerFlag);
bool ExportMarkers(CdnmlImagePlane* plane, CdnMarkerDatabase& markers, std::int32_t kind, std::int32_t face,
                   CdnShot* shot, bool markerFlag);
CdnmlMosaic* ExportStitch(CdnDatabase* database, CdnStitch* stitch, CdnmlProject* root);
void ExportPanoramaRenderParams(const CdnStrelmoRenderParams& params, CdnmlPanorama* pan, CdnmlProject* root);
// The "NoAutoMarkers" setting (settings file ADT_PREF, default true).
bool ReadNoAutoMarkersSetting();

// 3D content (through the database's scene content).
bool ExportSceneObject(CdnDatabase* database, const CdnEntity* node, CdnmlSceneObject* parent, CdnmlProject* root,
                       std::int32_t defaultMaterial, std::int32_t kinds);
bool ExportProperties(CxmlElement* element, const CdnEntity* node);
bool ExportTransform(CdnmlTransform* transform, const CdnSceneTransform& value);
bool ExportCompactMesh(CdnmlProject* root, const CdnEntity* node, CdnDatabase* database);
// True when written, or left out for having fewer than two points.
bool ExportLine(CdnDatabase* database, const CdnEntity* node, CdnmlProject* root);
CdnmlRuler* ExportRuler(CdnDatabase* database, const CdnEntity* node, CdnmlProject* root);
CdnmlCameraFrame* ExportFreeCamera(CdnDatabase* database, CdnmlProject* root, const CdnEntity* camera);
// The texture image files of one save: path -> the texture written there.
using CdnTextureFiles = std::map<std::u16string, const CsgTexture*>;
// The written file's path; empty when no image was written or found. With
// the files of the save so far, a name whose file already holds another
// texture's image gets a number ("Brick_2.png"). In the folder (the
// project's own texture folder <title>_TX, a folder the user chose or the
// project's folder) and in a CdnTextureDestination's folder, a name held by
// anything but the texture's own file or a texture file the program wrote
// there (its record, CdnWrittenTextures.h) is the user's and is kept:
// the image takes the next free name with "~" before the extension
// ("Brick~.png"). When the folder cannot be made or entered (another user's
// link or folder there) or the image cannot be written, *failure says why.
CdnString ExportTextureImage(CdnDatabase* database, const CdnString& folder, const CdnString& name, CsgTexture* texture,
                             std::int32_t format, CdnTextureFiles* files = nullptr, CdnString* failure = nullptr);
// The folder that receives the texture images of a save.
CdnString TextureFolderOf(CdnDatabase* database, const CdnString& documentPath);
// While it lasts, the texture images the database's saves write into their
// folder take only names that are free in folder too (nothing there, the
// texture's own file or a texture file the program wrote there): for images
// moved into folder once the save is done. The folder's path is native;
// scopes nest.
class CdnTextureDestination {
public:
  CdnTextureDestination(const CdnDatabase* database, const std::string& folder);
  ~CdnTextureDestination();
  CdnTextureDestination(const CdnTextureDestination&) = delete;
  CdnTextureDestination& operator=(const CdnTextureDestination&) = delete;

  struct Scope;

private:
  std::unique_ptr<Scope> m_scope;
};
// Takes back, when destroyed unless kept, what the texture export of the
// database's save did outside the document: the project's texture folder
// <title>_TX it made goes with what it holds (only while it is the user's
// real folder); in one that was there, only the image files and record the
// save wrote that were not there before go (each only while it is the
// user's plain file). The texture nodes get their file names and exported
// flags back, their images kept in memory. A file that was there before is
// never removed.
class CdnTextureExportUndo {
public:
  explicit CdnTextureExportUndo(CdnDatabase* database);
  ~CdnTextureExportUndo();
  CdnTextureExportUndo(const CdnTextureExportUndo&) = delete;
  CdnTextureExportUndo& operator=(const CdnTextureExportUndo&) = delete;
  // The save was done: what it wrote stays.
  void Keep() { m_kept = true; }

  struct Log;

private:
  std::unique_ptr<Log> m_log;
  bool m_kept = false;
};
// False when a material could not be written; *textureFailure then says
// why when its texture's image could not be (else it is left empty).
bool ExportMaterials(CdnmlProject* root, CdnDatabase* database, std::int32_t format, bool copyMode,
                     std::int32_t& defaultMaterial, CdnString* textureFailure = nullptr);
void ExportMappingGroups(CdnmlProject* root, CdnDatabase* database);
// The visible variant: materials and mapping groups of the visible meshes
// (top-level and shown), or, with a filter, of the meshes it accepts.
bool ExportVisibleMaterialsAndGroups(CdnmlProject* root, CdnDatabase* database, std::int32_t format, bool copyMode,
                                     std::int32_t& defaultMaterial,
                                     const std::function<bool(const CdnEntity*)>& chosen = nullptr);
CdnmlAnimationPath* ExportAnimationPath(CdnmlProject* root, CdnDatabase* database);

}  // namespace database
}  // namespace zp
