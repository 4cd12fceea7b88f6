#include "interchange/animation/filters/KFCurveFilterRules.h"
#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveKeyGap.h"

#include <cmath>
#include <vector>

namespace kfcurve_filter_rules {

// ---------------------------------------------------------------- key reducer

bool ClampReducerSpan(KFCurve& curve, KTime spanStart, KTime spanStop, KFbxError& status, KTime* start, KTime* stop) {
  const int count = curve.GetKeyCount();
  if (count < 2) {
    status.SetLastErrorWithText(1, "KeyReducer, No key were changed by filter.");
    return false;
  }
  const KTime first = curve.GetKeyTime(0), last = curve.GetKeyTime(count - 1);
  *start = spanStart > first ? spanStart : first;
  *stop = spanStop < last ? spanStop : last;
  if (!(stop->GetSeconds() - start->GetSeconds() > 0.0)) {
    status.SetLastErrorWithText(1, "KeyReducer, Invalid Time Span. No key were changed by filter.");
    return false;
  }
  return true;
}

namespace {

// Refinement state of one fit. The refinement is a depth-first walk kept on
// an explicit stack: a long chain of one-key refinements cannot exhaust the
// call stack, and the keys are inserted in the recursive order.
class KeyFit {
public:
  KeyFit(KFCurve& source, KFCurve& fitted, double precision, bool singlePrecision)
      : mSource(source), mFitted(fitted), mPrecision(precision), mSinglePrecision(singlePrecision) {}

  void Refine(int from, int to, void (*refined)(void*, int64_t, int64_t), void* context);

private:
  // The source key in [from, to) deviating most (first of equals); -1 when
  // none deviates by more than the precision.
  int WorstKey(int from, int to);
  void InsertSourceKey(int k);

