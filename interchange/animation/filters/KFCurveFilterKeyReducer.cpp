#include "interchange/animation/filters/KFCurveFilterKeyReducer.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"

namespace {

const char* const kKeyReducerErrors[] = {"No key", "Left unchanged"};

void ForwardRangeRefined(void* filter, int64_t first, int64_t last) {
  static_cast<KFCurveFilter*>(filter)->OnRangeRefined(first, last);
}

// Clears the key sync flag for the life of a scope.
class KeySyncPause {
public:
  explicit KeySyncPause(KFCurveFilterKeyReducer& filter) : mFilter(filter), mWas(filter.GetKeySync()) {
    filter.SetKeySync(false);
  }
  ~KeySyncPause() { mFilter.SetKeySync(mWas); }
  bool Was() const { return mWas; }

private:
  KFCurveFilterKeyReducer& mFilter;
  bool mWas;
};

}  // namespace

KFCurveFilterKeyReducer::KFCurveFilterKeyReducer() : KFCurveFilter("Bezier Fit/Key Reducer", kKeyReducerErrors, 2) {
  Reset();
}

void KFCurveFilterKeyReducer::Reset() {
  KFCurveFilter::Reset();
  mPrecision = 1.0;
  mKeySync = false;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve& curve) {
  KTime start, stop;
  if (!kfcurve_filter_rules::ClampReducerSpan(curve, GetStartTime(), GetStopTime(), GetStatus(), &start, &stop))
    return false;
  KFCurve* fitted = KFCurve::New();
  KFCurve* full = KFCurve::New();
  if (fitted && full) {
    fitted->CopyFrom(curve, false);
    kfcurve_filter_rules::FitKeys(curve, *fitted, start, stop, mPrecision, false, ForwardRangeRefined, this);
    full->CopyFrom(curve, true);
    MergeCurves(*full, *fitted, curve);
  }
  const bool made = fitted && full;
  KFCurveDestroy(fitted);
  KFCurveDestroy(full);
  return made;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve** curves, int count) {
  KeySyncPause pause(*this);
  const bool result = ApplyToCurves(curves, count);
  if (pause.Was() && count >= 2) {
    KFCurveFilterKeySync sync;
    sync.SetStartTime(GetStartTime());
    sync.SetStopTime(GetStopTime());
    sync.Apply(curves, count);
  }
  return result;
}

bool KFCurveFilterKeyReducer::Apply(KFCurveNode& node, bool recursive) {
  KeySyncPause pause(*this);
  const bool result = ApplyToNode(node, recursive);
  if (pause.Was() && node.GetChildCount() >= 2) {
    KFCurveFilterKeySync sync;
    sync.SetStartTime(GetStartTime());
    sync.SetStopTime(GetStopTime());
    sync.Apply(node, recursive);
  }
  return result;
}
