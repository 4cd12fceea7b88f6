/*
 * Estimates the focal length a photo would have on a 35 mm frame and stores it in the photo's tag
 * list, returning a code for the source of the value. Tags are read first; a Radiance file, which
 * has no such tags, is tried by its own header only when that read fails and the name ends in
 * ".hdr". The estimate then falls through sources of decreasing quality: a recorded equivalent,
 * the camera table, the focal-plane resolution and finally a guess from the focal length.
 */
#include "imaging/camera/CdnCameraInfo.h"

#include "imaging/camera/CdnCameraSensorTable.h"
#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/CdnJpegTransplant.h"
#include "imaging/files/CdnRadiance.h"

#include <cmath>
#include <string>

namespace zp {
inline namespace imaging {

double FocalPlaneUnitMillimetres(int unit) {
  switch (unit) {
    case 1:
    case 2: return 25.4;
    case 3: return 10.0;
    case 4: return 1.0;
    case 5: return 0.001;
    default: return 0.0;
  }
}

bool ReadRadianceCameraInfo(CdnExifTagList& list, const CdnString& path) {
  CdnFilePtr file(OpenImageFile(path, "rb"));
  if (!file) return false;
  int width = 0, height = 0;
  RadianceCameraInfo camera;
  if (RadianceReadHeader(file.get(), &width, &height, nullptr, &camera) != 0) return false;
  file.reset();
  const CdnString name(camera.camera);
  // The stored focal length loses its fraction, so 35.7 becomes 35/1, while the calculations below
  // use the full value. This tag and the model stay in the list even when the function later
  // returns false.
  SetExifRational(list, TagFocalLength, ExifRational, static_cast<int>(camera.focalLength), 1);
  SetExifString(list, TagModel, ExifAscii, name);
  if (camera.equivalent35mm != 0.0f) {
    SetExifReal(list, TagFocal35, ExifRational, camera.equivalent35mm);
    return true;
  }
  if (camera.focalLength == 0.0f) return false;
  const double crop = LookupCropFactor(name);
  if (crop != -1.0) {
    SetExifReal(list, TagFocal35, ExifRational, crop * camera.focalLength);
    return true;
  }
  const double mm = FocalPlaneUnitMillimetres(camera.focalPlaneResolutionUnit);
  if (camera.focalPlaneXResolution == 0.0f || mm == 0.0) return false;
  // Pixels divided by pixels per unit, times millimetres per unit, is the sensor width. A width of
  // 3000 at 3000 per inch gives 25.4 mm.
  const double sensorWidth = mm * width / camera.focalPlaneXResolution;
  SetExifReal(list, TagFocal35, ExifRational, camera.focalLength / sensorWidth * 36.0 + 0.5);
  return true;
}

int ReadCameraInfo(const CdnString& path, CdnExifTagList& list) {
  if (!ReadExifTags(path, list)) {
    const int n = path.GetLength();
    if (n >= 4 && path.Right(4) == CdnString(".hdr")) {
      // The setters silently drop a value when the list has no byte-order entry, so one must be
      // added before the header is read.
      InitExifTagList(list);
      if (ReadRadianceCameraInfo(list, path)) return Radiance;
    }
    return Failed;
  }
  double estimate = 0.0;
  int code = Failed;
  double value = 0.0;
  int integer = 0;
  bool have35 = GetExifReal(list, TagFocalLengthIn35mmFilm, value);
  // GetExifReal accepts only rationals and SHORT values; the integer read picks up the tag when it
  // was written as LONG or another integer type.
  if (!have35 && GetExifInt(list, TagFocalLengthIn35mmFilm, integer)) {
    have35 = true;
    value = integer;
  }
  double focal = 0.0;
  CdnString model;
  // A recorded equivalent of 0 counts as unknown and lets the next source try.
  if (have35 && value != 0.0) {
    estimate = value;
    code = Exif35mm;
  } else if (!GetExifReal(list, TagFocalLength, focal) || std::isnan(focal)) {
    estimate = 35.0;
    code = NoFocal;
  } else if (GetExifString(list, TagModel, model) && LookupCropFactor(model) != -1.0) {
    estimate = LookupCropFactor(model) * focal;
    code = SensorTable;
  } else {
    double xResolution = 0.0;
    int unit = 0, pixelY = 0, pixelX = 0;
    bool focalPlane = GetExifReal(list, TagFocalPlaneXResolution, xResolution) &&
                      GetExifInt(list, TagFocalPlaneResolutionUnit, unit) &&
                      GetExifInt(list, TagPixelYDimension, pixelY) && xResolution != 0.0;
    if (focalPlane) {
      if (!GetExifInt(list, TagPixelXDimension, pixelX)) pixelX = 0;
      const double shortSide = std::min(pixelX, pixelY);
      // The shorter side is compared with the 24 mm side of the frame. With inches, 2000 pixels
      // and a resolution of 3000 the sensor side is 16.93 mm, so a 50 mm lens gives 50 * 24 /
      // 16.93, about 70.87.
      const double sensor = FocalPlaneUnitMillimetres(unit) * shortSide / xResolution;
      // An unknown unit or a missing width gives no sensor size: guess instead.
      focalPlane = sensor > 0.0 && std::isfinite(sensor);
      if (focalPlane) {
        estimate = focal * 24.0 / sensor;
        code = FocalPlane;
      }
    }
    if (!focalPlane) {
      // Short focal lengths suggest a small sensor and get the larger factor: 8 becomes 40, while
      // 50 becomes 100.
      estimate = focal < 12.0 ? focal * 5.0 : focal * 2.0;
      code = FocalGuess;
    }
  }
  // A focal length of 0 passes through the table, focal-plane and guess branches as an estimate of
  // 0, which is replaced here.
  if (std::isnan(estimate) || (estimate == 0.0 && code >= SensorTable)) {
    estimate = 34.0;
    code = FallbackFocal;
  }
  estimate = std::trunc(estimate * 1000.0) / 1000.0;
  SetExifReal(list, TagFocal35, ExifRational, estimate);
  return code;
}

bool CopyExifHeader(const CdnString& source, const CdnString& target) {
  const std::string from = CdnString(source).ToMultiByte();
  const std::string to = CdnString(target).ToMultiByte();
  TransplantExifHeader(from.c_str(), to.c_str());
  return true;
}

}  // namespace imaging
}  // namespace zp
