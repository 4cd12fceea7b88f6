/*
 * Implements the concrete filters over animation curves. A typical Apply takes the KFCurve out of
 * the wrapper, checks it, turns the filter's span and parameters into arguments and lets the
 * kfcurve_filter_rules functions change the keys in place. Filters that must read old keys while
 * writing new ones first make temporary curves in the same scene, and delete them before
 * returning. The reducer can chain into the synchronizer, and the scale compensation builds on the
 * resampling utility. Failures come back as false, in many cases with a status entry from the
 * tables below.
 */
#include "interchange/animation/filters/KFbxAnimCurveFilters.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterResample.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"
#include "interchange/io/KFbxIOSettings.h"

#include <cmath>
#include <string>
#include <vector>

namespace rules = kfcurve_filter_rules;

namespace {

// The base class borrows these tables for the filter's life, hence static storage. The count given
// in each constructor must match its table, and status codes are positions in it.
const char* const kAnimPlainErrors[] = {"No key", "Left unchanged"};
const char* const kAnimKeySyncErrors[] = {"No key", "Left unchanged", "Multiple key count", "Unsynched keys",
                                          "Too many curves"};
const char* const kAnimResampleErrors[] = {"Bad Period", "Bad Interval"};
const char* const kAnimCompensateErrors[] = {"No 2 curves"};

// A new animation curve in like's scene copying like (with or without keys);
// null outside a scene. Free it with Delete.
KFbxAnimCurve* MakeTemporaryCurve(KFbxAnimCurve& like, const char* name, bool withKeys) {
  // The temporary has to be created inside a scene, so filters that depend on one fail for a curve
  // that belongs to none.
  KFbxObject* scene = like.GetScene();
  if (!scene) return nullptr;
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(scene, name);
  if (!curve) return nullptr;
  // Checked here so that callers may dereference GetKFCurve of a returned curve without testing
  // it.
  if (!curve->GetKFCurve()) {
    curve->Delete();
    return nullptr;
  }
  curve->CopyFrom(like, withKeys);
  return curve;
}

void DeleteCurve(KFbxAnimCurve* curve) {
  if (curve) curve->Delete();
}

bool IsAnimCurve(KFbxAnimCurve* curve) { return curve && curve->Is(KFbxAnimCurve::ClassId()) && curve->GetKFCurve(); }

struct RefineContext {
  KFbxAnimCurveFilter* filter;
  KFCurve* source;
};

// The fitting routine reports ranges as key indices of the source, while the hook takes times. The
// lookup is valid because the source keeps its keys until the merge that follows the fit.
void ForwardAnimRangeRefined(void* context, int64_t first, int64_t last) {
  auto* c = static_cast<RefineContext*>(context);
  c->filter->OnRangeRefined(c->source->GetKeyTime(int(first)), c->source->GetKeyTime(int(last)));
}

// out is sized for the worst case and then trimmed to the curves found. A count of zero or less
// gives an empty result, as n keeps its 0.
std::vector<KFCurve*> PresentKFCurves(KFbxAnimCurve** curves, int count) {
  std::vector<KFCurve*> out(size_t(count > 0 ? count : 0), nullptr);
  int n = 0;
  KFbxAnimCurveFilter::GetKFCurves(curves, count, out.data(), &n);
  out.resize(size_t(n));
  return out;
}

}  // namespace

// ---------------------------------------------------------------- key reducer

KFbxAnimCurveFilterKeyReducer::KFbxAnimCurveFilterKeyReducer()
    : KFbxAnimCurveFilter("Bezier Fit/Key Reducer", kAnimPlainErrors, 2) {
  Reset();
}

void KFbxAnimCurveFilterKeyReducer::Reset() {
  KFbxAnimCurveFilter::Reset();
  mPrecision = 1.0;
  mKeySync = false;
}

