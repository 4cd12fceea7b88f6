#include "commands/CfcExportDialog.h"
#include "framework/CdnTempFiles.h"

#include "commands/CfcDialogBinding.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CkvMsDNSA.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnFileUtilities.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "kernel/io/CdnIOKernel.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgObjModel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace zp {
inline namespace commands {

namespace {

QString& ExportConvertersFolder() {
  static QString folder;
  return folder;
}

// The project's editable meshes with faces (only those selected, with
// selectedOnly), in the database's order.
std::vector<CsgMesh*> ExportEditableMeshes(CdnDatabase* database, bool selectedOnly = false) {
  std::vector<CsgMesh*> meshes;
  if (!database) return meshes;
  for (CdnMapIterator<CdnEntity*> it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
        mesh && mesh->GetFaceCount() > 0 && (!selectedOnly || mesh->IsSelected()))
      meshes.push_back(mesh);
  return meshes;
}

// The model narrowed to its selected triangles while a selection is
// written: groups of those triangles, in their order, stand in for the
// model's groups (a group without a selected triangle is left out); the
// model's own groups come back on destruction. The vertices stay: the
// writer writes the ones the triangles use.
class ExportSelectedTriangles {
public:
  explicit ExportSelectedTriangles(CsgObjModel& model) : m_model(model), m_groups(std::move(model.groups)) {
    model.groups.clear();
    for (const auto& group : m_groups) {
      auto part = std::make_unique<CsgObjGroup>();
      part->name = group->name;
      part->materialIndex = group->materialIndex;
      for (std::int32_t t : group->selection) {
        if (t < 0 || t >= group->triangleCount) continue;
        const auto first = group->triangles.begin() + std::ptrdiff_t(t) * 3;
        part->triangles.insert(part->triangles.end(), first, first + 3);
        ++part->triangleCount;
      }
      m_triangles += part->triangleCount;
      if (part->triangleCount > 0) model.groups.push_back(std::move(part));
    }
  }
  ~ExportSelectedTriangles() { m_model.groups = std::move(m_groups); }
  ExportSelectedTriangles(const ExportSelectedTriangles&) = delete;
  ExportSelectedTriangles& operator=(const ExportSelectedTriangles&) = delete;

  int TriangleCount() const { return m_triangles; }

private:
  CsgObjModel& m_model;
  std::deque<std::unique_ptr<CsgObjGroup>> m_groups;
  int m_triangles = 0;
};

// Whether a drawing of the selection shows something: selected triangles
// of the model, or a selected reference point, line or editable mesh
// (cameras and measures are not drawn).
bool ExportSelectionIsDrawn(CdnDatabase* database, CsgCompactMesh* model) {
  if (model && model->GetSelectedTriangleCount() > 0) return true;
  if (!database) return false;
  for (auto it = database->GetSelection(4); !it.IsDone(); it.Next()) {
    CdnEntity* entity = database->GetEntity(it.Current());
    if (dynamic_cast<CsgLocator*>(entity) || dynamic_cast<CsgLine*>(entity) || dynamic_cast<CsgMesh*>(entity))
      return true;
  }
  return false;
}

// The texture file of a material, or empty: only a file texture whose file
// exists can be written beside an exported mesh.
QString ExportTextureFileOf(CdnMaterial* material) {
  auto* textured = dynamic_cast<CsgTexturableColorMaterial*>(material);
  if (!textured || !textured->GetTexturableColor().HasTexture()) return QString();
  auto* texture = dynamic_cast<CsgFileTexture*>(textured->GetTexturableColor().GetTexture());
  if (!texture) return QString();
  const QString path = texture->GetFileName().ToQString();
  return QFileInfo(path).isFile() ? path : QString();
}

// A material name as one word of an OBJ or MTL line, unique in the model.
std::string ExportMaterialName(const CdnString& name, std::set<std::string>& used) {
  std::string word = name.ToUtf8();
  for (char& c : word)
    if (static_cast<unsigned char>(c) <= ' ') c = '_';
  if (word.empty()) word = "material";
  std::string unique = word;
  for (int n = 2; !used.insert(unique).second; ++n)
    unique = word + "_" + std::to_string(n);
  return unique;
}

// The editable meshes gathered into one model in world coordinates (faces
// of more corners fanned from their first corner). A corner keeps its own
// texture coordinate: a vertex is made per distinct pair of position and
// texture coordinate. Faces are grouped by the material of their mapping
// group; a material with a texture file names it, so the model writes its
// material library and texture images; faces without a material go to the
// default group.
std::unique_ptr<CsgCompactMesh> ExportGatherEditableMeshes(CdnDatabase* database, const std::vector<CsgMesh*>& meshes) {
  auto gathered = std::make_unique<CsgCompactMesh>();
  CsgObjModel& model = gathered->model;
  CsgMaterialMgr mappings(database);
  std::map<std::int32_t, CsgObjGroup*> groupOfMaterial;
  std::set<std::string> usedNames;
  auto groupOf = [&](std::int32_t owner) -> CsgObjGroup* {
    const std::int32_t materialId = owner == -1 ? -1 : mappings.GetMaterialOfMappingGroup(owner);
    CdnMaterial* material = materialId == -1 ? nullptr : database->GetMaterial(materialId);
    const std::int32_t key = material ? materialId : -1;
    if (auto it = groupOfMaterial.find(key); it != groupOfMaterial.end()) return it->second;
    CsgObjGroup* group = nullptr;
    if (!material) {
      group = model.FindOrAddGroup(std::string());
      group->materialIndex = CsgObjGroup::kNoMaterial;
    } else {
      CsgObjMaterial entry;
      entry.hasName = true;
      entry.name = ExportMaterialName(material->GetName(), usedNames);
      if (auto* coloured = dynamic_cast<CsgTexturableColorMaterial*>(material)) {
        const CdnColor colour = coloured->GetTexturableColor().GetColor();
        entry.diffuse[0] = colour.red / 255.0f;
        entry.diffuse[1] = colour.green / 255.0f;
        entry.diffuse[2] = colour.blue / 255.0f;
      }
      entry.texturePath = QFile::encodeName(ExportTextureFileOf(material)).toStdString();
      model.materials.push_back(std::move(entry));
      group = model.FindOrAddGroup(model.materials.back().name);
      group->materialIndex = model.materialCount++;
    }
    groupOfMaterial.emplace(key, group);
    return group;
  };
  // The order of the map does not reach the file: vertices are numbered as
  // they are first met.
  struct Corner {
    std::uintptr_t vertex;
    bool hasUV;
    double u, v;
    bool operator<(const Corner& o) const {
      return std::tie(vertex, hasUV, u, v) < std::tie(o.vertex, o.hasUV, o.u, o.v);
    }
  };
  bool anyUV = false;
  std::vector<CdnHalfEdge*> halfEdges;
  std::vector<std::int32_t> corners;
  for (CsgMesh* mesh : meshes) {
    const CdnMatrix44 world = mesh->GetWorldMatrix();
    std::map<Corner, std::int32_t> made;
    auto cornerIndex = [&](CdnHalfEdge* h) {
      CdnTopoVect uv;
      const bool hasUV = h->GetUVValue(uv);
      const Corner corner{reinterpret_cast<std::uintptr_t>(h->vertex), hasUV, hasUV ? uv.x : 0.0, hasUV ? uv.y : 0.0};
      auto [it, added] = made.emplace(corner, model.vertexCount);
      if (added) {
        const CdnVect3<double> p = world.TransformPoint(CdnVect3<double>{h->vertex->x, h->vertex->y, h->vertex->z});
        model.vertices.insert(model.vertices.end(), {float(p.x), float(p.y), float(p.z)});
        model.texCoords.insert(model.texCoords.end(), {float(corner.u), float(corner.v)});
        anyUV = anyUV || hasUV;
        ++model.vertexCount;
      }
      return it->second;
    };
    for (CdnFace* face : mesh->GetFaces()) {
      halfEdges.clear();
      face->CollectHalfEdges(halfEdges);
      if (halfEdges.size() < 3) continue;
      corners.clear();
      for (CdnHalfEdge* h : halfEdges)
        corners.push_back(cornerIndex(h));
      CsgObjGroup* group = groupOf(face->GetOwner());
      for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        group->triangles.insert(group->triangles.end(), {corners[0], corners[i], corners[i + 1]});
        ++group->triangleCount;
      }
    }
  }
  if (anyUV) {
    model.texCoordCount = model.vertexCount;
  } else {
    model.texCoords.clear();
  }
  model.hasMaterialLibrary = model.materialCount > 0;
  model.materialLibraryName = "materials.mtl";
  model.ready = 1;
  return gathered;
}

// A cross-reference of the scene document's kind "mesh".
bool ExportHasMeshXref(CdnDatabase* database) {
  if (!database) return false;
  for (CdnMapIterator<CdnXreference*> it = database->GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current() && it.Current()->GetKind() == 4) return true;
  return false;
}

// The folder of a path with its drive (a trailing separator).
QString ExportFolderOf(const CdnString& path) {
  CdnString drive, folder, title, extension;
  SplitPath(path, &drive, &folder, &title, &extension);
  return (drive + folder).ToQString();
}

// Writes the mesh with its material library and textures; false with the
// reason in *why.
bool ExportMeshObj(CsgCompactMesh* mesh, const CdnString& path, bool groups, QString* why) {
  if (mesh->ExportObjMerged(path, true, true, groups)) return true;
  const std::string failure = mesh->model.GetSaveFailure();
  *why = failure.empty()
             ? QCoreApplication::translate("CfcExportDialog", "A texture image of the mesh could not be copied to %1.")
                   .arg(ExportFolderOf(path))
             : QString::fromStdString(failure);
  return false;
}

// The files that writing the mesh under the title puts beside it in the
// folder (its material library unless the route leaves it out, and its
// texture images), named as the mesh writer names them.
QStringList ExportSideFiles(CsgCompactMesh* mesh, const CdnString& titleOf, const QString& folder, bool withLibrary) {
  QStringList files;
  if (!mesh || !mesh->model.hasMaterialLibrary) return files;
  CdnString drive, directory, title, extension;
  SplitPath(titleOf, &drive, &directory, &title, &extension);
  std::string prefix = title.ToUtf8();
  std::replace(prefix.begin(), prefix.end(), ' ', '_');
  mesh->model.SetNamePrefix(prefix + "_");
  if (withLibrary) files << folder + QString::fromStdString(mesh->model.WrittenLibraryName());
  for (const std::string& name : mesh->model.WrittenTextureNames())
    if (!name.empty() && !files.contains(folder + QString::fromStdString(name)))
      files << folder + QString::fromStdString(name);
  mesh->model.SetNamePrefix(std::string());
  return files;
}

// The side files the exports of this run wrote, with the digest of what
// they wrote: one that still holds those bytes is the program's own, which
// a later export replaces without a question.
std::map<QString, QByteArray>& ExportWrittenSideFiles() {
  static std::map<QString, QByteArray> files;
  return files;
}

QByteArray ExportDigest(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return QByteArray();
  return hash.result();
}

// A regular file (not a link) that an export of this run wrote as it is.
bool ExportIsOwnSideFile(const QString& path) {
  const auto it = ExportWrittenSideFiles().find(QDir::cleanPath(path));
  if (it == ExportWrittenSideFiles().end()) return false;
  const QFileInfo info(path);
  return info.isFile() && !info.isSymLink() && ExportDigest(path) == it->second;
}

void ExportRecordSideFiles(const QStringList& files) {
  for (const QString& path : files) {
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink()) ExportWrittenSideFiles()[QDir::cleanPath(path)] = ExportDigest(path);
  }
}

