#include "translators/fbx/CFbxExporter.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

using namespace zp;

namespace {

// Destroys the kit manager (and the scene in it) on every way out.
struct FbxManagerOwner {
  KFbxKitManager* manager = nullptr;
  ~FbxManagerOwner() {
    if (manager) manager->Destroy();
  }
};

// Names the document as the file the user asked for when the export writes
// it under a temporary name: the exporter gives the document info the name it
// writes, and the writer reads it only after this event.
class FbxDocumentUrlListener : public KFbxListener {
public:
  explicit FbxDocumentUrlListener(const std::string& path) : mUrl(KFbxCleanPath(path.c_str())) {}
  uint32_t GetEventTypeId() const override { return KFbxEventPreExport::TypeId(); }
  void HandleEvent(const KFbxEventRecord& event) override {
    KFbxDocument* document = static_cast<const KFbxEventPreExport&>(event).GetDocument();
    if (KFbxDocumentInfo* info = document ? document->GetDocumentInfo() : nullptr) {
      info->SrcDocumentUrl.SetValue(&mUrl, eKFbxString);
      info->DocumentUrl.SetValue(&mUrl, eKFbxString);
    }
  }

private:
  KString mUrl;
};

bool FbxFileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The scene's geometries that hold something: meshes with a polygon, and
// every other kind (surfaces).
int FbxFilledGeometryCount(const KFbxScene* scene) {
  int count = 0;
  for (int i = 0; i < scene->GetGeometryCount(); ++i) {
    const auto* mesh = dynamic_cast<const KFbxMesh*>(scene->GetGeometry(i));
    if (!mesh || mesh->GetPolygonCount() > 0) ++count;
  }
  return count;
}

// The scene's nodes below the root in tree order, each before its children.
void FbxCollectNodes(KFbxNode* node, std::vector<KFbxNode*>& nodes) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    nodes.push_back(child);
    FbxCollectNodes(child, nodes);
  }
}

}  // namespace

void CFbxExporter::TriangulateOversizedFaces(KFbxKitManager* manager, KFbxScene* scene) {
  std::vector<KFbxNode*> nodes;
  FbxCollectNodes(scene->GetRootNode(), nodes);
  KFbxGeometryConversion conversion(manager);
  for (KFbxNode* node : nodes) {
    auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute());
    if (!mesh) continue;
    int largest = 0;
    for (int i = 0; i < mesh->GetPolygonCount(); ++i)
      largest = std::max(largest, mesh->PolygonSize(i));
    if (largest <= kMaxFaceCorners) continue;
    KFbxMesh* triangles = conversion.MakeTriangleMeshKeepEdges(mesh);
    if (!triangles || !conversion.SwapNodeGeometry(node, triangles)) continue;
    AddWarning("mesh \"" + std::string(node->GetName() ? node->GetName() : "") + "\": a face of " +
               std::to_string(largest) + " corners is past the " + std::to_string(kMaxFaceCorners) +
               " corners a face may have in other programs; the mesh is written as triangles");
  }
}

void CFbxExporter::MakeNodeNamesUnique(KFbxScene* scene) {
  std::vector<KFbxNode*> nodes;
  FbxCollectNodes(scene->GetRootNode(), nodes);
  std::set<std::string> given;
  for (const KFbxNode* node : nodes)
    given.insert(node->GetName() ? node->GetName() : "");
  std::set<std::string> taken;
  for (KFbxNode* node : nodes) {
    const std::string name = node->GetName() ? node->GetName() : "";
    // Nodes without a name (the lines') are told apart by their content.
    if (name.empty() || taken.insert(name).second) continue;
    std::string unique;
    for (int n = 2;; ++n) {
      unique = name + "_" + std::to_string(n);
      if (!given.count(unique) && !taken.count(unique)) break;
    }
    taken.insert(unique);
    node->SetName(unique.c_str());
  }
}

void CFbxExporter::SanitizeName(CdnString& name) {
  std::u16string text = name.Text();
  for (char16_t& c : text) {
    const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!keep) c = u'_';
  }
  if (!text.empty() && text[0] >= u'0' && text[0] <= u'9') text.insert(text.begin(), u'_');
  name = CdnString(std::move(text));
}

