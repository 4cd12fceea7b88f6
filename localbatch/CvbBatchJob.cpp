#include "localbatch/CvbBatchJob.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSaveWriters.h"
#include "database/io/CdnWrittenTextures.h"
#include "framework/CdnPath.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnSystemInfo.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnPixel.h"
#include "localbatch/CvbCompactModel.h"
#include "localbatch/CvbError.h"
#include "localbatch/CvbFeatureDatabase.h"
#include "localbatch/CvbMeshTexturer.h"
#include "localbatch/CvbProjectSession.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgMeshPackage.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

namespace zp {
inline namespace localbatch {

namespace {

// What the run's unfinished files beside the output are named after: with
// "-XXXXXX" a staging folder of the run's own, which is also the side folder
// of the project saved beside it, that name followed by ".3dp".
QString PartialStem(const QFileInfo& output) {
  return QStringLiteral(".") + output.completeBaseName() + QStringLiteral(".partial");
}

// The refusal of a folder beside the output that the run makes and enters:
// another user's link there or on the way, or a folder another user made
// there; empty when the folder may be made or taken.
std::string FolderRefusal(const QString& path) {
  const std::string refusal = CdnFolderToEnterRefusal(QFile::encodeName(path).toStdString(), CdnFolderUse::Shared);
  return refusal.empty() ? refusal : "cannot make the folder " + refusal;
}

// Why the result may not be put at path, as the text after "cannot write ":
// another user's link at the name or on the way, a read-only file of the
// user's, another user's file in a shared folder, a real folder; empty when
// it may.
std::string OutputRefusal(const QString& path, const std::string& shown) {
  const std::string name = QFile::encodeName(path).toStdString();
  if (std::string failure = CdnOthersLinkFailure(name); !failure.empty()) return failure;
  std::string refusal = CdnOthersLinkOnTheWay(name);
  if (refusal.empty()) refusal = CdnOutputFileRefusal(name);
  struct stat info {};
  if (refusal.empty() && ::lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    refusal = "it is a folder; not replaced";
  return refusal.empty() ? refusal : shown + ": " + refusal;
}

// The entries a run is about to move into a folder beside the output where
// nothing is at their names yet, and whether the folder is there: Undo()
// removes those entries again, and the folder when the run made it and
// nothing else is in it, so that a failure after the moves leaves beside the
// output only what was there before.
class NewEntries {
public:
  NewEntries(const QString& folder, const QStringList& names) : m_folder(folder) {
    struct stat info {};
    m_folderWasThere = ::lstat(QFile::encodeName(folder).constData(), &info) == 0 || errno != ENOENT;
    for (const QString& name : names)
      if (!m_folderWasThere ||
          (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info) != 0 && errno == ENOENT))
        m_names << name;
  }
  void Undo() const {
    CdnNameWalk walk;
    if (!walk.Walk(QFile::encodeName(m_folder).toStdString() + "/")) return;
    for (const QString& name : m_names)
      walk.RemoveEntry(QFile::encodeName(name).toStdString());
    CdnNameWalk made;
    if (!m_folderWasThere && made.Walk(QFile::encodeName(m_folder).toStdString()))
      ::unlinkat(made.Folder(), made.Name().c_str(), AT_REMOVEDIR);
  }

private:
  QString m_folder;
  QStringList m_names;
  bool m_folderWasThere = true;
};

// The files of a staged folder that a move takes, all but the one named kept.
QStringList StagedFiles(const QString& staged, const QString& kept = QString()) {
  QStringList files = QDir(staged).entryList(QDir::Files, QDir::Name);
  files.removeAll(kept);
  return files;
}

// The engine's work folders in the temporary folder, and the file a run
// holds locked in its folder while it lasts.
const QString kWorkPrefix = QStringLiteral("vexholmbatch-");
const QString kWorkOwner = QStringLiteral("owner.lock");

// The lock a run holds on its work folder's owner file until it is
// destroyed. The file is locked under another name and then renamed: an
// owner file is only ever seen locked by a running run or left by one that
// is gone. Nothing is held where the folder takes no lock.
class WorkFolderOwner {
public:
  WorkFolderOwner() = default;
  WorkFolderOwner(const WorkFolderOwner&) = delete;
  WorkFolderOwner& operator=(const WorkFolderOwner&) = delete;
  ~WorkFolderOwner() {
    if (m_fd >= 0) ::close(m_fd);
  }
  void Hold(const QString& folder) {
    const QByteArray owner = QFile::encodeName(folder + QLatin1Char('/') + kWorkOwner);
    const QByteArray fresh = owner + ".new";
    m_fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.constData(), owner.constData()) != 0) {
      ::unlink(fresh.constData());
      ::close(m_fd);
      m_fd = -1;
    }
  }

private:
  int m_fd = -1;
};

// The problem of a photo the project names that is not on disk.
constexpr char kMissingPhoto[] = "missing";

struct ProjectPhoto {
  CdnShot* shot;
  CvbPhoto photo;
  int width, height;
  std::string problem;  // why the photo cannot be read; empty when it can
};

// The photo's record, and the scene camera that shows the photo when the
// project has one (its pose is saved with the scene).
void WriteCamera(CdnDatabase& database, CdnShot& shot, const CdnCamParam& computed) {
  CdnCamera& camera = shot.GetCamera();
  if (!computed.valid) {
    // A pose of an earlier run lies in another frame than this run's.
    if (camera.HasFrame(kFirstElementId)) camera.SetValid(false, kFirstElementId);
  } else if (camera.HasFrame(kFirstElementId)) {
    camera.SetCamParam(computed, kFirstElementId);
  } else {
    camera.SetFrameParam(shot.GetFirstFrame(), computed);
  }
  CsgCamera* node = FindCameraOfShot(shot.GetId(), database);
  if (!node || dynamic_cast<CsgCubicCamera*>(node)) return;
  CsgShotCamEditor(node).SetFromShot(shot);
  node->SetCalibrated(computed.valid);
}

// Runs worker on the calling thread and count - 1 more, and waits for all.
template <typename Worker> void RunOnThreads(unsigned count, Worker& worker) {
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < count; ++t)
    threads.emplace_back(worker);
  worker();
  for (std::thread& thread : threads)
    thread.join();
}

