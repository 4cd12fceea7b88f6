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

class FixedDevice : public CdnScanDevice_Itf {
public:
  FixedDevice(int width, int height, CdnVect2<double> scale = {1.0, 1.0}, CdnVect2<double> offset = {0.0, 0.0})
      : m_width(width), m_height(height), m_scale(scale), m_offset(offset) {}
  CdnVect2<double> GetScale() const override { return m_scale; }
  CdnVect2<double> GetOffset() const override { return m_offset; }
  std::int32_t GetWidth() const override { return m_width; }
  std::int32_t GetHeight() const override { return m_height; }

private:
  int m_width, m_height;
  CdnVect2<double> m_scale, m_offset;
};

// Replaces the placeholder children of `camera` with engine-like nodes and
// sets them from `record` (pixels; converted to the shot's units when the
// camera is a shot with a device).
void InstallCameraChildren(CdnENodeCamera* camera, const CdnCamParam& record, int order = 1, bool relative = false);
CdnENode_s3* MakePointNode(const CdnVect3<double>& p);

// Observation stores of a graph, keyed (camera, point).
struct ObservationStore {
  std::map<int, std::map<int, CdnVect2<double>>> pixels;
  std::map<int, std::map<int, CdnECovariance*>> covariances;
};

// New residual node reading observation (cameraId, pointId) of `store`.
CdnENodeResidualProj* MakeProjResidual(CdnENodeCamera* camera, CdnENode* point, const ObservationStore& store,
                                       int cameraId, int pointId);
CdnENodeResidualPanoramicProj* MakePanoramicResidual(CdnENodeCamera* camera, CdnENode* point,
                                                     const ObservationStore& store, int cameraId, int pointId);

}  // namespace calibtest
