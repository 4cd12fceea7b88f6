// vexholmbatch: the local batch program of the client's local processing,
// installed as local/vexholmbatch beside the client.
//
//   vexholmbatch --proxy <max pixels> --output <project> --infile <project>
//                --progress <status file> --fkp [--reffile <reference>]
//                [--meshquality <level>] [--meshbbox <box>]
//   vexholmbatch --runkp <project> --kpquality <level> --kpbbox <box>
//                --progress <progress file>
//
// The capture form computes the cameras and the mesh of the input project's
// photos (scaled down to <max pixels> for the features) and writes the
// project with them to the output; the key-point form recomputes the mesh of
// the editor's intermediate project in place at a quality level (5, 7, 8 or
// 9; 1 to 9 taken) and, when the box "x0,y0,z0,x1,y1,z1" is not empty, only
// inside it. The capture form's mesh is a draft, or with --meshquality one
// of that level (1 to 9, as the key-point form's), and with --meshbbox kept
// inside that box (empty: the whole mesh). --fkp and the reference
// of a resubmission are accepted; the input project already holds what is
// to be computed. The progress files are described in CvbProgressFile.h.
//
// The photogrammetry engine is colmap on the PATH, or the program named by
// VEXHOLM_COLMAP; VEXHOLM_BATCH_FEATURES limits the features found on each
// photo (the engine's own limit otherwise); VEXHOLM_BATCH_THREADS the
// processors used (every one otherwise; the result is the same).
// VEXHOLM_BATCH_RECORD names a file that receives the command line, one
// argument a line.
//
// An output the run may not replace (a read-only file of the user's,
// another user's file in a shared folder, a folder, another user's link) is
// refused before anything is computed, as is a progress file that cannot be
// written (the caller could never see the run end). The user's private
// temporary folder, when the run made it, goes at its end.
//
// The summary of a successful run names the photos that were not placed,
// among them those that cannot be read (left out of the run) and those
// missing on disk; a line
// "vexholmbatch: steps: <step> <seconds> s, ..." after it gives the wall time
// of each step. A failure's
// reason, on the last line of the output and in the status file, is said in
// the user's terms (photos the engine could not join: how many it placed, of
// how many, and what to try); the engine's own words precede it on the output.
//
// Exit status: 0 success, 1 failure (the output untouched), 2 bad command
// line, 3 cancelled (SIGTERM, SIGINT or SIGHUP: the engine's running step is
// stopped, the output untouched). The engine's work folder (vexholmbatch-*
// in the temporary folder, TMPDIR), which holds the engine's logs, is
// removed on each of these ends. A failure (exit status 1) after the engine
// ran keeps its logs in a new folder beside the progress file,
// <progress file name without its extension>.engine-logs-XXXXXX (without a
// progress file: vexholmbatch-logs-XXXXXX in the temporary folder), or in
// the folder VEXHOLM_BATCH_LOGS names, <output name without its
// extension>.engine-logs-XXXXXX, named on the output and at the end of the
// reason. A run
// first removes the unfinished files an earlier run for the same output left
// when it was killed (CvbRemoveUnfinishedOutput) and the work folders of
// killed runs (CvbRemoveAbandonedWorkFolders), naming each on its output.
#include "framework/CdnTempFiles.h"
#include "localbatch/CvbBatchJob.h"
#include "localbatch/CvbProgressFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

using namespace zp;

