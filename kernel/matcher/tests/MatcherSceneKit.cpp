#include "kernel/matcher/tests/MatcherSceneKit.h"

#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnPath.h"
#include "imaging/files/writers/CdnPNGSaver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace zp;

namespace matchertest {

namespace {

double LatticeValue(int ix, int iy, int face) {
  std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u +
                    static_cast<std::uint32_t>(face) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffu) / 65535.0;
}

double ValueNoise(double u, double v, int face) {
  const double fu = std::floor(u), fv = std::floor(v);
  const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
  double tu = u - fu, tv = v - fv;
  tu = tu * tu * (3.0 - 2.0 * tu);
  tv = tv * tv * (3.0 - 2.0 * tv);
  const double a = LatticeValue(iu, iv, face), b = LatticeValue(iu + 1, iv, face);
  const double c = LatticeValue(iu, iv + 1, face), d = LatticeValue(iu + 1, iv + 1, face);
  return (a * (1 - tu) + b * tu) * (1 - tv) + (c * (1 - tu) + d * tu) * tv;
}

bool HitSlab(double o, double d, double lo, double hi, double& tNear, double& tFar) {
  if (std::fabs(d) < 1e-15) return o >= lo && o <= hi;
  double t0 = (lo - o) / d, t1 = (hi - o) / d;
  if (t0 > t1) std::swap(t0, t1);
  tNear = std::max(tNear, t0);
  tFar = std::min(tFar, t1);
  return tNear <= tFar;
}

}  // namespace

double SurfaceTexture(double u, double v, int face) {
  // Detail of a few pixels at the cameras' distance.
  u *= 2.5;
  v *= 2.5;
  const double n = 0.5 * ValueNoise(2.3 * u, 2.3 * v, face) + 0.35 * ValueNoise(4.9 * u + 17.0, 4.9 * v + 5.0, face) +
                   0.15 * ValueNoise(9.7 * u + 3.0, 9.7 * v + 11.0, face);
  // Each face its own brightness, so that the box's edges show.
  static const double offsets[6] = {0.0, 45.0, -45.0, 20.0, -20.0, 30.0};
  return 40.0 + 150.0 * n + offsets[face >= 0 && face < 6 ? face : 0];
}

bool CastRay(const Box& box, const V3& origin, const V3& direction, V3& hit, int& face) {
  double best = 1e300;
  face = -1;
  if (direction.z < 0.0) {
    const double t = -origin.z / direction.z;
    if (t > 0.0) {
      best = t;
      face = 0;
    }
  }
  double tNear = 0.0, tFar = 1e300;
  if (HitSlab(origin.x, direction.x, box.x0, box.x1, tNear, tFar) &&
      HitSlab(origin.y, direction.y, box.y0, box.y1, tNear, tFar) &&
      HitSlab(origin.z, direction.z, 0.0, box.height, tNear, tFar) && tNear > 0.0 && tNear < best) {
    best = tNear;
    const V3 p = origin + direction * tNear;
    const double eps = 1e-9 * (1.0 + tNear);
    if (std::fabs(p.y - box.y0) < eps)
      face = 1;
    else if (std::fabs(p.x - box.x1) < eps)
      face = 2;
    else if (std::fabs(p.y - box.y1) < eps)
      face = 3;
    else if (std::fabs(p.x - box.x0) < eps)
      face = 4;
    else
      face = 5;
  }
  if (face < 0) return false;
  hit = origin + direction * best;
  return true;
}

CdnCamParam LookAt(const V3& position, const V3& target, double focal, int width, int height) {
  CdnCamParam c;
  c.Init(0x21, width, height);
  c.valid = true;
  c.focal = focal;
  c.aspect = 1.0;
  c.principalX = width / 2.0;
  c.principalY = height / 2.0;
  c.width = width;
  c.height = height;
  c.position = position;
  V3 f = target - position;
  f = f / f.Length();
  V3 r = f.Cross(V3(0, 0, 1));
  r = r / r.Length();
  const V3 d = f.Cross(r);
  c.rotation = CdnMatrix33(r.x, d.x, f.x, r.y, d.y, f.y, r.z, d.z, f.z);
  return c;
}

V2 ProjectPoint(const CdnCamParam& camera, const V3& X) {
  const V3 relative = X - camera.position;
  V2 pixel(0, 0);
  camera.ProjectRelativePoint(&relative.x, &pixel.x);
  return pixel;
}

