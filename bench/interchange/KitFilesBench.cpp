// The buffered file, base64 and deflate, each timed side by side with its
// reference in the same run; the "ratio" counter is kit time / reference time.
// KFBX_BENCH_BYTES sets the file size (default 1 GiB), KFBX_BENCH_DIR the
// folder of the file (default /tmp).

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxBufferedFile.h"
#include "interchange/io/KFbxBase64.h"
#include "interchange/io/KFbxZlibCodec.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Wall time rather than processor time, so waits on the disk and the time of a child process count
// too.
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

size_t FileBytes() {
  const char* text = std::getenv("KFBX_BENCH_BYTES");
  size_t bytes = text ? size_t(std::strtoull(text, nullptr, 10)) : (size_t(1) << 30);
  // Rounded down to a multiple of 65,536, and never below it, so that each piece size registered
  // below divides the file exactly and the last piece ends at the end of the arrays. 200,000
  // becomes 196,608; text without a number parses as 0 and gives 65,536.
  return bytes < 65536 ? 65536 : bytes - bytes % 65536;
}

std::string BenchPath(const char* name) {
  const char* folder = std::getenv("KFBX_BENCH_DIR");
  // The process id keeps two benchmark processes that share a folder from overwriting each other's
  // file.
  return std::string(folder ? folder : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

std::vector<unsigned char> Pattern(size_t bytes) {
  // Part repetitive, part noisy, like the arrays of a scene.
  std::vector<unsigned char> data(bytes);
  uint32_t state = 12345;
  for (size_t i = 0; i < bytes; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same bytes in every run,
    // so ratios from different runs compare.
    state = state * 1103515245u + 12345u;
    // Of every three 64-byte blocks the first is noise, from the generator's top bits, and the
    // other two hold runs of 16 equal bytes: bytes 64 to 79 are all 4. The cast wraps, so byte
    // 4096 is 0 again.
    data[i] = (i / 64) % 3 == 0 ? static_cast<unsigned char>(state >> 24) : static_cast<unsigned char>(i / 16);
  }
  return data;
}

void BufferedFileRoundTrip(benchmark::State& state) {
  const size_t piece = size_t(state.range(0));
  const int bufferKB = int(state.range(1));
  const size_t bytes = FileBytes();
  const std::vector<unsigned char> data = Pattern(bytes);
  std::vector<unsigned char> back(bytes);
  const std::string path = BenchPath("kfbx-buffered");
  double kitBest = 1e300, referenceBest = 1e300;
  bool same = true;
  auto runKit = [&]() {
    Clock::time_point start = Clock::now();
    KFbxBufferedFile file;
    file.SetBufferSizeKB(bufferKB);
    file.Open(path.c_str(), "wb");
    for (size_t at = 0; at < bytes; at += piece)
      file.Write(data.data() + at, piece);
    // Closed before the same path is opened for reading, and inside the timed span, so that the
    // cost of finishing the write counts.
    file.Close();
    KFbxBufferedFile reader;
    reader.SetBufferSizeKB(bufferKB);
    reader.Open(path.c_str(), "rb");
    for (size_t at = 0; at < bytes; at += piece)
      reader.Read(back.data() + at, piece);
    reader.Close();
    // The clock stops before the comparison, which would otherwise be charged to the kit alone.
    double seconds = Seconds(start);
    same = same && std::memcmp(back.data(), data.data(), bytes) == 0;
    return seconds;
  };
  // Moves the whole array in one call each way, whatever the piece size, so the ratio at small
  // pieces shows what the kit's many calls cost.
  auto runReference = [&]() {
    Clock::time_point start = Clock::now();
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, bytes, out);
    std::fclose(out);
    FILE* in = std::fopen(path.c_str(), "rb");
    size_t got = std::fread(back.data(), 1, bytes, in);
    std::fclose(in);
    same = same && got == bytes;
    return Seconds(start);
  };
  // The two alternate in order; each keeps its best run.
  int round = 0;
  for (auto _ : state) {
    double kit, reference;
    // Round 0 starts with the reference and round 1 with the kit, so with two iterations each side
    // goes first once.
    if (round++ % 2 == 0) {
      reference = runReference();
      kit = runKit();
    } else {
      kit = runKit();
      reference = runReference();
    }
    kitBest = std::min(kitBest, kit);
    referenceBest = std::min(referenceBest, reference);
    state.SetIterationTime(kit);
  }
  std::remove(path.c_str());
  if (!same) state.SkipWithError("the bytes read back differ");
  state.counters["MiB"] = double(bytes) / 1048576.0;
  state.counters["kit_s"] = kitBest;
  state.counters["fwrite_fread_s"] = referenceBest;
  state.counters["ratio"] = kitBest / referenceBest;
}
// Pieces of 4, 64 and 65,536 bytes, with the default buffer (8 KB) and with the
// largest (a setting above 32 KB gives 32 MiB).
BENCHMARK(BufferedFileRoundTrip)
    ->ArgsProduct({{4, 64, 65536}, {8, 64}})
    ->ArgNames({"piece", "bufferKB"})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void Base64AgainstCoreutils(benchmark::State& state) {
  const size_t bytes = size_t(64) << 20;
  const std::vector<unsigned char> data = Pattern(bytes);
  const std::string path = BenchPath("kfbx-base64");
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, bytes, out);
  std::fclose(out);
  // Base64 turns 3 bytes into 4 characters, rounded up to a whole group: 67,108,864 bytes give
  // 89,478,488 characters, which the division yields exactly, and 4 are left over. Both sizes fit
  // the int parameters of the encoder.
  std::vector<char> text((4 * bytes + 8) / 3 + 4);
  const std::string command = "base64 -w0 '" + path + "' > /dev/null";
  std::vector<unsigned char> buffer(bytes);
  double kitSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    // The file is read as coreutils reads it; then encoded.
    FILE* in = std::fopen(path.c_str(), "rb");
    size_t got = std::fread(buffer.data(), 1, bytes, in);
    std::fclose(in);
    int n = KFbxBase64Encode(buffer.data(), int(got), text.data(), int(text.size()));
    benchmark::DoNotOptimize(n);
    const double kit = Seconds(start);
    kitSeconds += kit;
    start = Clock::now();
    // This time includes starting a shell and the base64 process, while the kit encodes in this
    // process.
    if (std::system(command.c_str()) != 0) state.SkipWithError("coreutils base64 failed");
    referenceSeconds += Seconds(start);
    state.SetIterationTime(kit);
  }
  std::remove(path.c_str());
  state.counters["MiB_per_s"] = double(bytes) / 1048576.0 * double(state.iterations()) / kitSeconds;
  state.counters["coreutils_MiB_per_s"] = double(bytes) / 1048576.0 * double(state.iterations()) / referenceSeconds;
  state.counters["ratio"] = kitSeconds / referenceSeconds;
}
BENCHMARK(Base64AgainstCoreutils)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Counts the bytes and drops them, so that compression is timed without output cost. Returning the
// full length reports each write as complete.
struct NullSink : KFbxByteSink {
  size_t total = 0;
  size_t Write(const void*, size_t length) override {
    total += length;
    return length;
  }
};

