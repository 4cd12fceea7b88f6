/*
 * Samples a camera path built from the database's key frames and keeps the settings for writing
 * that path as a movie. RebuildPath sorts the key frames by time, numbers them and fills one
 * spline per camera value, all over the same numbers; a sampler first turns its time into such a
 * number and then evaluates one spline. The database holds the master data, so an edit shows in
 * the samplers only after a rebuild. On the settings side ExecuteCommand stores a value, adjusts
 * the ones that depend on it and refreshes their items, and UpdateCommand answers from the same
 * fields.
 */
#include "kernel/animation/CdnAnimationKernel.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnPath.h"
#include "preferences/CdnPreferences.h"

#include <cfloat>
#include <cmath>
#include <map>

namespace zp {
inline namespace kernels {

namespace {
// The size and rate that ExecuteCommand copies into the settings when the preset with this id is
// chosen.
struct MoviePreset {
  std::int32_t id, width, height;
  double frameRate;
};
// kCustomPreset has no row here, which is why choosing it leaves size and frame rate as they are.
constexpr MoviePreset kMoviePresets[] = {
    {CdnAnimationKernel::kPreset720x540At30, 720, 540, 30},     {CdnAnimationKernel::kPreset720x576At25, 720, 576, 25},
    {CdnAnimationKernel::kPreset1920x1080At25, 1920, 1080, 25}, {CdnAnimationKernel::kPreset320x240At25, 320, 240, 25},
    {CdnAnimationKernel::kPreset640x480At25, 640, 480, 25},     {CdnAnimationKernel::kHd1080Preset, 1920, 1080, 30},
    {CdnAnimationKernel::kHd720Preset, 1280, 720, 30},          {CdnAnimationKernel::kLargePreset, 720, 540, 30},
    {CdnAnimationKernel::kMobileVideoPreset, 640, 480, 30},
};

// Row-major 3x3 matrix to a unit quaternion (x, y, z, w).
CdnVect4<double> AnimationQuatFromMatrix(const double m[9]) {
  // The trace is 4w² - 1, so a positive one means that w is large enough to divide by. Otherwise
  // the largest diagonal element tells which of x, y and z to divide by, which keeps s away from
  // zero. The matrix has to be a pure rotation.
  const double trace = m[0] + m[4] + m[8];
  CdnVect4<double> q;
  if (trace > 0) {
    // s is 4w here. The identity has trace 3, so s = 4, w = 1 and the other components are 0.
    const double s = std::sqrt(trace + 1.0) * 2;
    q = {(m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s, 0.25 * s};
  } else if (m[0] > m[4] && m[0] > m[8]) {
    // s is 4x here. A half turn about x has the diagonal 1, -1, -1, so s = 4, x = 1 and w = 0.
    const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2;
    q = {0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s, (m[7] - m[5]) / s};
  } else if (m[4] > m[8]) {
    const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2;
    q = {(m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s, (m[2] - m[6]) / s};
  } else {
    const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2;
    q = {(m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s, (m[3] - m[1]) / s};
  }
  return q;
}
}  // namespace

CdnAnimationKernel::CdnAnimationKernel() { ResetMovieSettings(); }

CdnAnimationKernel::~CdnAnimationKernel() = default;

// Only writes the fields: no item is refreshed and the camera path is left alone.
void CdnAnimationKernel::ResetMovieSettings() {
  preset = kHd720Preset;
  format = kAviFormat;
  width = 1280;
  height = 720;
  frameRate = 30.0;
  quality = 75;
  outputPath = CdnString(u"Untitled.avi");
  defaultFileName = outputPath;
  aspectRatio = 16.0 / 9.0;
  keepAspect = true;
}

// Both bounds are ids just outside the movie items; ExecuteCommand turns them away as well.
void CdnAnimationKernel::RegisterIds() { RegisterItemRanges(0, 0, kFirstItem, kLastItem, 0, 0); }

void CdnAnimationKernel::RefreshItems(std::initializer_list<std::int32_t> ids) {
  for (std::int32_t id : ids)
    Refresh(id, kRefreshEverything);
}

void CdnAnimationKernel::UpdateCommand(CdnDataControl& record) {
  // Reads the fields and changes none; an id without a case leaves the record as it came.
  switch (record.GetCommandId()) {
    case kFormatsItem: record.SetNamedString(kAviFormat, CdnString(u"Avi")); break;
    case kFormatItem: record.SetChoice(format); break;
    case kOptionsItem: record.SetEnabled(true); break;
    case kWidthItem: record.SetIntValue(width); break;
    case kHeightItem: record.SetIntValue(height); break;
    case kFrameRateItem: record.SetDoubleValue(frameRate); break;
    case kFormatCheckItem: record.SetChecked(true); break;
    case kAspectItem:
      // The ratio can be typed only while it is kept; otherwise it is just the quotient of the two
      // sizes.
      record.SetEnabled(keepAspect);
      record.SetDoubleValue(aspectRatio);
      break;
    case kKeepAspectItem: record.SetChecked(keepAspect); break;
    case kPathItem: record.SetText(outputPath); break;
    case kMovPathItem:
      record.SetText(outputPath);
      record.SetEnabled(true);
      break;
    case kQualityItem: record.SetIntValue(quality); break;
    case kPresetListItem:
      record.SetNamedString(kCustomPreset, CdnString(u"Custom..."));
      record.SetNamedString(kHd1080Preset, CdnString(u"HD 1080p"));
      record.SetNamedString(kHd720Preset, CdnString(u"HD 720p"));
      record.SetNamedString(kLargePreset, CdnString(u"Large"));
      record.SetNamedString(kMobileVideoPreset, CdnString(u"Mobile Video"));
      break;
    case kPresetItem: record.SetChoice(preset); break;
    default: break;
  }
}

void CdnAnimationKernel::ExecuteCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  if (id <= kFirstItem || id >= kLastItem) return;
  const CdnString avi(u".avi");
  switch (id) {
    case kFormatItem:
      format = record.GetIntValue();
      // Joining folder and bare title again drops the old extension, so that a format other than
      // AVI ends up with none.
      outputPath = GetDirectoryPart(outputPath) + GetFileTitle(outputPath);
      if (format == kAviFormat && outputPath.Find(avi) < 0) outputPath += avi;
      RefreshItems({kPathItem, kFormatFollowerItem, kOptionsItem});
      break;
    case kOptionsItem: RefreshItems({kFormatFollowerItem}); break;
    case kWidthItem:
      width = record.GetIntValue();
      // With the ratio kept the other side follows, cut to a whole number: width 1000 at 16:9
      // gives 562.5, hence height 562. With the ratio free the height stays and the ratio is
      // worked out anew.
      if (keepAspect)
        height = static_cast<std::int32_t>(width / aspectRatio);
      else
        aspectRatio = static_cast<double>(width) / height;
      // A size set by hand no longer belongs to a preset, so the choice falls back to the custom
      // entry.
      preset = kCustomPreset;
      RefreshItems({kPresetItem, kAspectItem, kHeightItem});
      break;
    case kHeightItem:
      height = record.GetIntValue();
      // The mirror image of the width case: height 700 at 16:9 gives 1244.4, hence width 1244.
      if (keepAspect)
        width = static_cast<std::int32_t>(height * aspectRatio);
      else
        aspectRatio = static_cast<double>(width) / height;
      preset = kCustomPreset;
      RefreshItems({kPresetItem, kAspectItem, kWidthItem});
      break;
    case kFrameRateItem: frameRate = record.GetDoubleValue(); break;
    case kAspectItem:
      // A typed ratio keeps the width and moves the height: 1280 at ratio 2 gives 640. While the
      // ratio is free the typed value is dropped and the ratio of the present sizes is put back.
      if (keepAspect) {
        aspectRatio = record.GetDoubleValue();
        height = static_cast<std::int32_t>(width / aspectRatio);
        RefreshItems({kHeightItem});
      } else {
        aspectRatio = static_cast<double>(width) / height;
      }
      preset = kCustomPreset;
      RefreshItems({kPresetItem});
      break;
    case kKeepAspectItem:
      keepAspect = record.IsChecked();
      // The ratio item takes its enabled state from keepAspect and has to be asked again.
      RefreshItems({kAspectItem});
      break;
    case kPathItem:
    case kMovPathItem:
      outputPath = record.GetText();
      if (outputPath.Find(avi) < 0) outputPath += CdnString(id == kPathItem ? u".avi" : u".mov");
      format = kAviFormat;
      RefreshItems({kPathItem, kFormatCheckItem, kFormatItem});
      break;
    case kQualityItem: quality = record.GetIntValue(); break;
    case kPresetItem:
      preset = record.GetIntValue();
      // An id without a row falls through the loop, and only the ratio is worked out again from
      // the present size.
      for (const MoviePreset& p : kMoviePresets)
        if (p.id == preset) {
          width = p.width;
          height = p.height;
          frameRate = p.frameRate;
        }
      // A preset sets its own ratio even while the ratio is kept: 720 x 540 makes it 1.333.
      aspectRatio = static_cast<double>(width) / height;
      RefreshItems({kWidthItem, kHeightItem, kAspectItem, kFrameRateItem});
      break;
    default: break;
  }
}

CdnVect3<double> CdnAnimationKernel::GetPositionAt(double t) const {
  // The warp yields a fractional key number. With keys at 0, 1000 and 3000 ms, t = 2000 gives 1.5,
  // and the position is read halfway between keys 1 and 2.
  return m_position.Evaluate(m_timeWarp.EvaluateLinear(t));
}
CdnVect4<double> CdnAnimationKernel::GetOrientationAt(double t) const {
  const CdnQuaternion q = m_orientation.Evaluate(m_timeWarp.EvaluateLinear(t));
  return {q.x, q.y, q.z, q.w};
}
double CdnAnimationKernel::GetFocalLengthAt(double t) const { return m_focal.Evaluate(m_timeWarp.EvaluateLinear(t)); }
double CdnAnimationKernel::GetViewValueAt(double t) const { return m_viewValue.Evaluate(m_timeWarp.EvaluateLinear(t)); }

int CdnAnimationKernel::GetKeyIndexAt(double t) const {
  const auto& keys = m_timeWarp.Keys();
  // The lookup needs the exact double, so t should come from a key and not from arithmetic.
  auto it = keys.find(t);
  return it == keys.end() ? -1 : static_cast<int>(it->second.value);
}

double CdnAnimationKernel::GetKeyTime(int i) const {
  // Number 0 also answers 0.0, whatever time the first key holds. DeleteKeyFrameAt relies on this
  // when it measures the gap before key 1.
  if (i < 1) return 0.0;
  const auto& keys = m_timeWarp.Keys();
  if (i >= static_cast<int>(keys.size())) return DBL_MAX;
  return std::next(keys.begin(), i)->first;
}

CdnKeyFrame* CdnAnimationKernel::FindKeyFrameAt(double t) const {
  if (!Db()) return nullptr;
  // Times are compared for exact equality, and the first match in the database's order wins.
  for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next())
    if (it.Current()->time == t) return it.Current();
  return nullptr;
}

// The result counts in the database's iteration order, as GetKeyFrame does, and not in the time
// order of the path's key numbers. The two can differ, so don't pass it to GetKeyTime.
int CdnAnimationKernel::FindNearestKeyFrameIndex(double t) const {
  if (!Db()) return -1;
  double best = 3.4028234663852886e38;
  int index = -1, i = 0;
  for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next(), ++i) {
    const double d = std::fabs(it.Current()->time - t);
    // The strict comparison keeps the first of two key frames that are equally far away.
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

CdnKeyFrame* CdnAnimationKernel::FindNearestKeyFrame(double t) const {
  // With no key frames the index is -1, which GetKeyFrame turns into null.
  return GetKeyFrame(FindNearestKeyFrameIndex(t));
}

CdnKeyFrame* CdnAnimationKernel::GetKeyFrame(int i) const {
  if (!Db() || i < 0) return nullptr;
  int n = 0;
  for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next(), ++n)
    if (n == i) return it.Current();
  return nullptr;
}

bool CdnAnimationKernel::AddKeyFrame(CdnKeyFrame* keyFrame) {
  // The key frame is taken over even on failure: after false the pointer is gone and the caller
  // must not touch it.
  if (!Db()) {
    delete keyFrame;
    return false;
  }
  Db()->AddKeyFrame(keyFrame, true);
  RebuildPath();
  return true;
}

bool CdnAnimationKernel::InsertKeyFrame(CdnKeyFrame* keyFrame) {
  const CdnPreferences* preferences = GetPreferences();
  // The preference is in seconds and key times are in milliseconds; without preferences the gap is
  // 2000 ms.
  const double gap = (preferences ? preferences->GetMovieToolKeyFrameGap() : 2.0) * 1000.0;
  const auto& keys = m_timeWarp.Keys();
  // The first key later than the new time less the gap is pushed back, and the later ones go with
  // it. With a gap of 2000 and keys at 0, 2000 and 4000, a new key at 2000 moves the last two to
  // 4000 and 6000.
  for (const auto& [time, key] : keys)
    if (time > keyFrame->time - gap) {
      // MoveKeyFrame rebuilds the path and so clears the map this loop walks; the break right
      // after it must stay.
      MoveKeyFrame(time, time + gap);
      break;
    }
  return AddKeyFrame(keyFrame);
}

bool CdnAnimationKernel::UpdateKeyFrame(CdnKeyFrame* target, const CdnKeyFrame* source) {
  target->orientation = source->orientation;
  target->fieldOfView = source->fieldOfView;
  target->position = source->position;
  target->tension = source->tension;
  target->tag = source->tag;
  // The target keeps its time and thus its key number, but the splines hold copies of the old
  // values.
  RebuildPath();
  return true;
}

bool CdnAnimationKernel::DeleteAllKeyFrames() {
  if (Db()) {
    // The ids are gathered first, so that nothing is removed from the list while an iterator walks
    // it. RemoveKeyFrame hands the object back, and it is deleted here.
    std::vector<std::int32_t> ids;
    for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next())
      ids.push_back(it.CurrentId());
    for (std::int32_t id : ids)
      delete Db()->RemoveKeyFrame(id, true);
  }
  RebuildPath();
  return true;
}

bool CdnAnimationKernel::DeleteKeyFrameAt(double t) {
  CdnKeyFrame* keyFrame = FindKeyFrameAt(t);
  if (!keyFrame) {
    RebuildPath();
    return false;
  }
  // The number comes from the time warp, so the path has to match the database when this method is
  // called.
  const int k = GetKeyIndexAt(t);
  double delta;
  // The later key frames move up by the gap before the deleted one: with 0, 1000 and 3000,
  // deleting 1000 brings 3000 to 2000. When the first is deleted, the next one lands on 0.
  if (k > 0)
    delta = t - GetKeyTime(k - 1);
  else
    delta = Db()->GetKeyFrameIterator().Count() >= 2 ? GetKeyTime(k + 1) : t;
  // This shifts the doomed key frame too, often onto its predecessor's time. The removal below
  // therefore goes by id; a new search by time could find the wrong one.
  ShiftKeyFrames(t, delta);
  delete Db()->RemoveKeyFrame(keyFrame->GetId(), true);
  RebuildPath();
  return true;
}

std::vector<CdnKeyFrame*> CdnAnimationKernel::KeyFramesByWholeMs() const {
  std::map<long long, CdnKeyFrame*> ordered;
  // Of several key frames in the same millisecond the last one iterated stays in the map, and the
  // callers leave the others where they are.
  if (Db())
    for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next())
      ordered[static_cast<long long>(it.Current()->time)] = it.Current();
  std::vector<CdnKeyFrame*> result;
  for (const auto& entry : ordered)
    result.push_back(entry.second);
  return result;
}

bool CdnAnimationKernel::MoveKeyFrame(double oldTime, double newTime) {
  bool moving = false;
  // The order is fixed before any time changes. The first match takes the new time and those after
  // it get the same offset: moving 1000 to 1500 turns 0, 1000, 3000 into 0, 1500, 3500. If nothing
  // matches, no time changes and the result is still true.
  for (CdnKeyFrame* keyFrame : KeyFramesByWholeMs()) {
    if (moving) {
      keyFrame->time += newTime - oldTime;
    } else if (std::fabs(std::trunc(keyFrame->time) - oldTime) <= 1e-10) {
      keyFrame->time = newTime;
      moving = true;
    }
  }
  RebuildPath();
  return true;
}

bool CdnAnimationKernel::SpaceKeyFramesEvenly(double step) {
  int i = 0;
  // The first key frame goes to 0 whatever its time was; a step of 500 gives 0, 500, 1000.
  for (CdnKeyFrame* keyFrame : KeyFramesByWholeMs())
    keyFrame->time = i++ * step;
  RebuildPath();
  return true;
}

bool CdnAnimationKernel::ShiftKeyFrames(double t, double delta) {
  if (Db())
    for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next())
      if (it.Current()->time >= t) it.Current()->time -= delta;
  return true;
}

