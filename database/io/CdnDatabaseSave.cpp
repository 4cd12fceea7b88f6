// Saving the database as a scene document: the entry points of CdnDatabase,
// the order in which the element kinds are written, the side files beside
// the project and the crash-safe file handling.
#include "database/contours/CdnContour.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSaveWriters.h"
#include "database/io/CdnSceneContent.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/xml/CxmlFormatter.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnPath.h"
#include "framework/CdnNameWalk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <string>

namespace zp {
inline namespace database {

CdnEncodeFileUpdateDatabaseNotifier::~CdnEncodeFileUpdateDatabaseNotifier() = default;

namespace {

using Content = CdnSceneContent_Itf;

const CdnString kColourSideFile(u"color.tmp");

// Without the scene graph's view of its nodes the 3D content is left out;
// say so once when there is some.
void ReportMissingContent(CdnDatabase& database) {
  if (database.GetEntity(kFirstElementId) || database.GetMaterial(kFirstElementId))
    CdnReportMissingHook(CdnDatabase::kSceneContentHook, "the scene graph installs it at start");
}
const CdnString kLocatorSideFile(u"loc.tmp");

// The folder beside a document that holds its side files: the document's
// folder joined with its file title. Empty for an empty path.
CdnString SideFileFolder(const CdnString& documentPath) {
  if (documentPath.IsEmpty()) return CdnString();
  return JoinPath(GetDirectoryPart(documentPath), GetFileTitle(documentPath));
}

bool IsFile(const CdnString& path) {
  struct stat info {};
  return !path.IsEmpty() && ::stat(CdnFsPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

CdnString UnwrittenSideFile(const CdnString& path) {
  const int error = errno;
  return path + CdnString(u": ") + CdnString(error ? std::strerror(error) : "the file could not be written");
}

// Why a side file is not written through its name: another user's link
// there or on the way (wherever its folder is) would aim the write at any
// file of ours. Empty when the name may be written.
CdnString OthersLinkFailure(const CdnString& path) {
  const std::string native = CdnFsPath(path);
  return native.empty() ? CdnString() : CdnString(CdnOthersLinkFailure(native));
}

// Makes the side-file folder, or takes the one there when it is the user's
// own (a link of the user's is followed); why not otherwise: another user's
// folder there is theirs to read and replace. Empty when it may be written.
CdnString MakeSideFileFolder(const CdnString& folder) {
  std::string failure;
  const int fd = CdnMakeFolder(CdnFsPath(folder), 0777, CdnFolderUse::Shared, nullptr, &failure);
  if (fd < 0) return CdnString(failure);
  ::close(fd);
  return CdnString();
}

// Why a listener could not store the file; empty when it could.
CdnString PublishFileUpdate(const CdnString& path, std::int32_t code) {
  CdnEncodeFileUpdateDatabaseNotifier notifier;
  notifier.files[path] = code;
  CdnPublisher::Publish(&notifier);
  return notifier.failure;
}

// The XML text as the kernel reads it back: every line followed by a line
// feed, and one more line feed for the empty read at the end.
CdnString DecodeText(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  if (!text.empty() && text.back() != u'\n') text.push_back(u'\n');
  text.push_back(u'\n');
  return CdnString(std::move(text));
}

}  // namespace

// Fills the root for writing, writes the document into the writer's
// temporary file (left closed, not yet renamed) and deletes the document.
static bool WriteDocumentTo(CdnDatabase& database, CdnmlDocument* document, bool preferences, bool wide,
                            bool keepIdentity, CdnSafeFileWriter& out) {
  std::unique_ptr<CdnmlDocument> owned(document);
  CdnmlProject* root = document ? document->GetProject() : nullptr;
  if (!root) return false;
  const CdnString target = root->GetPath();
  if (keepIdentity && !database.GetRecordedPath().IsEmpty()) root->SetPath(database.GetRecordedPath());
  if (preferences) {
    CdnmlPreferences* prefs = root->AddPreferences();
    if (!prefs) return false;
    database.GetDocumentPreferences().Write(prefs);
  }
  root->SetApplication(database.GetApplicationName());
  root->SetProjectId(database.GetProjectId());
  if (!keepIdentity) {
    root->SetPath(CdnString());
    root->SetApplication(CdnString(u"BRINMARK"));
    root->SetProjectId(CdnString());
  }
  if (!out.Open(target)) return false;
  {
    CxmlFormatter formatter(out.Stream(), wide ? CxmlEncoding::Utf16 : CxmlEncoding::Latin1);
    formatter.WriteDocument(*document);
  }
  return out.Finish();
}

CdnmlDocument* CdnDatabase::CreateSceneDocument(const CdnString& path, bool storePath) {
  if (storePath) m_documentPath = path;
  auto document = std::make_unique<CdnmlDocument>();
  CdnmlProject* root = document->CreateProject();
  if (!root) return nullptr;
  root->SetPath(path);
  return document.release();
}

bool CdnDatabase::WriteSceneDocument(CdnmlDocument* document, bool preferences, bool wide, bool keepIdentity) {
  CdnSafeFileWriter out;
  return WriteDocumentTo(*this, document, preferences, wide, keepIdentity, out) && out.Commit();
}

bool CdnDatabase::SaveToFile(const CdnString& path, std::int32_t textureFormat, std::int32_t kinds, bool copyMode,
                             bool projectMode, CdnString* text, bool sideFiles) {
  m_previousDocumentPath = m_documentPath;
  m_saveFailure = CdnString();
  // A save that fails takes back the texture files and folder it made.
  CdnTextureExportUndo textures(this);
  CdnmlDocument* document = CreateSceneDocument(path, true);
  if (!document) return false;
  if (sideFiles) {
    WriteLocatorSideFiles(document, kinds);
    kinds &= ~SaveLocators;
    // A project naming side files that were not stored would lose them.
    // Nothing of it was written there: the next save takes the side files
    // from where the project still is, not from the refused folder.
    if (!m_saveFailure.IsEmpty()) {
      delete document;
      m_documentPath = m_previousDocumentPath;
      return false;
    }
  }
  bool result = ExportToDocument(document, textureFormat, kinds, copyMode, projectMode, sideFiles);
  if (sideFiles) ExportCrossReferences(document);
  CdnSafeFileWriter xml;
  if (!WriteDocumentTo(*this, document, m_savedOnce, true, true, xml)) {
    result = false;
    m_saveFailure = CdnString(xml.GetFailure().empty() ? "the project could not be written" : xml.GetFailure());
  }
  m_savedOnce = true;
  if (text) {
    std::string bytes;
    *text =
        !xml.GetTempPath().IsEmpty() && ReadWholeFile(xml.GetTempPath(), bytes) ? DecodeText(bytes) : CdnString(u"\n");
  }
  // The previous file stays as it was unless the whole new one is in place.
  if (!result) return false;
  if (copyMode) {
    if (xml.Commit()) {
      textures.Keep();
      return true;
    }
    m_saveFailure = CdnString(xml.GetFailure());
    return false;
  }
  std::string failure;
  const bool compressed = SafeGzipFile(xml.GetTempPath(), path, &failure);
  xml.Abandon();
  if (compressed)
    textures.Keep();
  else
    m_saveFailure = CdnString(failure);
  return compressed;
}

bool CdnDatabase::ExportToDocument(CdnmlDocument* document, std::int32_t textureFormat, std::int32_t kinds,
                                   bool copyMode, bool projectMode, bool sideFiles) {
  CdnmlProject* root = document ? document->GetProject() : nullptr;
  if (!root) return false;
  const bool markerFlag = projectMode || sideFiles;
  Content* content = m_sceneContent;
  if (!content) ReportMissingContent(*this);
  // What a failed save tells the user: the element that could not be written.
  const auto fail = [this](const char16_t* format, const CdnString& name) {
    m_saveFailure.Format(CdnString(format), name);
    return false;
  };

  if (!sideFiles && (kinds & SaveLocators)) {
    for (auto it = GetLocatorIterator(); !it.IsDone(); it.Next()) {
      const CdnLocator* locator = it.Current();
      if (projectMode && locator->origin == CdnLocator::AutoMatched) continue;
      if (!ExportLocator(root, locator, this, true, true, true))
        return fail(u"the locator \"%s\" could not be written", locator->GetName());
    }
  }
  for (auto it = GetGeometricConstraintIterator(); !it.IsDone(); it.Next()) {
    CdnGeometricConstraint* constraint = it.Current();
    auto* point = dynamic_cast<CdnPointConstraint*>(constraint);
    auto* camera = dynamic_cast<CdnCameraConstraint*>(constraint);
    if (point && !ExportPointConstraint(root, this, point))
      return fail(u"the constraint \"%s\" could not be written: a point it names is no longer in the scene",
                  constraint->GetName());
    if (!point && (!camera || !ExportCameraConstraint(root, camera)))
      return fail(u"the constraint \"%s\" could not be written", constraint->GetName());
  }
  if (content) {
    for (auto it = GetEntityIterator(); !it.IsDone(); it.Next()) {
      const CdnEntity* entity = it.Current();
      CdnWorldSpaceDesc space;
      if (content->GetNodeKind(entity) != Content::NodeWorldSpace || !content->GetWorldSpace(entity, space)) continue;
      if (!space.hasAxes && !space.hasReferenceDistance) continue;
      ExportWorldSpace(root, this, entity);
      root->SetWorldReferenceSystem(entity->GetId());
    }
  }
  if (IsVirtualTourDocument()) ExportCalibrationSystem(root, this);

  if (kinds & SaveShots) {
    const bool override = GetStitch(kFirstElementId) != nullptr;
    for (auto it = GetCameraDeviceIterator(); !it.IsDone(); it.Next()) {
      if (!it.Current()->IsEnabled()) continue;
      CdnmlCameraInfo* info = ExportCameraDevice(root, it.Current());
      if (!info) return fail(u"the camera \"%s\" could not be written", it.Current()->GetName());
      if (override) ApplyFirstStitch(info, this);
    }
    for (auto it = GetShotIterator(); !it.IsDone(); it.Next()) {
      CdnShot* shot = it.Current();
      if (!shot->IsEnabled() || ExportShot(this, shot, root, kinds, markerFlag)) continue;
      CdnCamera& camera = shot->GetCamera();
      return fail(camera.HasFrame(shot->GetFirstFrame()) || camera.HasFrame(0)
                      ? u"the photo \"%s\" could not be written"
                      : u"the photo \"%s\" has no camera and could not be written",
                  shot->GetName());
    }
    for (auto it = GetStitchIterator(); !it.IsDone(); it.Next())
      if (!ExportStitch(this, it.Current(), root))
        return fail(u"the mosaic \"%s\" could not be written", it.Current()->GetName());
  }

  std::int32_t defaultMaterial = 0;
  if (kinds & SaveMaterials) {
    CdnString textureFailure;
    if (!ExportMaterials(root, this, textureFormat, copyMode, defaultMaterial, &textureFailure)) {
      m_saveFailure = textureFailure.IsEmpty() ? CdnString(u"a material could not be written: its texture is missing")
                                               : textureFailure;
      return false;
    }
    ExportMappingGroups(root, this);
  }

  if ((kinds & SaveSceneObjects) && content) {
    for (auto it = GetEntityIterator(); !it.IsDone(); it.Next()) {
      const CdnEntity* node = it.Current();
      if (!node->TestFlag(FlagSaved)) continue;
      const Content::NodeKind kind = content->GetNodeKind(node);
      if (kind == Content::NodeUnknown || !content->IsTopLevel(node)) continue;
      bool ok;
      switch (kind) {
        case Content::NodeDistanceRuler:
        case Content::NodeAngleRuler:
        case Content::NodeOtherRuler: ok = ExportRuler(this, node, root) != nullptr; break;
        case Content::NodeLine: ok = ExportLine(this, node, root); break;
        case Content::NodeCompactMesh: ok = ExportCompactMesh(root, node, this); break;
        case Content::NodeCamera:
          if (content->GetCameraShotId(node) == -1) {
            ok = ExportFreeCamera(this, root, node) != nullptr;
            break;
          }
          [[fallthrough]];
        default: ok = ExportSceneObject(this, node, nullptr, root, defaultMaterial, kinds); break;
      }
      if (!ok) return fail(u"the object \"%s\" could not be written", node->GetName());
    }
  }

  if (GetKeyFrame(kFirstElementId)) ExportAnimationPath(root, this);
  return true;
}

// The scene-object part of the visible and selection exports: each chosen
// top-level node as the visible export writes it.
static bool ExportChosenNodes(CdnDatabase& database, CdnmlProject* root, const std::vector<const CdnEntity*>& nodes,
                              std::int32_t defaultMaterial, std::int32_t kinds) {
  Content* content = database.GetSceneContent();
  for (const CdnEntity* node : nodes) {
    bool ok;
    switch (content->GetNodeKind(node)) {
      case Content::NodeDistanceRuler:
      case Content::NodeAngleRuler:
      case Content::NodeOtherRuler: ok = ExportRuler(&database, node, root) != nullptr; break;
      case Content::NodeLine: ok = ExportLine(&database, node, root); break;
      case Content::NodeLocator: {
        const std::int32_t id = content->GetShownLocatorId(node);
        const CdnLocator* locator = id == kFirstElementId ? nullptr : database.GetLocator(id);
        ok = !locator || ExportLocator(root, locator, &database, true, true, true) != nullptr;
        break;
      }
      case Content::NodeCamera:
        if (content->GetCameraShotId(node) == -1) {
          ok = ExportFreeCamera(&database, root, node) != nullptr;
          break;
        }
        [[fallthrough]];
      default: ok = ExportSceneObject(&database, node, nullptr, root, defaultMaterial, kinds); break;
    }
    if (!ok) return false;
  }
  return true;
}

// The top-level saved nodes of a known kind that the filter accepts, in id order.
static std::vector<const CdnEntity*> ChosenNodes(CdnDatabase& database,
                                                 const std::function<bool(const CdnEntity*)>& chosen) {
  Content* content = database.GetSceneContent();
  std::vector<const CdnEntity*> nodes;
  for (auto it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
    const CdnEntity* node = it.Current();
    if (node->TestFlag(FlagSaved) && content->GetNodeKind(node) != Content::NodeUnknown && content->IsTopLevel(node) &&
        chosen(node))
      nodes.push_back(node);
  }
  return nodes;
}

bool CdnDatabase::ExportVisibleToDocument(CdnmlDocument* document, std::int32_t textureFormat, std::int32_t kinds,
                                          bool copyMode) {
  CdnmlProject* root = document ? document->GetProject() : nullptr;
  if (!root) return false;
  Content* content = m_sceneContent;
  if (!content) {
    ReportMissingContent(*this);
    return true;
  }
  const std::vector<const CdnEntity*> visible =
      ChosenNodes(*this, [content](const CdnEntity* node) { return content->IsVisible(node); });
  if (kinds & SaveShots) {
    bool anyCamera = false;
    for (const CdnEntity* node : visible)
      anyCamera = anyCamera || content->GetNodeKind(node) == Content::NodeCamera;
    if (anyCamera)
      for (auto it = GetCameraDeviceIterator(); !it.IsDone(); it.Next())
        if (it.Current()->IsEnabled() && !ExportCameraDevice(root, it.Current())) return false;
    for (const CdnEntity* node : visible) {
      if (content->GetNodeKind(node) != Content::NodeCamera) continue;
      const std::int32_t shotId = content->GetCameraShotId(node);
      CdnShot* shot = shotId == kFirstElementId ? nullptr : GetShot(shotId);
      if (shot && shot->IsEnabled() && !ExportShot(this, shot, root, kinds, false)) return false;
    }
  }
  std::int32_t defaultMaterial = 0;
  if ((kinds & SaveMaterials) && !ExportVisibleMaterialsAndGroups(root, this, textureFormat, copyMode, defaultMaterial))
    return false;
  return !(kinds & SaveSceneObjects) || ExportChosenNodes(*this, root, visible, defaultMaterial, kinds);
}

bool CdnDatabase::FillSelectionDocument(CdnmlDocument* document, std::int32_t textureFormat, std::int32_t kinds,
                                        bool copyMode) {
  CdnmlProject* root = document ? document->GetProject() : nullptr;
  if (!root) return false;
  Content* content = m_sceneContent;
  if (kinds & SaveShots) {
    // Selected shots, then the shots of selected shot cameras, each once in
    // id order; the devices they use go first.
    std::set<std::int32_t> shotIds;
    for (auto it = GetShotIterator(); !it.IsDone(); it.Next())
      if (IsSelected(it.Current()->GetId())) shotIds.insert(it.Current()->GetId());
    if (content)
      for (auto it = GetEntityIterator(); !it.IsDone(); it.Next())
        if (content->GetNodeKind(it.Current()) == Content::NodeCamera && IsSelected(it.Current()->GetId()))
          if (const std::int32_t shotId = content->GetCameraShotId(it.Current()); shotId != -1 && GetShot(shotId))
            shotIds.insert(shotId);
    std::vector<CdnShot*> shots;
    std::set<std::int32_t> deviceIds;
    for (std::int32_t id : shotIds) {
      CdnShot* shot = GetShot(id);
      if (!shot->IsEnabled()) continue;
      shots.push_back(shot);
      deviceIds.insert(shot->GetCamera().GetCameraDeviceId());
    }
    for (auto it = GetCameraDeviceIterator(); !it.IsDone(); it.Next())
      if (it.Current()->IsEnabled() && deviceIds.count(it.Current()->GetId()) &&
          !ExportCameraDevice(root, it.Current()))
        return false;
    for (CdnShot* shot : shots)
      if (!ExportShot(this, shot, root, kinds, false)) return false;
  }
  if (!content) {
    ReportMissingContent(*this);
    return true;
  }
  const std::vector<const CdnEntity*> selected =
      ChosenNodes(*this, [this](const CdnEntity* node) { return IsSelected(node->GetId()); });
  std::int32_t defaultMaterial = 0;
  if ((kinds & SaveMaterials) && !ExportVisibleMaterialsAndGroups(
                                     root, this, textureFormat, copyMode, defaultMaterial, [&](const CdnEntity* mesh) {
                                       return std::find(selected.begin(), selected.end(), mesh) != selected.end();
                                     }))
    return false;
  return !(kinds & SaveSceneObjects) || ExportChosenNodes(*this, root, selected, defaultMaterial, kinds);
}

bool CdnDatabase::ExportCrossReferences(CdnmlDocument* document) {
  CdnmlProject* root = document ? document->GetProject() : nullptr;
  if (!root) return false;
  for (auto it = GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    const CdnXreference* xref = it.Current();
    CdnmlXref* element = root->AddXref();
    if (!element) return false;
    static constexpr int codes[6] = {0, 1, 2, 3, 5, 4};
    const std::int32_t kind = xref->GetKind();
    element->SetKind(kind >= 1 && kind <= 5 ? codes[kind] : 0);
    element->SetUrl(xref->GetUrl());
    element->SetXrefId(xref->GetRefProject());
  }
  return true;
}

bool CdnDatabase::WriteLocatorSideFiles(CdnmlDocument* document, std::int32_t kinds) {
  CdnmlProject* root = document ? document->GetProject() : nullptr;
  if (!root) return false;
  const CdnString folder = SideFileFolder(root->GetPath());
  const bool hasLocators = GetLocator(kFirstElementId) != nullptr;

  if ((kinds & SaveLocatorColours) && hasLocators) {
    const CdnString colourPath = JoinPath(folder, kColourSideFile);
    m_saveFailure = MakeSideFileFolder(folder);
    if (m_saveFailure.IsEmpty()) m_saveFailure = OthersLinkFailure(colourPath);
    if (!m_saveFailure.IsEmpty()) return false;
    if (CdnmlDocument* colours = CreateSceneDocument(colourPath, false)) {
      for (auto it = GetLocatorIterator(); !it.IsDone(); it.Next()) {
        if (it.Current()->origin != CdnLocator::AutoMatched) continue;
        if (!ExportLocator(colours->GetProject(), it.Current(), this, false, false, true)) {
          delete colours;
          return false;
        }
      }
      errno = 0;
      m_saveFailure = WriteSceneDocument(colours, false, false, false) ? PublishFileUpdate(colourPath, 5)
                                                                       : UnwrittenSideFile(colourPath);
      if (!m_saveFailure.IsEmpty()) return false;
    }
  }

  if ((kinds & SaveLocators) && hasLocators) {
    // The reference id names one file inside the side-file folders: it comes
    // from a document that may have been written elsewhere.
    CdnString oldPath, newPath;
    const CdnString oldFolder = SideFileFolder(m_previousDocumentPath);
    for (auto it = GetXreferenceIterator(); !it.IsDone(); it.Next()) {
      if (it.Current()->GetKind() != 3) continue;
      const CdnString name = ToFileNameComponent(it.Current()->GetRefProject(), kLocatorSideFile);
      oldPath = oldFolder.IsEmpty() ? CdnString() : JoinPath(oldFolder, name);
      newPath = JoinPath(folder, name);
    }
    // Without a reference that names the locator side file, opening the
    // project would not read one: the automatic locators, with their
    // colours, stay in the document. Without one that names the colour side
    // file, the colours go with the locators.
    const bool sideFile = !newPath.IsEmpty();
    bool colourFile = false;
    for (auto it = GetXreferenceIterator(); !it.IsDone(); it.Next())
      colourFile = colourFile || it.Current()->GetKind() == 5;
    for (auto it = GetLocatorIterator(); !it.IsDone(); it.Next()) {
      const bool automatic = it.Current()->origin == CdnLocator::AutoMatched;
      if ((!automatic || !sideFile) && !ExportLocator(root, it.Current(), this, true, true, automatic)) return false;
    }
    if (sideFile) {
      m_saveFailure = MakeSideFileFolder(folder);
      if (m_saveFailure.IsEmpty()) m_saveFailure = OthersLinkFailure(newPath);
      if (!m_saveFailure.IsEmpty()) return false;
      // Nor is an earlier side file read through such a link: it could name
      // any file of ours.
      const bool copy = !m_locatorsChanged && IsFile(oldPath) && OthersLinkFailure(oldFolder).IsEmpty() &&
                        OthersLinkFailure(oldPath).IsEmpty();
      errno = 0;
      if (copy) {
        if (!SafeCopyFile(oldPath, newPath)) {
          m_saveFailure = UnwrittenSideFile(newPath);
          return false;
        }
      } else {
        // Where opening the project looks for it: the reference's file.
        CdnmlDocument* locators = CreateSceneDocument(newPath, false);
        if (!locators) return false;
        for (auto it = GetLocatorIterator(); !it.IsDone(); it.Next()) {
          if (it.Current()->origin != CdnLocator::AutoMatched) continue;
          if (!ExportLocator(locators->GetProject(), it.Current(), this, true, false, !colourFile)) {
            delete locators;
            return false;
          }
        }
        errno = 0;
        m_saveFailure = WriteSceneDocument(locators, false, false, false) ? PublishFileUpdate(newPath, 3)
                                                                          : UnwrittenSideFile(newPath);
        if (!m_saveFailure.IsEmpty()) return false;
        m_locatorsChanged = false;
      }
    }
  }
  m_saveFailure = PublishFileUpdate(folder, 4);
  return m_saveFailure.IsEmpty();
}

}  // namespace database
}  // namespace zp
