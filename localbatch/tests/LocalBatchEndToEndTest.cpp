// The local processing road on the committed photo set with the real engine:
// a project made as the client's photo intake makes it, the program run with
// the client's capture command line, and the result read back and compared
// with the rendering's truth (tests/data/orbit/truth.txt; the set is made by
// tests/data/render_orbit.py): every photo placed, camera centres within 1 %
// of the object's size after a similarity transform, and a mesh of a few
// hundred faces or more on the true surface, textured from the photos, the
// scene levelled; the same mesh from runs on a few of the photos, on every
// processor or on fewer; the engine's extraction in shares joined as one;
// the mesh quality levels on one reconstruction and through the program;
// the engine's triangulation in parts the same as in one.
#include "localbatch/CvbBatchJob.h"
#include "localbatch/CvbFeatureDatabase.h"
#include "localbatch/CvbSparseModel.h"
#include "localbatch/tests/LocalBatchTestSupport.h"
#include "localbatch/tests/orbit/OrbitCheck.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

#include <unistd.h>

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

// Twice on every processor, then on one and on two: the engine's steps run
// as one process or several at once (a photo's extraction each, the
// verification's parts), always with the same mesh.
TEST(LocalBatchEndToEnd, TheSamePhotosGiveTheSameMesh) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  // Six photos of the set, 500 features each: a short run, four times.
  const QByteArray threads[] = {"", "", "1", "2"};
  ProjectContent runs[4];
  for (int k = 0; k < 4; ++k) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString project = folder.filePath(QStringLiteral("Orbit.3dp"));
    ASSERT_TRUE(MakeProject(PhotoSet(6), project));
    if (threads[k].isEmpty())
      qunsetenv("VEXHOLM_BATCH_THREADS");
    else
      qputenv("VEXHOLM_BATCH_THREADS", threads[k]);
    const RunResult run = RunProgram(CaptureArguments(project, folder.filePath(QStringLiteral("s.progress.txt"))),
                                     QString(), {}, 600000, 500);
    qunsetenv("VEXHOLM_BATCH_THREADS");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::printf("%s", qPrintable(run.output));
    runs[k] = ReadProject(project);
  }
  EXPECT_EQ(runs[0].validCameras, 6);
  EXPECT_GT(runs[0].meshFaces, 0);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(runs[0].meshFaces, runs[k].meshFaces) << "threads " << threads[k].constData();
    EXPECT_TRUE(runs[0].vertexCoordinates == runs[k].vertexCoordinates) << "threads " << threads[k].constData();
  }
}

// Photo sets' reconstructions meshed as a draft (the depth from the point
// count), at Mobile and at Standard: on each, Mobile's mesh has more
// triangles than the draft's and fewer than Standard's, none degenerate,
// doubled, turned over or folded where Standard's is not, and is the same on
// a second run. The sets' drafts are of different depths: the second's is
// the depth Standard once had, where it gave the draft's mesh.
TEST(LocalBatchEndToEnd, MobileMeshesBetweenTheDraftAndStandard) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  const struct {
    const char* name;
    int photos;       // the first so many of the set
    int maxFeatures;  // 0: the engine's own limit
  } sets[] = {{"16 photos, 1000 features each", 16, 1000}, {"16 photos, every feature", 16, 0}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    std::vector<zp::CvbPhoto> photos;
    for (const QString& photo : PhotoSet(set.photos))
      photos.push_back({photo.toStdString(), 0, 640, 480});
    zp::CvbEngineOptions options;
    options.maxFeatures = set.maxFeatures;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    zp::CvbReconstruction reconstruction;
    std::string error;
    ASSERT_TRUE(zp::CvbColmapEngine(options, work.filePath(QStringLiteral("model")).toStdString())
                    .Reconstruct(photos, reconstruction, &error))
        << error;
    const auto mesh = [&](int quality) {
      zp::CvbEngineOptions levelled = options;
      if (quality > 0) {
        levelled.meshStepsAboveDraft = zp::CvbMeshStepsOfQuality(quality);
        levelled.meshHalfStep = zp::CvbMeshHalfStepOfQuality(quality);
      }
      QTemporaryDir folder;
      zp::CvbTriangleMesh out;
      std::string reason;
      EXPECT_TRUE(zp::CvbColmapEngine(levelled, folder.path().toStdString()).Mesh(reconstruction, out, &reason))
          << reason;
      return out;
    };
    const zp::CvbTriangleMesh draft = mesh(0), mobile = mesh(7), standard = mesh(8);
    std::printf("%s: %zu points; triangles: draft %zu, mobile %zu, standard %zu\n", set.name,
                reconstruction.points.size(), draft.triangles.size(), mobile.triangles.size(),
                standard.triangles.size());
    EXPECT_LT(draft.triangles.size(), mobile.triangles.size());
    EXPECT_LT(mobile.triangles.size(), standard.triangles.size());
    // Brought down from Standard's mesh with no fault that mesh lacks.
    const MeshFaults made = FaultsOf(mobile), from = FaultsOf(standard);
    EXPECT_LE(made.degenerate, from.degenerate);
    EXPECT_LE(made.doubled, from.doubled);
    EXPECT_LE(made.crowdedEdges, from.crowdedEdges);
    EXPECT_LE(made.turnedEdges, from.turnedEdges);
    EXPECT_LE(made.folds, from.folds);
    const zp::CvbTriangleMesh again = mesh(7);
    EXPECT_TRUE(again.triangles == mobile.triangles);
    EXPECT_TRUE(again.vertices == mobile.vertices);
  }
}

