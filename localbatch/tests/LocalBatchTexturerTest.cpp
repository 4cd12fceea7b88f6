// Texturing a mesh from its cameras: a ground of 8 x 8 squares with a
// raised square hiding its middle from the camera straight above, an
// oblique camera, a camera under the ground and a camera the engine did
// not place.
#include "localbatch/CvbMeshTexturer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

// Two triangles, counter-clockwise seen from +z, for each cell of a grid of
// cells x cells squares covering [-half, half] squared at height z.
void AddGrid(CvbTriangleMesh& mesh, int cells, double half, double z) {
  const auto first = static_cast<std::int32_t>(mesh.vertices.size());
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i)
      mesh.vertices.push_back({-half + 2 * half * i / cells, -half + 2 * half * j / cells, z});
  const auto at = [&](int i, int j) { return first + j * (cells + 1) + i; };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
}

// A 640 x 480 camera at centre looking at the origin (y of the photo down).
CdnCamParam LookingAtOrigin(const Vec& centre, const Vec& up) {
  CdnCamParam camera;
  camera.Init((2 << 4) | 1, 640, 480);
  camera.valid = true;
  camera.focal = 500;
  camera.principalX = 320;
  camera.principalY = 240;
  const Vec z = -centre / centre.Length();
  Vec x = z.Cross(up);
  x = x / x.Length();
  const Vec y = z.Cross(x);
  camera.rotation = CdnMatrix33(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  camera.position = centre;
  return camera;
}

Vec Centre(const CvbTriangleMesh& mesh, std::size_t f) {
  const auto& t = mesh.triangles[f];
  return (mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]) / 3.0;
}

}  // namespace

TEST(LocalBatchTexturer, EachFaceTakesTheBestFacingCameraThatSeesItAndItsProjection) {
  CvbTriangleMesh mesh;
  AddGrid(mesh, 8, 1.0, 0.0);
  const std::size_t groundFaces = mesh.triangles.size();
  AddGrid(mesh, 2, 0.25, 2.0);
  enum { kAbove, kOblique, kBelow, kUnplaced };
  std::vector<CdnCamParam> cameras{LookingAtOrigin({0, 0, 6}, {0, 1, 0}), LookingAtOrigin({3, 0, 3}, {0, 0, 1}),
                                   LookingAtOrigin({0, 0, -6}, {0, 1, 0}), LookingAtOrigin({0, 0.1, 5}, {0, 1, 0})};
  cameras[kUnplaced].valid = false;

  const std::vector<CvbFaceTexture> faces = CvbTextureFaces(mesh, cameras);
  ASSERT_EQ(faces.size(), mesh.triangles.size());
  int hidden = 0;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const Vec c = Centre(mesh, f);
    // Seen from above at height 6, the square at height 2 covers the ground
    // within 0.25 x 6 / 4 of the middle.
    const bool underTheSquare = f < groundFaces && std::max(std::fabs(c.x), std::fabs(c.y)) < 0.375;
    hidden += underTheSquare;
    // The camera above faces every face squarely, but the raised square hides
    // the ground under it: the oblique camera sees that ground past the square.
    EXPECT_EQ(faces[f].camera, underTheSquare ? kOblique : kAbove) << "face " << f << " at " << c.x << " " << c.y;
    if (faces[f].camera < 0) continue;
    const CdnCamParam& camera = cameras[static_cast<std::size_t>(faces[f].camera)];
    for (int k = 0; k < 3; ++k) {
      const Vec& p = mesh.vertices[mesh.triangles[f][k]];
      const double point[3] = {p.x, p.y, p.z};
      double pixel[2];
      ASSERT_TRUE(camera.ProjectWorldPoint(point, pixel));
      EXPECT_NEAR(faces[f].uv[k].x * 640, pixel[0], 1e-9);
      EXPECT_NEAR((1 - faces[f].uv[k].y) * 480, pixel[1], 1e-9);
    }
  }
  EXPECT_EQ(hidden, 18);

  // The ground corner (0.5, 0.5) seen from above at height 6 lies at
  // (320 + 500 x 0.5 / 6, 240 - 500 x 0.5 / 6) in the photo: right of and
  // above its middle, so u and v are both above one half.
  for (std::size_t f = 0; f < groundFaces; ++f)
    for (int k = 0; k < 3; ++k)
      if (mesh.vertices[mesh.triangles[f][k]].x == 0.5 && mesh.vertices[mesh.triangles[f][k]].y == 0.5 &&
          faces[f].camera == kAbove) {
        EXPECT_NEAR(faces[f].uv[k].x, (320 + 500 * 0.5 / 6) / 640, 1e-12);
        EXPECT_NEAR(faces[f].uv[k].y, 1 - (240 - 500 * 0.5 / 6) / 480, 1e-12);
      }
}

TEST(LocalBatchTexturer, FacesNoCameraSeesStayUntextured) {
  CvbTriangleMesh mesh;
  AddGrid(mesh, 2, 1.0, 0.0);
  // Only a camera beside the ground looking along it, and one too close to
  // hold a whole face in its photo.
  std::vector<CdnCamParam> cameras{LookingAtOrigin({6, 0, 0}, {0, 0, 1}), LookingAtOrigin({0, 0, 0.05}, {0, 1, 0})};
  for (const CvbFaceTexture& face : CvbTextureFaces(mesh, cameras))
    EXPECT_EQ(face.camera, -1);
  for (const CvbFaceTexture& face : CvbTextureFaces(mesh, {}))
    EXPECT_EQ(face.camera, -1);
}
