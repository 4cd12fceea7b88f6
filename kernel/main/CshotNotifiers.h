// Notifications of the shot sub-kernel. Type 4000000 carries the shot and
// camera-device changes (a set of ids, sub id by event), 4000001 the contour
// changes, 1000018 the rotation commands. Built on the stack and published.
#pragma once

#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace zp {
inline namespace kernel_main {

class CdnShotNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kShotNotifierType;
  enum SubId : std::int32_t {
    AddShot = 0,
    ReleaseShot = 1,
    AddCameraDevice = 2,
    ReleaseCameraDevice = 3,
    SequenceChange = 4,
    CameraChange = 6,
    TransformationChange = 8
  };
  explicit CdnShotNotifier(std::int32_t subId) : CdnNotifier(kType, subId) {}
  ~CdnShotNotifier() override;

  std::set<std::int32_t> ids;
};

// A shot was inserted (ids holds its id).
class CdnAddShotNotifier : public CdnShotNotifier {
public:
  explicit CdnAddShotNotifier(std::int32_t id) : CdnShotNotifier(AddShot) { ids.insert(id); }
  ~CdnAddShotNotifier() override;
};

class CdnReleaseShotNotifier : public CdnShotNotifier {
public:
  explicit CdnReleaseShotNotifier(std::int32_t id) : CdnShotNotifier(ReleaseShot) { ids.insert(id); }
  ~CdnReleaseShotNotifier() override;
};

class CdnAddCameraDeviceNotifier : public CdnShotNotifier {
public:
  explicit CdnAddCameraDeviceNotifier(std::int32_t id) : CdnShotNotifier(AddCameraDevice) { ids.insert(id); }
  ~CdnAddCameraDeviceNotifier() override;
};

class CdnReleaseCameraDeviceNotifier : public CdnShotNotifier {
public:
  explicit CdnReleaseCameraDeviceNotifier(std::int32_t id) : CdnShotNotifier(ReleaseCameraDevice) { ids.insert(id); }
  ~CdnReleaseCameraDeviceNotifier() override;
};

// A missing image was relocated and now exists.
class CdnShotSequenceChangeNotifier : public CdnShotNotifier {
public:
  explicit CdnShotSequenceChangeNotifier(std::int32_t id) : CdnShotNotifier(SequenceChange) { ids.insert(id); }
  ~CdnShotSequenceChangeNotifier() override;
};

// A shot's camera parameters changed: final is false while an action
// applies them and true once a camera change is complete.
class CdnShotCameraChangeNotifier : public CdnShotNotifier {
public:
  explicit CdnShotCameraChangeNotifier(bool final) : CdnShotNotifier(CameraChange), final(final) {}
  ~CdnShotCameraChangeNotifier() override;

  bool final;
};

// Shot id -> its transformation code before the change.
class CdnShotTransformationChangeNotifier : public CdnShotNotifier {
public:
  CdnShotTransformationChangeNotifier() : CdnShotNotifier(TransformationChange) {}
  ~CdnShotTransformationChangeNotifier() override;

  std::map<std::int32_t, std::int32_t> previous;
};

// After the rotation commands: the selected shots.
class CdnShotsTransformChangeNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kShotsTransformChangeNotifierType;
  CdnShotsTransformChangeNotifier() : CdnNotifier(kType, 0) {}
  ~CdnShotsTransformChangeNotifier() override;

  std::vector<std::int32_t> shotIds;
};

// A contour of a shot changed.
class CshotPolygon2DNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kShotContourNotifierType;
  CshotPolygon2DNotifier() : CdnNotifier(kType, 0) {}
  ~CshotPolygon2DNotifier() override;
};

}  // namespace kernel_main
}  // namespace zp
