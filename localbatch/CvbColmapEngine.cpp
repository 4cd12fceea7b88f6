#include "localbatch/CvbColmapEngine.h"

#include "localbatch/CvbError.h"
#include "localbatch/CvbFeatureMatcher.h"
#include "localbatch/CvbSparseModel.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <csignal>
#include <deque>
#include <map>

#include <sys/prctl.h>

namespace zp {
inline namespace localbatch {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The image name the engine knows a photo by: its group's folder and its
// index, so that names are unique and free of blanks.
std::string ImageName(const CvbPhoto& photo, std::size_t index) {
  std::string extension = QFileInfo(Q(photo.path)).suffix().toLower().toStdString();
  if (extension.empty()) extension = "jpg";
  char name[64];
  std::snprintf(name, sizeof(name), "g%d/p%05zu.", photo.group, index);
  return name + extension;
}

}  // namespace

int CvbReconstruction::Registered() const {
  return static_cast<int>(std::count_if(cameras.begin(), cameras.end(), [](const CdnCamParam& c) { return c.valid; }));
}

bool CvbEngineOptions::IsValid(std::string* error) const {
  const auto negative = [&](const char* name, int value) {
    return CvbFail(error, std::string(name) + " is " + std::to_string(value) + "; it must be 0 or more");
  };
  if (program.empty()) return CvbFail(error, "program is empty; it must name the engine's program");
  if (maxImageSize < 0) return negative("maxImageSize", maxImageSize);
  if (maxFeatures < 0) return negative("maxFeatures", maxFeatures);
  if (threads < -1)
    return CvbFail(error, "threads is " + std::to_string(threads) + "; it must be -1 (every processor) or more");
  if (exhaustiveLimit < 0) return negative("exhaustiveLimit", exhaustiveLimit);
  if (meshDepth < 0) return negative("meshDepth", meshDepth);
  if (useBox)
    for (int axis = 0; axis < 3; ++axis)
      if (!(box[axis] <= box[axis + 3]))
        return CvbFail(error, "box runs from " + std::to_string(box[axis]) + " to " + std::to_string(box[axis + 3]) +
                                  " along axis " + std::to_string(axis) +
                                  "; the low corner must come first, then the high corner");
  return true;
}

CvbColmapEngine::CvbColmapEngine(CvbEngineOptions options, std::string workFolder)
    : m_options(std::move(options)), m_work(std::move(workFolder)) {}

void CvbColmapEngine::Report(CvbStage stage, double fraction) {
  if (m_progress) m_progress(stage, std::clamp(fraction, 0.0, 1.0));
}

bool CvbColmapEngine::RunStep(CvbStage stage, const std::vector<std::string>& arguments, std::string* error) {
  if (Cancelled()) return CvbFail(error, "the computation was cancelled");
  QStringList list;
  for (const std::string& argument : arguments)
    list << Q(argument);
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The engine links a GUI toolkit that wants a display unless told otherwise.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Its parallel steps wait for each other without spinning: on a machine
  // busy with other work a spinning wait takes the processors the others
  // need and a step can take many times as long.
  if (!environment.contains(QStringLiteral("OMP_WAIT_POLICY")))
    environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QStringLiteral("PASSIVE"));
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(Q(m_work));
  // A program killed outright (no chance to stop its step) takes the step
  // with it.
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  QElapsedTimer clock;
  clock.start();
  process.start(Q(m_options.program), list);
  if (!process.waitForStarted(30000))
    return CvbFail(error, "the photogrammetry engine cannot be started (" + m_options.program +
                              "): install colmap, or name the program in VEXHOLM_COLMAP");

