// CshotKernel: the sub-kernel that owns every change to the project's shots,
// their camera devices and the mask contours drawn on shots. Each change is
// an undoable action (CshotActions.h) submitted with DoAction; the actions
// call the apply operations below, which change the database, refresh the
// affected items and publish the shot notifications (CshotNotifiers.h).
//
// Item ids (CshotItemIds.h): dialog items 4000001-4000006 (the camera and
// overlay commands: commit runs them, revert refills their buffers), data
// items 4000009-4000093 (the property items, CshotKernelItems.cpp) and
// command items 4000096-4000106 (deleting, relocating, rotating shots,
// removing contours).
//
// The database's shot keeps the fields the items edit under its own names:
// transformation code = CdnShot rotation, overlay kind and path = overlay
// mode and overlay file, use flag = tf flag, real value = z, group number =
// group, projection kind = image kind; the camera device's film-back kind,
// focal status, distortion status, principal-point status, scan size and
// type code are its film-back status, field-of-view status, distortion
// status, principal-point status, image size and lens type.
//
// Image transformation codes: 0 "0°", 1 "90° CW", 2 "90° CCW", 3 "180°",
// 4 "Flip Horizontally", 5 "Flip vertically". The new code is
// kTransformTable[current][operation] (operations 0-5 name the same
// transformations). Rotations compose exactly among codes 0-3. The flips
// are involutions: applying the same flip twice gives back the code one
// started from. Where the exact product has a code it is used (a flip of a
// 180° shot is the other flip; both flips together are 180°); a flip of a
// quarter-turned shot mirrors the turn (90° CW <-> 90° CCW); a quarter turn
// of a flipped shot turns the flip's axis (horizontal <-> vertical). The
// project file stores codes 0-3 only; a flip is kept while the project is
// open.
//
// Lives as long as the application kernel. GUI thread only.
#pragma once

#include "database/contours/CdnContour.h"
#include "database/contours/CdnContourEditor.h"
#include "framework/CdnString.h"
#include "geometry/camera/CdnCamParam.h"
#include "kernel/base/CdnSubKernel.h"
#include "kernel/main/CshotItemIds.h"

#include <cstdint>
#include <set>
#include <vector>