bool CdnAnimationKernel::TransformKeyFrames(const CdnVect3<double>& translation, const double m[9], double scale) {
  if (!Db()) return true;
  // The matrix must not contain the scale: it is passed separately and the quaternion can't carry
  // it.
  const CdnVect4<double> turn = AnimationQuatFromMatrix(m);
  for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next()) {
    CdnKeyFrame* keyFrame = it.Current();
    // The shift comes first, then the turn, then the scale: with translation (1, 0, 0), no turn
    // and scale 2, (3, 0, 0) becomes (4, 0, 0).
    const CdnVect3<double> p = keyFrame->position - translation;
    keyFrame->position = CdnVect3<double>{m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                                          m[6] * p.x + m[7] * p.y + m[8] * p.z} *
                         scale;
    const CdnVect4<double>& o = keyFrame->orientation;
    const CdnQuaternion turned = CdnQuaternion(turn.x, turn.y, turn.z, turn.w) * CdnQuaternion(o.x, o.y, o.z, o.w);
    keyFrame->orientation = CdnVect4<double>{turned.x, turned.y, turned.z, turned.w};
  }
  return true;
}

void CdnAnimationKernel::ClearPath() {
  // All the containers share the key numbers and are emptied together; one left filled would keep
  // keys beyond the new count.
  m_position.Clear();
  m_focal.Clear();
  m_orientation.Clear();
  m_keyParameters.Clear();
  m_viewValue.Clear();
  m_shot.Clear();
  m_timeWarp.Clear();
}

bool CdnAnimationKernel::RebuildPath() {
  ClearPath();
  // Sorts by exact time. Key frames with equal times share one entry, so the path can have fewer
  // keys than the database has key frames.
  std::map<double, const CdnKeyFrame*> ordered;
  if (Db())
    for (auto it = Db()->GetKeyFrameIterator(); !it.IsDone(); it.Next())
      ordered[it.Current()->time] = it.Current();
  int k = 0;
  for (const auto& [time, keyFrame] : ordered) {
    // Key frames at 0, 1500 and 4000 give the warp the pairs 0 to 0, 1500 to 1 and 4000 to 2; the
    // other splines get their values at 0, 1 and 2.
    m_timeWarp.SetKey(time, static_cast<double>(k));
    m_focal.SetKey(k, keyFrame->fieldOfView);
    const CdnVect4<double>& o = keyFrame->orientation;
    m_orientation.SetKey(k, CdnQuaternion(o.x, o.y, o.z, o.w));
    m_position.SetKey(k, keyFrame->position);
    m_viewValue.SetKey(k, keyFrame->tension);
    m_shot.SetKey(k, keyFrame->tag);
    m_keyParameters.Append(k);
    ++k;
  }
  return k > 0;
}

}  // namespace kernels
}  // namespace zp
