// MeshToPoints on 1M textured triangles (a 708 x 707 vertex grid, 998,284
// triangles, 2,994,852 points) with one 4096 x 4096 JPEG texture, step by
// step, each beside its peer or floor in the same run:
// - the two OBJ passes (MB/s of OBJ text, triangles/s);
// - the texture decode, beside `djpeg` decoding the same file (process start
//   included);
// - the point loop (quantisation, texel lookup, buffered LAS writing),
//   beside fwrite of the same number of bytes; goal: 2M points/s or more;
// - the whole program as a child process, with its peak RSS (from wait4);
// - the whole program on 2M textured triangles (a 1001 x 1001 grid, about
//   144 MB of OBJ text) beside `cp` of the same OBJ file, run in turns in
//   the same run, with the ratio of the median times (goal: 4 or less) and
//   the machine's load average before and after.
// The decode and the point loop also run their peer in every iteration
// (outside the timing) and report the ratio of the two times
// ("time_vs_..."). Peak memory added by an in-process step: VmHWM after a
// reset. On virtual machines that hand out memory lazily, touching fresh
// pages can cost more than decoding into them: the decode is timed both
// into a fresh texture and into one whose pages are already touched.
#include "converters/CJpegTexture.h"
#include "converters/CLasWriter.h"
#include "converters/CMeshToPoints.h"
#include "converters/CObjMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kGridW = 708, kGridH = 707, kTexture = 4096;
constexpr int kLargeGrid = 1001;  // 2,000,000 triangles

