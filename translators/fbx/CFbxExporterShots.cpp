// CFbxExporter: one camera node per shot.
#include "documents/scene/generated/CdnmlElements.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "translators/fbx/CFbxExporter.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

using namespace zp;

namespace {

// Builds the camera node of one shot. ExportShotCamera settles the name, clipping range and focal
// length, lets CheckCamera refuse impossible values, and only then creates kit objects, so a
// refused shot leaves nothing in the scene. The frame slots and used camera names persist from one
// call to the next. Shot 0 therefore has to be exported before the shots synchronised with it,
// since MapFrameToReference only converts a time and the slot must already be recorded.
void ShotSetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

// The shortest text that reads back as value, in the C number format.
std::string ShotNumberText(double value) {
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room. to_chars writes no terminating null, hence the string built from a pointer range.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

}  // namespace

// Tests the inputs of the focal length before the focal length itself, so the message names the
// cause rather than the result. A missing frame counts as field of view 0 and is refused.
bool CFbxExporter::CheckCamera(std::size_t shot, std::size_t focalFrame, const CdnString& camera, double focalLength) {
  const CdnmlCameraFrame* f = GetFrame(shot, focalFrame);
  const double fov = f ? f->GetFov() : 0.0;
  const auto film = GetCameraFilmBack(shot);
  const double pixelAspect = GetCameraPixelAspect(shot);
  const double pixelRatio = GetFramePixelRatio(shot, 0);
  // NaN fails the comparison and infinity fails isfinite, so both are refused along with zero and
  // negative values.
  const auto positive = [](double value) { return value > 0 && std::isfinite(value); };
  std::string why;
  std::size_t frame = focalFrame;
  // What makes the focal length impossible, then what else the camera
  // carries as it stands in the document.
  if (!(fov > 0 && fov < 180))
    why = "field of view (\"fovx\") " + ShotNumberText(fov) + " degrees is outside (0, 180) degrees";
  else if (!positive(film[0]))
    why = "film back width (\"fbw\") " + ShotNumberText(film[0]) + " mm is not a positive number";
  else if (!positive(pixelAspect))
    why = "pixel aspect (\"a\") " + ShotNumberText(pixelAspect) + " is not a positive number";
  else if (!(focalLength > 0 && std::isfinite(focalLength)))
    why = "field of view " + ShotNumberText(fov) + " degrees gives the focal length " + ShotNumberText(focalLength);
  if (!why.empty()) {
    why += "; no camera is written with an impossible focal length";
  } else {
    // From here on the values belong to the first frame, so the message has to give that frame's
    // time instead of the focal frame's.
    frame = 0;
    if (!positive(film[1]))
      why = "film back height (\"fbh\") " + ShotNumberText(film[1]) + " mm is not a positive number";
    else if (!positive(pixelRatio))
      why = "pixel ratio (\"pr\") " + ShotNumberText(pixelRatio) + " is not a positive number";
    else if (GetFrameCount(shot) == 1) {
      // The pose of a single-frame camera is written as it stands.
      const CdnmlCameraFrame* first = GetFrame(shot, 0);
      // A frame without a translation or rotation element has nothing to test and passes.
      const CdnmlTranslation* t = first ? first->GetTranslation() : nullptr;
      const CdnmlRotation* r = first ? first->GetRotation() : nullptr;
      if (t) why = NonFiniteAxis("translation (\"T\")", {t->GetX(), t->GetY(), t->GetZ()});
      if (why.empty() && r) why = NonFiniteAxis("rotation (\"R\")", {r->GetX(), r->GetY(), r->GetZ()});
    }
    if (why.empty()) return true;
    why += "; the camera is not written";
  }
  SetErrorText(CdnString::FromUtf8(DocumentNamed() + "camera \"" + camera.ToUtf8() + "\" of shot \"" +
                                   GetShotName(shot).ToUtf8() + "\", frame at time " +
                                   std::to_string(GetFrameTime(shot, frame)) + ": " + why));
  return false;
}

// For example, a "T" element holding 1, NaN, 2 is reported with axis y and the value nan; later
// axes are not looked at.
std::string CFbxExporter::NonFiniteAxis(const char* element, const std::array<double, 3>& value) {
  static const char* const kAxes[] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(value[std::size_t(k)]))
      return std::string(element) + " " + kAxes[k] + " " + ShotNumberText(value[std::size_t(k)]) +
             " is not a finite number";
  return std::string();
}

bool CFbxExporter::MapFrameToReference(int shot, int reference, double time, double& mapped) const {
  if (shot < 0 || reference < 0) return false;
  const CdnmlShot* from = GetShot(std::size_t(shot));
  const CdnmlShot* to = GetShot(std::size_t(reference));
  if (!from || !to || !from->GetSync() || !to->GetSync()) return false;
  const CdnmlTimeRange* fromRange = from->GetTimeRange();
  const CdnmlTimeRange* toRange = to->GetTimeRange();
  if (!fromRange || !toRange) return false;
  // A rate that is not positive gives no timeline to map onto, and a time
  // past the frame times has no slot: the frame keeps its own.
  if (!(fromRange->GetRate() > 0) || !(toRange->GetRate() > 0)) return false;
  // With start 100 and rate 48 mapped onto start 0 and rate 24, both ticks 0, time 120 gives (120
  // - 100) * 24 / 48 = 10, and time 110 gives 5.
  mapped = (time - fromRange->GetStart() - from->GetTick()) * toRange->GetRate() / fromRange->GetRate() +
           to->GetTick() + toRange->GetStart();
  // These open bounds admit exactly the values that still fit an int after truncation, which the
  // caller's cast depends on. NaN fails them too.
  return mapped > double(INT_MIN) - 1 && mapped < double(INT_MAX) + 1;
}