// Texture images that are not JPEG files, converted to JPEG in the folder,
// stand in for the originals while the converters' OBJ is written (the
// converters decode JPEG textures); the originals come back on destruction.
class ExportJpegTextures {
public:
  ExportJpegTextures(CsgObjModel& model, const QString& folder) : m_model(model) {
    for (int i = 0; i < model.materialCount; ++i) {
      CsgObjMaterial& material = model.materials[std::size_t(i)];
      const QString path = QFile::decodeName(material.texturePath.c_str());
      const QString suffix = QFileInfo(path).suffix().toLower();
      if (path.isEmpty() || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) continue;
      const QString jpeg = QStringLiteral("%1/%2_%3.jpg").arg(folder).arg(i).arg(QFileInfo(path).completeBaseName());
      const QImage image(path);
      if (image.isNull() || !QDir().mkpath(folder) ||
          !image.convertToFormat(QImage::Format_RGB888).save(jpeg, "JPG", 95))
        continue;
      m_originals.emplace_back(i, material.texturePath);
      material.texturePath = QFile::encodeName(jpeg).toStdString();
    }
  }
  ~ExportJpegTextures() {
    for (const auto& [index, path] : m_originals)
      m_model.materials[std::size_t(index)].texturePath = path;
  }
  ExportJpegTextures(const ExportJpegTextures&) = delete;
  ExportJpegTextures& operator=(const ExportJpegTextures&) = delete;

private:
  CsgObjModel& m_model;
  std::vector<std::pair<int, std::string>> m_originals;
};

