// CGenericTranslator: the shots, their camera information and camera frames.
#include "documents/scene/generated/CdnmlElements.h"
#include "translators/base/CGenericTranslator.h"
#include "translators/base/TranslatorMatrices.h"

#include <algorithm>
#include <cmath>

using namespace zp;

namespace {

// Degrees in, radians out: 90 gives about 1.5708. The field of view and the rotation of a frame
// both pass through here, so code that takes them from this class must not convert them again.
double ShotRadians(double degrees) { return degrees * 3.14159265359 / 180.0; }

}  // namespace

CdnString CGenericTranslator::GetShotName(std::size_t shot) const {
  const CdnmlShot* s = GetShot(shot);
  return s ? s->GetName() : CdnString();
}

// Null both when GetShot gives no shot and when the shot has no image plane; GetShotImageName
// turns either case into an empty name.
CdnmlImagePlane* CGenericTranslator::GetShotImagePlane(std::size_t shot) const {
  const CdnmlShot* s = GetShot(shot);
  return s ? s->GetImagePlane() : nullptr;
}

CdnString CGenericTranslator::GetShotImageName(std::size_t shot) const {
  const CdnmlImagePlane* p = GetShotImagePlane(shot);
  return p ? p->GetImage() : CdnString();
}

// A "ci" of 0 names no camera device (ids start at 1): such a shot takes the
// defaults, not a camera description that carries the id 0.
CdnmlCameraInfo* CGenericTranslator::GetShotCameraInfo(std::size_t shot) const {
  const CdnmlShot* s = GetShot(shot);
  if (!s || !m_document || s->GetCameraInfoId() == 0) return nullptr;
  return m_document->FindCameraInfo(s->GetCameraInfoId());
}

CdnString CGenericTranslator::GetCameraName(std::size_t shot) const {
  const CdnmlCameraInfo* c = GetShotCameraInfo(shot);
  return c ? c->GetName() : CdnString(u"dnCamera");
}

std::array<double, 2> CGenericTranslator::GetCameraImageSize(std::size_t shot) const {
  const CdnmlCameraInfo* c = GetShotCameraInfo(shot);
  // The default image of 640 by 480 has the same 4:3 shape as the default film back of 32 by 24,
  // which agrees with the default pixel aspect of 1. Change one and the others have to follow.
  return c ? std::array<double, 2>{double(c->GetWidth()), double(c->GetHeight())} : std::array<double, 2>{640, 480};
}

std::array<double, 2> CGenericTranslator::GetCameraFilmBack(std::size_t shot) const {
  const CdnmlCameraInfo* c = GetShotCameraInfo(shot);
  return c ? std::array<double, 2>{c->GetFilmBackWidth(), c->GetFilmBackHeight()} : std::array<double, 2>{32, 24};
}

double CGenericTranslator::GetCameraPixelAspect(std::size_t shot) const {
  const CdnmlCameraInfo* c = GetShotCameraInfo(shot);
  return c ? c->GetPixelRatio() : 1.0;
}

// -1 tells a missing shot from a shot without frames, which gives 0; a caller that needs a frame
// has to test for more than 0.
int CGenericTranslator::GetFrameCount(std::size_t shot) const {
  const CdnmlShot* s = GetShot(shot);
  return s ? static_cast<int>(s->GetCameraFrameCount()) : -1;
}

CdnmlCameraFrame* CGenericTranslator::GetFrame(std::size_t shot, std::size_t frame) const {
  const CdnmlShot* s = GetShot(shot);
  return s ? s->GetCameraFrame(frame) : nullptr;
}

int CGenericTranslator::GetFrameTime(std::size_t shot, std::size_t frame) const {
  const CdnmlCameraFrame* f = GetFrame(shot, frame);
  return f ? f->GetTime() : -1;
}

double CGenericTranslator::GetFramePixelRatio(std::size_t shot, std::size_t frame) const {
  const CdnmlCameraFrame* f = GetFrame(shot, frame);
  return f ? f->GetPixelRatio() : 1.0;
}

// The full angle of view in radians, not the half angle; 0 when the frame is missing.
double CGenericTranslator::GetFrameFieldOfView(std::size_t shot, std::size_t frame) const {
  const CdnmlCameraFrame* f = GetFrame(shot, frame);
  return f ? ShotRadians(f->GetFov()) : 0.0;
}

std::array<double, 3> CGenericTranslator::GetFrameTranslation(std::size_t shot, std::size_t frame) const {
  const CdnmlCameraFrame* f = GetFrame(shot, frame);
  const CdnmlTranslation* t = f ? f->GetTranslation() : nullptr;
  return t ? std::array<double, 3>{t->GetX(), t->GetY(), t->GetZ()} : std::array<double, 3>{0, 0, 0};
}

