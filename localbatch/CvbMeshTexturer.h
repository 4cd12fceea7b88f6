// Texturing a computed mesh from its own photos: each triangle takes the
// calibrated camera that faces it best among those that see it (the triangle
// in front of the camera, inside its photo and not hidden by the mesh
// itself), and its corners projected into that photo by the camera's model
// (distortion included) become its texture coordinates.
#pragma once

#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"
#include "localbatch/CvbPointMesher.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbFaceTexture {
  std::int32_t camera = -1;  // index into the cameras; -1: no camera sees the triangle
  // Per corner, in the triangle's order: u = x / width to the right, v =
  // 1 - y / height upward (the photo's bottom row at v = 0), x and y the
  // corner's pixel position in the camera's photo.
  std::array<CdnVect2<double>, 3> uv{};
};

// One record per triangle of the mesh. Cameras that are not valid or have
// no photo size are not used. A triangle that no camera sees unhidden takes
// the best-facing camera it lies in front of and inside the photo of, when
// there is one.
std::vector<CvbFaceTexture> CvbTextureFaces(const CvbTriangleMesh& mesh, const std::vector<CdnCamParam>& cameras);

}  // namespace localbatch
}  // namespace zp