// Fits the span into one temporary, copies the whole source into another, then merges both back
// into the source. Keys outside the fitted stretch thus survive from the full copy.
bool KFbxAnimCurveFilterKeyReducer::Apply(KFbxAnimCurve& curve) {
  KFCurve* source = curve.GetKFCurve();
  if (!source) return false;
  KTime start, stop;
  // Done before any temporary exists, so a refused span leaves nothing to free.
  if (!rules::ClampReducerSpan(*source, GetStartTime(), GetStopTime(), GetStatus(), &start, &stop)) return false;
  KFbxAnimCurve* fitted = MakeTemporaryCurve(curve, "temp", false);
  if (!fitted) return false;
  // MergeCurves clears its output before reading its inputs, and the output here is the source
  // itself, so the untouched keys must come from a copy.
  KFbxAnimCurve* full = MakeTemporaryCurve(curve, "temp1", true);
  if (!full) {
    DeleteCurve(fitted);
    return false;
  }
  RefineContext context{this, source};
  rules::FitKeys(*source, *fitted->GetKFCurve(), start, stop, mPrecision, true, ForwardAnimRangeRefined, &context);
  KFCurveFilter::MergeCurves(*full->GetKFCurve(), *fitted->GetKFCurve(), *source);
  DeleteCurve(full);
  DeleteCurve(fitted);
  return true;
}

bool KFbxAnimCurveFilterKeyReducer::Apply(KFbxAnimCurve** curves, int count) {
  if (count < 1) return false;
  const bool sync = mKeySync;
  // Curves are reduced one by one and can end up with keys at different times, so synchronizing
  // has to come last. The flag is off during the reduction and restored at the end; when the
  // synchronizer runs, its result replaces the reducer's.
  mKeySync = false;
  bool result = KFbxAnimCurveFilter::Apply(curves, count);
  if (sync && count >= 2) {
    KFbxAnimCurveFilterKeySync synchronizer;
    synchronizer.SetStartTime(GetStartTime());
    synchronizer.SetStopTime(GetStopTime());
    result = synchronizer.Apply(curves, count);
  }
  mKeySync = sync;
  return result;
}

// ---------------------------------------------------------------- constant key reducer

KFbxAnimCurveFilterConstantKeyReducer::KFbxAnimCurveFilterConstantKeyReducer()
    : KFbxAnimCurveFilter("Constant Key Reducer", kAnimPlainErrors, 2) {
  Reset();
}

void KFbxAnimCurveFilterConstantKeyReducer::Reset() {
  KFbxAnimCurveFilter::Reset();
  // Single-precision constants widened to double, so they differ slightly from the double
  // fallbacks used by ReadOptions.
  mTolerance = mValueTolerance = double(0.009f);
  mTranslationPrecision = double(0.00009f);
  mRotationPrecision = double(0.009f);
  mScalingPrecision = double(0.004f);
  mOtherPrecision = double(0.009f);
  mKeepFirstAndLastKeys = mKeepOneKey = false;
  mRequireAutoTangents = true;
}

bool KFbxAnimCurveFilterConstantKeyReducer::Apply(KFbxAnimCurve& curve) {
  KFCurve* kf = curve.GetKFCurve();
  // This check also guarantees that the start and stop indices below are never -1.
  if (!kf || kf->GetKeyCount() == 0) {
    GetStatus().SetLastErrorWithText(0, "Constant Key Reducer, No key to be filtered.");
    return false;
  }
  const rules::ConstantKeyOptions options{mValueTolerance,     mKeepFirstAndLastKeys,
                                          mKeepOneKey,         mRequireAutoTangents,
                                          /*doubleBand=*/true, /*keepValueOnClear=*/false};
  rules::ReduceConstantKeys(*kf, GetStartKeyIndex(curve), GetStopKeyIndex(curve), options);
  return true;
}