// Mesh quality through the program as the service and the client run it:
// the capture form as a draft, with --meshquality 7 (Mobile) and 8
// (Standard), and the key-point form at 7 on one processor. Mobile's mesh
// has more triangles than the draft's and fewer than Standard's, is marked
// Mobile, lies on the true surface and is textured from the photos; the
// key-point form gives the same mesh.
TEST(LocalBatchEndToEnd, MobileThroughTheProgramLiesBetweenTheDraftAndStandard) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  const struct {
    const char* name;
    QStringList options;
  } levels[] = {{"draft", {}}, {"mobile", {"--meshquality", "7"}}, {"standard", {"--meshquality", "8"}}};
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ProjectContent runs[3];
  for (int k = 0; k < 3; ++k) {
    const QString project = folder.filePath(QStringLiteral("%1/Orbit.3dp").arg(levels[k].name));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(project).path()));
    ASSERT_TRUE(MakeProject(PhotoSet(), project));
    const RunResult run =
        RunProgram(CaptureArguments(project, folder.filePath(QStringLiteral("%1.progress.txt").arg(levels[k].name))) +
                       levels[k].options,
                   QString(), {}, 600000, 1000);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << levels[k].name << ": " << run.errors.toStdString();
    std::printf("%s: %s", levels[k].name, qPrintable(run.output));
    runs[k] = ReadProject(project);
  }
  EXPECT_LT(runs[0].meshFaces, runs[1].meshFaces);
  EXPECT_LT(runs[1].meshFaces, runs[2].meshFaces);
  EXPECT_EQ(runs[0].meshQuality, 0);
  EXPECT_EQ(runs[1].meshQuality, 7);
  EXPECT_EQ(runs[2].meshQuality, 8);
  const QString mobile = folder.filePath(QStringLiteral("mobile/Orbit.3dp"));
  const OrbitMeasure measure = MeasureOrbitProject(mobile);
  std::printf("%s", qPrintable(measure.Summary()));
  ASSERT_TRUE(measure.error.isEmpty()) << measure.error.toStdString();
  EXPECT_LT(measure.medianSurface, kOrbitMedianSurfaceTolerance) << "90 % within " << measure.mostSurface;
  EXPECT_LT(measure.mostSurface, kOrbitMostSurfaceTolerance) << "median " << measure.medianSurface;
  EXPECT_GE(static_cast<double>(measure.texturedFaces), kOrbitTexturedShare * static_cast<double>(measure.faces));
  EXPECT_LT(measure.medianTexture, kOrbitMedianTexturePixels) << "90 % within " << measure.mostTexture;
  EXPECT_LT(measure.mostTexture, kOrbitMostTexturePixels) << "median " << measure.medianTexture;

  // The client's own run at Mobile recomputes the draft's project in place.
  const QString draft = folder.filePath(QStringLiteral("draft/Orbit.3dp"));
  qputenv("VEXHOLM_BATCH_THREADS", "1");
  const RunResult keyPoint = RunProgram({"--runkp", draft, "--kpquality", "7", "--kpbbox", "", "--progress",
                                         folder.filePath(QStringLiteral("kp.progressKP.txt"))},
                                        QString(), {}, 600000, 1000);
  qunsetenv("VEXHOLM_BATCH_THREADS");
  ASSERT_TRUE(keyPoint.finished);
  ASSERT_EQ(keyPoint.exitCode, 0) << keyPoint.errors.toStdString();
  const ProjectContent recomputed = ReadProject(draft);
  EXPECT_EQ(recomputed.meshQuality, 7);
  EXPECT_EQ(recomputed.meshFaces, runs[1].meshFaces);
  EXPECT_TRUE(recomputed.vertexCoordinates == runs[1].vertexCoordinates);
}

