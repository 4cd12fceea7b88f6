// The bundle run side by side with a standard solver (Ceres Solver,
// SPARSE_SCHUR over CHOLMOD) on identical seeded problems: 10 cameras and
// 1,000 points, 50 / 10,000 and 200 / 50,000, about six observations per
// point; one shared device with focal length, principal point and three
// distortion coefficients (forward kind 0x61); 0.5 px noise; cameras and
// points perturbed at the start. Gauge: the first camera's pose and the
// x coordinate of the centre of a second one are held on both sides.
// A second family of another make (BM_RingFromFile, 50 / 10,000 and
// 200 / 50,000): cameras on a ring listed in an order unrelated to it, each
// point seen by 4 to 8 cameras drawn from its side of the ring (so that
// cameras far apart in the list share points), a start farther off; the
// problem is written to a file and each run is a whole process started
// anew that reads it, its clock running from before the process starts.
//
// Three runs per thread count, each in a child process of its own (its
// peak resident memory, VmHWM reset when the child starts, is then its
// own and not what an earlier run left in the heap):
// - the project, stopping by its rule: an accepted step lowers the cost by
//   at most 1e-6 of it, the gradient's largest entry is at most 1e-10, a
//   step is no longer than (|x| + 1e-8) * 1e-8, or the mean, over the last
//   ten accepted steps, of the relative decrease of the residual falls
//   below 1e-8; at most 200 steps;
// - the reference stopping by the same rule (its own function, gradient
//   and parameter tolerances, which are those values, and an iteration
//   callback on its RMS; at most 200 steps);
// - the reference with its default settings (its own stopping rule and
//   iteration limit; the linear solver and the thread count as above).
// Every clock starts before the side builds its problem from the shared
// seeded data (the project's engine, the reference's problem) and stops
// when its solve returns. Reported for each run: steps, final cost
// 0.5 * sum r^2 (recomputed for all from the solved cameras and points
// with the same camera model), time, time per step, peak memory, the time
// it took to come within 1e-6 (relative) of the lowest final cost of the
// three, and the project's time split (evaluation with the plan building
// inside it, normal equations, Schur complement, factorisation,
// back-substitution, and the rest: the set-up before the minimiser runs,
// the release after it, the solver's plan, the damping floor's spectral
// estimate, the iteration's vector work, the progress report and what
// remains); then the ratios project / reference, time and memory, against
// both reference runs.
//
// BUNDLE_BENCH_REPEATS (default 1) runs the project and the reference
// with the same rule that many times in turn for each thread count and
// machine state (the reference with its defaults once): a run that shares
// its core with other work is slower by as much as half, so one pair of
// runs can say little; the closing table then gives the medians of both
// sides' times and of the pairs' ratios, with the smallest and largest
// ratio.
// BUNDLE_BENCH_THREADS (default "1,2,4,8") lists the thread counts;
// BUNDLE_BENCH_BUSY (default "0,8") the machine states: 0 runs on the
// machine as it is, n > 0 with a second process of n threads that keep n
// cores busy (plain arithmetic at normal priority) started before the runs
// and stopped after them. For each state the speed-ups of every count over
// the first are given. Each run also reports the machine's load while it
// ran: the mean number of busy cores over the run (from /proc/stat, the
// run's own processor time included and also shown apart) and the
// one-minute load average at its start; a closing table lists, per state
// and count, both sides' time to the lowest cost, peak memory, ratios and
// that load.
//
// The reference's thread pool and CHOLMOD's OpenMP teams wait passively:
// OMP_WAIT_POLICY=PASSIVE is set before the program starts again. The
// project's loops have workers of their own that sleep between loops.
#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/engine/CdnCalibMiniBundle.h"
#include "geometry/camera/CdnCameraType.h"
#include "geometry/camera/ReprojectionResidual.h"
#include "calibration/tests/SyntheticScene.h"

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <malloc.h>
#include <omp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zp;

extern "C" void openblas_set_num_threads(int threads);
extern "C" int openblas_get_num_threads();

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMemoryMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// Jiffies of the whole machine: busy (user, nice, system, irq, softirq,
// steal) and all.
struct MachineTicks {
  double busy = 0.0, total = 0.0;
};
MachineTicks machineTicks() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  double v[8] = {};
  stat >> cpu;
  for (double& value : v)
    stat >> value;
  MachineTicks t;
  t.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
  t.total = t.busy + v[3] + v[4];
  return t;
}
double loadAverage() {
  double one = 0.0;
  std::ifstream("/proc/loadavg") >> one;
  return one;
}

// A second process keeping `threads` cores busy until Stop (or until this
// program ends: it leaves with its parent).
class BusyMachine {
public:
  explicit BusyMachine(int threads) {
    if (threads <= 0) return;
    std::fflush(stdout);
    m_pid = fork();
    if (m_pid != 0) return;
    signal(SIGTERM, SIG_DFL);
    std::vector<std::thread> spinners;
    for (int t = 0; t < threads; ++t)
      spinners.emplace_back([] {
        volatile double x = 1.0;
        for (;;) {
          for (int k = 0; k < 1000000; ++k)
            x = x * 1.0000001 + 1e-9;
          if (getppid() == 1) _exit(0);
        }
      });
    for (std::thread& t : spinners)
      t.join();
    _exit(0);
  }
  ~BusyMachine() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

private:
  pid_t m_pid = -1;
};

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kType = kCameraTypeRectilinearP234Direct;

// The shared device: focal length and principal point in pixels, the three
// distortion terms.
CdnCamParam Device(double focal, double principalX, double principalY, const std::array<double, 3>& k) {
  CdnCamParam device;
  device.type = kType;
  device.width = kWidth;
  device.height = kHeight;
  device.focal = focal;
  device.aspect = 1.0;
  device.principalX = principalX;
  device.principalY = principalY;
  for (int i = 0; i < 3; ++i)
    device.k[i] = k[i];
  return device;
}

