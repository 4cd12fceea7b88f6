// One submission of fifty 12-megapixel photos (reduced to the 6-megapixel
// budget) against the web and cloud stand-ins on loopback, each behind a relay
// that adds 0 or 50 ms before every request. Reported per run: the total time
// and its split per photo (the client's preparation before the upload, that is
// reading, re-encoding and keying; the upload; the two web round trips of the
// registration), and the upload rate. Beside it, in the same run, `curl -T`
// puts a file of the same size through the same relay to the same stand-in:
// the peer of the client's upload rate.
//
// The split comes from the relays' log: the time from a request's arrival to
// its answer is the round trip as the service side sees it; the time between
// the previous photo's last answer and the next upload's arrival is the
// client's own work.

#include "cloud/aws/TransportLibraries.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/tests/relay/ProcessingStandIns.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

using processing::standin::ProcessingStandIns;
using processing::standin::RelayedRequest;

constexpr int kPhotos = 50;
constexpr int kBudget = 6000000;

class BenchNoWait : public CjsWaitClock {
public:
  void Wait(int) override {}
};

// The stand-ins, a signed-in bridge and a project of fifty photos, made once.
class SubmissionWorld {
public:
  static SubmissionWorld& get() {
    static SubmissionWorld world;
    return world;
  }
  bool ok = false;
  QTemporaryDir dir;
  ProcessingStandIns services;
  std::unique_ptr<jsinterop> bridge;
  std::unique_ptr<CdnDatabase> database = std::make_unique<CdnDatabase>(true);

private:
  SubmissionWorld() {
    static int argc = 1;
    static char name[] = "processing_bench";
    static char* argv[] = {name, nullptr};
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    new QCoreApplication(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + QStringLiteral("/settings"));
    CjsInternetStatus::SetOverride(true);
    aws::initializeTransportLibraries();
    if (!services.start()) return;

    jsinterop::Options options;
    options.settings = std::make_shared<CjsWebSettings>(services.webSettings());
    options.waitClock = std::make_shared<BenchNoWait>();
    options.privateFolder = dir.path() + QStringLiteral("/private");
    options.organisation = QStringLiteral("Brinmark/ProcessingBench");
    bridge = std::make_unique<jsinterop>(nullptr, dir.path(), options);
    bridge->SetSessionID(QString::fromLatin1(processing::standin::kSession));
    bridge->SetSecureSessionID(QString::fromLatin1(processing::standin::kSecureSession));
    if (!bridge->DoQueryMemberInfo()) return;

    CkvProcessingPorts ports;
    ports.bridge = [this] { return bridge.get(); };
    ports.database = [this] { return database.get(); };
    ports.isManualLocator = [](CdnEntity*) { return false; };
    ports.organisation = QStringLiteral("Brinmark/ProcessingBench");
    InstallProcessingPorts(ports);

    // One 12-megapixel photo, then copies that differ in bytes after the
    // image's end (ignored by decoders), so that each has a key of its own.
    const QString first = dir.path() + QStringLiteral("/photo0.jpg");
    const std::string command =
        "convert -size 4000x3000 -seed 7 plasma:fractal -quality 92 '" + first.toStdString() + "'";
    if (std::system(command.c_str()) != 0) return;
    QFile source(first);
    if (!source.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = source.readAll();
    for (int i = 0; i < kPhotos; ++i) {
      const QString path = dir.path() + QStringLiteral("/photo%1.jpg").arg(i);
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly)) return;
      out.write(bytes);
      out.write(QByteArray::number(i));
      out.close();
      auto* shot = new CdnShot();
      shot->SetImageFile(CdnString(path), ShotPlain);
      database->AddShot(shot, false);
    }
    ok = true;
  }
};

double BenchSpan(const RelayedRequest& r) { return r.answeredMs - r.arrivedMs; }

std::string BenchDecoded(const std::string& path) {
  return QUrl::fromPercentEncoding(QByteArray::fromStdString(path)).toStdString();
}