namespace {

// The engine behind a script that notes each of its process ids (the
// engine's log files are named after them) in `pids` and refuses the step
// `refused` (none when empty) as a failing step does.
QString RecordingEngine(const QString& folder, const QString& pids, const QString& refused) {
  const QString path = folder + QStringLiteral("/engine.sh");
  QFile script(path);
  const QByteArray text = "#!/bin/sh\necho $$ >> '" + QFile::encodeName(pids) + "'\nif [ \"$1\" = '" +
                          refused.toUtf8() + "' ]; then echo \"refused: $1\"; exit 1; fi\nexec colmap \"$@\"\n";
  if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size()) return {};
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// The entries of a folder that the engine's processes of these ids made: its
// log files, "colmap.<host>.<user>.log.<level>.<date>-<time>.<pid>".
// The engine's files in a folder written by one of the processes (by pid)
// since the run began: an earlier process of a reused pid is not the run's.
QStringList EngineFiles(const QString& folder, const QStringList& pids, const QDateTime& since) {
  QStringList found;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("colmap.*")}, QDir::Files | QDir::System))
    for (const QString& pid : pids)
      if (name.endsWith(QLatin1Char('.') + pid) && QFileInfo(dir.filePath(name)).lastModified() >= since)
        found << name;
  return found;
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

std::string Names(const QStringList& names) { return names.join(QLatin1Char(' ')).toStdString(); }