// Decodes every photo whole on worker threads: a photo that does not decode
// (a truncated file, not an image) gets the reason in *problem.
void CheckPhotosDecode(std::vector<ProjectPhoto>& photos) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    CpdnLoaderList loaders;
    for (std::size_t i; (i = next.fetch_add(1)) < photos.size();) {
      if (!photos[i].problem.empty()) continue;
      std::unique_ptr<CdnImage> image(loaders.Load(CdnString(QString::fromStdString(photos[i].photo.path))));
      if (!image) photos[i].problem = loaders.GetLastError().empty() ? "cannot be read" : loaders.GetLastError();
    }
  };
  const unsigned count =
      std::min<unsigned>(static_cast<unsigned>(CdnProcessorCount()), static_cast<unsigned>(photos.size()));
  RunOnThreads(count, worker);
}

// The computed mesh as a compact mesh node named after the project: its
// model made of the mesh and its triangles' textures. The textures are the
// files "tex<k>.jpg" of the work folder's "textures" (written by
// WriteModelTextures); *cameras gets the camera of each material (-1: none).
CsgCompactMesh* MakeCompactMesh(const CvbTriangleMesh& mesh, const std::vector<CvbFaceTexture>& textures,
                                const std::vector<ProjectPhoto>& photos, const CdnString& name,
                                const QString& workFolder, std::vector<int>* cameras) {
  std::vector<std::string> materialNames;
  std::set<std::string> used;
  const std::string stem = CvbMaterialWord(name.ToUtf8());
  for (std::size_t i = 0; i < photos.size(); ++i) {
    std::string word = stem + "_" + CvbMaterialWord(photos[i].shot->GetName().ToUtf8());
    if (!used.insert(word).second) used.insert(word += "_" + std::to_string(i));
    materialNames.push_back(word);
  }
  const std::string sources = QDir(workFolder).filePath(QStringLiteral("textures")).toStdString() + "/";
  auto* node = new CsgCompactMesh;
  node->SetName(name);
  node->model.folder = sources;
  *cameras = CvbFillCompactModel(mesh, textures, materialNames, sources, node->model);
  return node;
}

// True when the file begins as a JPEG stream does.
bool IsJpegFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(3);
  return head.size() == 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
         static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF;
}