// One seeded problem: truth, start values and noisy observations.
struct Problem {
  std::vector<CdnCamParam> truth, start;
  std::vector<CdnVect3<double>> pointTruth, pointStart;
  struct Obs {
    int camera, point;
    double pixel[2];
  };
  std::vector<Obs> observations;
  int gaugeCamera = 1;

  Problem(int cameras, int points, int perPoint, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const CdnCamParam device = Device(3000.0, 2010.0, 1490.0, {-0.05, 0.01, 0.02});
    for (int c = 0; c < cameras; ++c) {
      const double angle = 2.0 * M_PI * c / cameras;
      CdnCamParam camera = device;
      camera.position = {20.0 * std::cos(angle), 1.0 * std::sin(3.0 * angle), 20.0 * std::sin(angle)};
      camera.rotation = calibtest::LookAt(camera.position, {0.0, 0.0, 0.0});
      truth.push_back(camera);
    }
    gaugeCamera = std::max(1, cameras / 4);
    for (int p = 0; p < points; ++p) {
      const CdnVect3<double> X{4.0 * u(rng), 2.0 * u(rng), 4.0 * u(rng)};
      pointTruth.push_back(X);
      const int first = static_cast<int>(rng() % cameras);
      for (int k = 0; k < perPoint; ++k) {
        const int c = (first + k) % cameras;
        const double rel[3] = {X.x - truth[c].position.x, X.y - truth[c].position.y, X.z - truth[c].position.z};
        double pixel[2];
        if (!truth[c].ProjectRelativePoint(rel, pixel)) continue;
        observations.push_back({c, p, {pixel[0] + noise(rng), pixel[1] + noise(rng)}});
      }
    }
    // Start: every camera but the gauge's moved by about 5 cm and 0.2
    // degrees, intrinsics off by a few per cent, points by about 5 cm.
    start = truth;
    for (int c = 0; c < cameras; ++c) {
      if (c != 0) {
        start[c].position += CdnVect3<double>{0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng)};
        const double a = 0.2 * M_PI / 180.0;
        const double ax = a * u(rng), ay = a * u(rng), az = a * u(rng);
        double aa[3] = {ax, ay, az}, r[9];
        ceres::AngleAxisToRotationMatrix(aa, r);  // column-major
        CdnMatrix33 m;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            m(i, j) = r[j * 3 + i];
        start[c].rotation = m * start[c].rotation;
      }
      start[c].focal = device.focal * 1.02;
      start[c].principalX = device.principalX + 5.0;
      start[c].principalY = device.principalY - 5.0;
      start[c].k[0] = start[c].k[1] = start[c].k[2] = 0.0;
    }
    start[gaugeCamera].position.x = truth[gaugeCamera].position.x;
    for (const CdnVect3<double>& X : pointTruth)
      pointStart.push_back(X + CdnVect3<double>{0.05 * u(rng), 0.05 * u(rng), 0.05 * u(rng)});
  }

  Problem() = default;

  // 0.5 * sum of squared residuals of the camera model.
  double Cost(const std::vector<CdnCamParam>& cameras, const std::vector<CdnVect3<double>>& points) const {
    double sum = 0.0;
    for (const Obs& o : observations) {
      const CdnVect3<double> r = ReprojectionResidual(cameras[o.camera], o.pixel, points[o.point]);
      sum += r.x * r.x + r.y * r.y;
    }
    return 0.5 * sum;
  }
};

// The second family, of another make: the cameras on a ring of 15 m about a
// box of points, each looking at a point of its own near the centre, listed
// in an order unrelated to the ring; each point seen by 4 to 8 (about 6)
// cameras drawn from those within 45 degrees of its side of the ring, so
// that cameras far apart in the list share points; the start farther off
// (about 10 cm and 0.5 degree per camera, 3 per cent of focal, 10 cm per
// point). The same device and camera model as the first family.
Problem RingProblem(int cameras, int points, unsigned seed) {
  Problem problem;
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const CdnCamParam device = Device(2800.0, 1985.0, 1512.0, {-0.08, 0.02, 0.01});
  std::vector<int> order(cameras);
  for (int c = 0; c < cameras; ++c)
    order[c] = c;
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<double> azimuth(cameras);
  problem.truth.resize(cameras);
  for (int k = 0; k < cameras; ++k) {
    const int c = order[k];  // camera c stands at ring place k
    azimuth[c] = 2.0 * M_PI * (k + 0.3 * u(rng)) / cameras;
    CdnCamParam camera = device;
    camera.position = {15.0 * std::cos(azimuth[c]), 0.5 * u(rng), 15.0 * std::sin(azimuth[c])};
    camera.rotation = calibtest::LookAt(camera.position, {u(rng), 0.3 * u(rng), u(rng)});
    problem.truth[c] = camera;
  }
  problem.gaugeCamera = order[cameras / 4];
  for (int p = 0; p < points; ++p) {
    const CdnVect3<double> X{5.0 * u(rng), 2.0 * u(rng), 5.0 * u(rng)};
    const double side = std::atan2(X.z, X.x);
    std::vector<int> candidates;
    for (int c = 0; c < cameras; ++c) {
      const double gap = std::remainder(azimuth[c] - side, 2.0 * M_PI);
      const CdnVect3<double> rel = X - problem.truth[c].position;
      double pixel[2];
      if (std::fabs(gap) <= M_PI / 4.0 && problem.truth[c].ProjectRelativePoint(&rel.x, pixel) && pixel[0] >= 0.0 &&
          pixel[0] < kWidth && pixel[1] >= 0.0 && pixel[1] < kHeight)
        candidates.push_back(c);
    }
    std::shuffle(candidates.begin(), candidates.end(), rng);
    const size_t seen = std::min(candidates.size(), static_cast<size_t>(4 + rng() % 5));
    if (seen < 2) continue;
    const int id = static_cast<int>(problem.pointTruth.size());
    problem.pointTruth.push_back(X);
    for (size_t k = 0; k < seen; ++k) {
      const int c = candidates[k];
      const CdnVect3<double> rel = X - problem.truth[c].position;
      double pixel[2];
      problem.truth[c].ProjectRelativePoint(&rel.x, pixel);
      problem.observations.push_back({c, id, {pixel[0] + noise(rng), pixel[1] + noise(rng)}});
    }
  }
  problem.start = problem.truth;
  const int anchor = 0;
  for (int c = 0; c < cameras; ++c) {
    CdnCamParam& start = problem.start[c];
    if (c != anchor) {
      start.position += CdnVect3<double>{0.1 * u(rng), 0.1 * u(rng), 0.1 * u(rng)};
      const double a = 0.5 * M_PI / 180.0;
      double aa[3] = {a * u(rng), a * u(rng), a * u(rng)}, r[9];
      ceres::AngleAxisToRotationMatrix(aa, r);  // column-major
      CdnMatrix33 m;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          m(i, j) = r[j * 3 + i];
      start.rotation = m * start.rotation;
    }
    start.focal = device.focal * 1.03;
    start.principalX = device.principalX - 8.0;
    start.principalY = device.principalY + 6.0;
    start.k[0] = start.k[1] = start.k[2] = 0.0;
  }
  problem.start[problem.gaugeCamera].position.x = problem.truth[problem.gaugeCamera].position.x;
  for (const CdnVect3<double>& X : problem.pointTruth)
    problem.pointStart.push_back(X + CdnVect3<double>{0.1 * u(rng), 0.1 * u(rng), 0.1 * u(rng)});
  return problem;
}

