// CvbColmapEngine: the photogrammetry engine of the local batch program. Runs
// the steps of an installed `colmap` (CPU build) as child processes in a work
// folder: SIFT feature extraction, matching (done here, CvbFeatureMatcher.h)
// and its geometric verification, incremental mapping, triangulation again
// with the final cameras and the text model export; levels the scene (the
// photos' mean "down" along -z), then meshes the sparse points seen by three
// photos or more (normals oriented toward the cameras that see them, Poisson
// surface, trimmed where no point supports it, pieces apart from the main
// surface and outside the cameras' common view dropped). No GUI; one run at a time per object.
//
// The same photos give the same result on every run: the steps whose
// result depends on their threads' timing (extraction, verification,
// mapping, triangulation, meshing) run on one thread with a fixed seed,
// the matching here on every processor.
//
// Failures return false with a reason meant for the user (engine missing,
// too few photos, photos that do not overlap, a step that failed, a
// cancelled run); a cancelled run terminates the running child.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "localbatch/CvbPointMesher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbPhoto {
  std::string path;
  std::int32_t group = 0;  // photos of one group share their lens (one camera device)
};

struct CvbEngineOptions {
  std::string program = "colmap";
  // Longest side of the images the features are found on (0: the engine's).
  int maxImageSize = 0;
  int maxFeatures = 0;  // features per photo at most (0: the engine's own limit)
  int threads = -1;     // -1: every processor
  // Up to this many photos every pair is matched; beyond, neighbours in
  // photo order (a sequence).
  int exhaustiveLimit = 60;
  // The Poisson solver's depth (0: chosen from the point count).
  int meshDepth = 0;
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

  // Seconds spent in the engine's child processes by the last calls.
  double EngineSeconds() const { return m_engineSeconds; }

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

private:
  bool RunStep(CvbStage stage, const std::vector<std::string>& arguments, std::string* error);
  void Report(CvbStage stage, double fraction);
  bool Cancelled() const { return m_cancel && m_cancel->load(); }

  CvbEngineOptions m_options;
  std::string m_work;
  Progress m_progress;
  const std::atomic<bool>* m_cancel = nullptr;
  double m_engineSeconds = 0;
  int m_photoCount = 0;
};

}  // namespace localbatch
}  // namespace zp