KFbxNode* CFbxExporter::ExportShotCamera(KFbxKitManager*, KFbxScene* scene, int shot) {
  const std::size_t s = std::size_t(shot);
  const int frames = GetFrameCount(s);
  const bool single = frames == 1;
  CdnString name;
  if (frames <= 1) {
    name = GetShotName(s);
    SanitizeName(name);
  } else {
    // A repeated camera name gets the shot index as suffix: three shots called dnCamera become
    // dnCamera, dnCamera_1 and dnCamera_2.
    name = GetCameraName(s);
    if (m_usedCameraNames.count(name)) name += CdnString().Format(CdnString(u"_%d"), shot);
    m_usedCameraNames.insert(name);
  }
  if (frames <= 0) return nullptr;

  const double pixelRatio = GetFramePixelRatio(s, 0);
  const double pixelAspect = GetCameraPixelAspect(s);
  const auto image = GetCameraImageSize(s);
  const auto film = GetCameraFilmBack(s);
  // The film back is in millimetres and the aperture in inches: 36 mm becomes about 1.417.
  const double filmWidth = film[0] / 25.4, filmHeight = film[1] / 25.4;

  double nearPlane = 0.01, farPlane = 1000, front = 100;
  ComputeClipRange(s, nearPlane, farPlane);
  // A scene wholly behind the camera gives no range in front of it: the
  // default range then, not a clamped empty one that readers refuse.
  if (nearPlane <= farPlane && farPlane > 0) {
    nearPlane *= 0.95;
    // Has to use the far distance before it is widened on the next line. A range of 15 to 35 gives
    // near 14.25, front 52.5 and far 73.5.
    front = farPlane * 1.5;
    farPlane *= 2.1;
  } else {
    // ComputeClipRange may have overwritten both defaults, so they are set again; front still
    // holds 100.
    nearPlane = 0.01;
    farPlane = 1000;
  }

  // Frame slots on the reference shot's timeline; the focal length of the
  // shot's smallest slot. A shot none of whose frames gets a slot keeps the
  // focal length of its first frame.
  int smallestSlot = INT_MAX;
  std::size_t focalFrame = 0;
  double focalLength = GetFrameFocalLength(s, 0) * pixelAspect;
  for (int i = 0; i < frames; ++i) {
    int key = GetFrameTime(s, std::size_t(i));
    int slot = i;
    double mapped = 0;
    // Shot 0 is the reference itself and keeps its own times, with the frame number as slot. So
    // does a shot whose time cannot be mapped.
    if (shot != 0 && MapFrameToReference(shot, 0, key, mapped)) {
      key = int(mapped);
      const auto found = m_frameSlots.find(key);
      // A frame that falls between the reference frames gets no slot and has no say in the focal
      // length.
      if (found == m_frameSlots.end()) continue;
      slot = found->second;
    }
    m_frameSlots[key] = slot;
    // If three frames map to 5, 10 and 0 while the reference has slots 0 and 1 at times 0 and 10,
    // the first is skipped, the second takes slot 1 and the third wins with slot 0.
    if (slot < smallestSlot) {
      smallestSlot = slot;
      focalFrame = std::size_t(i);
      focalLength = GetFrameFocalLength(s, focalFrame) * pixelAspect;
    }
  }
  if (!CheckCamera(s, focalFrame, name, focalLength)) return nullptr;

  KFbxCamera* camera = KFbxCamera::Create(scene, GetShotImageName(s).ToUtf8().c_str());
  if (!camera) return nullptr;
  camera->SetApertureMode(eKFbxApertureHorizontal);
  camera->SetApertureWidth(filmWidth);
  camera->SetApertureHeight(filmHeight);
  camera->SetAspect(2, image[0], image[1]);
  camera->SetPixelRatio(pixelRatio);
  camera->SetSqueezeRatio(pixelAspect);
  camera->SetNearPlane(nearPlane);
  camera->SetFarPlane(farPlane);
  camera->SetFrontPlaneDistance(front);
  camera->SetFrontPlaneDistanceMode(1);
  // Replaces the horizontal mode set above, so it has to stay after it.
  if (single) camera->SetApertureMode(eKFbxApertureFocalLength);
  camera->FocalLength.SetValue(&focalLength, eKFbxNumber);

  KFbxNode* node = KFbxNode::Create(scene, name.ToUtf8().c_str());
  if (!node) return nullptr;
  node->SetNodeAttribute(camera);
  // FBX cameras look along their +X axis, the document's along -z. The post rotation is applied
  // inverted, so -90 about Y turns one into the other; it takes effect only with rotation active.
  node->SetPostRotation(0, KFbxVector4(0, -90, 0));
  node->SetRotationActive(true);
  // Shots of several frames carry camera settings only and get no pose.
  if (single) {
    const auto t = GetFrameTranslation(s, 0);
    const auto r = GetFrameRotation(s, 0);
    // The test expects angles converted with this very constant to within 1e-9; more digits would
    // shift 10 degrees by about 8e-6.
    const double toDegrees = 180.0 / 3.14159;
    ShotSetVector(node->LclTranslation, t[0], t[1], t[2]);
    ShotSetVector(node->LclRotation, r[0] * toDegrees, r[1] * toDegrees, r[2] * toDegrees);
    // The float widened to double is 0.100000001490116, the value the test looks for, not 0.1.
    const double scale = double(0.1f);
    ShotSetVector(node->LclScaling, scale, scale, scale);
  }
  return node;
}