// Lends the node-specific precision to mTolerance and mValueTolerance for the duration of one
// base-class run, then puts the caller's values back. Nodes with quaternion interpolation or with
// constant keys only are left alone.
bool KFbxAnimCurveFilterConstantKeyReducer::Apply(KFbxAnimCurveNode& node) {
  if (!node.IsAnimated(false) || node.GetQuaternionInterpolation() != 0) return false;
  const double tolerance = mTolerance, valueTolerance = mValueTolerance;
  KFCurveNode* view = node.GetKFCurveNode();
  if (view && KFbxCurveNodeHasOnlyInterpolation(view, KFCURVE_INTERPOLATION_CONSTANT, false)) {
    node.ReleaseKFCurveNode();
    return false;
  }
  // The names are copied into strings because the view they come from is released before they are
  // used.
  const std::string name = view ? view->GetName() : node.GetName();
  const std::string parent = view && view->GetParent() ? view->GetParent()->GetName() : "";
  node.ReleaseKFCurveNode();
  mTolerance = mValueTolerance = KFCurveChannelPrecision(name.c_str(), parent.c_str(), mTranslationPrecision,
                                                         mRotationPrecision, mScalingPrecision, mOtherPrecision);
  const bool result = KFbxAnimCurveFilter::Apply(node);
  mTolerance = tolerance;
  mValueTolerance = valueTolerance;
  return result;
}

void KFbxAnimCurveFilterConstantKeyReducer::ReadOptions(bool exporting, const KFbxIOSettings* settings) {
  const std::string base = std::string(exporting ? "Export" : "Import") +
                           "|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRed";
  // The option name is the base path, the kind letter and Prec, so T reads the entry ending in
  // CurveFilterCstKeyRedTPrec. Without settings the fallback applies.
  auto read = [&](const char* kind, double fallback) {
    return settings ? settings->GetDoubleOption((base + kind + "Prec").c_str(), fallback) : fallback;
  };
  mTranslationPrecision = read("T", 0.00009);
  mRotationPrecision = read("R", 0.009);
  mScalingPrecision = read("S", 0.004);
  mOtherPrecision = read("O", 0.009);
  // Importing forces one key to be kept; exporting leaves the flag as the caller set it.
  if (!exporting) mKeepOneKey = true;
}

// ---------------------------------------------------------------- scale

KFbxAnimCurveFilterScale::KFbxAnimCurveFilterScale() : KFbxAnimCurveFilter("Filter Scale", kAnimPlainErrors, 2) {
  Reset();
}

void KFbxAnimCurveFilterScale::Reset() {
  KFbxAnimCurveFilter::Reset();
  mFactor = 1.0;
}

bool KFbxAnimCurveFilterScale::Apply(KFbxAnimCurve& curve) {
  // Factors of 0 and 1 are refused with status 1, whereas a curve without keys counts as success
  // further down.
  if (mFactor == 0.0 || mFactor == 1.0) {
    GetStatus().SetLastErrorWithText(1, "FilterScale, No key were changed by filter.");
    return false;
  }
  KFCurve* kf = curve.GetKFCurve();
  if (!kf || kf->GetKeyCount() == 0) return true;
  rules::ScaleKeys(*kf, GetStartKeyIndex(curve), GetStopKeyIndex(curve), mFactor);
  return true;
}

bool KFbxAnimCurveFilterScale::Apply(KFbxAnimCurveNode& node) {
  bool result = true;
  for (unsigned i = 0; i < node.GetChannelsCount(); ++i) {
    // Channel values are scaled even where no curve exists, so there is no test for an animated
    // node as in the base version.
    const float value = node.GetChannelValue(int(i), 0.0f);
    node.SetChannelValue(int(i), double(float(mFactor) * value));
    // Apply stands first in the expression so that an earlier failure does not skip the remaining
    // curves.
    if (KFbxAnimCurve* curve = node.GetCurve(int(i))) result = Apply(*curve) && result;
  }
  return result;
}

// ---------------------------------------------------------------- time shift and scale