  static const QRegularExpression processed(QStringLiteral("Processed file \\[(\\d+)/(\\d+)\\]"));
  static const QRegularExpression block(QStringLiteral("Matching (?:block|image) \\[(\\d+)/(\\d+)"));
  static const QRegularExpression registering(QStringLiteral("Registering image #\\d+ \\((\\d+)\\)"));
  std::deque<std::string> tail;
  QByteArray pending;
  auto consume = [&](bool all) {
    pending += process.readAll();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
      const QString line = QString::fromLocal8Bit(end >= 0 ? pending.left(end) : pending).trimmed();
      pending.remove(0, end >= 0 ? end + 1 : pending.size());
      if (line.isEmpty()) continue;
      tail.push_back(line.toStdString());
      if (tail.size() > 8) tail.pop_front();
      QRegularExpressionMatch match;
      if ((match = processed.match(line)).hasMatch() || (match = block.match(line)).hasMatch())
        Report(stage, match.captured(1).toDouble() / std::max(1.0, match.captured(2).toDouble()));
      else if ((match = registering.match(line)).hasMatch())
        Report(stage, match.captured(1).toDouble() / std::max(1, m_photoCount));
    }
  };
  bool cancelled = false;
  while (process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(100);
    consume(false);
    if (Cancelled()) {
      cancelled = true;
      process.terminate();
      if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
      }
      break;
    }
  }
  consume(true);
  m_engineSeconds += clock.elapsed() / 1000.0;
  if (cancelled) return CvbFail(error, "the computation was cancelled");
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    std::string text = "the engine's step " + arguments.front() + " failed";
    if (!tail.empty()) text += ": " + tail.back();
    return CvbFail(error, text);
  }
  Report(stage, 1.0);
  return true;
}

