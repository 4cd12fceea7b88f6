/*
 * Holds a camera's view as two windows, one at the near distance and one at the image plane
 * distance, and converts points between photograph pixels, camera space, world space and
 * normalised device coordinates. Pixel conversions pass through both camera records: a pixel is
 * unprojected to a ray with one and projected with the other, which removes or restores the lens
 * distortion. Moving either plane scales its window by the same ratio, so the angle seen through
 * it stays. Pixel conversions divide by the image size or the window size, so a photograph must be
 * bound first.
 */
#include "scenegraph/cameras/CsgCamera.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "framework/CdnMessageServer.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
constexpr double kDegrees = 57.29577951308232;
constexpr double kRadians = 0.017453292519943295;
}  // namespace

// The UpAxis preference's default (+Z) until the preferences are applied.
int CsgCamera::s_upAxis = 2;

CsgCamera::CsgCamera() {
  SetId(-1);
  CdnString name;
  if (!CdnMessageServer::Instance().Lookup(kMsgCameraName, name)) name = CdnString("Camera");
  SetName(name);
  lens.type = kDefaultRecordType;
  ideal.type = kDefaultRecordType;
  // Reset() reads the field of view without setting it, so a new camera gets its window from the
  // member's initial 46.9732 degrees.
  Reset();
}

// The base is built empty and then filled by CopyFrom, as in assignment. The distortion grid
// starts null and is built again when first asked for.
CsgCamera::CsgCamera(const CsgCamera& other) : CsgGroup() {
  CopyFrom(other);
  CopyMembers(other);
}

CsgCamera& CsgCamera::operator=(const CsgCamera& other) {
  if (this != &other) {
    CopyFrom(other);
    CopyMembers(other);
    // The grid was computed from the lens and image size just replaced.
    distortionGrid.reset();
  }
  return *this;
}

CsgCamera::~CsgCamera() = default;

// The part shared by copying and assignment. Only the GL name of the texture is copied, so both
// cameras then refer to the same texture. A new member has to be added here by hand, or copies
// lose it.
void CsgCamera::CopyMembers(const CsgCamera& o) {
  targetDistance = o.targetDistance;
  lens = o.lens;
  ideal = o.ideal;
  aspectRatio = o.aspectRatio;
  onShot = o.onShot;
  imagePath = o.imagePath;
  imageWidth = o.imageWidth;
  imageHeight = o.imageHeight;
  imagePlaneDistance = o.imagePlaneDistance;
  imageLeft = o.imageLeft;
  imageRight = o.imageRight;
  imageBottom = o.imageBottom;
  imageTop = o.imageTop;
  texture = o.texture;
  shotId = o.shotId;
  calibrated = o.calibrated;
  cornersFrozen = o.cornersFrozen;
  for (int i = 0; i < 4; ++i)
    imageCorners[i] = o.imageCorners[i];
  textureSizeSetting = o.textureSizeSetting;
  textureExposure = o.textureExposure;
  nearDistance = o.nearDistance;
  farDistance = o.farDistance;
  left = o.left;
  right = o.right;
  bottom = o.bottom;
  top = o.top;
  fieldOfView = o.fieldOfView;
}

// Returns the camera to a free one without a photograph. The field of view, both records and the
// image path keep their values.
void CsgCamera::Reset() {
  aspectRatio = 1.0;
  onShot = 0;
  reloadImage = 0;
  targetDistance = 10.0;
  texture = 0;
  imagePlaneDistance = 2500.0;
  shotId = -1;
  imageWidth = imageHeight = 0;
  imageLeft = imageRight = imageBottom = imageTop = 0;
  distortionGrid.reset();
  nearDistance = 0.01;
  farDistance = 5000.0;
  calibrated = 0;
  cornersFrozen = 0;
  textureSizeSetting = 0;
  textureExposure = 1.0f;
  // The half height is 12/16 of the half width that the angle spans at the near distance; atan and
  // tan cancel. For 46.9732 degrees and near 0.01 it is 0.01 * 0.4345 * 0.75, about 0.00326.
  const double h = nearDistance * std::tan(std::atan(12.0 / (16.0 / std::tan(fieldOfView * 0.5 * kRadians))));
  bottom = -h;
  top = h;
  left = bottom * aspectRatio;
  right = top * aspectRatio;
  GetTransform().SetRotationPivotKeepingPosition({0, 0, 0});
  GetTransform().SetTranslation({0, 0, 0});
  GetTransform().SetRotation({0, 0, 0});
}