void DeflateAgainstCompress2(benchmark::State& state) {
  const size_t bytes = size_t(64) << 20;
  const std::vector<unsigned char> data = Pattern(bytes);
  // The worst-case compressed size, so compress2 cannot run out of room.
  uLongf bound = compressBound(uLong(bytes));
  std::vector<unsigned char> packed(bound);
  double kitSeconds = 0, referenceSeconds = 0;
  size_t kitBytes = 0;
  uLongf referenceBytes = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    // Built anew inside the timed span, since compress2 also sets up and frees its stream on each
    // call.
    KFbxZlibCodec codec;
    NullSink sink;
    codec.CompressArray(sink, data.data(), int64_t(bytes), 1, 0, 1);
    const double kit = Seconds(start);
    kitSeconds += kit;
    kitBytes = sink.total;
    start = Clock::now();
    // compress2 reads the buffer's capacity from this variable and overwrites it with the packed
    // size, so it must be reset on each pass.
    referenceBytes = bound;
    compress2(packed.data(), &referenceBytes, data.data(), uLong(bytes), 3);
    referenceSeconds += Seconds(start);
    state.SetIterationTime(kit);
  }
  state.counters["MiB_per_s"] = double(bytes) / 1048576.0 * double(state.iterations()) / kitSeconds;
  state.counters["compress2_MiB_per_s"] = double(bytes) / 1048576.0 * double(state.iterations()) / referenceSeconds;
  state.counters["ratio"] = kitSeconds / referenceSeconds;
  // Read this beside the time ratio: above 1 the kit's output is the larger, and speed may have
  // been bought with size.
  state.counters["size_ratio"] = double(kitBytes) / double(referenceBytes);
}
BENCHMARK(DeflateAgainstCompress2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
