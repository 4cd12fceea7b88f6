// Test kit: builds graph nodes the way the engine does (shots with a
// rotation node, 3-vector centre and distortion, 2-vector principal point,
// scalar aspect and focal; points as vectors of three leaves; observations
// read from an observation store) and a fixed-size image device.
#pragma once

#include "calibration/driver/CdnCalibItf.h"
#include "calibration/graph/CdnENodeResidual.h"
#include "calibration/graph/CdnNodeShot.h"
#include "geometry/camera/CdnCamParam.h"

#include <map>

namespace calibtest {

class FixedDevice : public zp::CdnScanDevice_Itf {
public:
  FixedDevice(int width, int height, zp::CdnVect2<double> scale = {1.0, 1.0}, zp::CdnVect2<double> offset = {0.0, 0.0})
      : m_width(width), m_height(height), m_scale(scale), m_offset(offset) {}
  zp::CdnVect2<double> GetScale() const override { return m_scale; }
  zp::CdnVect2<double> GetOffset() const override { return m_offset; }
  std::int32_t GetWidth() const override { return m_width; }
  std::int32_t GetHeight() const override { return m_height; }

private:
  int m_width, m_height;
  zp::CdnVect2<double> m_scale, m_offset;
};

// Replaces the placeholder children of `camera` with engine-like nodes and
// sets them from `record` (pixels; converted to the shot's units when the
// camera is a shot with a device).
void InstallCameraChildren(zp::CdnENodeCamera* camera, const zp::CdnCamParam& record, int order = 1,
                           bool relative = false);
zp::CdnENode_s3* MakePointNode(const zp::CdnVect3<double>& p);

// Observation stores of a graph, keyed (camera, point).
struct ObservationStore {
  std::map<int, std::map<int, zp::CdnVect2<double>>> pixels;
  std::map<int, std::map<int, zp::CdnECovariance*>> covariances;
};

// New residual node reading observation (cameraId, pointId) of `store`.
zp::CdnENodeResidualProj* MakeProjResidual(zp::CdnENodeCamera* camera, zp::CdnENode* point,
                                           const ObservationStore& store, int cameraId, int pointId);
zp::CdnENodeResidualPanoramicProj* MakePanoramicResidual(zp::CdnENodeCamera* camera, zp::CdnENode* point,
                                                         const ObservationStore& store, int cameraId, int pointId);

}  // namespace calibtest
