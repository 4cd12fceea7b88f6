/*
 * Answers the calibration driver's queries from the data set owned by the holder and writes camera
 * and point results back into it. No state is kept here: each call goes through data(), so changes
 * to the data set show up at the next call. Unknown keys give -1 or a null pointer instead of an
 * error. Output containers are mostly added to, not cleared, so a caller wanting only fresh
 * content passes an empty one. The selected images, calibrated images and point results are the
 * exceptions, as they replace what was there.
 */
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"

#include "calibration/driver/CdnCalibDataSet.h"

#include <algorithm>

namespace zp {
inline namespace calibration {

// The holder's data set is dereferenced without a test, so it must exist before any other method
// is called.
CdnCalibDataSet& CdnqvapiCalibDriverItf_Impl::data() const { return *holder->dataSet; }

// Keys are appended after whatever the vector already holds, and only active sequences are listed.
void CdnqvapiCalibDriverItf_Impl::GetSequenceKeys(std::vector<std::int32_t>& keys) {
  keys.insert(keys.end(), data().activeSequences.begin(), data().activeSequences.end());
}

void CdnqvapiCalibDriverItf_Impl::GetSequenceImageSize(std::int32_t sequence, std::int32_t& width,
                                                       std::int32_t& height) {
  // Both outputs are set to -1 first, so an unknown sequence never leaves old sizes behind. The
  // lookup covers inactive sequences too.
  width = height = -1;
  auto found = data().sequences.find(sequence);
  if (found != data().sequences.end()) {
    width = found->second.width;
    height = found->second.height;
  }
}

std::int32_t CdnqvapiCalibDriverItf_Impl::GetSequenceFirstImage(std::int32_t sequence) {
  auto found = data().sequences.find(sequence);
  return found == data().sequences.end() ? -1 : found->second.firstImage;
}

std::int32_t CdnqvapiCalibDriverItf_Impl::GetSequenceLastImage(std::int32_t sequence) {
  auto found = data().sequences.find(sequence);
  // The last image is inclusive: first image 100 with count 50 gives 149. A sequence with count 0
  // gives the image before its first.
  return found == data().sequences.end() ? -1 : found->second.firstImage + found->second.count - 1;
}

std::int32_t CdnqvapiCalibDriverItf_Impl::GetSequenceCamera(std::int32_t sequence) {
  auto found = data().sequences.find(sequence);
  return found == data().sequences.end() ? -1 : found->second.camera;
}

void CdnqvapiCalibDriverItf_Impl::GetCameraImages(std::int32_t camera, std::set<std::int32_t>& images) {
  // Inactive sequences are left out even if they belong to the camera, and an active key without a
  // sequence entry is skipped.
  for (std::int32_t key : data().activeSequences) {
    auto found = data().sequences.find(key);
    if (found == data().sequences.end() || found->second.camera != camera) continue;
    for (std::int32_t i = 0; i < found->second.count; ++i)
      images.insert(found->second.firstImage + i);
  }
}

void CdnqvapiCalibDriverItf_Impl::GetCameraSequences(std::int32_t camera, std::set<std::int32_t>& sequences) {
  for (std::int32_t key : data().activeSequences) {
    auto found = data().sequences.find(key);
    if (found != data().sequences.end() && found->second.camera == camera) sequences.insert(key);
  }
}

void CdnqvapiCalibDriverItf_Impl::GetSelectedImages(std::set<std::int32_t>& images) { images = data().selectedImages; }

void CdnqvapiCalibDriverItf_Impl::GetCalibratedImages(std::set<std::int32_t>& images) {
  images = data().calibratedImages;
}

void CdnqvapiCalibDriverItf_Impl::GetSeedPair(std::int32_t& first, std::int32_t& second) {
  first = data().seedImageA;
  second = data().seedImageB;
}

// Works by removal: known points that fail the kind test are erased, while ids the data set does
// not know stay in the set. The last argument has no effect.
void CdnqvapiCalibDriverItf_Impl::FilterPoints(std::set<std::int32_t>& pointIds, std::int32_t kind, std::int32_t) {
  for (const auto& entry : data().points) {
    const CdnCalibPointEntry& point = entry.second;
    if (!CdnCalibPointPassesKind(point.active, point.marker, point.automatic, kind)) pointIds.erase(entry.first);
  }
}

std::int32_t CdnqvapiCalibDriverItf_Impl::GetFirstImageLimit() { return data().firstImageLimit; }

std::int32_t CdnqvapiCalibDriverItf_Impl::GetLastImageLimit() { return data().lastImageLimit; }

std::int32_t CdnqvapiCalibDriverItf_Impl::GetFirstSelectedImage() {
  return data().selectedImages.empty() ? -1 : *data().selectedImages.begin();
}

// One past the largest selected id, so images 3 and 7 give 8. The ids between the first image and
// this end need not all be selected.
std::int32_t CdnqvapiCalibDriverItf_Impl::GetSelectedImageEnd() {
  return data().selectedImages.empty() ? -1 : *data().selectedImages.rbegin() + 1;
}

CdnCameraInfo_Itf* CdnqvapiCalibDriverItf_Impl::GetCameraInfo(std::int32_t camera) {
  auto found = data().cameras.find(camera);
  return found == data().cameras.end() ? nullptr : found->second.view();
}

void CdnqvapiCalibDriverItf_Impl::GetCameraInfos(std::map<std::int32_t, CdnCameraInfo_Itf*>& cameras) {
  for (const auto& entry : data().cameras)
    cameras[entry.first] = entry.second.view();
}

// The image is taken as a running index over all sequences in stored order, and their first-image
// numbers play no part. With counts 10 and 5, index 12 belongs to the second sequence; a negative
// index or one from 15 on gives null.
CdnScanDevice_Itf* CdnqvapiCalibDriverItf_Impl::GetScanDevice(std::int32_t image) {
  std::int32_t sum = 0;
  for (const auto& entry : data().sequences) {
    if (image >= sum && image < sum + entry.second.count) return entry.second.view();
    sum += entry.second.count;
  }
  return nullptr;
}

CdnCameraConstraint_Itf* CdnqvapiCalibDriverItf_Impl::GetCameraConstraint(std::int32_t key) {
  auto found = data().constraints.find(key);
  return found == data().constraints.end() ? nullptr : found->second.view();
}

void CdnqvapiCalibDriverItf_Impl::GetCameraConstraints(std::map<std::int32_t, CdnCameraConstraint_Itf*>& constraints) {
  for (const auto& entry : data().constraints)
    constraints[entry.first] = entry.second.view();
}

// Each filter applies only when its flag is set, and a constraint must pass all that apply. With
// no flag set, every key is added.
void CdnqvapiCalibDriverItf_Impl::SelectCameraConstraints(bool byKind, std::int32_t kind, bool byReference,
                                                          std::int32_t reference, bool byImages,
                                                          const std::set<std::int32_t>& images,
                                                          std::set<std::int32_t>& keys) {
  for (const auto& entry : data().constraints) {
    const CdnCalibConstraintEntry& constraint = entry.second;
    if (byKind && constraint.kind != kind) continue;
    if (byReference && constraint.reference != reference) continue;
    // One shared image is enough to pass; a constraint without images fails this filter.
    if (byImages && std::none_of(constraint.images.begin(), constraint.images.end(),
                                 [&](std::int32_t image) { return images.count(image) != 0; }))
      continue;
    keys.insert(entry.first);
  }
}

bool CdnqvapiCalibDriverItf_Impl::IsAutomaticPoint(std::int32_t point) { return data().points[point].automatic != 0; }

// A disabled relation is still returned when asked for by key, unlike in the listing below.
CdnPtRelation_Itf* CdnqvapiCalibDriverItf_Impl::GetPtRelation(std::int32_t key) {
  auto found = data().relations.find(key);
  return found == data().relations.end() ? nullptr : found->second.view();
}

void CdnqvapiCalibDriverItf_Impl::GetPtRelations(std::map<std::int32_t, CdnPtRelation_Itf*>& relations) {
  for (const auto& entry : data().relations)
    if (entry.second.enabled) relations[entry.first] = entry.second.view();
}

// Filters combine as for the camera constraints, and one common point is enough. Disabled
// relations are included, so callers who need enabled ones must check separately.
void CdnqvapiCalibDriverItf_Impl::SelectPtRelations(bool byKind, std::int32_t kind, bool byPoints,
                                                    const std::vector<std::int32_t>& points,
                                                    std::set<std::int32_t>& keys) {
  for (const auto& entry : data().relations) {
    const CdnCalibRelationEntry& relation = entry.second;
    if (byKind && relation.kind != kind) continue;
    if (byPoints && std::none_of(relation.points.begin(), relation.points.end(), [&](std::int32_t id) {
          return std::find(points.begin(), points.end(), id) != points.end();
        }))
      continue;
    keys.insert(entry.first);
  }
}

// Null means that no coordinate system has been set.
CdnCoordSystem_Itf* CdnqvapiCalibDriverItf_Impl::GetCoordSystem() {
  return data().coordSystem ? data().coordSystem->view() : nullptr;
}

std::int32_t CdnqvapiCalibDriverItf_Impl::GetCoordSystemMode() { return data().coordSystemMode; }

// Turns the storage around, from images per point to points per image. A point seen in images 4
// and 6 adds an entry under both. Whether it counts depends on its active flag among others, so
// the answer can change after points are switched on or off. The last two arguments have no
// effect.
void CdnqvapiCalibDriverItf_Impl::GetObservations(
    std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>>& observations, std::int32_t kind,
    bool selectedOnly, std::int32_t, std::int32_t) {
  for (const auto& entry : data().points) {
    const CdnCalibPointEntry& point = entry.second;
    if (!CdnCalibPointPassesKind(point.active, point.marker, point.automatic, kind)) continue;
    for (const auto& obs : point.observations)
      observations[obs.first][entry.first] = obs.second;
  }
  // The selection is applied after filling, so entries the caller brought along for unselected
  // images are removed as well. Erasing returns the next iterator, which keeps the loop valid.
  if (selectedOnly)
    for (auto it = observations.begin(); it != observations.end();)
      it = data().selectedImages.count(it->first) ? std::next(it) : observations.erase(it);
}

void CdnqvapiCalibDriverItf_Impl::ClearCameraResults() { data().cameraResults.clear(); }

// A second result for the same image overwrites the first; results of other images stay until
// ClearCameraResults is called.
void CdnqvapiCalibDriverItf_Impl::SetCameraResult(std::int32_t image, const CdnCamParam& camera) {
  CamParamToCameraRecord(camera, data().cameraResults[image]);
}

void CdnqvapiCalibDriverItf_Impl::ClearPointResults() { data().pointResults.clear(); }

void CdnqvapiCalibDriverItf_Impl::SetPointResult(std::int32_t point, const CdnVect3<double>& position,
                                                 std::int32_t scope) {
  // Only positions with scope -1 are stored; for any other scope the call does nothing.
  if (scope == -1) data().pointResults[point] = position;
}

// Stored records are converted back one by one into the caller's map, where entries for images
// without a result stay as they were.
void CdnqvapiCalibDriverItf_Impl::GetCameraResults(std::map<std::int32_t, CdnCamParam>& cameras) {
  for (const auto& entry : data().cameraResults)
    CameraRecordToCamParam(entry.second, cameras[entry.first]);
}

void CdnqvapiCalibDriverItf_Impl::GetPointResults(std::map<std::int32_t, CdnVect3<double>>& positions) {
  positions = data().pointResults;
}

}  // namespace calibration
}  // namespace zp