KFbxAnimCurveFilterTSS::KFbxAnimCurveFilterTSS() : KFbxAnimCurveFilter("TimeShiftAndScaleFilter", kAnimPlainErrors, 2) {
  // Needed because this filter's own Reset restores only shift and scale; without this call the
  // span would stay at 0 to 0.
  KFbxAnimCurveFilter::Reset();
  Reset();
}

void KFbxAnimCurveFilterTSS::Reset() {
  mShift = KTime(0);
  mScale = 1.0;
}

bool KFbxAnimCurveFilterTSS::Apply(KFbxAnimCurve& curve) {
  KFCurve* kf = curve.GetKFCurve();
  if (!kf) return false;
  return rules::ShiftAndScaleKeys(*kf, mShift, mScale, GetStatus());
}

// ---------------------------------------------------------------- key synchronizer

KFbxAnimCurveFilterKeySync::KFbxAnimCurveFilterKeySync()
    : KFbxAnimCurveFilter("FCurve Key Synchronizer", kAnimKeySyncErrors, 5) {
  Reset();
}

// One curve alone cannot be out of step, so the single-curve forms have nothing to do. The work is
// in the array forms.
bool KFbxAnimCurveFilterKeySync::NeedApply(KFbxAnimCurve&) { return false; }
bool KFbxAnimCurveFilterKeySync::Apply(KFbxAnimCurve&) { return true; }

bool KFbxAnimCurveFilterKeySync::NeedApply(KFbxAnimCurve** curves, int count) {
  const std::vector<KFCurve*> present = PresentKFCurves(curves, count);
  if (present.size() < 2) return false;
  return rules::NeedKeySync(present.data(), int(present.size()), GetStatus());
}

bool KFbxAnimCurveFilterKeySync::Apply(KFbxAnimCurve** curves, int count) {
  std::vector<KFbxAnimCurve*> targets;
  for (int i = 0; curves && i < count; ++i)
    if (curves[i] && curves[i]->GetKFCurve()) targets.push_back(curves[i]);
  // Null entries were dropped above, so an array of three with one real curve is refused here.
  if (targets.size() < 2) {
    GetStatus().SetLastErrorWithText(1, "KeySyncFilter, No key were changed by filter.");
    return false;
  }
  std::vector<KFbxAnimCurve*> copies;
  std::vector<KFCurve*> kfCurves, kfCopies;
  bool made = true;
  // All copies are made before any target changes. If one cannot be made, SyncKeys is skipped, the
  // targets keep their keys, and the copies made so far are still deleted below.
  for (KFbxAnimCurve* target : targets) {
    KFbxAnimCurve* copy = MakeTemporaryCurve(*target, "", true);
    if (!copy) {
      made = false;
      break;
    }
    copies.push_back(copy);
    kfCurves.push_back(target->GetKFCurve());
    kfCopies.push_back(copy->GetKFCurve());
  }
  if (made) rules::SyncKeys(kfCurves.data(), kfCopies.data(), int(kfCurves.size()), GetStartTime(), GetStopTime());
  for (KFbxAnimCurve* copy : copies)
    DeleteCurve(copy);
  return made;
}

// ---------------------------------------------------------------- resample

KFbxAnimCurveFilterResample::KFbxAnimCurveFilterResample()
    : KFbxAnimCurveFilter("FCurve Resample", kAnimResampleErrors, 2) {
  Reset();
}

void KFbxAnimCurveFilterResample::Reset() {
  KFbxAnimCurveFilter::Reset();
  mKeysOnFrame = false;
  mPeriod = KFCurveFilterOneFrame();
  mKeepTangents = false;
}

bool KFbxAnimCurveFilterResample::Apply(KFbxAnimCurve& curve) {
  KFCurve* kf = curve.GetKFCurve();
  if (!kf) return false;
  return rules::ResampleKeys(*kf, GetStartTime(), GetStopTime(), mPeriod, mKeysOnFrame, mKeepTangents, GetStatus());
}