bool CvbColmapEngine::Reconstruct(const std::vector<CvbPhoto>& photos, CvbReconstruction& out, std::string* error) {
  out = {};
  if (!m_options.IsValid(error)) return false;
  m_engineSeconds = 0;
  m_photoCount = static_cast<int>(photos.size());
  if (m_photoCount < kMinimumPhotos)
    return CvbFail(error, "too few photos: " + std::to_string(m_photoCount) + " (at least " +
                              std::to_string(kMinimumPhotos) + " are needed)");
  const QDir work(Q(m_work));
  const QString images = work.filePath(QStringLiteral("images"));
  std::map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const std::string name = ImageName(photos[i], i);
    const QString target = images + QLatin1Char('/') + Q(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString source = QFileInfo(Q(photos[i].path)).absoluteFilePath();
    if (!QFileInfo::exists(source)) return CvbFail(error, "the photo " + photos[i].path + " cannot be found");
    if (!QFile::link(source, target) && !QFile::copy(source, target))
      return CvbFail(error, "cannot prepare the photo " + photos[i].path);
    byName[name] = i;
  }
  const std::string database = work.filePath(QStringLiteral("database.db")).toStdString();
  const std::string seed = std::to_string(kSeed);
  // The extraction runs on one thread: on several, the engine's descriptors
  // differ from run to run in a few rounded values.
  std::vector<std::string> extract = {"feature_extractor",
                                      "--random_seed",
                                      seed,
                                      "--database_path",
                                      database,
                                      "--image_path",
                                      images.toStdString(),
                                      "--ImageReader.single_camera_per_folder",
                                      "1",
                                      "--ImageReader.camera_model",
                                      "SIMPLE_RADIAL",
                                      "--SiftExtraction.use_gpu",
                                      "0",
                                      "--SiftExtraction.num_threads",
                                      "1",
                                      "--SiftExtraction.peak_threshold",
                                      std::to_string(kPeakThreshold)};
  if (m_options.maxFeatures > 0) {
    extract.push_back("--SiftExtraction.max_num_features");
    extract.push_back(std::to_string(m_options.maxFeatures));
  }
  if (m_options.maxImageSize > 0) {
    extract.push_back("--SiftExtraction.max_image_size");
    extract.push_back(std::to_string(m_options.maxImageSize));
  }
  Report(CvbStage::Features, 0);
  if (!RunStep(CvbStage::Features, extract, error)) return false;
  if (!QFileInfo::exists(Q(database))) return CvbFail(error, "the engine's step feature_extractor gave no features");

  // Matching on every processor, then the engine's geometric verification
  // of the matches on one thread with a fixed seed.
  Report(CvbStage::Matching, 0);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < photos.size(); ++i)
    names.push_back(ImageName(photos[i], i));
  const std::string matchList = work.filePath(QStringLiteral("matches.txt")).toStdString();
  CvbMatchOptions matching;
  matching.threads = m_options.threads > 0 ? m_options.threads : 0;
  QElapsedTimer matchClock;
  matchClock.start();
  if (!CvbMatchDatabase(
          database, names, CvbMatchPairs(m_photoCount, m_options.exhaustiveLimit), matchList, matching, m_cancel,
          [this](double fraction) { Report(CvbStage::Matching, 0.9 * fraction); }, error))
    return false;
  m_engineSeconds += matchClock.elapsed() / 1000.0;
  if (!RunStep(CvbStage::Matching,
               {"matches_importer", "--random_seed", seed, "--database_path", database, "--match_list_path", matchList,
                "--match_type", "raw", "--SiftMatching.use_gpu", "0", "--SiftMatching.num_threads", "1"},
               error))
    return false;
  const QString sparse = work.filePath(QStringLiteral("sparse"));
  QDir().mkpath(sparse);
  // The mapper gives the same result on every run only on one thread.
  Report(CvbStage::Mapping, 0);
  if (!RunStep(CvbStage::Mapping,
               {"mapper", "--random_seed", seed, "--database_path", database, "--image_path", images.toStdString(),
                "--output_path", sparse.toStdString(), "--Mapper.num_threads", "1"},
               error))
    return false;

  // The engine may split the photos into several models: the largest wins.
  auto readModel = [&](const QString& model, const QString& name, CvbSparseModel& into) {
    const QString text = work.filePath(QStringLiteral("text/") + name);
    QDir().mkpath(text);
    return RunStep(CvbStage::Mapping,
                   {"model_converter", "--input_path", model.toStdString(), "--output_path", text.toStdString(),
                    "--output_type", "TXT"},
                   error) &&
           into.Read(text.toStdString(), error);
  };
  CvbSparseModel best;
  QString bestModel;
  for (const QString& model : QDir(sparse).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    CvbSparseModel candidate;
    if (!readModel(sparse + QLatin1Char('/') + model, model, candidate)) return false;
    if (candidate.images.size() > best.images.size()) {
      best = std::move(candidate);
      bestModel = sparse + QLatin1Char('/') + model;
    }
  }
  if (static_cast<int>(best.images.size()) < kMinimumPhotos)
    return CvbFail(error, "the photos do not overlap enough: " + std::to_string(best.images.size()) + " of " +
                              std::to_string(m_photoCount) + " could be placed");
  // The cameras placed, every match is triangulated again: more points.
  const QString triangulated = work.filePath(QStringLiteral("triangulated"));
  QDir().mkpath(triangulated);
  if (!RunStep(CvbStage::Mapping,
               {"point_triangulator", "--random_seed", seed, "--database_path", database, "--image_path",
                images.toStdString(), "--input_path", bestModel.toStdString(), "--output_path",
                triangulated.toStdString(), "--Mapper.num_threads", "1"},
               error))
    return false;
  if (!readModel(triangulated, QStringLiteral("triangulated"), best)) return false;

  out.cameras.assign(photos.size(), CdnCamParam{});
  std::map<std::int32_t, CdnVect3<double>> centres;
  for (const auto& [id, image] : best.images) {
    const auto found = byName.find(image.name);
    if (found == byName.end()) continue;
    CdnCamParam record;
    if (!best.ToCamParam(image, record)) continue;
    out.cameras[found->second] = record;
  }
  // The scene levelled: the photos' mean "down" points down the document's
  // z axis. The box of a key-point run is in these coordinates.
  const CdnMatrix33 level = CvbLevelRotation(out.cameras);
  for (CdnCamParam& camera : out.cameras)
    if (camera.valid) {
      camera.position = level * camera.position;
      camera.rotation = level * camera.rotation;
    }
  for (const auto& [id, image] : best.images)
    if (const auto found = byName.find(image.name); found != byName.end() && out.cameras[found->second].valid)
      centres[id] = out.cameras[found->second].position;
  out.points.reserve(best.points.size());
  out.viewers.reserve(best.points.size());
  for (const CvbModelPoint& point : best.points) {
    // A point seen by two photos only, or off its observations by more than
    // a pixel or two, is too often a false match: a handful of them bend the
    // Poisson surface far off the object.
    if (point.images.size() < kMinimumTrack || point.error > kMaximumPointError) continue;
    const CdnVect3<double> p = level * point.position;
    if (m_options.useBox) {
      const double* b = m_options.box;
      if (p.x < b[0] || p.y < b[1] || p.z < b[2] || p.x > b[3] || p.y > b[4] || p.z > b[5]) continue;
    }
    std::vector<CdnVect3<double>> viewers;
    for (std::int32_t image : point.images)
      if (const auto centre = centres.find(image); centre != centres.end()) viewers.push_back(centre->second);
    if (viewers.empty()) continue;
    out.points.push_back(p);
    out.viewers.push_back(std::move(viewers));
  }
  return true;
}