// A fresh name that the code page can represent, with the extension kept
// (the file itself does not exist), in a folder of its own inside the
// private temporary folder: "<dnXXXXXX>tmp/<dnXXXXXX>.<extension>", named
// after a reserved "dnXXXXXX.tmp", so that no other user can put a file or a
// link there and the run's end removes what is left. Empty when no folder
// could be made.
CdnString ExportLocalTempName(const QString& extension) {
  const QString reserved = MakeNarrowSafeTempFileName(true).ToQString();
  if (!reserved.endsWith(QStringLiteral(".tmp"))) return CdnString();
  const QString folder = reserved.chopped(4) + QStringLiteral("tmp");
  // Made here, never taken over: a folder of that name already there is refused.
  if (!QDir().mkdir(folder)) return CdnString();
  return CdnString(folder + QLatin1Char('/') + QFileInfo(reserved).completeBaseName() + QLatin1Char('.') + extension);
}

// The reason of a copy's failure ("<file>: <reason>"), without the file's
// name when it is the destination the message names.
QString ExportFailureReason(const QString& to, const std::string& failure) {
  const QString text = QString::fromLocal8Bit(failure);
  const QString named = to + QStringLiteral(": ");
  if (text.isEmpty()) return QCoreApplication::translate("CfcExportDialog", "the copy failed");
  return text.startsWith(named) ? text.mid(named.size()) : text;
}

// Copies, replacing the destination: the copy is written under a
// temporary name in the destination's folder and renamed over it once
// whole, so a failed copy (a full disk) leaves an earlier file there as it
// was. False with the reason in *why.
bool ExportCopyFile(const QString& from, const QString& to, QString* why) {
  if (from == to) return true;
  auto fail = [&](const QString& reason) {
    if (why) *why = QCoreApplication::translate("CfcExportDialog", "%1 could not be written: %2").arg(to, reason);
    return false;
  };
  if (!QFileInfo(from).isFile())
    return fail(QCoreApplication::translate("CfcExportDialog", "%1 was not made").arg(from));
  std::string failure;
  if (!CopyFileContents(CdnString(from), CdnString(to), &failure)) return fail(ExportFailureReason(to, failure));
  return true;
}

// Why file may not be written because another user's link is at its name
// or on the way to it (a link of the user's leading to one among them);
// empty otherwise.
QString ExportOthersLinkRefusal(const QString& file) {
  const std::string native = QFile::encodeName(file).toStdString();
  CdnNameWalk walk;
  if (!walk.Walk(native)) return walk.Refused().empty() ? QString() : QString::fromStdString(walk.Failure());
  struct stat info {};
  if (walk.Stat(info) && S_ISLNK(info.st_mode) && !IsTrustedOwner(info.st_uid))
    return QCoreApplication::translate("CfcExportDialog",
                                       "%1 could not be written: a link of another user in a shared folder; "
                                       "not written through")
        .arg(file);
  CdnNameWalk followed;
  if (!followed.Walk(native, CdnNameWalk::LastLink::Follow) && !followed.Refused().empty())
    return QString::fromStdString(followed.Failure());
  return QString();
}

// The files an export copies beside its output that were not there before
// it: on a failure they are removed again, each only while it is still a
// file (never through a link), so that nothing of a failed export stays.
class ExportNewFiles {
public:
  // Notes to as the export's own when nothing is at that name yet.
  void NoteBeforeCopy(const QString& to) {
    if (!QFileInfo(to).exists() && !QFileInfo(to).isSymLink()) m_pending = to;
  }
  // Notes the names among files that nothing holds yet as the export's own
  // once it writes them itself (the mesh writer's library and textures).
  void NoteBeforeWrite(const QStringList& files) {
    for (const QString& to : files)
      if (!QFileInfo(to).exists() && !QFileInfo(to).isSymLink()) m_made << to;
  }
  // The copy to the name just noted was made.
  void Copied() {
    if (!m_pending.isEmpty()) m_made << m_pending;
    m_pending.clear();
  }
  void RemoveAll() {
    Copied();
    for (const QString& file : m_made) {
      CdnNameWalk walk;
      struct stat info {};
      if (walk.Walk(QFile::encodeName(file).toStdString()) && walk.Stat(info) && S_ISREG(info.st_mode))
        walk.RemoveEntry(walk.Name());
    }
    m_made.clear();
  }

private:
  QString m_pending;
  QStringList m_made;
};

// A path as the text of an ASCII FBX file quotes it (UTF-8, with its
// escapes).
QByteArray ExportFbxQuoted(const QString& path) {
  QByteArray text = path.toUtf8();
  text.replace('"', "&quot;").replace('\n', "&lf;").replace('\r', "&cr;");
  return '"' + text + '"';
}

// Copies an FBX file that the translator wrote into a temporary folder,
// naming every file of that folder it refers to (its texture images, the
// file itself) where that file is copied: each pair of moved is a source
// and its copy. A binary file is copied as it is. False with the reason in
// *why.
bool ExportCopyFbxFile(const QString& folder, const QString& from, const QString& to,
                       const std::vector<std::pair<QString, QString>>& moved, QString* why) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly) || source.peek(18) == "Kaydara FBX Binary") {
    source.close();
    return ExportCopyFile(from, to, why);
  }
  const QByteArray inFolder = ExportFbxQuoted(QDir(folder).absolutePath() + QLatin1Char('/')).chopped(1);
  std::vector<std::pair<QByteArray, QByteArray>> names;
  for (const auto& [was, is] : moved)
    names.emplace_back(ExportFbxQuoted(QDir(folder).absoluteFilePath(was)),
                       ExportFbxQuoted(QDir::cleanPath(QFileInfo(is).absoluteFilePath())));
  // Replaced as every copy is: never through another user's link.
  CdnReplacedFile copy;
  bool ok = copy.CreateAtPath(QFile::encodeName(to).toStdString());
  while (ok && !source.atEnd()) {
    QByteArray line = source.readLine();
    if (source.error() != QFileDevice::NoError) break;
    // A quoted value holds no line break: it is one line's.
    if (line.contains(inFolder))
      for (const auto& [was, is] : names)
        line.replace(was, is);
    ok = copy.Write(line.constData(), static_cast<std::size_t>(line.size()));
  }
  const bool read = source.error() == QFileDevice::NoError;
  if (read && ok && copy.Commit()) return true;
  if (why)
    *why = QCoreApplication::translate("CfcExportDialog", "%1 could not be written: %2")
               .arg(to, read ? ExportFailureReason(to, copy.GetFailure()) : source.errorString());
  return false;
}

