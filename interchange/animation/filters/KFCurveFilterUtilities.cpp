// Curve utilities of the legacy filter family: merge, resampling, gap
// measures and interpolation checks.
#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveNode.h"

#include <cmath>
#include <cstdint>

namespace {

// GetStaticStatus passes this table with a count of 5, so the two must change together.
// CombineKeyBits reports by position: 0 for an empty curve, 1 for mixed key types.
const char* const kUtilityErrors[] = {"No key", "Multiple interpolation or tangeants types", "Multiple key count",
                                      "Unsynched keys", "Left unchanged"};

// Picks the keys whose stored slopes MergeCurves may patch at a seam. Only user and break tangents
// qualify; CompareCurves likewise treats just these two as holding a pair of slope words.
bool IsUserCubic(const KFCurve& curve, int i) {
  if (curve.GetKeyInterpolation(i) != KFCURVE_INTERPOLATION_CUBIC) return false;
  const uint32_t mode = curve.GetKeyTangentMode(i);
  return mode == KFCURVE_TANGEANT_USER || mode == KFCURVE_TANGEANT_BREAK;
}

// Number of samples of [start, stop] at period (the stop included when asked),
// 0 when the range or period is unusable or the count would not fit an int.
int64_t ResampleCount(KTime start, KTime stop, KTime period, bool includeStop, bool* extra) {
  *extra = false;
  if (!(start < stop) || period.Get() <= 0) return 0;
  const int64_t span = (stop - start).Get();
  if (span < 0) return 0;  // the difference overflowed
  const int64_t q = span / period.Get();
  // Leaves room for the extra stop sample: the largest accepted q is INT32_MAX - 2, so q + 2 keys
  // still fit the int that SampleInto reserves and indexes with.
  if (q >= INT32_MAX - 1) return 0;
  *extra = includeStop && span % period.Get() != 0;
  // Both ends count, hence the + 1. For start 0, stop 100 and period 30, q is 3 and the samples
  // are 0, 30, 60, 90; the remainder of 10 sets extra when the stop is wanted, which adds a sample
  // at 100.
  return q + 1;
}

// Clears dst and calls put(i, t) for every sample time, inside one
// modification bracket; nothing for an unusable range or period.
template <typename Put>
void SampleInto(KFCurve& dst, KTime start, KTime stop, KTime period, bool includeStop, Put put) {
  bool extra = false;
  const int64_t count = ResampleCount(start, stop, period, includeStop, &extra);
  // Returning before the clear keeps dst's old keys when no sample can be taken. Past this point
  // dst is emptied before put reads its source, so source and destination must be different
  // curves.
  if (count == 0) return;
  KFCurve::ModifyScope scope(dst);
  dst.ClearKeys();
  dst.ReserveKeys(int(count + (extra ? 1 : 0)));
  for (int64_t i = 0; i < count; ++i)
    put(int(i), start + KTime(i * period.Get()));
  if (extra) put(int(count), stop);
}

}  // namespace

// One process-wide object, built on the first call and shared by the static utilities, which have
// no filter instance to report through. Read it straight after the call in question, before
// another utility reports.
KFbxError& KFCurveFilter::GetStaticStatus() {
  static KFbxError status(kUtilityErrors, 5);
  return status;
}

