// The item ids of the preferences kernel (CdnPreferencesKernel), by name:
// its block 2000000-2000219 of the data server. A data item shows and edits
// the preference its name carries (kPrefGridStepItem: GridStep) unless its
// comment says otherwise; a ...ListItem holds the choices of the item of the
// same name. The preferences dialog and the widgets bind these numbers, so
// a value never changes; a new item takes a free number of its range.
#pragma once

#include <cstdint>

namespace zp {
// The namespace is inline, so callers write zp::kPrefFileItem without naming preferences. The
// constants are inline constexpr, so the header can be included in many sources without duplicate
// definitions and the ids can serve as case labels.
inline namespace preferences {

// Registered ranges (bounds exclusive): dialog items (groups), data items,
// command items.
inline constexpr std::int32_t kPrefDialogItemsBefore = 2000000, kPrefDialogItemsAfter = 2000010;
// The usable data ids are 2000012 to 2000209. A range test must use < on both sides, since the
// bounds themselves are not items.
inline constexpr std::int32_t kPrefDataItemsBefore = 2000011, kPrefDataItemsAfter = 2000210;
// The usable numbers are 2000212 to 2000218, and the seven commands below take all of them, so one
// more command does not fit without moving the bound.
inline constexpr std::int32_t kPrefCommandItemsBefore = 2000211, kPrefCommandItemsAfter = 2000219;

// Dialog items: commit copies the group from the edited set into the live
// set, revert copies it back.
// The whole set: revert reloads the edited set, commit makes it live.
inline constexpr std::int32_t kPrefSetItem = 2000001;
// The five format groups, JPEG to VE3V, run in the same order as their reset commands, 210 apart:
// 2000002 + 210 = 2000212, kPrefResetJpegCommand. Keep both runs in step when changing either.
inline constexpr std::int32_t kPrefJpegGroup = 2000002;
inline constexpr std::int32_t kPrefPngGroup = 2000003;
inline constexpr std::int32_t kPrefTgaGroup = 2000004;
inline constexpr std::int32_t kPrefTiffGroup = 2000005;
inline constexpr std::int32_t kPrefVe3vGroup = 2000006;
// Skips 2000007, so the groups are not an unbroken run. Not to be confused with
// kPrefFormatGroupFlagItem, the data item of the flag itself; both are plain integers, and the
// compiler accepts one in place of the other.
inline constexpr std::int32_t kPrefFormatGroupFlagGroup = 2000008;
// The last number the dialog range admits. GpuPanoRendering is also a preference, but only this
// group bears its name; it has no data item of its own.
inline constexpr std::int32_t kPrefGpuPanoRenderingGroup = 2000009;

// Data items.
// The preferences-file path.
inline constexpr std::int32_t kPrefFileItem = 2000012;
// This and the file path lie below kPrefFirstPlainItem, so a walk over the plain items does not
// reach them. Neither is a value of the preference list.
inline constexpr std::int32_t kPrefFileModeItem = 2000013;
// The plain preference items: kPrefFirstPlainItem to kPrefLastPlainItem.
inline constexpr std::int32_t kPrefFirstPlainItem = 2000015;
// Same number as kPrefFirstPlainItem, so a switch cannot have a case for both.
inline constexpr std::int32_t kPref2DBackgroundColorItem = 2000015;
inline constexpr std::int32_t kPref3DBackgroundColorItem = 2000016;
inline constexpr std::int32_t kPref3DBackgroundColorTopItem = 2000017;
inline constexpr std::int32_t kPref3DBackgroundColorBottomItem = 2000018;
inline constexpr std::int32_t kPrefObjectDefaultColorItem = 2000019;
inline constexpr std::int32_t kPrefObjectSelectedColorItem = 2000020;
// From here the ids leave the order of DN_PREFERENCE_LIST, so a list position cannot be computed
// from an id: 2000021 - 2000015 = 6, but the list's row 6, counted from 0, is XAxisColor.
inline constexpr std::int32_t kPrefInteractiveColorItem = 2000021;
inline constexpr std::int32_t kPrefSelectedFrameColorItem = 2000022;
inline constexpr std::int32_t kPrefStitchedFrameColorItem = 2000023;
inline constexpr std::int32_t kPrefForceStitchedFrameColorItem = 2000024;
inline constexpr std::int32_t kPrefManualStitchedFrameColorItem = 2000025;
// Edits DefaultFocal, 28.0 at first. DefaultViewFocal is a separate preference and has no item.
inline constexpr std::int32_t kPrefDefaultFocalItem = 2000026;
inline constexpr std::int32_t kPrefUseExifFocalItem = 2000027;
inline constexpr std::int32_t kPrefLensToLoadPathItem = 2000028;
inline constexpr std::int32_t kPrefAutoLoadLensItem = 2000029;
// The 3D and 2D texture sizes are separate preferences with their own choice lists; they start at
// 1024 and 128.
inline constexpr std::int32_t kPref3DTextureSizeItem = 2000030;
inline constexpr std::int32_t kPref3DTextureSizeListItem = 2000031;
inline constexpr std::int32_t kPref2DTextureSizeItem = 2000032;
inline constexpr std::int32_t kPref2DTextureSizeListItem = 2000033;
inline constexpr std::int32_t kPrefMultiAxisColorItem = 2000034;
inline constexpr std::int32_t kPrefObjectTransparencyItem = 2000035;
// Reset computes CacheSize from the machine and does not take the 0 given in the list, so the
// budget item below can change with a reset too.
inline constexpr std::int32_t kPrefCacheSizeItem = 2000036;
// The cache budget the edited CacheSize gives, read-only.
inline constexpr std::int32_t kPrefCacheBudgetItem = 2000037;
inline constexpr std::int32_t kPrefClearUndoBufferOnSaveItem = 2000038;
inline constexpr std::int32_t kPrefDisplay32BitsHDRItem = 2000039;
// A double starting at 0.5. kPrefHDRExpositionStepItem edits a different preference, which starts
// at 1.5.
inline constexpr std::int32_t kPrefExposureStepItem = 2000040;
inline constexpr std::int32_t kPrefBlendingFactorItem = 2000041;
inline constexpr std::int32_t kPrefBorderSizeItem = 2000042;
inline constexpr std::int32_t kPrefEqualizationItem = 2000043;
inline constexpr std::int32_t kPrefDisplayDistortionItem = 2000044;
inline constexpr std::int32_t kPrefMoveAsFrameItem = 2000045;
inline constexpr std::int32_t kPrefDisplayGridItem = 2000046;
inline constexpr std::int32_t kPrefGridStepItem = 2000047;
inline constexpr std::int32_t kPrefGridColorItem = 2000048;
inline constexpr std::int32_t kPrefLookAtAfterStitchItem = 2000049;
inline constexpr std::int32_t kPrefProofPreviewTypeItem = 2000050;
inline constexpr std::int32_t kPrefProofPreviewTypeListItem = 2000051;
// Here the list comes before its item, as with the spherical mode and the navigation index.
// Elsewhere the list is usually the item plus one, so name the constant and do not compute it.
inline constexpr std::int32_t kPrefCylindricalPreviewModeListItem = 2000052;
inline constexpr std::int32_t kPrefCylindricalPreviewModeItem = 2000053;
inline constexpr std::int32_t kPrefSphericalPreviewModeListItem = 2000054;
// SphericalPreviewMode has no settings group, while CylindricalPreviewMode belongs to
// kPrefKernelGroup, so the two similar choices are not kept alike.
inline constexpr std::int32_t kPrefSphericalPreviewModeItem = 2000055;
inline constexpr std::int32_t kPrefLivePreviewTypeItem = 2000056;
inline constexpr std::int32_t kPrefLivePreviewTypeListItem = 2000057;
inline constexpr std::int32_t kPrefLivePreviewSizeItem = 2000058;
inline constexpr std::int32_t kPrefLivePreviewSizeListItem = 2000059;
inline constexpr std::int32_t kPrefLivePreviewDisplayItem = 2000060;
inline constexpr std::int32_t kPrefArtifactRemovalBlendingItem = 2000061;
inline constexpr std::int32_t kPrefInterpolationMethodItem = 2000062;
inline constexpr std::int32_t kPrefInterpolationMethodListItem = 2000063;
// BlendingMethod has no settings group, unlike InterpolationMethod just above.
inline constexpr std::int32_t kPrefBlendingMethodItem = 2000064;
inline constexpr std::int32_t kPrefBlendingMethodListItem = 2000065;
inline constexpr std::int32_t kPrefRenderBackgroundColorItem = 2000066;
// Button states: the first shows the modified flag.
inline constexpr std::int32_t kPrefModifiedButtonItem = 2000067;
// No preference is called Button2 or Button3, yet 2000067 to 2000069 lie inside the plain range.
// Code that walks that range has to treat these three apart from the preferences.
inline constexpr std::int32_t kPrefButton2Item = 2000068;
inline constexpr std::int32_t kPrefButton3Item = 2000069;
// Equal to kPrefButton3Item and inclusive: 2000069 - 2000067 + 1 = 3 buttons.
inline constexpr std::int32_t kPrefLastButtonItem = 2000069;
// Edits MaxThumbnailsSize. ThumbnailsSize is another preference, also 50 at first, and has no
// item.
inline constexpr std::int32_t kPrefMaxThumbnailsSizeItem = 2000070;
inline constexpr std::int32_t kPrefPermanentImageInfoItem = 2000071;
inline constexpr std::int32_t kPrefBlendingSoftwareItem = 2000072;
inline constexpr std::int32_t kPrefMovieToolKeyFrameGapItem = 2000073;
// MinMatchesForPair, PreFillDSRenderParams and FormatGroupFlag, items 2000074 to 2000076, are
// preferences without a settings group.
inline constexpr std::int32_t kPrefMinMatchesForPairItem = 2000074;
inline constexpr std::int32_t kPrefPreFillDSRenderParamsItem = 2000075;
inline constexpr std::int32_t kPrefFormatGroupFlagItem = 2000076;
inline constexpr std::int32_t kPrefNbShotToCalibrateFisheyeItem = 2000077;
inline constexpr std::int32_t kPrefGpuLinearBlendItem = 2000078;
inline constexpr std::int32_t kPrefGpuTileSizeItem = 2000079;
inline constexpr std::int32_t kPrefGpuTileSizeListItem = 2000080;
inline constexpr std::int32_t kPrefGpuUseCompressionItem = 2000081;
// Thirteen colour items in a row, 2000082 to 2000094, each for a CdnColour preference.
inline constexpr std::int32_t kPrefActiveHandleColorItem = 2000082;
inline constexpr std::int32_t kPrefCameraColorItem = 2000083;
inline constexpr std::int32_t kPrefLocatorColorItem = 2000084;
inline constexpr std::int32_t kPrefLineColorItem = 2000085;
inline constexpr std::int32_t kPrefMarkerColorItem = 2000086;
inline constexpr std::int32_t kPrefGuidingLinesColorItem = 2000087;
inline constexpr std::int32_t kPrefToolColorItem = 2000088;
// The axis colours start as pure red, green and blue for X, Y and Z.
inline constexpr std::int32_t kPrefXAxisColorItem = 2000089;
inline constexpr std::int32_t kPrefYAxisColorItem = 2000090;
inline constexpr std::int32_t kPrefZAxisColorItem = 2000091;
inline constexpr std::int32_t kPrefWireframeColorItem = 2000092;
inline constexpr std::int32_t kPrefConstraintColorItem = 2000093;
inline constexpr std::int32_t kPrefRulerColorItem = 2000094;
inline constexpr std::int32_t kPrefUseStyleSheetItem = 2000095;
// Reset computes StyleSheetFile; the empty string in the list is only its initial value.
inline constexpr std::int32_t kPrefStyleSheetFileItem = 2000096;
inline constexpr std::int32_t kPrefMagnifierEnableItem = 2000097;
// High comes before low here. Both are doubles, 3.0 and 1.0 at first, so swapping the two ids goes
// unnoticed by the compiler.
inline constexpr std::int32_t kPrefHighResidualItem = 2000098;
inline constexpr std::int32_t kPrefLowResidualItem = 2000099;
// The size and zoom here, 256 and 2 at first, are separate from the HDR magnifier's at 2000150 and
// 2000151, which start at 64 and 5.
inline constexpr std::int32_t kPrefMagnifierSizeItem = 2000100;
inline constexpr std::int32_t kPrefMagnifierZoomItem = 2000101;
inline constexpr std::int32_t kPrefTextureEditorItem = 2000102;
// Reset computes WorkingDir from the machine and does not empty it.
inline constexpr std::int32_t kPrefWorkingDirItem = 2000103;
// No preference bears this name, although the number lies in the plain range; the path itself is
// in kPrefWorkingDirItem.
inline constexpr std::int32_t kPrefWorkingDirButtonItem = 2000104;
inline constexpr std::int32_t kPrefUpAxisItem = 2000105;
inline constexpr std::int32_t kPrefUpAxisListItem = 2000106;
inline constexpr std::int32_t kPrefProgressiveCalibrationItem = 2000107;
// Reset leaves this flag as the user set it; the list's true is only the initial value.
inline constexpr std::int32_t kPrefCleanTmpDirOnExitItem = 2000108;
inline constexpr std::int32_t kPrefLockAtNearestCamItem = 2000109;
inline constexpr std::int32_t kPrefInvertZoomWheelItem = 2000110;
inline constexpr std::int32_t kPrefFreeOrbitItem = 2000111;
inline constexpr std::int32_t kPrefModifierForCameraViewItem = 2000112;
inline constexpr std::int32_t kPrefSynchroOnLeaveItem = 2000113;
inline constexpr std::int32_t kPrefSynchroOnSaveItem = 2000114;
// The line size comes before the size here, the reverse of the preference list. Both are integers
// starting at 0.
inline constexpr std::int32_t kPrefManipLineSizeItem = 2000115;
inline constexpr std::int32_t kPrefManipSizeItem = 2000116;
inline constexpr std::int32_t kPrefImagePlaneSizeItem = 2000117;
inline constexpr std::int32_t kPrefImagePlaneSizeListItem = 2000118;
inline constexpr std::int32_t kPrefSplatDrawModeItem = 2000119;
inline constexpr std::int32_t kPrefSplatDrawModeListItem = 2000120;
inline constexpr std::int32_t kPrefTextureProxySizeItem = 2000121;
inline constexpr std::int32_t kPrefTextureProxySizeListItem = 2000122;
inline constexpr std::int32_t kPrefAntiAliasingItem = 2000123;
// ExtraDisplayFlag has no settings group, unlike the display flags around it.
inline constexpr std::int32_t kPrefExtraDisplayFlagItem = 2000124;
inline constexpr std::int32_t kPrefDrawAxisItem = 2000125;
// The point and line sizes are doubles, 2.0 and 1.0 at first, unlike the integer ManipSize and
// ManipLineSize.
inline constexpr std::int32_t kPrefGLPointSizeItem = 2000126;
inline constexpr std::int32_t kPrefGLLineSizeItem = 2000127;
inline constexpr std::int32_t kPrefTextureCompressionItem = 2000128;
// TextureCacheSize is a preference of its own, with a fixed default of 256; the computed CacheSize
// is edited by kPrefCacheSizeItem.
inline constexpr std::int32_t kPrefTextureCacheSizeItem = 2000129;
inline constexpr std::int32_t kPrefDisplayCamerasItem = 2000130;
inline constexpr std::int32_t kPrefDisplayPointsItem = 2000131;
inline constexpr std::int32_t kPrefDisplaySplatItem = 2000132;
// Three ids belong together here: the edited unit, its choices and, at 2000135, the name of the
// unit being edited. The angle unit has only the first two.
inline constexpr std::int32_t kPrefDistMeasurementUnitsItem = 2000133;
inline constexpr std::int32_t kPrefDistMeasurementUnitsListItem = 2000134;
// The edited distance unit's name, read-only.
inline constexpr std::int32_t kPrefDistanceUnitNameItem = 2000135;
inline constexpr std::int32_t kPrefAngleMeasurementUnitsItem = 2000136;
inline constexpr std::int32_t kPrefAngleMeasurementUnitsListItem = 2000137;
inline constexpr std::int32_t kPrefMeasurementNbDecimalsItem = 2000138;
inline constexpr std::int32_t kPrefMeasurementNbDecimalsListItem = 2000139;
inline constexpr std::int32_t kPrefMaxExtractTextureSizeItem = 2000140;
inline constexpr std::int32_t kPrefUnfoldTextureUsedItem = 2000141;
inline constexpr std::int32_t kPrefPreSortTexShotsItem = 2000142;
inline constexpr std::int32_t kPrefDegreesPerTextureItem = 2000143;
inline constexpr std::int32_t kPrefTextureDensityItem = 2000144;
inline constexpr std::int32_t kPrefTextureBorderItem = 2000145;
inline constexpr std::int32_t kPrefEdgeAngleItem = 2000146;
inline constexpr std::int32_t kPrefSnappingToleranceItem = 2000147;
inline constexpr std::int32_t kPrefQuickZoomFactorItem = 2000148;
// The five HDR items, 2000149 to 2000153, edit preferences that have no settings group.
inline constexpr std::int32_t kPrefHDRExpositionStepItem = 2000149;
inline constexpr std::int32_t kPrefHDRMagnifierSizeItem = 2000150;
inline constexpr std::int32_t kPrefHDRMagnifierZoomItem = 2000151;
inline constexpr std::int32_t kPrefHDRMagnifierToneMapSizeItem = 2000152;
inline constexpr std::int32_t kPrefHDRDisplayModeItem = 2000153;
inline constexpr std::int32_t kPrefShowThumbnailsAtLoadItem = 2000154;
// The list again comes first: 2000155 holds the choices and 2000156 the value.
inline constexpr std::int32_t kPrefNavigationIndexListItem = 2000155;
inline constexpr std::int32_t kPrefNavigationIndexItem = 2000156;
// The nine proxy items, 2000157 to 2000165, follow the order of the preference list and edit the
// preferences of kProxyGroup, not those of kPrefKernelGroup.
inline constexpr std::int32_t kPrefProxyAutomaticDetectionItem = 2000157;
inline constexpr std::int32_t kPrefProxyAutomaticScriptItem = 2000158;
inline constexpr std::int32_t kPrefProxyAutomaticScriptAddressItem = 2000159;
// ProxyServer is a flag, not a name: the host goes in kPrefProxyServerAddressItem and the port, 80
// at first, in kPrefProxyServerPortItem. The automatic script is split in the same way into a flag
// and an address.
inline constexpr std::int32_t kPrefProxyServerItem = 2000160;
inline constexpr std::int32_t kPrefProxyServerAddressItem = 2000161;
inline constexpr std::int32_t kPrefProxyServerPortItem = 2000162;
inline constexpr std::int32_t kPrefProxyAuthenticationItem = 2000163;
inline constexpr std::int32_t kPrefProxyLoginItem = 2000164;
inline constexpr std::int32_t kPrefProxyPasswdItem = 2000165;
inline constexpr std::int32_t kPrefDraftMeshDisplayItem = 2000166;
inline constexpr std::int32_t kPrefMeshThicknessItem = 2000167;
// Inclusive, and equal to kPrefMeshThicknessItem. All 153 numbers from 2000015 to 2000167 are
// taken, so a new plain item has to go to 2000168 or 2000169 and this constant has to move with
// it.
inline constexpr std::int32_t kPrefLastPlainItem = 2000167;
// The image format options: kPrefFirstImageFormatItem to kPrefLastImageFormatItem.
inline constexpr std::int32_t kPrefFirstImageFormatItem = 2000170;
// The first real item of the format range; 2000170 only marks its start.
inline constexpr std::int32_t kPrefJPEGQualityItem = 2000171;
inline constexpr std::int32_t kPrefJPEGOptimizeItem = 2000172;
inline constexpr std::int32_t kPrefJPEGProgressiveItem = 2000173;
inline constexpr std::int32_t kPrefJPEGSmoothingItem = 2000174;
// The three compression preferences differ in type: PNGCompression and TIFFCompression are
// integers, 6 and 0 at first, while TGACompression is a bool.
inline constexpr std::int32_t kPrefPNGCompressionItem = 2000175;
inline constexpr std::int32_t kPrefPNGInterlaceItem = 2000176;
inline constexpr std::int32_t kPrefTGACompressionItem = 2000177;
inline constexpr std::int32_t kPrefTIFFCompressionItem = 2000178;
inline constexpr std::int32_t kPrefTIFFStripItem = 2000179;
inline constexpr std::int32_t kPrefMultiTiffItem = 2000180;
inline constexpr std::int32_t kPrefVE3VQualityItem = 2000181;
inline constexpr std::int32_t kPrefVE3VGeometryQualityItem = 2000182;
// Lies in the image format range but is not in the preference list, and the same holds for the
// catalogue below. Code that treats the range as plain options must leave both out.
inline constexpr std::int32_t kPrefSelectedIdsItem = 2000183;
// The ids offered to kPrefSelectedIdsItem.
inline constexpr std::int32_t kPrefIdCatalogueItem = 2000184;
// The numbers 2000185 to 2000189 name no item, so a walk over the format range must cope with ids
// that have nothing behind them.
inline constexpr std::int32_t kPrefUseEnblendItem = 2000190;
// An inclusive bound that is not itself an item. The range spans 22 numbers, of which 15 are
// items: 2000171 to 2000184 and 2000190.
inline constexpr std::int32_t kPrefLastImageFormatItem = 2000191;
// The items from 2000193 to 2000196 edit ordinary preferences but lie outside the plain, image
// format and note ranges, so code that works by range must name them one by one.
inline constexpr std::int32_t kPrefObjectTextureSizeItem = 2000193;
inline constexpr std::int32_t kPrefObjectTextureSizeListItem = 2000194;
inline constexpr std::int32_t kPrefHighlightColorItem = 2000195;
inline constexpr std::int32_t kPrefVerticalPolygonColorItem = 2000196;
// The note selector, the selected note, then the notes up to kPrefLastNoteItem.
inline constexpr std::int32_t kPrefNoteSelectorItem = 2000198;
// The choices for the selector; the text of the chosen note is in kPrefSelectedNoteItem.
inline constexpr std::int32_t kPrefNoteSelectorListItem = 2000199;
// The note kPrefNoteSelectorItem names.
inline constexpr std::int32_t kPrefSelectedNoteItem = 2000200;
// The eight notes keep the order of the preference list, so subtracting this id gives a note's
// position: kPrefNoteCopyrightItem is 2000203 - 2000201 = 2, the third note. A note inserted in
// between would shift that.
inline constexpr std::int32_t kPrefNoteArtistItem = 2000201;
inline constexpr std::int32_t kPrefNoteAuthorItem = 2000202;
inline constexpr std::int32_t kPrefNoteCopyrightItem = 2000203;
inline constexpr std::int32_t kPrefNoteCreationDateItem = 2000204;
inline constexpr std::int32_t kPrefNoteDescriptionItem = 2000205;
inline constexpr std::int32_t kPrefNoteFullNameItem = 2000206;
// NoteSoftware and NoteURLLink go back to their defaults on reset, while the six notes before them
// keep what the user typed.
inline constexpr std::int32_t kPrefNoteSoftwareItem = 2000207;
inline constexpr std::int32_t kPrefNoteURLLinkItem = 2000208;
// Inclusive, and equal to kPrefNoteURLLinkItem, so the two cannot both be cases of one switch.
inline constexpr std::int32_t kPrefLastNoteItem = 2000208;

// Command items: the reset commands of the image formats, then the selected ids.
inline constexpr std::int32_t kPrefResetJpegCommand = 2000212;
// Each reset command is its group's id plus 210: 2000213 - 210 = 2000003, kPrefPngGroup.
inline constexpr std::int32_t kPrefResetPngCommand = 2000213;
inline constexpr std::int32_t kPrefResetTgaCommand = 2000214;
inline constexpr std::int32_t kPrefResetTiffCommand = 2000215;
inline constexpr std::int32_t kPrefResetVe3vCommand = 2000216;
// The step of 210 ends with VE3V. Applied here it would give 2000007, which is no group, and for
// the next command 2000008, the unrelated kPrefFormatGroupFlagGroup.
inline constexpr std::int32_t kPrefClearSelectedIdsCommand = 2000217;
// The last number below the exclusive bound kPrefCommandItemsAfter.
inline constexpr std::int32_t kPrefSelectAllIdsCommand = 2000218;

}  // namespace preferences
}  // namespace zp
