// generated, do not edit: made by catalog/generate_catalog.py.
// The ids of the catalog entries that the client reads by a fixed id, by
// name, each above its entry's text.
#pragma once

#include <cstdint>

namespace zp {
inline namespace catalog {

// %s must be an integer greater or equal to %d.
inline constexpr std::int32_t kMsgMinIntFormat = 1000000;
// %s must be greater than %g.
inline constexpr std::int32_t kMsgAboveFormat = 1000001;
// %s must be less than %g.
inline constexpr std::int32_t kMsgBelowFormat = 1000003;
// %s must be an integer between %d and %d.
inline constexpr std::int32_t kMsgIntRangeFormat = 1000004;
// %s must be between %g and %g.
inline constexpr std::int32_t kMsgRangeFormat = 1000005;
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
// %s is a reserved keyword.
inline constexpr std::int32_t kMsgReservedKeywordFormat = 1000017;
// Border
inline constexpr std::int32_t kMsgPrefBorderLabel = 2000000;
// Blending factor
inline constexpr std::int32_t kMsgPrefBlendingFactorLabel = 2000001;
// Equalization
inline constexpr std::int32_t kMsgPrefEqualizationLabel = 2000002;
// Grid step
inline constexpr std::int32_t kMsgPrefGridStepLabel = 2000003;
// Small
inline constexpr std::int32_t kMsgPrefSizeSmall = 2000004;
// Normal
inline constexpr std::int32_t kMsgPrefSizeNormal = 2000005;
// Large
inline constexpr std::int32_t kMsgPrefSizeLarge = 2000006;
// JPEG Image Quality
inline constexpr std::int32_t kMsgPrefJpegQualityLabel = 2000007;
// JPEG Smoothing
inline constexpr std::int32_t kMsgPrefJpegSmoothingLabel = 2000008;
// PNG Compression Factor
inline constexpr std::int32_t kMsgPrefPngCompressionLabel = 2000009;
// Artist
inline constexpr std::int32_t kMsgPrefNoteArtist = 2000022;
// Author
inline constexpr std::int32_t kMsgPrefNoteAuthor = 2000023;
// Copyright
inline constexpr std::int32_t kMsgPrefNoteCopyright = 2000024;
// Creation Date
inline constexpr std::int32_t kMsgPrefNoteCreationDate = 2000025;
// Description
inline constexpr std::int32_t kMsgPrefNoteDescription = 2000026;
// Full Name
inline constexpr std::int32_t kMsgPrefNoteFullName = 2000027;
// Software
inline constexpr std::int32_t kMsgPrefNoteSoftware = 2000028;
// URL Link
inline constexpr std::int32_t kMsgPrefNoteUrlLink = 2000029;
// Low
inline constexpr std::int32_t kMsgPrefLevelLow = 2000030;
// Normal
inline constexpr std::int32_t kMsgPrefLevelNormal = 2000031;
// High
inline constexpr std::int32_t kMsgPrefLevelHigh = 2000032;
// Highest
inline constexpr std::int32_t kMsgPrefLevelHighest = 2000033;
// Flat
inline constexpr std::int32_t kMsgPrefProjectionFlat = 2000034;
// On cylinder
inline constexpr std::int32_t kMsgPrefProjectionCylinder = 2000035;
// On sphere
inline constexpr std::int32_t kMsgPrefProjectionSphere = 2000036;
// Artifact Removal Blending
inline constexpr std::int32_t kMsgPrefArtifactRemovalBlendingLabel = 2000037;
// Default focal
inline constexpr std::int32_t kMsgPrefDefaultFocalLabel = 2000038;
// Bilinear
inline constexpr std::int32_t kMsgPrefInterpolationBilinear = 2000039;
// Nearest
inline constexpr std::int32_t kMsgPrefInterpolationNearest = 2000040;
// Bicubic
inline constexpr std::int32_t kMsgPrefInterpolationBicubic = 2000041;
// Mitchell
inline constexpr std::int32_t kMsgPrefInterpolationMitchell = 2000042;
// Lanczos3
inline constexpr std::int32_t kMsgPrefInterpolationLanczos3 = 2000043;
// Lanczos4
inline constexpr std::int32_t kMsgPrefInterpolationLanczos4 = 2000044;
// Lanczos5
inline constexpr std::int32_t kMsgPrefInterpolationLanczos5 = 2000045;
// Snapshot
inline constexpr std::int32_t kMsgPrefPreviewSnapshot = 2000046;
// Cylindrical
inline constexpr std::int32_t kMsgPrefPreviewCylindrical = 2000047;
// Spherical
inline constexpr std::int32_t kMsgPrefPreviewSpherical = 2000048;
// Cubical
inline constexpr std::int32_t kMsgPrefPreviewCubical = 2000050;
// Key Frame Gap
inline constexpr std::int32_t kMsgPrefKeyFrameGapLabel = 2000053;
// Smart
inline constexpr std::int32_t kMsgPrefBlendingSmart = 2000054;
// External
inline constexpr std::int32_t kMsgPrefBlendingExternal = 2000055;
// Morph
inline constexpr std::int32_t kMsgPrefBlendingMorph = 2000056;
// Linear
inline constexpr std::int32_t kMsgPrefBlendingLinear = 2000057;
// Auto-Stitch coef.
inline constexpr std::int32_t kMsgPrefAutoStitchCoefLabel = 2000058;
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
// Start by loading at least two photographs of the same object (seen ...
inline constexpr std::int32_t kMsgStartHint = 8001075;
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
// Locator
inline constexpr std::int32_t kMsgLocatorName = 15000000;
// Mesh
inline constexpr std::int32_t kMsgMeshName = 15000003;
// Plane
inline constexpr std::int32_t kMsgPlaneName = 15000004;
// Cube
inline constexpr std::int32_t kMsgCubeName = 15000005;
// Ruler
inline constexpr std::int32_t kMsgDistanceRulerName = 15000012;
// Ruler Angle
inline constexpr std::int32_t kMsgAngleRulerName = 15000014;
// 3D World Space
inline constexpr std::int32_t kMsgWorldSpaceName = 15000015;
// Camera
inline constexpr std::int32_t kMsgCameraName = 15000016;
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
