// Choice of the photo to go to from a camera: the photo nearest to the line
// of sight, the neighbouring photo in one of the camera's six directions, and
// whether a point shows in a photo. The candidates are the calibrated shot
// cameras of the scene (CollectCalibratedShotCameras). GUI thread only.
#pragma once

#include "geometry/CdnVect.h"

#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace toolcore {

// True when the camera is calibrated, its shot exists and is of kind 1, the
// point is not behind it and its pixel lies in the photo widened by
// (factor - 1) of the photo's size on every side.
bool IsPointVisibleInShot(const CsgCamera& camera, const CdnShot* shot, const CdnVect3<double>& point, double factor);

// The calibrated cameras with a shot (non-zero shot id) of the database in
// id order; index gets the position of the entry on the camera's shot
// (unchanged when there is none).
void CollectCalibratedShotCameras(CdnDatabase& database, std::vector<CsgCamera*>& out, const CsgCamera& camera,
                                  int& index);

// The shot camera looking most directly at the camera's target point; null
// for an uncalibrated camera, when none faces the same way, or when the best
// is the camera's own shot.
CsgCamera* FindNearestShotCamera(const CsgCamera& camera, const std::vector<CsgCamera*>& candidates);

// Neighbour directions of FindNeighbourShot (the camera's local axes).
enum CfcNeighbourDirection {
  kNeighbourRight = 0,
  kNeighbourLeft,
  kNeighbourForward,
  kNeighbourBackward,
  kNeighbourUp,
  kNeighbourDown,
  kNeighbourNearest
};

// The nearest shot camera, other than the camera's own shot, lying within
// about 45 degrees of the direction and looking within about 45 degrees of
// the camera's line of sight; null when none does or the camera is not
// calibrated. Direction 6 is FindNearestShotCamera; unknown values search
// along the world x axis.
CsgCamera* FindNeighbourShot(const CsgCamera& camera, int direction, const std::vector<CsgCamera*>& candidates);

}  // namespace toolcore
}  // namespace zp
