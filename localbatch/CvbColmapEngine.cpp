#include "localbatch/CvbColmapEngine.h"

#include "framework/CdnSystemInfo.h"
#include "localbatch/CvbCaptureHints.h"
#include "localbatch/CvbError.h"
#include "localbatch/CvbFeatureDatabase.h"
#include "localbatch/CvbFeatureMatcher.h"
#include "localbatch/CvbMeshSimplifier.h"
#include "localbatch/CvbParallel.h"
#include "localbatch/CvbSparseModel.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include <sys/personality.h>
#include <sys/prctl.h>

namespace zp {
inline namespace localbatch {

namespace {

// The relative decrease of the cost below which the engine's bundle
// adjustments end (their solver's own default).
constexpr const char* kAdjustmentFunctionTolerance = "1e-6";

// The matching stage's progress: choosing the pairs, then matching them up to
// kVerificationStart, then their verification (24 photos of 1600 x 1200 on
// 15 processors: matching 2.0 s, verification 0.2 s).
constexpr double kPairChoiceShare = 0.02;
constexpr double kVerificationStart = 0.9;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The vector units the matching may use: VEXHOLM_MATCH_UNITS "plain" or
// "avx2" holds it to those (for measuring them), else the widest.
CvbVectorUnits MatchingUnits() {
  const QByteArray units = qgetenv("VEXHOLM_MATCH_UNITS");
  if (units == "plain") return CvbVectorUnits::None;
  if (units == "avx2") return CvbVectorUnits::Avx2;
  return CvbVectorUnits::Avx512Vnni;
}

// The image name the engine knows a photo by: its group's folder and its
// index, so that names are unique and free of blanks.
std::string ImageName(const CvbPhoto& photo, std::size_t index) {
  std::string extension = QFileInfo(Q(photo.path)).suffix().toLower().toStdString();
  if (extension.empty()) extension = "jpg";
  char name[64];
  std::snprintf(name, sizeof(name), "g%d/p%05zu.", photo.group, index);
  return name + extension;
}

// The memory the system can give without swapping (MemAvailable), or half
// of the physical memory when it does not tell.
std::uint64_t AvailableMemoryBytes() {
  QFile file(QStringLiteral("/proc/meminfo"));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text))
    for (QByteArray line; !(line = file.readLine()).isEmpty();)
      if (line.startsWith("MemAvailable:")) {
        bool number = false;
        const qulonglong kib = line.mid(13).trimmed().split(' ').front().toULongLong(&number);
        if (number) return static_cast<std::uint64_t>(kib) * 1024;
      }
  return CdnPhysicalMemoryBytes() / 2;
}

// The photos of an extraction step's image list, first to last.
std::string StepPhotos(const std::vector<std::string>& arguments) {
  const auto list = std::find(arguments.begin(), arguments.end(), "--image_list_path");
  if (list == arguments.end() || list + 1 == arguments.end()) return "of the images folder";
  QFile file(Q(*(list + 1)));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return *(list + 1);
  const QList<QByteArray> names = file.readAll().trimmed().split('\n');
  if (names.size() < 2) return names.front().toStdString();
  return names.front().trimmed().toStdString() + " to " + names.back().trimmed().toStdString();
}

}  // namespace

int CvbColmapEngine::StallAfterLastFileSeconds() {
  bool number = false;
  const int seconds = qEnvironmentVariableIntValue("VEXHOLM_STALL_SECONDS", &number);
  return number && seconds > 0 ? std::min(seconds, kStallAfterLastFileSeconds) : kStallAfterLastFileSeconds;
}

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
  if (neighbours < 1)
    return CvbFail(error, "neighbours is " + std::to_string(neighbours) + "; it must be 1 or more");
  if (meshDepth < 0) return negative("meshDepth", meshDepth);
  if (meshStepsAboveDraft < 0) return negative("meshStepsAboveDraft", meshStepsAboveDraft);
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

std::string CvbColmapEngine::LogFolder() const {
  return QDir(Q(m_work)).filePath(QStringLiteral("engine-logs")).toStdString();
}

int CvbColmapEngine::Processors() const {
  return m_options.threads > 0 ? m_options.threads : std::max(1, CdnProcessorCount());
}

void CvbColmapEngine::AddStepTime(const std::string& step, double seconds) {
  for (auto& [name, total] : m_steps)
    if (name == step) {
      total += seconds;
      return;
    }
  m_steps.emplace_back(step, seconds);
}