// The problem file: a text header "cameras points observations gauge",
// then per camera its start record (focal, principal point, the three
// distortion terms, centre, camera-to-world rotation row by row), per point
// its start position, per observation "camera point u v"; every double
// written with 17 digits, so that it reads back exactly.
bool WriteProblem(const Problem& problem, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "%zu %zu %zu %d\n", problem.start.size(), problem.pointStart.size(), problem.observations.size(),
               problem.gaugeCamera);
  for (const CdnCamParam& c : problem.start) {
    std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g", c.focal, c.principalX, c.principalY,
                 c.k[0], c.k[1], c.k[2], c.position.x, c.position.y, c.position.z);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        std::fprintf(f, " %.17g", c.rotation(i, j));
    std::fprintf(f, "\n");
  }
  for (const CdnVect3<double>& X : problem.pointStart)
    std::fprintf(f, "%.17g %.17g %.17g\n", X.x, X.y, X.z);
  for (const Problem::Obs& o : problem.observations)
    std::fprintf(f, "%d %d %.17g %.17g\n", o.camera, o.point, o.pixel[0], o.pixel[1]);
  return std::fclose(f) == 0;
}

// Reads what WriteProblem wrote (the start values and the observations);
// false on a short or malformed file.
bool ReadProblem(const std::string& path, Problem& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::string text(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const char* at = text.data();
  const char* const end = at + text.size();
  bool ok = static_cast<bool>(in);
  auto next = [&](auto& value) {
    while (at < end && (*at == ' ' || *at == '\n')) ++at;
    const std::from_chars_result r = std::from_chars(at, end, value);
    ok = ok && r.ec == std::errc();
    at = r.ptr;
  };
  auto number = [&] {
    double v = 0.0;
    next(v);
    return v;
  };
  auto count = [&] {
    int v = -1;
    next(v);
    ok = ok && v >= 0;
    return v;
  };
  const int cameras = count(), points = count(), observations = count();
  problem.gaugeCamera = count();
  if (!ok) return false;
  problem.start.assign(cameras, CdnCamParam{});
  for (CdnCamParam& c : problem.start) {
    c.type = kType;
    c.width = kWidth;
    c.height = kHeight;
    c.aspect = 1.0;
    c.focal = number();
    c.principalX = number();
    c.principalY = number();
    for (double& k : c.k)
      k = number();
    c.position.x = number();
    c.position.y = number();
    c.position.z = number();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        c.rotation(i, j) = number();
  }
  problem.pointStart.resize(points);
  for (CdnVect3<double>& X : problem.pointStart) {
    X.x = number();
    X.y = number();
    X.z = number();
  }
  problem.observations.resize(observations);
  for (Problem::Obs& o : problem.observations) {
    o.camera = count();
    o.point = count();
    o.pixel[0] = number();
    o.pixel[1] = number();
    ok = ok && o.camera < cameras && o.point < points;
  }
  return ok && problem.gaugeCamera < cameras;
}

// A run's outcome, plain data: it comes back from the child through a
// pipe.
struct Outcome {
  int steps = 0, solves = 0;
  double startCost = 0.0, cost = 0.0, seconds = 0.0, peakMB = 0.0;
  // The machine while the run went: mean busy cores, the run's own share
  // of them (its processor time over its wall time) and the one-minute load
  // average at its start.
  double busyCores = 0.0, ownCores = 0.0, loadAtStart = 0.0;
  double evaluation = 0.0, normal = 0.0, schur = 0.0, factor = 0.0, back = 0.0;
  double setup = 0.0, plan = 0.0, teardown = 0.0;
  double invalidation = 0.0, solverPlan = 0.0, spectral = 0.0, vectorWork = 0.0, report = 0.0;
  // (seconds since the clock started, cost) after each accepted step.
  static constexpr int kMaxReports = 256;
  int reports = 0;
  double reportSeconds[kMaxReports] = {}, reportCost[kMaxReports] = {};
  bool ok = false;  // the child answered

  void Record(double seconds, double cost) {
    if (reports == kMaxReports) return;
    reportSeconds[reports] = seconds;
    reportCost[reports] = cost;
    ++reports;
  }
  // Seconds until the cost first came within `target`, -1 if it never did.
  double SecondsTo(double target) const {
    for (int k = 0; k < reports; ++k)
      if (reportCost[k] <= target) return reportSeconds[k];
    return -1.0;
  }
};

// Writes a child's outcome, with its peak memory, to the parent's pipe.
void AnswerOutcome(int fd, Outcome out) {
  out.peakMB = peakMemoryMB();
  out.ok = true;
  const char* at = reinterpret_cast<const char*>(&out);
  size_t left = sizeof(out);
  while (left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<size_t>(n);
  }
  std::fflush(stdout);
}

// Runs `child` (the pipe's end to answer on, the time the run's clock
// started) in a child process and answers the outcome it writes there, with
// the machine's load over the run. The parent runs no OpenMP region: the
// child's thread team is its own.
template <class Child> Outcome InChild(Child&& child) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const double loadAtStart = loadAverage();
  const MachineTicks ticksBefore = machineTicks();
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1], started);
    _exit(0);
  }
  close(fds[1]);
  Outcome out;
  char* at = reinterpret_cast<char*>(&out);
  size_t got = 0;
  while (pid > 0 && got < sizeof(out)) {
    const ssize_t n = read(fds[0], at + got, sizeof(out) - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  struct rusage usage {};
  if (pid > 0) wait4(pid, nullptr, 0, &usage);
  const double wall = since(started);
  const MachineTicks ticksAfter = machineTicks();
  if (got != sizeof(out)) out = Outcome{};
  const double cores = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
  if (ticksAfter.total > ticksBefore.total)
    out.busyCores = cores * (ticksAfter.busy - ticksBefore.busy) / (ticksAfter.total - ticksBefore.total);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  out.ownCores = wall > 0.0 ? cpu / wall : 0.0;
  out.loadAtStart = loadAtStart;
  return out;
}

// Runs `side` (the problem in memory) in a forked child; its peak memory,
// reset when the child starts, is its own.
template <class Side> Outcome InFork(Side&& side) {
  return InChild([&](int fd, Clock::time_point) {
    resetPeakMemory();
    AnswerOutcome(fd, side());
  });
}

// ------------------------------------------------------------ the project

// The project's engine, noting the cost after each accepted step.
class RecordingBundle : public CdnCalibMiniBundle {
public:
  RecordingBundle(Outcome& out, Clock::time_point started, double residuals)
      : CdnCalibMiniBundle({}, {}, {}, {}, 0), m_out(out), m_started(started), m_residuals(residuals) {}
  bool ReportResidual(double rms) override {
    m_out.Record(since(m_started), 0.5 * rms * rms * m_residuals);
    return true;
  }

private:
  Outcome& m_out;
  Clock::time_point m_started;
  double m_residuals;
};

// `origin`: when the clock started (before the problem was read), else now.
Outcome RunProject(const Problem& problem, int threads, const Clock::time_point* origin = nullptr) {
  // The project's thread count is OpenMP's setting; its loops keep BLAS on
  // the calling thread themselves, as in the programs.
  omp_set_num_threads(threads);
  Outcome out;
  out.startCost = problem.Cost(problem.start, problem.pointStart);
  const auto started = origin ? *origin : Clock::now();
  {
    const int cameras = static_cast<int>(problem.start.size());
    std::vector<CdnMiniBundle_ScanDev> devices;
    for (const CdnCamParam& record : problem.start)
      devices.emplace_back(record);
    RecordingBundle engine(out, started, 2.0 * static_cast<double>(problem.observations.size()));
    engine.options.quiet = false;
    std::set<int> shotIds, pointIds;
    for (int c = 0; c < cameras; ++c) {
      engine.AddShot(kType, c, &devices[c], -1, -1, 0, 0, 0, 0);
      engine.InitShotFromCamParam(c, devices[c], problem.start[c], true);
      shotIds.insert(c);
    }
    // The engine keeps its own copies: the input maps go before the solve.
    {
      CdnCalibMiniBundle::Observations observed;
      for (const Problem::Obs& o : problem.observations)
        observed[o.camera][o.point] = {o.pixel[0], o.pixel[1]};
      engine.SetObservations(observed, true);
    }
    {
      CdnCalibMiniBundle::Points known;
      for (size_t p = 0; p < problem.pointStart.size(); ++p) {
        known[static_cast<int>(p)] = problem.pointStart[p];
        pointIds.insert(static_cast<int>(p));
      }
      engine.SetPoints(known, true);
    }
    for (int c = 0; c < cameras; ++c) {
      engine.LockShotParameters(c, 0x7ff, false, false);
      engine.LockShotParameters(c, 0x080, true, false);  // aspect held
    }
    engine.LockShotParameters(0, 0x3f, true, false);
    engine.LockShotParameters(problem.gaugeCamera, 0x1, true, false);
    engine.options.maxIterations = 200;

    auto costNow = [&] {
      std::map<int, CdnCamParam> records;
      std::map<int, CdnVect3<double>> positions;
      engine.GetCameras(records);
      engine.GetPoints(positions);
      std::vector<CdnCamParam> cams(cameras);
      std::vector<CdnVect3<double>> pts(problem.pointStart.size());
      for (auto& [id, r] : records)
        cams[id] = r;
      for (auto& [id, x] : positions)
        pts[id] = x;
      return problem.Cost(cams, pts);
    };
    CdnBundleSolve solve = CdnBundleSolveOver(engine);
    solve.Solve(shotIds, pointIds, shotIds, pointIds, engine.options.tolerance, CdnBundleFlag::kClear);
    out.seconds = since(started);
    const CdnSparseLMStatistics& s = solve.sparseStatistics;
    out.steps = s.iterations;
    out.solves = s.solves;
    out.evaluation = s.evaluation;
    out.normal = s.normalEquations;
    out.schur = s.schur;
    out.factor = s.factorisation;
    out.back = s.backSubstitution;
    out.setup = solve.setupSeconds;
    out.plan = solve.planSeconds;
    out.teardown = solve.teardownSeconds;
    out.invalidation = solve.invalidationSeconds;
    out.solverPlan = s.solverPlan;
    out.spectral = s.spectralEstimate;
    out.vectorWork = s.vectorWork;
    out.report = s.progressReport;
    out.cost = costNow();
  }
  return out;
}

// ---------------------------------------------------------- the reference

struct Reprojection {
  double u, v;
  template <typename T>
  bool operator()(const T* rotation, const T* centre, const T* intrinsics, const T* point, T* residual) const {
    // World-to-camera rotation as an angle-axis vector; centre in world.
    T d[3] = {point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]};
    T c[3];
    ceres::AngleAxisRotatePoint(rotation, d, c);
    const T a = c[0] / c[2], b = c[1] / c[2];
    const T r2 = a * a + b * b;
    // sqrt has no derivative at 0: start the odd term from r2 there.
    const T r = r2 > T(1e-30) ? sqrt(r2) : T(0.0);
    const T s = T(1.0) + intrinsics[4] * r + intrinsics[3] * r2 + intrinsics[5] * r2 * r;
    residual[0] = T(u) - (intrinsics[0] * a * s + intrinsics[1]);
    residual[1] = T(v) - (intrinsics[0] * b * s + intrinsics[2]);
    return true;
  }
};