QString ExportTitleOf(const CdnString& path) {
  CdnString drive, folder, title, extension;
  SplitPath(path, &drive, &folder, &title, &extension);
  return title.ToQString();
}

// Runs a program with its arguments (no shell) to completion: true when it
// exited normally with code 0. Its output goes to ours; the last line of its
// error output, the reason a converter gives, lands in *said, and every line
// of it, the warnings of a converter that succeeded, in *lines.
bool ExportRunProgram(const QString& program, const QStringList& arguments, QString* said, QStringList* lines) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  process.start();
  if (!process.waitForStarted(-1)) {
    *said = process.errorString();
    return false;
  }
  process.waitForFinished(-1);
  lines->clear();
  for (const QString& line :
       QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (!line.trimmed().isEmpty()) lines->push_back(line.trimmed());
  *said = lines->isEmpty() ? QString() : lines->back();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What the translator of the last export printed, one line each, with its
// output's temporary path shown as the target and other temporary paths
// by their file name.
QStringList ExportTranslatorMessages(const CdnIOKernel& io, const QString& output, const QString& target,
                                     const QString& folder) {
  QStringList lines;
  for (const CdnString& said : io.GetTranslatorMessages()) {
    QString line = said.ToQString();
    if (!output.isEmpty()) line.replace(output, target);
    if (!folder.isEmpty()) line.replace(QDir(folder).absolutePath() + QLatin1Char('/'), QString());
    lines << line;
  }
  return lines;
}

}  // namespace

CfcExportDialog::MeshSource CfcExportDialog::FindMesh(CdnDatabase* database) {
  MeshSource source;
  if (!database) return source;
  for (CdnMapIterator<CdnEntity*> it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current()); mesh && mesh->GetTriangleCount() > 0) {
      source.mesh = mesh;
      source.hasXref = ExportHasMeshXref(database);
      return source;
    }
  const std::vector<CsgMesh*> editable = ExportEditableMeshes(database);
  if (editable.empty()) return source;
  source.gathered = ExportGatherEditableMeshes(database, editable);
  source.mesh = source.gathered.get();
  source.editable = true;
  // The editable meshes are the project's own: nothing to fetch.
  source.hasXref = true;
  return source;
}

CfcExportDialog::CfcExportDialog(const CfcEditorContext& editor, Qt::WindowFlags flags)
    : QDialog(editor.HasWindow() ? editor.DialogParent() : nullptr, flags), m_editor(editor) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("ExportDialogUI"));
  resize(480, 280);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  setSizeGripEnabled(false);
  setModal(true);
  setWindowTitle(tr("Export Scene"));
  auto* top = new QVBoxLayout(this);
  m_pTitleLabel = new QLabel(tr("<b>Export Scene<b>"), this);
  m_pTitleLabel->setFrameShape(QFrame::StyledPanel);
  m_pTitleLabel->setAlignment(Qt::AlignCenter);
  top->addWidget(m_pTitleLabel);
  auto* header = new QHBoxLayout;
  header->addWidget(new QLabel(tr("<b>File</b>"), this));
  header->addStretch();
  top->addLayout(header);
  auto* file = new QGridLayout;
  file->addWidget(new QLabel(tr("File Name"), this), 0, 0);
  m_pLEPath = new CdnQLineEdit(this);
  m_pLEPath->setObjectName(QStringLiteral("m_pLEPath"));
  file->addWidget(m_pLEPath, 0, 1);
  m_pBrowse = new CdnQBrowseButton(this);
  m_pBrowse->setObjectName(QStringLiteral("m_pBrowse"));
  m_pBrowse->setText(QStringLiteral("..."));
  file->addWidget(m_pBrowse, 0, 2);
  file->addWidget(new QLabel(tr("Format"), this), 1, 0);
  m_pCOFormat = new CdnQComboBox(this);
  m_pCOFormat->setObjectName(QStringLiteral("m_pCOFormat"));
  file->addWidget(m_pCOFormat, 1, 1);
  top->addLayout(file);
  label_4 = new QLabel(tr("<b>Options</b>"), this);
  top->addWidget(label_4);
  auto* options = new QGridLayout;
  auto check = [this](const QString& name, const QString& text) {
    auto* box = new CdnQCheckBox(this);
    box->setObjectName(name);
    box->setText(text);
    return box;
  };
  m_pCBCam = check(QStringLiteral("m_pCBCam"), tr("Cameras"));
  m_pCBMarker = check(QStringLiteral("m_pCBMarker"), tr("Markers"));
  m_pCBLocator = check(QStringLiteral("m_pCBLocator"), tr("Geometry"));
  m_pCBModels = check(QStringLiteral("m_pCBModels"), tr("3D Models"));
  m_pCBMat = check(QStringLiteral("m_pCBMat"), tr("Materials"));
  m_pCOMat = new CdnQComboBox(this);
  m_pCOMat->setObjectName(QStringLiteral("m_pCOMat"));
  options->addWidget(m_pCBCam, 0, 1);
  options->addWidget(m_pCBMarker, 0, 3);
  options->addWidget(m_pCBLocator, 1, 1);
  options->addWidget(m_pCBModels, 2, 1);
  options->addWidget(m_pCBMat, 3, 1);
  options->addWidget(m_pCOMat, 3, 3);
  top->addLayout(options);
  top->addStretch();
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  top->addWidget(buttonBox);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CfcExportDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  setWindowOpacity(1.0);
  m_pBrowse->targetLineEdit = m_pLEPath;
  m_pBrowse->kind = CdnQBrowseButton::kFile;
  m_pBrowse->dialogKind = CdnQBrowseButton::kSaveDialog;
  m_pLEPath->installEventFilter(this);
  connect(m_pCOFormat->model(), &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { MarkUnavailableFormats(first, last); });
  for (QWidget* hidden : std::initializer_list<QWidget*>{label_4, m_pCBMarker, m_pCBModels, m_pCOMat, m_pCBMat,
                                                         m_pCBCam, m_pCBLocator, m_pTitleLabel})
    hidden->hide();
  InitFromProject();
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  resize(422, 150);
}

CfcExportDialog::~CfcExportDialog() = default;

bool CfcExportDialog::eventFilter(QObject* watched, QEvent* event) {
  // Every refresh of the bound field makes it read-only, and look so, again.
  if (watched == m_pLEPath && (event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::PaletteChange)) {
    if (m_pLEPath->isReadOnly()) m_pLEPath->setReadOnly(false);
    if (m_pLEPath->palette().color(QPalette::Active, QPalette::Base).alpha() == 0) m_pLEPath->ShowReadOnly(false);
  }
  return QDialog::eventFilter(watched, event);
}

