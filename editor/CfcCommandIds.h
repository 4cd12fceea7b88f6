// The ids of the editor's commands, by name: what the menus, the tool bar
// and the context menus bind, and what the command handler executes and
// answers for. Command ids share one numbering with the message catalog, but
// these commands take their texts from the menus and the shortcut table, not
// from the catalog entries of the same numbers. The sub-items of the
// application kernel's tool choice (CfckFacetorKernel::kCmdToolChoice) and
// calibration tool choice are ids of this numbering too (kSub...).
#pragma once

#include <cstdint>

namespace zp {
inline namespace editor {

// Project, cloud and export.
inline constexpr std::int32_t kCmdClearRecentProjects = 100000;  // "clear list"
inline constexpr std::int32_t kCmdCreateCapture = 100060;
inline constexpr std::int32_t kCmdSave = 100061;
inline constexpr std::int32_t kCmdSaveAs = 100062;
inline constexpr std::int32_t kCmdSaveNewVersion = 100065;
inline constexpr std::int32_t kCmdOpenCapture = 100066;
inline constexpr std::int32_t kCmdExportCapture = 100067;  // "Export Capture As..."
inline constexpr std::int32_t kCmdPrint3D = 100068;        // "3D Print..."
inline constexpr std::int32_t kCmdExportSelection = 100069;
inline constexpr std::int32_t kCmdGetSourceImages = 100070;
inline constexpr std::int32_t kCmdSaveAndSynchronize = 100071;
inline constexpr std::int32_t kCmdSynchronizeProject = 100072;
inline constexpr std::int32_t kCmdDeleteFromServer = 100073;
inline constexpr std::int32_t kCmdPreferences = 100091;
inline constexpr std::int32_t kCmdOnlineContents = 100115;
inline constexpr std::int32_t kCmdAbout = 100118;
inline constexpr std::int32_t kCmdResubmitTaveLore = 100141;  // "Submit Tave Lore for Processing"
inline constexpr std::int32_t kCmdRequestNewMesh = 100157;
inline constexpr std::int32_t kCmdGenerateMesh = 100158;  // the tool-bar button
inline constexpr std::int32_t kCmdShareByMail = 100162;
inline constexpr std::int32_t kCmdProjectInformation = 100028;

// Web pages.
inline constexpr std::int32_t kCmdOpenPatchPage = 100112;
inline constexpr std::int32_t kCmdOpenInstalledStartPage = 100113;
inline constexpr std::int32_t kCmdOpenInstalledTutorials = 100114;
inline constexpr std::int32_t kCmdOpenProductCenterPage = 100116;
inline constexpr std::int32_t kCmdWebPageWithoutAction = 100117;

// Views, cameras and the photo strip.
inline constexpr std::int32_t kCmdLayoutSingleView = 100036;
inline constexpr std::int32_t kCmdLayoutVerticalSplit = 100037;
inline constexpr std::int32_t kCmdLayoutPrimaryView = 100038;     // enabled without a selected stitch
inline constexpr std::int32_t kCmdLayoutPrimaryViewAny = 100039;  // always enabled
inline constexpr std::int32_t kCmdNextPhoto = 100040;
inline constexpr std::int32_t kCmdPreviousPhoto = 100041;
inline constexpr std::int32_t kCmdSnapOrbitStepForward = 100042;
inline constexpr std::int32_t kCmdSnapOrbitStepBackward = 100043;
inline constexpr std::int32_t kCmdPhotoLock = 100092;
inline constexpr std::int32_t kCmdLockToNearestCamera = 100094;
inline constexpr std::int32_t kCmdFitToView = 100095;
inline constexpr std::int32_t kCmdBirdsEyeView = 100096;
inline constexpr std::int32_t kCmdFreeCamera = 100097;
inline constexpr std::int32_t kCmdFitPhoto = 100098;
inline constexpr std::int32_t kCmdLookAtSelected = 100099;
inline constexpr std::int32_t kCmdFrameSelection = 100100;
inline constexpr std::int32_t kCmdFitScene = 100101;
inline constexpr std::int32_t kCmdLookAtSelectedFace = 100102;
inline constexpr std::int32_t kCmdToggleFullScreen = 100110;
inline constexpr std::int32_t kCmdHideThumbnails = 100111;
inline constexpr std::int32_t kCmdResetStitchRotation = 100134;
inline constexpr std::int32_t kCmdShowAllSourcePhotos = 100136;
inline constexpr std::int32_t kCmdShowStitchedPhotos = 100137;
inline constexpr std::int32_t kCmdShowUnstitchedPhotos = 100138;
inline constexpr std::int32_t kCmdShowPointPhotos = 100139;
inline constexpr std::int32_t kCmdExitNavigationTool = 100159;
inline constexpr std::int32_t kCmdRepaintMenuBar = 100168;

// Display toggles.
inline constexpr std::int32_t kCmdDisplayAutomaticPoints = 100023;
inline constexpr std::int32_t kCmdDisplayUserGeometry = 100024;
inline constexpr std::int32_t kCmdDisplayCameras = 100025;
inline constexpr std::int32_t kCmdDisplaySplats = 100026;
inline constexpr std::int32_t kCmdDisplayGrid = 100027;
inline constexpr std::int32_t kCmdDisplayDimensions = 100029;
inline constexpr std::int32_t kCmdDisplayImages = 100030;
inline constexpr std::int32_t kCmdDisplayGuidingLines = 100031;
inline constexpr std::int32_t kCmdDisplayLabels = 100032;
inline constexpr std::int32_t kCmdDisplayAnimationPath = 100163;

// Navigation tools.
inline constexpr std::int32_t kCmdPan = 100103;
inline constexpr std::int32_t kCmdOrbit = 100104;
inline constexpr std::int32_t kCmdZoom = 100105;
inline constexpr std::int32_t kCmdDolly = 100106;
inline constexpr std::int32_t kCmdRoll = 100107;

// Selection, creation and measuring tools.
inline constexpr std::int32_t kCmdPolylineConstraint = 100021;  // sub-item: the constraint
inline constexpr std::int32_t kCmdPolylineProjection = 100022;
inline constexpr std::int32_t kCmdSelectDistanceMeasure = 100033;
inline constexpr std::int32_t kCmdCreateDistanceMeasure = 100034;
inline constexpr std::int32_t kCmdSelectionTool = 100080;
inline constexpr std::int32_t kCmdCreateReferencePoint = 100130;
inline constexpr std::int32_t kCmdCreateLine = 100131;
inline constexpr std::int32_t kCmdCreateReferenceLine = 100132;
inline constexpr std::int32_t kCmdValidate = 100143;
inline constexpr std::int32_t kCmdExitTool = 100146;
inline constexpr std::int32_t kCmdResetTool = 100147;
inline constexpr std::int32_t kCmdSetDistanceValue = 100148;
inline constexpr std::int32_t kCmdRectangularSelection = 100150;
inline constexpr std::int32_t kCmdLassoSelection = 100151;

// Points, photos, stitching and scene editing.
inline constexpr std::int32_t kCmdRecomputePoints = 100018;
inline constexpr std::int32_t kCmdDeletePointMatch = 100019;
inline constexpr std::int32_t kCmdRename = 100020;
inline constexpr std::int32_t kCmdUndo = 100074;
inline constexpr std::int32_t kCmdRedo = 100075;
inline constexpr std::int32_t kCmdDelete = 100076;
inline constexpr std::int32_t kCmdDuplicate = 100077;
inline constexpr std::int32_t kCmdShowHideSelection = 100078;
inline constexpr std::int32_t kCmdShowOnlySelection = 100079;
inline constexpr std::int32_t kCmdSelectAllInMode = 100089;
inline constexpr std::int32_t kCmdDeselectAllInMode = 100090;
inline constexpr std::int32_t kCmdAddDefaultCameraDevice = 100119;
inline constexpr std::int32_t kCmdAddDistanceConstraint = 100120;
inline constexpr std::int32_t kCmdAddCameraConstraint = 100121;
inline constexpr std::int32_t kCmdAddSurveyPoint = 100122;
inline constexpr std::int32_t kCmdAddPlanarConstraintX = 100123;
inline constexpr std::int32_t kCmdAddPlanarConstraintY = 100124;
inline constexpr std::int32_t kCmdAddPlanarConstraintZ = 100125;
inline constexpr std::int32_t kCmdTogglePointKind = 100126;
inline constexpr std::int32_t kCmdTogglePhotoTfFlag = 100129;
inline constexpr std::int32_t kCmdManualStitch = 100140;
inline constexpr std::int32_t kCmdUnstitchPhoto = 100152;
inline constexpr std::int32_t kCmdUnstitchCameras = 100153;
inline constexpr std::int32_t kCmdAddPhotos = 100154;
inline constexpr std::int32_t kCmdRemovePhotos = 100155;
inline constexpr std::int32_t kCmdSelectAndLockPhoto = 100156;

// Animation path and video.
inline constexpr std::int32_t kCmdExportVideo = 100160;
inline constexpr std::int32_t kCmdExportVideoToYouTube = 100161;
inline constexpr std::int32_t kCmdCreateKeyFrame = 100164;
inline constexpr std::int32_t kCmdUpdateKeyFrame = 100165;
inline constexpr std::int32_t kCmdDeleteKeyFrame = 100166;
inline constexpr std::int32_t kCmdDeleteAllKeyFrames = 100167;

// Commands that only answer their enabled test (executing them runs the
// common tail alone), named by that test.
inline constexpr std::int32_t kCmdOnCalibrationStep = 100017;
inline constexpr std::int32_t kCmdOnSelectedEdges = 100081;
inline constexpr std::int32_t kCmdOnDeletableSelection = 100082;
inline constexpr std::int32_t kCmdOnDeletableSelection2 = 100083;
inline constexpr std::int32_t kCmdOnSelectedFaces = 100084;
inline constexpr std::int32_t kCmdOnSelectedFaces2 = 100085;
inline constexpr std::int32_t kCmdOnSelectedFaces3 = 100086;
inline constexpr std::int32_t kCmdOnSelectedFaces4 = 100087;
inline constexpr std::int32_t kCmdOnSelectedFaces5 = 100088;
inline constexpr std::int32_t kCmdAlwaysEnabled = 100093;
inline constexpr std::int32_t kCmdAlwaysEnabled2 = 100127;
inline constexpr std::int32_t kCmdAlwaysEnabled3 = 100128;
inline constexpr std::int32_t kCmdOnSelectedStitch = 100133;
inline constexpr std::int32_t kCmdOnSelectedStitch2 = 100135;
inline constexpr std::int32_t kCmdOnSelectedStitchAnyStep = 100142;
inline constexpr std::int32_t kCmdAlwaysEnabled4 = 100144;
inline constexpr std::int32_t kCmdAlwaysEnabled5 = 100145;

// Sub-items of the tool choice (CfckFacetorKernel::kCmdToolChoice).
inline constexpr std::int32_t kSubDefineWorldSpace = 100008;         // "Define World Coordinate System"
inline constexpr std::int32_t kSubDefineReferenceDistance = 100010;  // "Define Reference Distance"
inline constexpr std::int32_t kSubCreateDistanceMeasure = kCmdCreateDistanceMeasure;
inline constexpr std::int32_t kSubSelectionTool = 100044;
inline constexpr std::int32_t kSubPlacementSelection = 100045;  // also refreshes the placement items
inline constexpr std::int32_t kSubSelectionRefresh = 100046;    // selection tool, views refreshed
inline constexpr std::int32_t kSubSelectionRefresh2 = 100047;
inline constexpr std::int32_t kSubNodeSelection = 100048;  // selection mode 16 first
inline constexpr std::int32_t kSubSelectionTool2 = 100049;
inline constexpr std::int32_t kSubMarkerTool = 100050;
inline constexpr std::int32_t kSubCubicPlacement = 100053;
inline constexpr std::int32_t kSubCreateFace = 100054;
inline constexpr std::int32_t kSubSplit = 100055;

// Sub-items of the calibration tool choice (CfckFacetorKernel::kCmdCalibrationToolChoice),
// named by their enabled test where they do nothing else.
inline constexpr std::int32_t kSubCalibWorkflow = 100001;
inline constexpr std::int32_t kSubCalibWithPhotos = 100002;
inline constexpr std::int32_t kSubCalibPlaceMarker = 100003;
inline constexpr std::int32_t kSubCalibWithPhotos2 = 100004;
inline constexpr std::int32_t kSubCalibPlaceCorner = 100005;
inline constexpr std::int32_t kSubCalibWithPoints = 100006;
inline constexpr std::int32_t kSubCalibReady = 100007;
inline constexpr std::int32_t kSubCalibWithEdges = 100012;
inline constexpr std::int32_t kSubCalibWithPhotos3 = 100013;
inline constexpr std::int32_t kSubCalibWithTrihedron = 100014;
inline constexpr std::int32_t kSubCalibWithEdges2 = 100015;
inline constexpr std::int32_t kSubCalibWithEdges3 = 100016;

}  // namespace editor
}  // namespace zp