// Notes the cost after each accepted step.
class Trajectory : public ceres::IterationCallback {
public:
  Trajectory(Outcome& out, Clock::time_point started) : m_out(out), m_started(started) {}
  ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
    if (summary.iteration > 0 && summary.step_is_successful) m_out.Record(since(m_started), summary.cost);
    return ceres::SOLVER_CONTINUE;
  }

private:
  Outcome& m_out;
  Clock::time_point m_started;
};

// The project's stopping rule on the reference's RMS.
class Stagnation : public ceres::IterationCallback {
public:
  explicit Stagnation(double observations) : m_obs(observations) {}
  ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
    const double rms = std::sqrt(2.0 * summary.cost / m_obs);
    if (summary.iteration == 0) {
      m_last = rms;
      return ceres::SOLVER_CONTINUE;
    }
    if (!summary.step_is_successful) return ceres::SOLVER_CONTINUE;
    m_decreases.push_back(std::fabs(m_last - rms) / m_last);
    m_last = rms;
    if (m_decreases.size() > 10) m_decreases.pop_front();
    double mean = 0.0;
    for (double v : m_decreases)
      mean += v;
    mean /= static_cast<double>(m_decreases.size());
    return mean < 1e-8 ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
  }

private:
  double m_obs, m_last = 0.0;
  std::deque<double> m_decreases;
};