void CfcExportDialog::done(int result) {
  QDialog::done(result);
  binding.reset();
}

CfcExportDialog* CfcExportDialog::Open(const CfcEditorContext& editor, bool selection) {
  QWidget* window = editor.DialogParent();
  CfcEditorKernel* kernel = editor.Kernel();
  const MeshSource source = FindMesh(kernel ? kernel->Database() : nullptr);
  if (!source.mesh) {
    CkvMsDNSA box(window, tr("No Mesh Found"),
                  tr("This project does not contain any mesh data. You must generate a mesh before you can export "
                     "to KVR or OBJ format."),
                  tr("OK"), QString(), 2);
    box.Exec(QStringLiteral("NoMeshForExport"));
  }
  static QPointer<CfcExportDialog> dialog;
  if (!dialog) dialog = new CfcExportDialog(editor);
  dialog->InitFromProject();
  dialog->SetSelectionMode(selection);
  dialog->show();
  return dialog;
}

QString CfcExportDialog::ProposedName(const QString& documentName, const QString& extension) {
  QString name = documentName;
  name.remove(QStringLiteral(".dni"), Qt::CaseSensitive);
  name.remove(QStringLiteral(".3dp"), Qt::CaseSensitive);
  return name + QLatin1Char('.') + extension;
}

QString CfcExportDialog::ChangedName(const QString& name, const QString& formatText) {
  const QString fileName = QFileInfo(name).fileName();
  const int dot = fileName.indexOf(QLatin1Char('.'));
  QString base = name;
  if (dot >= 0) base.remove(fileName.mid(dot), Qt::CaseSensitive);
  const int open = formatText.indexOf(QLatin1Char('('));
  if (open < 0) return name;
  const int close = formatText.indexOf(QLatin1Char(')'), open + 1);
  const QString extension = formatText.mid(open + 1, close < 0 ? -1 : close - open - 1);
  return base + QLatin1Char('.') + extension;
}

QString CfcExportDialog::TargetPathFor(const QString& text, const QString& extension) {
  const QString suffix = QLatin1Char('.') + extension;
  return text.endsWith(suffix, Qt::CaseSensitive) ? text : text + suffix;
}

bool CfcExportDialog::SurvivesCodePage(const CdnString& path) { return IsNarrowSafe(path); }

void CfcExportDialog::SetConvertersFolder(const QString& folder) { ExportConvertersFolder() = folder; }

QString CfcExportDialog::ConverterPath(const QString& name) {
  const QString folder =
      ExportConvertersFolder().isEmpty() ? QCoreApplication::applicationDirPath() : ExportConvertersFolder();
  return folder + QLatin1Char('/') + name;
}

void CfcExportDialog::InitFromProject() {
  initialising = true;
  binding.reset();
  binding = std::make_unique<CfcDialogBinding>(m_editor.Kernel());
  binding->Bind(m_pLEPath, CdnIOKernel::kExportPathItem);
  CfcEditorKernel* kernel = m_editor.Kernel();
  if (kernel) {
    const QString extension = kernel->Kernel().IO().GetExportExtension().ToQString();
    m_pLEPath->setText(ProposedName(kernel->GetDocumentName().ToQString(), extension));
  }
  m_pBrowse->targetLineEdit = m_pLEPath;
  m_pBrowse->kind = CdnQBrowseButton::kFile;
  m_pBrowse->SetFolders(QStringLiteral("Projects"), QString());
  binding->Bind(m_pCOFormat, CdnIOKernel::kExportFormatItem, CdnIOKernel::kExportFormatListItem);
  binding->Bind(m_pCBCam, CdnIOKernel::kExportCamerasItem);
  binding->Bind(m_pCBModels, CdnIOKernel::kExportModelsItem);
  binding->Bind(m_pCBMat, CdnIOKernel::kExportMaterialsItem);
  binding->Bind(m_pCBMarker, CdnIOKernel::kExportMarkersItem);
  binding->Bind(m_pCBLocator, CdnIOKernel::kExportGeometryItem);
  binding->Bind(m_pCOMat, CdnIOKernel::kExportTextureFormatItem, CdnIOKernel::kExportTextureFormatListItem);
  connect(m_pCOFormat, &QComboBox::currentIndexChanged, this, &CfcExportDialog::ChangeExtention, Qt::UniqueConnection);
  // The kernel offers the path as set by the browse button only; the name
  // typed here is the one exported (see eventFilter).
  m_pLEPath->setReadOnly(false);
  MarkUnavailableFormats(0, m_pCOFormat->count() - 1);
  initialising = false;
  // A remembered format that cannot be written gives way to the first that can.
  const auto enabled = [this](int row) {
    auto* model = qobject_cast<QStandardItemModel*>(m_pCOFormat->model());
    return !model || !model->item(row) || model->item(row)->isEnabled();
  };
  if (m_pCOFormat->currentIndex() >= 0 && !enabled(m_pCOFormat->currentIndex()))
    for (int row = 0; row < m_pCOFormat->count(); ++row)
      if (enabled(row)) {
        m_pCOFormat->setCurrentIndex(row);
        break;
      }
}

void CfcExportDialog::SetSelectionMode(bool selection) {
  selectionOnly = selection;
  m_pCBCam->setEnabled(!selection);
  m_pCBMarker->setEnabled(!selection);
  m_pCBLocator->setEnabled(!selection);
  setWindowTitle(selection ? tr("Export Selection As ...") : tr("Export Scene As ..."));
}

void CfcExportDialog::ChangeExtention() {
  if (initialising) return;
  m_pLEPath->setText(ChangedName(m_pLEPath->text(), m_pCOFormat->currentText()));
}

CdnString CfcExportDialog::GetTargetPath() const {
  CfcEditorKernel* kernel = m_editor.Kernel();
  const QString extension = kernel ? kernel->Kernel().IO().GetExportExtension().ToQString() : QString();
  return CdnString(TargetPathFor(m_pLEPath->text(), extension));
}

void CfcExportDialog::Warn(const QString& text) {
  CdnMessageBox::Warning(this, CdnApplication::GetProductName().ToQString(), text);
}

