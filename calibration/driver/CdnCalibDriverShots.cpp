// Shots of the engine built from the cameras of the driver's interface.
#include "calibration/driver/CdnCalibDriver.h"
#include "geometry/camera/CdnCameraType.h"

#include <map>

namespace zp {
inline namespace calibration {

namespace {

// Centre coordinates a kind of pose constraint shares (x 0, y 1, z 2).
std::vector<int> sharedAxes(std::int32_t kind) {
  switch (kind) {
    case 5: return {1, 2};
    case 6: return {0, 2};
    case 7: return {0, 1};
    case 8: return {2};
    case 9: return {0};
    case 10: return {1};
    default: return {};
  }
}

// The images of constraint `key` that are among `images`.
std::set<std::int32_t> constraintImagesIn(CdnCalibDriver_Itf& itf, std::int32_t key,
                                          const std::set<std::int32_t>& images) {
  std::set<std::int32_t> tied, members;
  if (CdnCameraConstraint_Itf* constraint = itf.GetCameraConstraint(key)) constraint->GetImages(tied);
  for (std::int32_t image : tied)
    if (images.count(image)) members.insert(image);
  return members;
}

}  // namespace

void CdnCalibDriver::BuildShotsFromCameras() {
  RemoveAllShots();
  const bool selectionActive = selectionId != -1;
  std::map<std::int32_t, CdnCameraInfo_Itf*> cameras;
  itf->GetCameraInfos(cameras);
  for (const auto& camera : cameras)
    if (camera.second) AddCameraShots(camera.first, camera.second->GetModel(), selectionActive);
}

void CdnCalibDriver::AddCameraShots(std::int32_t camera, std::int32_t model, bool selectionActive) {
  std::set<std::int32_t> cameraImages, selected, images;
  itf->GetCameraImages(camera, cameraImages);
  itf->GetSelectedImages(selected);
  for (std::int32_t image : cameraImages)
    if (selected.count(image)) images.insert(image);
  CdnCameraInfo_Itf* info = itf->GetCameraInfo(camera);
  if (images.empty() || !info) return;
  const std::int32_t first = *images.begin();
  const std::int32_t own = FirstSelectedImage() - 1;  // names no shot: a new node each

  std::int32_t fs, fv, ps, pv, as, av, ds, dv;
  double f, px, py, a, unused;
  CdnVect3<double> k;
  info->GetFocal(fs, fv, f);
  info->GetPrincipalPoint(ps, pv, px, py);
  info->GetAspect(as, av, a, unused);
  info->GetDistortion(ds, dv, k);
  const std::int32_t focalSource = fv == 1 ? own : first, ppSource = pv == 1 ? own : first;
  const std::int32_t aspectSource = av == 1 ? own : first, distortionSource = dv == 1 ? own : first;
  const double filmBack = info->GetFilmBack(1);

  // Pose groups: each image its own centre and rotation unless tied.
  std::map<std::int32_t, std::int32_t> centreSource, rotationSource;
  for (std::int32_t image : images)
    centreSource[image] = rotationSource[image] = own;
  auto tieImages = [&](std::int32_t kind, std::map<std::int32_t, std::int32_t>& sources) {
    std::set<std::int32_t> keys;
    itf->SelectCameraConstraints(true, kind, true, camera, true, images, keys);
    for (std::int32_t key : keys) {
      const std::set<std::int32_t> members = constraintImagesIn(*itf, key, images);
      if (members.empty()) continue;
      for (std::int32_t image : members)
        if (image != *members.begin()) sources[image] = *members.begin();
    }
  };
  if (!selectionActive) {
    tieImages(4, centreSource);
    tieImages(12, centreSource);
    tieImages(12, rotationSource);
  }

  auto addShot = [&](std::int32_t image, std::int32_t focal) {
    AddShot(model, image, itf->GetScanDevice(image), centreSource[image], rotationSource[image], ppSource, focal,
            aspectSource, distortionSource);
  };
  // A focal in millimetres over the film back; none without a film back.
  auto setFocal = [&](std::int32_t image, double millimetres, bool lock) {
    if (filmBack > 0.0) {
      const double value = millimetres / filmBack;
      SetShotParam(image, 4, &value, true);
    }
    LockShotParameters(image, kShotParamFocal, lock, false);
  };

  if (fv != 0 && fs != 0) {
    std::set<std::int32_t> grouped, keys;
    itf->SelectCameraConstraints(true, 0, true, camera, true, images, keys);
    for (std::int32_t key : keys) {
      CdnCameraConstraint_Itf* constraint = itf->GetCameraConstraint(key);
      const std::set<std::int32_t> members = constraintImagesIn(*itf, key, images);
      if (!constraint || members.empty()) continue;
      const std::int32_t g = *members.begin();
      for (std::int32_t image : members) {
        addShot(image, g);
        grouped.insert(image);
      }
      double value = 0.0;
      if (constraint->GetState() != 2 && constraint->GetValue(value))
        setFocal(g, value, constraint->GetState() == 0);
      else
        LockShotParameters(g, kShotParamFocal, false, false);
    }
    for (std::int32_t image : images) {
      if (grouped.count(image)) continue;
      addShot(image, own);
      if (fs != 2)
        setFocal(image, f, fs == 0);
      else
        LockShotParameters(image, kShotParamFocal, false, false);
    }
  } else {
    for (std::int32_t image : images) {
      if (IsRectilinearType(model))
        addShot(image, focalSource);
      else
        AddPanoramicShot(model, image, itf->GetScanDevice(image), centreSource[image], rotationSource[image]);
    }
    if (fs != 2) {
      // A per-image known focal (variant 1) names no shot as its source:
      // each image takes it.
      if (focalSource == own) {
        for (std::int32_t image : images)
          setFocal(image, f, fs == 0);
      } else {
        setFocal(focalSource, f, fs == 0);
      }
    }
  }

  for (std::int32_t image : images) {
    if (ps != 2) {
      const double principal[2] = {px, py};
      SetShotParam(image, 2, principal, true);
    }
    if (as != 2) SetShotParam(image, 3, &a, true);
    if (ds != 2) {
      const double coefficients[3] = {k.x, k.y, k.z};
      SetShotParam(image, 5, coefficients, true);
    }
    if (LockShotParameters(image, kShotParamPrincipal, ps == 0, false) == kCalibDone &&
        LockShotParameters(image, kShotParamAspect, as == 0, false) == kCalibDone)
      LockShotParameters(image, kShotParamDistortion, ds == 0, false);
  }

  if (selectionActive) return;
  for (std::int32_t kind = 5; kind <= 10; ++kind) {
    std::set<std::int32_t> keys;
    itf->SelectCameraConstraints(true, kind, true, camera, true, images, keys);
    for (std::int32_t key : keys) {
      const std::set<std::int32_t> members = constraintImagesIn(*itf, key, images);
      if (members.empty()) continue;
      CdnNodeShot* source = GetShotNode(*members.begin());
      auto* from = source ? dynamic_cast<CdnENode_s3*>(source->GetChild(0)) : nullptr;
      if (!from) continue;
      for (std::int32_t image : members) {
        CdnNodeShot* shot = GetShotNode(image);
        auto* centre = shot ? dynamic_cast<CdnENode_s3*>(shot->GetChild(0)) : nullptr;
        if (!centre || centre == from) continue;
        for (int axis : sharedAxes(kind))
          centre->SetChild(axis, from->GetChild(axis));
      }
    }
  }
}

void CdnCalibDriver::CollectPoseGroup(std::int32_t image, std::set<std::int32_t>& images) {
  std::set<std::int32_t> keys;
  itf->SelectCameraConstraints(true, 12, false, 0, true, {image}, keys);
  for (std::int32_t key : keys)
    if (CdnCameraConstraint_Itf* constraint = itf->GetCameraConstraint(key)) {
      images.clear();
      constraint->GetImages(images);
    }
  images.insert(image);
}

CdnCalibResult CdnCalibDriver::SetShotFromCamParam(std::int32_t image, const CdnCamParam& camera, std::int32_t mask) {
  CdnNodeShot* shot = GetShotNode(image);
  CdnScanDevice_Itf* device = itf->GetScanDevice(image);
  if (!shot || !device) return kCalibFailed;
  if (mask & kShotParamCentre) {
    double centre[3];
    GetShotParam(image, 0, centre);
    for (int i = 0; i < 3; ++i)
      if (mask & (kShotParamCentreX << i)) centre[i] = camera.position[i];
    SetShotParam(image, 0, centre, true);
  }
  if ((mask & kShotParamRotation) && shot->GetRotationNode())
    shot->GetRotationNode()->SetRotation(options.rotationTransposed ? camera.rotation : camera.rotation.Transposed(),
                                         options.rotationOrder, options.rotationFlag);
  const double w = device->GetWidth() / device->GetScale().x, h = device->GetHeight() / device->GetScale().y;
  if (!(w > 0.0) || !(h > 0.0)) return kCalibFailed;
  const double principal[2] = {device->PixelToDeviceX(camera.principalX), device->PixelToDeviceY(camera.principalY)};
  const double aspect = w / h * camera.aspect, focal = camera.focal / w;
  CdnCalibResult result = SetShotParam(image, 2, principal, true);
  if (result == kCalibDone) result = SetShotParam(image, 3, &aspect, true);
  if (result == kCalibDone) result = SetShotParam(image, 4, &focal, true);
  if (result == kCalibDone) result = SetShotParam(image, 5, camera.k, true);
  if (result != kCalibDone) return result;
  shot->Update();
  return kCalibDone;
}

CdnCalibResult CdnCalibDriver::SetShotsFromCameraRecords(const std::map<std::int32_t, CdnCamParam>& cameras,
                                                         bool lock) {
  BuildShotsFromCameras();
  for (const auto& entry : cameras)
    if (SetShotFromCamParam(entry.first, entry.second, kShotParamAll) == kCalibDone && lock)
      LockShotParameters(entry.first, kShotParamAll, true, false);
  GetShotMap()->Update();
  return kCalibDone;
}

}  // namespace calibration
}  // namespace zp