CdnCamParam RecordOf(const CdnCamParam& base, const double* rotation, const double* centre, const double* intrinsics) {
  CdnCamParam record = base;
  double r[9];
  ceres::AngleAxisToRotationMatrix(rotation, r);  // column-major world-to-camera
  CdnMatrix33 worldToCamera;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      worldToCamera(i, j) = r[j * 3 + i];
  record.rotation = worldToCamera.Transposed();
  record.position = {centre[0], centre[1], centre[2]};
  record.focal = intrinsics[0];
  record.principalX = intrinsics[1];
  record.principalY = intrinsics[2];
  for (int k = 0; k < 3; ++k)
    record.k[k] = intrinsics[3 + k];
  return record;
}

// With `projectRule` the reference stops by the project's rule (at most
// 200 steps), else by its own default settings.
Outcome RunReference(const Problem& problem, int threads, bool projectRule,
                     const Clock::time_point* origin = nullptr) {
  omp_set_num_threads(threads);
  if (openblas_get_num_threads() != 1) openblas_set_num_threads(1);
  Outcome out;
  out.startCost = problem.Cost(problem.start, problem.pointStart);
  const auto t0 = origin ? *origin : Clock::now();
  const int cameras = static_cast<int>(problem.start.size());
  std::vector<double> rotations(3 * cameras), centres(3 * cameras), points(3 * problem.pointStart.size());
  double intrinsics[6] = {problem.start[0].focal, problem.start[0].principalX, problem.start[0].principalY,
                          problem.start[0].k[0],  problem.start[0].k[1],       problem.start[0].k[2]};
  for (int c = 0; c < cameras; ++c) {
    const CdnMatrix33 m = problem.start[c].rotation.Transposed();
    double r[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r[j * 3 + i] = m(i, j);
    ceres::RotationMatrixToAngleAxis(r, &rotations[3 * c]);
    centres[3 * c] = problem.start[c].position.x;
    centres[3 * c + 1] = problem.start[c].position.y;
    centres[3 * c + 2] = problem.start[c].position.z;
  }
  for (size_t p = 0; p < problem.pointStart.size(); ++p) {
    points[3 * p] = problem.pointStart[p].x;
    points[3 * p + 1] = problem.pointStart[p].y;
    points[3 * p + 2] = problem.pointStart[p].z;
  }
  auto records = [&] {
    std::vector<CdnCamParam> cams;
    for (int c = 0; c < cameras; ++c)
      cams.push_back(RecordOf(problem.start[c], &rotations[3 * c], &centres[3 * c], intrinsics));
    std::vector<CdnVect3<double>> pts;
    for (size_t p = 0; p < problem.pointStart.size(); ++p)
      pts.push_back({points[3 * p], points[3 * p + 1], points[3 * p + 2]});
    return problem.Cost(cams, pts);
  };
  {
    ceres::Problem::Options options;
    ceres::Problem ceresProblem(options);
    for (const Problem::Obs& o : problem.observations) {
      auto* cost =
          new ceres::AutoDiffCostFunction<Reprojection, 2, 3, 3, 6, 3>(new Reprojection{o.pixel[0], o.pixel[1]});
      ceresProblem.AddResidualBlock(cost, nullptr, &rotations[3 * o.camera], &centres[3 * o.camera], intrinsics,
                                    &points[3 * o.point]);
    }
    ceresProblem.SetParameterBlockConstant(&rotations[0]);
    ceresProblem.SetParameterBlockConstant(&centres[0]);
    ceresProblem.SetManifold(&centres[3 * problem.gaugeCamera], new ceres::SubsetManifold(3, {0}));
    ceres::Solver::Options solverOptions;
    solverOptions.linear_solver_type = ceres::SPARSE_SCHUR;
    solverOptions.sparse_linear_algebra_library_type = ceres::SUITE_SPARSE;
    solverOptions.num_threads = threads;
    solverOptions.logging_type = ceres::SILENT;
    Trajectory trajectory(out, t0);
    solverOptions.callbacks.push_back(&trajectory);
    Stagnation stagnation(static_cast<double>(problem.observations.size()));
    if (projectRule) {
      solverOptions.max_num_iterations = 200;
      solverOptions.function_tolerance = 1e-6;
      solverOptions.gradient_tolerance = 1e-10;
      solverOptions.parameter_tolerance = 1e-8;
      solverOptions.callbacks.push_back(&stagnation);
    }
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions, &ceresProblem, &summary);
    out.steps = summary.num_successful_steps;
    out.solves = summary.num_successful_steps + summary.num_unsuccessful_steps;
    out.evaluation = summary.residual_evaluation_time_in_seconds + summary.jacobian_evaluation_time_in_seconds;
    out.schur = summary.linear_solver_time_in_seconds;
  }
  out.seconds = since(t0);
  out.cost = records();
  return out;
}

