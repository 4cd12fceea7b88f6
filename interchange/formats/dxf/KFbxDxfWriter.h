#pragma once
// KFbxDxfWriter: writes a scene as a release 12 DXF text file: a fixed HEADER
// section, a TABLES section (line type CONTINUOUS and one layer per mesh
// node, coloured by the node's last material, negative when the node is
// hidden), an empty BLOCKS section and one polyface mesh (POLYLINE, VERTEX
// records, SEQEND) per mesh node, in world coordinates.
//
// Options (exporter's KFbxIOSettings, default true):
//   "Export|AdvOptGrp|Dxf|Triangulate"  faces written as triangles (the
//     scene's meshes are not changed);
//   "Export|AdvOptGrp|Dxf|Deformation"  blend shapes and the first skin baked
//     into the written points (KFbxDeformationBake.h).
//
// Face records hold at most four corners: larger polygons are fanned into
// triangles, and group 72 of the POLYLINE counts the records written.
// Polyface indices are 16-bit: a mesh with more than 32,767 control points or
// face records is written as several POLYLINEs on the same layer, each with
// its own vertices. NURBS and patches are written as triangle meshes made for
// the write (the caller's scene keeps its surfaces and names); a NURBS
// surface is not written, and the message text and the manager's notice log
// (kind "Unsupported NURBS", when the manager has a log) name its node. The
// file is written under a temporary name and renamed when complete; a failed
// write leaves no file.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/formats/obj/KFbxTextOutput.h"

#include <string>
#include <vector>

class KFbxExporter;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxWriterSurfaceMeshes;

class KFbxDxfWriter : public KFbxWriter {
public:
  KFbxDxfWriter(KFbxKitManager* manager, KFbxExporter* exporter, int writerId);
  ~KFbxDxfWriter() override;
  KFbxDxfWriter(const KFbxDxfWriter&) = delete;
  KFbxDxfWriter& operator=(const KFbxDxfWriter&) = delete;

  // FileCreate: false with eFileNotOpened.
  bool OpenOutput(const char* fileName) override;
  // FileClose: a file not completed by WriteDocument is removed.
  bool CloseOutput() override;
  bool IsOutputOpen() override { return mOut.IsOpen(); }
  void TakeOptions() override {}
  // Write: false with eInvalidDocumentHandle, eDocumentNotSupported,
  // eFileNotOpened or eFileCorrupted (the file could not be written).
  bool WriteDocument(KFbxDocument* document) override;
  // Renames the scene's objects (the scene renamer's mode 3); true.
  bool PrepareScene(KFbxDocument* document) override;
  bool FinishScene(KFbxDocument*) override { return false; }

  // The colour number of a node's last material: "DiffuseColor" times
  // "DiffuseFactor"; 250 (black) without material or colour.
  static int MaterialColour(KFbxObject* material);
  // The colour number nearest to an RGB colour (KFbxDxfColorToIndex).
  static int ColorToIndex(const double rgb[3]);
  // The mesh node's blend shapes, and its first skin with nodeGlobal as its
  // global transform, applied to points (the mesh's control points); nothing
  // without an installed deformation source.
  static void ApplyBlendShapes(KFbxNode* node, KFbxMesh* mesh, std::vector<KFbxVector4>& points);
  static void ApplySkin(const KFbxAffineMat44& nodeGlobal, KFbxMesh* mesh, std::vector<KFbxVector4>& points);
  // The node's local and global transforms at the default time.
  static KFbxAffineMat44 GetLocalMatrix(KFbxNode* node);
  static KFbxAffineMat44 GetGlobalMatrix(KFbxNode* node);
  // Largest control point or face-record count of one POLYLINE.
  static constexpr int kMaxPolyfaceIndex = 32767;

private:
  void WriteLayers(KFbxNode* node, KFbxWriterSurfaceMeshes& meshes);
  void WriteEntities(KFbxNode* node);
  void WriteMesh(KFbxNode* node, KFbxMesh* mesh);

  KFbxTextOutput mOut;
  bool mTriangulate = true;
  bool mDeformation = true;
};

// Installs the writer as the creator of the registry's DXF writer entry.
void KFbxDxfWriterInitialize();
