// Camera information of a photo: its Exif directories (or the camera keys of
// a Radiance header) and the estimated 35 mm equivalent focal length, stored
// in the tag list under TagFocal35.
#pragma once

#include "framework/CdnString.h"
#include "imaging/camera/CdnExifTags.h"

namespace zp {
inline namespace imaging {

// Where the 35 mm equivalent focal length came from (there is no code 1).
enum CameraInfoSource {
  Failed = 0,
  Radiance = 2,
  Exif35mm = 3,
  SensorTable = 4,
  FocalPlane = 5,
  FocalGuess = 6,
  NoFocal = 7,
  FallbackFocal = 8
};

// Fills list (normally empty) for the photo and stores the estimate under
// TagFocal35; the CameraInfoSource code.
int ReadCameraInfo(const CdnString& path, CdnExifTagList& list);
// Camera keys of a Radiance header into list (which needs TagByteOrder).
bool ReadRadianceCameraInfo(CdnExifTagList& list, const CdnString& path);
// Millimetres per focal-plane resolution unit (1..5), 0 for another unit.
double FocalPlaneUnitMillimetres(int unit);
// Puts the metadata segments of the source JPEG into the target JPEG (see
// TransplantExifHeader). Always true.
bool CopyExifHeader(const CdnString& source, const CdnString& target);

}  // namespace imaging
}  // namespace zp
