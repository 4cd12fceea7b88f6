#pragma once
// KFbxAnimCurveFilter (also named KFbxAnimFilter): the base of the filters
// that rewrite the keys of animation curves. A filter is a plain object:
// construct it, set its parameters and span, optionally ask NeedApply, call
// one Apply, then read the status when the result is false. The composite
// entry points gather curves and hand them to the array form:
// - a curve node: every curve of every channel (null entries kept), nothing
//   (false, status untouched) when the node is not animated;
// - an object in a stack: the curves of the object's properties' curve nodes
//   in each layer of the stack (false for a null argument);
// - a stack: the curves of every curve node of every layer (false for null).
// Array entries may be null (a channel without a curve) and are skipped.

#include "interchange/animation/KFCurve.h"
#include "interchange/base/objects/KFbxError.h"

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimStack;
class KFbxObject;

class KFbxAnimCurveFilter {
public:
  // name and errorTexts are borrowed for the filter's life.
  KFbxAnimCurveFilter(const char* name, const char* const* errorTexts, int errorCount);
  virtual ~KFbxAnimCurveFilter() = default;
  KFbxAnimCurveFilter(const KFbxAnimCurveFilter&) = delete;
  KFbxAnimCurveFilter& operator=(const KFbxAnimCurveFilter&) = delete;

  virtual const char* GetName() const { return mName; }
  // Whether Apply would change the curve; the base answers true.
  virtual bool NeedApply(KFbxAnimCurve& curve);
  // NeedApply (curve) on each entry; true.
  virtual bool NeedApply(KFbxAnimCurve** curves, int count);
  virtual bool NeedApply(KFbxAnimCurveNode& node);
  virtual bool NeedApply(KFbxObject* object, KFbxAnimStack* stack);
  virtual bool NeedApply(KFbxAnimStack* stack);
  virtual bool Apply(KFbxAnimCurve& curve) = 0;
  // Apply (curve) on each entry; true whatever they answer.
  virtual bool Apply(KFbxAnimCurve** curves, int count);
  virtual bool Apply(KFbxAnimCurveNode& node);
  virtual bool Apply(KFbxObject* object, KFbxAnimStack* stack);
  virtual bool Apply(KFbxAnimStack* stack);
  // The whole time line as span; derived filters also restore their parameters.
  virtual void Reset();
  // Range hook of the key reducer; nothing in any filter.
  virtual void OnRangeRefined(KTime /*first*/, KTime /*last*/) {}

  KTime GetStartTime() const { return mStart; }
  void SetStartTime(KTime start) { mStart = start; }
  KTime GetStopTime() const { return mStop; }
  void SetStopTime(KTime stop) { mStop = stop; }
  KFbxError& GetStatus() { return mStatus; }
  int GetLastErrorCode() const { return mStatus.GetLastErrorID(); }
  const char* GetLastErrorText() const { return mStatus.GetLastErrorText(); }

  // -1 without keys. Start: the key at or before the later of the span start
  // and the first key (floor of the key position); stop: the key at or after
  // the earlier of the span stop and the last key (ceiling, at most the last).
  int GetStartKey(KFbxAnimCurve& curve) const;
  int GetStopKey(KFbxAnimCurve& curve) const;
  // The same positions truncated: the key at or before each end.
  int GetStartKeyIndex(KFbxAnimCurve& curve) const;
  int GetStopKeyIndex(KFbxAnimCurve& curve) const;
  // The KFCurve of each non-null curve, in order.
  static void GetKFCurves(KFbxAnimCurve** curves, int count, KFCurve** out, int* outCount);

private:
  bool GatherAndRun(bool apply, KFbxObject* object, KFbxAnimStack* stack, bool ofStack);

  const char* mName;
  KTime mStart{0};
  KTime mStop{0};
  KFbxError mStatus;
};

using KFbxAnimFilter = KFbxAnimCurveFilter;
