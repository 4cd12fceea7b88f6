// CvbColmapEngine: the photogrammetry engine of the local batch program. Runs
// the steps of an installed `colmap` (CPU build) as child processes in a work
// folder: SIFT feature extraction, matching and its geometric verification
// (done here, CvbFeatureMatcher.h, CvbTwoViewVerifier.h), incremental
// mapping, triangulation again with the final cameras and the text model
// export; levels the scene (the
// photos' mean "down" along -z), then meshes the sparse points seen by three
// photos or more (normals oriented toward the cameras that see them, Poisson
// surface, trimmed where no point supports it, pieces apart from the main
// surface and outside the cameras' common view dropped). No GUI; one run at a time per object.
//
// The same photos give the same result on every run and on any number of
// processors: the steps whose result depends on their threads' timing run
// on one thread with a fixed seed, and the engine's extraction at fixed
// addresses (its descriptors otherwise depend on them). Extraction, a photo's
// features being independent of the others', runs as one single-threaded
// process per share of the photos, as many at once as the processors and
// the memory allow, the shares joined in name order (CvbFeatureDatabase.h),
// each process keeping its memory from photo to photo; the matching here
// runs on every processor (where every pair is matched, from the first
// photos done on, on the processors the extraction leaves free), and so
// does the verification, each pair with a seed of its own, written into the
// engine's database; mapping on one
// thread; triangulation as single-threaded processes on a split of the
// tracks that depends on the matches only (kTriangulationParts), as many at
// once as the memory allows;
// meshing on one thread. Mapping and triangulation take, of the verified
// pairs, each photo's kStrongestPairs of most matches, a share of its
// others and those that keep the photos joined (CvbKeepPairs). The
// mapper places the cameras from a thinned copy of their matches
// (CvbMakeMappingDatabase); the triangulation then uses every match of
// those pairs (CvbSplitTriangulation).
//
// Failures return false with a reason meant for the user (engine missing,
// too few photos, photos that do not overlap, a step that failed, a
// cancelled run); a cancelled run terminates the running children. An
// extraction process that stalls (kStallAfterLastFileSeconds) is killed and
// its share extracted again from scratch, twice at most.
//
// The engine's logs stay in the work folder (LogFolder): its logging
// library's files, which it would otherwise leave in the temporary folder,
// and each step's command line with what the step printed.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "localbatch/CvbFeatureMatcher.h"
#include "localbatch/CvbPointMesher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbPhoto {
  std::string path;
  std::int32_t group = 0;  // photos of one group share their lens (one camera device)
  // Size in pixels (0: unknown), for the memory the extraction needs.
  int width = 0, height = 0;
};

struct CvbEngineOptions {
  std::string program = "colmap";
  // Longest side of the images the features are found on (0: the engine's).
  int maxImageSize = 0;
  int maxFeatures = 0;  // features per photo at most (0: the engine's own limit)
  // Processors the run uses at most: the matching's threads and the engine
  // processes at once (-1: every processor). The result is the same.
  int threads = -1;
  // Up to this many photos every pair is matched; beyond, each photo with
  // this many of the photos that look most like it (CvbChoosePairs).
  int exhaustiveLimit = 60;
  int neighbours = 20;
  // The Poisson solver's depth (0: chosen from the point count, the
  // draft's depth, CvbPoissonDepth).
  int meshDepth = 0;
  // Depths above the draft's the mesh is solved at (when meshDepth is 0;
  // kMaximumMeshDepth at most): the mesh then has more triangles than the
  // draft of the same points, its depth taken deeper while it has not.
  int meshStepsAboveDraft = 0;
  // The mesh of the depth brought down by edge collapses to the geometric
  // mean of its triangle count and that of the depth below's mesh: half a
  // depth coarser, strictly between the two counts.
  bool meshHalfStep = false;
  // Region of interest: the points and the mesh are kept inside
  // [box[0..2], box[3..5]] when set.
  bool useBox = false;
  double box[6] = {0, 0, 0, 0, 0, 0};

  // False with the wrong setting named in *error (when given). The engine
  // and the batch job refuse to run with such options.
  bool IsValid(std::string* error) const;
};

// The engine's steps, in order, for progress reports.
enum class CvbStage : std::int32_t { Features = 0, Matching, Mapping, Meshing };

struct CvbReconstruction {
  // One record per photo of the run, in its order; `valid` false for a photo
  // the engine did not register.
  std::vector<CdnCamParam> cameras;
  std::vector<CdnVect3<double>> points;
  std::vector<std::vector<CdnVect3<double>>> viewers;  // camera centres observing each point
  int Registered() const;
};

class CvbColmapEngine {
public:
  // fraction: 0 to 1 within the stage.
  using Progress = std::function<void(CvbStage stage, double fraction)>;