// Writes the texture image of each textured material of the model from its
// camera's photo, on worker threads: a JPEG photo is copied as it is, any
// other photo is encoded as JPEG. False with a reason when a
// photo cannot be read or a texture written.
bool WriteModelTextures(const CsgCompactMesh& node, const std::vector<int>& cameras,
                        const std::vector<ProjectPhoto>& photos, std::string* error) {
  if (!QDir().mkpath(QString::fromStdString(node.model.folder)))
    return CvbFail(error, "cannot make the folder " + node.model.folder);
  struct Work {
    std::string source, target, problem;
  };
  std::vector<Work> work;
  for (std::size_t m = 0; m < cameras.size() && m < node.model.materials.size(); ++m)
    if (cameras[m] >= 0 && !node.model.materials[m].texturePath.empty())
      work.push_back(
          {photos[static_cast<std::size_t>(cameras[m])].photo.path, node.model.materials[m].texturePath, {}});
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    CpdnLoaderList loaders;
    CdnJPGSaver saver;
    saver.SetQuality(92);
    for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
      Work& w = work[i];
      // Copied, not linked: a new link would change the photo's status,
      // which the client watches.
      if (IsJpegFile(w.source)) {
        if (QFile::copy(QString::fromStdString(w.source), QString::fromStdString(w.target))) continue;
        w.problem = "cannot write the texture " + w.target;
        continue;
      }
      std::unique_ptr<CdnImage> image(loaders.Load(CdnString(QString::fromStdString(w.source))));
      if (!image) {
        w.problem = "cannot read the photo " + w.source;
        continue;
      }
      if (!saver.Save(image.get(), CdnString(QString::fromStdString(w.target))))
        w.problem = "cannot write the texture " + w.target;
    }
  };
  const unsigned count =
      std::max(1u, std::min<unsigned>(static_cast<unsigned>(CdnProcessorCount()), static_cast<unsigned>(work.size())));
  RunOnThreads(count, worker);
  for (const Work& w : work)
    if (!w.problem.empty()) return CvbFail(error, w.problem);
  return true;
}

// Moves a file, by renaming it or, across file systems, by copying it.
bool MoveFile(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  QFile::remove(to);
  if (!QFile::copy(from, to)) return false;
  QFile::remove(from);
  return true;
}

// Moves the files of the staged texture folder into the project's texture
// folder (made when missing; same-named files replaced: the save took only
// names where nothing of the user's is), all but the one named kept. With
// record set, each file moved is recorded as the program's in the folder's
// record of written textures. False when a file cannot be moved; a folder
// made here is then removed again.
bool MoveTextureFiles(const QString& staged, const QString& target, std::string* error, const QString& kept = QString(),
                      bool record = false) {
  const QStringList files = StagedFiles(staged, kept);
  if (files.isEmpty()) return true;
  // Made, or taken only when it is the user's own; the files go in through
  // its descriptor.
  bool made = false;
  std::string reason;
  const std::string targetName = QFile::encodeName(target).toStdString();
  const int into = CdnMakeFolder(targetName, 0777, CdnFolderUse::Shared, &made, &reason);
  if (into < 0) return CvbFail(error, "cannot make the folder " + reason);
  CdnNameWalk from;
  bool moved = from.Walk(QFile::encodeName(staged).toStdString() + "/");
  QString failed = staged;
  for (const QString& file : files) {
    const QByteArray name = QFile::encodeName(file);
    if (!moved) break;
    moved = ::renameat(from.Folder(), name.constData(), into, name.constData()) == 0;
    failed = target + QLatin1Char('/') + file;
    if (moved && record) RecordWrittenTexture(targetName, name.toStdString());
  }
  if (!moved && made) {
    CdnNameWalk madeFolder;
    if (madeFolder.Walk(targetName)) CdnRemoveOpenedTree(madeFolder.Folder(), madeFolder.Name(), into);
  }
  ::close(into);
  return moved || CvbFail(error, "cannot write " + failed.toStdString());
}

// The names of photos in a result line: the first ten, then how many more.
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 10; ++i)
    text += (i ? ", " : "") + names[i];
  if (names.size() > 10) text += " and " + std::to_string(names.size() - 10) + " more";
  return text;
}

// The mapper's first pair of photos needs this many verified matches (the
// engine's own rule): photos with fewer features cannot start a model.
constexpr std::size_t kFewFeatures = 100;

// The engine's failure to place the photos, in the user's terms: its mapper
// made no model at all, or only one too small. The engine's feature
// database tells why where it can: photos with too few features (width x
// height the largest photo's), or pairs of photos that show one view. False
// for other reasons, which stay as the engine gave them.
bool PlacementFailure(const std::string& engine, int photos, const QString& database, int width, int height,
                      std::string* reason) {
  static const QRegularExpression tooSmall(
      QStringLiteral("^the photos do not overlap enough: (\\d+) of \\d+ could be placed"));
  int placed = 0;
  if (engine.rfind("the engine's step mapper failed", 0) != 0) {
    const QRegularExpressionMatch match = tooSmall.match(QString::fromStdString(engine));
    if (!match.hasMatch()) return false;
    placed = match.captured(1).toInt();
  }
  *reason = CvbPhotosNotJoined(placed, photos);
  // A database that does not record every photo's features (the engine's
  // stand-in records none) tells nothing.
  CvbPlacementEvidence evidence;
  if (!CvbReadPlacementEvidence(QFile::encodeName(database).toStdString(), &evidence, nullptr) ||
      evidence.photos == 0 || evidence.recorded < evidence.photos)
    return true;
  if (evidence.medianFeatures < kFewFeatures)
    *reason = CvbPhotosWithTooFewFeatures(placed, photos, evidence.medianFeatures, width, height);
  else if (evidence.verifiedPairs > 0 && evidence.stillPairs == evidence.verifiedPairs)
    *reason = CvbPhotosOfOneView(placed, photos);
  return true;
}

