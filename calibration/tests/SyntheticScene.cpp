/*
 * Scene building runs in a fixed order: points are drawn in the box, cameras are placed and turned
 * by LookAt, then each camera and point pair goes through ProjectPoint and the visibility tests.
 * Survivors enter the visibility lists and the observations together, so the two agree.
 * BestSimilarity works at the other end, aligning estimated points with true ones, paired by
 * index, before measuring the error left over.
 */
#include "SyntheticScene.h"

#include <Eigen/Geometry>

#include <cmath>
#include <random>

using namespace zp;

namespace calibtest {

// The camera axes x, y and z become the columns of the result. Looking along +z gives the
// identity. The two positions must differ, because the direction is divided by its length.
CdnMatrix33 LookAt(const CdnVect3<double>& position, const CdnVect3<double>& target) {
  CdnVect3<double> z = target - position;
  z = z / z.Length();
  CdnVect3<double> up(0.0, 1.0, 0.0);
  // Within about 8 degrees of vertical the cross product below nears zero, so another reference
  // axis takes over.
  if (std::fabs(z.Dot(up)) > 0.99) up = {0.0, 0.0, 1.0};
  CdnVect3<double> x = up.Cross(z);
  x = x / x.Length();
  const CdnVect3<double> y = z.Cross(x);
  return {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
}

bool ProjectPoint(const CdnCamParam& camera, const CdnVect3<double>& point, CdnVect2<double>& pixel) {
  const double world[3] = {point.x, point.y, point.z};
  double out[2] = {0.0, 0.0};
  if (camera.ProjectWorldPoint(world, out)) {
    pixel = {out[0], out[1]};
    return true;
  }
  // The pinhole fallback serves types whose low four bits are 1, such as the default 0x11, and
  // ignores the k coefficients.
  if ((camera.type & 0xF) != 1) return false;
  const CdnVect3<double> q = camera.rotation.Transposed() * (point - camera.position);
  // The negated test also rejects a NaN depth.
  if (!(q.z > 0.0)) return false;
  pixel = {camera.focal * q.x / q.z + camera.principalX, camera.focal * camera.aspect * q.y / q.z + camera.principalY};
  return true;
}

SyntheticScene MakeSyntheticScene(const SceneOptions& o) {
  SyntheticScene scene;
  std::mt19937 random(o.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  // A separate engine keeps detection draws from shifting the point positions for a given seed.
  std::mt19937 detection(o.seed * 7919u + 1u);

  const CdnVect3<double> centre = (o.boxMin + o.boxMax) * 0.5;
  for (int i = 0; i < o.points; ++i) {
    CdnVect3<double> p;
    for (int a = 0; a < 3; ++a)
      p[a] = o.boxMin[a] + (o.boxMax[a] - o.boxMin[a]) * unit(random);
    scene.points.push_back(p);
  }

  const double halfDepth = (o.boxMax.z - o.boxMin.z) * 0.5;
  for (int c = 0; c < o.cameras; ++c) {
    CdnCamParam camera;
    camera.Init(o.type, o.width, o.height);
    camera.valid = true;
    camera.focal = o.focal;
    camera.aspect = o.aspect;
    for (int i = 0; i < 3; ++i)
      camera.k[i] = o.k[i];
    // t runs evenly from -0.5 to 0.5: five cameras over 80 degrees stand at -40, -20, 0, 20 and
    // 40. A lone camera sits at 0, which avoids dividing by zero.
    const double t = o.cameras > 1 ? static_cast<double>(c) / (o.cameras - 1) - 0.5 : 0.0;
    if (o.layout == SceneOptions::kArc) {
      const double angle = t * o.arcDegrees * 3.14159265358979323846 / 180.0;
      camera.position =
          centre + CdnVect3<double>(o.distance * std::sin(angle), 0.3 * t * o.distance, -o.distance * std::cos(angle));
      camera.rotation = LookAt(camera.position, centre);
    } else {
      camera.position = centre + CdnVect3<double>(t * o.spacing * (o.cameras - 1), 0.1 * t, -halfDepth - o.distance);
      camera.rotation = LookAt(camera.position, camera.position + CdnVect3<double>(0.02 * t, 0.0, 1.0));
    }
    scene.cameras.push_back(camera);
  }

  scene.visible.resize(scene.cameras.size());
  for (int c = 0; c < static_cast<int>(scene.cameras.size()); ++c) {
    const CdnCamParam& camera = scene.cameras[c];
    for (int i = 0; i < static_cast<int>(scene.points.size()); ++i) {
      const CdnVect3<double> q = camera.rotation.Transposed() * (scene.points[i] - camera.position);
      if (q.z < 0.1) continue;
      CdnVect2<double> pixel;
      if (!ProjectPoint(camera, scene.points[i], pixel)) continue;
      // Bounds are tested on the noise-free pixel, so a noisy one may fall just outside the image.
      if (pixel.x < 0.0 || pixel.y < 0.0 || pixel.x >= o.width || pixel.y >= o.height) continue;
      if (o.detectionRate < 1.0 && !(unit(detection) < o.detectionRate)) continue;
      scene.visible[c].push_back(i);
      Observation observation{c, i, pixel, pixel};
      if (o.pixelNoise > 0.0) {
        observation.pixel.x += o.pixelNoise * noise(random);
        observation.pixel.y += o.pixelNoise * noise(random);
      }
      scene.observations.push_back(observation);
    }
  }
  return scene;
}

SimilarityFit BestSimilarity(const std::vector<CdnVect3<double>>& estimated,
                             const std::vector<CdnVect3<double>>& truth) {
  SimilarityFit fit;
  const int n = static_cast<int>(estimated.size());
  if (n < 3 || truth.size() != estimated.size()) return fit;
  Eigen::Matrix3Xd source(3, n), target(3, n);
  for (int i = 0; i < n; ++i) {
    source.col(i) << estimated[i].x, estimated[i].y, estimated[i].z;
    target.col(i) << truth[i].x, truth[i].y, truth[i].z;
  }
  const Eigen::Matrix4d t = Eigen::umeyama(source, target, true);
  // Coincident source points have no variance to scale by, which can give non-finite entries.
  if (!t.allFinite()) return fit;
  const Eigen::Matrix3d sr = t.block<3, 3>(0, 0);
  // The determinant of s times a rotation is s cubed, so 8 means a scale of 2.
  fit.scale = std::cbrt(sr.determinant());
  if (!(fit.scale > 0.0)) return fit;
  const Eigen::Matrix3d r = sr / fit.scale;
  fit.rotation = {r(0, 0), r(0, 1), r(0, 2), r(1, 0), r(1, 1), r(1, 2), r(2, 0), r(2, 1), r(2, 2)};
  fit.translation = {t(0, 3), t(1, 3), t(2, 3)};
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const Eigen::Vector3d mapped = sr * source.col(i) + t.block<3, 1>(0, 3);
    sum += (mapped - target.col(i)).squaredNorm();
  }
  // The mean is over points, not over their 3n coordinates.
  fit.rms = std::sqrt(sum / n);
  fit.ok = true;
  return fit;
}

}  // namespace calibtest