// Replaces the stretch of a that b covers with b's keys and keeps a's keys outside it. Where the
// two are spliced, out is cleared before a and b are read, so it must be neither of them; the key
// reducer passes a full copy as a for that reason. With both inputs empty, out stays as it was.
void KFCurveFilter::MergeCurves(KFCurve& a, KFCurve& b, KFCurve& out) {
  const int na = a.GetKeyCount(), nb = b.GetKeyCount();
  if (na == 0) {
    if (nb > 0) out.CopyFrom(b, true);
    return;
  }
  if (nb == 0) {
    out.CopyFrom(a, true);
    return;
  }
  const KTime bFirst = b.GetKeyTime(0), bLast = b.GetKeyTime(nb - 1);
  if (bFirst <= a.GetKeyTime(0) && bLast >= a.GetKeyTime(na - 1)) {
    out.CopyFrom(b, true);
    return;
  }
  // n counts a's keys before b, and w is a's last key at or before b's end. If FindKey gives 1.5
  // and 2.5 on four keys, n and w are both 2: keys 0 and 1 stay, key 2 gives way to b, key 3
  // follows. A key of a exactly on either end is dropped in favour of b's.
  const int n = int(std::ceil(a.FindKey(bFirst)));
  const int w = int(std::floor(a.FindKey(bLast)));
  KFCurve::ModifyScope scope(out);
  out.ClearKeys();
  out.ReserveKeys(n + nb + (na - 1 - w));
  for (int i = 0; i < n; ++i)
    out.AppendKeyFrom(a.GetKeyTime(i), a, i);
  for (int i = 0; i < nb; ++i)
    out.AppendKeyFrom(b.GetKeyTime(i), b, i);
  for (int i = w + 1; i < na; ++i)
    out.AppendKeyFrom(a.GetKeyTime(i), a, i);

  // Seam before b: a's user key before the section arrives with a's slope.
  if (n - 1 >= 0 && n < na && IsUserCubic(a, n - 1)) out.SetKeyDataFloat(n - 1, 1, a.EvaluateRightSlope(bFirst));
  // Seam after b: b's last key leaves along a's curve.
  if (w >= 0 && w < na - 1 && IsUserCubic(a, w)) {
    // b's keys start at index n in out, so with n = 2 and nb = 3 the last of them is key 4.
    const int m = n + nb - 1;
    // This key now starts a segment that a shaped with user slopes, so it must be cubic whatever b
    // used, and broken so that its leaving slope need not match its arriving one.
    out.SetKeyInterpolation(m, KFCURVE_INTERPOLATION_CUBIC);
    out.SetKeyTangentMode(m, KFCURVE_TANGEANT_BREAK, true);
    out.SetKeyDataFloat(m, 0, a.EvaluateLeftSlope(bLast));
    // Word 1 is the slope at the far end of the segment. That end is still a's key w + 1, so a's
    // value carries over.
    out.SetKeyDataFloat(m, 1, a.GetKeyData(w, 1));
  }
}

