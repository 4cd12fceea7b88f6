// Helpers of the local batch tests: a project made from photos as the
// client's photo intake makes it, the program run as the client runs it, and
// the committed photo set.
#pragma once

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "localbatch/CvbPointMesher.h"
#include "localbatch/CvbProjectSession.h"
#include "localbatch/tests/orbit/OrbitCheck.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "localbatch/tests/orbit/ProjectModel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace localbatch_test {

inline QString PhotoSetFolder() { return OrbitPhotoFolder(); }

inline QStringList PhotoSet(int count = -1) {
  QStringList photos = QDir(PhotoSetFolder()).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
  if (count >= 0) photos = photos.mid(0, count);
  for (QString& photo : photos)
    photo = PhotoSetFolder() + QLatin1Char('/') + photo;
  return photos;
}

// A project holding the photos, all of one camera device, saved at path.
inline bool MakeProject(const QStringList& photos, const QString& path) {
  zp::CvbProjectSession session;
  zp::CfckKernel& kernel = session.Kernel();
  std::int32_t device = -1;
  for (const QString& photo : photos) {
    kernel.Shots().BeginActionGroup(CdnString());
    const std::int32_t shot = kernel.Application().AddShotFromFile(CdnString(photo), 0, nullptr, device,
                                                                   CdnString(u"Vexholm Orbit 640"), 65.5);
    kernel.Shots().EndActionGroup();
    if (shot < 0) return false;
  }
  CdnString text;
  return kernel.Main().SaveTo(CdnString(path), -65, &text, false) && QFile::exists(path);
}

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList FileLines(const QString& path) {
  QStringList lines = QString::fromUtf8(FileBytes(path)).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

// The client's capture command line.
inline QStringList CaptureArguments(const QString& project, const QString& status) {
  return {QStringLiteral("--proxy"),    QStringLiteral("6000000"),
          QStringLiteral("--output"),   project,
          QStringLiteral("--infile"),   project,
          QStringLiteral("--progress"), status,
          QStringLiteral("--fkp")};
}

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  QString errors;
  QString output;  // the program's summary line on success
};

// Runs the program with an engine (empty: the environment's), a mode of
// the stand-in engine, a feature limit (0: none) and a current folder
// (empty: the test's).
inline RunResult RunProgram(const QStringList& arguments, const QString& engine, const QByteArray& mode = {},
                            int timeoutMs = 60000, int features = 0, const QString& folder = {}) {
  QProcess program;
  if (!folder.isEmpty()) program.setWorkingDirectory(folder);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (features > 0) environment.insert(QStringLiteral("VEXHOLM_BATCH_FEATURES"), QString::number(features));
  if (!engine.isEmpty()) environment.insert(QStringLiteral("VEXHOLM_COLMAP"), engine);
  environment.remove(QStringLiteral("VEXHOLM_BATCH_MODE"));
  if (!mode.isEmpty()) environment.insert(QStringLiteral("VEXHOLM_BATCH_MODE"), QString::fromLatin1(mode));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM), arguments);
  RunResult result;
  result.finished = program.waitForFinished(timeoutMs);
  if (!result.finished) {
    program.kill();
    program.waitForFinished();
  }
  result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  result.errors = QString::fromLocal8Bit(program.readAllStandardError());
  result.output = QString::fromLocal8Bit(program.readAllStandardOutput());
  return result;
}

// What a loaded project holds of the run.
struct ProjectContent {
  int shots = 0, validCameras = 0, meshes = 0, meshFaces = 0;
  QStringList unplaced;                   // file names of the photos without a valid camera
  std::vector<double> vertexCoordinates;  // x, y, z of the model's vertices in order
  int textures = 0, texturesRead = 0;     // textured materials, those whose image was read
  int editableMeshes = 0;                 // inline meshes (none in a computed project)
  int meshQuality = -1;                   // the compact mesh's quality level
  QStringList packedFiles;                // the mesh package's files, in order
  QString modelError;                     // why the model cannot be read
};

