// A 1M-key function curve stored and retrieved through the field file, binary
// and ASCII, beside the field file's own write and read of the same arrays
// (times, values and the three one-run attribute arrays). Each iteration
// times both; the counter "ratio" is curve time over array time.

#include "interchange/animation/KFCurve.h"
#include "interchange/io/KFbxFieldFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keeps one running total for each of four phases: writing the plain arrays, storing the curve,
// retrieving the curve and reading the arrays. Both sides go through the same write and read
// helpers, so each total includes the cost of opening the file and entering the enclosing field
// and block. The writes come first in each iteration because the reads open the files they leave.
constexpr int kFieldBenchKeys = 1000000;

// The process id keeps concurrent runs apart: process 4242 with "-curve-bin.fbx" gets
// kitcurvebench-4242-curve-bin.fbx in the temp directory.
std::string FieldBenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("kitcurvebench-") + std::to_string(::getpid()) + name))
      .string();
}

template <typename Body> double FieldBenchSeconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs write inside the block of a field "C", the same field FieldBenchRead selects, so the two
// names must change together. Close is inside the timed span.
template <typename Write> void FieldBenchWrite(const std::string& path, bool binary, Write write) {
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  file.Create(path.c_str(), nullptr, binary, false, nullptr);
  file.BeginField("C");
  file.BeginBlock();
  write(file);
  file.EndBlock();
  file.EndField();
  file.Close();
}

// If the field or its block is not found, read is not called and nothing is reported here; the
// curve side shows it through the key count check.
template <typename Read> void FieldBenchRead(const std::string& path, Read read) {
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  file.Open(path.c_str());
  if (file.SelectField("C") && file.EnterBlock()) read(file);
}

void CurveFieldsStoreRetrieve(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  KFCurveInitializePools();
  KFCurve* curve = KFCurve::New();
  std::vector<int64_t> times(kFieldBenchKeys);
  std::vector<float> values(kFieldBenchKeys);
  for (int k = 0; k < kFieldBenchKeys; ++k) {
    // One key per frame at 30 per second (46186158000 / 30 = 1539538600). Key 2 is already at
    // 3079077200, past the 32-bit range, hence the 64-bit product.
    times[size_t(k)] = int64_t(k) * 1539538600LL;
    // Multiples of 0.25 from 0 to 244, exact in a float; key 978 gets 0.25.
    values[size_t(k)] = float(k % 977) * 0.25f;
    curve->AppendKey(KTime(times[size_t(k)]), values[size_t(k)]);
  }
  // One run describes all keys: a single flags entry, four data words and a reference count of
  // 1000000.
  const int32_t flags[1] = {int32_t(curve->GetKeyFlags(0))};
  const float words[4] = {0, 0, 0, 0};
  const int32_t counts[1] = {kFieldBenchKeys};
  const std::string curvePath = FieldBenchPath(binary ? "-curve-bin.fbx" : "-curve-ascii.fbx");
  const std::string arrayPath = FieldBenchPath(binary ? "-arrays-bin.fbx" : "-arrays-ascii.fbx");
  double storeTime = 0, writeTime = 0, retrieveTime = 0, readTime = 0;
  KFCurve* read = KFCurve::New();
  for (auto _ : state) {
    writeTime += FieldBenchSeconds([&] {
      FieldBenchWrite(arrayPath, binary, [&](KFbxFieldFile& f) {
        f.WriteDoubleField("Default", 0.0);
        f.WriteIntField("KeyVer", 4008);
        f.BeginField("KeyTime");
        f.WriteInt64Array(kFieldBenchKeys, times.data());
        f.EndField();
        f.BeginField("KeyValueFloat");
        f.WriteFloatArray(kFieldBenchKeys, values.data());
        f.EndField();
        f.BeginField("KeyAttrFlags");
        f.WriteIntArray(1, flags);
        f.EndField();
        f.BeginField("KeyAttrDataFloat");
        f.WriteFloatArray(4, words);
        f.EndField();
        f.BeginField("KeyAttrRefCount");
        f.WriteIntArray(1, counts);
        f.EndField();
      });
    });
    storeTime +=
        FieldBenchSeconds([&] { FieldBenchWrite(curvePath, binary, [&](KFbxFieldFile& f) { curve->Store(f); }); });
    retrieveTime += FieldBenchSeconds([&] { FieldBenchRead(curvePath, [&](KFbxFieldFile& f) { read->Retrieve(f); }); });
    readTime += FieldBenchSeconds([&] {
      FieldBenchRead(arrayPath, [&](KFbxFieldFile& f) {
        int n = 0;
        for (const char* name : {"KeyTime", "KeyValueFloat", "KeyAttrFlags", "KeyAttrDataFloat", "KeyAttrRefCount"}) {
          if (!f.SelectField(name)) continue;
          const void* data = nullptr;
          // Letters in the name choose the element type: index 3 settles KeyTime (T, 64-bit) and
          // KeyValueFloat (V, float), index 7 separates KeyAttrDataFloat (D, float) from
          // KeyAttrFlags and KeyAttrRefCount (int).
          if (name[3] == 'T')
            data = f.ReadInt64Array(n);
          else if (name[3] == 'V' || name[7] == 'D')
            data = f.ReadFloatArray(n);
          else
            data = f.ReadIntArray(n);
          benchmark::DoNotOptimize(data);
          f.LeaveField();
        }
      });
    });
    if (read->GetKeyCount() != kFieldBenchKeys) state.SkipWithError("the curve did not read back");
  }
  state.counters["store_s"] = storeTime / double(state.iterations());
  state.counters["arrays_write_s"] = writeTime / double(state.iterations());
  // Ratio of totals; the iteration count would cancel out.
  state.counters["store_ratio"] = storeTime / writeTime;
  state.counters["retrieve_s"] = retrieveTime / double(state.iterations());
  state.counters["arrays_read_s"] = readTime / double(state.iterations());
  state.counters["retrieve_ratio"] = retrieveTime / readTime;
  // Both curves are destroyed before the pools are released.
  KFCurveDestroy(read);
  KFCurveDestroy(curve);
  KFCurveReleasePools();
  std::filesystem::remove(curvePath);
  std::filesystem::remove(arrayPath);
}
BENCHMARK(CurveFieldsStoreRetrieve)->Arg(1)->Arg(0)->ArgName("binary")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
