// The resident memory of the service stand-in over a session of jobs in a
// row: zp-service started as a user starts it, the local batch program
// (colmap) behind it; the processing client, signed in, submits
// SERVICE_MEMORY_JOBS captures (default 20) one after the other, waits for
// each to be computed and downloads its project. Each capture is six photos
// of the orbit set, made its own and about 1.5 MB a photo (the size of a
// photo the client sends) by bytes after the image's end, which decoders
// ignore. The program's VmRSS is read after each job and printed.
//
// Reported: the RSS after jobs 1, 5, 10 and the last, the ratio last / job 5
// (job 5 is the floor: the session warmed up) and the growth per job from
// job 5 on.
#include "database/elements/CdnDatabase.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"

#include "cloud/aws/TransportLibraries.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/jsinterop.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kMemoryOrganisation = "Brinmark/ServiceMemoryBench";
constexpr const char* kMemoryEmail = "ann@example.org";
constexpr const char* kMemoryPassword = "lion-in-stone-42";
constexpr int kPhotosPerJob = 6;
constexpr qint64 kPhotoBytes = 1500000;

// The program's resident memory in MB, from /proc; 0 when it cannot be read.
double ResidentMegabytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  for (QByteArray line; !(line = status.readLine()).isEmpty();)
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  return 0;
}

// Writes the photos of job `job`: the orbit photos, each followed by bytes
// of its own up to kPhotoBytes.
QStringList MakeJobPhotos(const QString& folder, int job) {
  const QStringList names =
      QDir(QStringLiteral(DN_ORBIT_PHOTOS)).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
  QStringList paths;
  for (int i = 0; i < kPhotosPerJob && i < names.size(); ++i) {
    QFile source(QStringLiteral(DN_ORBIT_PHOTOS "/") + names[i]);
    if (!source.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = source.readAll();
    const QByteArray mark = QByteArray::number(job) + '-' + QByteArray::number(i) + ' ';
    while (bytes.size() < kPhotoBytes)
      bytes += mark;
    const QString path = folder + QStringLiteral("/job%1-%2").arg(job).arg(names[i]);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {};
    paths << path;
  }
  return paths;
}

void BM_ServiceMemoryOverJobs(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "service_memory_bench";
  static char* argv[] = {name, nullptr};
  static QTemporaryDir dir;
  qputenv("TMPDIR", dir.path().toLocal8Bit());
  static QCoreApplication* application = new QCoreApplication(argc, argv);
  (void)application;
  QCoreApplication::setApplicationVersion(QStringLiteral("3.0.0.90"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + QStringLiteral("/settings"));
  CjsInternetStatus::SetOverride(true);
  aws::initializeTransportLibraries();
  if (QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty()) {
    state.SkipWithError("the photogrammetry engine colmap is not installed");
    return;
  }
  bool number = false;
  int jobs = qEnvironmentVariableIntValue("SERVICE_MEMORY_JOBS", &number);
  if (!number || jobs < 10) jobs = 20;

  const QString password = dir.path() + QStringLiteral("/password");
  QFile passwordFile(password);
  if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write(QByteArray(kMemoryPassword) + '\n') <= 0) {
    state.SkipWithError("the password file cannot be written");
    return;
  }
  passwordFile.close();
  const QString photos = dir.path() + QStringLiteral("/photos");
  QDir().mkpath(photos);

  std::vector<double> rss;
  for (auto _ : state) {
    service_test::ServiceProcess service;
    // A few features a photo keep the engine's part of a job short.
    if (!service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                        dir.path() + QStringLiteral("/data"), QStringLiteral("--batch"),
                        QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
                        QString::fromLatin1(kMemoryEmail), QStringLiteral("--password-file"), password},
                       {QStringLiteral("VEXHOLM_BATCH_FEATURES=500")})) {
      state.SkipWithError("zp-service did not start");
      return;
    }
    auto session = std::make_unique<service_test::ServiceClient>(dir.path(), QString::fromLatin1(kMemoryOrganisation));
    const QString failed =
        session->connect(service, QString::fromLatin1(kMemoryEmail), QString::fromLatin1(kMemoryPassword));
    if (!failed.isEmpty()) {
      state.SkipWithError(failed.toStdString().c_str());
      return;
    }
    // The client polls the job's progress as often as the wizard does.
    session->client->SetPollInterval(1000);
    for (int job = 1; job <= jobs; ++job) {
      session->database = std::make_unique<CdnDatabase>(true);
      const QStringList paths = MakeJobPhotos(photos, job);
      if (paths.size() != kPhotosPerJob || !session->addPhotos(paths)) {
        state.SkipWithError("the photos cannot be made");
        return;
      }
      session->finished.clear();
      session->errors.clear();
      session->states.clear();
      if (session->client->CreateTavelore(session->database->GetShotIterator(), QStringLiteral("Orbit"), 6000000,
                                          QStringLiteral("Orbit"), QString(), QString(), 3, false) != 1 ||
          !session->waitForTheJob(600000) || session->finished.size() != 1) {
        service.readOutput();
        std::fprintf(stderr, "%s\n", qPrintable(service.output));
        state.SkipWithError("a job was not computed");
        return;
      }
      const QString id = session->client->m_currentTaveloreId;
      const QString downloaded = dir.path() + QStringLiteral("/Orbit.3dp");
      if (!session->bridge->DownloadFile(session->bridge->GetTaveloreLink(id, QStringLiteral("3DP")), downloaded, 3)) {
        state.SkipWithError("a computed project cannot be downloaded");
        return;
      }
      for (const QString& path : paths)
        QFile::remove(path);
      rss.push_back(ResidentMegabytes(service.processId()));
      std::printf("job %2d: %s, resident memory %.1f MB\n", job, qPrintable(id), rss.back());
      std::fflush(stdout);
    }
    session.reset();
    service.stop();
  }
  const std::size_t last = rss.size() - 1;
  state.counters["rss_job1_MB"] = rss[0];
  state.counters["rss_job5_MB"] = rss[4];
  state.counters["rss_job10_MB"] = rss[9];
  state.counters["rss_last_MB"] = rss[last];
  state.counters["last_over_job5"] = rss[last] / rss[4];
  state.counters["growth_per_job_MB"] = (rss[last] - rss[4]) / static_cast<double>(last - 4);
}

}  // namespace

BENCHMARK(BM_ServiceMemoryOverJobs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
