// CvbBatchJob: one run of the local batch program on a project file. Reads
// the project, has the engine compute the photos' cameras and a mesh, writes
// the cameras (pose, focal length, principal point, distortion) into the
// photos' records and the mesh as the project's compact mesh, named after the
// project, whose textured model is the mesh package (see CsgMeshPackage.h)
// kept in the project's data folder <name>/ under its content key, and saves
// the project: beside the output first, under new names of the run's own,
// renamed over it only when everything succeeded, so that a failed or
// cancelled run leaves the output as it was and whatever else was beside it
// (the package likewise, and the images of other textured materials, staged
// beside the output's <name>_TX folder). The data and texture folders are
// not written through another user's link in a shared folder. Relative
// project paths are taken from the current folder, photo paths in the
// project from the project's folder. Photos that do not decode whole are
// left out of the run and reported unplaced.
#pragma once

#include "localbatch/CvbColmapEngine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace localbatch {

// The job's stages, in order, for progress reports.
enum class CvbJobStage : std::int32_t { Reading = 0, Features, Matching, Mapping, Meshing, Writing };

struct CvbJobResult {
  int photos = 0;      // photos given to the engine
  int registered = 0;  // photos the engine placed
  int triangles = 0;   // triangles of the mesh written
  // The file names of the photos not placed; " (cannot be read)" follows
  // the name of a photo that did not decode and was left out of the run.
  std::vector<std::string> unplaced;
  double engineSeconds = 0;
  double totalSeconds = 0;
  // The wall time of each step in order: "reading", the engine's steps
  // (CvbColmapEngine::StepSeconds), "texturing" (choosing each triangle's
  // photo, copying the photos), "mesh package" and "writing" (the project).
  std::vector<std::pair<std::string, double>> stepSeconds;
};

class CvbBatchJob {
public:
  using Progress = std::function<void(CvbJobStage stage, double fraction)>;

  explicit CvbBatchJob(CvbEngineOptions options) : m_options(std::move(options)) {}
  void SetProgress(Progress progress) { m_progress = std::move(progress); }
  void SetCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }
  // The photo size limit in pixels: larger photos are scaled down for the
  // features (0: no limit).
  void SetMaxPixels(std::int64_t pixels) { m_maxPixels = pixels; }
  // The quality level the computed mesh is marked with (0, the default: a
  // draft; 7 mobile, 8 standard, 9 maximum).
  void SetMeshQuality(int level) { m_meshQuality = level; }
  // Where a failed run keeps the engine's logs (CvbColmapEngine::LogFolder):
  // a new private folder made from this template, whose last six characters
  // are "XXXXXX"; empty, the default, is vexholmbatch-logs-XXXXXX in the
  // temporary folder. A run that succeeds or is cancelled keeps none: they
  // go with its work folder.
  void SetFailureLogTemplate(std::string pathTemplate) { m_failureLogs = std::move(pathTemplate); }

  // Reads input, computes, writes output (which may be the same file).
  // False with a reason for the user on failure; output is then untouched.
  // Invalid engine options fail before the input is read.
  bool Run(const std::string& input, const std::string& output, CvbJobResult* result, std::string* error);
  // The engine's own words of the last run's failure when its reason says
  // them in the user's terms (photos the engine could not join); empty
  // otherwise.
  const std::string& EngineDetail() const { return m_engineDetail; }
  // The folder the last run kept the engine's logs in, empty when it kept
  // none. The reason of the failure names it, unless the reason is said in
  // the user's terms (EngineDetail() is then set).
  const std::string& KeptLogs() const { return m_keptLogs; }

private:
  void Report(CvbJobStage stage, double fraction) {
    if (m_progress) m_progress(stage, fraction);
  }
  // Moves the files of a failed run's log folder into a new folder made from
  // the template (KeptLogs() names it) and adds where to *error; nothing for
  // a cancelled run or an empty folder.
  void KeepEngineLogs(const std::string& logs, std::string* error);

  CvbEngineOptions m_options;
  Progress m_progress;
  const std::atomic<bool>* m_cancel = nullptr;
  std::int64_t m_maxPixels = 0;
  int m_meshQuality = 0;
  std::string m_engineDetail;
  std::string m_failureLogs;
  std::string m_keptLogs;
};

// Removes what a run for the output left beside it when it ended without
// cleaning up (killed, the machine stopped): its staging folder
// .<name>.partial-XXXXXX (also the side folder of the project it saves), the
// project saved beside it as .<name>.partial-XXXXXX.3dp and the save's
// temporary files (.<name>.partial-XXXXXX.3dp.<pid>.<hex>.<n>.tmp). Only a
// staging folder that holds a run's owner file, which no running run holds
// locked, is taken, with the names made after it, and only as what a run
// makes there (the user's files, and folders nobody else may write in; no
// links): anything else of those forms, or a run's that is still going,
// stays. Returns the paths removed.
std::vector<std::string> CvbRemoveUnfinishedOutput(const std::string& output);

// Removes the engine work folders (vexholmbatch-XXXXXX in the temporary
// folder, TMPDIR) of runs that are gone: a run holds its folder's
// owner.lock locked while it lasts, so a folder whose lock can be taken was
// left by a killed run. Folders held by a running run, folders without the
// owner file, and folders that are not the user's own (another user's, one
// others may write in, a link) stay. Returns the paths removed.
std::vector<std::string> CvbRemoveAbandonedWorkFolders();

// The Poisson depths above the draft's (the engine's meshStepsAboveDraft)
// of a mesh quality level: the cloud levels 7 (mobile) and 8 (standard) 1,
// 9 (maximum) 2, and 3 for the highest, 5; other levels 1 to 9 as the
// nearest of these. Mobile is brought half a depth down
// (CvbMeshHalfStepOfQuality): strictly between the draft of the same points
// and the standard mesh, which has more triangles than the draft.
int CvbMeshStepsOfQuality(int level);
// Whether a mesh quality level's mesh is brought half a depth down (the
// engine's meshHalfStep): mobile, levels 6 and 7.
bool CvbMeshHalfStepOfQuality(int level);
// The longest image side of a photo size limit in pixels (width x height) for
// photos of the given size; 0 when the photos are within the limit.
int CvbMaxImageSide(std::int64_t maxPixels, int width, int height);

}  // namespace localbatch
}  // namespace zp
