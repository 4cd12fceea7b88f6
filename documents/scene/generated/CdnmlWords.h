// generated, do not edit: documents/scene/generate_elements.py

// Word tables of the scene document's enumerated attributes: code n (from 1)
// is the n-th word of its table.
#pragma once

#include "documents/scene/CdnmlWordTable.h"

namespace zp {
inline namespace documents {

extern const CdnmlWordTable kCdnmlImageRotationWords;
extern const CdnmlWordTable kCdnmlLensKindWords;
extern const CdnmlWordTable kCdnmlDistortionLawWords;
extern const CdnmlWordTable kCdnmlImageKindWords;
extern const CdnmlWordTable kCdnmlInterlaceWords;
extern const CdnmlWordTable kCdnmlLocatorKindWords;
extern const CdnmlWordTable kCdnmlAxisWords;
extern const CdnmlWordTable kCdnmlStatusWords;
extern const CdnmlWordTable kCdnmlFilmBackUnitWords;
extern const CdnmlWordTable kCdnmlLutChannelWords;
extern const CdnmlWordTable kCdnmlCubeFaceWords;
extern const CdnmlWordTable kCdnmlMarkerKindWords;
extern const CdnmlWordTable kCdnmlMarkerDimensionWords;
extern const CdnmlWordTable kCdnmlTrackingModeWords;
extern const CdnmlWordTable kCdnmlConstraintKindWords;
extern const CdnmlWordTable kCdnmlConstraintStateWords;
extern const CdnmlWordTable kCdnmlRelationKindWords;
extern const CdnmlWordTable kCdnmlContourSpaceWords;
extern const CdnmlWordTable kCdnmlMaskChannelWords;
extern const CdnmlWordTable kCdnmlPanoramaFormatWords;
extern const CdnmlWordTable kCdnmlImageFormatWords;
extern const CdnmlWordTable kCdnmlLevelWords;
extern const CdnmlWordTable kCdnmlRenderingModeWords;
extern const CdnmlWordTable kCdnmlInterpolationWords;
extern const CdnmlWordTable kCdnmlNamingWords;
extern const CdnmlWordTable kCdnmlProjectionWords;
extern const CdnmlWordTable kCdnmlHotSpotTargetWords;
extern const CdnmlWordTable kCdnmlUrlKindWords;
extern const CdnmlWordTable kCdnmlXrefKindWords;
extern const CdnmlWordTable kCdnmlLinearUnitWords;
extern const CdnmlWordTable kCdnmlAngularUnitWords;
extern const CdnmlWordTable kCdnmlUpAxisWords;

}  // namespace documents
}  // namespace zp