int CvbColmapEngine::ExtractionProcesses(const std::vector<CvbPhoto>& photos) const {
  // The largest image the features are found on.
  const int limit = m_options.maxImageSize > 0 ? m_options.maxImageSize : kEngineMaxImageSize;
  double pixels = 0;
  for (const CvbPhoto& photo : photos) {
    double w = photo.width, h = photo.height;
    if (w <= 0 || h <= 0) w = limit, h = limit;
    const double scale = std::min(1.0, limit / std::max(w, h));
    pixels = std::max(pixels, w * scale * h * scale);
  }
  const double each = kExtractionBaseBytes + kExtractionBytesPerPixel * pixels;
  // A quarter of the free memory is left to the rest of the machine.
  const double free = 0.75 * static_cast<double>(AvailableMemoryBytes());
  const int byMemory = std::max(1, static_cast<int>(free / each));
  const int count = static_cast<int>(photos.size());
  const int processes = std::max(1, std::min({Processors(), byMemory, count}));
  // Photos that do not divide evenly over the processors are taken in
  // shares of equal size, a few more shares than processors, all at once:
  // the processors share the work out instead of the larger shares ending
  // last (96 photos on 15 processors: 16 shares of 6 instead of 6 of 7 and
  // 9 of 6, the step in about 6.4 photos' time instead of 7).
  if (processes == std::min(Processors(), count)) {
    const int perShare = count / processes;
    const int shares = (count + perShare - 1) / perShare;
    if (shares <= byMemory) return shares;
  }
  return processes;
}

