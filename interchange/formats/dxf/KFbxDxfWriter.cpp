/*
 * Writes a scene as ASCII DXF in two depth-first walks below the root node. WriteLayers emits the
 * layer table and, on its way, swaps NURBS and patch attributes for triangle meshes; WriteEntities
 * then emits the polyface meshes, so it has to run second to find those triangles. Layers and
 * entities are tied together by node name alone, which is why the scene is renamed before the
 * first walk. Output goes through mOut, which OpenOutput opens, WriteDocument commits when no
 * write failed, and CloseOutput abandons.
 */
#include "interchange/formats/dxf/KFbxDxfWriter.h"

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/time/KTime.h"
#include "interchange/formats/dxf/KFbxDxfColours.h"
#include "interchange/formats/obj/KFbxDeformationBake.h"
#include "interchange/formats/obj/KFbxTextFiles.h"
#include "interchange/formats/obj/KFbxWriterPolygons.h"
#include "interchange/formats/obj/KFbxWriterSceneKeeper.h"
#include "interchange/formats/obj/KFbxWriterSurfaceMeshes.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <vector>

namespace {

// The notice kind of NURBS surfaces the format cannot hold.
constexpr int32_t kDxfUnsupportedNurbsNotice = 9;
const char* const kDxfTriangulateOption = "Export|AdvOptGrp|Dxf|Triangulate";
const char* const kDxfDeformationOption = "Export|AdvOptGrp|Dxf|Deformation";

// DXF text is pairs of lines, a numeric group code and then its value: 0 starts a section, table
// or entity, 2 names it and 9 names a header variable. An odd number of lines here would shift
// every pair after it.
const char* const kDxfHeader =
    "999\nFBX Planwick (*.DXF) exporter\n"
    "  0\nSECTION\n  2\nHEADER\n"
    "  9\n$PLWKVER\n  1\nPK1008\n"
    "  9\n$UCSORG\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
    "  9\n$UCSXDIR\n 10\n1.0\n 20\n0.0\n 30\n0.0\n"
    "  9\n$TILEMODE\n 70\n   1\n"
    "  9\n$UCSYDIR\n 10\n0.0\n 20\n1.0\n 30\n0.0\n"
    "  0\nENDSEC\n";

// WriteLayers names CONTINUOUS in group 6 of its records, so the table that defines it is written
// ahead of the layers.
const char* const kDxfLineTypeTable =
    "  0\nTABLE\n  2\nLTYPE\n 70\n   1\n"
    "  0\nLTYPE\n  2\nCONTINUOUS\n 70\n   64\n  3\nSolid line\n 72\n   65\n 73\n   0\n 40\n0.0\n"
    "  0\nENDTAB\n";

// One face record: up to four control point indices in polygon order and its
// colour (0: none written).
struct DxfFaceRecord {
  int corners[4];
  // 3 or 4. Entries of corners past size stay 0, which is also a valid control point index, so
  // loops must run to size and not to 4.
  int size;
  int colour;
};

}  // namespace

// Without an exporter no settings are taken here; the caller can still pass them with
// SetIOSettings before WriteDocument reads them.
KFbxDxfWriter::KFbxDxfWriter(KFbxKitManager* manager, KFbxExporter* exporter, int writerId)
    : KFbxWriter(manager, writerId) {
  if (exporter) SetIOSettings(exporter->GetIOSettings());
}

KFbxDxfWriter::~KFbxDxfWriter() { CloseOutput(); }

// Drops any output still open before opening the new one. A failed open carries mOut's reason as
// error text, while a null or empty name sets the bare error code.
bool KFbxDxfWriter::OpenOutput(const char* fileName) {
  CloseOutput();
  if (fileName && *fileName && mOut.Open(fileName)) return true;
  if (fileName && *fileName)
    GetError().SetLastErrorWithText(eFileNotOpened, mOut.GetFailure().c_str());
  else
    GetError().SetLastError(eFileNotOpened);
  return false;
}

// Also runs from the destructor and at the start of OpenOutput, so it meets outputs that were
// never opened or are already committed.
bool KFbxDxfWriter::CloseOutput() {
  mOut.Abandon();
  return true;
}

