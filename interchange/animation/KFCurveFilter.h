#pragma once
// Base of the kit's curve filters: a name, the time span the filter works on,
// and a status holding the derived filter's error texts. Derived filters call
// Reset at the end of their constructors, which opens the span to the whole
// time line, and implement Apply; ApplyToCurves gives them the array form.

#include "interchange/animation/KFCurve.h"
#include "interchange/base/objects/KFbxError.h"

class KFCurveNode;

// Keys of a curve by kind (KFCurveFilter::CountKeyKinds).
struct KFCurveKeyKindCounts {
  int32_t constant = 0;
  int32_t linear = 0;
  int32_t cubicAuto = 0;
  int32_t cubicAutoBreak = 0;
  int32_t cubicUser = 0;
  int32_t cubicUserBreak = 0;
  int32_t cubicTCB = 0;
};

class KFCurveFilter {
public:
  // name and errorTexts are borrowed for the filter's life.
  KFCurveFilter(const char* name, const char* const* errorTexts, int errorCount);
  virtual ~KFCurveFilter() = default;
  KFCurveFilter(const KFCurveFilter&) = delete;
  KFCurveFilter& operator=(const KFCurveFilter&) = delete;

  // Whether Apply would change the curve; the base answers true.
  virtual bool NeedApply(KFCurve& curve);
  // Asks NeedApply (curve) of each curve; true.
  virtual bool NeedApply(KFCurve** curves, int count);
  // Asks NeedApply of each child (when recursive), then of the node's own
  // curve as a one-curve array; true.
  virtual bool NeedApply(KFCurveNode& node, bool recursive = true);
  virtual bool Apply(KFCurve& curve) = 0;
  virtual bool Apply(KFCurve** curves, int count) = 0;
  virtual bool Apply(KFCurveNode& node, bool recursive = true) = 0;
  // Span to the whole time line; derived filters also restore their parameters.
  virtual void Reset();
  // Called by the key reducer after it refined a key index range; nothing in
  // the base or in any filter of the family.
  virtual void OnRangeRefined(int64_t /*firstKey*/, int64_t /*lastKey*/) {}

  const char* GetName() const { return mName; }
  KTime GetStartTime() const { return mStart; }
  void SetStartTime(KTime start) { mStart = start; }
  KTime GetStopTime() const { return mStop; }
  void SetStopTime(KTime stop) { mStop = stop; }
  KFbxError& GetStatus() { return mStatus; }
  int GetLastErrorCode() const { return mStatus.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mStatus.GetLastErrorText(); }

  // -1 without keys; else the key position at the later of the span's start and
  // the first key's time, truncated, 0 below 1.
  int GetFirstKeyIndex(KFCurve& curve) const;
  int GetStartKeyIndex(KFCurve& curve) const { return GetFirstKeyIndex(curve); }
  // -1 without keys; else the key position at the earlier of the span's stop
  // and the last key's time, truncated, at most the last index.
  int GetStopKeyIndex(KFCurve& curve) const;

  // ---- curve utilities of the family (filters/KFCurveFilterUtilities.cpp)
  // out = a with b's keys written over b's time range; the tangents at the two
  // seams keep a's shape. out may be neither a nor b.
  static void MergeCurves(KFCurve& a, KFCurve& b, KFCurve& out);
  // dst cleared and given keys at start + i * period (and at stop with
  // includeStop) holding src's values; nothing unless start < stop, period > 0.
  static void ResampleCurve(KFCurve& src, KFCurve& dst, KTime start, KTime stop, KTime period, uint32_t interpolation,
                            uint32_t tangentMode, bool includeStop);
  // As ResampleCurve, each sample taking the interpolation and tangent mode of
  // the source key at or before it (user slopes evaluated there).
  static void ResampleCurveKeepTangents(KFCurve& src, KFCurve& dst, KTime start, KTime stop, KTime period,
                                        bool includeStop);
  // First key time - t when the first key lies after t, else 0; 0 without keys.
  static void GetStartGap(KTime& gap, KFCurve& curve, KTime t);
  // Last key time - t when the last key lies before t, else 0; 0 without keys.
  static void GetEndGap(KTime& gap, KFCurve& curve, KTime t);
  // OR of the keys' interpolation (tangent mode) bits; false without keys.
  // Both report to the static status.
  static bool GetSingleInterpolation(uint32_t& bits, KFCurve& curve);
  static bool GetSingleTangentMode(uint32_t& bits, KFCurve& curve);
  // Rebuilds the keys of [start, stop] (open ends: the end keys; with align
  // the start snapped up to the period grid) as samples at the period.
  static void ResampleInPlace(KFCurve& curve, KTime period, KTime start, KTime stop, bool align);
  // dst = src with the keys of another interpolation (or, for cubic keys, of
  // another tangent mode that cannot be converted) replaced by samples every
  // step (one sample per key for a step not above 0); answers dst.
  static KFCurve& ConvertInterpolation(KFCurve& src, KFCurve& dst, uint32_t interpolation, uint32_t tangentMode,
                                       KTime step);
  // Every key of the node tree (children first) gets the interpolation and
  // tangent mode; answers the node.
  static KFCurveNode& SetInterpolationRecursive(uint32_t interpolation, uint32_t tangentMode, KFCurveNode& node);
  // Counts keys by interpolation and cubic tangent mode; true.
  static bool CountKeyKinds(const KFCurve& curve, KFCurveKeyKindCounts& counts);
  // Default values, key times (seconds), values and tangent data within
  // 2^-52; interpolations and cubic tangent modes equal.
  static bool CompareCurves(const KFCurve& a, const KFCurve& b);
  static KFbxError& GetStaticStatus();
  static int GetStaticLastErrorCode() { return GetStaticStatus().GetLastErrorID(); }
  static const char* GetStaticLastErrorText() { return GetStaticStatus().GetLastErrorText(); }

protected:
  // Apply (curve) on each curve in order; true.
  bool ApplyToCurves(KFCurve** curves, int count);
  // Apply (node) on each child when recursive, then Apply (curve) on the
  // node's own curve; true.
  bool ApplyToNode(KFCurveNode& node, bool recursive);

private:
  const char* mName;
  KTime mStart{0};
  KTime mStop{0};
  KFbxError mStatus;
};

// The rotation filter of the animation defaults' mode on node (recursive) over
// [start, stop]: 1 the Gimble Killer, 2 the Unroll Filter, other modes nothing.
void KFCurveApplyRotationFilter(KFCurveNode* node, KTime start, KTime stop);