void CsgCamera::GetImageWindow(double& l, double& r, double& b, double& t) const {
  l = imageLeft;
  r = imageRight;
  b = imageBottom;
  t = imageTop;
}

void CsgCamera::BindImage(const CdnString& path, double l, double r, double b, double t, int width, int height,
                          std::int32_t shot) {
  imagePath = path;
  SetImageWindow(l, r, b, t);
  shotId = shot;
  onShot = 1;
  imageWidth = width;
  imageHeight = height;
}

void CsgCamera::SetImageWindow(double l, double r, double b, double t) {
  imageLeft = l;
  imageRight = r;
  imageBottom = b;
  imageTop = t;
}

void CsgCamera::GetProjectionWindow(double& l, double& r, double& b, double& t, double& n, double& f) const {
  l = left;
  r = right;
  b = bottom;
  t = top;
  n = nearDistance;
  f = farDistance;
}

void CsgCamera::SetProjectionWindow(double l, double r, double b, double t, double n, double f) {
  left = l;
  right = r;
  bottom = b;
  top = t;
  nearDistance = n;
  farDistance = f;
  // Only the width counts, so an off-centre window gets the angle of a centred one as wide. A
  // width of 2 at n = 1 gives 2 * atan(1), which is 90 degrees.
  fieldOfView = 2.0 * std::atan(std::fabs(r - l) / (2.0 * n)) * kDegrees;
}

void CsgCamera::SetFieldOfView(double degrees) {
  const double c = (bottom + top) / 2, cx = (left + right) / 2;
  // The angle fixes the height, and the width then follows from the aspect ratio. With 90 degrees
  // and near 0.01, h is 0.0075; an aspect ratio of 4/3 makes the half width 0.01, the full 90
  // degrees across, while a ratio of 1 leaves it at 0.0075.
  const double h = nearDistance * std::tan(std::atan(12.0 / (16.0 / std::tan(degrees * 0.5 * kRadians))));
  top = c + h;
  bottom = c - h;
  // Both centres are kept: the vertical one does not move the window across.
  left = cx - h * aspectRatio;
  right = cx + h * aspectRatio;
  fieldOfView = degrees;
}

// A near distance or image plane distance of 0 would scale the window to 0
// for good (and the next one by n / 0): such a value is ignored.
void CsgCamera::SetNearFar(double n, double f) {
  // Written as !(n > 0) so that NaN is refused too. A refused near distance also leaves the far
  // distance unchanged.
  if (!(n > 0) || !std::isfinite(n)) return;
  const double k = n / nearDistance;
  left *= k;
  right *= k;
  bottom *= k;
  top *= k;
  nearDistance = n;
  farDistance = f;
}

void CsgCamera::SetImagePlaneDistance(double d) {
  if (!(d > 0) || !std::isfinite(d)) return;
  const double k = d / imagePlaneDistance;
  imageLeft *= k;
  imageRight *= k;
  imageBottom *= k;
  imageTop *= k;
  imagePlaneDistance = d;
}

void CsgCamera::NearToImagePlane(double& l, double& r, double& b, double& t) const {
  // Similar triangles seen from the eye: with the default distances k is 2500 / 0.01 = 250000, so
  // a half height of 0.00326 on the near plane becomes about 815 on the image plane.
  const double k = imagePlaneDistance / nearDistance;
  l *= k;
  r *= k;
  b *= k;
  t *= k;
}

void CsgCamera::ImageToNearPlane(double& l, double& r, double& b, double& t) const {
  const double k = nearDistance / imagePlaneDistance;
  l *= k;
  r *= k;
  b *= k;
  t *= k;
}

void CsgCamera::SetCamParams(const CdnCamParam& record) {
  lens = record;
  ideal = record;
  // The ideal record keeps the focal length of the real one, so the two differ only in distortion
  // and principal point. A record of 4000 by 3000 gets its ideal principal point at (2000, 1500).
  ideal.k[0] = ideal.k[1] = ideal.k[2] = 0;
  ideal.principalX = record.width * 0.5;
  ideal.principalY = record.height * 0.5;
  distortionGrid.reset();
}

