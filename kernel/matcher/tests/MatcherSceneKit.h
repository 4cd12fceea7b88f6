// A synthetic scene for the matcher tests: a textured ground plane (z = 0)
// with a textured box standing on it, rendered by ray casting through
// rectilinear cameras into PNG photos, so that every true image position is
// known. The database holds one shot per camera, user locators with their
// 3D positions and their markers in every photo that sees them.
#pragma once

#include "database/elements/CdnDatabase.h"
#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"
#include "imaging/model/CdnImageT.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace matchertest {

using V2 = zp::CdnVect2<double>;
using V3 = zp::CdnVect3<double>;

// The box: [x0, x1] x [y0, y1] x [0, height].
struct Box {
  double x0 = -1.0, x1 = 1.0, y0 = -1.0, y1 = 1.0, height = 2.0;
};

// Smooth, deterministic, well-textured grey level of a surface point.
double SurfaceTexture(double u, double v, int face);

// Nearest surface point along a ray (false: nothing hit); face 0 is the
// ground, 1-5 the box faces.
bool CastRay(const Box& box, const V3& origin, const V3& direction, V3& hit, int& face);

// A rectilinear camera (distortion coefficients zero) at `position` looking at
// `target`, the world z axis up in the image.
zp::CdnCamParam LookAt(const V3& position, const V3& target, double focal, int width, int height);

// The camera's photo (8-bit RGB, the texture's grey in every channel),
// rendered at width x height / scale pixels (scale 2 gives half size).
std::unique_ptr<zp::CdnImageT<zp::CdnColor>> Render(const Box& box, const zp::CdnCamParam& camera, int scale = 1);

// True when the camera sees X directly (in front, inside the photo, not
// hidden by the box), with its pixel.
bool Sees(const Box& box, const zp::CdnCamParam& camera, const V3& X, V2& pixel);

V2 ProjectPoint(const zp::CdnCamParam& camera, const V3& X);

// A project of four photos around the box (shot keys 1-4 in order) with
// their files under `folder`, and user locators on the ground and the box.
struct Scene {
  Box box;
  std::vector<zp::CdnCamParam> cameras;
  std::vector<std::int32_t> shotKeys;
  std::vector<V3> locators;
  std::unique_ptr<zp::CdnDatabase> database;

  // photoScale 2 stores every photo at half the camera's image size;
  // sizeFactor scales the cameras' image size (640 x 480) and focal alike.
  void Build(const std::string& folder, int photoScale = 1, double sizeFactor = 1.0);
  // Adds a user locator seen in the photos that see it (or only in `only`
  // when given); returns its element id.
  std::int32_t AddLocator(const V3& X, const std::vector<std::int32_t>& only = {});
};

}  // namespace matchertest