struct Size {
  int cameras, points;
};
const Size kSizes[] = {{10, 1000}, {50, 10000}, {200, 50000}};

// `target`: the cost within 1e-6 of the lowest final cost.
void Report(benchmark::State& state, const char* side, const Size& size, int threads, const Outcome& o, double target) {
  if (!o.ok) {
    std::printf("%-9s %3d cams %6d pts, %d thread(s): the run did not answer\n", side, size.cameras, size.points,
                threads);
    return;
  }
  const double perStep = o.seconds / std::max(1, o.steps);
  const double toTarget = o.SecondsTo(target);
  char reached[32];
  if (toTarget >= 0.0)
    std::snprintf(reached, sizeof(reached), "%.3f s", toTarget);
  else
    std::snprintf(reached, sizeof(reached), "never");
  std::printf(
      "%-9s %3d cams %6d pts, %d thread(s): %3d steps (%3d solves), cost %.9g -> %.17g, %.3f s, "
      "%.1f ms/step, within 1e-6 of the lowest cost after %s, peak %.0f MB; machine %.1f busy cores (this run %.1f), "
      "load %.1f",
      side, size.cameras, size.points, threads, o.steps, o.solves, o.startCost, o.cost, o.seconds, 1e3 * perStep,
      reached, o.peakMB, o.busyCores, o.ownCores, o.loadAtStart);
  if (o.normal > 0.0 || o.factor > 0.0) {
    const double phases = o.evaluation + o.normal + o.schur + o.factor + o.back;
    const double named = o.setup + o.teardown + o.solverPlan + o.spectral + o.vectorWork + o.report;
    std::printf(
        "\n          [eval %.0f (plan %.0f, invalidation %.0f), normal eq. %.0f, schur %.0f, factor %.0f, back %.0f "
        "ms; "
        "rest %.0f ms: set-up %.0f, release %.0f, solver plan %.0f, spectral estimate %.0f, vector work %.0f, "
        "report %.0f, other %.0f]",
        1e3 * o.evaluation, 1e3 * o.plan, 1e3 * o.invalidation, 1e3 * o.normal, 1e3 * o.schur, 1e3 * o.factor,
        1e3 * o.back, 1e3 * (o.seconds - phases), 1e3 * o.setup, 1e3 * o.teardown, 1e3 * o.solverPlan, 1e3 * o.spectral,
        1e3 * o.vectorWork, 1e3 * o.report, 1e3 * (o.seconds - phases - named));
  } else
    std::printf(" [eval %.0f, linear solver %.0f ms]", 1e3 * o.evaluation, 1e3 * o.schur);
  std::printf("\n");
  std::fflush(stdout);
  const std::string prefix = side;
  state.counters[prefix + "_steps"] = o.steps;
  state.counters[prefix + "_cost"] = o.cost;
  state.counters[prefix + "_s"] = o.seconds;
  state.counters[prefix + "_ms_per_step"] = 1e3 * perStep;
  state.counters[prefix + "_peak_MB"] = o.peakMB;
  state.counters[prefix + "_s_to_lowest_cost"] = toTarget;
}

// The counts listed in environment variable `name`, else `fallback`.
std::vector<int> countsOf(const char* name, std::vector<int> fallback, long least) {
  std::vector<int> counts;
  if (const char* list = std::getenv(name))
    for (const char* at = list; *at;) {
      char* end = nullptr;
      const long value = std::strtol(at, &end, 10);
      if (end == at) break;
      if (value >= least && value <= 256) counts.push_back(static_cast<int>(value));
      at = *end == ',' ? end + 1 : end;
    }
  return counts.empty() ? fallback : counts;
}

// Which run of a comparison: the project, the reference by the project's
// rule, the reference with its defaults.
enum class Side { kProject, kReference, kReferenceDefaults };