bool CfcExportDialog::CheckOverwrite(const CdnString& target, const QStringList& besides) {
  const QString path = target.ToQString();
  const QFileInfo info(path);
  const auto there = [](const QString& file) { return QFileInfo(file).exists() || QFileInfo(file).isSymLink(); };
  QStringList replaced;
  if (there(path)) replaced << path;
  for (const QString& file : besides)
    if (there(file) && !ExportIsOwnSideFile(file) && !replaced.contains(file)) replaced << file;
  if (replaced.isEmpty()) return true;
  const QString app = CdnApplication::GetProductName().ToQString();
  const QString question =
      replaced.size() == 1
          ? tr("The file %1 already exists.\nDo you want to replace it?").arg(replaced.front())
          : tr("These files already exist:\n%1\nDo you want to replace them?").arg(replaced.join(QLatin1Char('\n')));
  if (CdnMessageBox::Question(this, app, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
      QMessageBox::Yes)
    return false;
  if (!info.exists()) return true;
  // Looked at, not opened: opening a pipe for writing waits for a reader.
  // The file stays until the new one replaces it whole: a failed export
  // leaves the earlier one.
  if (!info.isWritable()) {
    CdnMessageBox::Warning(this, app, tr("Cannot overwrite file :") + path);
    return false;
  }
  return true;
}

CfcExportDialog::Route CfcExportDialog::ExportObj(CsgCompactMesh* mesh, const CdnString& target,
                                                  const CdnString& working, bool& temporaryName) {
  if (!mesh) return Route::kNothing;
  if (!temporaryName) {
    CdnString drive, folder, title, extension;
    SplitPath(target, &drive, &folder, &title, &extension);
    // The mesh writer puts the file, its library and textures there one
    // after another, going on past a failure: those it made go again.
    ExportNewFiles made;
    made.NoteBeforeWrite(QStringList(target.ToQString()) + ExportSideFiles(mesh, target, ExportFolderOf(target), true));
    if (ExportMeshObj(mesh, drive + folder + title + CdnString(u".obj"), false, &m_failure)) return Route::kDone;
    made.RemoveAll();
    return Route::kFailed;
  }
  const CdnString temp = MakeTempFolder(false);
  if (temp.IsEmpty()) return Fail(tr("No temporary folder could be made."));
  const QString tempFolder = temp.ToQString();
  bool ok = ExportMeshObj(mesh, JoinPath(temp, CdnString(ExportTitleOf(working) + QStringLiteral(".obj"))), false,
                          &m_failure);
  const QString targetFolder = ExportFolderOf(target);
  if (ok) {
    const QDir dir(tempFolder);
    ExportNewFiles made;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      const QString to =
          name.endsWith(QStringLiteral(".obj"), Qt::CaseSensitive) ? target.ToQString() : targetFolder + name;
      if (!ok) break;
      made.NoteBeforeCopy(to);
      ok = ExportCopyFile(dir.filePath(name), to, &m_failure);
      if (ok) made.Copied();
    }
    if (!ok) made.RemoveAll();
  }
  RemoveDirectoryTree(QDir(tempFolder));
  temporaryName = false;
  return ok ? Route::kDone : Route::kFailed;
}

CfcExportDialog::Route CfcExportDialog::ExportThroughConverter(CsgCompactMesh* mesh, bool hasMeshXref,
                                                               const CdnString& working, const QString& program,
                                                               const QString& extension, bool withModelName) {
  if (!mesh) return Route::kNothing;
  if (!hasMeshXref) return Route::kStayOpen;
  const QString converter = ConverterPath(program);
  if (!QFileInfo(converter).isExecutable()) return Fail(tr("%1 is not installed beside the program.").arg(program));
  const CdnString temp = MakeTempFolder(false);
  if (temp.IsEmpty()) return Fail(tr("No temporary folder could be made."));
  const QString tempFolder = temp.ToQString();
  const QString name = ExportTitleOf(working);
  const QString objPath = JoinPath(temp, CdnString(name + QStringLiteral(".obj"))).ToQString();
  const QString outPath = JoinPath(temp, CdnString(name + QLatin1Char('.') + extension)).ToQString();
  bool ok;
  {
    const ExportJpegTextures jpeg(mesh->model, tempFolder + QStringLiteral("/jpeg"));
    ok = ExportMeshObj(mesh, CdnString(objPath), false, &m_failure);
  }
  if (ok) {
    QStringList arguments{objPath, outPath};
    if (withModelName) arguments << name << QStringLiteral("Zelvo Pindle");
    QString said;
    QStringList lines;
    ok = ExportRunProgram(converter, arguments, &said, &lines) && QFileInfo(outPath).isFile();
    if (!ok) m_failure = tr("%1 could not convert the mesh.").arg(program) + (said.isEmpty() ? QString() : ' ' + said);
    if (ok) m_warnings = lines;
  }
  if (ok) ok = ExportCopyFile(outPath, working.ToQString(), &m_failure);
  RemoveDirectoryTree(QDir(tempFolder));
  return ok ? Route::kDone : Route::kFailed;
}

CfcExportDialog::Route CfcExportDialog::ExportFbx(CdnIOKernel& io, CsgCompactMesh* mesh, bool hasMeshXref,
                                                  const CdnString& target, const CdnString& working) {
  if (mesh && !hasMeshXref) return Route::kStayOpen;
  return ExportThroughTranslator(io, mesh, target, working, QStringLiteral("fbx"), true);
}

CfcExportDialog::Route CfcExportDialog::ExportDwg(CdnIOKernel& io, CsgCompactMesh* model, const CdnString& target,
                                                  const CdnString& working) {
  return ExportThroughTranslator(io, model, target, working, QStringLiteral("dwg"), false);
}

CfcExportDialog::Route CfcExportDialog::ExportSelectionThroughTranslator(CdnIOKernel& io, MeshSource& source,
                                                                         const CdnString& target,
                                                                         const CdnString& working,
                                                                         const QString& extension) {
  const bool fbx = extension == QLatin1String("fbx");
  std::unique_ptr<CsgCompactMesh> gathered;
  std::optional<ExportSelectedTriangles> narrowed;
  CsgCompactMesh* part = nullptr;
  if (source.editable) {
    // The drawing takes selected editable meshes from the scene document;
    // the FBX translator reads meshes from the OBJ only.
    CdnDatabase* database = m_editor.Kernel() ? m_editor.Kernel()->Database() : nullptr;
    const std::vector<CsgMesh*> selected = fbx ? ExportEditableMeshes(database, true) : std::vector<CsgMesh*>();
    if (!selected.empty()) {
      gathered = ExportGatherEditableMeshes(database, selected);
      part = gathered.get();
    }
  } else if (source.mesh) {
    narrowed.emplace(source.mesh->model);
    if (narrowed->TriangleCount() > 0) part = source.mesh;
  }
  return ExportThroughTranslator(io, part, target, working, extension, fbx);
}

