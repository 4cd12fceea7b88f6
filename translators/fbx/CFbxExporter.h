// CFbxExporter: the exporter of Dnml2Fbx. It turns a prepared scene document
// into a kit scene (one camera node per shot whose first camera frame is
// computed, with or without an image plane; every other shot named in a
// warning; the meshes of the OBJ file named like the output beside it,
// marker nodes for the locators, line nodes for the lines, the time mode,
// axis system and unit of the document) and saves it with the kit's ASCII
// FBX writer.
//
// Export answers 0 on success; 4 when the kit manager or the scene cannot be
// made, 5 when the mesh file exists but cannot be read or holds no mesh (the
// reader's warnings, in GetWarnings either way, say why), 6 when the FBX
// file cannot be written, 7 when a shot's camera would get a focal length
// that is not a positive finite number (a field of view outside (0, 180)
// degrees or not a number, a film back width or pixel aspect that is not
// positive), or with another value outside its meaning (a film back height
// or pixel ratio that is not positive, a single frame's translation or
// rotation that is not a finite number): such a camera is refused, not
// guessed; 8 when a locator's position or a line's vertex written is not a
// finite number. After a failure no output file is left.
#pragma once

#include "translators/base/CGenericTranslator.h"

#include <array>
#include <map>
#include <set>
#include <string>

class KFbxKitManager;
class KFbxScene;
class KFbxNode;

class CFbxExporter : public CGenericTranslator {
public:
  CFbxExporter() = default;

  // The content asked for is ignored: the base is initialised with all of it.
  int Export(zp::CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content) override;
  CdnString GetExtension() const override { return CdnString(u".fbx"); }

  // Replaces every character other than ASCII letters, digits and "_" by "_"
  // and puts "_" before a leading digit.
  static void SanitizeName(CdnString& name);
  // The most corners of a face that other programs read (a count they keep
  // in 15 bits).
  static constexpr int kMaxFaceCorners = 32767;
  // Writes every mesh holding a face of more than kMaxFaceCorners corners
  // as triangles (the kit's triangulation, which keeps the faces' edges),
  // with a warning naming the mesh and the face's corners.
  void TriangulateOversizedFaces(KFbxKitManager* manager, KFbxScene* scene);
  // Gives every named node after the first of its name that name followed
  // by "_" and the smallest number from 2 that no node has, in tree order,
  // so that a reader that takes every name once reads the file.
  static void MakeNodeNamesUnique(KFbxScene* scene);
  // The time mode of a frame rate (truncated): 25 -> 10, 30 -> 6, 50 -> 4,
  // 60 -> 3, else 11 (24 frames a second).
  static int TimeModeOfFrameRate(double rate);
  // The up-axis code of the document's "upaxis": X for 1 and 4, Z for 3 and
  // 6, else Y.
  static int UpAxisOfDocument(int upAxis);
  // Centimetres per unit of the document's "ulin" (metres for 3, none and
  // other codes).
  static double UnitScaleOfDocument(int linearUnit);

  // One camera node for the shot, or null when it has no frame or its focal
  // length is impossible (then with the error text naming the camera and
  // the value).
  KFbxNode* ExportShotCamera(KFbxKitManager* manager, KFbxScene* scene, int shot);
  // Maps a frame time of shot onto the timeline of reference; false when
  // either shot is missing, not synchronised, without time range or with a
  // rate that is not positive, and when the time maps past the frame times.
  bool MapFrameToReference(int shot, int reference, double time, double& mapped) const;
  // Both return 0, or 1 with the error text when a position or vertex to
  // write is not a finite number.
  int ExportLocatorGroup(KFbxKitManager* manager, KFbxScene* scene, KFbxNode* parent, int group);
  int ExportLines(KFbxKitManager* manager, KFbxScene* scene);
  KFbxNode* CreateMarkerNode(KFbxScene* scene, const CdnString& name, double x, double y, double z, int kind,
                             float size);
  KFbxNode* CreateColoredMarkerNode(KFbxScene* scene, const CdnString& name, double x, double y, double z, double red,
                                    double green, double blue, int kind, float size);

  std::size_t GetFrameSlotCount() const { return m_frameSlots.size(); }

  // "<element> <axis> <value> is not a finite number" for the first axis of
  // value that is not finite; empty when all three are.
  static std::string NonFiniteAxis(const char* element, const std::array<double, 3>& value);

private:
  // "<document path>: ", or nothing without a path.
  std::string DocumentNamed() const { return GetDocumentPath().empty() ? std::string() : GetDocumentPath() + ": "; }
  // True when the focal length the camera of the shot takes from focalFrame
  // is positive and finite and every other value the camera writes is
  // within its meaning (film back, pixel ratio, a single frame's translation
  // and rotation finite); otherwise sets the error text naming the document,
  // the camera, the element and the value.
  bool CheckCamera(std::size_t shot, std::size_t focalFrame, const CdnString& camera, double focalLength);
  // True when the file is missing (skipped) or was read with a mesh; false
  // when an existing file was refused or gave none.
  bool ImportMeshFile(KFbxKitManager* manager, KFbxScene* scene, const std::string& path);
  // True when the file was written completely.
  bool SaveScene(KFbxKitManager* manager, KFbxScene* scene, const std::string& path);

  std::map<int, int> m_frameSlots;
  std::set<CdnString> m_usedCameraNames;
};