bool CvbColmapEngine::Mesh(const CvbReconstruction& reconstruction, CvbTriangleMesh& out, std::string* error) {
  out = {};
  if (!m_options.IsValid(error)) return false;
  const std::vector<CvbOrientedPoint> oriented = CvbOrientNormals(reconstruction.points, reconstruction.viewers);
  if (oriented.size() < 20) return CvbFail(error, "too few points to build a mesh on");
  const QDir work(Q(m_work));
  const std::string points = work.filePath(QStringLiteral("points.ply")).toStdString();
  const std::string mesh = work.filePath(QStringLiteral("mesh.ply")).toStdString();
  Report(CvbStage::Meshing, 0);
  if (!CvbWriteOrientedPly(points, oriented, error)) return false;
  const int depth = m_options.meshDepth > 0 ? m_options.meshDepth : CvbPoissonDepth(oriented.size());
  // One thread: the solver's parallel sums differ with their threads' timing.
  if (!RunStep(CvbStage::Meshing,
               {"poisson_mesher", "--random_seed", std::to_string(kSeed), "--input_path", points, "--output_path", mesh,
                "--PoissonMeshing.depth", std::to_string(depth), "--PoissonMeshing.trim", "1",
                "--PoissonMeshing.num_threads", "1"},
               error))
    return false;
  // The mesher reports some refusals on its output and still exits with 0.
  if (!QFileInfo::exists(Q(mesh))) return CvbFail(error, "the engine's step poisson_mesher gave no mesh");
  if (!CvbReadMeshPly(mesh, out, error)) return false;
  // Support: a surface farther from every point than a few point spacings,
  // or than the solver's cell where points are denser than its grid, is the
  // solver's closure, not the object.
  CdnVect3<double> low = reconstruction.points.front(), high = low;
  for (const CdnVect3<double>& p : reconstruction.points)
    for (int i = 0; i < 3; ++i)
      low[i] = std::min(low[i], p[i]), high[i] = std::max(high[i], p[i]);
  const double extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
  const double cell = extent / static_cast<double>(1 << std::clamp(depth, 1, 20));
  const double support = std::max(2 * CvbMedianSpacing(reconstruction.points), 1.5 * cell);
  CvbTrimMesh(out, reconstruction.points, support, m_options.useBox ? m_options.box : nullptr);
  CvbDropStrayPieces(out, reconstruction.cameras);
  if (out.triangles.empty()) return CvbFail(error, "the points give no surface");
  Report(CvbStage::Meshing, 1.0);
  return true;
}

}  // namespace localbatch
}  // namespace zp
