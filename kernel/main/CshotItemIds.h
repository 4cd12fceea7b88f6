// The item ids of the shot sub-kernel (CshotKernel), by name: its block
// 4000000-4000107 of the data server. Widgets bind these numbers and the
// kernel registers their ranges, so a value never changes; a new item takes
// a free number of its range.
#pragma once

#include <cstdint>

namespace zp {
inline namespace kernel_main {

// Registered ranges (bounds exclusive): dialog items, data items, command items.
inline constexpr std::int32_t kShotDialogItemsBefore = 4000000;
inline constexpr std::int32_t kShotDialogItemsAfter = 4000007;
inline constexpr std::int32_t kShotDataItemsBefore = 4000008;
inline constexpr std::int32_t kShotDataItemsAfter = 4000094;
inline constexpr std::int32_t kShotCommandItemsBefore = 4000095;
inline constexpr std::int32_t kShotCommandItemsAfter = 4000107;

// Dialog items: commit applies the kernel's buffer to the selected shots,
// revert refills the buffer from the one selected shot.
inline constexpr std::int32_t kShotRotationCommand = 4000002;
inline constexpr std::int32_t kShotPositionCommand = 4000003;
inline constexpr std::int32_t kShotPrincipalPointCommand = 4000004;
inline constexpr std::int32_t kShotOverlayCommand = 4000006;

// Image properties of the selected shots.
inline constexpr std::int32_t kShotImageWidthItem = 4000009;
inline constexpr std::int32_t kShotImageHeightItem = 4000010;
inline constexpr std::int32_t kShotImageAspectItem = 4000011;
inline constexpr std::int32_t kShotTransformationItem = 4000012;
inline constexpr std::int32_t kShotTransformationListItem = 4000013;

// Camera-device items (the one selected device).
inline constexpr std::int32_t kDeviceFirstItem = 4000015;
inline constexpr std::int32_t kDeviceFilmBackKindItem = 4000015;
inline constexpr std::int32_t kDeviceFilmBackKindListItem = 4000016;
inline constexpr std::int32_t kDeviceFilmWidthItem = 4000017;
inline constexpr std::int32_t kDeviceFilmHeightItem = 4000018;
inline constexpr std::int32_t kDeviceFilmAspectItem = 4000019;
inline constexpr std::int32_t kDeviceFocalStatusListItem = 4000020;
inline constexpr std::int32_t kDeviceFocalStatusItem = 4000021;
inline constexpr std::int32_t kDeviceFocalKnownItem = 4000022;
inline constexpr std::int32_t kDeviceFocalConstantItem = 4000023;
inline constexpr std::int32_t kDeviceFocalUnitListItem = 4000024;
inline constexpr std::int32_t kDeviceFocalUnitItem = 4000025;
inline constexpr std::int32_t kDeviceFieldOfViewItem = 4000026;
inline constexpr std::int32_t kDeviceFocalLengthItem = 4000027;
inline constexpr std::int32_t kDeviceTypeItem = 4000028;
inline constexpr std::int32_t kDeviceTypeListItem = 4000029;
inline constexpr std::int32_t kDeviceDistortionStatusListItem = 4000030;
inline constexpr std::int32_t kDeviceDistortionStatusItem = 4000031;
inline constexpr std::int32_t kDeviceDistortionKnownItem = 4000032;
inline constexpr std::int32_t kDeviceDistortionConstantItem = 4000033;
inline constexpr std::int32_t kDeviceStatusLabelItem = 4000034;
inline constexpr std::int32_t kDeviceDistortion1Item = 4000035;
inline constexpr std::int32_t kDeviceDistortion2Item = 4000036;
inline constexpr std::int32_t kDeviceDistortion3Item = 4000037;
inline constexpr std::int32_t kDeviceDistortion1LabelItem = 4000038;
inline constexpr std::int32_t kDeviceDistortion2LabelItem = 4000039;
inline constexpr std::int32_t kDeviceDistortionLawItem = 4000041;
inline constexpr std::int32_t kDevicePrincipalStatusListItem = 4000042;
inline constexpr std::int32_t kDevicePrincipalStatusItem = 4000043;
inline constexpr std::int32_t kDevicePrincipalPointItem = 4000044;
inline constexpr std::int32_t kDevicePrincipalPixelItem = 4000045;
inline constexpr std::int32_t kDeviceScanWidthItem = 4000046;
inline constexpr std::int32_t kDeviceScanHeightItem = 4000047;
inline constexpr std::int32_t kDeviceLastItem = 4000047;

// Camera of the one selected shot (the first three edit the kernel's buffers).
inline constexpr std::int32_t kCameraFirstItem = 4000050;
inline constexpr std::int32_t kCameraPositionItem = 4000050;
inline constexpr std::int32_t kCameraPrincipalPointItem = 4000051;
inline constexpr std::int32_t kCameraRotationItem = 4000052;
inline constexpr std::int32_t kCameraFocalItem = 4000053;
inline constexpr std::int32_t kCameraFocal35mmItem = 4000054;
inline constexpr std::int32_t kCameraFocalChangedItem = 4000055;
inline constexpr std::int32_t kCameraPixelAspectItem = 4000056;
inline constexpr std::int32_t kCameraDistortionItem = 4000057;
inline constexpr std::int32_t kCameraLastItem = 4000057;

// Overlay of the one selected shot (the kernel's buffers).
inline constexpr std::int32_t kOverlayKindItem = 4000060;
inline constexpr std::int32_t kOverlayPathItem = 4000061;

// Properties of the selected shots.
inline constexpr std::int32_t kShotImagePathItem = 4000064;
inline constexpr std::int32_t kShotNameItem = 4000065;
inline constexpr std::int32_t kShotUseFlagItem = 4000066;
inline constexpr std::int32_t kShotDeviceItem = 4000067;
inline constexpr std::int32_t kShotDeviceListItem = 4000068;
inline constexpr std::int32_t kShotRealValueItem = 4000069;
inline constexpr std::int32_t kShotMarkerMeanItem = 4000070;
inline constexpr std::int32_t kShotPositionXItem = 4000071;
inline constexpr std::int32_t kShotPositionYItem = 4000072;
inline constexpr std::int32_t kShotPositionZItem = 4000073;
inline constexpr std::int32_t kShotDistortion1Item = 4000074;
inline constexpr std::int32_t kShotDistortion2Item = 4000075;
inline constexpr std::int32_t kShotDistortion3Item = 4000076;
inline constexpr std::int32_t kShotFocalLengthItem = 4000077;
inline constexpr std::int32_t kShotFocalUnitItem = 4000078;
inline constexpr std::int32_t kShotFocalUnitListItem = 4000079;
inline constexpr std::int32_t kShotPixelAspectItem = 4000080;
inline constexpr std::int32_t kShotPrincipalXFractionItem = 4000081;
inline constexpr std::int32_t kShotPrincipalYFractionItem = 4000082;
inline constexpr std::int32_t kShotPrincipalXItem = 4000083;
inline constexpr std::int32_t kShotPrincipalYItem = 4000084;
inline constexpr std::int32_t kShotAngleXItem = 4000085;
inline constexpr std::int32_t kShotAngleYItem = 4000086;
inline constexpr std::int32_t kShotAngleZItem = 4000087;
inline constexpr std::int32_t kShotMarkerPositionItem = 4000088;
inline constexpr std::int32_t kShotMarkerValueItem = 4000089;
inline constexpr std::int32_t kShotLocatorListItem = 4000090;
inline constexpr std::int32_t kShotLocatorItem = 4000091;
inline constexpr std::int32_t kShotIdItem = 4000092;

// Command items on the selected shots. The rotation commands are one per
// transformation operation 0-5, in order.
inline constexpr std::int32_t kDeleteShotsCommand = 4000096;
inline constexpr std::int32_t kRelocateShotsCommand = 4000097;
inline constexpr std::int32_t kRotateShotsFirstCommand = 4000099;
inline constexpr std::int32_t kRotateShotsLastCommand = 4000104;
inline constexpr std::int32_t kRemoveContoursCommand = 4000106;

}  // namespace kernel_main
}  // namespace zp