int CFbxExporter::TimeModeOfFrameRate(double rate) {
  const double whole = std::trunc(rate);
  if (whole == 25) return 10;
  if (whole == 30) return 6;
  if (whole == 50) return 4;
  if (whole == 60) return 3;
  return 11;
}

int CFbxExporter::UpAxisOfDocument(int upAxis) {
  if (upAxis == 1 || upAxis == 4) return 1;
  if (upAxis == 3 || upAxis == 6) return 3;
  return 2;
}

double CFbxExporter::UnitScaleOfDocument(int linearUnit) {
  switch (linearUnit) {
    case 1: return 0.1;
    case 2: return 1.0;
    case 4: return 100000.0;
    case 5: return 2.54;
    case 6: return 30.48;
    case 7: return 91.44;
    case 8: return 160934.4;
    default: return 100.0;
  }
}

int CFbxExporter::Export(CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent&) {
  SetErrorText(CdnString());
  Init(document, outputPath, TranslatorContent{});
  FbxManagerOwner owner;
  owner.manager = KFbxKitManager::Create();
  KFbxScene* scene = owner.manager ? KFbxScene::Create(owner.manager, "") : nullptr;
  if (!scene) {
    SetErrorText(CdnString(u"cannot create the scene"));
    return 4;
  }

  // Time mode: the scene's time settings and the global settings' "TimeMode",
  // which an FBX 7 file carries.
  const int timeMode = TimeModeOfFrameRate(GetFrameRate());
  if (KFbxSceneTimeSettings* time = scene->GetTimeSettings()) time->SetTimeMode(timeMode);
  if (KFbxGlobalSettings* settings = scene->GetGlobalSettings()) settings->SetTimeMode(timeMode);

  KFbxNode* root = scene->GetRootNode();
  for (std::size_t shot = 0; shot < GetShotCount(); ++shot) {
    // A shot past what a photo can be was named by the base. A shot without
    // an image plane still has its camera: the frames give all it needs.
    if (!IsShotImageSizeUsable(shot)) continue;
    const CdnmlCameraFrame* first = GetFrame(shot, 0);
    if (!first || !first->GetValid()) {
      AddWarning("shot \"" + GetShotName(shot).ToUtf8() +
                 "\": " + (first ? "its camera is not computed" : "it has no camera frame") + "; the shot is left out");
      continue;
    }
    if (KFbxNode* camera = ExportShotCamera(owner.manager, scene, int(shot))) root->AddChild(camera);
    if (!GetErrorText().IsEmpty()) return 7;
  }

  const std::string meshPath = CdnFsPath(GetOutputFolder() + GetOutputTitle() + CdnString(u".obj"));
  if (!ImportMeshFile(owner.manager, scene, meshPath)) return 5;
  TriangulateOversizedFaces(owner.manager, scene);

  if (ExportLocatorGroup(owner.manager, scene, root, 0) != 0 || ExportLines(owner.manager, scene) != 0) return 8;

  if (KFbxGlobalSettings* settings = scene->GetGlobalSettings()) {
    KFbxAxisConvention axis = settings->GetAxisSystem();
    axis.Build(UpAxisOfDocument(GetUpAxis()), 1, 0);
    settings->SetAxisSystem(axis);
    KFbxUnitScale unit = settings->GetSystemUnit();
    unit.scaleFactor = UnitScaleOfDocument(GetLinearUnit());
    unit.multiplier = 1.0;
    settings->SetSystemUnit(unit);
  }

  MakeNodeNamesUnique(scene);

  // The path exactly as given: the base only forced the extension for the
  // names it derives.
  if (!SaveScene(owner.manager, scene, CdnFsPath(outputPath))) return 6;
  return 0;
}