// Removes a mesh with the mapping groups of its faces and the materials and
// textures only those groups used.
void RemoveMesh(CdnDatabase& database, std::int32_t meshId) {
  CsgMaterialMgr manager(&database);
  std::vector<std::int32_t> materials;
  const CdnCollection<CsgMappingGroup*> groups = manager.GetMappingGroupsOfMesh(meshId);
  for (CsgMappingGroup* group : groups.Values()) {
    if (group->GetMaterialId() != -1) materials.push_back(group->GetMaterialId());
    manager.DeleteMappingGroup(group->GetId());
  }
  delete database.RemoveEntity(meshId, false);
  for (std::int32_t id : materials) {
    if (!manager.GetMappingGroupsOfMaterial(id).Values().empty()) continue;
    auto* material = dynamic_cast<CsgTexturableColorMaterial*>(database.GetMaterial(id));
    if (!material) continue;
    // The texture first: it leaves its material untextured as it goes.
    if (CsgTexture* texture = material->GetTexturableColor().GetTexture())
      delete database.RemoveEntity(texture->GetId(), false);
    delete database.RemoveMaterial(id, false);
  }
}

}  // namespace

namespace {
// The owner file of a folder a run of this user made, opened through the
// folder's descriptor: the folder a real one (not a link) of the user's that
// nobody else may write in, its owner file a regular file of the user's. -1
// for any other folder, which a clean-up leaves alone: another user's, or
// one another user could change while it is removed.
int OpenRunOwnerAt(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return -1;
  const int fd = ::openat(folder, QFile::encodeName(kWorkOwner).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes the folder name of the folder parent when it is a run's own whose
// run is gone (its owner file's lock can be taken), through descriptors
// only, the project files named after it (matching project) first. The
// removed paths, shown as under shownFolder, go to removed.
void RemoveGoneRunAt(int parent, const QString& name, const QString& shownFolder, const QStringList& names,
                     const QRegularExpression* project, std::vector<std::string>& removed) {
  const QByteArray entry = QFile::encodeName(name);
  const int folder = ::openat(parent, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  const int owner = OpenRunOwnerAt(folder);
  if (owner < 0 || ::flock(owner, LOCK_EX | LOCK_NB) != 0) {
    if (owner >= 0) ::close(owner);
    ::close(folder);
    return;
  }
  const auto shown = [&shownFolder](const QString& file) {
    return (shownFolder + QLatin1Char('/') + file).toStdString();
  };
  for (const QString& file : project ? names : QStringList()) {
    if (!project->match(file).hasMatch()) continue;
    const QByteArray fileName = QFile::encodeName(file);
    struct stat info {};
    if (::fstatat(parent, fileName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid() && ::unlinkat(parent, fileName.constData(), 0) == 0)
      removed.push_back(shown(file));
  }
  if (CdnRemoveOpenedTree(parent, entry.toStdString(), folder)) removed.push_back(shown(name));
  ::close(owner);
  ::close(folder);
}
}  // namespace

std::vector<std::string> CvbRemoveUnfinishedOutput(const std::string& output) {
  const QFileInfo outputInfo(QFileInfo(QString::fromStdString(output)).absoluteFilePath());
  const QString stem = QRegularExpression::escape(PartialStem(outputInfo));
  // A staging folder (QTemporaryDir's names) and what is named after it:
  // the project and the save's temporary files (CdnReplacedFile's names).
  const QRegularExpression folders(QStringLiteral("^%1-[A-Za-z0-9]{6}$").arg(stem));
  const QString shownFolder = outputInfo.absolutePath();
  CdnNameWalk walk;
  if (!walk.Walk(QFile::encodeName(shownFolder).toStdString() + "/")) return {};
  const QStringList names =
      QDir(shownFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  std::vector<std::string> removed;
  for (const QString& name : names) {
    if (!folders.match(name).hasMatch()) continue;
    const QRegularExpression project(
        QStringLiteral("^%1\\.3dp(\\.[0-9]+\\.[0-9a-f]+\\.[0-9]+\\.tmp)?$").arg(QRegularExpression::escape(name)));
    RemoveGoneRunAt(walk.Folder(), name, shownFolder, names, &project, removed);
  }
  return removed;
}

std::vector<std::string> CvbRemoveAbandonedWorkFolders() {
  const QRegularExpression name(QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(kWorkPrefix));
  std::vector<std::string> removed;
  const QFileInfoList entries = QDir(QDir::tempPath())
                                    .entryInfoList({kWorkPrefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  CdnNameWalk walk;
  if (!walk.Walk(QFile::encodeName(QDir::tempPath()).toStdString() + "/")) return removed;
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !name.match(entry.fileName()).hasMatch()) continue;
    // A lock that can be taken is held by no run: its run is gone.
    RemoveGoneRunAt(walk.Folder(), entry.fileName(), entry.absolutePath(), {}, nullptr, removed);
  }
  return removed;
}

void CvbBatchJob::KeepEngineLogs(const std::string& logs, std::string* error) {
  if (m_cancel && m_cancel->load()) return;
  const QFileInfoList entries =
      QDir(QString::fromStdString(logs))
          .entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  if (entries.isEmpty()) return;
  const QString pattern = m_failureLogs.empty() ? QDir::tempPath() + QStringLiteral("/vexholmbatch-logs-XXXXXX")
                                                : QString::fromStdString(m_failureLogs);
  QTemporaryDir kept(pattern);
  const auto say = [&](const std::string& text) {
    // A reason said in the user's terms stays as it is; the program's
    // output names the folder.
    if (error && m_engineDetail.empty()) *error += text;
  };
  if (!kept.isValid()) {
    say(" (the engine's logs cannot be kept in " + QFileInfo(pattern).absolutePath().toStdString() + ": " +
        kept.errorString().toStdString() + ")");
    return;
  }
  kept.setAutoRemove(false);
  bool whole = true;
  for (const QFileInfo& entry : entries) {
    const QString target = kept.filePath(entry.fileName());
    // The engine's links name the newest file of each level, by its name.
    if (entry.isSymLink()) {
      char link[4096];
      const ssize_t length = ::readlink(QFile::encodeName(entry.absoluteFilePath()).constData(), link, sizeof link);
      whole = length > 0 && static_cast<std::size_t>(length) < sizeof link &&
              ::symlink(std::string(link, static_cast<std::size_t>(length)).c_str(),
                        QFile::encodeName(target).constData()) == 0 &&
              whole;
      continue;
    }
    whole = MoveFile(entry.absoluteFilePath(), target) && whole;
  }
  m_keptLogs = kept.path().toStdString();
  say(" (the engine's logs are kept in " + m_keptLogs + (whole ? ")" : "; some of them could not be moved there)"));
}

int CvbMeshStepsOfQuality(int level) {
  if (level <= 5) return 3;
  return level >= 9 ? 2 : 1;
}

bool CvbMeshHalfStepOfQuality(int level) { return level == 6 || level == 7; }

int CvbMaxImageSide(std::int64_t maxPixels, int width, int height) {
  if (maxPixels <= 0 || width <= 0 || height <= 0) return 0;
  const double pixels = static_cast<double>(width) * height;
  if (pixels <= static_cast<double>(maxPixels)) return 0;
  return std::max(1, static_cast<int>(std::floor(std::max(width, height) * std::sqrt(maxPixels / pixels))));
}

bool CvbBatchJob::Run(const std::string& input, const std::string& output, CvbJobResult* result, std::string* error) {
  QElapsedTimer clock;
  clock.start();
  CvbJobResult done;
  m_engineDetail.clear();
  m_keptLogs.clear();
  if (!m_options.IsValid(error)) return false;
  Report(CvbJobStage::Reading, 0);
  // Relative paths are taken from the current folder, and the photos'
  // paths in the project from the project's folder.
  const QString inputPath = QFileInfo(QString::fromStdString(input)).absoluteFilePath();
  const QString outputPath = QFileInfo(QString::fromStdString(output)).absoluteFilePath();
  // What the result may not replace is refused before anything is read or
  // computed in vain, with the reason: a read-only file of the user's,
  // another user's file in a shared folder, a folder, another user's link.
  if (const std::string refusal = OutputRefusal(outputPath, output); !refusal.empty())
    return CvbFail(error, "cannot write " + refusal);
  // A folder the result cannot be written in likewise: a staging folder is
  // made there and removed again (a run killed while computing leaves
  // nothing beside the output).
  const QFileInfo outputInfo(outputPath);
  {
    QTemporaryDir probe(outputInfo.absoluteDir().filePath(PartialStem(outputInfo) + QStringLiteral("-XXXXXX")));
    if (!probe.isValid())
      return CvbFail(error, "cannot write in the folder " + outputInfo.absolutePath().toStdString() + ": " +
                                probe.errorString().toStdString());
  }
  // The project's data folder <name>/ and texture folder <name>_TX are
  // written through a link of the user's, never through another user's.
  const QString textureName = outputInfo.completeBaseName() + QStringLiteral("_TX");
  const QString textureTarget = outputInfo.absoluteDir().filePath(textureName);
  const QString side = outputInfo.absoluteDir().filePath(outputInfo.completeBaseName());
  for (const QString& folder : {side, textureTarget})
    if (const std::string refusal = FolderRefusal(folder); !refusal.empty()) return CvbFail(error, refusal);
  if (!QFileInfo::exists(inputPath)) return CvbFail(error, "the project " + input + " cannot be found");
  CvbProjectSession session;
  if (!session.Kernel().Load(CdnString(inputPath))) return CvbFail(error, "the project " + input + " cannot be read");
  CdnDatabase* database = session.Database();
  if (!database) return CvbFail(error, "the project " + input + " cannot be read");

  const QDir projectFolder = QFileInfo(inputPath).absoluteDir();
  std::vector<ProjectPhoto> photos;
  int skipped = 0;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot || (shot->GetKind() != ShotPlain && shot->GetKind() != ShotPlane) || shot->HasSeveralFrames()) {
      ++skipped;
      continue;
    }
    const QString file = QDir::cleanPath(projectFolder.absoluteFilePath(shot->GetImageFile().ToQString()));
    // A photo the project names that is not on disk counts among the
    // photos, unplaced, and is named as missing.
    photos.push_back({shot,
                      {file.toStdString(), shot->GetCamera().GetCameraDeviceId(), shot->GetWidth(), shot->GetHeight()},
                      shot->GetWidth(),
                      shot->GetHeight(),
                      QFileInfo::exists(file) ? std::string() : std::string(kMissingPhoto)});
  }
  // A photo that does not decode is left out of the run, unplaced.
  CheckPhotosDecode(photos);
  std::vector<std::size_t> readable;
  std::vector<std::string> unreadable, missing;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const std::string name = QFileInfo(QString::fromStdString(photos[i].photo.path)).fileName().toStdString();
    if (photos[i].problem.empty())
      readable.push_back(i);
    else
      (photos[i].problem == kMissingPhoto ? missing : unreadable).push_back(name);
  }
  done.photos = static_cast<int>(photos.size());
  if (static_cast<int>(readable.size()) < CvbColmapEngine::kMinimumPhotos) {
    std::string text = "too few photos: " + std::to_string(readable.size()) + " (at least " +
                       std::to_string(CvbColmapEngine::kMinimumPhotos) + " are needed)";
    if (skipped) text += "; " + std::to_string(skipped) + " photos are not single still photos";
    if (!missing.empty()) text += "; photos missing: " + NameList(missing);
    if (!unreadable.empty()) text += "; photos that cannot be read: " + NameList(unreadable);
    return CvbFail(error, text);
  }
  CvbEngineOptions options = m_options;
  if (m_maxPixels > 0)
    for (std::size_t i : readable)
      if (const int side = CvbMaxImageSide(m_maxPixels, photos[i].width, photos[i].height); side > 0)
        options.maxImageSize = options.maxImageSize > 0 ? std::min(options.maxImageSize, side) : side;
  Report(CvbJobStage::Reading, 1);
  done.stepSeconds.emplace_back("reading", clock.elapsed() / 1000.0);

  // The folder is removed while the run still holds it (declared after).
  WorkFolderOwner owner;
  QTemporaryDir work(QDir::tempPath() + QLatin1Char('/') + kWorkPrefix + QStringLiteral("XXXXXX"));
  if (!work.isValid()) return CvbFail(error, "cannot make a work folder in " + QDir::tempPath().toStdString());
  owner.Hold(work.path());
  CvbColmapEngine engine(options, work.path().toStdString());
  // A failed run keeps the engine's logs: taken out of the work folder (which
  // goes after this) on every failure from here, after the reason was set.
  struct LogKeeper {
    CvbBatchJob& job;
    const std::string logs;
    std::string* error;
    bool succeeded = false;
    ~LogKeeper() {
      if (!succeeded) job.KeepEngineLogs(logs, error);
    }
  } keeper{*this, engine.LogFolder(), error};
  engine.SetCancelFlag(m_cancel);
  engine.SetProgress([this](CvbStage stage, double fraction) {
    Report(static_cast<CvbJobStage>(static_cast<int>(stage) + 1), fraction);
  });
  std::vector<CvbPhoto> enginePhotos;
  for (std::size_t i : readable)
    enginePhotos.push_back(photos[i].photo);
  CvbReconstruction reconstruction;
  std::string engineError;
  if (!engine.Reconstruct(enginePhotos, reconstruction, &engineError)) {
    std::string reason;
    const bool cancelled = m_cancel && m_cancel->load();
    // The largest photo given to the engine, for the reason.
    int width = 0, height = 0;
    for (std::size_t i : readable)
      if (static_cast<long long>(photos[i].width) * photos[i].height > static_cast<long long>(width) * height)
        width = photos[i].width, height = photos[i].height;
    // The engine's feature database in its work folder.
    const QString database = work.filePath(QStringLiteral("database.db"));
    if (!cancelled &&
        PlacementFailure(engineError, static_cast<int>(photos.size()), database, width, height, &reason)) {
      m_engineDetail = engineError;
      return CvbFail(error, reason);
    }
    return CvbFail(error, engineError);
  }
  // The cameras by project photo, unreadable photos unplaced; the mesh is
  // cut away from pieces outside these cameras' common view.
  std::vector<CdnCamParam> cameras(photos.size());
  for (std::size_t k = 0; k < readable.size(); ++k)
    cameras[readable[k]] = reconstruction.cameras[k];
  CvbTriangleMesh mesh;
  if (!engine.Mesh(reconstruction, mesh, error)) return false;
  const double engineSeconds = engine.EngineSeconds();
  QElapsedTimer stepClock;
  stepClock.start();
  for (const auto& step : engine.StepSeconds())
    done.stepSeconds.push_back(step);
  done.registered = reconstruction.Registered();
  for (std::size_t i = 0; i < photos.size(); ++i)
    if (!cameras[i].valid) {
      std::string name = QFileInfo(QString::fromStdString(photos[i].photo.path)).fileName().toStdString();
      if (photos[i].problem == kMissingPhoto)
        name += " (missing)";
      else if (!photos[i].problem.empty())
        name += " (cannot be read)";
      done.unplaced.push_back(name);
    }

  Report(CvbJobStage::Writing, 0);
  for (std::size_t i = 0; i < photos.size(); ++i)
    WriteCamera(*database, *photos[i].shot, cameras[i]);
  const CdnString name(QFileInfo(outputPath).completeBaseName());
  // The mesh of an earlier run of this project is replaced: its compact mesh
  // (or the editable mesh of an older project, with its materials) goes, its
  // package cross-reference names the new package.
  std::vector<std::int32_t> earlier, earlierCompact;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    if (dynamic_cast<CsgMesh*>(it.Current()) && it.Current()->GetName() == name)
      earlier.push_back(it.Current()->GetId());
    if (dynamic_cast<CsgCompactMesh*>(it.Current())) earlierCompact.push_back(it.Current()->GetId());
  }
  for (std::int32_t id : earlier)
    RemoveMesh(*database, id);
  for (std::int32_t id : earlierCompact)
    delete database->RemoveEntity(id, false);
  const std::vector<CvbFaceTexture> textures = CvbTextureFaces(mesh, cameras);
  std::vector<int> textureCameras;
  std::unique_ptr<CsgCompactMesh> model(MakeCompactMesh(mesh, textures, photos, name, work.path(), &textureCameras));
  if (!WriteModelTextures(*model, textureCameras, photos, error)) return false;
  done.stepSeconds.emplace_back("texturing", stepClock.restart() / 1000.0);
  const QString packageFolder = work.filePath(QStringLiteral("package"));
  QString packageWhy;
  if (!QDir().mkpath(packageFolder)) return CvbFail(error, "cannot make the folder " + packageFolder.toStdString());
  const QString package = CsgWriteMeshPackage(*model, packageFolder, &packageWhy);
  if (package.isEmpty()) return CvbFail(error, "cannot write the mesh package: " + packageWhy.toStdString());
  const QString key = CsgContentKey(package);
  if (key.isEmpty()) return CvbFail(error, "cannot read the mesh package " + package.toStdString());
  done.stepSeconds.emplace_back("mesh package", stepClock.restart() / 1000.0);
  done.triangles = model->GetTriangleCount();
  model->SetQuality(m_meshQuality);
  model->SetFlag(FlagSaved, true);
  model->model.modified = 0;
  // The project's package cross-reference names the new package.
  QString previousKey;
  model->SetXrefId(CsgPointXreferencesAt(*database, 4, QStringLiteral("2.1.0/XREF/") + key, key, false, &previousKey));
  database->AddEntity(model.release(), false);
  // The photos' textures go beside the project, in <name>_TX. They are
  // written into a <name>_TX of a staging folder beside it first and moved
  // in only when the project is saved, so that a failed or cancelled run
  // leaves nothing. The folder's text ends with a separator: the saved
  // texture paths are made relative to the folder holding it (the text cut
  // before its last separator names the folder itself), "<name>_TX/...", so
  // they read back from beside the project wherever it is opened.
  // The staging folder is the run's own: a new name, held by its owner file
  // while the run lasts, so that a later run removes it only once this one is
  // gone. The project is saved beside it under its name followed by ".3dp",
  // a new file made here, so that the staging folder is the saved project's
  // side folder too. The folder is removed while the run still holds it
  // (declared after).
  std::unique_ptr<WorkFolderOwner> stagingOwner;
  std::unique_ptr<QTemporaryDir> staging;
  QString partial;
  for (int attempt = 0; attempt < 10 && partial.isEmpty(); ++attempt) {
    staging.reset();
    stagingOwner = std::make_unique<WorkFolderOwner>();
    staging = std::make_unique<QTemporaryDir>(
        outputInfo.absoluteDir().filePath(PartialStem(outputInfo) + QStringLiteral("-XXXXXX")));
    if (!staging->isValid())
      return CvbFail(error, "cannot write in the folder " + outputInfo.absolutePath().toStdString() + ": " +
                                staging->errorString().toStdString());
    stagingOwner->Hold(staging->path());
    const QByteArray name = QFile::encodeName(staging->path() + QStringLiteral(".3dp"));
    // Exclusive creation: a file of the user's at the name stays.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      partial = QFile::decodeName(name);
    } else if (errno != EEXIST) {
      return CvbFail(error, "cannot write " + name.toStdString() + ": " + std::strerror(errno));
    }
  }
  if (partial.isEmpty()) return CvbFail(error, "cannot write in the folder " + outputInfo.absolutePath().toStdString());
  // The saved project goes unless it was moved into place.
  struct PartialRemover {
    QString path;
    ~PartialRemover() {
      if (!path.isEmpty()) QFile::remove(path);
    }
  } removePartial{partial};
  const QString stagedTextures = staging->filePath(textureName);
  const CdnString textureFolder(stagedTextures + QLatin1Char('/'));
  database->SetUseTextureFolder(true);
  database->SetTextureFolder(textureFolder);

