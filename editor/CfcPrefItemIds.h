// The ids of the preferences kernel's items the preferences dialog binds,
// by name (they share the numbering of the kernel's data server, from
// 2000000). A list item (...ListItem) holds the choices of the item before
// it. GUI thread only.
#pragma once

#include <cstdint>

namespace zp {
// The numbers are keys into the kernel's numbering, so a changed value would bind a widget to a
// different item. They are grouped by subject and not sorted, and every value in this header is
// distinct, which a new entry has to keep.
inline namespace editor {

// The whole preference set: reloaded when the dialog opens and reverts,
// committed by Apply and OK.
inline constexpr std::int32_t kPrefSetItem = 2000001;

// General.
inline constexpr std::int32_t kPrefWorkingDirItem = 2000103;
inline constexpr std::int32_t kPrefUpAxisItem = 2000105;
// The choices for 2000105. In this header each list id is its item's id plus one, as here with
// 2000106.
inline constexpr std::int32_t kPrefUpAxisListItem = 2000106;
// The zoom factor and the snap tolerance have neighbouring ids, 2000148 and 2000147, but stand
// here in descending order.
inline constexpr std::int32_t kPrefZoomFactorItem = 2000148;
inline constexpr std::int32_t kPrefSnapToleranceItem = 2000147;
inline constexpr std::int32_t kPrefLockAtNearestCamItem = 2000109;
inline constexpr std::int32_t kPrefInvertZoomWheelItem = 2000110;
inline constexpr std::int32_t kPrefFreeOrbitNavigationItem = 2000111;
inline constexpr std::int32_t kPrefModifierForCameraItem = 2000112;
inline constexpr std::int32_t kPrefSynchroOnSaveItem = 2000114;

// Display.
inline constexpr std::int32_t kPrefImagePlaneResolutionItem = 2000117;
// Holds the choices for 2000117, the item just above.
inline constexpr std::int32_t kPrefImagePlaneResolutionListItem = 2000118;
inline constexpr std::int32_t kPrefPointSizeItem = 2000126;
inline constexpr std::int32_t kPrefLineSizeItem = 2000127;
// Numbered 2000167, far from the point and line sizes at 2000126 and 2000127, so an id cannot be
// worked out from its neighbours in a group.
inline constexpr std::int32_t kPrefMeshThicknessItem = 2000167;
inline constexpr std::int32_t kPrefAntialiasingItem = 2000123;
inline constexpr std::int32_t kPrefDrawAxisItem = 2000125;
inline constexpr std::int32_t kPrefTextureCompressionItem = 2000128;
inline constexpr std::int32_t kPrefTextureCacheSizeItem = 2000129;
inline constexpr std::int32_t kPrefDraftMeshItem = 2000166;
// Its number lies near the grid colour, 2000048, and not near the other display switches.
inline constexpr std::int32_t kPrefDrawGridItem = 2000046;
inline constexpr std::int32_t kPrefDrawSplatItem = 2000132;
inline constexpr std::int32_t kPrefSplatDrawModeItem = 2000119;
// Holds the choices for 2000119, the splat draw mode.
inline constexpr std::int32_t kPrefSplatDrawModeListItem = 2000120;
inline constexpr std::int32_t kPrefDrawPointsItem = 2000131;
inline constexpr std::int32_t kPrefDrawCamerasItem = 2000130;

// Colours.
inline constexpr std::int32_t kPrefSelectionColourItem = 2000020;
// The colour only; whether the grid is drawn is a separate item, kPrefDrawGridItem.
inline constexpr std::int32_t kPrefGridColourItem = 2000048;
inline constexpr std::int32_t kPrefCameraColourItem = 2000083;
inline constexpr std::int32_t kPrefToolColourItem = 2000088;
inline constexpr std::int32_t kPrefPointColourItem = 2000084;
inline constexpr std::int32_t kPrefLineColourItem = 2000085;
inline constexpr std::int32_t kPrefMeasureColourItem = 2000094;
inline constexpr std::int32_t kPrefGuidingLineColourItem = 2000087;
inline constexpr std::int32_t kPrefBackgroundTopColourItem = 2000017;
// The bottom colour follows the top one, 2000017, and the horizon colour sits just before both at
// 2000016.
inline constexpr std::int32_t kPrefBackgroundBottomColourItem = 2000018;
inline constexpr std::int32_t kPrefHorizonColourItem = 2000016;
inline constexpr std::int32_t kPrefOriginColourItem = 2000034;
inline constexpr std::int32_t kPrefXAxisColourItem = 2000089;
inline constexpr std::int32_t kPrefYAxisColourItem = 2000090;
// The three axis colours run in the order X, Y, Z from 2000089 to 2000091.
inline constexpr std::int32_t kPrefZAxisColourItem = 2000091;
inline constexpr std::int32_t kPrefUseStyleSheetItem = 2000095;

// Memory.
inline constexpr std::int32_t kPrefRamPercentItem = 2000036;
// A separate item from the percentage at 2000036, so the two memory values are bound
// independently.
inline constexpr std::int32_t kPrefRamMegabytesItem = 2000037;

// Magnifier.
inline constexpr std::int32_t kPrefMagnifierItem = 2000097;
inline constexpr std::int32_t kPrefMagnifierSizeItem = 2000100;
inline constexpr std::int32_t kPrefMagnifierZoomItem = 2000101;

// Proxy.
inline constexpr std::int32_t kPrefProxyAutoDetectionItem = 2000157;
inline constexpr std::int32_t kPrefProxyAutomaticScriptItem = 2000158;
inline constexpr std::int32_t kPrefProxyScriptAddressItem = 2000159;
inline constexpr std::int32_t kPrefProxyServerItem = 2000160;
inline constexpr std::int32_t kPrefProxyAddressItem = 2000161;
inline constexpr std::int32_t kPrefProxyPortItem = 2000162;
inline constexpr std::int32_t kPrefProxyAuthenticationItem = 2000163;
inline constexpr std::int32_t kPrefProxyLoginItem = 2000164;
// The last of nine consecutive proxy ids, 2000157 to 2000165.
inline constexpr std::int32_t kPrefProxyPasswordItem = 2000165;

}  // namespace editor
}  // namespace zp