static double ShadeOf(const Box& box, const CdnCamParam& camera, double px, double py) {
  const double pixel[2] = {px, py};
  V3 direction;
  camera.GetPixelRay(&direction.x, pixel);
  V3 hit;
  int face = -1;
  if (!CastRay(box, camera.position, direction, hit, face)) return 128.0;
  switch (face) {
    case 0: return SurfaceTexture(hit.x, hit.y, 0);
    case 1:
    case 3: return SurfaceTexture(hit.x, hit.z, face);
    case 2:
    case 4: return SurfaceTexture(hit.y, hit.z, face);
    default: return SurfaceTexture(hit.x, hit.y, face);
  }
}

std::unique_ptr<CdnImageT<CdnColor>> Render(const Box& box, const CdnCamParam& camera, int scale) {
  const int w = static_cast<int>(camera.width) / scale, h = static_cast<int>(camera.height) / scale;
  auto image = std::make_unique<CdnImageT<CdnColor>>(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Raster pixel (x, y) shows camera pixel (x, y) x scale.
      const double g = std::clamp(ShadeOf(box, camera, x * scale, y * scale), 0.0, 255.0);
      const auto v = static_cast<std::uint8_t>(std::lround(g));
      image->At(x, y) = CdnColor{v, v, v};
    }
  return image;
}

bool Sees(const Box& box, const CdnCamParam& camera, const V3& X, V2& pixel) {
  const V3 relative = X - camera.position;
  const V3 axis(camera.rotation.m02, camera.rotation.m12, camera.rotation.m22);
  if (relative.Dot(axis) <= 0.0) return false;
  pixel = ProjectPoint(camera, X);
  const double margin = 20.0 * camera.width / 640.0;
  if (pixel.x < margin || pixel.y < margin || pixel.x > camera.width - margin || pixel.y > camera.height - margin)
    return false;
  V3 hit;
  int face = -1;
  if (!CastRay(box, camera.position, relative, hit, face)) return false;
  return (hit - X).Length() < 1e-6 * (1.0 + relative.Length());
}

void Scene::Build(const std::string& folder, int photoScale, double sizeFactor) {
  database = std::make_unique<CdnDatabase>(true);
  const double azimuths[4] = {30.0, 36.0, 42.0, 48.0};
  const V3 target(0.4, -0.4, 0.7);
  for (int i = 0; i < 4; ++i) {
    const double a = azimuths[i] * M_PI / 180.0;
    const V3 position(6.5 * std::sin(a), -6.5 * std::cos(a), 3.2 + 0.3 * i);
    cameras.push_back(LookAt(position, target, 600.0 * sizeFactor, static_cast<int>(640 * sizeFactor),
                             static_cast<int>(480 * sizeFactor)));
    const std::string path = folder + "/photo" + std::to_string(i) + ".png";
    const auto photo = Render(box, cameras.back(), photoScale);
    CdnPNGSaver saver;
    if (!saver.Save(photo.get(), CdnFromFsPath(path))) throw std::runtime_error("cannot write " + path);
    auto* shot = new CdnShot;
    shot->SetName(CdnString(("Shot" + std::to_string(i)).c_str()));
    shot->SetImageFile(CdnFromFsPath(path), ShotPlane);
    shot->SetFrameRange(0, 0, 1);
    shot->GetCamera().SetFrameParam(0, cameras.back());
    const std::int32_t id = database->AddShot(shot, false);
    shotKeys.push_back(id & 0xffffff);
  }
  // Ground points around the box and points on its visible faces.
  for (double x = -3.0; x <= 4.01; x += 0.9)
    for (double y = -4.0; y <= 3.01; y += 0.9)
      if (x < box.x0 - 0.1 || x > box.x1 + 0.1 || y < box.y0 - 0.1 || y > box.y1 + 0.1) AddLocator(V3(x, y, 0.0));
  for (double s = -0.75; s <= 0.76; s += 0.5)
    for (double z = 0.3; z <= 1.8; z += 0.5) {
      AddLocator(V3(s, box.y0, z));
      AddLocator(V3(box.x1, s, z));
    }
}

std::int32_t Scene::AddLocator(const V3& X, const std::vector<std::int32_t>& only) {
  auto* locator = new CdnLocator;
  locator->SetName(CdnString("Locator"));
  locator->type = 3;
  locator->hasPosition = true;
  locator->position = X;
  const std::int32_t id = database->AddLocator(locator, false);
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    if (!only.empty() && std::find(only.begin(), only.end(), shotKeys[i]) == only.end()) continue;
    V2 pixel;
    if (!Sees(box, cameras[i], X, pixel)) continue;
    CdnMarker marker;
    marker.x = pixel.x;
    marker.y = pixel.y;
    database->AddMarker(marker, 4, 0, (1 << 24) | shotKeys[i], id);
  }
  locators.push_back(X);
  return id;
}

}  // namespace matchertest
