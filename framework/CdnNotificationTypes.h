// The notification types of the client (CdnNotifier::GetType), by name: one
// number per family of notifications, the sub id telling its members apart.
// Publishers and subscribers take the numbers from here, so that two
// families never share one; a new family takes a free number.
#pragma once

#include <cstdint>

enum : std::int32_t {
  // Document events (sub ids: CdnDatabaseNotification).
  kDatabaseNotification = 1000000,
  // The preferences kernel (sub ids: CdnPreferencesNotifierT).
  kPreferencesNotifierType = 1000001,
  kDataRejectedNotifierType = 1000002,
  kMessagePromptNotifierType = 1000003,
  kSelectionChangeNotifierType = 1000004,
  // Progress of a long computation: sub id 0 asks whether to go on, 1 carries
  // status texts.
  kProgressNotifierType = 1000005,
  kShotNotFoundNotifierType = 1000008,
  kFileNotFoundNotifierType = 1000009,
  kPromptOverwriteFileNotifierType = 1000010,
  kElementRenamedNotifierType = 1000012,
  kFileUpdatedNotifierType = 1000016,
  kShotsTransformChangeNotifierType = 1000018,
  // Sub ids: CdnRedrawSuspendNotification.
  kRedrawSuspendNotification = 1000028,
  kEncodeFileUpdateNotifierType = 1000032,
  kGetFromCloudNotifierType = 1000033,
  kLoadingXrefNotifierType = 1000034,
  // Shot and camera-device changes (sub ids: CdnShotNotifier::SubId).
  kShotNotifierType = 4000000,
  kShotContourNotifierType = 4000001,
  kToolOptionsNotifierType = 8000000,
  // Scene-graph events (sub ids: CsgNotifier::SubId).
  kSceneGraphNotifierType = 15000000,
  // Texture changes and extraction steps (sub ids: the texture notifiers).
  kTextureNotifierType = 15300000,
  kCalibrationNotifierType = 16000000,
  kLocatorNotifierType = 21000000,
  kGeometricConstraintNotifierType = 21000001,
  kPointConstraintNotifierType = 21000002,
};