CfcExportDialog::Route CfcExportDialog::ExportThroughTranslator(CdnIOKernel& io, CsgCompactMesh* mesh,
                                                                const CdnString& target, const CdnString& working,
                                                                const QString& extension, bool withTextures) {
  const CdnString temp = MakeTempFolder(false);
  if (temp.IsEmpty()) return Fail(tr("No temporary folder could be made."));
  const QString tempFolder = temp.ToQString();
  const QString name = ExportTitleOf(working);
  const QString output = name + QLatin1Char('.') + extension;
  bool ok = true;
  if (mesh) ok = ExportMeshObj(mesh, JoinPath(temp, CdnString(name + QStringLiteral(".obj"))), true, &m_failure);
  // The translator reads the mesh beside its output, under the same title.
  if (ok) {
    const CdnString outputPath = JoinPath(temp, CdnString(output));
    const int result = selectionOnly ? io.ExportSelection(outputPath) : io.ExportScene(outputPath);
    const QStringList said = ExportTranslatorMessages(io, outputPath.ToQString(), target.ToQString(), tempFolder);
    if (result != CdnIOKernel::kDone) {
      ok = false;
      m_failure = (selectionOnly ? tr("The %1 translator could not export the selection.")
                                 : tr("The %1 translator could not export the scene."))
                      .arg(extension.toUpper()) +
                  (said.isEmpty() ? QString() : QLatin1Char(' ') + said.back());
    } else {
      m_warnings = said;
    }
  }
  const QString targetFolder = ExportFolderOf(target);
  if (ok) {
    const QDir dir(tempFolder);
    // The texture images go beside an output that refers to them; the
    // output is copied last, naming them there.
    std::vector<std::pair<QString, QString>> moved;
    ExportNewFiles made;
    for (const QString& entry : dir.entryList(QDir::Files, QDir::Name)) {
      if (entry == output || !withTextures || entry.endsWith(QStringLiteral(".obj"), Qt::CaseSensitive) ||
          entry.endsWith(QStringLiteral(".mtl"), Qt::CaseSensitive))
        continue;
      moved.emplace_back(entry, targetFolder + entry);
      if (!ok) break;
      made.NoteBeforeCopy(targetFolder + entry);
      ok = ExportCopyFile(dir.filePath(entry), targetFolder + entry, &m_failure);
      if (ok) made.Copied();
    }
    moved.emplace_back(output, target.ToQString());
    ok =
        ok && (withTextures ? ExportCopyFbxFile(tempFolder, dir.filePath(output), target.ToQString(), moved, &m_failure)
                            : ExportCopyFile(dir.filePath(output), target.ToQString(), &m_failure));
    if (!ok) made.RemoveAll();
  }
  RemoveDirectoryTree(QDir(tempFolder));
  return ok ? Route::kDone : Route::kFailed;
}

CfcExportDialog::Route CfcExportDialog::Fail(const QString& why) {
  m_failure = why;
  return Route::kFailed;
}

QString CfcExportDialog::UnavailableReason(const QString& extension) const {
  QString program;
  if (extension == QLatin1String("kvr")) {
    program = ConverterPath(QStringLiteral("Obj2KVR"));
  } else if (extension == QLatin1String("las")) {
    program = ConverterPath(QStringLiteral("MeshToPoints"));
  } else if (CfcEditorKernel* kernel = m_editor.Kernel()) {
    // A translator format: its program lies beside its description.
    for (const auto& target : kernel->Kernel().IO().ExportTargets())
      if (target->extension.ToQString() == extension && !target->command.IsEmpty())
        program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                  target->command.ToQString().replace(QLatin1Char('\\'), QLatin1Char('/'));
  }
  if (program.isEmpty() || QFileInfo(program).isExecutable()) return QString();
  return tr("%1 is not installed beside the program").arg(QFileInfo(program).fileName());
}

void CfcExportDialog::MarkUnavailableFormats(int first, int last) {
  auto* model = qobject_cast<QStandardItemModel*>(m_pCOFormat->model());
  if (!model) return;
  for (int row = first; row <= last && row < model->rowCount(); ++row) {
    QStandardItem* item = model->item(row);
    const QString text = item->text();
    const int open = text.indexOf(QLatin1Char('(')), close = text.indexOf(QLatin1Char(')'), open + 1);
    if (open < 0 || close < 0) continue;
    const QString reason = UnavailableReason(text.mid(open + 1, close - open - 1));
    if (reason.isEmpty()) continue;
    item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    item->setToolTip(reason);
    if (!text.contains(reason)) item->setText(text.left(close + 1) + QStringLiteral(": ") + reason);
  }
}

CdnString CfcExportDialog::ResolvedTarget() const {
  QString path = GetTargetPath().ToQString();
  if (QFileInfo(path).isRelative()) {
    // A bare name goes beside the project, or into the home folder.
    CfcEditorKernel* kernel = m_editor.Kernel();
    const QString document = kernel ? kernel->GetDocumentName().ToQString() : QString();
    const QString base = QFileInfo(document).isAbsolute() ? QFileInfo(document).absolutePath() : QDir::homePath();
    path = QDir(base).filePath(path);
  }
  return CdnString(QDir::cleanPath(path));
}

QString CfcExportDialog::TargetProblem(const QString& target) {
  const QFileInfo info(target);
  const QFileInfo folder(info.absolutePath());
  if (!folder.exists()) return tr("The folder %1 does not exist.").arg(folder.absoluteFilePath());
  if (!folder.isDir()) return tr("%1 is not a folder.").arg(folder.absoluteFilePath());
  if (info.isDir()) return tr("%1 is a folder.").arg(target);
  // A pipe, device or socket at the name (or where the user's link leads)
  // takes no exported file: writing one would wait for a reader.
  struct stat at {};
  const QByteArray native = QFile::encodeName(target);
  if ((::lstat(native.constData(), &at) == 0 && !S_ISREG(at.st_mode) && !S_ISLNK(at.st_mode)) ||
      (::stat(native.constData(), &at) == 0 && !S_ISREG(at.st_mode)))
    return tr("%1 is not a plain file (a named pipe, a device or a socket): an export writes a file.").arg(target);
  if (!folder.isWritable()) return tr("The folder %1 cannot be written to.").arg(folder.absoluteFilePath());
  return QString();
}

