// Conversions between view pixels, photo pixels and world space, pick rays
// and screen-constant sizes. No GL: everything goes through the cameras.
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgVectorOps.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
using csg_vec::Cross;
using csg_vec::Dot;
using csg_vec::Normalised;
using csg_vec::Vec;
}  // namespace

// Maps -1..1 to 0..width and 0..height, with y growing upwards: 0 in an 800 pixel wide view gives
// 400. The copy is needed because WorldToNdc works in place.
CdnVect2<double> CsgDrawContext::WorldToViewport(const double point[4]) const {
  double p[4] = {point[0], point[1], point[2], point[3]};
  m_Camera->WorldToNdc(p);
  return {(p[0] + 1) * m_ViewportWidth * 0.5, (p[1] + 1) * m_ViewportHeight * 0.5};
}

// Floor, not a plain cast, keeps points just outside apart from the first pixel: -0.5 becomes -1,
// not 0.
CdnVect2<int> CsgDrawContext::WorldToViewportPixel(const double point[4]) const {
  const CdnVect2<double> v = WorldToViewport(point);
  return {static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y))};
}

CdnVect2<double> CsgDrawContext::ImagePointToViewport(const CdnVect2<double>& pixel) const {
  const Vec p = m_Camera->ImagePointToWorld(pixel);
  const double h[4] = {p.x, p.y, p.z, 1.0};
  return WorldToViewport(h);
}

CdnVect2<int> CsgDrawContext::ImagePointToViewportPixel(const CdnVect2<double>& pixel) const {
  const CdnVect2<double> v = ImagePointToViewport(pixel);
  return {static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y))};
}

// The marker point is in the scene camera's frame. The result tells whether it lies on the forward
// side of that camera's centre, judged along the view camera's direction; out is filled in either
// case.
bool CsgDrawContext::MarkerToViewport(const Vec& markerPoint, CdnVect2<double>& out) const {
  const Vec p = m_SceneCamera->CameraPointToWorld(markerPoint);
  const Vec c = m_SceneCamera->PointToWorld({0, 0, 0});
  const double h[4] = {p.x, p.y, p.z, 1.0};
  out = WorldToViewport(h);
  const Vec v = m_Camera->DirectionToWorld({0, 0, -1});
  return Dot(v, p - c) >= 0;
}

bool CsgDrawContext::MarkerToViewport(const CdnMarker& marker, CdnVect2<double>& out) const {
  Vec p;
  marker.GetPosition(p.x, p.y, p.z);
  return MarkerToViewport(p, out);
}

// Inverse of WorldToViewport, so y counts from the bottom and the viewport size must not be zero.
// The pixel is unprojected at both ends of the depth range; the ray starts at the near end.
CsgPickRay CsgDrawContext::GetPickRay(double x, double y) const {
  const double nx = 2 * x / m_ViewportWidth - 1, ny = 2 * y / m_ViewportHeight - 1;
  double nearPoint[4] = {nx, ny, -1, 1}, farPoint[4] = {nx, ny, 1, 1};
  m_Camera->NdcToWorld(nearPoint);
  m_Camera->NdcToWorld(farPoint);
  CsgPickRay ray;
  for (int i = 0; i < 4; ++i)
    ray.origin[i] = nearPoint[i];
  ray.direction = Normalised(Vec(farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1], farPoint[2] - nearPoint[2]));
  return ray;
}

CdnVect2<double> CsgDrawContext::WindowToCameraPlane(double x, double y) const {
  // Window y counts from the top while GetPickRay counts from the bottom: in a 600 pixel high
  // view, y = 0 becomes 600.
  const CsgPickRay ray = GetPickRay(x, m_ViewportHeight - y);
  const Vec local = m_Camera->PointFromWorld({ray.origin[0], ray.origin[1], ray.origin[2]});
  return {local.x, local.y};
}

CdnVect2<double> CsgDrawContext::WindowToImagePoint(double x, double y) const {
  const CsgPickRay ray = GetPickRay(x, m_ViewportHeight - y);
  return m_Camera->WorldToImagePoint({ray.origin[0], ray.origin[1], ray.origin[2]});
}

// The pixel becomes a direction in the view camera's frame, which is then turned into the scene
// camera's. Only rotations are used, so the distance between the two cameras has no effect.
CdnMarker CsgDrawContext::ViewportPointToShotMarker(const CdnVect2<double>& pixel, CdnShot& shot) const {
  CdnCamParam a, b;
  m_Camera->GetCamParam(a, m_ViewportHeight);
  const double px[2] = {pixel.x, pixel.y};
  const Vec r = a.Unproject(px);
  m_SceneCamera->GetCamParam(b, shot.GetHeight());
  // Read right to left: view camera to world, then world to scene camera, the transpose serving as
  // the inverse rotation.
  const CdnMatrix33 m = b.rotation.Transposed() * a.rotation;
  return CdnMarker(Normalised(m * r), 0.0);
}

CdnMarker CsgDrawContext::MakeDirectionMarker(const CdnVect2<double>& pixel, CdnShot& shot) const {
  return ViewportPointToShotMarker(pixel, shot);
}

// Steps the given pixels to the right of the projected point, casts a ray there and measures how
// far from the point it meets the plane through the point that faces the view. 12 pixels at a
// scale of 1.5 make a step of 18.
double CsgDrawContext::PixelSizeToWorld(const Vec& point, int pixels) const {
  const double h[4] = {point.x, point.y, point.z, 1.0};
  const CdnVect2<double> s = WorldToViewport(h);
  const double px = std::floor(s.x) + std::trunc(pixels * m_PixelScale), py = std::floor(s.y);
  const CsgPickRay ray = GetPickRay(px, py);
  const Vec m = m_Camera->DirectionToWorld({0, 0, -1});
  const double offset = -Dot(m, point);
  const Vec o(ray.origin[0], ray.origin[1], ray.origin[2]);
  // Solves m.(o + t d) + offset = 0. Looking along -z with the point at z = -10, offset is -10; a
  // ray starting at z = -1 and going straight ahead gives t = 9.
  const double t = -(Dot(m, o) + offset) / Dot(m, ray.direction);
  const Vec q = o + ray.direction * t;
  return std::sqrt(Dot(q - point, q - point));
}

// Builds the axes from world y and z as seen in the node's frame. For an unrotated node x is
// (1,0,0) and y is (0,1,0), so the result is the identity.
CdnMatrix44 CsgDrawContext::GetScreenAlignedMatrix(const CsgTransformed& node) const {
  const Vec a = node.DirectionFromWorld({0, 1, 0}), c = node.DirectionFromWorld({0, 0, 1});
  const Vec x = Normalised(Cross(a, c)), y = Normalised(Cross(c, x));
  CdnMatrix44 m;
  const Vec rows[3] = {x, y, c};
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = rows[i].x;
    m.m[i][1] = rows[i].y;
    m.m[i][2] = rows[i].z;
    m.m[i][3] = 0;
  }
  return m.Inverse();
}

}  // namespace scenegraph
}  // namespace zp
