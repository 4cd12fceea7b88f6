// The driver interface of the application: answers every query from the
// calibration data set reached through its holder, and forwards progress to
// the callback the data set's run sets.
#pragma once

#include "calibration/driver/CdnCalibDriverItf.h"

namespace zp {
// The namespace is inline, so zp::CdnCalibDriverHolder and zp::calibration::CdnCalibDriverHolder
// name the same class.
inline namespace calibration {

// Declared only: this header keeps a pointer to one class and returns a reference to the other.
// Code that reaches into either needs its full definition.
class CdnCalibDriverHolder;
class CdnCalibDataSet;

// The object stores just the holder pointer and the progress callback, so a copy would share the
// same holder.
class CdnqvapiCalibDriverItf_Impl : public CdnCalibDriver_Itf {
public:
  // The raw pointer is kept without a check or a declared destructor to free it; the holder must
  // stay alive while queries go through it.
  explicit CdnqvapiCalibDriverItf_Impl(CdnCalibDriverHolder* holder) : holder(holder) {}

  void GetSequenceKeys(std::vector<std::int32_t>& keys) override;
  void GetSequenceImageSize(std::int32_t sequence, std::int32_t& width, std::int32_t& height) override;
  std::int32_t GetSequenceFirstImage(std::int32_t sequence) override;
  std::int32_t GetSequenceLastImage(std::int32_t sequence) override;
  std::int32_t GetSequenceCamera(std::int32_t sequence) override;
  void GetCameraImages(std::int32_t camera, std::set<std::int32_t>& images) override;
  void GetCameraSequences(std::int32_t camera, std::set<std::int32_t>& sequences) override;
  void GetSelectedImages(std::set<std::int32_t>& images) override;
  void GetCalibratedImages(std::set<std::int32_t>& images) override;
  void GetSeedPair(std::int32_t& first, std::int32_t& second) override;
  void FilterPoints(std::set<std::int32_t>& pointIds, std::int32_t kind, std::int32_t selectionId) override;
  std::int32_t GetFirstImageLimit() override;
  std::int32_t GetLastImageLimit() override;
  std::int32_t GetFirstSelectedImage() override;
  std::int32_t GetSelectedImageEnd() override;
  CdnCameraInfo_Itf* GetCameraInfo(std::int32_t camera) override;
  void GetCameraInfos(std::map<std::int32_t, CdnCameraInfo_Itf*>& cameras) override;
  CdnScanDevice_Itf* GetScanDevice(std::int32_t image) override;
  CdnCameraConstraint_Itf* GetCameraConstraint(std::int32_t key) override;
  void GetCameraConstraints(std::map<std::int32_t, CdnCameraConstraint_Itf*>& constraints) override;
  void SelectCameraConstraints(bool byKind, std::int32_t kind, bool byReference, std::int32_t reference, bool byImages,
                               const std::set<std::int32_t>& images, std::set<std::int32_t>& keys) override;
  // Answers 0 whatever the argument and does not touch the holder.
  std::int32_t ReservedQuery(std::int32_t) override { return 0; }
  void ReservedNotify2(std::int32_t, std::int32_t) override {}
  void ReservedNotify1(std::int32_t) override {}
  // An absent point is first entered with the default flags.
  bool IsAutomaticPoint(std::int32_t point) override;
  CdnPtRelation_Itf* GetPtRelation(std::int32_t key) override;
  // The bundle solve fills an empty map through this call when its engine is a driver with an
  // interface, then skips null and disabled entries. Kinds 4, 5 and 7 become residuals; a kind 7
  // relation with value 2 and weight 3 is built with 6.
  void GetPtRelations(std::map<std::int32_t, CdnPtRelation_Itf*>& relations) override;
  void SelectPtRelations(bool byKind, std::int32_t kind, bool byPoints, const std::vector<std::int32_t>& points,
                         std::set<std::int32_t>& keys) override;
  // The map and the flag go on unchanged, so what strict means is settled in
  // KnownPointsFromRelations.
  void GetKnownPoints(std::map<std::int32_t, CdnVect3<double>>& positions, bool strict) override {
    KnownPointsFromRelations(positions, strict);
  }
  CdnCoordSystem_Itf* GetCoordSystem() override;
  std::int32_t GetCoordSystemMode() override;
  void GetObservations(std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>>& observations,
                       std::int32_t kind, bool selectedOnly, std::int32_t, std::int32_t) override;
  void ReservedImages(const std::set<std::int32_t>&, bool) override {}
  void ClearCameraResults() override;
  void SetCameraResult(std::int32_t image, const CdnCamParam& camera) override;
  void ClearPointResults() override;
  void SetPointResult(std::int32_t point, const CdnVect3<double>& position, std::int32_t scope) override;
  // The callback is handed on even when null, so that case is left to CdnForwardProgress, whose
  // answer is returned as it is.
  bool ReportProgress(const CdnCalibDriverStatus& status) override {
    return CdnForwardProgress(progressCallback, status);
  }
  void GetCameraResults(std::map<std::int32_t, CdnCamParam>& cameras) override;
  void GetPointResults(std::map<std::int32_t, CdnVect3<double>>& positions) override;

  // Null switches reporting off.
  void SetProgressCallback(CdnCalibDriverItfCallback callback) { progressCallback = callback; }

  CdnCalibDriverHolder* holder;
  // Read anew at each report, so a change counts from the next one. No lock guards it: set it
  // while no other thread reports.
  CdnCalibDriverItfCallback progressCallback = nullptr;

private:
  // Const covers only the pointer: the reference returned still lets a const method change the
  // data set.
  CdnCalibDataSet& data() const;
};

}  // namespace calibration
}  // namespace zp