int KFbxDxfWriter::MaterialColour(KFbxObject* material) {
  double rgb[3] = {0, 0, 0};
  if (material) {
    KFbxProperty colour = material->FindProperty("DiffuseColor");
    if (colour.IsValid() && colour.GetValue(rgb, eKFbxVector)) {
      // Stays 1 when the material has no factor. A diffuse colour of (1, 0.5, 0) with a factor of
      // 0.5 becomes (0.5, 0.25, 0) before the index is looked up.
      double factor = 1.0;
      KFbxProperty factorProperty = material->FindProperty("DiffuseFactor");
      if (factorProperty.IsValid()) factorProperty.GetValue(&factor, eKFbxNumber);
      for (double& component : rgb)
        component *= factor;
    } else {
      // Restores black in case the failed read wrote some of the components.
      rgb[0] = rgb[1] = rgb[2] = 0;
    }
  }
  return ColorToIndex(rgb);
}

int KFbxDxfWriter::ColorToIndex(const double rgb[3]) { return KFbxDxfColorToIndex(rgb); }

void KFbxDxfWriter::ApplyBlendShapes(KFbxNode* node, KFbxMesh* mesh, std::vector<KFbxVector4>& points) {
  KFbxMeshDeformation deformation;
  if (KFbxFillMeshDeformation(node, mesh, deformation)) KFbxApplyBlendShapes(deformation, points);
}

// Takes the node from the mesh itself, its first one, hence the null check on mesh before GetNode.
void KFbxDxfWriter::ApplySkin(const KFbxAffineMat44& nodeGlobal, KFbxMesh* mesh, std::vector<KFbxVector4>& points) {
  KFbxMeshDeformation deformation;
  if (mesh && KFbxFillMeshDeformation(mesh->GetNode(0), mesh, deformation))
    KFbxApplySkin(deformation, nodeGlobal, points);
}

KFbxAffineMat44 KFbxDxfWriter::GetLocalMatrix(KFbxNode* node) { return node->EvaluateLocalTransform(); }

KFbxAffineMat44 KFbxDxfWriter::GetGlobalMatrix(KFbxNode* node) { return node->EvaluateGlobalTransform(); }

// Layer records and entities refer to each other by node name, so two mesh nodes sharing a name
// would share a layer. Must run before either walk; a document that is not a scene is left alone.
bool KFbxDxfWriter::PrepareScene(KFbxDocument* document) {
  // Names become valid and unique per class (the scene renamer's mode 3):
  // each mesh node has a layer of its own.
  if (document && document->Is(KFbxScene::ClassId())) KFbxSceneRenamer(static_cast<KFbxScene*>(document)).RenameFor(3);
  return true;
}

bool KFbxDxfWriter::WriteDocument(KFbxDocument* document) {
  KFbxScene* scene = KFbxSceneToWrite(*this, document, mOut.IsOpen());
  if (!scene) return false;
  // The caller's scene as it was once the file is written: names, the
  // surfaces' meshes, the evaluator.
  KFbxWriterSceneKeeper keeper(scene, scene->GetRootNode());
  // Has to precede PrepareScene, which overwrites the names being kept.
  keeper.KeepNames();
  // Declared after keeper and therefore destroyed before it on each return. It spans both walks
  // because WriteEntities reads the meshes that WriteLayers made through it.
  KFbxWriterSurfaceMeshes meshes(GetManager());
  PrepareScene(scene);
  KFbxIOSettings* settings = GetIOSettings();
  mTriangulate = settings ? settings->GetBoolOption(kDxfTriangulateOption, true) : true;
  mDeformation = settings ? settings->GetBoolOption(kDxfDeformationOption, true) : true;
  KFbxNode* root = scene->GetRootNode();
  if (!root) return false;
  const int children = root->GetChildCount();
  // Counts nodes at any depth, while WriteLayers adds a record just for mesh nodes, so group 70
  // holds an upper limit: a group with two cubes gives 3 here and two LAYER records.
  const int descendants = root->GetChildCount(true);

  mOut.Text(kDxfHeader);
  mOut.Text("  0\nSECTION\n  2\nTABLES\n");
  if (children > 0) {
    mOut.Text(kDxfLineTypeTable);
    mOut.Text("  0\nTABLE\n  2\nLAYER\n 70\n   ").Int(descendants).Text("\n");
    for (int i = 0; i < children; ++i)
      WriteLayers(root->GetChild(i), meshes);
    mOut.Text("  0\nENDTAB\n");
  }
  mOut.Text("  0\nENDSEC\n");
  mOut.Text("  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n");
  mOut.Text("  0\nSECTION\n  2\nENTITIES\n");
  for (int i = 0; i < children; ++i)
    WriteEntities(root->GetChild(i));
  mOut.Text("  0\nENDSEC\n  0\nEOF\n");
  if (mOut.Failed() || !mOut.Commit()) {
    // Copied before Abandon so that the error text does not depend on what mOut keeps afterwards.
    const std::string failure = mOut.GetFailure();
    mOut.Abandon();
    GetError().SetLastErrorWithText(eFileCorrupted, failure.c_str());
    return false;
  }
  FinishScene(scene);
  return true;
}