// The hint lives across samples because the times only rise, which lets each evaluation start from
// where the last one ended.
void KFCurveFilter::ResampleCurve(KFCurve& src, KFCurve& dst, KTime start, KTime stop, KTime period,
                                  uint32_t interpolation, uint32_t tangentMode, bool includeStop) {
  int hint = 0;
  SampleInto(dst, start, stop, period, includeStop, [&](int i, KTime t) {
    dst.SetKey(i, t, src.Evaluate(t, &hint), interpolation, tangentMode, 0.0f, 0.0f, KFCURVE_WEIGHTED_NONE,
               KFCURVE_DEFAULT_WEIGHT, KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
  });
}

void KFCurveFilter::ResampleCurveKeepTangents(KFCurve& src, KFCurve& dst, KTime start, KTime stop, KTime period,
                                              bool includeStop) {
  const int sourceCount = src.GetKeyCount();
  int findHint = 0, evalHint = 0, slopeHint = 0;
  SampleInto(dst, start, stop, period, includeStop, [&](int i, KTime t) {
    uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC, mode = KFCURVE_TANGEANT_AUTO;
    float right = 0.0f, left = 0.0f;
    bool slopes = false;
    const double x = src.FindKey(t, &findHint);
    // Samples outside the source's keys, or of an empty source, keep the cubic auto defaults.
    // Inside, the integer part of x is the key that starts the segment, and the sample inherits
    // that key's modes: x = 2.7 reads key 2.
    if (x >= 0.0 && x <= sourceCount - 1) {
      const int k = int(x);
      interpolation = src.GetKeyInterpolation(k);
      mode = src.GetKeyTangentMode(k);
      if (interpolation == KFCURVE_INTERPOLATION_CUBIC) {
        mode = src.GetKeyTangentMode(k, true);
        const uint32_t type = mode & KFCURVE_TANGEANT_TYPE_MASK;
        // The new key is written without TCB parameters, so the type becomes auto while the
        // remaining mode bits are kept.
        if (type == KFCURVE_TANGEANT_TCB) {
          mode = (mode & ~KFCURVE_TANGEANT_TYPE_MASK) | KFCURVE_TANGEANT_AUTO;
        } else if (type == KFCURVE_TANGEANT_USER || type == KFCURVE_TANGEANT_BREAK) {
          // Slopes are measured at the sample time rather than copied from key k, so a sample in
          // mid-segment follows the source's direction at that point.
          right = src.EvaluateRightSlope(t, &slopeHint);
          left = src.EvaluateLeftSlope(t, &slopeHint);
          slopes = true;
        }
      }
    }
    dst.SetKey(i, t, src.Evaluate(t, &evalHint), interpolation, mode, right, left, KFCURVE_WEIGHTED_NONE,
               KFCURVE_DEFAULT_WEIGHT, KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
    // A key's second slope word belongs to the segment's end at the next key, while left is the
    // slope arriving at this one, so both are written again through the per-key setters.
    if (slopes) {
      dst.SetKeyRightSlope(i, right);
      dst.SetKeyLeftSlope(i, left);
    }
  });
}

void KFCurveFilter::GetStartGap(KTime& gap, KFCurve& curve, KTime t) {
  gap = KTime(0);
  if (curve.GetKeyCount() == 0) return;
  const KTime first = curve.GetKeyTime(0);
  if (first > t) gap = first - t;
}

void KFCurveFilter::GetEndGap(KTime& gap, KFCurve& curve, KTime t) {
  gap = KTime(0);
  const int count = curve.GetKeyCount();
  if (count == 0) return;
  const KTime last = curve.GetKeyTime(count - 1);
  if (last < t) gap = last - t;
}

namespace {

// ORs the chosen bits of all keys into bits. The result is false only for an empty curve; mixed
// keys still return true and show up in the status and in the combined bits.
bool CombineKeyBits(uint32_t& bits, KFCurve& curve, uint32_t (*read)(const KFCurve&, int), const char* mixedText) {
  bits = 0;
  KFbxError& status = KFCurveFilter::GetStaticStatus();
  const int count = curve.GetKeyCount();
  if (count == 0) {
    status.SetLastErrorWithText(0, "KFCurveFilter, No key to be filtered.");
    return false;
  }
  bool reported = false;
  for (int i = 0; i < count; ++i) {
    const uint32_t b = read(curve, i);
    // Until the first mismatch bits equals the first key's value, so the test finds any
    // difference. Keys reading 2, 2, 4 are reported at the third and leave bits at 6; reported
    // keeps the text from being set again.
    if (i > 0 && b != bits && !reported) {
      status.SetLastErrorWithText(1, mixedText);
      reported = true;
    }
    bits |= b;
  }
  return true;
}

}  // namespace

bool KFCurveFilter::GetSingleInterpolation(uint32_t& bits, KFCurve& curve) {
  return CombineKeyBits(
      bits, curve, [](const KFCurve& c, int i) { return c.GetKeyInterpolation(i); },
      "KFCurveFilter, No single interpolation type.");
}

bool KFCurveFilter::GetSingleTangentMode(uint32_t& bits, KFCurve& curve) {
  return CombineKeyBits(
      bits, curve, [](const KFCurve& c, int i) { return c.GetKeyTangentMode(i); },
      "KFCurveFilter, No single tangeant mode.");
}

void KFCurveFilter::ResampleInPlace(KFCurve& curve, KTime period, KTime start, KTime stop, bool align) {
  if (!(start < stop) || period.Get() <= 0) return;
  const int count = curve.GetKeyCount();
  // Open ends shrink to the curve's own first and last keys. An empty curve ends up with stop no
  // later than start and leaves through the check below.
  if (start.Get() == KTime::kMinusInfinite + 1) start = count > 0 ? curve.GetKeyTime(0) : KTime(0);
  if (stop.Get() == KTime::kInfinite) stop = count > 0 ? curve.GetKeyTime(count - 1) : start;
  // The replaced span begins at the unaligned start even when sampling begins later. With start 25
  // and period 10, snapped is 20, the first sample falls at 30, and 25 is still passed to
  // ReplaceSpan.
  const KTime replaceFrom = start;
  if (align && start.Get() % period.Get() != 0) {
    const int64_t snapped = (start.Get() / period.Get()) * period.Get();
    if (snapped > 0) start = KTime(snapped + period.Get());
  }
  if (!(start < stop)) return;
  // Samples go to a separate curve because Evaluate must see the original keys until the last one
  // is taken. This function owns it and destroys it after the replacement.
  KFCurve* samples = KFCurve::New();
  if (!samples) return;
  int hint = 0;
  for (KTime t = start; t <= stop; t += period) {
    samples->AppendKey(t, curve.Evaluate(t, &hint));
    if (stop.Get() - t.Get() < period.Get()) break;  // the next step would pass stop (or overflow)
  }
  curve.ReplaceSpan(*samples, replaceFrom, stop, true, true);
  KFCurveDestroy(samples);
}

// Starts from a full copy, then re-adds each key in the wanted form or samples its segment. src is
// read throughout while dst changes, so they must be different curves.
KFCurve& KFCurveFilter::ConvertInterpolation(KFCurve& src, KFCurve& dst, uint32_t interpolation, uint32_t tangentMode,
                                             KTime step) {
  dst.CopyFrom(src, true);
  const int count = src.GetKeyCount();
  KFCurve::ModifyScope scope(dst);
  int hint = 0;
  // Covers key k's segment up to, but not including, the next key, which is handled on its own
  // turn: keys at 0 and 25 with step 10 give 0, 10 and 20. The last key, or a step of zero or
  // less, yields a single sample.
  auto sample = [&](int k) {
    const KTime t = src.GetKeyTime(k);
    const bool last = k == count - 1;
    for (KTime s = t;; s += step) {
      if (!last && !(s < src.GetKeyTime(k + 1))) break;
      KFCurveKey key;
      key.Set(s, src.Evaluate(s, &hint), interpolation, tangentMode);
      dst.AddKey(s, key);
      if (last || step.Get() <= 0) break;
    }
  };
  for (int k = 0; k < count; ++k) {
    const uint32_t mode = src.GetKeyTangentMode(k);
    if (src.GetKeyInterpolation(k) != interpolation) {
      sample(k);
    } else if (interpolation != KFCURVE_INTERPOLATION_CUBIC || mode == tangentMode) {
      dst.AddKeyFrom(src.GetKeyTime(k), src, k);
    } else {
      const bool autoMode = mode == KFCURVE_TANGEANT_AUTO || mode == KFCURVE_TANGEANT_AUTO_BREAK;
      // Only changes that keep the shape are done on the key itself: auto to user or break, and
      // user to break. Break to user is sampled instead, since a broken key's two slopes may
      // differ.
      const bool convertible = (tangentMode == KFCURVE_TANGEANT_USER && autoMode) ||
                               (tangentMode == KFCURVE_TANGEANT_BREAK && (autoMode || mode == KFCURVE_TANGEANT_USER));
      if (!convertible) {
        sample(k);
        continue;
      }
      const bool last = k == count - 1;
      KFCurveKey key;
      // A key record holds its own right slope and the next key's left slope. The last key has no
      // next one, so both are 0.
      key.Set(src.GetKeyTime(k), src.GetKeyValue(k), KFCURVE_INTERPOLATION_CUBIC, tangentMode,
              last ? 0.0f : src.GetKeyRightSlope(k), last ? 0.0f : src.GetKeyLeftSlope(k + 1));
      dst.AddKey(src.GetKeyTime(k), key);
    }
  }
  return dst;
}

// Rewrites flags in place, children first, without sampling. Unlike ConvertInterpolation it adds
// no keys to hold the shape, so the curve between keys may change.
KFCurveNode& KFCurveFilter::SetInterpolationRecursive(uint32_t interpolation, uint32_t tangentMode, KFCurveNode& node) {
  for (int c = 0; c < node.GetChildCount(); ++c)
    SetInterpolationRecursive(interpolation, tangentMode, *node.GetChildAt(c));
  if (KFCurve* curve = node.GetKFCurve()) {
    KFCurve::ModifyScope scope(*curve);
    for (int i = 0; i < curve->GetKeyCount(); ++i) {
      curve->SetKeyInterpolation(i, interpolation);
      curve->SetKeyTangentMode(i, tangentMode);
    }
  }
  return node;
}

// Modes are matched by exact value, so a cubic key with another combination of bits is counted
// nowhere and the totals can fall short of the key count.
bool KFCurveFilter::CountKeyKinds(const KFCurve& curve, KFCurveKeyKindCounts& counts) {
  counts = KFCurveKeyKindCounts{};
  for (int i = 0; i < curve.GetKeyCount(); ++i) {
    switch (curve.GetKeyInterpolation(i)) {
      case KFCURVE_INTERPOLATION_CONSTANT: ++counts.constant; break;
      case KFCURVE_INTERPOLATION_LINEAR: ++counts.linear; break;
      case KFCURVE_INTERPOLATION_CUBIC:
        switch (curve.GetKeyTangentMode(i)) {
          case KFCURVE_TANGEANT_AUTO: ++counts.cubicAuto; break;
          case KFCURVE_TANGEANT_AUTO_BREAK: ++counts.cubicAutoBreak; break;
          case KFCURVE_TANGEANT_USER: ++counts.cubicUser; break;
          case KFCURVE_TANGEANT_BREAK: ++counts.cubicUserBreak; break;
          case KFCURVE_TANGEANT_TCB: ++counts.cubicTCB; break;
          default: break;
        }
        break;
      default: break;
    }
  }
  return true;
}

// The tolerance is absolute, so for magnitudes of 2 and above it amounts to exact equality.
// Tangent modes matter only on cubic keys: two constant keys with different modes still match.
bool KFCurveFilter::CompareCurves(const KFCurve& a, const KFCurve& b) {
  const double epsilon = 2.220446049250313e-16;
  auto near = [epsilon](double x, double y) { return std::fabs(x - y) <= epsilon; };
  if (!near(a.GetValue(), b.GetValue()) || a.GetKeyCount() != b.GetKeyCount()) return false;
  for (int i = 0; i < a.GetKeyCount(); ++i) {
    if (!near(a.GetKeyTime(i).GetSeconds(), b.GetKeyTime(i).GetSeconds())) return false;
    if (!near(a.GetKeyValue(i), b.GetKeyValue(i))) return false;
    if (a.GetKeyInterpolation(i) != b.GetKeyInterpolation(i)) return false;
    if (a.GetKeyInterpolation(i) != KFCURVE_INTERPOLATION_CUBIC) continue;
    const uint32_t mode = a.GetKeyTangentMode(i);
    if (mode != b.GetKeyTangentMode(i)) return false;
    const int words = mode == KFCURVE_TANGEANT_TCB                                        ? 3
                      : (mode == KFCURVE_TANGEANT_USER || mode == KFCURVE_TANGEANT_BREAK) ? 2
                                                                                          : 0;
    for (int n = 0; n < words; ++n)
      if (!near(a.GetKeyData(i, n), b.GetKeyData(i, n))) return false;
  }
  return true;
}