bool CvbColmapEngine::RunSteps(CvbStage stage, const std::vector<std::vector<std::string>>& steps, int parallel,
                               double from, double to, std::string* error, bool spinningWaits,
                               const StepsChanged& changed) {
  if (Cancelled()) return CvbFail(error, "the computation was cancelled");
  if (steps.empty()) return true;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The engine links a GUI toolkit that wants a display unless told otherwise.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Its parallel steps wait for each other without spinning: on a machine
  // busy with other work a spinning wait takes the processors the others
  // need and a step can take many times as long.
  if (!environment.contains(QStringLiteral("OMP_WAIT_POLICY")))
    environment.insert(QStringLiteral("OMP_WAIT_POLICY"),
                       spinningWaits ? QStringLiteral("ACTIVE") : QStringLiteral("PASSIVE"));
  // Its feature extraction on several OpenMP threads finds now and then a
  // different descriptor for a keypoint (a whole row of other values): it
  // runs on one, beside the others (the same time for a set of photos).
  const bool fixedAddresses = steps.front().front() == "feature_extractor";
  if (fixedAddresses) environment.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
  // Its extraction takes and gives back some 550 MB for each photo of
  // 1600 x 1200, which the system hands out again page by page, zeroed: 0.25
  // s of each photo's 2.5 s. Kept in one heap (its threads share it, nothing
  // is mapped apart and nothing given back), the memory is taken once for
  // every photo of the process, and the features are the same to the byte.
  // The surface solver likewise takes its memory once (the same surface,
  // 36,000 points at depth 9: 0.1 s of 3.2 s sooner).
  const bool keptHeap = fixedAddresses || steps.front().front() == "poisson_mesher";
  if (keptHeap && !environment.contains(QStringLiteral("GLIBC_TUNABLES")))
    environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                       QStringLiteral("glibc.malloc.arena_max=1:glibc.malloc.mmap_max=0:"
                                      "glibc.malloc.trim_threshold=17179869184"));
  // Its logging library writes its files to TMPDIR (readable by all, never
  // removed) unless told where: they go to the work folder, with what each
  // step prints.
  const QString logs = Q(LogFolder());
  if (!QDir().mkpath(logs)) return CvbFail(error, "cannot make the folder " + LogFolder());
  environment.insert(QStringLiteral("GLOG_log_dir"), logs);
  QFile messages(logs + QLatin1Char('/') + QLatin1String(kMessagesLog));
  if (!messages.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
    return CvbFail(error,
                   "cannot write " + messages.fileName().toStdString() + ": " + messages.errorString().toStdString());
  const auto prefix = [&](std::size_t k) {
    if (steps.size() < 2) return QByteArray();
    return QByteArray("[") + QByteArray::fromStdString(steps[k].front()) + ' ' + QByteArray::number(k + 1) + '/' +
           QByteArray::number(steps.size()) + "] ";
  };

  static const QRegularExpression processed(QStringLiteral("Processed file \\[(\\d+)/(\\d+)\\]"));
  static const QRegularExpression block(QStringLiteral("Matching (?:block|image) \\[(\\d+)/(\\d+)"));
  static const QRegularExpression registering(QStringLiteral("Registering image #\\d+ \\((\\d+)\\)"));
  struct Child {
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    std::deque<std::string> tail;
    double fraction = 0;
    bool done = false;
    QElapsedTimer heard;     // since the step's last line of output
    QElapsedTimer lastFile;  // since it said it processed its last file (invalid before)
    int restarts = 0;
  };
  // The engine's extraction can hang after its work is done (its pipeline's
  // threads waiting on each other): such a step is stopped and run again.
  const bool watched = steps.front().front() == "feature_extractor";
  const qint64 afterLast = StallAfterLastFileSeconds() * 1000;
  std::vector<Child> children(steps.size());
  const auto report = [&] {
    double sum = 0;
    for (const Child& child : children)
      sum += child.done ? 1.0 : child.fraction;
    Report(stage, from + (to - from) * sum / static_cast<double>(children.size()));
  };
  const auto consume = [&](std::size_t k, bool all) {
    Child& child = children[k];
    child.pending += child.process->readAll();
    qsizetype end;
    while ((end = child.pending.indexOf('\n')) >= 0 || (all && !child.pending.isEmpty())) {
      const QString line = QString::fromLocal8Bit(end >= 0 ? child.pending.left(end) : child.pending).trimmed();
      child.pending.remove(0, end >= 0 ? end + 1 : child.pending.size());
      if (line.isEmpty()) continue;
      messages.write(prefix(k) + line.toLocal8Bit() + '\n');
      child.tail.push_back(line.toStdString());
      if (child.tail.size() > 8) child.tail.pop_front();
      child.heard.start();
      QRegularExpressionMatch match;
      if ((match = processed.match(line)).hasMatch() || (match = block.match(line)).hasMatch()) {
        const double fraction = match.captured(1).toDouble() / std::max(1.0, match.captured(2).toDouble());
        // A step run again does not take the progress back.
        child.fraction = child.restarts > 0 ? std::max(child.fraction, fraction) : fraction;
        if (watched && match.captured(1) == match.captured(2) && !child.lastFile.isValid()) child.lastFile.start();
      } else if ((match = registering.match(line)).hasMatch())
        child.fraction = std::min(1.0, match.captured(1).toDouble() / std::max(1, m_photoCount));
      else
        continue;
      report();
    }
  };
  // Ends every running step: asked to stop first, killed when it does not.
  const auto stopAll = [&] {
    for (Child& child : children)
      if (child.process && child.process->state() != QProcess::NotRunning) child.process->terminate();
    for (Child& child : children)
      if (child.process && !child.process->waitForFinished(3000)) {
        child.process->kill();
        child.process->waitForFinished(3000);
      }
  };

  QElapsedTimer clock;
  clock.start();
  std::size_t next = 0;
  int running = 0;
  std::string failure;
  bool cancelled = false;
  // Starts step k, false when the engine cannot be started.
  const auto start = [&](std::size_t k) {
    Child& child = children[k];
    child.process = std::make_unique<QProcess>();
    child.pending.clear();
    child.tail.clear();
    child.heard.start();
    child.lastFile.invalidate();
    QProcess& process = *child.process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(Q(m_work));
    // A program killed outright (no chance to stop its step) takes the
    // step with it. The engine's feature extraction runs at fixed
    // addresses: it rounds a few descriptor values by where its buffers lie,
    // so under randomised addresses two runs on the same photos find
    // different features, and every later step differs with them. Its other
    // steps give the same result either way and keep randomised addresses.
    process.setChildProcessModifier([fixedAddresses] {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (!fixedAddresses) return;
      const int current = ::personality(0xffffffff);
      if (current != -1) ::personality(static_cast<unsigned long>(current) | ADDR_NO_RANDOMIZE);
    });
    QStringList list;
    for (const std::string& argument : steps[k])
      list << Q(argument);
    messages.write(prefix(k) + "$ " + QFile::encodeName(Q(m_options.program)) + ' ' +
                   QFile::encodeName(list.join(QLatin1Char(' '))) + '\n');
    process.start(Q(m_options.program), list);
    if (process.waitForStarted(30000)) return true;
    failure = "the photogrammetry engine cannot be started (" + m_options.program +
              "): install colmap, or name the program in VEXHOLM_COLMAP";
    return false;
  };
  // A stalled step is killed, its database removed and the step run again,
  // kMaximumStallRestarts times at most.
  const auto restartStalled = [&](std::size_t k) {
    Child& child = children[k];
    const bool afterLastFile = child.lastFile.isValid() && child.lastFile.elapsed() >= afterLast;
    if (!afterLastFile && child.heard.elapsed() < kStallSilentSeconds * 1000) return;
    child.process->kill();
    child.process->waitForFinished(3000);
    const auto database = std::find(steps[k].begin(), steps[k].end(), "--database_path");
    if (database != steps[k].end() && database + 1 != steps[k].end())
      for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(Q(*(database + 1) + suffix));
    const std::string how = afterLastFile ? "stalled after its last photo" : "stalled without output";
    if (child.restarts >= kMaximumStallRestarts) {
      failure = "the engine's step " + steps[k].front() + " stopped responding (" + how + ", " +
                std::to_string(child.restarts + 1) + " times) and was stopped";
      child.done = true;
      --running;
      return;
    }
    ++child.restarts;
    messages.write(prefix(k) + "(" + QByteArray::fromStdString(how) + ": run again)\n");
    std::fprintf(stderr, "vexholmbatch: the engine's %s for photos %s %s; run again\n", steps[k].front().c_str(),
                 StepPhotos(steps[k]).c_str(), how.c_str());
    std::fflush(stderr);
    if (!start(k)) {
      child.done = true;
      --running;
    }
  };

  int told = -1;
  while (next < steps.size() || running > 0) {
    while (running < std::max(1, parallel) && next < steps.size()) {
      const std::size_t k = next++;
      ++running;
      if (!start(k)) break;
    }
    if (!failure.empty()) break;
    if (changed && running != told) changed(steps.size(), told = running);
    // Each running step's output is read in turn, a tenth of a second a round.
    const int wait = std::max(1, 100 / std::max(1, running));
    for (std::size_t k = 0; k < next && failure.empty(); ++k) {
      Child& child = children[k];
      if (child.done || !child.process) continue;
      child.process->waitForReadyRead(wait);
      consume(k, false);
      if (child.process->state() != QProcess::NotRunning) {
        if (watched) restartStalled(k);
        continue;
      }
      consume(k, true);
      child.done = true;
      --running;
      if (child.process->exitStatus() != QProcess::NormalExit || child.process->exitCode() != 0) {
        messages.write(prefix(k) + (child.process->exitStatus() == QProcess::NormalExit
                                        ? "(ended with status " + QByteArray::number(child.process->exitCode()) + ")\n"
                                        : QByteArray("(stopped by a signal)\n")));
        failure = "the engine's step " + steps[k].front() + " failed";
        if (!child.tail.empty()) failure += ": " + child.tail.back();
      } else if (changed) {
        changed(k, told = running);
      }
      report();
    }
    if (!failure.empty()) break;
    if (Cancelled()) {
      cancelled = true;
      break;
    }
  }
  if (cancelled || !failure.empty()) stopAll();
  const double seconds = clock.elapsed() / 1000.0;
  m_engineSeconds += seconds;
  AddStepTime(steps.front().front(), seconds);
  if (cancelled) return CvbFail(error, "the computation was cancelled");
  if (!failure.empty()) return CvbFail(error, failure);
  Report(stage, to);
  return true;
}