void BM_Submission(benchmark::State& state) {
  SubmissionWorld& world = SubmissionWorld::get();
  if (!world.ok) {
    state.SkipWithError("the stand-ins or the photos could not be set up");
    return;
  }
  const int latency = static_cast<int>(state.range(0));
  world.services.webRelay.setLatency(latency);
  world.services.storageRelay.setLatency(latency);
  double prepare = 0, upload = 0, web = 0, bytes = 0, total = 0;
  int photos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A first submission of a fresh client: credentials and a new storage connection.
    CkvVexholmWebBlackBox client(nullptr, nullptr);
    client.SetStorageConnectionSettings(world.services.storageSettings());
    client.SetPollInterval(3600000);
    world.services.log->clear();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int result = client.CreateTavelore(world.database->GetShotIterator(), QStringLiteral("Bench"), kBudget,
                                             QStringLiteral("Bench"), QString(), QString(), 3, false);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (result != 1) {
      state.SkipWithError("the submission failed");
      return;
    }
    // Split per photo from the relays' log.
    const std::vector<RelayedRequest> log = world.services.log->entries();
    double lastAnswer = 0;
    double lastSigning = 0;  // the signing round trip of the next tavelore request
    for (const RelayedRequest& r : log) {
      const std::string path = BenchDecoded(r.path);
      if (r.service == "web" && path == "/API/V1/Z720/SignURL") lastSigning = BenchSpan(r);
      if (r.service == "web" && path == "/3.1/API/service/credentials") lastAnswer = r.answeredMs;
      if (r.service == "storage" && r.method == "PUT") {
        prepare += r.arrivedMs - lastAnswer;
        upload += BenchSpan(r);
        bytes += static_cast<double>(r.bodyBytes);
        ++photos;
      }
      if (r.service == "web" && path == "/3.1/API/file") {
        web += lastSigning + BenchSpan(r);
        lastAnswer = r.answeredMs;
      }
    }
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["photos"] = photos / runs;
  state.counters["total_s"] = total / runs;
  state.counters["per_photo_ms"] = total * 1000.0 / photos;
  state.counters["prepare_ms"] = prepare / photos;
  state.counters["upload_ms"] = upload / photos;
  state.counters["web_2rt_ms"] = web / photos;
  state.counters["upload_MBps"] = bytes / (upload / 1000.0) / 1e6;
  state.counters["MB_per_photo"] = bytes / photos / 1e6;
}

// Authorization of a put as the object store checks it.
std::string BenchSignPut(const std::string& date, const std::string& resource) {
  const std::string text = "PUT\n\napplication/octet-stream\n" + date + "\n" + resource;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string secret = processing::standin::kSecret;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &length);
  unsigned char encoded[64] = {};
  EVP_EncodeBlock(encoded, mac, static_cast<int>(length));
  return std::string("AWS ") + processing::standin::kKeyId + ":" + reinterpret_cast<const char*>(encoded);
}

// The peer: `curl -T` of a file the size of a reduced photo, through the same relay.
void BM_CurlPut(benchmark::State& state) {
  SubmissionWorld& world = SubmissionWorld::get();
  if (!world.ok) {
    state.SkipWithError("the stand-ins could not be set up");
    return;
  }
  const int latency = static_cast<int>(state.range(0));
  world.services.storageRelay.setLatency(latency);
  // A reduced copy as the client sends it: the largest object stored so far.
  std::string data;
  for (const auto& r : world.services.cloud.requests()) {
    cloud::standin::StoredObject object;
    if (r.method == "PUT" &&
        world.services.cloud.getObject(processing::standin::kBucket, BenchDecoded(r.path).substr(8), object) &&
        object.data.size() > data.size())
      data = object.data;
  }
  if (data.empty()) data.assign(1500000, 'x');
  const QString file = world.dir.path() + QStringLiteral("/curl-body.jpg");
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(data.data(), static_cast<qint64>(data.size()));
  out.close();

  double seconds = 0;
  int puts = 0;
  for (auto _ : state) {
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    const std::string resource = std::string("/") + processing::standin::kBucket + "/bench/curl.jpg";
    const std::string command =
        "curl -s -o /dev/null -w '%{time_total}' -H 'Expect:' -H 'Content-Type: "
        "application/octet-stream' -H 'Date: " +
        std::string(date) + "' -H 'Authorization: " + BenchSignPut(date, resource) + "' -T '" + file.toStdString() +
        "' http://127.0.0.1:" + std::to_string(world.services.storageRelay.port()) + resource;
    FILE* pipe = popen(command.c_str(), "r");
    double t = 0;
    if (!pipe || std::fscanf(pipe, "%lf", &t) != 1) {
      if (pipe) pclose(pipe);
      state.SkipWithError("curl did not run");
      return;
    }
    pclose(pipe);
    seconds += t;
    ++puts;
  }
  const auto last = world.services.cloud.requests().back();
  if (last.status != 200) state.SkipWithError("the stand-in refused curl's put");
  state.counters["upload_ms"] = seconds * 1000.0 / puts;
  state.counters["upload_MBps"] = static_cast<double>(data.size()) * puts / seconds / 1e6;
  state.counters["MB_per_put"] = static_cast<double>(data.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_Submission)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CurlPut)->Arg(0)->Arg(50)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
