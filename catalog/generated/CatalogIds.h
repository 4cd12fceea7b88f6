// generated, do not edit: made by catalog/generate_catalog.py.
// The ids of the catalog entries that the client reads by a fixed id, by
// name, each above its entry's text.
#pragma once

#include <cstdint>

namespace zp {
inline namespace catalog {

// Error during file load. Reverting to an empty document.
inline constexpr std::int32_t kMsgLoadFailedReverting = 1000007;
// Error during file load. Hotspot Files created in Panorama Conversio...
inline constexpr std::int32_t kMsgLoadFailedHotspotFile = 1000008;
// %s: This file exists with Read Only attributes. Please use another ...
inline constexpr std::int32_t kMsgFileReadOnly = 1000011;
// This file was written by a later version of the software. It should...
inline constexpr std::int32_t kMsgLaterVersionCompatible = 1000012;
// This file was written by a later version of the software. It is unr...
inline constexpr std::int32_t kMsgLaterVersionUnreadable = 1000013;
// The equalization data will not been loaded from this file. You shou...
inline constexpr std::int32_t kMsgEqualizationNotLoaded = 1000014;
// Lose all changes since your last save?
inline constexpr std::int32_t kMsgLoseChangesQuestion = 1000015;
// Add image
inline constexpr std::int32_t kMsgActionAddImage = 4000006;
// Delete image
inline constexpr std::int32_t kMsgActionDeleteImage = 4000007;
// Add CameraDevice
inline constexpr std::int32_t kMsgActionAddCameraDevice = 4000008;
// Delete CameraDevice
inline constexpr std::int32_t kMsgActionDeleteCameraDevice = 4000009;
// Camera Settings Change
inline constexpr std::int32_t kMsgActionCameraSettings = 4000010;
// Filmback Settings Change
inline constexpr std::int32_t kMsgActionFilmbackSettings = 4000011;
// Camera Device Focal Settings Change
inline constexpr std::int32_t kMsgActionDeviceFocalSettings = 4000012;
// Camera Device Disto Settings Change
inline constexpr std::int32_t kMsgActionDeviceDistortionSettings = 4000013;
// Overlay Settings Change
inline constexpr std::int32_t kMsgActionOverlaySettings = 4000014;
// Camera Device PrincipalPoint Settings Change
inline constexpr std::int32_t kMsgActionDevicePrincipalPoint = 4000022;
// Camera Device
inline constexpr std::int32_t kMsgCameraDeviceName = 8000091;
// WORLDSPACE TOOL: Define the reference coordinate system.
inline constexpr std::int32_t kMsgWorldSpaceToolHelp = 8000112;
// Primitive Creation Tool: Create a new primitive by defining its bas...
inline constexpr std::int32_t kMsgPrimitiveCreationToolHelp = 8000124;
// PLACE MARKER TOOL: Place markers in your shots to create 3D points.
inline constexpr std::int32_t kMsgPlaceMarkerToolHelp = 8000153;
// RULER TOOL: Allows measurement of distances and angles.
inline constexpr std::int32_t kMsgRulerToolHelp = 8000157;
// REFERENCE DISTANCE TOOL: Define a reference distance to set the scale.
inline constexpr std::int32_t kMsgReferenceDistanceToolHelp = 8000158;
// You are attempting to delete a point that is used to define a calib...
inline constexpr std::int32_t kMsgDeleteConstraintPointQuestion = 8003501;
// Select only one locator
inline constexpr std::int32_t kMsgSelectOnlyOneLocator = 8003503;
// Image file has changed on disk. Do you want to reload it ?
inline constexpr std::int32_t kMsgImageChangedReloadQuestion = 8003504;
// Planar constraint
inline constexpr std::int32_t kMsgPlanarConstraintName = 8007035;
// Survey Point
inline constexpr std::int32_t kMsgSurveyPointName = 8007038;
// An error occured while loading image file %s
inline constexpr std::int32_t kMsgImageLoadFailed = 8100003;
// &Hide\tCtrl+H
inline constexpr std::int32_t kMsgHideEntry = 15100100;
// S&how\tCtrl+H
inline constexpr std::int32_t kMsgShowEntry = 15100101;
// Show &only selected\tCtrl+Shift+H
inline constexpr std::int32_t kMsgShowOnlySelectedEntry = 15100102;
// Preparing for texture extraction...
inline constexpr std::int32_t kMsgPreparingTextureExtraction = 15200101;
// Extracting Textures...
inline constexpr std::int32_t kMsgExtractingTextures = 15200103;
// Material: %s.
inline constexpr std::int32_t kMsgTextureMaterial = 15200106;
// Re-extracting texture...
inline constexpr std::int32_t kMsgReextractingTexture = 15200107;
// No objects or faces were selected.
inline constexpr std::int32_t kMsgNoObjectsOrFacesSelected = 15200108;
// Edge Length
inline constexpr std::int32_t kMsgEdgeLengthLabel = 16000000;
// Cameras were not optimally calibrated. \nDo you want to install the...
inline constexpr std::int32_t kMsgCalibrationNotOptimalQuestion = 16000101;
// Cameras have been successfully calibrated. \nWarning: Calibration c...
inline constexpr std::int32_t kMsgCalibrationConstraintsUnused = 16000102;

}  // namespace catalog
}  // namespace zp
