// The project synchronisation's upload threads: 200 photos (JPEG files of
// about 200 kB within the pixel limit, so each goes up from its own file)
// copied to the cloud stand-in on loopback by the upload coordinator with 1,
// 2, 4 and 8 workers. Reported per run: MB/s, CPU seconds per MB (the whole
// process, stand-in included) and the process's peak resident memory; the
// run with one worker is the reference the others are read against
// ("speedup" = its time over theirs, measured in the same run).

#include "cloud/aws/TransportLibraries.h"
#include "processing/CkvUploadThreads.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/tests/relay/ProcessingStandIns.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace zp;

namespace {

constexpr int kSyncPhotos = 200;
constexpr int kSyncLimit = 6000000;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

class SyncWorld {
public:
  static SyncWorld& get() {
    static SyncWorld world;
    return world;
  }
  bool ok = false;
  QTemporaryDir dir;
  processing::standin::ProcessingStandIns services;
  std::unique_ptr<CdnDatabase> database = std::make_unique<CdnDatabase>(true);
  std::unique_ptr<CkvVexholmWebBlackBox> client;
  std::deque<CkvUploadEntry> queue;
  double megabytes = 0;
  std::map<int, double> seconds;  // by worker count

private:
  SyncWorld() {
    static int argc = 1;
    static char name[] = "upload_threads_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    aws::initializeTransportLibraries();
    if (!services.start()) return;
    services.cloud.createBucket(processing::standin::kBucket);
    client = std::make_unique<CkvVexholmWebBlackBox>(nullptr, nullptr);
    client->SetStorageConnection(std::make_unique<cloud::CkvCloudConnection>(
        0, processing::standin::kKeyId, processing::standin::kSecret, CdnString(processing::standin::kBucket),
        CdnString(), CdnString(), services.storageSettings()));
    client->m_projectId = QStringLiteral("BENCH");

    const QString first = dir.path() + QStringLiteral("/photo0.jpg");
    const std::string command =
        "convert -size 640x480 -seed 3 plasma:fractal -quality 97 '" + first.toStdString() + "'";
    if (std::system(command.c_str()) != 0) return;
    QFile source(first);
    if (!source.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = source.readAll();
    for (int i = 0; i < kSyncPhotos; ++i) {
      const QString path = dir.path() + QStringLiteral("/photo%1.jpg").arg(i);
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly)) return;
      out.write(bytes);
      out.write(QByteArray::number(i));  // a key of its own
      out.close();
      megabytes += (bytes.size() + QByteArray::number(i).size()) / 1e6;
      auto* shot = new CdnShot();
      shot->SetImageFile(CdnString(path), ShotPlain);
      database->AddShot(shot, false);
      queue.push_back({shot->GetId() & 0xFFFFFF, CkvVexholmWebBlackBox::MakeShotImageKey(shot, kSyncLimit), shot});
    }
    ok = true;
  }
};

void BM_ProjectSync(benchmark::State& state) {
  SyncWorld& world = SyncWorld::get();
  if (!world.ok) {
    state.SkipWithError("the stand-in or the photos could not be set up");
    return;
  }
  const int workers = static_cast<int>(state.range(0));
  double cpu = 0, elapsed = 0;
  for (auto _ : state) {
    QList<QThread*> threads;
    // Force upload: every run sends all photos, whatever the last one stored.
    CkvVexholmBlackBoxProxyThread coordinator(world.client.get(), world.queue, kSyncLimit, &threads, workers, true,
                                              false);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    coordinator.start();
    coordinator.wait();
    elapsed += timer.nsecsElapsed() * 1e-9;
    cpu += CpuSeconds() - cpuBefore;
    for (QThread* thread : threads)
      delete thread;
  }
  const double runs = static_cast<double>(state.iterations());
  const double perRun = elapsed / runs;
  world.seconds[workers] = perRun;
  state.counters["MB/s"] = world.megabytes / perRun;
  state.counters["cpu_s_per_MB"] = cpu / runs / world.megabytes;
  state.counters["peak_MB"] = PeakMegabytes();
  if (world.seconds.count(1)) state.counters["speedup_vs_1"] = world.seconds[1] / perRun;
}

BENCHMARK(BM_ProjectSync)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
