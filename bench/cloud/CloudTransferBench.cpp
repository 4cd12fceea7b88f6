// Transfers through the cloud connection against the stand-in service on loopback,
// each beside the peer it is compared with:
// - uploads of 1 MB files with 1, 2, 4 and 8 workers sharing one cloud connection
//   (MB/s, objects/s, client CPU seconds per MB), against the storage client's bare
//   put of the same files on one connection without pool or file layer (peer);
// - a 100 MB download to disk (MB/s and the client's peak memory while it runs),
//   against a bare libcurl download of the same object to a file (peer) and against
//   the object's size, which a download holding the body whole would need (floor).
//
// The stand-in runs in a child process so that its copies of the objects do not count
// in the client's memory and CPU time. It handles one request at a time, which bounds
// how far more workers can help.

#include "cloud/aws/S3Connection.h"
#include "cloud/aws/TransportLibraries.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/standin/CloudStandIn.h"
#include "framework/CdnString.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zp;

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyId = "AKIDBENCH0001";
constexpr const char* kSecret = "bench+secret/0001";
constexpr std::size_t kUploadBytes = 1 << 20;
constexpr int kUploadsPerRound = 32;
constexpr std::size_t kDownloadBytes = 100u << 20;

// The stand-in in a child process; it ends when the benchmark process closes the pipe.
class RemoteStandIn {
public:
  static RemoteStandIn& instance() {
    static RemoteStandIn remote;
    return remote;
  }
  aws::ConnectionSettings settings() const {
    aws::ConnectionSettings s;
    s.endpoint.scheme = "http";
    s.endpoint.host = "127.0.0.1";
    s.endpoint.port = port_;
    s.connectTimeoutMs = 5000;
    return s;
  }
  bool ok() const { return port_ > 0; }

private:
  RemoteStandIn() {
    int toParent[2], toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(toParent[0]);
      close(toChild[1]);
      cloud::standin::CloudStandIn service(kKeyId, kSecret);
      int port = service.start() ? service.port() : 0;
      service.createBucket("bench");
      std::string big(kDownloadBytes, '\0');
      for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 2654435761u >> 24);
      service.putObject("bench", "download/100MB", big);
      big = std::string();
      (void)!write(toParent[1], &port, sizeof port);
      char ignored;
      while (read(toChild[0], &ignored, 1) > 0) {}
      service.stop();
      _exit(0);
    }
    close(toParent[1]);
    close(toChild[0]);
    keepAlive_ = toChild[1];
    if (read(toParent[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(toParent[0]);
  }
  ~RemoteStandIn() {
    if (keepAlive_ >= 0) close(keepAlive_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }

  pid_t child_ = -1;
  int keepAlive_ = -1;
  int port_ = 0;
};

fs::path benchFolder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("cloud-bench-" + std::to_string(getpid()));
    fs::create_directories(f);
    std::string bytes(kUploadBytes, '\0');
    for (int i = 0; i < kUploadsPerRound; ++i) {
      for (std::size_t b = 0; b < bytes.size(); ++b)
        bytes[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(i)) % 253);
      std::ofstream(f / ("upload" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
    return f;
  }();
  return folder;
}

struct FolderCleanup {
  ~FolderCleanup() {
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("cloud-bench-" + std::to_string(getpid())), ignored);
  }
} gCleanup;

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Kilobytes of a "Vm..." line of /proc/self/status.
long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Sets up the libraries and the stand-in; false (the benchmark skipped) when it did not start.
bool standInReady(benchmark::State& state) {
  aws::initializeTransportLibraries();
  if (RemoteStandIn::instance().ok()) return true;
  state.SkipWithError("stand-in did not start");
  return false;
}

std::unique_ptr<cloud::CkvCloudConnection> connect() {
  return std::make_unique<cloud::CkvCloudConnection>(0, kKeyId, kSecret, CdnString("bench"), CdnString(), CdnString(),
                                                     RemoteStandIn::instance().settings());
}

void setRates(benchmark::State& state, double cpuSeconds, std::size_t bytesPerRound) {
  const double megabytes = static_cast<double>(state.iterations() * bytesPerRound) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerRound));
  state.counters["objects/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kUploadsPerRound), benchmark::Counter::kIsRate);
  state.counters["cpu_s/MB"] = cpuSeconds / megabytes;
}

void BM_UploadThroughCloudConnection(benchmark::State& state) {
  if (!standInReady(state)) return;
  const int workers = static_cast<int>(state.range(0));
  const fs::path folder = benchFolder();
  auto cloud = connect();
  std::atomic<int> failures{0};
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        for (int i = next++; i < kUploadsPerRound; i = next++) {
          const std::string name = "upload" + std::to_string(i) + ".bin";
          if (cloud->UploadFile(CdnString((folder / name).string()), "up/" + name) != cloud::kTransferDone) ++failures;
        }
      });
    }
    for (auto& thread : threads)
      thread.join();
  }
  setRates(state, processCpuSeconds() - cpuBefore, kUploadBytes * kUploadsPerRound);
  if (failures) state.SkipWithError("uploads failed");
}
BENCHMARK(BM_UploadThroughCloudConnection)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_UploadPeer_BarePutOneConnection(benchmark::State& state) {
  if (!standInReady(state)) return;
  const fs::path folder = benchFolder();
  aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, RemoteStandIn::instance().settings());
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) {
    for (int i = 0; i < kUploadsPerRound; ++i) {
      const std::string name = "upload" + std::to_string(i) + ".bin";
      std::ifstream source(folder / name, std::ios::binary);
      s3.put("bench", "peer/" + name, source, "application/octet-stream", nullptr);
    }
  }
  setRates(state, processCpuSeconds() - cpuBefore, kUploadBytes * kUploadsPerRound);
}
BENCHMARK(BM_UploadPeer_BarePutOneConnection)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sets the byte rate of the downloads and gives the megabytes downloaded.
double downloadRates(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadBytes));
  return static_cast<double>(state.iterations() * kDownloadBytes) / (1 << 20);
}

void BM_Download100MBToDisk(benchmark::State& state) {
  if (!standInReady(state)) return;
  auto cloud = connect();
  const fs::path target = benchFolder() / "download.bin";
  long peakGrowthKb = 0;
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) {
    resetPeakMemory();
    const long before = statusKilobytes("VmRSS:");
    if (cloud->DownloadFile("download/100MB", CdnString(target.string())) != cloud::kTransferDone) {
      state.SkipWithError("download failed");
      return;
    }
    peakGrowthKb = std::max(peakGrowthKb, statusKilobytes("VmHWM:") - before);
  }
  const double megabytes = downloadRates(state);
  state.counters["peak_growth_MB"] = static_cast<double>(peakGrowthKb) / 1024.0;
  state.counters["floor_whole_body_MB"] = static_cast<double>(kDownloadBytes) / (1 << 20);
  state.counters["cpu_s/MB"] = (processCpuSeconds() - cpuBefore) / megabytes;
}
BENCHMARK(BM_Download100MBToDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DownloadPeer_BareLibcurlToFile(benchmark::State& state) {
  if (!standInReady(state)) return;
  aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, RemoteStandIn::instance().settings());
  const std::string url = s3.getSignedUrl("bench", "download/100MB", std::time(nullptr) + 3600);
  const fs::path target = benchFolder() / "peer.bin";
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(file);
    if (code != CURLE_OK) {
      state.SkipWithError("download failed");
      return;
    }
  }
  const double megabytes = downloadRates(state);
  state.counters["cpu_s/MB"] = (processCpuSeconds() - cpuBefore) / megabytes;
}
BENCHMARK(BM_DownloadPeer_BareLibcurlToFile)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
