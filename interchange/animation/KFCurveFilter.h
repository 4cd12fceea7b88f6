#pragma once
// Base of the kit's curve filters: a name, the time span the filter works on,
// and a status holding the derived filter's error texts. Derived filters call
// Reset at the end of their constructors, which opens the span to the whole
// time line, and implement Apply; ApplyToCurves gives them the array form.

#include "interchange/animation/KFCurve.h"
#include "interchange/base/objects/KFbxError.h"

class KFCurveNode;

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
  // Hook for the derived filters' four-argument operation; nothing in the base.
  virtual void Configure(int, int, int, int) {}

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