  CvbColmapEngine(CvbEngineOptions options, std::string workFolder);

  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  // The run stops at the next check (every 100 ms while a step runs) when
  // *flag is true; the flag may be set from a signal handler.
  void SetCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }

  // Cameras and sparse points of the photos. At least three photos, and at
  // least three of them registered in one model. Both runs fail first when
  // the options are not valid.
  bool Reconstruct(const std::vector<CvbPhoto>& photos, CvbReconstruction& out, std::string* error);
  // The mesh of a reconstruction's points.
  bool Mesh(const CvbReconstruction& reconstruction, CvbTriangleMesh& out, std::string* error);

  // Seconds spent in the engine's child processes and the matching by the
  // last calls (wall time: processes at once count once).
  double EngineSeconds() const { return m_engineSeconds; }
  // The wall time of each step of the last calls, in their order: the
  // engine's programs by name, "matching" and the joins of split steps.
  const std::vector<std::pair<std::string, double>>& StepSeconds() const { return m_steps; }
  // The extraction processes that run at once for the photos (shares of
  // equal size, fewer than twice the processors, as memory allows).
  int ExtractionProcesses(const std::vector<CvbPhoto>& photos) const;
  // The folder of the engine's logs in the work folder, made by the first
  // step: the engine's own log files (colmap.*) and kMessagesLog.
  std::string LogFolder() const;

  // The file of the log folder that gets each step's command line ("$ ..."),
  // then each line the step printed; a line of a step run in several
  // processes starts with "[<step> <k>/<n>] ".
  static constexpr const char* kMessagesLog = "messages.log";

  static constexpr int kMinimumPhotos = 3;
  // The seed of every step's random choices.
  static constexpr int kSeed = 1;
  // SIFT's contrast threshold, below the engine's 0.0067: more features on
  // smooth surfaces.
  static constexpr double kPeakThreshold = 0.004;
  // The points meshed: seen in this many photos at least, their mean
  // reprojection error at most this many pixels.
  static constexpr std::size_t kMinimumTrack = 3;
  static constexpr double kMaximumPointError = 2.0;
  // A pair the thinning for the mapper would leave with fewer matches than
  // this (every other keypoint's) keeps all of its own, and one with half as
  // many of every fourth keypoint's keeps every other one's: the weak links
  // of a capture stay whole.
  static constexpr int kMappingPairFloor = 200;
  // Of each photo's verified pairs, mapping and triangulation take the
  // kStrongestPairs of most matches and every kFurtherPairStep-th of the
  // others, kFurtherPairs at most (of photos seen from further away, which
  // keep the cameras and the points accurate), beside those that keep the
  // photos joined: about as many pairs a photo whether every pair or its
  // likest were matched.
  static constexpr int kStrongestPairs = 4;
  static constexpr int kFurtherPairStep = 4;
  static constexpr int kFurtherPairs = 4;
  // The triangulation runs in this many parts at most, of this many matches
  // or more each (CvbSplitTriangulation); a part's process takes a base, a
  // share for each keypoint of the photos and one for each of its matches
  // in memory (measured: 114 MB for 540,000 keypoints and 96,000 matches,
  // 462 MB with 1,440,000 matches), with a margin.
  static constexpr int kTriangulationParts = 24;
  static constexpr std::size_t kTriangulationPartMatches = 20000;
  static constexpr double kTriangulationBaseBytes = 64.0 * 1024 * 1024;
  static constexpr double kTriangulationBytesPerKeypoint = 64.0;
  static constexpr double kTriangulationBytesPerMatch = 320.0;
  // The mapping stage's share of the mapper; the triangulation has the rest.
  static constexpr double kMapperShare = 0.85;
  // The memory of a single-threaded extraction: a base and bytes per pixel
  // of the image the features are found on (measured: 0.6 GB for 1600 x
  // 1200, 0.12 GB for 640 x 480), with a margin.
  static constexpr double kExtractionBaseBytes = 64.0 * 1024 * 1024;
  static constexpr double kExtractionBytesPerPixel = 320.0;
  // The engine's own longest side when none is given.
  static constexpr int kEngineMaxImageSize = 3200;
  // An extraction step is stalled when it has not ended this long after it
  // said it processed its last photo (it ends within a second otherwise),
  // or when it said nothing this long (a photo takes seconds); it is run
  // again from scratch this many times at most, then the run fails.
  static constexpr int kStallAfterLastFileSeconds = 30;
  static constexpr int kStallSilentSeconds = 180;
  static constexpr int kMaximumStallRestarts = 2;
  // The deepest Poisson depth meshStepsAboveDraft takes a mesh to.
  static constexpr int kMaximumMeshDepth = 11;
  // kStallAfterLastFileSeconds, or the shorter limit VEXHOLM_STALL_SECONDS gives.
  static int StallAfterLastFileSeconds();

private:
  // Runs the steps, `parallel` at most at once, started in their order; the
  // stage goes from `from` to `to` as their mean fraction does. The first
  // failure stops the others. A step's threads wait for each other without
  // spinning unless `spinningWaits` (or the caller's OMP_WAIT_POLICY says).
  // `changed`, when set, is told each step that ended well and how many
  // still run, and how many run once new ones started (the step index then
  // steps.size()).
  using StepsChanged = std::function<void(std::size_t ended, int running)>;
  bool RunSteps(CvbStage stage, const std::vector<std::vector<std::string>>& steps, int parallel, double from,
                double to, std::string* error, bool spinningWaits = false, const StepsChanged& changed = {});
  // Extracts the photos' features into database. With a matcher, each
  // photo's descriptors are offered to it as soon as its process ended, and
  // it may match on the processors the running processes leave free.
  bool ExtractFeatures(const std::vector<CvbPhoto>& photos, const std::vector<std::string>& names,
                       const std::string& images, const std::string& database, CvbProgressiveMatcher* matcher,
                       std::string* error);
  bool VerifyMatches(const std::vector<std::string>& names, const std::vector<CvbPairMatches>& matches,
                     const std::string& database, std::string* error);
  int Processors() const;
  void AddStepTime(const std::string& step, double seconds);
  void Report(CvbStage stage, double fraction);
  bool Cancelled() const { return m_cancel && m_cancel->load(); }

  CvbEngineOptions m_options;
  std::string m_work;
  Progress m_progress;
  const std::atomic<bool>* m_cancel = nullptr;
  double m_engineSeconds = 0;
  std::vector<std::pair<std::string, double>> m_steps;
  int m_photoCount = 0;
};

}  // namespace localbatch
}  // namespace zp
