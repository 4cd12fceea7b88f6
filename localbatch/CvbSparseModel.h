// CvbSparseModel: a sparse reconstruction as the engine's text model gives it
// (cameras.txt, images.txt, points3D.txt), and its conversion to the project's
// camera records.
//
// Engine conventions: a camera looks along +z with y down, pixel u = f x/z + cx
// (the same frame as CdnCamParam); an image's pose is the world-to-camera
// rotation (unit quaternion w, x, y, z) and translation; a point's track lists
// the images that observe it.
#pragma once

#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbModelCamera {
  std::string model;  // SIMPLE_PINHOLE, PINHOLE, SIMPLE_RADIAL or RADIAL
  std::int32_t width = 0, height = 0;
  std::vector<double> params;
};

struct CvbModelImage {
  std::int32_t cameraId = 0;
  std::string name;
  double q[4] = {1, 0, 0, 0};  // w, x, y, z: world to camera
  double t[3] = {0, 0, 0};
  CdnVect3<double> Centre() const;
  // Camera-to-world rotation (the transpose of the quaternion's matrix).
  CdnMatrix33 CameraToWorld() const;
};

struct CvbModelPoint {
  CdnVect3<double> position;
  double error = 0;
  std::vector<std::int32_t> images;  // ids of the observing images, one per observation
};

class CvbSparseModel {
public:
  // Reads the three files of a text model folder. False, with the first
  // problem in *error, when a file is missing or a line cannot be read.
  bool Read(const std::string& folder, std::string* error);
  // Reads the engine's binary model folder (cameras.bin, images.bin,
  // points3D.bin), the same model as its text form; false, with the reason,
  // when a file is missing, cut short or names an unknown camera model.
  bool ReadBinary(const std::string& folder, std::string* error);
  // The points of a binary model folder alone (points3D.bin), read as
  // ReadBinary reads them; cameras and images are left as they are.
  bool ReadBinaryPoints(const std::string& folder, std::string* error);

  // The project's camera record of a registered image, for the photo's full
  // size; false for an unknown image or camera model.
  bool ToCamParam(const CvbModelImage& image, CdnCamParam& out) const;

  std::map<std::int32_t, CvbModelCamera> cameras;
  std::map<std::int32_t, CvbModelImage> images;
  std::vector<CvbModelPoint> points;
};

// The rotation that levels a scene: it takes the up direction onto +z,
// turning about the axis perpendicular to both. Up is opposite the cameras'
// mean image "down" vector (the photos' y axis, in the world), refined, when
// the photos' x axes span a plane (photos taken around the scene, held
// level), to that plane's normal on the same side: the mean down of photos
// along part of a circle leans toward its middle. The identity when no
// camera is valid or the down vectors cancel out.
CdnMatrix33 CvbLevelRotation(const std::vector<CdnCamParam>& cameras);

// Text model parsing of one line each, exposed for the tests.
bool CvbParseCameraLine(const std::string& line, std::int32_t& id, CvbModelCamera& camera);
bool CvbParseImageLine(const std::string& line, std::int32_t& id, CvbModelImage& image);
bool CvbParsePointLine(const std::string& line, CvbModelPoint& point);

}  // namespace localbatch
}  // namespace zp