// ---------------------------------------------------------------- scale compensation

KFbxAnimCurveFilterScaleCompensate::KFbxAnimCurveFilterScaleCompensate()
    : KFbxAnimCurveFilter("ScaleCompensate", kAnimCompensateErrors, 1) {
  Reset();
}

bool KFbxAnimCurveFilterScaleCompensate::Apply(KFbxAnimCurve&) {
  GetStatus().SetLastErrorWithText(0, "Scale Compensate, This filter only works on 2 curves.");
  return false;
}

// Divides the first curve's values by the second's at a fixed sampling rate. The first is
// resampled over the combined key range of both, the second is only read.
bool KFbxAnimCurveFilterScaleCompensate::Apply(KFbxAnimCurve** curves, int count, const KFbxIOSettings* settings) {
  if (!curves || count != 2) {
    GetStatus().SetLastErrorWithText(0, "Scale Compensate, This filter only works on 2 curves.");
    return false;
  }
  if (!IsAnimCurve(curves[0])) return false;
  if (!IsAnimCurve(curves[1])) {
    GetStatus().SetLastError(0);
    return false;
  }
  KFbxAnimCurve& q = *curves[0];
  KFbxAnimCurve& p = *curves[1];
  const double rate =
      settings ? settings->GetDoubleOption("Import|IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate", 30.0)
               : 30.0;
  KTime period;
  // A rate of 30 gives a period of one thirtieth of a second. A rate of zero or less leaves the
  // period unset, which the next test turns into a refusal.
  if (rate > 0.0) period.SetSeconds(1.0 / rate);
  if (period.Get() <= 0) return false;

  // The range starts inverted so that any key narrows it into place. If neither curve has keys it
  // stays inverted, the resampling does nothing and the loop finds no keys.
  KTime start(KTime::kInfinite), stop(rules::kSpanStart);
  const int qCount = q.GetKeyCount(), pCount = p.GetKeyCount();
  if (qCount > 0) {
    start = q.GetKeyTime(0);
    stop = q.GetKeyTime(qCount - 1);
  }
  if (pCount > 0) {
    if (p.GetKeyTime(0) < start) start = p.GetKeyTime(0);
    if (p.GetKeyTime(pCount - 1) > stop) stop = p.GetKeyTime(pCount - 1);
  }
  // Moves both ends onto multiples of the period. With a period of 10, a range of 25 to 47 becomes
  // 20 to 40, giving samples at 20, 30 and 40.
  start = KTime((start.Get() / period.Get()) * period.Get());
  stop = KTime((stop.Get() / period.Get()) * period.Get());

  // The resampling empties its destination first, so the original values must be read from a copy.
  KFbxAnimCurve* copy = MakeTemporaryCurve(q, "", true);
  if (!copy) return false;
  KFCurve& target = *q.GetKFCurve();
  KFCurveFilter::ResampleCurveKeepTangents(*copy->GetKFCurve(), target, start, stop, period, false);
  int copyHint = 0, parentHint = 0;
  for (int k = 0; k < target.GetKeyCount(); ++k) {
    const KTime t = target.GetKeyTime(k);
    const float v = copy->Evaluate(t, &copyHint);
    float parent = p.Evaluate(t, &parentHint);
    // Keeps the divisor away from zero while preserving its sign, which limits the factor to about
    // one million in size.
    if (std::fabs(parent) <= 1e-6f) parent = parent < 0.0f ? -1e-6f : 1e-6f;
    // A parent value of 0.5 turns 2 into 4. When the parent is within 1e-6 of 1 the key already
    // holds the right value and is left as it is.
    if (std::fabs(parent - 1.0f) > 1e-6f) target.SetKeyValue(k, (1.0f / parent) * v);
  }
  DeleteCurve(copy);
  return true;
}