CdnVect2<double> CsgCamera::UndistortPixel(const CdnVect2<double>& pixel) const {
  const double in[2] = {pixel.x, pixel.y};
  const CdnVect3<double> ray = lens.Unproject(in);
  const double r[3] = {ray.x, ray.y, ray.z};
  // Starts as the input pixel, which is what comes back if Project leaves it untouched.
  double out[2] = {pixel.x, pixel.y};
  ideal.Project(r, out);
  return {out[0], out[1]};
}

CsgTransformed::Vec CsgCamera::ImagePointToWorld(const CdnVect2<double>& pixel) const {
  const CdnVect2<double> p = UndistortPixel(pixel);
  // Pixel rows count down while the window's y goes up, hence the 1 - below. In a 4000 by 3000
  // image with a window of -2..2 by -1.5..1.5, the undistorted pixel (1000, 750) lands at x = -1,
  // y = 0.75.
  const double x = imageLeft + p.x / imageWidth * (imageRight - imageLeft);
  const double y = imageBottom + (1.0 - p.y / imageHeight) * (imageTop - imageBottom);
  return PointToWorld({x, y, -imagePlaneDistance});
}

namespace {
// The reverse of UndistortPixel: takes an ideal pixel to its ray, then through the real lens to
// where the photograph shows it.
CdnVect2<double> Redistort(const CdnCamParam& ideal, const CdnCamParam& lens, double u, double v) {
  const double in[2] = {u, v};
  const CdnVect3<double> ray = ideal.Unproject(in);
  const double r[3] = {ray.x, ray.y, ray.z};
  double out[2] = {u, v};
  lens.Project(r, out);
  return {out[0], out[1]};
}
}  // namespace

CdnVect2<double> CsgCamera::WorldToImagePoint(const Vec& point) const {
  const Vec q = ProjectOnImagePlane(PointFromWorld(point));
  const double u = (q.x - imageLeft) / (imageRight - imageLeft) * imageWidth;
  const double v = (-q.y - imageBottom) / (imageTop - imageBottom) * imageHeight;
  return Redistort(ideal, lens, u, v);
}

CdnVect2<double> CsgCamera::WorldToExtendedImagePoint(const Vec& point) const {
  const Vec q = ProjectOnImagePlane(PointFromWorld(point));
  // Measures across a frame three images wide that begins one image to the left, and likewise in
  // height. For a window centred on the axis this gives the same pixel as WorldToImagePoint: with
  // -2..2, width 4000 and q.x = 1 it is 7000 - 4000 = 3000.
  const double u = -imageWidth + (q.x / 3 - imageLeft) / (imageRight - imageLeft) * 3 * imageWidth;
  const double v = -imageHeight + (q.y / -3 - imageBottom) / (imageTop - imageBottom) * 3 * imageHeight;
  return Redistort(ideal, lens, u, v);
}

CsgTransformed::Vec CsgCamera::ProjectOnNearPlane(const Vec& p) const {
  // Scales the point along its ray until z is -nearDistance. A point level with the eye has no
  // such crossing, so it is scaled by a fixed factor instead of dividing by almost 0. A point
  // behind the eye gets a negative factor and comes out mirrored.
  const double f = std::fabs(p.z) <= 1e-10 ? -nearDistance : -nearDistance / p.z;
  return p * f;
}

CsgTransformed::Vec CsgCamera::ProjectOnImagePlane(const Vec& p) const {
  const double f = std::fabs(p.z) <= 1e-10 ? -imagePlaneDistance : -imagePlaneDistance / p.z;
  return p * f;
}