  KFCurve& mSource;
  KFCurve& mFitted;
  double mPrecision;
  bool mSinglePrecision;
};

int KeyFit::WorstKey(int from, int to) {
  int hint = 0, worst = -1;
  if (mSinglePrecision) {
    float best = 0.0f;
    for (int i = from; i < to; ++i) {
      const float d = float(mFitted.Evaluate(mSource.GetKeyTime(i), &hint) - mSource.GetKeyValue(i));
      if (d * d > best) {
        best = d * d;
        worst = i;
      }
    }
    return best > float(mPrecision * mPrecision) ? worst : -1;
  }
  double best = 0.0;
  for (int i = from; i < to; ++i) {
    const double d = double(mFitted.Evaluate(mSource.GetKeyTime(i), &hint)) - double(mSource.GetKeyValue(i));
    if (d * d > best) {
      best = d * d;
      worst = i;
    }
  }
  return best > mPrecision * mPrecision ? worst : -1;
}

void KeyFit::InsertSourceKey(int k) {
  const KTime t = mSource.GetKeyTime(k);
  const int n = mFitted.AddKeyAt(t);
  const float d1 = mSource.GetKeyRightSlope(k), d2 = mSource.GetKeyLeftSlope(k);
  const uint32_t mode = d1 == d2 ? KFCURVE_TANGEANT_USER : KFCURVE_TANGEANT_BREAK;
  const float following = mFitted.GetKeyData(n - 1, 1);
  mFitted.SetKey(n, t, mSource.GetKeyValue(k), KFCURVE_INTERPOLATION_CUBIC, mode, d1, following, KFCURVE_WEIGHTED_NONE,
                 KFCURVE_DEFAULT_WEIGHT, KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
  mFitted.SetKeyDataFloat(n - 1, 1, d2);
}

void KeyFit::Refine(int from, int to, void (*refined)(void*, int64_t, int64_t), void* context) {
  // stage 0: find and insert; 1: left half done; 2: right half done.
  struct Frame {
    int from, to, k, stage;
  };
  std::vector<Frame> stack{{from, to, -1, 0}};
  int depth = 0;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (f.stage == 0) {
      f.k = WorstKey(f.from, f.to);
      if (f.k < 0) continue;
      ++depth;
      InsertSourceKey(f.k);
      f.stage = 1;
      stack.push_back(f);
      if (f.k - f.from > 1) {
        stack.back().stage = -1;  // the hook runs when the left half returns
        stack.push_back({f.from, f.k, -1, 0});
      }
      continue;
    }
    if (f.stage == -1) {
      if (depth < 10 && refined) refined(context, f.from, f.k);
      f.stage = 1;
    }
    if (f.stage == 1) {
      if (f.to - f.k > 1) {
        f.stage = 2;
        stack.push_back(f);
        stack.push_back({f.k, f.to, -1, 0});
        continue;
      }
    } else if (f.stage == 2) {
      if (depth < 10 && refined) refined(context, f.k, f.to);
    }
    --depth;
  }
}

}  // namespace

void FitKeys(KFCurve& source, KFCurve& fitted, KTime start, KTime stop, double precision, bool singlePrecision,
             void (*refined)(void* context, int64_t first, int64_t last), void* context) {
  const int s = int(std::floor(source.FindKey(start)));
  const int e = int(std::ceil(source.FindKey(stop)));
  KTime ts = source.GetKeyTime(s), te = source.GetKeyTime(e);
  int a = fitted.AddKeyAt(ts);
  fitted.SetKey(a, ts, source.GetKeyValue(s), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER,
                source.GetKeyRightSlope(s), source.GetKeyLeftSlope(e), KFCURVE_WEIGHTED_NONE, KFCURVE_DEFAULT_WEIGHT,
                KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
  int b = fitted.AddKeyAt(te);
  fitted.SetKey(b, te, source.GetKeyValue(e), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0f, 0.0f,
                KFCURVE_WEIGHTED_NONE, KFCURVE_DEFAULT_WEIGHT, KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
  KeyFit(source, fitted, precision, singlePrecision).Refine(s, e, refined, context);
}

// ---------------------------------------------------------------- constant key reducer

bool IsKeyFlatAuto(const KFCurve& curve, int i) {
  const uint32_t flags = curve.GetKeyFlags(i);
  return (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC && (flags & KFCURVE_TANGEANT_AUTO) &&
         curve.GetKeyLeftAuto(i) == 0.0f && curve.GetKeyRightAuto(i) == 0.0f;
}

bool IsConstantAround(KFCurve& curve, int i, int lo, int hi, double low, double high, bool requireAutoTangents) {
  const int top = i + 2 < hi ? i + 2 : hi, bottom = i - 2 > lo ? i - 2 : lo;
  // The values first: they sit in the key slots, while the tangent test reads
  // the records of the key and its neighbours.
  for (int k = top; k >= bottom; --k) {
    const double value = curve.GetKeyValue(k);
    if (!(low <= value && value <= high)) return false;
  }
  for (int k = top; k >= bottom; --k) {
    if (curve.GetKeyInterpolation(k) != KFCURVE_INTERPOLATION_CUBIC) continue;
    const bool flat = requireAutoTangents ? IsKeyFlatAuto(curve, k)
                                          : curve.GetKeyLeftAuto(k) == 0.0f && curve.GetKeyRightAuto(k) == 0.0f;
    if (!flat) return false;
  }
  return true;
}

void ReduceConstantKeys(KFCurve& curve, int lo, int e, const ConstantKeyOptions& options) {
  KFCurve::ModifyScope scope(curve);
  int bottom = lo, i = e;
  if (options.keepFirstAndLastKeys) {
    bottom = lo + 1;
    i = e - 1;
    if (i < 0) return;
  }
  // The scan reads keys up to two places after it (and their neighbours), a
  // removal repairs the tangent of the key after the run (which reads two
  // more). Keys further on wait above a gap that follows the scan down, so
  // that a removal moves a few keys instead of the whole rest of the curve.
  constexpr int kGapMargin = 6;
  KFCurveKeyGap gap(curve);
  while (i >= bottom) {
    gap.LowerTo(i + kGapMargin + 1);
    const double v = curve.GetKeyValue(i);
    double low = v - options.valueTolerance, high = v + options.valueTolerance;
    if (!options.doubleBand) {
      low = float(low);
      high = float(high);
    }
    int j = 0, b = i;
    for (;;) {
      // Within a run nothing changes and the keys around i, but for key i - 2,
      // were around the key above, which passed: only key i - 2 is new.
      const bool constant =
          j == 0 ? IsConstantAround(curve, i, lo, e, low, high, options.requireAutoTangents)
                 : i - 2 < lo || IsConstantAround(curve, i - 2, i - 2, i - 2, low, high, options.requireAutoTangents);
      if (!constant) {
        --i;
        break;
      }
      b = i--;
      ++j;
      if (i < bottom) break;
    }
    if (j == 0) continue;
    if (j != gap.GetKeyCount()) {
      gap.RemoveKeys(b, b + j - 1);
    } else if (options.keepOneKey) {
      // One run of every key: the first pass, before any key waits.
      curve.RemoveKeys(lo + 1, e);
    } else {
      const float first = curve.GetKeyValue(0);
      curve.ClearKeys();
      if (options.keepValueOnClear) curve.SetValue(first);
    }
    e -= j;
  }
}

// ---------------------------------------------------------------- scale, time shift and scale

void ScaleKeys(KFCurve& curve, int s, int e, double factor) {
  KFCurve::ModifyScope scope(curve);
  for (int i = s; i <= e; ++i) {
    curve.KeyMultValue(i, float(factor));
    if (factor >= 0.0 || curve.GetKeyInterpolation(i) != KFCURVE_INTERPOLATION_CUBIC) continue;
    if (!(curve.GetKeyTangentMode(i) & (KFCURVE_TANGEANT_AUTO | KFCURVE_TANGEANT_USER))) continue;
    const float right = curve.GetKeyRightSlope(i), left = curve.GetKeyLeftSlope(i);
    curve.SetKeyRightSlope(i, -right);
    curve.SetKeyLeftSlope(i, -left);
  }
}

bool ShiftAndScaleKeys(KFCurve& curve, KTime shift, double scale, KFbxError& status) {
  const bool scales = scale > 0.0 && scale != 1.0;
  if (!scales && shift.Get() == 0) {
    status.SetLastErrorWithText(1, "TimeShiftAndScaleFilter, No key were changed by filter.");
    return false;
  }
  if (curve.GetKeyCount() == 0) {
    status.SetLastErrorWithText(0, "TimeShiftAndScaleFilter, No key to be filtered.");
    return false;
  }
  KFCurve::ModifyScope scope(curve);
  for (int i = 0; i < curve.GetKeyCount(); ++i) {
    KTime t = curve.GetKeyTime(i) + shift;
    if (scales) t.SetSeconds(t.GetSeconds() * scale);
    curve.SetKeyTime(i, t);
  }
  return true;
}

// ---------------------------------------------------------------- key synchronizer

bool NeedKeySync(KFCurve* const* curves, int count, KFbxError& status) {
  if (count < 1) return false;
  const int keys = curves[0]->GetKeyCount();
  for (int c = 1; c < count; ++c) {
    if (curves[c]->GetKeyCount() != keys) {
      status.SetLastErrorWithText(2, "KeySyncFilter, Key count is different in the Curves to be filtered.");
      return true;
    }
  }
  // From the last key: a pass that comes next over the same keys from the
  // first finds them still in the cache.
  for (int j = keys - 1; j >= 0; --j) {
    for (int c = 1; c < count; ++c) {
      if (curves[c]->GetKeyTime(j) != curves[0]->GetKeyTime(j)) {
        status.SetLastErrorWithText(3, "KeySyncFilter, keys are not synchronized.");
        return true;
      }
    }
  }
  return false;
}

void SyncKeys(KFCurve* const* curves, KFCurve* const* copies, int count, KTime start, KTime stop) {
  int most = 0;
  for (int c = 0; c < count; ++c)
    if (curves[c]->GetKeyCount() > most) most = curves[c]->GetKeyCount();
  std::vector<int> findHints(size_t(count), -1), evalHints(size_t(count), -1);
  // An insertion reads and repairs keys up to about three places after it.
  // Each curve keeps only kWindow keys past the walk; the later ones wait in
  // `held` (last key first) and come back as the walk reaches them, so that
  // an insertion moves a few keys instead of the rest of the curve.
  constexpr int kWindow = 8;
  std::vector<std::vector<KFCurveKey>> held(static_cast<size_t>(count));
  for (int c = 0; c < count; ++c) {
    KFCurve& curve = *curves[c];
    curve.ReserveKeys(most);
    curve.KeyModifyBegin();
    for (int last = curve.GetKeyCount() - 1; last >= kWindow; --last) {
      held[size_t(c)].push_back(curve.GetKey(last));
      curve.RemoveKey(last);
    }
  }
  auto bringBack = [&](int c, bool all, KTime from) {
    KFCurve& curve = *curves[c];
    std::vector<KFCurveKey>& keys = held[size_t(c)];
    while (!keys.empty()) {
      if (!all) {
        int k = from.Get() == kSpanStart ? 0 : int(std::ceil(curve.FindKey(from, &findHints[size_t(c)])));
        if (curve.GetKeyCount() - (k < 0 ? 0 : k) >= kWindow) break;
      }
      curve.ReplaceKey(curve.GetKeyCount(), keys.back());
      keys.pop_back();
    }
  };
  // Earliest time still to visit (inclusive). After a time is done the walk
  // goes on from the next tick, so keys one tick apart are both kept.
  KTime from = start;
  for (;;) {
    for (int c = 0; c < count; ++c)
      bringBack(c, false, from);
    bool found = false;
    KTime next;
    for (int c = 0; c < count; ++c) {
      KFCurve& curve = *curves[c];
      const int keys = curve.GetKeyCount();
      if (keys == 0) continue;
      int k = from.Get() == kSpanStart ? 0 : int(std::ceil(curve.FindKey(from, &findHints[size_t(c)])));
      if (k > keys - 1) k = keys - 1;
      if (k < 0) k = 0;
      const KTime t = curve.GetKeyTime(k);
      if (t >= from && (!found || t < next)) {
        next = t;
        found = true;
      }
    }
    if (!found || next > stop) break;
    for (int c = 0; c < count; ++c) {
      const int u = curves[c]->InsertKey(next);
      curves[c]->SetKeyValue(u, copies[c]->Evaluate(next, &evalHints[size_t(c)]));
    }
    if (next == stop) break;
    from = next + KTime(1);
  }
  for (int c = 0; c < count; ++c) {
    bringBack(c, true, from);
    curves[c]->KeyModifyEnd();
  }
}

// ---------------------------------------------------------------- resample

bool ResampleKeys(KFCurve& curve, KTime spanStart, KTime spanStop, KTime period, bool keysOnFrame, bool keepTangents,
                  KFbxError& status) {
  if (period.Get() <= 0) {
    status.SetLastError(0);
    return false;
  }
  const int count = curve.GetKeyCount();
  KTime start = spanStart, stop = spanStop;
  if (start.Get() == kSpanStart && count > 0) start = curve.GetKeyTime(0);
  if (stop.Get() == kSpanStop && count > 0) stop = curve.GetKeyTime(count - 1);
  if (start.Get() == kSpanStart || stop.Get() == kSpanStop) {
    status.SetLastError(1);
    return false;
  }
  if (keysOnFrame && start.Get() % period.Get() != 0) {
    const int64_t q = start.Get() / period.Get();
    if (q * period.Get() > 0) start = KTime(q * period.Get() + period.Get());
  }
  if (!(stop > start)) {
    status.SetLastError(1);
    return false;
  }
  KFCurve* full = KFCurve::New();
  KFCurve* samples = KFCurve::New();
  if (full && samples) {
    full->CopyFrom(curve, true);
    samples->CopyFrom(curve, false);
    if (keepTangents)
      KFCurveFilter::ResampleCurveKeepTangents(*full, *samples, start, stop, period, true);
    else
      KFCurveFilter::ResampleCurve(*full, *samples, start, stop, period, KFCURVE_INTERPOLATION_CUBIC,
                                   KFCURVE_TANGEANT_AUTO, true);
    KFCurveFilter::MergeCurves(*full, *samples, curve);
  }
  KFCurveDestroy(full);
  KFCurveDestroy(samples);
  return full && samples;
}

}  // namespace kfcurve_filter_rules