namespace {

std::atomic<bool> g_cancel{false};

extern "C" void OnCancelSignal(int) { g_cancel.store(true); }

const char* StageText(CvbJobStage stage) {
  switch (stage) {
    case CvbJobStage::Reading: return "Reading the project";
    case CvbJobStage::Features: return "Finding features";
    case CvbJobStage::Matching: return "Matching photos";
    case CvbJobStage::Mapping: return "Placing cameras";
    case CvbJobStage::Meshing: return "Building the mesh";
    case CvbJobStage::Writing: return "Writing the project";
  }
  return "";
}

CvbEngineOptions EngineOptions() {
  CvbEngineOptions options;
  if (const QByteArray program = qgetenv("VEXHOLM_COLMAP"); !program.isEmpty())
    options.program = QString::fromLocal8Bit(program).toStdString();
  bool number = false;
  if (const int features = qEnvironmentVariableIntValue("VEXHOLM_BATCH_FEATURES", &number); number && features > 0)
    options.maxFeatures = features;
  if (const int threads = qEnvironmentVariableIntValue("VEXHOLM_BATCH_THREADS", &number); number && threads > 0)
    options.threads = threads;
  return options;
}

// Says on the errors, once, that the progress file cannot be written.
void TellProgressFailure(const CvbProgressFile& progress) {
  static bool told = false;
  if (told || progress.Failure().isEmpty()) return;
  told = true;
  std::fprintf(stderr, "vexholmbatch: cannot write the progress file %s\n", qPrintable(progress.Failure()));
}

int Usage(CvbProgressFile* progress, const QString& problem, const char* usage) {
  std::fprintf(stderr, "vexholmbatch: %s\nusage: %s\n", qPrintable(problem), usage);
  if (progress && !progress->Finish(2, problem)) TellProgressFailure(*progress);
  return 2;
}

// Runs the job; prints and reports the outcome. Returns the exit status.
// firstStep: the progress file's first report.
int RunJob(CvbBatchJob& job, const QString& input, const QString& output, const QString& progressPath,
           CvbProgressFile& progress, int firstStep) {
  // The progress file is the caller's only news of the run: a run nobody
  // could see end is not started.
  if (!progress.Write(firstStep, 0, QString::fromLatin1(StageText(CvbJobStage::Reading)))) {
    TellProgressFailure(progress);
    std::fprintf(stderr, "vexholmbatch: the run was not started: its end could not be reported\n");
    return 1;
  }
  // A failed run's engine logs go beside its progress file, where its caller
  // finds the reason.
  if (!progressPath.isEmpty()) {
    const QFileInfo report(progressPath);
    job.SetFailureLogTemplate(
        report.absoluteDir().filePath(report.completeBaseName() + QStringLiteral(".engine-logs-XXXXXX")).toStdString());
  }
  // A caller whose progress file goes with its run names a folder that stays;
  // its reason then names the logs' folder, which is the user's to open.
  const QString keptFolder = qEnvironmentVariable("VEXHOLM_BATCH_LOGS");
  const bool logsForTheUser = !keptFolder.isEmpty() && QDir().mkpath(keptFolder);
  if (logsForTheUser)
    job.SetFailureLogTemplate(
        QDir(keptFolder)
            .filePath(QFileInfo(output).completeBaseName() + QStringLiteral(".engine-logs-XXXXXX"))
            .toStdString());
  // What an earlier run for the output left when it was killed goes first,
  // and the work folders of killed runs.
  for (const std::string& path : CvbRemoveUnfinishedOutput(output.toStdString()))
    std::printf("vexholmbatch: removed an unfinished output left by an earlier run: %s\n", path.c_str());
  for (const std::string& path : CvbRemoveAbandonedWorkFolders())
    std::printf("vexholmbatch: removed the work folder of an earlier run that did not end: %s\n", path.c_str());
  std::fflush(stdout);
  std::string error;
  CvbJobResult result;
  bool done = false;
  // An exception ends the run as a failure: the job's work folder is removed
  // on the way out, which an uncaught exception would not do.
  try {
    done = job.Run(input.toStdString(), output.toStdString(), &result, &error);
  } catch (const std::exception& e) {
    error = std::string("the computation stopped: ") + e.what();
  }
  if (!done) {
    const int status = g_cancel.load() ? 3 : 1;
    // A reason said in the user's terms names the kept logs after it, when
    // they are kept for the user; a service's own folders stay unnamed.
    if (logsForTheUser && !job.KeptLogs().empty() && !job.EngineDetail().empty())
      error += " The engine's logs are kept in " + job.KeptLogs() + ".";
    if (!job.EngineDetail().empty()) std::fprintf(stderr, "vexholmbatch: the engine: %s\n", job.EngineDetail().c_str());
    if (!job.KeptLogs().empty())
      std::fprintf(stderr, "vexholmbatch: the engine's logs are kept in %s\n", job.KeptLogs().c_str());
    std::fprintf(stderr, "vexholmbatch: %s\n", error.c_str());
    if (!progress.Finish(status, QString::fromStdString(error))) TellProgressFailure(progress);
    return status;
  }
  QString summary = QStringLiteral("Done: %1 of %2 photos placed, %3 triangles")
                        .arg(result.registered)
                        .arg(result.photos)
                        .arg(result.triangles);
  // The photos left unplaced by name, the first ten.
  if (!result.unplaced.empty()) {
    QStringList names;
    for (std::size_t i = 0; i < result.unplaced.size() && i < 10; ++i)
      names << QString::fromStdString(result.unplaced[i]);
    if (result.unplaced.size() > 10) names.back() += QStringLiteral(" and %1 more").arg(result.unplaced.size() - 10);
    summary += QStringLiteral("; not placed: ") + names.join(QStringLiteral(", "));
  }
  std::printf("vexholmbatch: %s; engine %.1f s of %.1f s\n", qPrintable(summary), result.engineSeconds,
              result.totalSeconds);
  std::string steps;
  for (const auto& [step, seconds] : result.stepSeconds) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s%s %.1f s", steps.empty() ? "" : ", ", step.c_str(), seconds);
    steps += text;
  }
  std::printf("vexholmbatch: steps: %s\n", steps.c_str());
  std::fflush(stdout);
  if (!progress.Finish(0, summary)) TellProgressFailure(progress);
  return 0;
}

