// Synthetic two-view scenes with known truth for the projective-geometry
// tests and benchmarks: random points in front of two pinhole cameras, image
// noise and gross outliers, all from a fixed seed.
#pragma once

#include "geometry/matrix/mthMatrix.h"

#include <Eigen/Dense>

#include <random>
#include <vector>

namespace geomtest {

struct TwoViewScene {
  Eigen::Matrix3d K, R;  // second camera: x' ~ K (R X + t)
  Eigen::Vector3d t;
  Eigen::Matrix3d F;             // true F, unit norm, x'^T F x = 0
  Eigen::Matrix3d E;             // true essential matrix [t]x R
  std::vector<double> p1, p2;    // observed pixels (x, y, 1) per point
  std::vector<double> c1, c2;    // noise-free pixels
  std::vector<double> n1, n2;    // observed, normalised by K^-1
  std::vector<double> cn1, cn2;  // noise-free, normalised
  std::vector<bool> inlier;
  std::vector<zp::mthVect> x1, x2;  // records over p1, p2 (not owning)
  std::vector<zp::mthVect> y1, y2;  // records over n1, n2
  std::vector<zp::mthVect> clean1, clean2;
  std::vector<zp::mthVect> cleanN1, cleanN2;

  TwoViewScene(int count, double noise, double outlierShare, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
    R = Eigen::AngleAxisd(0.15, Eigen::Vector3d(0.2, 1.0, 0.1).normalized()).toRotationMatrix();
    t = Eigen::Vector3d(-1.0, 0.1, 0.2);
    Eigen::Matrix3d tx;
    tx << 0, -t(2), t(1), t(2), 0, -t(0), -t(1), t(0), 0;
    E = tx * R;
    F = K.inverse().transpose() * E * K.inverse();
    F /= F.norm();
    const int outliers = static_cast<int>(outlierShare * count + 0.5);
    for (int i = 0; i < count; ++i) {
      const Eigen::Vector3d X(2.0 * uni(rng), 1.5 * uni(rng), 6.0 + 2.0 * uni(rng));
      Eigen::Vector3d a = K * X, b = K * (R * X + t);
      a /= a(2);
      b /= b(2);
      c1.insert(c1.end(), {a(0), a(1), 1.0});
      c2.insert(c2.end(), {b(0), b(1), 1.0});
      const Eigen::Vector3d ca = K.inverse() * a, cb = K.inverse() * b;
      cn1.insert(cn1.end(), {ca(0), ca(1), 1.0});
      cn2.insert(cn2.end(), {cb(0), cb(1), 1.0});
      a.head<2>() += noise * Eigen::Vector2d(gauss(rng), gauss(rng));
      b.head<2>() += noise * Eigen::Vector2d(gauss(rng), gauss(rng));
      const bool isOutlier = i >= count - outliers;
      if (isOutlier) b.head<2>() += Eigen::Vector2d(60.0 * uni(rng) + 40.0, 60.0 * uni(rng) - 40.0);
      inlier.push_back(!isOutlier);
      p1.insert(p1.end(), {a(0), a(1), 1.0});
      p2.insert(p2.end(), {b(0), b(1), 1.0});
      const Eigen::Vector3d na = K.inverse() * a, nb = K.inverse() * b;
      n1.insert(n1.end(), {na(0), na(1), 1.0});
      n2.insert(n2.end(), {nb(0), nb(1), 1.0});
    }
    for (int i = 0; i < count; ++i) {
      x1.push_back(zp::mthVect{3, &p1[3 * i]});
      x2.push_back(zp::mthVect{3, &p2[3 * i]});
      y1.push_back(zp::mthVect{3, &n1[3 * i]});
      y2.push_back(zp::mthVect{3, &n2[3 * i]});
      clean1.push_back(zp::mthVect{3, &c1[3 * i]});
      clean2.push_back(zp::mthVect{3, &c2[3 * i]});
      cleanN1.push_back(zp::mthVect{3, &cn1[3 * i]});
      cleanN2.push_back(zp::mthVect{3, &cn2[3 * i]});
    }
  }
  TwoViewScene(const TwoViewScene&) = delete;
  TwoViewScene& operator=(const TwoViewScene&) = delete;
  int size() const { return static_cast<int>(x1.size()); }
};

}  // namespace geomtest