void KFbxDxfWriter::WriteLayers(KFbxNode* node, KFbxWriterSurfaceMeshes& meshes) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  const int type = attribute ? attribute->GetAttributeType() : -1;
  // NURBS and patches are written as triangle meshes.
  if ((type == eKFbxNurb || type == eKFbxPatch) && meshes.ConvertToTriangles(node))
    attribute = node->GetNodeAttribute();
  // Tests the attribute afresh: after a conversion it is the new mesh, while a surface that could
  // not be converted gets no layer.
  if (attribute && attribute->GetAttributeType() == eKFbxMesh) {
    const int materials = node->GetMaterialCount();
    const int colour = MaterialColour(materials > 0 ? node->GetMaterial(materials - 1) : nullptr);
    mOut.Text("  0\nLAYER\n  2\n").Text(node->GetName()).Text("\n 70\n   0\n 62\n   ");
    // A negative layer colour means the layer is off in DXF. A hidden node whose material maps to
    // 1 is written as -1.
    mOut.Int(node->GetVisibility() ? colour : -colour).Text("\n  6\nCONTINUOUS\n");
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    WriteLayers(node->GetChild(i), meshes);
}

void KFbxDxfWriter::WriteEntities(KFbxNode* node) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  const int type = attribute ? attribute->GetAttributeType() : -1;
  // This type is not among those WriteLayers converts, so it arrives here unchanged and is
  // reported instead of written. Its children are still visited.
  if (type == eKFbxNurbsSurface) {
    static const char* const kDescription =
        "The FBX plug-in does not support NURBS in DXF format. The following NURBS object(s) will not be exported: ";
    GetMessageTextRef() += "Unsupported NURBS: ";
    GetMessageTextRef() += kDescription;
    GetMessageTextRef() += node->GetName();
    GetMessageTextRef() += "\n";
    // The manager's notice log, when it has one, names the node under its own kind.
    if (KFbxNoticeLog* notices = GetManager() ? GetManager()->GetUserNotification() : nullptr) {
      notices->AddKind(kDxfUnsupportedNurbsNotice, "Unsupported NURBS", kDescription, eKFbxNoticeWarning);
      notices->AddNotice(kDxfUnsupportedNurbsNotice, node->GetName());
    }
  } else if (type == eKFbxMesh) {
    WriteMesh(node, static_cast<KFbxMesh*>(attribute));
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    WriteEntities(node->GetChild(i));
}

