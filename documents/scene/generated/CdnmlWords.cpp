// generated, do not edit: documents/scene/generate_elements.py

#include "documents/scene/generated/CdnmlWords.h"

namespace zp {
inline namespace documents {

namespace {
constexpr std::u16string_view kImageRotation[] = {u"n", u"r90cw", u"r180", u"r90ccw"};
}  // namespace
const CdnmlWordTable kCdnmlImageRotationWords{kImageRotation, 4};

namespace {
constexpr std::u16string_view kLensKind[] = {u"recti", u"feff", u"fefs", u"fec", u"fecs", u"sunex"};
}  // namespace
const CdnmlWordTable kCdnmlLensKindWords{kLensKind, 6};

namespace {
constexpr std::u16string_view kDistortionLaw[] = {u"disto3d", u"disto234d", u"disto35d", u"disto3i", u"disto234i", u"disto35i"};
}  // namespace
const CdnmlWordTable kCdnmlDistortionLawWords{kDistortionLaw, 6};

namespace {
constexpr std::u16string_view kImageKind[] = {u"pln", u"cube", u"cyl", u"ccyl", u"sph", u"nadir"};
}  // namespace
const CdnmlWordTable kCdnmlImageKindWords{kImageKind, 6};

namespace {
constexpr std::u16string_view kInterlace[] = {u"n", u"e", u"o"};
}  // namespace
const CdnmlWordTable kCdnmlInterlaceWords{kInterlace, 3};

namespace {
constexpr std::u16string_view kLocatorKind[] = {u"n", u"k", u"p", u"a"};
}  // namespace
const CdnmlWordTable kCdnmlLocatorKindWords{kLocatorKind, 4};

namespace {
constexpr std::u16string_view kAxis[] = {u"x", u"y", u"z"};
}  // namespace
const CdnmlWordTable kCdnmlAxisWords{kAxis, 3};

namespace {
constexpr std::u16string_view kStatus[] = {u"k", u"c", u"v", u"i", u"u", u"s"};
}  // namespace
const CdnmlWordTable kCdnmlStatusWords{kStatus, 6};

namespace {
constexpr std::u16string_view kFilmBackUnit[] = {u"mm", u"in"};
}  // namespace
const CdnmlWordTable kCdnmlFilmBackUnitWords{kFilmBackUnit, 2};

namespace {
constexpr std::u16string_view kLutChannel[] = {u"l", u"r", u"g", u"b"};
}  // namespace
const CdnmlWordTable kCdnmlLutChannelWords{kLutChannel, 4};

namespace {
constexpr std::u16string_view kCubeFace[] = {u"na", u"f", u"r", u"b", u"l", u"u", u"d"};
}  // namespace
const CdnmlWordTable kCdnmlCubeFaceWords{kCubeFace, 7};

namespace {
constexpr std::u16string_view kMarkerKind[] = {u"b", u"i", u"a", u"e", u"p", u"s", u"m", u"f"};
}  // namespace
const CdnmlWordTable kCdnmlMarkerKindWords{kMarkerKind, 8};

namespace {
constexpr std::u16string_view kMarkerDimension[] = {u"2d", u"3d"};
}  // namespace
const CdnmlWordTable kCdnmlMarkerDimensionWords{kMarkerDimension, 2};

namespace {
constexpr std::u16string_view kTrackingMode[] = {u"n", u"fw", u"bw", u"bd"};
}  // namespace
const CdnmlWordTable kCdnmlTrackingModeWords{kTrackingMode, 4};

namespace {
constexpr std::u16string_view kConstraintKind[] = {u"f", u"pan", u"pln", u"d", u"fix", u"pos"};
}  // namespace
const CdnmlWordTable kCdnmlConstraintKindWords{kConstraintKind, 6};

namespace {
constexpr std::u16string_view kConstraintState[] = {u"u", u"e", u"k"};
}  // namespace
const CdnmlWordTable kCdnmlConstraintStateWords{kConstraintState, 3};

namespace {
constexpr std::u16string_view kRelationKind[] = {u"x", u"y", u"z", u"c", u"a", u"p", u"d"};
}  // namespace
const CdnmlWordTable kCdnmlRelationKindWords{kRelationKind, 7};

namespace {
constexpr std::u16string_view kContourSpace[] = {u"p2d", u"p3d"};
}  // namespace
const CdnmlWordTable kCdnmlContourSpaceWords{kContourSpace, 2};

namespace {
constexpr std::u16string_view kMaskChannel[] = {u"a", u"r", u"g", u"b"};
}  // namespace
const CdnmlWordTable kCdnmlMaskChannelWords{kMaskChannel, 4};

namespace {
constexpr std::u16string_view kPanoramaFormat[] = {u"qt4", u"qt5", u"ve3v", u"vrml", u"cube", u"cyl", u"ccyl", u"sph", u"pln", u"ivpsph", u"ivpcyl", u"ivpcube"};
}  // namespace
const CdnmlWordTable kCdnmlPanoramaFormatWords{kPanoramaFormat, 12};

namespace {
constexpr std::u16string_view kImageFormat[] = {u"jpg", u"psd", u"iff", u"pic", u"png", u"ppm", u"sgi", u"tga", u"tif", u"ivp", u"spiv", u"exr", u"hdr"};
}  // namespace
const CdnmlWordTable kCdnmlImageFormatWords{kImageFormat, 13};

namespace {
constexpr std::u16string_view kLevel[] = {u"none", u"normal", u"more", u"most"};
}  // namespace
const CdnmlWordTable kCdnmlLevelWords{kLevel, 4};

namespace {
constexpr std::u16string_view kRenderingMode[] = {u"smart", u"blnd", u"warp", u"ext"};
}  // namespace
const CdnmlWordTable kCdnmlRenderingModeWords{kRenderingMode, 4};

namespace {
constexpr std::u16string_view kInterpolation[] = {u"nearest", u"bilinear", u"bicubic", u"mitchell", u"lanczos3", u"lanczos4", u"lanczos5"};
}  // namespace
const CdnmlWordTable kCdnmlInterpolationWords{kInterpolation, 7};

namespace {
constexpr std::u16string_view kNaming[] = {u"num", u"dn"};
}  // namespace
const CdnmlWordTable kCdnmlNamingWords{kNaming, 2};

namespace {
constexpr std::u16string_view kProjection[] = {u"pln", u"cyl", u"sph"};
}  // namespace
const CdnmlWordTable kCdnmlProjectionWords{kProjection, 3};

namespace {
constexpr std::u16string_view kHotSpotTarget[] = {u"same", u"new", u"name", u"plug", u"play"};
}  // namespace
const CdnmlWordTable kCdnmlHotSpotTargetWords{kHotSpotTarget, 5};

namespace {
constexpr std::u16string_view kUrlKind[] = {u"http", u"mail", u"ftp", u"other"};
}  // namespace
const CdnmlWordTable kCdnmlUrlKindWords{kUrlKind, 4};

namespace {
constexpr std::u16string_view kXrefKind[] = {u"refproject", u"markers2D", u"locators", u"l_colors", u"mesh"};
}  // namespace
const CdnmlWordTable kCdnmlXrefKindWords{kXrefKind, 5};

namespace {
constexpr std::u16string_view kLinearUnit[] = {u"mm", u"cm", u"m", u"km", u"in", u"ft", u"yd", u"mi"};
}  // namespace
const CdnmlWordTable kCdnmlLinearUnitWords{kLinearUnit, 8};

namespace {
constexpr std::u16string_view kAngularUnit[] = {u"deg", u"rad"};
}  // namespace
const CdnmlWordTable kCdnmlAngularUnitWords{kAngularUnit, 2};

namespace {
constexpr std::u16string_view kUpAxis[] = {u"xvector", u"yvector", u"zvector", u"mxvector", u"myvector", u"mzvector"};
}  // namespace
const CdnmlWordTable kCdnmlUpAxisWords{kUpAxis, 6};

}  // namespace documents
}  // namespace zp