const char kKeyPointUsage[] =
    "vexholmbatch --runkp <project> --kpquality <1-9> --kpbbox <x0,y0,z0,x1,y1,z1 or empty> --progress <file>";
const char kCaptureUsage[] =
    "vexholmbatch --proxy <pixels> --output <project> --infile <project> --progress <file> --fkp "
    "[--reffile <reference>] [--meshquality <1-9>] [--meshbbox <x0,y0,z0,x1,y1,z1 or empty>]";

// Six comma-separated numbers (the options' check wants the low corner
// first, then the high corner).
bool ParseBox(const QString& text, double* box) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 6) return false;
  for (int i = 0; i < 6; ++i) {
    bool number = false;
    box[i] = parts[i].trimmed().toDouble(&number);
    if (!number) return false;
  }
  return true;
}

// The engine's mesh settings of a quality level.
void SetMeshQuality(CvbEngineOptions& options, int quality) {
  options.meshStepsAboveDraft = CvbMeshStepsOfQuality(quality);
  options.meshHalfStep = CvbMeshHalfStepOfQuality(quality);
}

// The options' own check; its reason becomes the usage problem.
QString OptionsProblem(const CvbEngineOptions& options) {
  std::string error;
  return options.IsValid(&error) ? QString() : QString::fromStdString(error);
}

int RunKeyPoints(const QStringList& arguments) {
  QString project, level, box, progressPath;
  bool hasBox = false;
  QString problem;
  for (qsizetype i = 0; i < arguments.size() && problem.isEmpty(); ++i) {
    const QString& option = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (option == QLatin1String("--runkp") && hasValue)
      project = arguments[++i];
    else if (option == QLatin1String("--kpquality") && hasValue)
      level = arguments[++i];
    else if (option == QLatin1String("--kpbbox") && hasValue)
      box = arguments[++i], hasBox = true;
    else if (option == QLatin1String("--progress") && hasValue)
      progressPath = arguments[++i];
    else
      problem = QStringLiteral("unknown or incomplete option ") + option;
  }
  CvbProgressFile progress(CvbProgressFile::KeyPoint, progressPath);
  CvbEngineOptions options = EngineOptions();
  bool levelIsNumber = false;
  const int quality = level.toInt(&levelIsNumber);
  if (problem.isEmpty() && (project.isEmpty() || !levelIsNumber || quality < 1 || quality > 9 || !hasBox))
    problem = QStringLiteral("a value is missing or out of range");
  if (problem.isEmpty() && !box.isEmpty() && !ParseBox(box, options.box))
    problem = QStringLiteral("the box is not six numbers, low corner then high corner: ") + box;
  if (problem.isEmpty()) {
    options.useBox = !box.isEmpty();
    SetMeshQuality(options, quality);
    problem = OptionsProblem(options);
  }
  if (!problem.isEmpty()) return Usage(&progress, problem, kKeyPointUsage);
  CvbBatchJob job(options);
  job.SetCancelFlag(&g_cancel);
  job.SetMeshQuality(quality);
  job.SetProgress([&](CvbJobStage stage, double fraction) {
    if (!progress.Write(static_cast<int>(stage), fraction, QString::fromLatin1(StageText(stage))))
      TellProgressFailure(progress);
  });
  return RunJob(job, project, project, progressPath, progress, 0);
}

