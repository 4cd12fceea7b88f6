#pragma once
// The reduction, scaling, retiming, synchronisation and resampling rules that
// the legacy filters (KFCurveFilter family) and their twins on animation
// curves (KFbxAnimCurveFilter family) share. Each works on the KFCurve under a
// filter's target and reports through the caller's status.

#include "interchange/animation/KFCurve.h"
#include "interchange/base/objects/KFbxError.h"

#include <cstdint>

namespace kfcurve_filter_rules {

// The open span ends every filter tests for by equality.
constexpr int64_t kSpanStart = INT64_MIN + 1;
constexpr int64_t kSpanStop = INT64_MAX;

// Key reducer steps 1-3: false (status set) for fewer than 2 keys or a span
// without positive length once clamped to the keys; else start and stop.
bool ClampReducerSpan(KFCurve& curve, KTime spanStart, KTime spanStop, KFbxError& status, KTime* start, KTime* stop);
// Fits `fitted` (a copy of the source's settings without keys) to the source
// over [start, stop]: the key at or before start, the key at or after stop,
// and every source key that deviates by more than precision from the fit so
// far. singlePrecision makes the deviation test in float. refined(context,
// first, last) is the filters' range hook, called while the depth is below 10.
void FitKeys(KFCurve& source, KFCurve& fitted, KTime start, KTime stop, double precision, bool singlePrecision,
             void (*refined)(void* context, int64_t first, int64_t last), void* context);

struct ConstantKeyOptions {
  double valueTolerance = 0.009;
  bool keepFirstAndLastKeys = false;
  bool keepOneKey = false;
  bool requireAutoTangents = true;
  // Band ends in double (animation curves) or rounded to float (legacy).
  bool doubleBand = false;
  // Clearing every key stores key 0's value as the default value (legacy).
  bool keepValueOnClear = true;
};
// Removes the constant runs between key lo and key e (reduction rule of the
// constant key reducer); the curve has keys.
void ReduceConstantKeys(KFCurve& curve, int lo, int e, const ConstantKeyOptions& options);
// Key i and its neighbours up to two keys away (within [lo, hi]) lie in
// [low, high] with flat cubic tangents.
bool IsConstantAround(KFCurve& curve, int i, int lo, int hi, double low, double high, bool requireAutoTangents);
// Cubic, automatic bit set, both tangent values 0.
bool IsKeyFlatAuto(const KFCurve& curve, int i);

// Values of keys s..e times factor; with a negative factor the slopes of
// automatic and user cubic keys change sign.
void ScaleKeys(KFCurve& curve, int s, int e, double factor);
// Every key moved by shift, then its time scaled (scale above 0 and not 1).
// False with the status set when nothing would change or there is no key.
bool ShiftAndScaleKeys(KFCurve& curve, KTime shift, double scale, KFbxError& status);

// Key synchronizer need check on curves (nulls not allowed).
bool NeedKeySync(KFCurve* const* curves, int count, KFbxError& status);
// Gives every curve a key at each time in [start, stop] at which any has one,
// valued from copies[i] (full copies of the curves, same order).
void SyncKeys(KFCurve* const* curves, KFCurve* const* copies, int count, KTime start, KTime stop);

// The resample filter's rule on one curve; false with the status set for a
// bad period or interval.
bool ResampleKeys(KFCurve& curve, KTime spanStart, KTime spanStop, KTime period, bool keysOnFrame, bool keepTangents,
                  KFbxError& status);

}  // namespace kfcurve_filter_rules