  // The project is saved beside the output (its photos' paths are relative
  // to its folder) under the hidden name; its side folder, the staging
  // folder (the automatically matched locators), moves to the output's side
  // folder <name>/ with it.
  const QString partialSide = staging->path();
  CdnString text;
  if (m_cancel && m_cancel->load()) return CvbFail(error, "the computation was cancelled");
  // The project names itself as it is once moved into place.
  database->SetRecordedPath(CdnString(outputPath));
  bool saved = false;
  {
    // The images move into <name>_TX: a file of the user's there keeps its
    // name, the image taking the next free one.
    const CdnTextureDestination destination(database, QFile::encodeName(textureTarget).toStdString());
    saved = session.Kernel().Main().SaveTo(CdnString(partial), -65, &text, false);
  }
  database->SetRecordedPath(CdnString());
  if (!saved) return CvbFail(error, "cannot write " + partial.toStdString());
  if (m_cancel && m_cancel->load()) return CvbFail(error, "the computation was cancelled");
  // The package joins the project's data folder under its key.
  if (!QDir().mkpath(partialSide) || !MoveFile(package, QDir(partialSide).filePath(key)))
    return CvbFail(error, "cannot write the mesh package in " + partialSide.toStdString());
  for (const QString& folder : {side, textureTarget})
    if (const std::string refusal = FolderRefusal(folder); !refusal.empty()) return CvbFail(error, refusal);
  // The output's name again: what came there while the run computed.
  if (const std::string refusal = OutputRefusal(outputPath, output); !refusal.empty())
    return CvbFail(error, "cannot write " + refusal);
  // What the moves put where nothing was goes again when the project cannot
  // be put in place after them.
  const NewEntries newTextures(textureTarget, StagedFiles(stagedTextures) << QLatin1String(kWrittenTexturesRecord));
  const NewEntries newSide(side, StagedFiles(partialSide, kWorkOwner));
  if (!MoveTextureFiles(stagedTextures, textureTarget, error, QString(), true)) return false;
  if (!MoveTextureFiles(partialSide, side, error, kWorkOwner)) {
    newTextures.Undo();
    return false;
  }
  // The project, beside the output, replaces it in one step, in the folder
  // the walk reached (no link on the way taken after the check).
  CdnNameWalk outputWalk;
  const bool walked = outputWalk.Walk(QFile::encodeName(outputPath).toStdString());
  if (!walked || !outputWalk.RenameOver(QFile::encodeName(QFileInfo(partial).fileName()).toStdString())) {
    const std::string why = walked ? std::strerror(errno) : outputWalk.Failure();
    newSide.Undo();
    newTextures.Undo();
    return CvbFail(error, "cannot write " + output + ": " + why);
  }
  removePartial.path.clear();
  // The package the replaced mesh named, when it was this project's own.
  if (previousKey != key && CsgIsContentKey(previousKey)) QFile::remove(QDir(side).filePath(previousKey));
  keeper.succeeded = true;
  Report(CvbJobStage::Writing, 1);
  done.engineSeconds = engineSeconds;
  done.totalSeconds = clock.elapsed() / 1000.0;
  done.stepSeconds.emplace_back("writing", stepClock.elapsed() / 1000.0);
  if (result) *result = done;
  return true;
}

}  // namespace localbatch
}  // namespace zp
