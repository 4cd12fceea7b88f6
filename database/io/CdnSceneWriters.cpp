// Writers of the 3D side: scene objects with their transforms, properties
// and meshes, compact meshes, lines, rulers, free cameras, materials with
// their texture images, mapping groups and the animation path. Nodes and
// materials are read through the database's scene content.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSaveWriters.h"
#include "database/io/CdnSceneContent.h"
#include "database/io/CdnWrittenTextures.h"
#include "documents/scene/CdnmlDocument.h"
#include "framework/CdnPath.h"
#include "framework/CdnReport.h"
#include "framework/CdnNameWalk.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"
#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPICTSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/writers/CdnPNMSaver.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "imaging/model/CdnPixel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace zp {
inline namespace database {

CdnSceneContent_Itf::~CdnSceneContent_Itf() = default;

namespace {

using Content = CdnSceneContent_Itf;

template <class E> bool SetXYZ(E* element, const CdnVect3<double>& v, double factor = 1.0) {
  if (!element) return false;
  element->SetX(v.x * factor);
  element->SetY(v.y * factor);
  element->SetZ(v.z * factor);
  return true;
}

bool IsSaved(const CdnEntity* entity) { return entity->TestFlag(FlagSaved); }

}  // namespace

// What the texture export of the running save did outside the document.
struct CdnTextureExportUndo::Log {
  CdnDatabase* database = nullptr;
  Log* outer = nullptr;
  // The texture folder the save made; empty when it was there.
  std::string madeFolder;
  // The files the save wrote in the texture folder that were not there.
  std::vector<std::string> newFiles;
  // Each texture's file name and exported flag before the save.
  struct Texture {
    CsgTexture* texture;
    CdnString fileName;
    bool exported;
  };
  std::vector<Texture> textures;
};

// The folder the texture images of the database's saves are moved to.
struct CdnTextureDestination::Scope {
  const CdnDatabase* database;
  std::string folder;
  Scope* outer;
};

namespace {

thread_local CdnTextureExportUndo::Log* t_exportLog = nullptr;
thread_local CdnTextureDestination::Scope* t_destination = nullptr;

// Names tried for one image before the save gives up on it.
constexpr int kMaxTextureNameTries = 1000;

// Empty when the images stay where they are written.
std::string TextureDestinationOf(const CdnDatabase* database) {
  for (const CdnTextureDestination::Scope* scope = t_destination; scope; scope = scope->outer)
    if (scope->database == database) return scope->folder;
  return std::string();
}

CdnTextureExportUndo::Log* ExportLogOf(const CdnDatabase* database) {
  for (CdnTextureExportUndo::Log* log = t_exportLog; log; log = log->outer)
    if (log->database == database) return log;
  return nullptr;
}

bool EntryThere(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// True when the entry at path is a plain file and the texture's own file,
// however each is spelled; a link there is never taken for it.
bool IsOwnTextureFile(const std::string& path, const std::string& ownFile) {
  struct stat at {};
  struct stat own {};
  return !path.empty() && !ownFile.empty() && ::lstat(path.c_str(), &at) == 0 && S_ISREG(at.st_mode) &&
         ::lstat(ownFile.c_str(), &own) == 0 && at.st_dev == own.st_dev && at.st_ino == own.st_ino;
}

// Removes a file a failed save wrote: only while it is a plain file of the
// user's, never what a link there names.
void RemoveFileOfFailedSave(const std::string& path) {
  CdnNameWalk walk;
  struct stat info {};
  if (walk.Walk(path) && !walk.Name().empty() && walk.Stat(info) && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    walk.RemoveEntry(walk.Name());
}

// Removes a folder a failed save made, with what it holds: only while it is
// a real folder of the user's, never through a link.
void RemoveFolderOfFailedSave(const std::string& path) {
  CdnNameWalk walk;
  struct stat info {};
  if (walk.Walk(path) && !walk.Name().empty() && walk.Stat(info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
    CdnRemoveTreeAt(walk.Folder(), walk.Name());
}

// Writer and extension of a texture image; null when the format has none.
std::unique_ptr<CdnImageSaver> TextureWriter(const CdnImage* image, std::int32_t format, CdnString& extension) {
  if (image->GetPixelKind() == PixelRGBA32) {
    extension = CdnString(u".hdr");
    return std::make_unique<CdnHDRSaver>();
  }
  switch (format) {
    case TextureJpeg: extension = CdnString(u".jpg"); return std::make_unique<CdnJPGSaver>();
    case TexturePng: extension = CdnString(u".png"); return std::make_unique<CdnPNGSaver>();
    case TexturePnm: extension = CdnString(u".pnm"); return std::make_unique<CdnPNMSaver>();
    case TextureTga: extension = CdnString(u".tga"); return std::make_unique<CdnTGASaver>();
    case TextureTiff: extension = CdnString(u".tif"); return std::make_unique<CdnTIFFSaver>();
    case TexturePict: extension = CdnString(u".pic"); return std::make_unique<CdnPICTSaver>();
    default: return nullptr;
  }
}

bool TextureFileExists(const CdnString& path) {
  struct stat info {};
  return ::stat(CdnFsPath(path).c_str(), &info) == 0;
}

// Writes the image to a new file beside the path and renames it into place,
// so that a failed write leaves any earlier image whole.
bool WriteImageSafely(CdnImageSaver& writer, const CdnImage* image, const CdnString& path) {
  CdnReplacedFile out;
  if (!out.Create(path, CdnReplacedFile::Fallback::Fail) || !out.ReleaseStream()) return false;
  return writer.Save(image, CdnFromFsPath(out.GetWritePath())) && out.Commit();
}

// On a failure, failed is set; when the texture's image could not be written,
// textureFailure says why.
CdnmlMaterial* ExportMaterial(CdnmlProject* root, CdnDatabase* database, CdnMaterial* material, std::int32_t format,
                              bool copyMode, std::int32_t& defaultMaterial, bool& failed, CdnTextureFiles& files,
                              CdnString& textureFailure) {
  Content* content = database->GetSceneContent();
  switch (content->GetMaterialKind(material)) {
    case Content::MaterialTexturableColor: {
      CdnColorMaterialDesc desc;
      content->GetColorMaterial(material, desc);
      CdnmlMaterial* element = root->AddMaterial();
      if (!element) break;
      element->SetId(DocumentId(material->GetId()));
      element->SetName(material->GetName());
      element->SetOpacity(1.0 - desc.transparency);
      if (desc.hasTexture) {
        CdnmlTextureMap* map = element->AddTextureMap();
        if (!map) break;
        const Content::TextureKind kind = desc.texture ? content->GetTextureKind(desc.texture) : Content::TextureNone;
        if (kind != Content::TextureFile && kind != Content::TextureFileExtracted) break;
        const CdnString documentPath = root->GetPath();
        const CdnString path = ExportTextureImage(database, TextureFolderOf(database, documentPath),
                                                  material->GetName(), desc.texture, format, &files, &textureFailure);
        if (!textureFailure.IsEmpty()) break;
        if (!path.IsEmpty()) {
          if (database->IsUseTextureFolder()) {
            // Relative to the folder part of the texture folder's text cut
            // before its last separator.
            const std::u16string folder = database->GetTextureFolder().Text();
            const std::size_t cut = folder.find_last_of(u"/\\");
            const CdnString base(cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut));
            map->SetImage(MakeRelativePath(path, base));
          } else {
            map->SetImage(MakeRelativePath(path, documentPath));
          }
          if (!copyMode && content->GetTextureFileName(desc.texture) != path) {
            content->SetTextureFileName(desc.texture, path);
            content->InvalidateTexture(desc.texture);
          }
        } else if (!copyMode) {
          // No image to write (its file gone or unreadable since the open):
          // the map keeps naming the texture's file, from the new document.
          // A copy recorded under its file name alone leaves the computer:
          // it names the file by its name, never by a way to the user's
          // folders.
          CdnString file = content->GetTextureFileName(desc.texture);
          const CdnString previous = database->GetPreviousDocumentPath();
          if (!file.IsEmpty() && !IsAbsolutePath(file) && !previous.IsEmpty()) file = MakeAbsolutePath(file, previous);
          if (RecordedUnderFileNameOnly(database))
            file = GetFileNameAndExtension(file);
          else if (IsAbsolutePath(file))
            file = MakeRelativePath(file, documentPath);
          if (!file.IsEmpty()) map->SetImage(file);
        }
        if (kind == Content::TextureFileExtracted)
          for (const CdnShot* shot : content->GetTextureSourceShots(desc.texture))
            if (shot) map->AddShotId(DocumentId(shot->GetId()));
      } else {
        CdnmlColor* colour = element->AddColor();
        if (!colour) break;
        colour->SetRed(desc.red);
        colour->SetGreen(desc.green);
        colour->SetBlue(desc.blue);
      }
      return element;
    }
    case Content::MaterialDefault: {
      CdnmlMaterial* element = root->AddMaterial();
      if (!element) break;
      element->SetId(DocumentId(material->GetId()));
      element->SetName(material->GetName());
      CdnmlColor* colour = element->AddColor();
      if (!colour) break;
      colour->SetRed(128);
      colour->SetGreen(128);
      colour->SetBlue(128);
      defaultMaterial = DocumentId(material->GetId());
      return element;
    }
    default: return nullptr;
  }
  failed = true;
  return nullptr;
}

// The MGRP of one mapping group when its mesh has faces in it.
bool ExportMappingGroup(CdnmlProject* root, CdnDatabase* database, const CdnMappingGroup* group,
                        const std::map<std::int32_t, std::int32_t>& meshIds) {
  Content* content = database->GetSceneContent();
  const std::int32_t meshId = group->GetMeshId();
  CdnEntity* mesh = meshId == kFirstElementId ? nullptr : database->GetEntity(meshId);
  if (!mesh) return true;
  const std::vector<std::int32_t> faces = content->GetFacesOfGroup(mesh, group);
  if (faces.empty()) return true;
  CdnmlMappingGroup* element = root->AddMappingGroup();
  if (!element) return false;
  element->SetDu(static_cast<double>(group->GetUVRatio()) * group->GetVScale());
  element->SetDv(group->GetVScale());
  element->SetFlag(group->GetMode() == 1);
  if (group->GetMaterialId() != -1) element->SetMaterialId(DocumentId(group->GetMaterialId()));
  element->SetName(group->GetName());
  CdnmlFaceGroup* faceGroup = element->AddFaceGroup();
  if (!faceGroup) return false;
  const auto entry = meshIds.find(meshId);
  faceGroup->SetObject(entry == meshIds.end() ? 0 : entry->second);
  faceGroup->SetFaceIndexList(faces);
  return true;
}

}  // namespace

bool ExportTransform(CdnmlTransform* transform, const CdnSceneTransform& value) {
  if (!transform) return false;
  return SetXYZ(transform->AddTranslation(), value.translation) &&
         SetXYZ(transform->AddRotation(), value.rotation, kRadiansToDegrees) &&
         SetXYZ(transform->AddScaling(), value.scaling) && SetXYZ(transform->AddScalingPivot(), value.scalingPivot) &&
         SetXYZ(transform->AddScalingCompensation(), value.scalingCompensation) &&
         SetXYZ(transform->AddRotationPivot(), value.rotationPivot) &&
         SetXYZ(transform->AddRotationCompensation(), value.rotationCompensation) &&
         SetXYZ(transform->AddRotationAxis(), value.rotationAxis, kRadiansToDegrees);
}

bool ExportProperties(CxmlElement* element, const CdnEntity* node) {
  if (!element || !node) return false;
  for (int i = 0; CdnProperty* property = node->GetOwnedProperty(i); ++i) {
    if (!property->IsSaved()) continue;
    if (auto* p = dynamic_cast<CdnBoolProperty*>(property)) {
      auto* value = new CdnmlBooleanValue;
      value->SetName(p->GetName());
      value->SetValue(p->GetValue());
      element->AddChild(value);
    } else if (auto* p = dynamic_cast<CdnIntProperty*>(property)) {
      auto* value = new CdnmlIntegerValue;
      value->SetName(p->GetName());
      value->SetValue(p->GetValue());
      element->AddChild(value);
    } else if (auto* p = dynamic_cast<CdnDoubleProperty*>(property)) {
      auto* value = new CdnmlRealValue;
      value->SetName(p->GetName());
      value->SetValue(p->GetValue());
      element->AddChild(value);
    } else if (auto* p = dynamic_cast<CdnStringProperty*>(property)) {
      auto* value = new CdnmlStringValue;
      value->SetName(p->GetName());
      value->SetValue(p->GetValue());
      element->AddChild(value);
    }
  }
  return true;
}

namespace {

// The SOBJ of a node: under the parent SOBJ, or under the root without one.
CdnmlSceneObject* AddObjectElement(CdnmlSceneObject* parent, CdnmlProject* root) {
  return parent ? parent->AddSceneObject() : root ? root->AddSceneObject() : nullptr;
}

bool FillCompactMeshObject(CdnmlSceneObject* object, const CdnEntity* node, CdnDatabase* database) {
  Content* content = database->GetSceneContent();
  if (!object || !node || !content) return false;
  object->SetId(DocumentId(node->GetId()));
  object->SetName(node->GetName());
  CdnCompactMeshDesc desc;
  content->GetCompactMesh(node, desc);
  CdnmlCompactMesh* mesh = object->AddCompactMesh();
  if (!mesh) return false;
  // A reference that no longer exists leaves xrefid empty.
  if (CdnXreference* xref = desc.xreferenceId == kFirstElementId ? nullptr : database->GetXreference(desc.xreferenceId))
    mesh->SetXrefId(xref->GetRefProject());
  mesh->SetQ(desc.quality);
  mesh->SetB(desc.baseName);
  CdnSceneTransform transform;
  content->GetTransform(node, transform);
  return ExportTransform(object->AddTransform(), transform);
}

// A line with fewer than two points is not written: the loader makes no line
// of it either, so it is left out with a report line and the rest of the
// document is kept (refusing it would refuse the whole save).
bool SkipDegenerateLine(Content* content, const CdnEntity* node) {
  if (!content || !node || content->GetPoints(node).size() >= 2) return false;
  CdnReport("Line \"%s\" has fewer than two points: not saved\n", node->GetName().ToUtf8().c_str());
  return true;
}

CdnmlSceneObject* AddLineObject(CdnDatabase* database, const CdnEntity* node, CdnmlSceneObject* parent,
                                CdnmlProject* root) {
  Content* content = database->GetSceneContent();
  if (!node || !content) return nullptr;
  const std::vector<CdnVect3<double>> vertices = content->GetPoints(node);
  if (vertices.size() < 2) return nullptr;
  CdnmlSceneObject* object = AddObjectElement(parent, root);
  if (!object) return nullptr;
  CdnSceneTransform transform;
  content->GetTransform(node, transform);
  if (!ExportTransform(object->AddTransform(), transform)) return nullptr;
  object->SetId(DocumentId(node->GetId()));
  object->SetName(node->GetName());
  CdnmlLine* line = object->AddLine();
  if (!line) return nullptr;
  for (const CdnVect3<double>& v : vertices)
    if (!SetXYZ(line->AddVertex(), v)) return nullptr;
  return object;
}

}  // namespace

bool ExportSceneObject(CdnDatabase* database, const CdnEntity* node, CdnmlSceneObject* parent, CdnmlProject* root,
                       std::int32_t defaultMaterial, std::int32_t kinds) {
  Content* content = database->GetSceneContent();
  if (!content || !node || !content->IsGroup(node)) return true;
  CdnmlSceneObject* object = AddObjectElement(parent, root);
  if (!object) return false;
  object->SetId(DocumentId(node->GetId()));
  object->SetName(node->GetName());
  CdnSceneTransform transform;
  content->GetTransform(node, transform);
  if (!ExportProperties(object, node) || !ExportTransform(object->AddTransform(), transform)) return false;
  if (content->GetNodeKind(node) == Content::NodeMesh && IsSaved(node)) {
    CdnmlMesh* mesh = object->AddMesh();
    if (!mesh || !content->WriteMesh(node, mesh, database->GetSceneLink(), defaultMaterial, (kinds & SaveNormals) != 0,
                                     (kinds & SaveMaterials) != 0))
      return false;
  }
  // Every child that is a scene object of the document, at any depth: the
  // reader takes lines and compact meshes as children as well as groups.
  const int count = content->GetChildCount(node);
  for (int i = 0; i < count; ++i) {
    const CdnEntity* child = content->GetChild(node, i);
    bool ok;
    switch (child ? content->GetNodeKind(child) : Content::NodeUnknown) {
      case Content::NodeLine:
        ok = SkipDegenerateLine(content, child) || AddLineObject(database, child, object, nullptr) != nullptr;
        break;
      case Content::NodeCompactMesh: ok = FillCompactMeshObject(object->AddSceneObject(), child, database); break;
      default: ok = ExportSceneObject(database, child, object, nullptr, defaultMaterial, kinds); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool ExportCompactMesh(CdnmlProject* root, const CdnEntity* node, CdnDatabase* database) {
  if (!root) return false;
  return FillCompactMeshObject(root->AddSceneObject(), node, database);
}

bool ExportLine(CdnDatabase* database, const CdnEntity* node, CdnmlProject* root) {
  if (!root) return false;
  return SkipDegenerateLine(database->GetSceneContent(), node) || AddLineObject(database, node, nullptr, root);
}

CdnmlRuler* ExportRuler(CdnDatabase* database, const CdnEntity* node, CdnmlProject* root) {
  Content* content = database->GetSceneContent();
  if (!root || !node || !content) return nullptr;
  CdnmlRuler* ruler = root->AddRuler();
  if (!ruler) return nullptr;
  const Content::NodeKind kind = content->GetNodeKind(node);
  if (kind != Content::NodeDistanceRuler && kind != Content::NodeAngleRuler) return ruler;
  ruler->SetName(node->GetName());
  CdnSceneTransform transform;
  content->GetTransform(node, transform);
  if (!ExportTransform(ruler->AddTransform(), transform)) return nullptr;
  const std::vector<CdnVect3<double>> points = content->GetPoints(node);
  const std::size_t count = kind == Content::NodeDistanceRuler ? 2 : 3;
  for (std::size_t i = 0; i < count; ++i)
    if (!SetXYZ(ruler->AddVertex(), i < points.size() ? points[i] : CdnVect3<double>{0, 0, 0})) return nullptr;
  return ruler;
}

CdnmlCameraFrame* ExportFreeCamera(CdnDatabase* database, CdnmlProject* root, const CdnEntity* camera) {
  Content* content = database->GetSceneContent();
  if (!root || !camera || !content) return nullptr;
  CdnmlCameraFrame* frame = root->AddCameraFrame();
  if (!frame) return nullptr;
  frame->SetName(camera->GetName());
  frame->SetFov(content->GetCameraFieldOfView(camera));
  CdnSceneTransform transform;
  content->GetTransform(camera, transform);
  if (!SetXYZ(frame->AddTranslation(), transform.translation) ||
      !SetXYZ(frame->AddRotation(), transform.rotation, kRadiansToDegrees))
    return nullptr;
  return frame;
}

CdnString TextureFolderOf(CdnDatabase* database, const CdnString& documentPath) {
  if (database->IsUseTextureFolder()) return database->GetTextureFolder();
  if (database->IsBesideDocument()) return GetDirectoryPart(documentPath);
  return JoinPath(GetDirectoryPart(documentPath), GetFileTitle(documentPath) + CdnString(u"_TX"));
}

CdnString ExportTextureImage(CdnDatabase* database, const CdnString& folder, const CdnString& name, CsgTexture* texture,
                             std::int32_t format, CdnTextureFiles* files, CdnString* failure) {
  const auto refuse = [&](const std::string& why) {
    if (failure) *failure = CdnString(u"the texture images could not be saved: ") + CdnString(why);
    return CdnString();
  };
  Content* content = database->GetSceneContent();
  if (!content || !texture) return CdnString();
  const CdnImage* image = content->GetTextureImage(texture);
  if (!image) return CdnString();
  // A format that writes no images needs no folder.
  CdnString extension;
  std::unique_ptr<CdnImageSaver> writer = TextureWriter(image, format, extension);
  if (!writer) return CdnString();
  CdnTextureExportUndo::Log* log = ExportLogOf(database);
  if (log && std::none_of(log->textures.begin(), log->textures.end(),
                          [&](const CdnTextureExportUndo::Log::Texture& t) { return t.texture == texture; }))
    log->textures.push_back({texture, content->GetTextureFileName(texture), content->IsTextureExported(texture)});
  const bool ownFolder = !database->IsUseTextureFolder() && !database->IsBesideDocument();
  if (!folder.IsEmpty() && ownFolder) {
    // Another user's link named like the project's texture folder would aim
    // the images at any folder of ours, and a folder another user made there
    // is theirs to read and replace: the images are not written in either.
    std::string why;
    bool made = false;
    const int fd = CdnMakeFolder(CdnFsPath(folder), 0777, CdnFolderUse::Shared, &made, &why);
    if (fd < 0) return refuse(why);
    ::close(fd);
    if (made && log && log->madeFolder.empty()) log->madeFolder = CdnFsPath(folder);
  } else if (!folder.IsEmpty()) {
    // A folder of the user's choosing, made when missing, never reached
    // through another user's link.
    const std::string native = CdnFsPath(folder);
    if (const std::string why = CdnOthersLinkFailure(native); !why.empty()) return refuse(why);
    if (::mkdir(native.c_str(), 0777) != 0 && errno != EEXIST) return refuse(native + ": " + std::strerror(errno));
  }
  // A material name from a document names one file inside the folder; names
  // that give the same file name are told apart by a number. In the folder
  // the images are written to (the project's own texture folder, a folder
  // the user chose or the project's folder), and in the folder they are
  // moved to after the save, what is at a name is the project's when it is
  // the texture's own file (the project names it) or a texture file the
  // program wrote there and that still holds those bytes; anything else is
  // the user's and keeps its name, the image taking the next free one with
  // "~" before the extension.
  const std::string destination = TextureDestinationOf(database);
  const std::string ownFile = CdnFsPath(content->GetTextureFileName(texture));
  const auto usersNameAt = [&](const CdnString& candidate) {
    const std::string file = CdnFsPath(GetFileNameAndExtension(candidate));
    const auto users = [&](const std::string& in) {
      const std::string at = in + "/" + file;
      return EntryThere(at) && !IsOwnTextureFile(at, ownFile) && !IsWrittenTexture(in, file);
    };
    return (!folder.IsEmpty() && users(CdnFsPath(folder))) || (!destination.empty() && users(destination));
  };
  const CdnString base = ToFileNameComponent(name, CdnString(u"texture"));
  CdnString stem = base;
  CdnString path = JoinPath(folder, base + extension);
  for (int n = 2, tries = 0;; ++tries) {
    if (tries > kMaxTextureNameTries) return refuse(CdnFsPath(path) + ": no free name for the image");
    if (files) {
      const auto at = files->find(path.Text());
      if (at != files->end() && at->second != texture) {
        CdnString numbered;
        numbered.Format(u"_%d", n++);
        stem = base + numbered;
        path = JoinPath(folder, stem + extension);
        continue;
      }
    }
    if (usersNameAt(path)) {
      stem = stem + CdnString(u"~");
      path = JoinPath(folder, stem + extension);
      continue;
    }
    if (files) files->try_emplace(path.Text(), texture);
    break;
  }
  if (content->IsTextureExported(texture) && TextureFileExists(path)) return path;
  const bool fileThere = EntryThere(CdnFsPath(path));
  if (!WriteImageSafely(*writer, image, path)) return refuse(CdnFsPath(path) + ": the image could not be written");
  // What the save wrote is the program's, which a later save may replace;
  // in the project's own texture folder, also remove once no material uses
  // it.
  if (!folder.IsEmpty()) {
    const std::string record = CdnFsPath(folder) + "/" + kWrittenTexturesRecord;
    const bool recordThere = EntryThere(record);
    RecordWrittenTexture(CdnFsPath(folder), CdnFsPath(GetFileNameAndExtension(path)));
    if (log && ownFolder && !fileThere) log->newFiles.push_back(CdnFsPath(path));
    if (log && ownFolder && !recordThere && EntryThere(record)) log->newFiles.push_back(record);
  }
  content->SetTextureExported(texture, true);
  return path;
}

CdnTextureDestination::CdnTextureDestination(const CdnDatabase* database, const std::string& folder)
    : m_scope(std::make_unique<Scope>(Scope{database, folder, t_destination})) {
  t_destination = m_scope.get();
}

CdnTextureDestination::~CdnTextureDestination() { t_destination = m_scope->outer; }

CdnTextureExportUndo::CdnTextureExportUndo(CdnDatabase* database) : m_log(std::make_unique<Log>()) {
  m_log->database = database;
  m_log->outer = t_exportLog;
  t_exportLog = m_log.get();
}

CdnTextureExportUndo::~CdnTextureExportUndo() {
  t_exportLog = m_log->outer;
  if (m_kept) return;
  if (Content* content = m_log->database ? m_log->database->GetSceneContent() : nullptr) {
    for (const Log::Texture& entry : m_log->textures) {
      if (content->GetTextureFileName(entry.texture) != entry.fileName) {
        // The image is read from the file the save wrote while it is there,
        // and stays in memory under the file name it had.
        content->GetTextureImage(entry.texture);
        content->SetTextureFileName(entry.texture, entry.fileName);
      }
      content->SetTextureExported(entry.texture, entry.exported);
    }
  }
  if (!m_log->madeFolder.empty()) {
    RemoveFolderOfFailedSave(m_log->madeFolder);
    return;
  }
  for (const std::string& file : m_log->newFiles)
    RemoveFileOfFailedSave(file);
}

bool ExportMaterials(CdnmlProject* root, CdnDatabase* database, std::int32_t format, bool copyMode,
                     std::int32_t& defaultMaterial, CdnString* textureFailure) {
  defaultMaterial = 0;
  if (!root || !database->GetSceneContent()) return root != nullptr;
  CdnTextureFiles files;
  for (auto it = database->GetMaterialIterator(); !it.IsDone(); it.Next()) {
    CdnMaterial* material = it.Current();
    if (!material->TestFlag(FlagSaved)) continue;
    bool failed = false;
    CdnString why;
    ExportMaterial(root, database, material, format, copyMode, defaultMaterial, failed, files, why);
    if (textureFailure) *textureFailure = why;
    if (failed) return false;
  }
  return true;
}

namespace {

// Saved transformed meshes without children: entity id -> document id.
std::map<std::int32_t, std::int32_t> MeshIdTable(CdnDatabase* database, bool visibleOnly,
                                                 const std::function<bool(const CdnEntity*)>& chosen = nullptr) {
  Content* content = database->GetSceneContent();
  std::map<std::int32_t, std::int32_t> table;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    const CdnEntity* entity = it.Current();
    if (!IsSaved(entity) || content->GetNodeKind(entity) != Content::NodeMesh) continue;
    if (content->IsGroup(entity) && content->GetChildCount(entity) > 0) continue;
    if (chosen) {
      if (!chosen(entity)) continue;
    } else if (visibleOnly && (!content->IsVisible(entity) || !content->IsTopLevel(entity))) {
      continue;
    }
    table[entity->GetId()] = DocumentId(entity->GetId());
  }
  return table;
}

}  // namespace

void ExportMappingGroups(CdnmlProject* root, CdnDatabase* database) {
  Content* content = database->GetSceneContent();
  if (!root || !content) return;
  const std::map<std::int32_t, std::int32_t> meshIds = MeshIdTable(database, false);
  CsgMaterialMgr* manager = database->GetSceneLink();
  if (!manager) return;
  for (const CdnMappingGroup* group : content->GetMappingGroups(manager))
    if (group && !ExportMappingGroup(root, database, group, meshIds)) return;
}

bool ExportVisibleMaterialsAndGroups(CdnmlProject* root, CdnDatabase* database, std::int32_t format, bool copyMode,
                                     std::int32_t& defaultMaterial,
                                     const std::function<bool(const CdnEntity*)>& chosen) {
  defaultMaterial = 0;
  Content* content = database->GetSceneContent();
  if (!root) return false;
  if (!content) return true;
  const std::map<std::int32_t, std::int32_t> meshIds = MeshIdTable(database, true, chosen);
  std::vector<CdnMappingGroup*> groups;
  if (CsgMaterialMgr* manager = database->GetSceneLink())
    for (const auto& [meshId, documentId] : meshIds)
      for (CdnMappingGroup* group : content->GetMappingGroupsOfMesh(manager, meshId))
        if (group) groups.push_back(group);
  CdnTextureFiles files;
  for (const CdnMappingGroup* group : groups) {
    const std::int32_t materialId = group->GetMaterialId();
    CdnMaterial* material = materialId == kFirstElementId ? nullptr : database->GetMaterial(materialId);
    if (!material || !material->TestFlag(FlagSaved)) continue;
    bool failed = false;
    CdnString why;
    ExportMaterial(root, database, material, format, copyMode, defaultMaterial, failed, files, why);
    if (failed) return false;
  }
  for (const CdnMappingGroup* group : groups)
    if (!ExportMappingGroup(root, database, group, meshIds)) return false;
  return true;
}

CdnmlAnimationPath* ExportAnimationPath(CdnmlProject* root, CdnDatabase* database) {
  CdnmlAnimationPath* path = root ? root->AddAnimationPath() : nullptr;
  if (!path) return nullptr;
  path->SetName(CdnString(u"Animation Path"));
  for (auto it = database->GetKeyFrameIterator(); !it.IsDone(); it.Next()) {
    const CdnKeyFrame* key = it.Current();
    CdnmlCameraFrame* frame = path->AddCameraFrame();
    if (!frame) return nullptr;
    frame->SetName(CdnString(u"Key"));
    frame->SetFov(key->fieldOfView);
    frame->SetTime(static_cast<int>(std::trunc(key->time)));
    if (!SetXYZ(frame->AddTranslation(), key->position)) return nullptr;
    const CdnQuaternion q(key->orientation.x, key->orientation.y, key->orientation.z, key->orientation.w);
    CdnMatrix33 m = q.GetMatrix();
    CdnVect3<double> angles;
    EulerXYZFromRotation(&m(0, 0), &angles.x, &angles.y, &angles.z);
    if (!SetXYZ(frame->AddRotation(), angles, kRadiansToDegrees)) return nullptr;
  }
  return path;
}

}  // namespace database
}  // namespace zp