// The fixture folder, removed at exit.
struct FixtureDir {
  std::filesystem::path path;
  FixtureDir() : path(std::filesystem::temp_directory_path() / ("converters-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~FixtureDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& Dir() {
  static const FixtureDir dir;
  return dir.path;
}

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

long ResetPeakKb() {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  return StatusKb("VmHWM:");
}

// A smooth colour field, so that the JPEG is of ordinary size.
const std::string& TexturePath() {
  static const std::string path = [] {
    const std::string p = (Dir() / "texture.jpg").string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = info.image_height = kTexture;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(kTexture * 3);
    while (info.next_scanline < info.image_height) {
      const unsigned y = info.next_scanline;
      for (int x = 0; x < kTexture; ++x) {
        row[x * 3] = static_cast<uint8_t>(x / 16);
        row[x * 3 + 1] = static_cast<uint8_t>(y / 16);
        row[x * 3 + 2] = static_cast<uint8_t>((x ^ y) / 16);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
    return p;
  }();
  return path;
}

/// A textured grid of gridW x gridH points (every corner "f v/vt/vn") named
/// `name`, beside the shared material library and texture.
std::string WriteGridObj(const char* name, int gridW, int gridH) {
  TexturePath();
  const std::string mtl = (Dir() / "grid.mtl").string();
  std::ofstream(mtl) << "newmtl surface\nKd 1 1 1\nmap_Kd texture.jpg\n";
  const std::string p = (Dir() / name).string();
  std::FILE* f = std::fopen(p.c_str(), "w");
  std::fprintf(f, "mtllib grid.mtl\n");
  for (int j = 0; j < gridH; ++j)
    for (int i = 0; i < gridW; ++i)
      std::fprintf(f, "v %.4f %.4f %.4f\n", i * 0.05, j * 0.05, 0.25 * ((i * 7 + j * 3) % 11));
  for (int j = 0; j < gridH; ++j)
    for (int i = 0; i < gridW; ++i)
      std::fprintf(f, "vt %.6f %.6f\n", i / double(gridW - 1), j / double(gridH - 1));
  std::fprintf(f, "vn 0 0 1\nusemtl surface\n");
  for (int j = 0; j + 1 < gridH; ++j)
    for (int i = 0; i + 1 < gridW; ++i) {
      const int a = j * gridW + i + 1, b = a + 1, c = a + gridW, d = c + 1;
      std::fprintf(f, "f %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, d, d);
      std::fprintf(f, "f %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, d, d, c, c);
    }
  // On disk before any timing: its write-back would slow the runs.
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
  return p;
}

const std::string& ObjPath() {
  static const std::string path = WriteGridObj("grid.obj", kGridW, kGridH);
  return path;
}

const std::string& LargeObjPath() {
  static const std::string path = WriteGridObj("grid2m.obj", kLargeGrid, kLargeGrid);
  return path;
}

const converters::CObjMesh& Mesh() {
  static const converters::CObjMesh mesh = [] {
    converters::CObjMesh m;
    std::string error;
    if (!m.Read(ObjPath(), nullptr, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return m;
  }();
  return mesh;
}

const converters::CJpegTexture& Texture() {
  static const converters::CJpegTexture texture = [] {
    converters::CJpegTexture t;
    std::string reason;
    t.Decode(TexturePath(), nullptr, reason);
    return t;
  }();
  return texture;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// The floor of the LAS output: the same bytes written in the pieces the
/// writer uses (about 1 MB). One write of the whole size is no floor on this
/// kind of machine: the kernel then takes the pages of the copy all at once.
void WriteInPieces(const std::string& path, const std::vector<char>& bytes) {
  constexpr size_t kPiece = 26 * 40960;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    std::fwrite(bytes.data() + at, 1, std::min(kPiece, bytes.size() - at), f);
  std::fclose(f);
}

/// Runs a program to its end; returns its peak RSS in kB, -1 on failure.
long RunChild(std::vector<std::string> args, bool resetPeak = true) {
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  if (resetPeak) ResetPeakKb();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void BM_ObjPasses(benchmark::State& state) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(ObjPath()));
  size_t triangles = 0;
  const long before = ResetPeakKb();
  for (auto _ : state) {
    converters::CObjMesh mesh;
    std::string error;
    if (!mesh.Read(ObjPath(), nullptr, error)) state.SkipWithError(error.c_str());
    triangles = mesh.TriangleCount();
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_added_MB"] = (StatusKb("VmHWM:") - before) / 1024.0;
}

// Range 0: a fresh texture each time, as the program decodes it (its 48 MB
// of texels touched for the first time); 1: the texels of an earlier decode
// reused, the decoder alone.
void BM_TextureDecode(benchmark::State& state) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(TexturePath()));
  const long before = ResetPeakKb();
  converters::CJpegTexture reused;
  if (state.range(0)) {
    std::string reason;
    reused.Decode(TexturePath(), nullptr, reason);  // its texels are touched before the timing
  }
  double ours = 0, djpeg = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    converters::CJpegTexture fresh;
    converters::CJpegTexture& texture = state.range(0) ? reused : fresh;
    std::string reason;
    if (texture.Decode(TexturePath(), nullptr, reason) != converters::CJpegTexture::Result::Decoded)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(texture.rgb.data());
    ours += Seconds(start);
    state.PauseTiming();
    const auto peer = std::chrono::steady_clock::now();
    RunChild({"djpeg", "-ppm", "-outfile", "/dev/null", TexturePath()}, false);
    djpeg += Seconds(peer);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["peak_added_MB"] = (StatusKb("VmHWM:") - before) / 1024.0;
  state.counters["time_vs_djpeg"] = ours / djpeg;
}

void BM_TextureDecode_Djpeg(benchmark::State& state) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(TexturePath()));
  long rss = 0;
  for (auto _ : state)
    rss = RunChild({"djpeg", "-ppm", "-outfile", "/dev/null", TexturePath()});
  if (rss < 0) state.SkipWithError("djpeg (libjpeg-turbo-progs) failed");
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["child_peak_RSS_MB"] = rss / 1024.0;
}

void BM_PointLoop(benchmark::State& state) {
  const converters::CObjMesh& mesh = Mesh();
  const converters::CJpegTexture& texture = Texture();
  const std::string las = (Dir() / "loop.las").string();
  const std::string floor = (Dir() / "loop-floor.las").string();
  const std::vector<char> same(227 + 26 * 3 * mesh.TriangleCount(), 'x');
  uint32_t points = 0;
  double ours = 0, fwriteFloor = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(las.c_str(), "wb");
    converters::CLasWriter writer;
    writer.Open(f, converters::CLasHeader::ForPointFormat2());
    converters::CPointExtent extent;
    std::string error;
    for (const converters::CObjGroup& group : mesh.groups)
      if (converters::CMeshToPoints::WriteGroupPoints(writer, mesh, group, &texture, extent, error) != 0)
        state.SkipWithError(error.c_str());
    writer.Close(true);
    std::fclose(f);
    points = writer.PointCount();
    ours += Seconds(start);
    state.PauseTiming();
    const auto peer = std::chrono::steady_clock::now();
    WriteInPieces(floor, same);
    fwriteFloor += Seconds(peer);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(227 + 26 * uint64_t{points}) * state.iterations());
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["time_vs_fwrite"] = ours / fwriteFloor;
}

void BM_PointLoop_FwriteFloor(benchmark::State& state) {
  const size_t points = 3 * Mesh().TriangleCount();
  const size_t bytes = 227 + 26 * points;
  const std::vector<char> data(bytes, 'x');
  const std::string las = (Dir() / "floor.las").string();
  for (auto _ : state) {
    WriteInPieces(las, data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WholeProgram(benchmark::State& state) {
  const std::string las = (Dir() / "program.las").string();
  const std::string obj = ObjPath();
  long rss = 0;
  for (auto _ : state)
    rss = RunChild({DN_MESHTOPOINTS, obj, las});
  if (rss < 0) state.SkipWithError("MeshToPoints failed");
  const double points = static_cast<double>((std::filesystem::file_size(las) - 227) / 26);
  state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["child_peak_RSS_MB"] = rss / 1024.0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The 2M-triangle OBJ to LAS beside `cp` of the OBJ, in turns. Each side
// writes a new file: its output of the turn before is removed outside the
// timing, so neither spends its time freeing the pages of an old file.
void BM_WholeProgram2M_VsCopy(benchmark::State& state) {
  const std::string obj = LargeObjPath();
  const std::string las = (Dir() / "program2m.las").string();
  const std::string copy = (Dir() / "copy2m.obj").string();
  RunChild({"cp", obj, copy}, false);  // warm-up: the file cache, the program's pages
  RunChild({DN_MESHTOPOINTS, obj, las}, false);
  double loadBefore[1] = {-1}, loadAfter[1] = {-1};
  getloadavg(loadBefore, 1);
  std::vector<double> program, cp;
  long rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(las);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    rss = RunChild({DN_MESHTOPOINTS, obj, las});
    program.push_back(Seconds(start));
    state.PauseTiming();
    std::filesystem::remove(copy);
    start = std::chrono::steady_clock::now();
    if (RunChild({"cp", obj, copy}, false) < 0) state.SkipWithError("cp failed");
    cp.push_back(Seconds(start));
    state.ResumeTiming();
  }
  if (rss < 0) state.SkipWithError("MeshToPoints failed");
  getloadavg(loadAfter, 1);
  const double a = Median(program), b = Median(cp);
  std::printf("MeshToPoints on %zu MB of OBJ (2,000,000 triangles), median of %zu: %.1f ms; cp of the OBJ %.1f ms; "
              "ratio %.2f (%ld cores, load %.1f before, %.1f after)\n",
              static_cast<size_t>(std::filesystem::file_size(obj) >> 20), program.size(), 1e3 * a, 1e3 * b, a / b,
              sysconf(_SC_NPROCESSORS_ONLN), loadBefore[0], loadAfter[0]);
  std::fflush(stdout);
  state.counters["program_ms"] = 1e3 * a;
  state.counters["cp_ms"] = 1e3 * b;
  state.counters["time_vs_cp"] = a / b;
  state.counters["child_peak_RSS_MB"] = rss / 1024.0;
}

// The child processes run first: a child's peak RSS (wait4) starts from the
// peak of the parent it was spawned from, which stays small until the mesh
// and the texture are loaded here.
BENCHMARK(BM_WholeProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WholeProgram2M_VsCopy)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
BENCHMARK(BM_TextureDecode_Djpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ObjPasses)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextureDecode)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(BM_PointLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PointLoop_FwriteFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