bool CvbColmapEngine::ExtractFeatures(const std::vector<CvbPhoto>& photos, const std::vector<std::string>& names,
                                      const std::string& images, const std::string& database,
                                      CvbProgressiveMatcher* matcher, std::string* error) {
  // The photos in name order, in shares of consecutive names, one
  // single-threaded extraction each (on several threads the engine's
  // descriptors differ from run to run in a few rounded values), a camera
  // for each photo: the join makes the cameras of the folders. A photo's
  // features do not depend on the others of its share.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t atOnce = static_cast<std::size_t>(ExtractionProcesses(photos));
  std::size_t shares = atOnce;
  // Where the processes that may run at once do not take the photos in
  // shares of one size, and the matching takes the processors they leave
  // free, the photos go in small shares, as many at once, one started as
  // another ends: the pairs of the photos done early are matched beside the
  // last shares (24 photos of 1600 x 1200, 15 at once on 15 processors: a
  // first wave of 15 photos and 9 more, where 15 shares of one or two photos
  // left the pairs of 6 photos; the matching after the extraction 0.2-0.4 s
  // instead of 1.5-1.7 s, the extraction and matching 0.4-1.1 s sooner).
  if (matcher && atOnce < sorted.size() && sorted.size() % atOnce != 0) {
    const std::size_t perShare = std::max<std::size_t>(1, sorted.size() / (atOnce * 4));
    shares = (sorted.size() + perShare - 1) / perShare;
  }
  const QDir work(Q(m_work));
  const std::string seed = std::to_string(kSeed);
  std::vector<std::vector<std::string>> steps;
  std::vector<std::string> databases;
  for (std::size_t s = 0; s < shares; ++s) {
    const std::size_t begin = sorted.size() * s / shares, end = sorted.size() * (s + 1) / shares;
    const std::string list = work.filePath(QStringLiteral("features-%1.txt").arg(s)).toStdString();
    databases.push_back(work.filePath(QStringLiteral("features-%1.db").arg(s)).toStdString());
    QFile file(Q(list));
    QByteArray text;
    for (std::size_t i = begin; i < end; ++i)
      text += QByteArray::fromStdString(sorted[i]) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
      return CvbFail(error, "cannot write " + list);
    std::vector<std::string> extract = {"feature_extractor",
                                        "--random_seed",
                                        seed,
                                        "--database_path",
                                        databases.back(),
                                        "--image_path",
                                        images,
                                        "--image_list_path",
                                        list,
                                        "--ImageReader.single_camera_per_image",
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
    steps.push_back(std::move(extract));
  }
  // Each share's descriptors go to the matcher as its process ends; the
  // matcher has the processors the running processes leave.
  std::map<std::string, int> photoOf;
  for (std::size_t i = 0; i < names.size(); ++i)
    photoOf[names[i]] = static_cast<int>(i);
  std::string offerFailure;
  const auto changed = [&](std::size_t ended, int running) {
    if (ended < shares) {
      const std::size_t begin = sorted.size() * ended / shares, end = sorted.size() * (ended + 1) / shares;
      const std::vector<std::string> shareNames(sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                                sorted.begin() + static_cast<std::ptrdiff_t>(end));
      std::vector<CvbDescriptors> found;
      // A share that cannot be read is matched from the joined database.
      if (CvbReadDescriptors(databases[ended], shareNames, found, &offerFailure))
        for (std::size_t k = 0; k < shareNames.size(); ++k)
          matcher->Offer(photoOf[shareNames[k]], std::move(found[k]));
    }
    matcher->SetThreads(Processors() - running);
  };
  if (!RunSteps(CvbStage::Features, steps, static_cast<int>(std::min(shares, atOnce)), 0.0, 0.98, error, false,
                matcher ? StepsChanged(changed) : StepsChanged()))
    return false;
  for (const std::string& share : databases)
    if (!QFileInfo::exists(Q(share))) return CvbFail(error, "the engine's step feature_extractor gave no features");
  QElapsedTimer clock;
  clock.start();
  // The shares are joined while the matcher matches the pairs of the photos
  // it has on every processor.
  std::string joinFailure;
  double joinSeconds = 0;
  std::future<bool> joining = std::async(std::launch::async, [&] {
    const bool joined = CvbJoinFeatureShares(databases, sorted, database, &joinFailure);
    joinSeconds = clock.elapsed() / 1000.0;
    return joined;
  });
  const bool drained = !matcher || matcher->Drain(m_cancel);
  const bool joined = joining.get();
  const double seconds = clock.elapsed() / 1000.0;
  if (!joined) return CvbFail(error, joinFailure);
  if (!drained) return CvbFail(error, "the computation was cancelled");
  for (const std::string& share : databases)
    QFile::remove(Q(share));
  m_engineSeconds += seconds;
  AddStepTime("joining features", joinSeconds);
  // The matching that went on after the join.
  if (matcher) AddStepTime("matching", seconds - joinSeconds);
  Report(CvbStage::Features, 1.0);
  return true;
}

bool CvbColmapEngine::VerifyMatches(const std::vector<std::string>& names, const std::vector<CvbPairMatches>& matches,
                                    const std::string& database, std::string* error) {
  // Each pair verified by the engine's rules on every processor and written
  // into its database directly, beside the raw matches.
  QElapsedTimer clock;
  clock.start();
  if (!CvbWriteVerifiedMatches(
          database, names, matches, CvbTwoViewOptions{}, Processors(), m_cancel,
          [this](double fraction) {
            Report(CvbStage::Matching, kVerificationStart + (0.99 - kVerificationStart) * fraction);
          },
          error))
    return false;
  m_engineSeconds += clock.elapsed() / 1000.0;
  AddStepTime("verification", clock.elapsed() / 1000.0);
  return true;
}

bool CvbColmapEngine::Reconstruct(const std::vector<CvbPhoto>& photos, CvbReconstruction& out, std::string* error) {
  out = {};
  if (!m_options.IsValid(error)) return false;
  m_engineSeconds = 0;
  m_steps.clear();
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
  std::vector<std::string> names;
  for (std::size_t i = 0; i < photos.size(); ++i)
    names.push_back(ImageName(photos[i], i));
  CvbMatchOptions matching;
  matching.threads = m_options.threads > 0 ? m_options.threads : 0;
  matching.vectorUnits = MatchingUnits();
  // Where every pair is matched, the pairs are known before the features:
  // they are matched while the extraction still runs, on the processors it
  // leaves free.
  std::unique_ptr<CvbProgressiveMatcher> early;
  if (CvbMatchesEveryPair(photos.size(), m_options.exhaustiveLimit, m_options.neighbours))
    early = std::make_unique<CvbProgressiveMatcher>(
        photos.size(),
        CvbChoosePairs(std::vector<CvbDescriptors>(photos.size()), m_options.exhaustiveLimit, m_options.neighbours),
        matching);
  Report(CvbStage::Features, 0);
  if (!ExtractFeatures(photos, names, images.toStdString(), database, early.get(), error)) return false;

  // Matching on every processor, then the geometric verification of the
  // matches, each pair with a seed of its own.
  Report(CvbStage::Matching, 0);
  QElapsedTimer matchClock;
  matchClock.start();
  std::vector<CvbDescriptors> descriptors;
  if (!CvbReadDescriptors(database, names, descriptors, error)) return false;
  std::vector<std::pair<int, int>> pairs =
      early ? std::vector<std::pair<int, int>>()
            : CvbChoosePairs(descriptors, m_options.exhaustiveLimit, m_options.neighbours, matching.threads);
  // Beside their likeness, each photo with those taken just before and after
  // it and from the nearest places, by their Exif.
  std::vector<CvbCaptureHint> hints(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i)
    hints[i] = CvbReadCaptureHint(photos[i].path);
  if (!early && pairs.size() < photos.size() * (photos.size() - 1) / 2)
    CvbAddCaptureNeighbours(hints, CvbCaptureNeighbourCount(m_options.neighbours), pairs);
  Report(CvbStage::Matching, kPairChoiceShare);
  std::vector<CvbPairMatches> matches;
  const auto matchProgress = [this](double fraction) {
    Report(CvbStage::Matching, kPairChoiceShare + (kVerificationStart - kPairChoiceShare) * fraction);
  };
  if (early) {
    const std::size_t before = early->Matched();
    if (!early->Finish(descriptors, m_cancel, matchProgress, &matches, error)) return false;
    // How many pairs were matched beside the extraction, for the logs.
    QFile messages(Q(LogFolder()) + QLatin1Char('/') + QLatin1String(kMessagesLog));
    if (messages.open(QIODevice::WriteOnly | QIODevice::Append))
      messages.write("(matching: " + QByteArray::number(static_cast<qulonglong>(before)) +
                     " pairs matched beside the extraction)\n");
    early.reset();
  } else if (!CvbMatchPhotos(descriptors, pairs, matching, m_cancel, matchProgress, &matches, error)) {
    return false;
  }
  m_engineSeconds += matchClock.elapsed() / 1000.0;
  AddStepTime("matching", matchClock.elapsed() / 1000.0);
  if (!VerifyMatches(names, matches, database, error)) return false;
  // Mapping and triangulation with a share of each photo's pairs: its
  // strongest, of the photos beside it, and a few of the others spread over
  // them, of photos seen from further away, which keep the cameras and the
  // points as accurate. 96 photos of an orbit, each matched with about 21:
  // half the pairs, mapping and triangulation each in about two thirds of
  // the time, the cameras about as near the truth and the points' median
  // error 6 % above that of every pair (26 % above with the 10 strongest
  // pairs alone). Ties follow the photos' files, not their names.
  {
    QElapsedTimer clock;
    clock.start();
    std::map<std::string, std::uint64_t> keys;
    for (std::size_t i = 0; i < photos.size(); ++i)
      keys[names[i]] = hints[i].key;
    if (!CvbKeepPairs(database, kStrongestPairs, kFurtherPairStep, kFurtherPairs, keys, nullptr, nullptr, error))
      return false;
    m_engineSeconds += clock.elapsed() / 1000.0;
    AddStepTime("keeping pairs", clock.elapsed() / 1000.0);
  }
  const QString sparse = work.filePath(QStringLiteral("sparse"));
  QDir().mkpath(sparse);
  // The mapper's bundle adjustments take most of the run's time, in
  // proportion to the matches it is given: it places the cameras from a
  // thinned share of them (a pair with few keeps all of its own), and the
  // point triangulator below triangulates every match with the cameras
  // placed: as many points as the mapper gives from all the matches, the
  // cameras as near the truth. One refinement of each local adjustment, over
  // 4 photos, and a global one, not refined again, each time the model has
  // grown fourfold cut its time further for the same model (96 photos of an
  // orbit: the same points within 0.2 %, camera distances within 0.1 %; a
  // global adjustment at every doubling instead: 5.3-5.6 s against 4.4 s,
  // the cameras' mean distance from the truth 0.3 % lower, the surface's
  // median error 2 % higher). Its
  // adjustments run on one thread: on several their sums differ in their
  // last bits from run to run, which a large set carries into other
  // cameras, points and mesh, and they take about as long (96 photos of an
  // orbit: 5.6-6.0 s on one, 5.4-5.9 s on 15). Each adjustment ends once
  // a step lowers its cost by less than kAdjustmentFunctionTolerance of it
  // (the engine's own default runs every one to its step limit): 96 photos
  // of an orbit, the mapper in about 0.85 of the time, the same points and
  // observations, the mean reprojection error the same to 1e-6 px. The
  // points' colours are not used: the mapper does not read the photos for
  // them.
  Report(CvbStage::Mapping, 0);
  const std::string mapping = work.filePath(QStringLiteral("mapping.db")).toStdString();
  {
    QElapsedTimer clock;
    clock.start();
    if (!CvbMakeMappingDatabase(database, mapping, kMappingPairFloor, nullptr, nullptr, error)) return false;
    m_engineSeconds += clock.elapsed() / 1000.0;
    AddStepTime("thinning matches", clock.elapsed() / 1000.0);
  }
  // The tracks are split for the triangulation (below) while the mapper
  // runs: the split reads the full database only, which nothing writes now.
  std::vector<std::string> partDatabases;
  for (int k = 0; k < kTriangulationParts; ++k)
    partDatabases.push_back(work.filePath(QStringLiteral("triangulation-%1.db").arg(k)).toStdString());
  CvbTriangulationSplit split;
  std::string splitFailure;
  double splitSeconds = 0;
  std::future<bool> splitting = std::async(std::launch::async, [&] {
    QElapsedTimer clock;
    clock.start();
    const bool done = CvbSplitTriangulation(database, partDatabases, kTriangulationPartMatches, &split, &splitFailure);
    splitSeconds = clock.elapsed() / 1000.0;
    return done;
  });
  if (!RunSteps(CvbStage::Mapping,
                {{"mapper",
                "--random_seed",
                seed,
                "--database_path",
                mapping,
                "--image_path",
                images.toStdString(),
                "--output_path",
                sparse.toStdString(),
                "--Mapper.num_threads",
                "1",
                "--Mapper.ba_local_max_refinements",
                "1",
                "--Mapper.ba_local_num_images",
                "4",
                "--Mapper.ba_global_images_ratio",
                "4",
                "--Mapper.ba_global_points_ratio",
                "4",
                "--Mapper.ba_global_max_refinements",
                "1",
                "--Mapper.ba_local_function_tolerance",
                kAdjustmentFunctionTolerance,
                "--Mapper.ba_global_function_tolerance",
                kAdjustmentFunctionTolerance,
                "--Mapper.extract_colors",
                "0"}},
                1, 0.0, kMapperShare, error))
    return false;

  // The engine may split the photos into several models: the largest wins.
  // A binary model is read as it is (the same values as its text form, which
  // prints every double in full); another is converted to text first.
  auto readModel = [&](const QString& model, const QString& name, CvbSparseModel& into, double at) {
    if (QFileInfo::exists(model + QStringLiteral("/cameras.bin"))) return into.ReadBinary(model.toStdString(), error);
    const QString text = work.filePath(QStringLiteral("text/") + name);
    QDir().mkpath(text);
    return RunSteps(CvbStage::Mapping,
                    {{"model_converter", "--input_path", model.toStdString(), "--output_path", text.toStdString(),
                      "--output_type", "TXT"}},
                    1, at, at, error) &&
           into.Read(text.toStdString(), error);
  };
  // A single model is only read once triangulated.
  const auto tooFew = [&](const CvbSparseModel& model) {
    if (static_cast<int>(model.images.size()) >= kMinimumPhotos) return false;
    CvbFail(error, "the photos do not overlap enough: " + std::to_string(model.images.size()) + " of " +
                       std::to_string(m_photoCount) + " could be placed");
    return true;
  };
  CvbSparseModel best;
  QString bestModel;
  const QStringList models = QDir(sparse).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  if (models.size() == 1) bestModel = sparse + QLatin1Char('/') + models.front();
  for (qsizetype k = 0; models.size() > 1 && k < models.size(); ++k) {
    CvbSparseModel candidate;
    if (!readModel(sparse + QLatin1Char('/') + models[k], models[k], candidate, kMapperShare)) return false;
    if (candidate.images.size() > best.images.size()) {
      best = std::move(candidate);
      bestModel = sparse + QLatin1Char('/') + models[k];
    }
  }
  if (models.size() != 1 && tooFew(best)) return false;
  // The cameras placed, every match is triangulated again: more points.
  // The triangulator reads every photo it finds for the points' colours,
  // which are not used: it is given an empty folder (the same points). One
  // round of adjusting the points and merging their tracks gives as many
  // points as good as two (96 photos of an orbit: 35,930 against 35,912,
  // mean error 0.273 px against 0.270 px) in two thirds of the time. It
  // keeps the cameras fixed and makes each point from the matches of its
  // own group of keypoints, so the groups are triangulated in parts
  // (CvbSplitTriangulation), from the cameras alone (the mapper's points
  // made again), one single-threaded process a part, as many at once as the
  // memory allows, and their points joined: those of one triangulation of
  // every match (96 photos of an orbit: 36,275 points against 36,168, the
  // same mean error; 1.0 s on 15 processors instead of 8.4 s, which ran
  // mostly on one).
  const QString triangulated = work.filePath(QStringLiteral("triangulated"));
  const QString noPhotos = work.filePath(QStringLiteral("no-photos"));
  QDir().mkpath(noPhotos);
  if (!splitting.get()) return CvbFail(error, splitFailure);
  AddStepTime("splitting tracks", splitSeconds);
  std::vector<std::vector<std::string>> triangulations;
  const std::size_t parts = split.parts;
  for (std::size_t k = 0; k < parts; ++k) {
    const QString output = triangulated + QLatin1Char('/') + QString::number(k);
    QDir().mkpath(output);
    triangulations.push_back({"point_triangulator", "--random_seed", seed, "--database_path", partDatabases[k],
                              "--image_path", noPhotos.toStdString(), "--input_path", bestModel.toStdString(),
                              "--output_path", output.toStdString(), "--clear_points", "1", "--Mapper.num_threads",
                              "1", "--Mapper.ba_global_max_refinements", "1",
                              "--Mapper.ba_global_function_tolerance", kAdjustmentFunctionTolerance});
  }
  // A quarter of the free memory is left to the rest of the machine.
  const double each = kTriangulationBaseBytes + kTriangulationBytesPerKeypoint * static_cast<double>(split.keypoints) +
                      kTriangulationBytesPerMatch * static_cast<double>(split.largestMatches);
  const int byMemory = std::max(1, static_cast<int>(0.75 * static_cast<double>(AvailableMemoryBytes()) / each));
  if (!RunSteps(CvbStage::Mapping, triangulations, std::min(static_cast<int>(parts), byMemory), kMapperShare, 1.0,
                error))
    return false;
  QElapsedTimer reading;
  reading.start();
  for (std::size_t k = 0; k < parts; ++k)
    QFile::remove(Q(partDatabases[k]));
  // The cameras and images from the first part (every part keeps them as
  // they were given); of the others, a binary model's points alone.
  for (std::size_t k = 0; k < parts; ++k) {
    const QString output = triangulated + QLatin1Char('/') + QString::number(k);
    CvbSparseModel part;
    const bool read = k > 0 && QFileInfo::exists(output + QStringLiteral("/points3D.bin"))
                          ? part.ReadBinaryPoints(output.toStdString(), error)
                          : readModel(output, QStringLiteral("triangulated-%1").arg(k), part, 1.0);
    if (!read) return false;
    if (k == 0) {
      best = std::move(part);
      continue;
    }
    best.points.reserve(best.points.size() + part.points.size());
    std::move(part.points.begin(), part.points.end(), std::back_inserter(best.points));
  }
  if (tooFew(best)) return false;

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
  AddStepTime("reading points", reading.elapsed() / 1000.0);
  return true;
}

bool CvbColmapEngine::Mesh(const CvbReconstruction& reconstruction, CvbTriangleMesh& out, std::string* error) {
  out = {};
  if (!m_options.IsValid(error)) return false;
  QElapsedTimer clock;
  clock.start();
  const std::vector<CvbOrientedPoint> oriented = CvbOrientNormals(reconstruction.points, reconstruction.viewers);
  if (oriented.size() < 20) return CvbFail(error, "too few points to build a mesh on");
  const QDir work(Q(m_work));
  const std::string points = work.filePath(QStringLiteral("points.ply")).toStdString();
  Report(CvbStage::Meshing, 0);
  if (!CvbWriteOrientedPly(points, oriented, error)) return false;
  AddStepTime("orienting points", clock.elapsed() / 1000.0);
  // A mesh above the draft is solved at its depth and beside it at the
  // draft's (the depth from the point count), and deeper while it has no
  // more triangles than the draft's: so it has more by construction, on any
  // photo set, and one half a depth down lies strictly between the two.
  const int draftDepth = CvbPoissonDepth(oriented.size());
  const bool aboveDraft = m_options.meshDepth == 0 && m_options.meshStepsAboveDraft > 0;
  int depth = m_options.meshDepth > 0 ? m_options.meshDepth
              : aboveDraft ? std::min(kMaximumMeshDepth, draftDepth + m_options.meshStepsAboveDraft)
                           : draftDepth;
  const int coarserDepth = aboveDraft ? draftDepth : depth - 1;
  const bool halfStep = m_options.meshHalfStep && coarserDepth >= 1 && coarserDepth < depth;
  CdnVect3<double> low = reconstruction.points.front(), high = low;
  for (const CdnVect3<double>& p : reconstruction.points)
    for (int i = 0; i < 3; ++i)
      low[i] = std::min(low[i], p[i]), high[i] = std::max(high[i], p[i]);
  const double extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
  const double spacing = CvbMedianSpacing(reconstruction.points);
  // Half a depth down needs the surface of the depth below as well, solved
  // beside the first. Each solver runs on one thread: on several its sums
  // differ with their threads' timing, and so does the mesh (36,000 points
  // at depth 9: 3.3 s on one thread, 2.2-2.5 s on two). The vertices' colours
  // are not used: without them (colour 0) the same surface, 3 % sooner.
  const auto pathOf = [&](int at) { return work.filePath(QStringLiteral("mesh-%1.ply").arg(at)).toStdString(); };
  const auto solve = [&](const std::vector<int>& depths, double from) {
    std::vector<std::vector<std::string>> steps;
    for (int at : depths)
      steps.push_back({"poisson_mesher", "--random_seed", std::to_string(kSeed), "--input_path", points,
                       "--output_path", pathOf(at), "--PoissonMeshing.depth", std::to_string(at),
                       "--PoissonMeshing.trim", "1", "--PoissonMeshing.num_threads", "1",
                       "--PoissonMeshing.color", "0"});
    return RunSteps(CvbStage::Meshing, steps, std::min(Processors(), static_cast<int>(steps.size())), from, 1.0,
                    error);
  };
  std::vector<int> depths{depth};
  if (aboveDraft || halfStep) depths.push_back(coarserDepth);
  if (!solve(depths, 0.0)) return false;
  // The solver's surface at a depth, kept where the points and cameras are.
  const auto surface = [&](int at, CvbTriangleMesh& mesh) {
    clock.restart();
    const std::string path = pathOf(at);
    // The mesher reports some refusals on its output and still exits with 0.
    if (!QFileInfo::exists(Q(path))) return CvbFail(error, "the engine's step poisson_mesher gave no mesh");
    if (!CvbReadMeshPly(path, mesh, error)) return false;
    // Support: a surface farther from every point than a few point spacings,
    // or than the solver's cell where points are denser than its grid, is the
    // solver's closure, not the object.
    const double cell = extent / static_cast<double>(1 << std::clamp(at, 1, 20));
    const double support = std::max(2 * spacing, 1.5 * cell);
    CvbTrimMesh(mesh, reconstruction.points, support, m_options.useBox ? m_options.box : nullptr);
    CvbDropStrayPieces(mesh, reconstruction.cameras);
    AddStepTime("trimming", clock.elapsed() / 1000.0);
    return true;
  };
  CvbTriangleMesh coarser;
  if (depths.size() > 1 && !surface(coarserDepth, coarser)) return false;
  if (!surface(depth, out)) return false;
  while (aboveDraft && out.triangles.size() <= coarser.triangles.size() && depth < kMaximumMeshDepth) {
    if (!solve({++depth}, 1.0) || !surface(depth, out)) return false;
  }
  const std::size_t fewer = coarser.triangles.size(), more = out.triangles.size();
  if (halfStep && more > fewer + 1) {
    const auto target = static_cast<std::size_t>(
        std::llround(std::sqrt(static_cast<double>(fewer) * static_cast<double>(more))));
    clock.restart();
    CvbCollapseEdges(out, std::clamp(target, fewer + 1, more - 1));
    AddStepTime("simplifying", clock.elapsed() / 1000.0);
  }
  if (out.triangles.empty()) return CvbFail(error, "the points give no surface");
  Report(CvbStage::Meshing, 1.0);
  return true;
}

}  // namespace localbatch
}  // namespace zp