std::array<double, 3> CGenericTranslator::GetFrameRotation(std::size_t shot, std::size_t frame) const {
  const CdnmlCameraFrame* f = GetFrame(shot, frame);
  const CdnmlRotation* r = f ? f->GetRotation() : nullptr;
  return r ? std::array<double, 3>{ShotRadians(r->GetX()), ShotRadians(r->GetY()), ShotRadians(r->GetZ())}
           : std::array<double, 3>{0, 0, 0};
}

// The rotation (about X first, then Y, then Z), then the translation.
CdnMatrix44 CGenericTranslator::GetFrameMatrix(std::size_t shot, std::size_t frame) const {
  const auto r = GetFrameRotation(shot, frame);
  const auto t = GetFrameTranslation(shot, frame);
  // The translation comes last so that the camera's position stays as the frame holds it; put
  // before the rotations, it would be turned about the origin with them.
  return TranslatorChain({TranslatorAxisRotation(0, r[0]), TranslatorAxisRotation(1, r[1]),
                          TranslatorAxisRotation(2, r[2]), CdnMatrix44::Translation(t[0], t[1], t[2])});
}

double CGenericTranslator::GetFrameFocalLength(std::size_t shot, std::size_t frame) const {
  // Half the film back's width over the tangent of half the angle, so the field of view counts as
  // horizontal and the result is in the film back's unit. A width of 32 and 90 degrees give 16 /
  // tan(45 degrees) = 16.
  return (GetCameraFilmBack(shot)[0] / 2) / std::tan(GetFrameFieldOfView(shot, frame) / 2);
}

double CGenericTranslator::GetFrameRate() const {
  const CdnmlTimeRange* t = m_project ? m_project->GetTimeRange() : nullptr;
  return t ? t->GetRate() : 0.0;
}

// Measures the scene's points along the view axis of the shot's first frame; the later frames of a
// moving camera have no part in the range.
void CGenericTranslator::ComputeClipRange(std::size_t shot, double& nearDistance, double& farDistance) const {
  const auto eye = GetFrameTranslation(shot, 0);
  const CdnMatrix44 m = GetFrameMatrix(shot, 0);
  const std::array<double, 3> axis{m.m[2][0], m.m[2][1], m.m[2][2]};
  auto distance = [&](const std::array<double, 3>& p) {
    // The depth along the axis, positive on the side the negative axis points to. An unrotated
    // camera at (0, 0, 10) sees the origin at depth 10, and a point at z = 15 gets -5.
    return (eye[0] - p[0]) * axis[0] + (eye[1] - p[1]) * axis[1] + (eye[2] - p[2]) * axis[2];
  };

  std::size_t locators = 0, lastGroupWithLocators = 0;
  for (std::size_t group = 0; group < GetGroupCount(); ++group) {
    const std::size_t count = GetGroupLocatorCount(group);
    locators += count;
    if (count > 0) lastGroupWithLocators = group;
  }
  const std::vector<std::array<double, 3>> vertices = GetWorldVertices();
  std::array<double, 3> start;
  if (locators > 0)
    start = GetLocatorPosition(0, lastGroupWithLocators);
  else if (!vertices.empty())
    start = vertices.front();
  else if (GetShotCount() < 2) {
    // No locator, no vertex and no second shot leave nothing to measure, so a fixed wide range is
    // returned without the margin below.
    nearDistance = 0;
    farDistance = 10000000000.0;
    return;
  } else
    start = GetFrameTranslation(shot == 0 ? 1 : 0, 0);
  // Both ends start at the depth of a point of the scene, since widen can only move them apart;
  // starting from 0 would pull the near end to the camera each time.
  nearDistance = farDistance = distance(start);
  auto widen = [&](const std::array<double, 3>& p) {
    const double d = distance(p);
    nearDistance = std::min(nearDistance, d);
    farDistance = std::max(farDistance, d);
  };
  for (std::size_t group = 0; group < GetGroupCount(); ++group)
    for (std::size_t i = 0; i < GetGroupLocatorCount(group); ++i)
      if (HasLocatorPosition(i, group)) widen(GetLocatorPosition(i, group));
  for (const auto& vertex : vertices)
    widen(vertex);
  for (std::size_t other = 0; other < GetShotCount(); ++other)
    if (other != shot && GetFrameCount(other) > 0) widen(GetFrameTranslation(other, 0));
  // Taken before either end moves, so both get the same margin, half the measured depth: 20 to 30
  // becomes 15 to 35.
  const double margin = (farDistance - nearDistance) * 0.5;
  nearDistance -= margin;
  farDistance += margin;
  // The margin or points behind the camera can take the near end below 0: 4 to 20 becomes -4 to
  // 28, then 0 to 28.
  if (nearDistance < 0) nearDistance = 0;
}