inline ProjectContent ReadProject(const QString& path) {
  ProjectContent content;
  zp::CvbProjectSession session;
  if (!session.Kernel().Load(CdnString(path)) || !session.Database()) return content;
  for (auto it = session.Database()->GetShotIterator(); !it.IsDone(); it.Next()) {
    ++content.shots;
    if (it.Current()->GetCamera().IsValid())
      ++content.validCameras;
    else
      content.unplaced << QFileInfo(it.Current()->GetImageFile().ToQString()).fileName();
  }
  // The mesh as the client reads it: the compact mesh's package.
  const ProjectModel read = ReadProjectModel(path);
  content.meshes = read.compactMeshes + read.editableMeshes;
  content.editableMeshes = read.editableMeshes;
  content.meshQuality = read.quality;
  content.packedFiles = read.packedFiles;
  content.modelError = read.error;
  if (read.model) {
    zp::CsgObjModel& model = *read.model;
    content.meshFaces = model.GetTotalTriangleCount();
    content.vertexCoordinates.assign(model.vertices.begin(), model.vertices.end());
    for (std::int32_t m = 0; m < model.materialCount; ++m) {
      zp::CsgObjMaterial& material = model.materials[static_cast<std::size_t>(m)];
      if (material.texturePath.empty()) continue;
      ++content.textures;
      if (material.loadTex(0)) ++content.texturesRead;
    }
  }
  return content;
}

// What makes a mesh unsound: triangles of no area (against the square of
// the mean edge), triangles on the same three vertices, edges of more than
// two triangles, edges two triangles run along the same way (one of them
// turned over), and neighbours whose normals are nearly opposite (folded).
struct MeshFaults {
  std::size_t degenerate = 0, doubled = 0, crowdedEdges = 0, turnedEdges = 0, folds = 0;
};

inline MeshFaults FaultsOf(const zp::CvbTriangleMesh& mesh) {
  using V = zp::CdnVect3<double>;
  MeshFaults faults;
  double edgeSum = 0;
  std::vector<V> normals;
  for (const auto& t : mesh.triangles) {
    const V a = mesh.vertices[t[0]], b = mesh.vertices[t[1]], c = mesh.vertices[t[2]];
    edgeSum += (b - a).Length() + (c - b).Length() + (a - c).Length();
    normals.push_back((b - a).Cross(c - a));
  }
  const double edge = edgeSum / (3.0 * static_cast<double>(std::max<std::size_t>(1, mesh.triangles.size())));
  struct Uses {
    std::vector<std::size_t> forward, backward;  // the triangles running from the lower vertex, from the higher
  };
  std::set<std::array<std::int32_t, 3>> corners;
  std::map<std::pair<std::int32_t, std::int32_t>, Uses> edges;
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    const auto& t = mesh.triangles[i];
    if (normals[i].Length() < 1e-6 * edge * edge) ++faults.degenerate;
    std::array<std::int32_t, 3> key = t;
    std::sort(key.begin(), key.end());
    if (!corners.insert(key).second) ++faults.doubled;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t from = t[k], to = t[(k + 1) % 3];
      Uses& uses = edges[{std::min(from, to), std::max(from, to)}];
      (from < to ? uses.forward : uses.backward).push_back(i);
    }
  }
  for (const auto& [e, uses] : edges) {
    if (uses.forward.size() + uses.backward.size() > 2) ++faults.crowdedEdges;
    if (uses.forward.size() > 1 || uses.backward.size() > 1) ++faults.turnedEdges;
    if (uses.forward.size() == 1 && uses.backward.size() == 1) {
      const V n = normals[uses.forward[0]], m = normals[uses.backward[0]];
      if (n.Dot(m) < -0.9 * n.Length() * m.Length()) ++faults.folds;
    }
  }
  return faults;
}

}  // namespace localbatch_test
