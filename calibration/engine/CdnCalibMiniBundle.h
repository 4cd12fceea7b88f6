// Small calibration engine for photos stitched by hand: built from the
// window's maps of devices, camera records, observations and known points,
// it re-adjusts the moving shots and points in one bundle and hands back
// camera records and point positions. Never touches the project database.
#pragma once

#include "calibration/engine/CdnCalibEngine.h"

#include <map>
#include <set>

namespace zp {
inline namespace calibration {

// The image of one mini-bundle shot: device coordinates run from 0 to 1
// across the image.
class CdnMiniBundle_ScanDev : public CdnScanDevice_Itf {
public:
  CdnMiniBundle_ScanDev() = default;
  explicit CdnMiniBundle_ScanDev(const CdnCamParam& record) : record(record) {}
  CdnVect2<double> GetScale() const override { return {1.0, 1.0}; }
  CdnVect2<double> GetOffset() const override { return {0.0, 0.0}; }
  std::int32_t GetWidth() const override { return static_cast<std::int32_t>(record.width); }
  std::int32_t GetHeight() const override { return static_cast<std::int32_t>(record.height); }

  CdnCamParam record;
};

class CdnCalibMiniBundle : public CdnCalibEngine {
public:
  using DeviceShots = std::map<CdnCameraInfo_Itf*, std::set<int>>;
  using CameraRecords = std::map<int, CdnCamParam>;
  using Observations = std::map<int, std::map<int, CdnVect2<double>>>;
  using Points = std::map<int, CdnVect3<double>>;

  CdnCalibMiniBundle(const DeviceShots& devices, const CameraRecords& records, const Observations& observed,
                     const Points& known, int verbosity);
  ~CdnCalibMiniBundle() override;

  void SetShots(const DeviceShots& devices, const CameraRecords& records, bool keepRecordFocal, bool clearFirst);
  void SetObservations(const Observations& observed, bool clearFirst);
  void SetPoints(const Points& known, bool clearFirst);
  // Solves the unlocked parameters of `freeMask` of the moving shots and
  // the moving points; restores every shot's locks afterwards. Answers the
  // bundle run's result code (17 done).
  CdnCalibResult Adjust(std::int32_t freeMask, const std::set<int>& moving, const std::set<int>& all,
                        const std::set<int>& movingPoints, const std::set<int>& allPoints);

  bool ReportResidual(double) override { return true; }
  CdnCalibResult DumpToFile(const char* path) override;
  bool ReportStep(int, int) override { return true; }

  // Shot whose extrinsics the last Adjust held to fix the gauge (-1 none).
  int GetGaugeAnchor() const { return m_anchor; }

private:
  std::map<int, CdnMiniBundle_ScanDev> m_devices;
  std::int32_t m_verbosity;
  int m_anchor = -1;
};

}  // namespace calibration
}  // namespace zp