namespace zp {
inline namespace database {
class CdnCameraDevice;
class CdnMaskContour;
class CdnShot;
}  // namespace database
inline namespace imaging {
class CdnImageSequence;
}  // namespace imaging
inline namespace kernel_main {

template <class P> class CshotCreateContourAction;

class CshotKernel : public CdnSubKernel, public CdnContourEditor<CdnPolygon2D> {
public:
  // clang-format off
  static constexpr int kTransformTable[6][6] = {
      // operation:  0  1  2  3  4  5      current code
                    {0, 1, 2, 3, 4, 5},  // 0 "0°"
                    {1, 3, 0, 2, 2, 2},  // 1 "90° CW"
                    {2, 0, 3, 1, 1, 1},  // 2 "90° CCW"
                    {3, 2, 1, 0, 5, 4},  // 3 "180°"
                    {4, 5, 5, 5, 0, 3},  // 4 "Flip Horizontally"
                    {5, 4, 4, 4, 3, 0},  // 5 "Flip vertically"
  };
  // clang-format on
  // The new code for an operation on a shot at code current; codes and
  // operations outside 0-5 leave the code as it is.
  static std::int32_t ComposeTransformation(std::int32_t current, std::int32_t operation);

  CshotKernel();
  // Deletes the temporary panorama image files, when a base is set.
  ~CshotKernel() override;

  // CdnContourEditor.
  CdnDatabase* GetEditedDatabase() override { return CdnSubKernel::GetDatabase(); }
  CdnActionManager* GetEditingActionManager() override;
  CdnDatabase* GetDatabase() const { return CdnSubKernel::GetDatabase(); }

  // Undoable operations.
  // The new shot's id; -1 when no action could be made (the shot is then
  // deleted).
  std::int32_t AddShot(CdnShot* shot);
  void DeleteShot(std::int32_t shotId);
  std::int32_t AddCameraDevice(CdnCameraDevice* device);
  void DeleteCameraDevice(std::int32_t deviceId);
  void ChangeOverlay(std::int32_t shotId, std::int32_t kind, const CdnString& path);
  void ChangeCamera(std::int32_t shotId, std::int32_t frame, const CdnCamParam& camera);
  void ChangeFilmBackInfo(std::int32_t deviceId, std::int32_t kind, double width, double height);
  void ChangeFocalInfo(std::int32_t deviceId, std::int32_t status, double fieldOfView);
  void ChangeDistoType(std::int32_t deviceId, std::int32_t typeCode);
  void ChangeDistoInfo(std::int32_t deviceId, std::int32_t status, double k1, double k2, double k3);
  void ChangePPointInfo(std::int32_t deviceId, std::int32_t status, double x, double y);
  void ChangeScanInfo(std::int32_t deviceId, std::int32_t width, std::int32_t height);
  void ChangeTransformation(std::int32_t shotId, std::int32_t code);
  // The polygon passes to the action; answers the action (owned by the undo
  // manager, null without a connected kernel).
  CshotCreateContourAction<CdnPolygon2D>* CreateContour(std::int32_t shotId, std::int32_t frame, CdnPolygon2D* polygon);
  void RemoveContours(std::int32_t shotId, std::int32_t frame, const std::set<std::int32_t>& contourIds);
  // One transformation change per selected shot, in one undo group.
  void RotateSelectedShots(std::int32_t operation);

  // Apply operations: called by the actions; they change the data at once.
  std::int32_t InsertShot(CdnShot* shot, std::int32_t id);
  CdnShot* RemoveShot(std::int32_t id);
  std::int32_t InsertCameraDevice(CdnCameraDevice* device, std::int32_t id);
  CdnCameraDevice* RemoveCameraDevice(std::int32_t id);
  void SetOverlay(std::int32_t shotId, std::int32_t kind, const CdnString& path);
  void SetShotCamera(std::int32_t shotId, std::int32_t frame, const CdnCamParam& camera);
  void SetFilmBackInfo(std::int32_t deviceId, std::int32_t kind, double width, double height);
  void SetFocalInfo(std::int32_t deviceId, std::int32_t status, double fieldOfView);
  void SetDistoType(std::int32_t deviceId, std::int32_t typeCode);
  void SetDistoInfo(std::int32_t deviceId, std::int32_t status, const double* k);
  void SetPPointInfo(std::int32_t deviceId, std::int32_t status, double x, double y);
  void SetScanInfo(std::int32_t deviceId, std::int32_t width, std::int32_t height);
  void SetTransformation(std::int32_t shotId, std::int32_t code);
  // Frame -1: the database's current frame. Both need a contour mask on
  // the shot: without one nothing is removed (null) or inserted (-1, the
  // polygon stays the caller's). Removal hands the polygon to the caller.
  CdnPolygon2D* RemoveShotContour(std::int32_t shotId, std::int32_t frame, std::int32_t contourId);
  std::int32_t InsertShotContour(std::int32_t shotId, std::int32_t frame, CdnPolygon2D* polygon, std::int32_t id);

  // True when the image of the sequence's first frame can be had (a missing
  // sequence counts as present). Otherwise asks CdnShotNotFoundNotifier with
  // the first frame's file name; path becomes the answer, or empty.
  bool CheckImageFile(CdnImageSequence* sequence, CdnString& path);
  // Re-points a shot whose image is missing at the path the user gives.
  bool RelocateShotImage(CdnShot* shot);
  // The last shot, in id order, of the device; null when none.
  CdnShot* FindShotUsingDevice(const CdnCameraDevice* device);
  CdnMaskContour* GetContourMask(CdnShot* shot) const;

  // Contour editor overrides: run the editor's operation, then publish
  // CshotPolygon2DNotifier.
  void RestoreContours(const SnapshotMap& snapshots) override;
  void SetNodePositions(std::int32_t id, const PositionMap& positions) override;
  void InsertNode(std::int32_t id, const Iterator& at, const CdnVect2<double>& position) override;
  // With exactly one selected shot the copy replaces the contour (same id)
  // in that shot and the database and is returned; otherwise null.
  CdnPolygon2D* CopyWithoutNodes(std::int32_t id, const std::vector<Iterator>& nodes) override;

  // Kernel state read by the items and tests.
  const double* GetRotationBuffer() const { return m_rotation; }
  const double* GetPositionBuffer() const { return m_position; }
  const double* GetPrincipalPointBuffer() const { return m_principal; }
  std::int32_t GetOverlayKindBuffer() const { return m_overlayKind; }
  const CdnString& GetOverlayPathBuffer() const { return m_overlayPath; }
  void SetPanoramaImageBase(const CdnString& base, std::int32_t kind) {
    m_panoramaBase = base;
    m_panoramaKind = kind;
  }

  // Data-server part (framework names, see CdnSubKernel.h).
  void RegisterIds() override;
  void ExecuteCommand(CdnDataControl& record) override;      // property items: apply
  void UpdateCommand(CdnDataControl& record) override;       // property items: query
  void ExecuteConditional(CdnDataControl& record) override;  // selection items: execute
  void UpdateConditional(CdnDataControl& record) override;   // selection items: query
  void CommitItem(std::int32_t itemId) override;             // dialog commands: run
  void BeginItem(std::int32_t itemId) override;              // commands: refill the buffers

private:
  void RefreshItems(std::initializer_list<std::int32_t> ids);
  void RefreshRange(std::int32_t first, std::int32_t last);
  bool HasShotsOrDevices();
  std::vector<std::int32_t> SelectedShotIds();
  CdnShot* SingleSelectedShot();
  CdnCameraDevice* SingleSelectedDevice();
  // Property items (CshotKernelItems.cpp).
  void QueryDeviceItem(CdnDataControl& record, CdnCameraDevice& device);
  void ApplyDeviceItem(CdnDataControl& record, CdnCameraDevice& device);
  bool QueryCameraItem(CdnDataControl& record, CdnShot& shot, CdnCamParam& camera);
  void ApplyCameraItem(CdnDataControl& record, CdnShot& shot, CdnCamParam& camera);
  void QueryShotItem(CdnDataControl& record);
  void ApplyShotItem(CdnDataControl& record);
  void AssignCameraDevice(std::int32_t deviceId);
  double FocalScaleOfDevice(const CdnCameraDevice& device, bool firstShot);

  double m_rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double m_position[3] = {0, 0, 0};
  double m_principal[2] = {0, 0};
  std::int32_t m_overlayKind = 0;
  CdnString m_overlayPath;
  CdnString m_panoramaBase;
  std::int32_t m_panoramaKind = 0;
  std::int32_t m_shotFocalUnit = 0;
  bool m_checkFocalKnown = false;     // kDeviceFocalKnownItem
  bool m_checkFocalConstant = false;  // kDeviceFocalConstantItem
  bool m_checkDistoKnown = false;     // kDeviceDistortionKnownItem
  bool m_checkDistoConstant = false;  // kDeviceDistortionConstantItem
  std::int32_t m_deviceFocalUnit = 0;
  std::int32_t m_selectedLocator = -1;
};

}  // namespace kernel_main
}  // namespace zp