// Writes only the aspect, distortion, pose, focal length and principal point; the other fields of
// out keep what the caller put there.
void CsgCamera::GetCamParam(CdnCamParam& out, int height) const {
  out.aspect = 1.0;
  for (int i = 0; i < 3; ++i)
    out.k[i] = lens.k[i];
  out.position = PointToWorld({0, 0, 0});
  const CdnMatrix44 rot = CdnMatrix44::Rotation(GetTransform().GetRotation());
  // rot holds Rc transposed; Rc diag(1, -1, -1) negates its last two columns.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.rotation(i, j) = rot.m[j][i] * (j == 0 ? 1.0 : -1.0);
  // Turns the near window into pixels. With near 1, a window of -1.5..1.5 by -1..1 and a height of
  // 1000, the focal length is 500 and the principal point (750, 500), counted from the top left.
  out.focal = nearDistance * height / (top - bottom);
  out.principalX = -left * out.focal / nearDistance;
  out.principalY = top * out.focal / nearDistance;
}

// Negating the second and third columns turns the record's axes back into the node's, and the
// angles, in radians, are read from that matrix. The record of an unrotated node, diag(1, -1, -1),
// gives zeros.
CsgTransformed::Vec CsgCamera::AnglesFromRecordRotation(const CdnMatrix33& r) {
  return {std::atan2(-r(2, 1), -r(2, 2)), std::atan2(-r(2, 0), std::sqrt(r(0, 0) * r(0, 0) + r(1, 0) * r(1, 0))),
          std::atan2(r(1, 0), r(0, 0))};
}

std::array<double, 16> CsgCamera::GetProjectionMatrix() const {
  std::array<double, 16> m{};
  const double n = nearDistance, f = farDistance;
  m[0] = 2 * n / (right - left);
  m[5] = 2 * n / (top - bottom);
  // These two terms shift an off-centre window and are 0 for a centred one.
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
  return m;
}

namespace {
// Reads GL's column order row by row, which yields the transposed matrix. Products of such
// matrices apply their left factor first, as WorldToNdc does with the world inverse.
CdnMatrix44 AsMatrix(const std::array<double, 16>& a) {
  CdnMatrix44 m;
  for (int i = 0; i < 16; ++i)
    m.m[i / 4][i % 4] = a[i];
  return m;
}
}  // namespace

void CsgCamera::WorldToNdc(double p[4]) const {
  (GetWorldInverse() * AsMatrix(GetProjectionMatrix())).Transform(p);
  // A point level with the eye has w near 0; it is left undivided rather than sent to infinity.
  if (std::fabs(p[3]) <= 1e-10) p[3] = 1;
  p[0] /= p[3];
  p[1] /= p[3];
  p[2] /= p[3];
  p[3] = 1;
}

void CsgCamera::NdcToWorld(double p[4]) const {
  (AsMatrix(GetProjectionMatrix()).Inverse() * GetWorldMatrix()).Transform(p);
  if (p[3] != 1) {
    const double k = 1 / p[3];
    p[0] *= k;
    p[1] *= k;
    p[2] *= k;
    p[3] = 1;
  }
}

double CsgCamera::GetTargetDistance() const {
  const Vec d = GetTargetPoint() - PointToWorld({0, 0, 0});
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Goes out along the view direction in world space and measures the point reached in local space,
// since targetDistance is local. With a unit world direction and a node scaled by 2, a distance of
// 10 is stored as 5.
void CsgCamera::SetTargetDistance(double d) {
  const Vec o = PointToWorld({0, 0, 0});
  const Vec dir = DirectionToWorld({0, 0, -1});
  const Vec l = PointFromWorld(o + dir * d);
  targetDistance = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
}

// Stores the corners in world space, so they stay put when the camera moves. The order matters:
// DrawImagePlane takes corner 0 as right top and corner 2 as left bottom.
void CsgCamera::FreezeImageCorners() {
  const double d = imagePlaneDistance;
  imageCorners[0] = PointToWorld({imageRight, imageTop, -d});
  imageCorners[1] = PointToWorld({imageLeft, imageTop, -d});
  imageCorners[2] = PointToWorld({imageLeft, imageBottom, -d});
  imageCorners[3] = PointToWorld({imageRight, imageBottom, -d});
  cornersFrozen = 1;
}

// Entities that are not cameras fail the cast and are passed over. An id of -1 finds the first
// free camera.
CsgCamera* FindCameraOfShot(std::int32_t shotId, CdnDatabase& database) {
  for (auto it = database.GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current()); camera && camera->GetShotId() == shotId) return camera;
  return nullptr;
}

}  // namespace scenegraph
}  // namespace zp
