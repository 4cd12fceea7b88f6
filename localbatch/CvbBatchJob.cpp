#include "localbatch/CvbBatchJob.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "localbatch/CvbError.h"
#include "localbatch/CvbProjectSession.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct ProjectPhoto {
  CdnShot* shot;
  CvbPhoto photo;
  int width, height;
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

// The mesh as an editable mesh entity; faces the half-edge structure refuses
// (a side that already carries a face the same way) are left out.
CsgMesh* MakeMeshEntity(const CvbTriangleMesh& mesh, const CdnString& name, int* faces) {
  auto* entity = new CsgMesh;
  entity->SetName(name);
  CdnTopoMeshAPI api(&entity->GetTopoMesh());
  std::vector<CdnVertex*> vertices;
  vertices.reserve(mesh.vertices.size());
  for (const CdnVect3<double>& v : mesh.vertices)
    vertices.push_back(api.AddVertex(v.x, v.y, v.z));
  *faces = 0;
  for (const auto& t : mesh.triangles)
    if (api.MakeFace({vertices[t[0]], vertices[t[1]], vertices[t[2]]})) ++*faces;
  return entity;
}

}  // namespace

int CvbMeshDepthOfQuality(int level) {
  if (level <= 5) return 10;
  if (level >= 9) return 9;
  return level <= 7 ? 7 : 8;
}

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
  Report(CvbJobStage::Reading, 0);
  const QString inputPath = QString::fromStdString(input), outputPath = QString::fromStdString(output);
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
    const QString file = projectFolder.absoluteFilePath(shot->GetImageFile().ToQString());
    if (!QFileInfo::exists(file)) {
      ++skipped;
      continue;
    }
    photos.push_back(
        {shot, {file.toStdString(), shot->GetCamera().GetCameraDeviceId()}, shot->GetWidth(), shot->GetHeight()});
  }
  done.photos = static_cast<int>(photos.size());
  if (done.photos < CvbColmapEngine::kMinimumPhotos) {
    std::string text = "too few photos: " + std::to_string(done.photos) + " (at least " +
                       std::to_string(CvbColmapEngine::kMinimumPhotos) + " are needed)";
    if (skipped) text += "; " + std::to_string(skipped) + " photos are missing or not single still photos";
    return CvbFail(error, text);
  }
  CvbEngineOptions options = m_options;
  if (m_maxPixels > 0)
    for (const ProjectPhoto& p : photos)
      if (const int side = CvbMaxImageSide(m_maxPixels, p.width, p.height); side > 0)
        options.maxImageSize = options.maxImageSize > 0 ? std::min(options.maxImageSize, side) : side;
  Report(CvbJobStage::Reading, 1);

  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vexholmbatch-XXXXXX"));
  if (!work.isValid()) return CvbFail(error, "cannot make a work folder in " + QDir::tempPath().toStdString());
  CvbColmapEngine engine(options, work.path().toStdString());
  engine.SetCancelFlag(m_cancel);
  engine.SetProgress([this](CvbStage stage, double fraction) {
    Report(static_cast<CvbJobStage>(static_cast<int>(stage) + 1), fraction);
  });
  std::vector<CvbPhoto> enginePhotos;
  for (const ProjectPhoto& p : photos)
    enginePhotos.push_back(p.photo);
  CvbReconstruction reconstruction;
  if (!engine.Reconstruct(enginePhotos, reconstruction, error)) return false;
  CvbTriangleMesh mesh;
  if (!engine.Mesh(reconstruction, mesh, error)) return false;
  const double engineSeconds = engine.EngineSeconds();
  done.registered = reconstruction.Registered();

  Report(CvbJobStage::Writing, 0);
  for (std::size_t i = 0; i < photos.size(); ++i)
    WriteCamera(*database, *photos[i].shot, reconstruction.cameras[i]);
  const CdnString name(QFileInfo(outputPath).completeBaseName());
  // A mesh of an earlier run of this project is replaced.
  std::vector<std::int32_t> earlier;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgMesh*>(it.Current()) && it.Current()->GetName() == name)
      earlier.push_back(it.Current()->GetId());
  for (std::int32_t id : earlier)
    delete database->RemoveEntity(id, false);
  database->AddEntity(MakeMeshEntity(mesh, name, &done.triangles), false);

  const QString partial = outputPath + QStringLiteral(".partial");
  QFile::remove(partial);
  CdnString text;
  if (m_cancel && m_cancel->load()) return CvbFail(error, "the computation was cancelled");
  if (!session.Kernel().Main().SaveTo(CdnString(partial), -65, &text, false)) {
    QFile::remove(partial);
    return CvbFail(error, "cannot write " + partial.toStdString());
  }
  // rename() replaces the output in one step; QFile::rename refuses an
  // existing target.
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(outputPath).constData()) != 0) {
    QFile::remove(partial);
    return CvbFail(error, "cannot write " + output);
  }
  Report(CvbJobStage::Writing, 1);
  done.engineSeconds = engineSeconds;
  done.totalSeconds = clock.elapsed() / 1000.0;
  if (result) *result = done;
  return true;
}