void CfcExportDialog::accept() {
  const bool wanted = m_pCBCam->isChecked() || m_pCBLocator->isChecked();
  const CdnString target = ResolvedTarget();
  CdnString working = target;
  bool temporaryName = false;
  const QString extension = QFileInfo(target.ToQString()).suffix();
  if (!SurvivesCodePage(target)) {
    working = ExportLocalTempName(extension.isEmpty() ? QStringLiteral("tmp") : extension);
    temporaryName = true;
  }
  const QString app = CdnApplication::GetProductName().ToQString();
  if (temporaryName && working.IsEmpty()) {
    Warn(tr("The export to %1 failed. %2").arg(target.ToQString(), tr("No temporary folder could be made.")));
    return;
  }
  // The temporary name's folder goes when the export ends, whatever route it took.
  const struct WorkingFolder {
    CdnString path;
    ~WorkingFolder() {
      if (!path.IsEmpty()) RemoveTempName(path);
    }
  } workingFolder{temporaryName ? working : CdnString()};
  if (m_pLEPath->text().isEmpty()) {
    CdnMessageBox::Critical(this, app, tr("The filename cannot be empty."));
    return;
  }
  if (!wanted) {
    CdnMessageBox::Critical(this, app, tr("Select geometry and/or cameras to be exported."));
    return;
  }
  CfcEditorKernel* kernel = m_editor.Kernel();
  const QString format = kernel ? kernel->Kernel().IO().GetExportExtension().ToQString() : QString();
  // What cannot be written is said before anything is asked or written.
  if (const QString reason = UnavailableReason(format); !reason.isEmpty()) {
    Warn(tr("%1 files cannot be written: %2.").arg(format.toUpper(), reason));
    return;
  }
  if (const QString problem = TargetProblem(target.ToQString()); !problem.isEmpty()) {
    Warn(tr("Nothing was exported. %1").arg(problem));
    return;
  }
  CdnDatabase* database = kernel ? kernel->Database() : nullptr;
  MeshSource source = FindMesh(database);
  // One question, before anything is written, for the file the user chose
  // and the files of the user's that the route writes beside it.
  QStringList besides;
  if (format == QStringLiteral("obj"))
    besides = ExportSideFiles(source.mesh, temporaryName ? working : target, ExportFolderOf(target), true);
  else if (format == QStringLiteral("fbx"))
    besides = ExportSideFiles(source.mesh, working, ExportFolderOf(target), false);
  // Another user's link among the names is refused before the question.
  QStringList refused;
  for (const QString& file : QStringList(target.ToQString()) + besides)
    if (const QString why = ExportOthersLinkRefusal(file); !why.isEmpty()) refused << why;
  if (!refused.isEmpty()) {
    m_failure = refused.join(QLatin1Char('\n'));
    Warn(tr("Nothing was exported. %1").arg(m_failure));
    return;
  }
  if (!CheckOverwrite(target, besides)) {
    done(QDialog::Accepted);
    return;
  }
  if (temporaryName) QFile::remove(working.ToQString());
  if (!kernel) {
    done(QDialog::Accepted);
    return;
  }
  CdnIOKernel& io = kernel->Kernel().IO();
  CsgCompactMesh* mesh = source.mesh;
  const bool hasMeshXref = source.hasXref;
  Route route = Route::kDone;
  m_failure.clear();
  m_warnings.clear();
  const bool meshFormat =
      format == QStringLiteral("obj") || format == QStringLiteral("kvr") || format == QStringLiteral("las");
  if (meshFormat && !mesh) {
    // Nothing to write: said, and the dialog stays for another format.
    Warn(tr("This project has no mesh: nothing was written to %1.").arg(target.ToQString()));
    return;
  }
  if (mesh && !hasMeshXref && (meshFormat || format == QStringLiteral("fbx")) && format != QStringLiteral("obj")) {
    Warn(tr("The mesh of this project has not been stored with it yet: save the project, then export again."));
    return;
  }
  if (selectionOnly && format == QStringLiteral("dwg") &&
      !ExportSelectionIsDrawn(database, source.editable ? nullptr : mesh)) {
    Warn(
        tr("Nothing of the selection goes into a drawing (cameras are not drawn): select faces of the model, "
           "reference points or lines, then export again."));
    return;
  }
  if (selectionOnly && (format == QStringLiteral("fbx") || format == QStringLiteral("dwg"))) {
    route = ExportSelectionThroughTranslator(io, source, target, working, format);
    temporaryName = false;  // the route copies to the target itself
  } else if (format == QStringLiteral("obj")) {
    route = ExportObj(mesh, target, working, temporaryName);
  } else if (format == QStringLiteral("kvr")) {
    route = ExportThroughConverter(mesh, hasMeshXref, working, QStringLiteral("Obj2KVR"), format, true);
  } else if (format == QStringLiteral("las")) {
    route = ExportThroughConverter(mesh, hasMeshXref, working, QStringLiteral("MeshToPoints"), format, false);
  } else if (format == QStringLiteral("fbx")) {
    route = ExportFbx(io, mesh, hasMeshXref, target, working);
    temporaryName = false;  // the route copies to the target itself
  } else if (format == QStringLiteral("dwg")) {
    // The document holds editable meshes inline and the compact mesh by
    // reference only: the translator reads that one beside its output.
    route = ExportDwg(io, source.editable ? nullptr : mesh, target, working);
    temporaryName = false;
  } else {
    const int result = selectionOnly ? io.ExportSelection(working) : io.ExportScene(working);
    const QStringList said = ExportTranslatorMessages(io, working.ToQString(), target.ToQString(), QString());
    if (result != CdnIOKernel::kDone)
      route = Fail(tr("The translator could not write the file.") +
                   (said.isEmpty() ? QString() : QLatin1Char(' ') + said.back()));
    else
      m_warnings = said;
  }
  if (route == Route::kStayOpen) return;
  if (route == Route::kDone && temporaryName) {
    if (!ExportCopyFile(working.ToQString(), target.ToQString(), &m_failure)) route = Route::kFailed;
    QFile::remove(working.ToQString());
  }
  // What it wrote beside the output is the program's own from now on.
  if (route == Route::kDone) ExportRecordSideFiles(besides);
  if (route == Route::kFailed) {
    // The dialog stays open for another name or format.
    Warn(tr("The export to %1 failed. %2").arg(target.ToQString(), m_failure));
    return;
  }
  // What the converter said of a file it wrote (points left uncoloured, a
  // part of the mesh left out) is shown once the file is there.
  if (!m_warnings.isEmpty())
    Warn(tr("%1 was written, with these warnings:\n%2").arg(target.ToQString(), m_warnings.join(QLatin1Char('\n'))));
  done(QDialog::Accepted);
}

}  // namespace commands
}  // namespace zp
