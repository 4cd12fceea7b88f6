// CsgKernel: the shot cameras brought in line with the shots' records.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "kernel/scenegraph/CsgKernel.h"

namespace zp {
inline namespace scenegraph_kernel {

// Records without a shot or camera are skipped, as are cubic cameras.
void CsgKernel::SynchronizeShotCameras(const std::vector<std::pair<std::int32_t, CdnCamParam>>& cameras) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (const auto& [serial, record] : cameras) {
    // Only the serial bits are kept and the shot kind is put on them, so a full id works as well
    // as a bare serial.
    const std::int32_t shotId = MakeElementId(KindShot, serial & kElementSerialMask);
    CdnShot* shot = db->GetShot(shotId);
    CsgCamera* camera = shot ? zp::FindCameraOfShot(shotId, *db) : nullptr;
    if (!camera || dynamic_cast<CsgCubicCamera*>(camera)) continue;
    // The shot must be updated first, because SetFromShot reads the camera's new state from it.
    shot->GetCamera().SetCamParam(record, kFirstElementId);
    CsgShotCamEditor(camera).SetFromShot(*shot);
    camera->SetCalibrated(record.valid);
  }
}

}  // namespace scenegraph_kernel
}  // namespace zp