int RunCapture(const QStringList& arguments) {
  QString output, input, proxy, progressPath, level, box;
  bool fkp = false;
  QString problem;
  for (qsizetype i = 0; i < arguments.size() && problem.isEmpty(); ++i) {
    const QString& option = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (option == QLatin1String("--fkp"))
      fkp = true;
    else if (option == QLatin1String("--proxy") && hasValue)
      proxy = arguments[++i];
    else if (option == QLatin1String("--output") && hasValue)
      output = arguments[++i];
    else if (option == QLatin1String("--infile") && hasValue)
      input = arguments[++i];
    else if (option == QLatin1String("--progress") && hasValue)
      progressPath = arguments[++i];
    else if (option == QLatin1String("--reffile") && hasValue)
      ++i;
    else if (option == QLatin1String("--meshquality") && hasValue)
      level = arguments[++i];
    else if (option == QLatin1String("--meshbbox") && hasValue)
      box = arguments[++i];
    else
      problem = QStringLiteral("unknown or incomplete option ") + option;
  }
  CvbProgressFile progress(CvbProgressFile::CaptureStatus, progressPath);
  bool proxyIsNumber = false;
  const qint64 maxPixels = proxy.toLongLong(&proxyIsNumber);
  bool levelIsNumber = level.isNull();
  const int quality = level.isNull() ? 0 : level.toInt(&levelIsNumber);
  if (problem.isEmpty() && (output.isEmpty() || input.isEmpty() || !proxyIsNumber || maxPixels < 0 || !fkp ||
                            !levelIsNumber || (!level.isNull() && (quality < 1 || quality > 9))))
    problem = QStringLiteral("a value is missing or out of range");
  CvbEngineOptions options = EngineOptions();
  if (quality > 0) SetMeshQuality(options, quality);
  if (problem.isEmpty() && !box.isEmpty() && !ParseBox(box, options.box))
    problem = QStringLiteral("the box is not six numbers, low corner then high corner: ") + box;
  options.useBox = !box.isEmpty();
  if (problem.isEmpty()) problem = OptionsProblem(options);
  if (!problem.isEmpty()) return Usage(&progress, problem, kCaptureUsage);
  CvbBatchJob job(options);
  job.SetMaxPixels(maxPixels);
  job.SetMeshQuality(quality);
  job.SetCancelFlag(&g_cancel);
  job.SetProgress([&](CvbJobStage stage, double fraction) {
    // Reading counts as the start of the first step.
    const int step = stage == CvbJobStage::Reading ? 1 : static_cast<int>(stage);
    if (!progress.Write(step, stage == CvbJobStage::Reading ? 0.0 : fraction, QString::fromLatin1(StageText(stage))))
      TellProgressFailure(progress);
  });
  return RunJob(job, input, output, progressPath, progress, 1);
}

}  // namespace

// The user's private temporary folder (dn-<uid>), which the libraries make
// when they first need it: when nothing was at its name as the run started,
// it goes at the run's end, with the names handed out in it, once nothing
// but the program's own is left there and no other running copy holds it.
class OwnTemporaryFolder {
public:
  OwnTemporaryFolder() : m_folder(GetUserFolderName(CdnString(u"dn-"))) {
    struct stat info {};
    m_wasThere = ::lstat(QFile::encodeName(m_folder.ToQString()).constData(), &info) == 0 || errno != ENOENT;
  }
  ~OwnTemporaryFolder() {
    RemoveProcessTempNames();
    if (!m_wasThere) RemoveFolderWhenOnlyOwnLeft(m_folder, {});
  }
  OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
  OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

private:
  CdnString m_folder;
  bool m_wasThere = true;
};

int main(int argc, char** argv) {
  const OwnTemporaryFolder temporary;
  std::signal(SIGTERM, OnCancelSignal);
  std::signal(SIGINT, OnCancelSignal);
  std::signal(SIGHUP, OnCancelSignal);
  // A reader of the messages that went away is no reason to stop without
  // removing the work folder.
  std::signal(SIGPIPE, SIG_IGN);
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (const QByteArray record = qgetenv("VEXHOLM_BATCH_RECORD"); !record.isEmpty()) {
    QFile file(QString::fromLocal8Bit(record));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
      file.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
  }
  if (arguments.contains(QLatin1String("--runkp"))) return RunKeyPoints(arguments);
  return RunCapture(arguments);
}
