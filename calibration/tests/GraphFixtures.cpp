/*
 * Builds the graph pieces the tests share: camera children set from a record in pixels, point
 * nodes, and residual nodes tied to one observation. A residual's observation and covariance nodes
 * keep pointers into the store's maps and look their entry up later, so the store must outlive
 * them. New nodes have no father yet; the caller has to hang them under one, which then releases
 * them.
 */
#include "GraphFixtures.h"

using namespace zp;

namespace calibtest {

void InstallCameraChildren(CdnENodeCamera* camera, const CdnCamParam& record, int order, bool relative) {
  auto* centre = new CdnENode_s3(true);
  centre->SetComponents(record.position);
  camera->SetChild(CdnENodeCamera::kCentre, centre);
  // Uses the same order and relative flag as the SetCameraRotation call below, so that the angles
  // are set in the convention the node has.
  camera->SetChild(CdnENodeCamera::kRotation, new CdnENodeGeneral3Rotation(order, relative));
  // The camera's rotation is world-to-camera.
  camera->SetCameraRotation(record.rotation.Transposed(), order, relative);

  auto* shot = dynamic_cast<CdnNodeShot*>(camera);
  const CdnScanDevice_Itf* device = shot ? shot->GetDevice() : nullptr;
  // These defaults leave the record in pixels when the camera is not a shot or the shot has no
  // device.
  CdnVect2<double> k(1.0, 1.0), offset(0.0, 0.0);
  if (device) {
    // k is the number of pixels per shot unit on each axis. A width of 2000 with scale 2 gives k.x
    // = 1000, so a focal of 1500 pixels is stored as 1.5.
    k = {device->GetWidth() / device->GetScale().x, device->GetHeight() / device->GetScale().y};
    offset = device->GetOffset();
  }
  auto* principal = new CdnENode_s2(true);
  principal->SetComponents({record.principalX / k.x + offset.x, record.principalY / k.y + offset.y});
  camera->SetChild(CdnENodeCamera::kPrincipalPoint, principal);
  // The focal is divided by k.x alone, so the aspect has to carry the ratio of the axes: with k =
  // (1000, 500) an aspect of 1 becomes 2.
  camera->SetChild(CdnENodeCamera::kAspect, new CdnENodeLeaf<double>(record.aspect * k.x / k.y, true));
  camera->SetChild(CdnENodeCamera::kFocal, new CdnENodeLeaf<double>(record.focal / k.x, true));
  auto* distortion = new CdnENode_s3(true);
  distortion->SetComponents({record.k[0], record.k[1], record.k[2]});
  camera->SetChild(CdnENodeCamera::kDistortion, distortion);
}

CdnENode_s3* MakePointNode(const CdnVect3<double>& p) {
  auto* point = new CdnENode_s3(true);
  point->SetComponents(p);
  return point;
}

namespace {

template <typename Residual, typename Weight> Residual* makeResidual(CdnENodeCamera* camera, CdnENode* point,
                                                                     const ObservationStore& store, int cameraId,
                                                                     int pointId) {
  // Both accessors use the same key pair, which ties the weight to its own observation.
  CdnEExtMapMapAccessor<CdnVect2<double>, int> pixel{&store.pixels, cameraId, pointId};
  CdnEExtMapMapAccessor<CdnECovariance*, int> covariance{&store.covariances, cameraId, pointId};
  return new Residual(camera, new CdnEObservationNode(pixel), point, new Weight(new CdnECovarianceNode(covariance)));
}

}  // namespace

CdnENodeResidualProj* MakeProjResidual(CdnENodeCamera* camera, CdnENode* point, const ObservationStore& store,
                                       int cameraId, int pointId) {
  return makeResidual<CdnENodeResidualProj, CdnENodeResidualWeight2>(camera, point, store, cameraId, pointId);
}

CdnENodeResidualPanoramicProj* MakePanoramicResidual(CdnENodeCamera* camera, CdnENode* point,
                                                     const ObservationStore& store, int cameraId, int pointId) {
  // The weight works on three components here and on two for the plain projection, although the
  // stored observation is a 2-vector in both cases.
  return makeResidual<CdnENodeResidualPanoramicProj, CdnENodeResidualWeight3>(camera, point, store, cameraId, pointId);
}

}  // namespace calibtest