// Works in three stages: copy and deform the points, cut the polygons into face records of three
// or four corners, then pack the records into POLYLINEs.
void KFbxDxfWriter::WriteMesh(KFbxNode* node, KFbxMesh* mesh) {
  const KFbxAffineMat44 global = GetGlobalMatrix(node);
  const int pointCount = mesh->GetControlPointsCount();
  std::vector<KFbxVector4> points(size_t(std::max(pointCount, 0)));
  for (int i = 0; i < pointCount; ++i)
    points[size_t(i)] = mesh->GetControlPoints()[i];
  // Deforms the copy, not the mesh. The points must stay in the node's space, since global is
  // applied to them when the vertices are written.
  if (mDeformation) KFbxBakeMeshDeformation(node, mesh, global, points, nullptr, GetMessageTextRef());

  const int materialCount = node->GetMaterialCount();
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElement* materials = layer ? layer->GetMaterials() : nullptr;
  if (materials && !materials->HasArrays()) materials = nullptr;
  const int mapping = materials ? materials->GetMappingMode() : 0;
  const bool indexed = materials && materials->GetReferenceMode() != KFbxLayerElement::eDirect;
  // 0 without materials, unlike the 250 that the layer then gets: no colour group is written and
  // the entity takes its layer's colour.
  const int polylineColour = materialCount > 0 ? MaterialColour(node->GetMaterial(materialCount - 1)) : 0;
  // The colour of the material at index-array entry i; 0 when none.
  auto entryColour = [&](int i) {
    // Direct mapping, a missing entry and a material index out of range all give 0. With two
    // materials and the index array 0, 5, entry 0 gives the first material's colour and entry 1
    // gives 0.
    if (!indexed || i < 0 || i >= materials->GetIndexArray().GetCount()) return 0;
    const int index = materials->GetIndexArray().GetIntAt(i);
    return index >= 0 && index < materialCount ? MaterialColour(node->GetMaterial(index)) : 0;
  };

  // The face records: triangles with the option, else the polygon itself up
  // to four corners and a fan beyond.
  std::vector<DxfFaceRecord> records;
  std::vector<KFbxVector4> corners;
  std::vector<int> triangles;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    const int size = mesh->PolygonSize(p);
    if (size < 3) continue;
    int colour = polylineColour;
    if (mapping == KFbxLayerElement::eByPolygon) {
      const int own = entryColour(p);
      if (own != 0) colour = own;
    }
    if (!mTriangulate && size <= 4) {
      DxfFaceRecord record{{0, 0, 0, 0}, size, colour};
      for (int k = 0; k < size; ++k)
        record.corners[k] = mesh->PolygonVertexAt(p, k);
      records.push_back(record);
      continue;
    }
    if (mTriangulate) {
      corners.resize(size_t(size));
      for (int k = 0; k < size; ++k) {
        const int cp = mesh->PolygonVertexAt(p, k);
        // An index out of range gets a default position so that the triangulation still has a
        // point for it; the bad index itself is kept and written as 0 later.
        corners[size_t(k)] = cp >= 0 && cp < pointCount ? points[size_t(cp)] : KFbxVector4();
      }
      KFbxTriangulatePolygon(corners, triangles);
    } else {
      KFbxFanPolygon(size, triangles);
    }
    // The list holds corner positions within the polygon, not control points, three to a triangle.
    // For 0 1 2 0 2 3 the loop stops at t = 0 and t = 3 and makes two records.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
      DxfFaceRecord record{{0, 0, 0, 0}, 3, colour};
      for (int k = 0; k < 3; ++k)
        record.corners[k] = mesh->PolygonVertexAt(p, triangles[t + size_t(k)]);
      records.push_back(record);
    }
  }

  // One POLYLINE with every control point in index order when the indices
  // fit; else POLYLINEs of at most kMaxPolyfaceIndex vertices and records,
  // each with the vertices its records use.
  const bool fits = points.size() <= size_t(kMaxPolyfaceIndex) && records.size() <= size_t(kMaxPolyfaceIndex);
  // Position of a control point in the current POLYLINE, or -1 when it is not in it; used is the
  // inverse, so used[local[cp]] == cp.
  std::vector<int> local(points.size(), -1);
  std::vector<int> used;
  size_t next = 0;
  // Runs at least once, so a mesh that fits but has no faces still gets a POLYLINE with its
  // vertices.
  do {
    used.clear();
    size_t end = next;
    if (fits) {
      for (size_t i = 0; i < points.size(); ++i) {
        local[i] = int(i);
        used.push_back(int(i));
      }
      end = records.size();
    }
    while (!fits && end < records.size()) {
      const DxfFaceRecord& record = records[end];
      int fresh = 0;
      for (int k = 0; k < record.size; ++k) {
        const int cp = record.corners[k];
        if (cp >= 0 && size_t(cp) < points.size() && local[size_t(cp)] < 0) ++fresh;
      }
      // Checked before any vertex is added, so a record is never split. With 32,765 vertices used,
      // a record bringing 3 new ones would make 32,768 and starts the next POLYLINE instead. A
      // corner repeated in the record counts twice in fresh, which can just end a POLYLINE early.
      if (int(end - next) >= kMaxPolyfaceIndex || int(used.size()) + fresh > kMaxPolyfaceIndex) break;
      for (int k = 0; k < record.size; ++k) {
        const int cp = record.corners[k];
        if (cp >= 0 && size_t(cp) < points.size() && local[size_t(cp)] < 0) {
          local[size_t(cp)] = int(used.size());
          used.push_back(cp);
        }
      }
      ++end;
    }
    // An empty POLYLINE accepts at least one record, as that adds four vertices at most, so this
    // happens only when an oversized mesh has no records.
    if (!fits && end == next) break;

    mOut.Text("  0\nPOLYLINE\n  8\n").Text(node->GetName()).Text("\n");
    if (materialCount > 0) mOut.Text(" 62\n   ").Int(polylineColour).Text("\n");
    // Group 66 says that vertices follow, 70 with 64 marks a polyface mesh, and 71 and 72 count
    // its vertices and face records.
    mOut.Text(" 66\n   1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   64\n 71\n   ").Int(int64_t(used.size()));
    mOut.Text("\n 72\n   ").Int(int64_t(end - next)).Text("\n");
    // The order of used fixes the numbering: the vertex written at position n is number n + 1 in
    // the face records.
    for (int cp : used) {
      mOut.Text("  0\nVERTEX\n  8\n").Text(node->GetName()).Text("\n");
      if (mapping == KFbxLayerElement::eByControlPoint) {
        const int colour = entryColour(cp);
        if (colour != 0) mOut.Text(" 62\n   ").Int(colour).Text("\n");
      }
      const KFbxVector4 p = global.MultiplyVector(points[size_t(cp)]);
      mOut.Text(" 10\n").Fixed(p[0]).Text("\n 20\n").Fixed(p[1]).Text("\n 30\n").Fixed(p[2]).Text("\n 70\n   192\n");
    }
    for (size_t r = next; r < end; ++r) {
      const DxfFaceRecord& record = records[r];
      mOut.Text("  0\nVERTEX\n  8\n").Text(node->GetName()).Text("\n");
      if (record.colour > 0) mOut.Text(" 62\n   ").Int(record.colour).Text("\n");
      mOut.Text(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n");
      // Corners go out last first, and a reader that reverses them again restores the winding.
      // Corners 4, 7, 9 put 9 in group 71, 7 in 72 and 4 in 73; a triangle has no group 74.
      for (int k = 0; k < record.size; ++k) {
        const int cp = record.corners[record.size - 1 - k];
        // Vertex numbers count from 1 because 0 stands for no vertex, which is what an index out
        // of range becomes.
        const int number = cp >= 0 && size_t(cp) < points.size() ? local[size_t(cp)] + 1 : 0;
        mOut.Text(" ").Int(71 + k).Text("\n   ").Int(number).Text("\n");
      }
    }
    mOut.Text("  0\nSEQEND\n");
    // Resets just the entries this POLYLINE touched, so that the next one numbers its vertices
    // from the start again.
    for (int cp : used)
      if (size_t(cp) < local.size()) local[size_t(cp)] = -1;
    next = end;
  } while (!fits && next < records.size());
}

namespace {

// The registry index becomes the writer id; the third argument is not used.
KFbxWriter* KFbxCreateDxfWriter(KFbxKitManager* manager, KFbxExporter* exporter, int, int index) {
  return KFbxNew<KFbxDxfWriter>(manager, exporter, index);
}

}  // namespace

void KFbxDxfWriterInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInDxfWriter, &KFbxCreateDxfWriter); }