// The engine's feature tables of a database, a line a row, blobs by their
// hash; the descriptors' sizes (DescriptorBytes has their bytes).
std::vector<std::string> FeatureRows(const QString& path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {"unread"};
  for (const char* query :
       {"SELECT 'camera', camera_id, model, width, height, params, prior_focal_length FROM cameras ORDER BY camera_id",
        "SELECT 'image', image_id, name, camera_id FROM images ORDER BY image_id",
        "SELECT 'keypoints', image_id, rows, cols, data FROM keypoints ORDER BY image_id",
        "SELECT 'descriptors', image_id, rows, cols FROM descriptors ORDER BY image_id"}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
      rows.emplace_back(sqlite3_errmsg(db));
      continue;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        QByteArray value;
        if (sqlite3_column_type(statement, c) == SQLITE_BLOB)
          value = QCryptographicHash::hash(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                                      sqlite3_column_bytes(statement, c)),
                                           QCryptographicHash::Md5)
                      .toHex();
        else
          value = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        row += (c ? " " : "") + value.toStdString();
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

// The descriptors of each image, in image order.
std::vector<QByteArray> DescriptorBytes(const QString& path) {
  std::vector<QByteArray> images;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT data FROM descriptors ORDER BY image_id", -1, &statement, nullptr) == SQLITE_OK)
    while (sqlite3_step(statement) == SQLITE_ROW)
      images.emplace_back(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                          sqlite3_column_bytes(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return images;
}

}  // namespace

// With TMPDIR a folder of its own, a run leaves nothing of the engine there
// nor in the system's temporary folder; a run that fails after the engine
// ran keeps the engine's logs, private, where its reason says.
TEST(LocalBatchEndToEnd, TheEnginesLogsStayWithTheRunAndAFailedRunKeepsThemWhereItSays) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString project = folder.filePath(QStringLiteral("Orbit.3dp"));
  const QString status = folder.filePath(QStringLiteral("s.progress.txt"));
  ASSERT_TRUE(MakeProject(PhotoSet(6), project));
  // The program's temporary folder (the test's own files are made before).
  const QString temp = folder.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir().mkpath(temp));
  const QByteArray savedTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp));
  struct Restore {
    QByteArray saved;
    ~Restore() { saved.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved); }
  } restore{savedTemp};
  const QString pids = folder.filePath(QStringLiteral("pids.txt"));
  const auto enginePids = [&] { return FileLines(pids); };
  const QString systemTemp = QStringLiteral("/tmp");

  struct Case {
    const char* name;
    const char* refused;  // the step the engine refuses; none: the run succeeds
  };
  const Case cases[] = {{"a successful run", ""}, {"a run whose meshing fails", "poisson_mesher"}};
  for (const Case& k : cases) {
    QFile::remove(pids);
    const QString engine = RecordingEngine(folder.path(), pids, QString::fromLatin1(k.refused));
    ASSERT_FALSE(engine.isEmpty());
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const RunResult run = RunProgram(CaptureArguments(project, status), engine, {}, 600000, 500);
    ASSERT_TRUE(run.finished) << k.name;
    const QStringList engineRuns = enginePids();
    // Extraction, verification, mapping, model export, triangulation, meshing.
    EXPECT_GE(engineRuns.size(), 6) << k.name;
    // The user's private temporary folder of the program's own files may
    // stay (dn-<uid>, mode 0700), empty.
    QStringList left = Entries(temp);
    const QString own = QStringLiteral("dn-%1").arg(::geteuid());
    if (left.removeAll(own)) {
      EXPECT_EQ(Names(Entries(temp + QLatin1Char('/') + own)), "") << k.name;
    }
    EXPECT_EQ(Names(left), "") << k.name;
    EXPECT_EQ(Names(EngineFiles(systemTemp, engineRuns, started)), "") << k.name;
    const QStringList kept = QDir(folder.path()).entryList({QStringLiteral("*engine-logs*")}, QDir::AllEntries);
    if (!*k.refused) {
      EXPECT_EQ(run.exitCode, 0) << k.name << ": " << run.errors.toStdString();
      EXPECT_EQ(Names(kept), "") << k.name;
      continue;
    }
    ASSERT_EQ(run.exitCode, 1) << k.name << ": " << run.errors.toStdString();
    // The reason, on the last line of the output and in the status file,
    // names the folder; so does the line before it.
    const QStringList lines = FileLines(status);
    ASSERT_EQ(lines.size(), 4) << k.name;
    static const QRegularExpression named(QStringLiteral("the engine's logs are kept in (/[^)]*)\\)$"));
    const QRegularExpressionMatch match = named.match(lines[3]);
    ASSERT_TRUE(match.hasMatch()) << lines[3].toStdString();
    const QString logs = match.captured(1);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("the engine's step poisson_mesher failed: refused: poisson_mesher")))
        << lines[3].toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("vexholmbatch: the engine's logs are kept in ") + logs + '\n'))
        << run.errors.toStdString();
    // Beside the status file, private, the only folder kept.
    EXPECT_EQ(QFileInfo(logs).absolutePath(), folder.path());
    EXPECT_EQ(Names(kept), QFileInfo(logs).fileName().toStdString());
    EXPECT_TRUE(QFileInfo(logs).fileName().startsWith(QStringLiteral("s.progress.engine-logs-")));
    EXPECT_EQ(QFileInfo(logs).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // The engine's own log files of this run (its adjustments log there),
    // their link, and every step's command line and messages.
    EXPECT_FALSE(EngineFiles(logs, engineRuns, started).isEmpty()) << Names(Entries(logs));
    EXPECT_TRUE(QFileInfo(logs + QStringLiteral("/colmap.INFO")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(logs + QStringLiteral("/colmap.INFO")));
    const QString messages = QString::fromLocal8Bit(FileBytes(logs + QStringLiteral("/messages.log")));
    for (const char* step : {"feature_extractor", "mapper", "point_triangulator"})
      EXPECT_TRUE(messages.contains(QStringLiteral(" ") + QLatin1String(step) + QStringLiteral(" --"))) << step;
    EXPECT_TRUE(messages.contains(QStringLiteral("\nrefused: poisson_mesher\n(ended with status 1)\n")))
        << messages.right(400).toStdString();
  }
}