bool CFbxExporter::ImportMeshFile(KFbxKitManager* manager, KFbxScene* scene, const std::string& path) {
  if (!FbxFileExists(path)) {
    // The scene's model is held by reference: without its mesh file the
    // FBX file would pass for the whole scene.
    WarnOfMissingModels("FBX file", path);
    return true;
  }
  if (!CheckMeshFileValues(path)) return false;
  const int geometriesBefore = FbxFilledGeometryCount(scene);
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  bool read = importer && importer->Initialize(path.c_str(), -1, nullptr) && importer->Import(scene, false);
  // The reader's warnings, one a line; the last of a file without a mesh
  // says why.
  std::string lastWarning;
  if (importer) {
    KString text;
    importer->GetWarningText(text);
    std::string_view rest = text.Text() ? text.Text() : "";
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      if (end > 0) {
        lastWarning = std::string(rest.substr(0, end));
        AddWarning(path + ": " + lastWarning);
      }
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  if (!read) {
    std::string why = importer ? importer->GetLastErrorText() : "cannot create the importer";
    SetErrorText(CdnString::FromUtf8(path + ": cannot read the mesh file: " + why));
  } else if (FbxFilledGeometryCount(scene) == geometriesBefore) {
    // A file that is there but gave nothing is damaged, not a scene without
    // meshes: a translation without them would pass for a good one.
    read = false;
    SetErrorText(CdnString::FromUtf8(path + ": cannot read the mesh file: no mesh in it" +
                                     (lastWarning.empty() ? std::string() : " (" + lastWarning + ")")));
  }
  if (importer) importer->Delete();
  return read;
}

bool CFbxExporter::SaveScene(KFbxKitManager* manager, KFbxScene* scene, const std::string& path) {
  KFbxIOFormatRegistry* registry = manager->GetIOFormatRegistry();
  int format = registry ? registry->GetNativeWriterFormat() : -1;
  if (registry)
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
      const char* description = registry->GetWriterFormatDescription(i);
      if (registry->IsFbxWriterFormat(i) && description && strcasestr(description, "ascii")) {
        format = i;
        break;
      }
    }
  // A name ending in ".fbx" that is no link is written by the kit's file
  // layer beside the target and renamed over it on a clean close, with the
  // target's permissions. Any other name, and a link, is written as a
  // replaced file ("<path>.<unique>.tmp", which the file layer takes as it
  // is and names in the file's document URL) and renamed to exactly the
  // path: the file layer gives a name without ".fbx" that extension, and it
  // writes through a link in place, so that a failed write would leave part
  // of a file in the one the link names; another user's link in a shared
  // folder is refused. On any failure the path is as it was and nothing is
  // left beside it.
  const std::string extension = std::filesystem::path(path).extension().string();
  struct stat at;
  const bool link = ::lstat(path.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  const bool direct = !link && strcasecmp(extension.c_str(), ".fbx") == 0;
  CdnReplacedFile replaced;
  std::string target = path;
  if (!direct) {
    if (!replaced.CreateAtPath(path, CdnReplacedFile::Fallback::Fail) || !replaced.ReleaseStream()) {
      SetErrorText(CdnString::FromUtf8("cannot write the FBX file " + replaced.GetFailure()));
      return false;
    }
    target = replaced.GetWritePath();
    // A file replaced keeps its permissions (a private one stays private);
    // the file layer gives its own file beside the target those of the
    // target.
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
      ::chmod(target.c_str(), existing.st_mode & 0777);
  }
  FbxDocumentUrlListener* named = nullptr;
  if (!direct) {
    named = KFbxNew<FbxDocumentUrlListener>(path);
    if (!scene->AddListener(named)) named = nullptr;
  }
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  bool written = exporter && exporter->Initialize(target.c_str(), format, nullptr) && exporter->Export(scene, false);
  if (named) scene->RemoveListener(named);
  if (!written) {
    std::string why = exporter ? exporter->GetLastErrorText() : "cannot create the exporter";
    SetErrorText(CdnString::FromUtf8("cannot write the FBX file: " + why));
  }
  if (exporter) exporter->Delete();
  if (written && !direct && !replaced.Commit()) {
    written = false;
    SetErrorText(CdnString::FromUtf8("cannot write the FBX file " + replaced.GetFailure()));
  }
  return written;
}