// The same problem solved by the project and by the reference (its default
// settings and the project's stopping rule) at each thread count, on the
// machine as it is and with a second process keeping cores busy, each run
// in a child process (`run` gives a side's outcome at a thread count);
// ratios of the project to the reference.
template <class Run> void Compare(benchmark::State& state, const Size& size, const Run& run) {
  {
    const std::vector<int> threads = countsOf("BUNDLE_BENCH_THREADS", {1, 2, 4, 8}, 1);
    const std::vector<int> busyStates = countsOf("BUNDLE_BENCH_BUSY", {0, 8}, 0);
    // BUNDLE_BENCH_SIDE=project (or reference) runs one side only, for
    // profiling; the ratios are then meaningless.
    const char* only = std::getenv("BUNDLE_BENCH_SIDE");
    const bool withReference = !only || std::strcmp(only, "project") != 0;
    const bool withProject = !only || std::strcmp(only, "reference") != 0;
    const int repeats = countsOf("BUNDLE_BENCH_REPEATS", {1}, 1).front();
    struct Row {
      int busy, threads;
      Outcome project, reference, byDefault;
      double target;
      // Every repeat's pair (the first is project / reference above).
      std::vector<Outcome> projects, references;
    };
    std::vector<Row> rows;
    for (const int busy : busyStates) {
      std::printf("-- %s\n",
                  busy > 0 ? ("with " + std::to_string(busy) + " busy threads").c_str() : "machine as it is");
      const BusyMachine machine(busy);
      if (busy > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The first run after the busy threads start is slower whichever
        // side it is (by up to half, as the system settles them): one run
        // not reported goes first.
        if (withProject) run(Side::kProject, threads.front());
      }
      for (const int count : threads) {
        Row row{busy, count, {}, {}, {}, 0.0, {}, {}};
        if (withReference) row.byDefault = run(Side::kReferenceDefaults, count);
        for (int r = 0; r < repeats; ++r) {
          row.references.push_back(withReference ? run(Side::kReference, count) : Outcome{});
          row.projects.push_back(withProject ? run(Side::kProject, count) : Outcome{});
        }
        row.reference = row.references.front();
        row.project = row.projects.front();
        double lowest = 0.0;
        bool any = false;
        for (const Outcome* o : {&row.byDefault, &row.reference, &row.project})
          if (o->ok && (!any || o->cost < lowest)) lowest = o->cost, any = true;
        row.target = lowest + 1e-6 * std::fabs(lowest);
        Report(state, "ref. def.", size, count, row.byDefault, row.target);
        for (int r = 0; r < repeats; ++r) {
          if (r > 0) std::printf("repeat %d of %d\n", r + 1, repeats);
          Report(state, "reference", size, count, row.references[r], row.target);
          Report(state, "project", size, count, row.projects[r], row.target);
        }
        const std::string suffix = (busy > 0 ? "_busy_t" : "_t") + std::to_string(count);
        for (const auto& [name, reference] : {std::pair<const char*, const Outcome*>{"defaults", &row.byDefault},
                                              std::pair<const char*, const Outcome*>{"same rule", &row.reference}}) {
          const Outcome& project = row.project;
          if (!reference->ok || !project.ok) continue;
          const double perStep =
              (project.seconds / std::max(1, project.steps)) / (reference->seconds / std::max(1, reference->steps));
          const double toTarget = project.SecondsTo(row.target), referenceToTarget = reference->SecondsTo(row.target);
          std::printf(
              "ratio project/reference (%s) at %d thread(s): time %.2f, time/step %.2f, time to the lowest cost "
              "%.2f, peak memory %.2f, steps %d/%d, final cost rel. diff %.2e\n",
              name, count, project.seconds / reference->seconds, perStep,
              toTarget >= 0.0 && referenceToTarget > 0.0 ? toTarget / referenceToTarget : -1.0,
              project.peakMB / reference->peakMB, project.steps, reference->steps,
              (project.cost - reference->cost) / reference->cost);
          const std::string key = std::string(name[0] == 'd' ? "defaults" : "rule") + suffix;
          state.counters["time_ratio_" + key] = project.seconds / reference->seconds;
          state.counters["step_ratio_" + key] = perStep;
          state.counters["memory_ratio_" + key] = project.peakMB / reference->peakMB;
        }
        rows.push_back(row);
      }
      // Speed-ups over the first count in this state.
      const Row* first = nullptr;
      for (const Row& row : rows)
        if (row.busy == busy && !first) first = &row;
      for (const Row& row : rows) {
        if (row.busy != busy || &row == first || !first->project.ok || !row.project.ok) continue;
        const Outcome &one = first->project, &many = row.project;
        std::printf(
            "project speed-up %d threads over %d%s: %.2f (to the lowest cost %.2f; eval %.2f, normal eq. %.2f, schur "
            "%.2f); final cost rel. diff %.2e\n",
            row.threads, first->threads, busy > 0 ? " (busy)" : "", one.seconds / many.seconds,
            one.SecondsTo(first->target) / many.SecondsTo(row.target), one.evaluation / many.evaluation,
            one.normal / many.normal, one.schur / many.schur, (many.cost - one.cost) / one.cost);
        state.counters["project_speedup_" + std::string(busy > 0 ? "busy_" : "") + std::to_string(row.threads)] =
            one.seconds / many.seconds;
      }
    }
    std::printf(
        "\n%d cameras, %d points%s | busy threads | threads | project s to lowest cost | reference s | ratio | project "
        "MB | reference MB | ratio | busy cores (this run) project / reference | load average%s\n",
        size.cameras, size.points, repeats > 1 ? " (medians of the runs)" : "",
        repeats > 1 ? " | pairs | ratio smallest - largest" : "");
    auto median = [](std::vector<double> v) {
      if (v.empty()) return -1.0;
      std::sort(v.begin(), v.end());
      const size_t h = v.size() / 2;
      return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
    };
    for (const Row& row : rows) {
      std::vector<double> p, r, ratios, pMB, rMB, pBusy, pOwn, rBusy, rOwn, load;
      for (size_t k = 0; k < row.projects.size(); ++k) {
        const Outcome &project = row.projects[k], &reference = row.references[k];
        const double ps = project.SecondsTo(row.target), rs = reference.SecondsTo(row.target);
        if (project.ok) {
          if (ps >= 0.0) p.push_back(ps);
          pMB.push_back(project.peakMB);
          pBusy.push_back(project.busyCores);
          pOwn.push_back(project.ownCores);
          load.push_back(project.loadAtStart);
        }
        if (reference.ok) {
          if (rs > 0.0) r.push_back(rs);
          rMB.push_back(reference.peakMB);
          rBusy.push_back(reference.busyCores);
          rOwn.push_back(reference.ownCores);
        }
        if (project.ok && reference.ok && ps >= 0.0 && rs > 0.0) ratios.push_back(ps / rs);
      }
      const double ratio = median(ratios), memory = median(rMB) > 0.0 ? median(pMB) / median(rMB) : -1.0;
      std::printf("| %d | %d | %.3f | %.3f | %.2f | %.0f | %.0f | %.2f | %.1f (%.1f) / %.1f (%.1f) | %.1f |", row.busy,
                  row.threads, median(p), median(r), ratio, median(pMB), median(rMB), memory, median(pBusy),
                  median(pOwn), median(rBusy), median(rOwn), median(load));
      if (repeats > 1) {
        std::sort(ratios.begin(), ratios.end());
        if (ratios.empty())
          std::printf(" 0 | - |");
        else
          std::printf(" %zu | %.2f - %.2f |", ratios.size(), ratios.front(), ratios.back());
      }
      std::printf("\n");
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

Outcome RunSide(const Problem& problem, Side side, int threads, const Clock::time_point* origin = nullptr) {
  return side == Side::kProject ? RunProject(problem, threads, origin)
                                : RunReference(problem, threads, side == Side::kReference, origin);
}

const char* const kSideNames[] = {"project", "reference", "defaults"};

// The benchmark's own seeded problems, built in memory, each run in a
// forked child.
void BM_BundleVsReference(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  for (auto _ : state) {
    const Problem problem(size.cameras, size.points, 6, 20261214u + static_cast<unsigned>(state.range(0)));
    std::printf("problem %d cameras, %d points, %zu observations; %ld cores\n", size.cameras, size.points,
                problem.observations.size(), sysconf(_SC_NPROCESSORS_ONLN));
    malloc_trim(0);
    Compare(state, size, [&](Side side, int threads) { return InFork([&] { return RunSide(problem, side, threads); }); });
  }
}

BENCHMARK(BM_BundleVsReference)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The ring family, written to a file; each run is a whole process started
// anew (this program again) that reads the file, solves and answers: its
// clock starts before the process does, so start-up and the file read
// count, and its peak memory is the whole process's.
void BM_RingFromFile(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  for (auto _ : state) {
    char path[] = "/tmp/bundle-ring-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
      state.SkipWithError("no problem file");
      return;
    }
    close(fd);
    {
      const Problem problem = RingProblem(size.cameras, size.points, 20261231u + static_cast<unsigned>(state.range(0)));
      if (!WriteProblem(problem, path)) {
        unlink(path);
        state.SkipWithError("the problem file could not be written");
        return;
      }
      std::printf("ring problem %d cameras, %zu points, %zu observations, read from a file; %ld cores\n",
                  size.cameras, problem.pointStart.size(), problem.observations.size(), sysconf(_SC_NPROCESSORS_ONLN));
    }
    malloc_trim(0);
    Compare(state, size, [&](Side side, int threads) {
      return InChild([&](int answer, Clock::time_point started) {
        const std::string fdText = std::to_string(answer), threadText = std::to_string(threads),
                          startText = std::to_string(started.time_since_epoch().count());
        const char* args[] = {"/proc/self/exe", "--solve", kSideNames[static_cast<int>(side)], path,
                              threadText.c_str(), fdText.c_str(), startText.c_str(), nullptr};
        execv(args[0], const_cast<char* const*>(args));
      });
    });
    unlink(path);
  }
}

BENCHMARK(BM_RingFromFile)->DenseRange(1, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The child of BM_RingFromFile: --solve SIDE FILE THREADS FD START.
int SolveFromFile(char** argv) {
  const Clock::time_point started{Clock::duration(std::strtoll(argv[6], nullptr, 10))};
  Side side = Side::kProject;
  for (int k = 0; k < 3; ++k)
    if (std::strcmp(argv[2], kSideNames[k]) == 0) side = static_cast<Side>(k);
  Problem problem;
  if (!ReadProblem(argv[3], problem)) {
    std::fprintf(stderr, "%s: not a problem file\n", argv[3]);
    return 1;
  }
  AnswerOutcome(std::atoi(argv[5]), RunSide(problem, side, std::atoi(argv[4]), &started));
  return 0;
}

}  // namespace

// Idle OpenMP workers (CHOLMOD's, the reference's) spin unless told
// otherwise, and the run time reads the setting once at start-up: set it
// and start again when missing.
// OpenBLAS stops its thread pool before a fork and starts it again, one
// worker per core that spins a while, when a child next sets its thread
// count: both sides keep BLAS on one thread, so the count is set here,
// while the pool started at load is still up, and the children inherit it.
// A process started anew (the file family's runs) would start that pool at
// load, its workers spinning through the run's start-up on the cores the
// run needs: OPENBLAS_NUM_THREADS=1 (unless given) keeps it from starting.
int main(int argc, char** argv) {
  if (!std::getenv("OMP_WAIT_POLICY") || !std::getenv("OPENBLAS_NUM_THREADS")) {
    setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 0);
    execv("/proc/self/exe", argv);
  }
  openblas_set_num_threads(1);
  if (argc == 7 && std::strcmp(argv[1], "--solve") == 0) return SolveFromFile(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
