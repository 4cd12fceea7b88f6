// The local processing road on the committed photo set with the real engine:
// a project made as the client's photo intake makes it, the program run with
// the client's capture command line, and the result read back and compared
// with the rendering's truth (tests/data/orbit/truth.txt; the set is made by
// tests/data/render_orbit.py): every photo placed, camera centres within 1 %
// of the object's size after a similarity transform, and a mesh of a few
// hundred faces or more on the true surface, textured from the photos, the
// scene levelled; and the same mesh from two runs on a few of the photos.
#include "localbatch/tests/LocalBatchTestSupport.h"
#include "localbatch/tests/orbit/OrbitCheck.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace localbatch_test;

TEST(LocalBatchEndToEnd, TheCapturedPhotosGiveTheTrueCamerasAndSurface) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
      << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The photos beside the project, as the client keeps them.
  QStringList photos;
  for (const QString& photo : PhotoSet()) {
    const QString copy = folder.filePath(QFileInfo(photo).fileName());
    ASSERT_TRUE(QFile::copy(photo, copy));
    photos << copy;
  }
  const QString project = folder.filePath(QStringLiteral("Orbit.3dp"));
  const QString status = folder.filePath(QStringLiteral("s.progress.txt"));
  ASSERT_TRUE(MakeProject(photos, project));

  // A thousand features a photo of 640 x 480 are plenty and keep matching short.
  const RunResult run = RunProgram(CaptureArguments(project, status), QString(), {}, 1200000, 1000);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  // Its photos, triangles and the engine's share of its time, for the log.
  std::printf("%s", qPrintable(run.output));
  const QStringList lines = FileLines(status);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines.mid(0, 3), (QStringList{"0", "1", "99"}));

  const OrbitMeasure measure = MeasureOrbitProject(project);
  std::printf("%s", qPrintable(measure.Summary()));
  ASSERT_TRUE(measure.error.isEmpty()) << measure.error.toStdString();
  EXPECT_EQ(measure.photos, photos.size());
  EXPECT_TRUE(measure.unplaced.isEmpty()) << measure.unplaced.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(measure.compared, photos.size());
  EXPECT_LT(measure.worstCentre, kOrbitCentreTolerance);
  // The engine's focal length, near the rendering's (498 pixels).
  EXPECT_LT(measure.worstFocal, kOrbitFocalTolerance);
  // The scene is levelled: the project's up axis is the true up.
  EXPECT_GE(measure.upDegrees, 0);
  EXPECT_LT(measure.upDegrees, kOrbitUpToleranceDegrees);
  EXPECT_EQ(measure.meshNames, QStringList{QStringLiteral("Orbit")});
  EXPECT_GE(measure.faces, kOrbitMinimumFaces);
  EXPECT_LT(measure.medianSurface, kOrbitMedianSurfaceTolerance) << "90 % within " << measure.mostSurface;
  EXPECT_LT(measure.mostSurface, kOrbitMostSurfaceTolerance) << "median " << measure.medianSurface;
  // The mesh is textured from the photos: a face's texture coordinates lie
  // where the true camera of its photo shows the face.
  EXPECT_GE(static_cast<double>(measure.texturedFaces), kOrbitTexturedShare * static_cast<double>(measure.faces));
  EXPECT_LT(measure.medianTexture, kOrbitMedianTexturePixels) << "90 % within " << measure.mostTexture;
  EXPECT_LT(measure.mostTexture, kOrbitMostTexturePixels) << "median " << measure.medianTexture;
  // The mesh's package lies in the project's data folder.
  EXPECT_EQ(QDir(folder.filePath(QStringLiteral("Orbit")))
                .entryList({QStringLiteral("????????????????????????????????????????")}, QDir::Files)
                .size(),
            1);
}

TEST(LocalBatchEndToEnd, TheSamePhotosGiveTheSameMesh) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  // Six photos of the set, 500 features each: a short run, twice.
  ProjectContent runs[2];
  for (ProjectContent& content : runs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString project = folder.filePath(QStringLiteral("Orbit.3dp"));
    ASSERT_TRUE(MakeProject(PhotoSet(6), project));
    const RunResult run = RunProgram(CaptureArguments(project, folder.filePath(QStringLiteral("s.progress.txt"))),
                                     QString(), {}, 600000, 500);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::printf("%s", qPrintable(run.output));
    content = ReadProject(project);
  }
  EXPECT_EQ(runs[0].validCameras, 6);
  EXPECT_GT(runs[0].meshFaces, 0);
  EXPECT_EQ(runs[0].meshFaces, runs[1].meshFaces);
  EXPECT_TRUE(runs[0].vertexCoordinates == runs[1].vertexCoordinates);
}