// Photos of two folders extracted in shares, a camera for each photo, and
// joined: the database one extraction of them all, a camera for each
// folder, makes.
TEST(LocalBatchEndToEnd, ExtractionInSharesJoinsIntoOneExtraction) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QDir work(folder.path());
  const QStringList photos = PhotoSet(5);
  std::vector<std::string> names;
  for (int i = 0; i < photos.size(); ++i) {
    const QString name = QStringLiteral("g%1/p%2.jpg").arg(i < 3 ? 1 : 2).arg(i);
    ASSERT_TRUE(work.mkpath(QStringLiteral("images/g1")) && work.mkpath(QStringLiteral("images/g2")));
    ASSERT_TRUE(QFile::link(photos[i], work.filePath(QStringLiteral("images/") + name)));
    names.push_back(name.toStdString());
  }
  const auto extract = [&](const QString& database, const QStringList& list, const char* cameras) {
    QFile file(work.filePath(database + QStringLiteral(".txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(list.join(QLatin1Char('\n')).toUtf8() + '\n') <= 0) return false;
    file.close();
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    engine.setProcessEnvironment(environment);
    engine.start(QStringLiteral("colmap"),
                 {"feature_extractor", "--random_seed", "1", "--database_path", work.filePath(database), "--image_path",
                  work.filePath(QStringLiteral("images")), "--image_list_path", file.fileName(),
                  QStringLiteral("--ImageReader.") + QLatin1String(cameras), "1", "--ImageReader.camera_model",
                  "SIMPLE_RADIAL", "--SiftExtraction.use_gpu", "0", "--SiftExtraction.num_threads", "1",
                  "--SiftExtraction.max_num_features", "300"});
    return engine.waitForFinished(120000) && engine.exitCode() == 0;
  };
  QStringList all;
  for (const std::string& name : names)
    all << QString::fromStdString(name);
  ASSERT_TRUE(extract(QStringLiteral("one.db"), all, "single_camera_per_folder"));
  // Shares that split the first folder.
  ASSERT_TRUE(extract(QStringLiteral("share0.db"), all.mid(0, 2), "single_camera_per_image"));
  ASSERT_TRUE(extract(QStringLiteral("share1.db"), all.mid(2), "single_camera_per_image"));
  std::string error;
  ASSERT_TRUE(zp::CvbJoinFeatureShares({work.filePath(QStringLiteral("share0.db")).toStdString(),
                                        work.filePath(QStringLiteral("share1.db")).toStdString()},
                                       names, work.filePath(QStringLiteral("joined.db")).toStdString(), &error))
      << error;
  const std::vector<std::string> expected = FeatureRows(work.filePath(QStringLiteral("one.db")));
  EXPECT_EQ(expected.size(), 2u + 5 + 5 + 5);
  EXPECT_EQ(FeatureRows(work.filePath(QStringLiteral("joined.db"))), expected);
  // The engine's extraction itself, on one thread, gives a few descriptors
  // of some photos a little off from one run to the next (the same photo,
  // alone or among others): the descriptors are the same but for one in a
  // hundred at most.
  const std::vector<QByteArray> one = DescriptorBytes(work.filePath(QStringLiteral("one.db")));
  const std::vector<QByteArray> joined = DescriptorBytes(work.filePath(QStringLiteral("joined.db")));
  ASSERT_EQ(joined.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(joined[i].size(), one[i].size()) << i;
    qsizetype differing = 0;
    for (qsizetype row = 0; row < one[i].size(); row += 128)
      differing += one[i].mid(row, 128) != joined[i].mid(row, 128);
    EXPECT_LE(differing * 100, one[i].size() / 128) << "image " << i + 1 << ": " << differing << " descriptors differ";
  }
}

// A scene of known cameras (eight on a ring, every 45 degrees, four object
// sizes away) and 200 points seen by all of them (their keypoints a third
// of a pixel off), every pair matched: the engine's triangulator, run on the
// parts of CvbSplitTriangulation, gives the points it gives from every
// match at once, and those are the scene's.
TEST(LocalBatchEndToEnd, TracksTriangulatedInPartsGiveThePointsOfOneTriangulation) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QDir work(folder.path());
  const auto engine = [&](const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("GLOG_log_dir"), folder.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("colmap"), arguments);
    const bool done = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (!done) ADD_FAILURE() << arguments.join(' ').toStdString() << "\n" << process.readAll().right(2000).toStdString();
    return done;
  };
  constexpr int kCameras = 8, kPoints = 200;
  constexpr double kFocal = 500, kCx = 320, kCy = 240;
  // Halton points in a cube of 1.2 about the origin.
  const auto halton = [](int index, int radix) {
    double result = 0, f = 1;
    for (int i = index + 1; i > 0; i /= radix)
      result += (f /= radix) * (i % radix);
    return result;
  };
  std::vector<zp::CdnVect3<double>> truth;
  for (int j = 0; j < kPoints; ++j)
    truth.emplace_back(1.2 * halton(j, 2) - 0.6, 1.2 * halton(j, 3) - 0.6, 1.2 * halton(j, 5) - 0.6);
  // World-to-camera rotations (rows: x, y, z of the camera) and translations.
  struct View {
    double r[3][3], t[3];
  };
  std::vector<View> views(kCameras);
  for (int i = 0; i < kCameras; ++i) {
    const double angle = i * 2 * M_PI / kCameras;
    const double centre[3] = {4 * std::cos(angle), 4 * std::sin(angle), 0.5};
    const double norm = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
    const double z[3] = {-centre[0] / norm, -centre[1] / norm, -centre[2] / norm};
    double x[3] = {z[1], -z[0], 0};  // z x (0, 0, 1)
    const double xn = std::hypot(x[0], x[1]);
    x[0] /= xn, x[1] /= xn;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int c = 0; c < 3; ++c)
      views[i].r[0][c] = x[c], views[i].r[1][c] = y[c], views[i].r[2][c] = z[c];
    for (int a = 0; a < 3; ++a)
      views[i].t[a] = -(views[i].r[a][0] * centre[0] + views[i].r[a][1] * centre[1] + views[i].r[a][2] * centre[2]);
  }
  const auto project = [&](int i, int j, float& u, float& v) {
    double p[3];
    for (int a = 0; a < 3; ++a)
      p[a] = views[i].r[a][0] * truth[j].x + views[i].r[a][1] * truth[j].y + views[i].r[a][2] * truth[j].z +
             views[i].t[a];
    u = static_cast<float>(kFocal * p[0] / p[2] + kCx + 0.33 * std::sin(7.1 * j + 3.3 * i));
    v = static_cast<float>(kFocal * p[1] / p[2] + kCy + 0.33 * std::cos(5.3 * j + 1.7 * i));
  };
  // The model: the cameras, the images with their keypoints, no points.
  ASSERT_TRUE(work.mkpath(QStringLiteral("model")) && work.mkpath(QStringLiteral("no-photos")));
  {
    QFile cameras(work.filePath(QStringLiteral("model/cameras.txt"))), images(work.filePath(QStringLiteral("model/images.txt"))),
        points(work.filePath(QStringLiteral("model/points3D.txt")));
    ASSERT_TRUE(cameras.open(QIODevice::WriteOnly) && images.open(QIODevice::WriteOnly) && points.open(QIODevice::WriteOnly));
    cameras.write("1 SIMPLE_RADIAL 640 480 500 320 240 0\n");
    for (int i = 0; i < kCameras; ++i) {
      const auto& r = views[i].r;
      // The rotation's quaternion (w > 0: the trace is large for these rotations or not; Shepperd's choice).
      double q[4];
      const double trace = r[0][0] + r[1][1] + r[2][2];
      if (trace > 0) {
        const double s = 2 * std::sqrt(1 + trace);
        q[0] = s / 4, q[1] = (r[2][1] - r[1][2]) / s, q[2] = (r[0][2] - r[2][0]) / s, q[3] = (r[1][0] - r[0][1]) / s;
      } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
        q[0] = (r[2][1] - r[1][2]) / s, q[1] = s / 4, q[2] = (r[0][1] + r[1][0]) / s, q[3] = (r[0][2] + r[2][0]) / s;
      } else if (r[1][1] > r[2][2]) {
        const double s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
        q[0] = (r[0][2] - r[2][0]) / s, q[1] = (r[0][1] + r[1][0]) / s, q[2] = s / 4, q[3] = (r[1][2] + r[2][1]) / s;
      } else {
        const double s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
        q[0] = (r[1][0] - r[0][1]) / s, q[1] = (r[0][2] + r[2][0]) / s, q[2] = (r[1][2] + r[2][1]) / s, q[3] = s / 4;
      }
      images.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 1 p%1.jpg\n")
                       .arg(i + 1)
                       .arg(q[0], 0, 'g', 17)
                       .arg(q[1], 0, 'g', 17)
                       .arg(q[2], 0, 'g', 17)
                       .arg(q[3], 0, 'g', 17)
                       .arg(views[i].t[0], 0, 'g', 17)
                       .arg(views[i].t[1], 0, 'g', 17)
                       .arg(views[i].t[2], 0, 'g', 17)
                       .toUtf8());
      QByteArray line;
      for (int j = 0; j < kPoints; ++j) {
        float u, v;
        project(i, j, u, v);
        line += QByteArray::number(u, 'g', 9) + ' ' + QByteArray::number(v, 'g', 9) + " -1 ";
      }
      images.write(line.trimmed() + '\n');
    }
  }
  // The database: the engine's own tables, the keypoints (six values each)
  // and every pair's matches, keypoint j with keypoint j.
  const std::string database = work.filePath(QStringLiteral("full.db")).toStdString();
  ASSERT_TRUE(engine({"database_creator", "--database_path", QString::fromStdString(database)}));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    const double params[4] = {kFocal, kCx, kCy, 0};
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO cameras (camera_id, model, width, height, params, prior_focal_length) "
                                 "VALUES (1, 2, 640, 480, ?, 1)",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_blob(statement, 1, params, sizeof(params), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    for (int i = 0; i < kCameras; ++i) {
      std::vector<float> keypoints;
      for (int j = 0; j < kPoints; ++j) {
        float u, v;
        project(i, j, u, v);
        keypoints.insert(keypoints.end(), {u, v, 2, 0, 0, 2});
      }
      ASSERT_EQ(sqlite3_exec(db,
                             ("INSERT INTO images (image_id, name, camera_id) VALUES (" + std::to_string(i + 1) +
                              ", 'p" + std::to_string(i + 1) + ".jpg', 1)")
                                 .c_str(),
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO keypoints VALUES (?, ?, 6, ?)", -1, &statement, nullptr), SQLITE_OK);
      sqlite3_bind_int(statement, 1, i + 1);
      sqlite3_bind_int(statement, 2, kPoints);
      sqlite3_bind_blob(statement, 3, keypoints.data(), static_cast<int>(keypoints.size() * 4), SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_finalize(statement);
    }
    std::vector<std::uint32_t> matches;
    for (std::uint32_t j = 0; j < kPoints; ++j)
      matches.insert(matches.end(), {j, j});
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO two_view_geometries (pair_id, rows, cols, data, config) "
                                 "VALUES (?, ?, 2, ?, 2)",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    for (std::int64_t a = 1; a <= kCameras; ++a)
      for (std::int64_t b = a + 1; b <= kCameras; ++b) {
        sqlite3_bind_int64(statement, 1, a * 2147483647 + b);
        sqlite3_bind_int(statement, 2, kPoints);
        sqlite3_bind_blob(statement, 3, matches.data(), static_cast<int>(matches.size() * 4), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_reset(statement);
      }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  // The whole model, or (as the program reads its parts) its points alone.
  const auto triangulate = [&](const std::string& source, const QString& output, zp::CvbSparseModel& model,
                               bool pointsOnly) {
    if (!work.mkpath(output)) return false;
    if (!engine({"point_triangulator", "--random_seed", "1", "--database_path", QString::fromStdString(source),
                 "--image_path", work.filePath(QStringLiteral("no-photos")), "--input_path",
                 work.filePath(QStringLiteral("model")), "--output_path", work.filePath(output), "--clear_points", "1",
                 "--Mapper.num_threads", "1", "--Mapper.ba_global_max_refinements", "1"}))
      return false;
    std::string error;
    const std::string folder = work.filePath(output).toStdString();
    const bool read = pointsOnly ? model.ReadBinaryPoints(folder, &error) : model.ReadBinary(folder, &error);
    EXPECT_TRUE(read) << error;
    return read;
  };
  zp::CvbSparseModel whole;
  ASSERT_TRUE(triangulate(database, QStringLiteral("whole"), whole, false));
  std::vector<std::string> targets;
  for (int k = 0; k < 3; ++k)
    targets.push_back(work.filePath(QStringLiteral("part-%1.db").arg(k)).toStdString());
  zp::CvbTriangulationSplit split;
  std::string error;
  ASSERT_TRUE(zp::CvbSplitTriangulation(database, targets, 1, &split, &error)) << error;
  ASSERT_EQ(split.parts, 3u);
  std::vector<zp::CvbModelPoint> joined;
  for (int k = 0; k < 3; ++k) {
    zp::CvbSparseModel part;
    ASSERT_TRUE(triangulate(targets[k], QStringLiteral("part-%1").arg(k), part, k > 0));
    EXPECT_GT(part.points.size(), 0u) << k;
    joined.insert(joined.end(), part.points.begin(), part.points.end());
  }
  // Every point once, seen by every camera, where the whole triangulation
  // put it and near the truth.
  ASSERT_EQ(whole.points.size(), static_cast<std::size_t>(kPoints));
  ASSERT_EQ(joined.size(), whole.points.size());
  const auto nearest = [](const std::vector<zp::CvbModelPoint>& among, const zp::CdnVect3<double>& p) {
    double best = 1e300;
    for (const zp::CvbModelPoint& q : among)
      best = std::min(best, (q.position - p).Length());
    return best;
  };
  for (const zp::CvbModelPoint& point : joined) {
    EXPECT_EQ(point.images.size(), static_cast<std::size_t>(kCameras));
    EXPECT_LT(nearest(whole.points, point.position), 1e-6);
    double off = 1e300;
    for (const zp::CdnVect3<double>& p : truth)
      off = std::min(off, (p - point.position).Length());
    EXPECT_LT(off, 0.01);
  }
}

// Photos the engine cannot place are told apart by what its features show:
// copies of one photo match everywhere without their points moving (no
// depth), and photos of 64 x 48 pixels have too few features to start a
// model. Each reason, in the status file the client shows, says which and
// what to try, not that the photos overlap too little.
TEST(LocalBatchEndToEnd, PhotosTheEngineCannotPlaceAreToldWhy) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
      << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
  const struct {
    const char* name;
    int photos;
    bool copies;  // copies of the first photo, else the photos at 64 x 48
    const char* reason;
  } cases[] = {
      {"copies of one photo", 8, true,
       "the photos could not be joined into one model, they all show the same view (identical photos, or taken "
       "without moving the camera), so nothing gives the depth of what they show: none of the 8 photos could be "
       "placed. Take photos from different places"},
      {"photos of 64 x 48", 16, false,
       "the photos could not be joined into one model, too few features were found on them ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList set = PhotoSet(c.copies ? 1 : c.photos);
    ASSERT_EQ(set.size(), c.copies ? 1 : c.photos);
    QStringList photos;
    for (int i = 0; i < c.photos; ++i) {
      photos << folder.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
      if (c.copies) {
        ASSERT_TRUE(QFile::copy(set[0], photos.back()));
      } else {
        ASSERT_TRUE(QImage(set[i]).scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(photos.back()));
      }
    }
    const QString project = folder.filePath(QStringLiteral("Set.3dp"));
    const QString status = folder.filePath(QStringLiteral("s.progress.txt"));
    ASSERT_TRUE(MakeProject(photos, project));
    const RunResult run = RunProgram(CaptureArguments(project, status), QString(), {}, 600000, 1000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QString reason = FileLines(status).value(3);
    EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1String("too few of them overlap"))) << reason.toStdString();
    if (!c.copies) {
      EXPECT_TRUE(reason.contains(QLatin1String("the photos are at most 64 x 48 pixels"))) << reason.toStdString();
    }
  }
}
