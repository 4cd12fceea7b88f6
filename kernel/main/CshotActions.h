// The undoable actions of the shot sub-kernel. Each runs in the main
// kernel's undo manager, finds the shot kernel through its context (the
// kernel's CdnActionHandler base) and changes the data only through the
// kernel's apply operations, which refresh the widgets and publish the
// notifications. Steps as the manager calls them: Prepare(false) records the
// old values, Execute applies the new ones, Finish keeps the action; Undo
// applies the old values; Redo applies the new ones again.
//
// An action that holds an element out of the database (a deleted shot, an
// undone addition) owns it and deletes it when it is destroyed.
#pragma once

#include "database/contours/CdnContour.h"
#include "framework/CdnAction.h"
#include "framework/CdnString.h"
#include "geometry/camera/CdnCamParam.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace zp {
inline namespace database {
class CdnCameraDevice;
class CdnElementNamed;
class CdnMarkerDatabase;
class CdnShot;
}  // namespace database
inline namespace kernel_main {

class CshotKernel;

class CshotKernelAction : public CdnAction {
public:
  ~CshotKernelAction() override;
  // The catalog text of the name id when it has one, else the class name
  // without "Cshot" and "Action", split before capitals.
  CdnString GetName() const override;

protected:
  CshotKernel* GetKernel() const;
};

// Adds or removes one shot or camera device.
class CshotAction : public CshotKernelAction {
public:
  ~CshotAction() override;
  std::int32_t GetElementId() const { return m_elementId; }
  bool OwnsElement() const { return m_owns; }

protected:
  void Keep(CdnElementNamed* element) {
    m_element = element;
    m_owns = element != nullptr;
  }
  void GiveBack() { m_owns = false; }

  std::int32_t m_elementId = -1;
  CdnElementNamed* m_element = nullptr;
  bool m_owns = false;
};

class CshotAddShotAction : public CshotAction {
public:
  explicit CshotAddShotAction(CdnShot* shot);
  void Execute() override;
  void Undo() override;
  void Redo() override;
};

class CshotDeleteShotAction : public CshotAction {
public:
  explicit CshotDeleteShotAction(std::int32_t shotId);
  ~CshotDeleteShotAction() override;
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::unique_ptr<CdnMarkerDatabase> m_markers;
  // The contours of the shot's mask: id, frame, contour (owned while the
  // shot is out of the database).
  struct MaskContour {
    std::int32_t id;
    std::int32_t frame;
    CdnContour* contour;
  };
  std::vector<MaskContour> m_contours;
  bool m_ownsContours = false;
};

class CshotAddCameraDeviceAction : public CshotAction {
public:
  explicit CshotAddCameraDeviceAction(CdnCameraDevice* device);
  void Execute() override;
  void Undo() override;
  void Redo() override;
};

class CshotDeleteCameraDeviceAction : public CshotAction {
public:
  explicit CshotDeleteCameraDeviceAction(std::int32_t deviceId);
  void Execute() override;
  void Undo() override;
};

class CshotChangeCameraAction : public CshotKernelAction {
public:
  CshotChangeCameraAction(std::int32_t frame, const std::map<std::int32_t, CdnCamParam>& cameras);
  void Prepare(bool redo) override;
  void Execute() override;
  // Publishes CdnShotCameraChangeNotifier with the final flag set.
  FinishResult Finish(bool redo) override;
  void Undo() override;

private:
  std::int32_t m_frame;
  std::map<std::int32_t, CdnCamParam> m_new;
  std::map<std::int32_t, CdnCamParam> m_old;
};

class CshotChangeOverlayAction : public CshotKernelAction {
public:
  CshotChangeOverlayAction(std::int32_t shotId, std::int32_t kind, const CdnString& path);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_shotId, m_kind, m_oldKind = 0;
  CdnString m_path, m_oldPath;
};

class CshotChangeFilmBackInfoAction : public CshotKernelAction {
public:
  CshotChangeFilmBackInfoAction(std::int32_t deviceId, std::int32_t kind, double width, double height);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_deviceId, m_kind, m_oldKind = 0;
  double m_width, m_height, m_oldWidth = 0, m_oldHeight = 0;
};

class CshotChangeFocalInfoAction : public CshotKernelAction {
public:
  CshotChangeFocalInfoAction(std::int32_t deviceId, std::int32_t status, double fieldOfView);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_deviceId, m_status, m_oldStatus = 0;
  double m_fov, m_oldFov = 0;
};

class CshotChangeDistoTypeAction : public CshotKernelAction {
public:
  CshotChangeDistoTypeAction(std::int32_t deviceId, std::int32_t typeCode);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_deviceId, m_type, m_oldType = 0;
};

class CshotChangeDistoInfoAction : public CshotKernelAction {
public:
  CshotChangeDistoInfoAction(std::int32_t deviceId, std::int32_t status, double k1, double k2, double k3);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_deviceId, m_status, m_oldStatus = 0;
  double m_k[3], m_oldK[3] = {0, 0, 0};
};

class CshotChangePPointInfoAction : public CshotKernelAction {
public:
  CshotChangePPointInfoAction(std::int32_t deviceId, std::int32_t status, double x, double y);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_deviceId, m_status, m_oldStatus = 0;
  double m_x, m_y, m_oldX = 0, m_oldY = 0;
};

class CshotChangeScanInfoAction : public CshotKernelAction {
public:
  CshotChangeScanInfoAction(std::int32_t deviceId, std::int32_t width, std::int32_t height);
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_deviceId, m_width, m_height, m_oldWidth = 0, m_oldHeight = 0;
};

class CshotChangeTransformationAction : public CshotKernelAction {
public:
  CshotChangeTransformationAction(std::int32_t shotId, std::int32_t code);
  // "Image Transformation Change".
  CdnString GetName() const override;
  void Prepare(bool redo) override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_shotId, m_code, m_oldCode = 0;
};

template <class P> class CshotCreateContourAction : public CshotKernelAction {
public:
  CshotCreateContourAction(std::int32_t shotId, std::int32_t frame, P* polygon)
      : m_shotId(shotId), m_frame(frame), m_polygon(polygon), m_owns(polygon != nullptr) {}
  ~CshotCreateContourAction() override {
    if (m_owns) delete m_polygon;
  }
  void Execute() override;
  void Undo() override;
  void Redo() override;
  // The contour's id once inserted; -1 before or when the shot has no mask.
  std::int32_t GetContourId() const { return m_id; }

private:
  std::int32_t m_shotId, m_frame;
  P* m_polygon;
  bool m_owns;
  std::int32_t m_id = -1;
};

class CshotRemoveContourAction : public CshotKernelAction {
public:
  CshotRemoveContourAction(std::int32_t shotId, std::int32_t frame, const std::set<std::int32_t>& ids);
  ~CshotRemoveContourAction() override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_shotId, m_frame;
  std::set<std::int32_t> m_ids;
  std::map<std::int32_t, CdnPolygon2D*> m_kept;
};

}  // namespace kernel_main
}  // namespace zp
