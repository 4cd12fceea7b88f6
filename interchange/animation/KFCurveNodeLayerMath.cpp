// Layer arithmetic on curve nodes and the layer merge.

#include "interchange/animation/KFCurveNodeLayerMath.h"
#include "interchange/base/animation/KFCurveLayerCompose.h"
#include "interchange/base/math/KFbxRotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Sizes the stack arrays of channels below. Functions using them either clamp their count to it
// or, as the merge does, refuse a node with more channels.
constexpr int kMergeMaxChannels = 16;
// 384884650 time units. It is the default step of the merge, the distance of the second key in
// KFCurveNodePlotSteps and the shortest part KFCurveRefine will test.
const KTime kMergeSmallStep = KTime(46186158000LL / 120);

// The layer's curve for each of base's first count channels (null where it
// has none).
void MatchLayerCurves(const KFCurveNode& base, KFCurveNode& layer, KFCurve** curves, int count) {
  // The array is fixed, so count must not exceed kMergeMaxChannels.
  KFCurveNode* holders[kMergeMaxChannels];
  KFCurveNodeMatchLayerChannels(base, layer, holders, count);
  for (int c = 0; c < count; ++c)
    curves[c] = holders[c] ? holders[c]->GetKFCurve() : nullptr;
}

// The node alone of one layer, as base's channels.
void EvaluateLayerNode(const KFCurveNode& base, KFCurveNode& layer, double* out, KTime time, bool cached) {
  KFCurveNodeEvaluateLayerChannels(base, layer, out, std::min(KFCurveNodeChannelCount(base), kMergeMaxChannels), time,
                                   cached);
}

// A null list selects every layer, while a non-null list with count 0 selects none. The ids may be
// in any order here.
bool MergeListed(const int* ids, int count, int id) {
  if (!ids) return true;
  for (int i = 0; i < count; ++i)
    if (ids[i] == id) return true;
  return false;
}

// Replaces the keys of [start, stop] by a flat stretch at value.
void ResetCurveSpan(KFCurve& curve, KTime start, KTime stop, double value) {
  // Must be worked out before the removal below, which can take away the very keys it looks at.
  const bool outside =
      curve.GetKeyCount() > 0 && (curve.GetKeyTime(0) < start || curve.GetKeyTime(curve.GetKeyCount() - 1) > stop);
  curve.RemoveKeysInSpan(start, stop, true);
  // Keys outside the span would otherwise interpolate across the gap. With keys at 0, 2 and 4 and
  // a span of 1 to 3, flat keys go in at 1 and 3. If all keys lay inside, none are added and the
  // curve's plain value carries the result.
  if (outside) {
    KFCurveKey key;
    key.Set(start, float(value), KFCURVE_INTERPOLATION_CONSTANT, 0);
    curve.AddKey(start, key);
    key.Set(stop, float(value), KFCURVE_INTERPOLATION_CONSTANT, 0);
    curve.AddKey(stop, key);
  }
  curve.SetValue(float(value));
}

}  // namespace

// Pairs the layer's channels with the base's. A holder stays null where the layer lacks the
// channel, and layer channels that carry a curve but find no place are appended to unmatched if it
// is given.
void KFCurveNodeMatchLayerChannels(const KFCurveNode& base, KFCurveNode& layer, KFCurveNode** holders, int count,
                                   std::vector<KFCurveNode*>* unmatched) {
  for (int c = 0; c < count; ++c)
    holders[c] = nullptr;
  // A layer without children can stand only for a base without children, as channel 0.
  if (layer.GetChildCount() == 0) {
    if (base.GetChildCount() == 0 && count > 0)
      holders[0] = &layer;
    else if (unmatched && layer.GetKFCurve())
      unmatched->push_back(&layer);
    return;
  }
  // With the same layout, channels pair by index and no names need comparing.
  if (count == base.GetChildCount() && layer.HasChannelLayoutOf(base)) {
    for (int c = 0; c < count; ++c)
      holders[c] = layer.GetChildAt(c);
    return;
  }
  // Otherwise channels pair by name, and repeated names by their order of appearance: with base X,
  // Y, X and layer X, X, the second layer child has occurrence 1, passes over base index 0 and
  // lands on index 2.
  for (int i = 0; i < layer.GetChildCount(); ++i) {
    KFCurveNode* child = layer.GetChildAt(i);
    int occurrence = 0;
    for (int j = 0; j < i; ++j)
      occurrence += std::strcmp(layer.GetChildAt(j)->GetName(), child->GetName()) == 0 ? 1 : 0;
    int index = -1;
    // The occurrence counts down on equal names only, because the comparison comes first in the
    // condition.
    for (int b = 0; b < base.GetChildCount() && index < 0; ++b)
      if (std::strcmp(base.GetChildAt(b)->GetName(), child->GetName()) == 0 && occurrence-- == 0) index = b;
    if (index >= 0 && index < count)
      holders[index] = child;
    else if (unmatched && child->GetKFCurve())
      unmatched->push_back(child);
  }
}

// The value that leaves a channel unchanged when composed: 1 for multiplication, (0, 0, 0, 1) for
// a quaternion and 0 for other types.
double KFCurveNodeLayerIdentity(int layerType, int channel) {
  if (layerType == KFCURVE_COMPOSE_MULTIPLY) return 1.0;
  return layerType == KFCURVE_COMPOSE_QUATERNION && channel == 3 ? 1.0 : 0.0;
}

void KFCurveNodeEvaluateLayerChannels(const KFCurveNode& base, KFCurveNode& layer, double* out, int count, KTime time,
                                      bool cached) {
  count = std::min(count, kMergeMaxChannels);
  KFCurve* curves[kMergeMaxChannels];
  MatchLayerCurves(base, layer, curves, count);
  // A channel the layer lacks gets the identity of the layer's own type, so composing that layer
  // leaves the channel as it was.
  for (int c = 0; c < count; ++c)
    out[c] = curves[c] ? (cached ? curves[c]->EvaluateCached(time) : curves[c]->Evaluate(time))
                       : KFCurveNodeLayerIdentity(layer.GetLayerType(), c);
}

// Starts at the first later layer and appends pairs of layer id and channel name without clearing
// the vector.
void KFCurveNodeUnmatchedLayerChannels(KFCurveNode& node, const int* layerIds, int layerCount,
                                       std::vector<std::pair<int, KString>>& unmatched) {
  const int channels = std::min(KFCurveNodeChannelCount(node), kMergeMaxChannels);
  for (KFCurveNode* n = node.GetNextLayer(); n; n = n->GetNextLayer()) {
    if (!MergeListed(layerIds, layerCount, n->GetLayerId())) continue;
    KFCurveNode* holders[kMergeMaxChannels];
    std::vector<KFCurveNode*> channelsLacking;
    KFCurveNodeMatchLayerChannels(node, *n, holders, channels, &channelsLacking);
    for (KFCurveNode* channel : channelsLacking)
      unmatched.emplace_back(n->GetLayerId(), KString(channel->GetName()));
  }
}

// Children take precedence over the node's own curve, and a node with neither has no channels.
int KFCurveNodeChannelCount(const KFCurveNode& node) {
  return node.GetChildCount() > 0 ? node.GetChildCount() : (node.GetKFCurve() ? 1 : 0);
}

int KFCurveNodeChannelCurves(const KFCurveNode& node, KFCurve** curves, int capacity) {
  if (node.GetChildCount() == 0) {
    if (!node.GetKFCurve() || capacity < 1) return 0;
    curves[0] = node.GetKFCurve();
    return 1;
  }
  int n = 0;
  // Null curves are stored as well, so that the array index remains the channel number. Callers
  // must test each entry.
  for (int i = 0; i < node.GetChildCount() && n < capacity; ++i)
    curves[n++] = node.GetChildAt(i)->GetKFCurve();
  return n;
}

// A negative count means all of the node's channels. Callers in this code pass the same array as
// output and as one input, so the composition has to keep supporting that.
void KFCurveNodeCompose(const KFCurveNode& node, double* out, const double* a, const double* b, int count) {
  KFCurveComposeValues(node.GetLayerType(), out, a, b, count < 0 ? KFCurveNodeChannelCount(node) : count,
                       node.GetRotationOrder());
}

void KFCurveNodeInverse(const KFCurveNode& node, double* out, const double* a, int count) {
  KFCurveInverseValue(node.GetLayerType(), out, a, count < 0 ? KFCurveNodeChannelCount(node) : count,
                      node.GetRotationOrder());
}

// True when each key's interpolation shares a bit with mask. Once a key fails, the remaining ones
// are no longer tested, though they are still counted.
bool KFCurveNodeAllKeysInterpolation(const KFCurveNode& node, uint32_t mask, bool includeLayers) {
  int keys = 0;
  bool all = true;
  auto visit = [&](const KFCurveNode& n, auto& self) -> void {
    if (KFCurve* curve = n.GetKFCurve()) {
      for (int k = 0; k < curve->GetKeyCount() && all; ++k)
        all = (curve->GetKeyInterpolation(k) & mask) != 0;
      keys += curve->GetKeyCount();
    }
    for (int i = 0; i < n.GetChildCount(); ++i)
      self(*n.GetChildAt(i), self);
    if (includeLayers)
      for (const KFCurveNode* layer = n.GetNextLayer(); layer; layer = layer->GetNextLayer()) {
        // Layers are handled in place instead of through self, which would walk the rest of the
        // chain again from each of them.
        if (KFCurve* curve = layer->GetKFCurve()) {
          for (int k = 0; k < curve->GetKeyCount() && all; ++k)
            all = (curve->GetKeyInterpolation(k) & mask) != 0;
          keys += curve->GetKeyCount();
        }
        for (int i = 0; i < layer->GetChildCount(); ++i)
          self(*layer->GetChildAt(i), self);
      }
  };
  visit(node, visit);
  // A subtree without keys answers false, which keeps the merge from plotting steps when there are
  // none.
  return keys > 0 && all;
}

// Composes onto whatever values already holds, so the caller fills it first, normally with the
// neutral value. Each layer applies the arithmetic of its own type.
void KFCurveNodeEvaluateLayers(KFCurveNode& node, double* values, KTime time, const int* layerIds, int layerCount,
                               bool cached) {
  double layer[kMergeMaxChannels];
  int position = 0;
  for (KFCurveNode* n = &node; n; n = n->GetNextLayer()) {
    if (layerIds) {
      // One cursor runs over the ids while the chain advances, so both must ascend. With ids 2, 5
      // and layers 0, 2, 3, 5, layer 0 is skipped, 2 is composed, 3 moves the cursor to 5 and is
      // skipped, and 5 is composed.
      while (position < layerCount && layerIds[position] < n->GetLayerId())
        ++position;
      if (position >= layerCount) break;
      if (layerIds[position] != n->GetLayerId()) continue;
    }
    EvaluateLayerNode(node, *n, layer, time, cached);
    KFCurveNodeCompose(*n, values, values, layer, std::min(KFCurveNodeChannelCount(node), kMergeMaxChannels));
  }
}

// The layer whose id equals layerId goes into neither list. Entries are appended, so the lists
// should arrive empty.
void KFCurveNodeSplitLayers(KFCurveNode& node, const int* layerIds, int layerCount, int layerId,
                            KPtrArray<KFCurveNode*>& below, KPtrArray<KFCurveNode*>& above) {
  for (KFCurveNode* n = &node; n; n = n->GetNextLayer()) {
    if (!MergeListed(layerIds, layerCount, n->GetLayerId())) continue;
    if (n->GetLayerId() < layerId)
      below.Add(n);
    else if (n->GetLayerId() > layerId)
      above.Add(n);
  }
}

// Finds the value a layer must have so that lower, value and upper compose to target. That is
// inverse(lower), target, inverse(upper), in this order, because rotations do not commute. For
// sums with target 10, lower 3 and upper 2 it gives 5.
void KFCurveNodeSolveLayerValue(KFCurveNode& node, double* result, const double* target, KTime time,
                                const KPtrArray<KFCurveNode*>& below, const KPtrArray<KFCurveNode*>& above,
                                const double* previous) {
  const int channels = std::min(KFCurveNodeChannelCount(node), kMergeMaxChannels);
  double lower[kMergeMaxChannels], upper[kMergeMaxChannels], value[kMergeMaxChannels], inverse[kMergeMaxChannels];
  node.GetNeutralValue(lower);
  node.GetNeutralValue(upper);
  // Each layer is composed with its own type, whereas the inverses further down use the node's
  // type.
  for (int i = 0; i < below.GetCount(); ++i) {
    EvaluateLayerNode(node, *below[i], value, time, false);
    KFCurveNodeCompose(*below[i], lower, lower, value, channels);
  }
  for (int i = 0; i < above.GetCount(); ++i) {
    EvaluateLayerNode(node, *above[i], value, time, false);
    KFCurveNodeCompose(*above[i], upper, upper, value, channels);
  }
  for (int c = 0; c < channels && c < kMergeMaxChannels; ++c)
    result[c] = target[c];
  if (below.GetCount() > 0) {
    KFCurveNodeInverse(node, inverse, lower);
    KFCurveNodeCompose(node, result, inverse, result);
  }
  if (above.GetCount() > 0) {
    KFCurveNodeInverse(node, inverse, upper);
    KFCurveNodeCompose(node, result, result, inverse);
  }
  // Several Euler triples describe the same rotation; the one nearest the previous sample keeps
  // the curves continuous. The first sample has no previous value and is left as solved.
  if (node.GetLayerType() == 2 && previous && (node.GetRotationOrder() & ~1) != 12) {
    double closest[3];
    KFbxRotationOrder(node.GetRotationOrder()).ClosestEuler(closest, result, previous);
    for (int a = 0; a < 3; ++a)
      result[a] = closest[a];
  }
}

// The cursors keep their place between calls, so times must not go backwards. Covers the first
// four channels of each layer. Returns KTIME_INFINITE with no changed channels once all keys are
// used up.
KTime KFCurveNodeNextLayerKeyTime(KFCurveNodeKeyCursor* cursors, int cursorCount, KTime time,
                                  KPtrArray<int>& changedChannels) {
  KTime earliest = KTIME_INFINITE;
  for (int l = 0; l < cursorCount; ++l)
    for (int c = 0; c < 4; ++c) {
      KFCurve* curve = cursors[l].curves[c];
      int& index = cursors[l].index[c];
      if (!curve || index >= curve->GetKeyCount()) continue;
      // A cursor passes at most one key per call, so the result can still be at or before time;
      // the merge repeats the call until it is later.
      if (curve->GetKeyTime(index) <= time) ++index;
      if (index < curve->GetKeyCount() && curve->GetKeyTime(index) < earliest) earliest = curve->GetKeyTime(index);
    }
  changedChannels.Clear();
  if (earliest == KTIME_INFINITE) return earliest;
  // Needs a second pass, as the earliest time is known only after all cursors were seen. The break
  // lists a channel once even if several layers have a key there.
  for (int c = 0; c < 4; ++c)
    for (int l = 0; l < cursorCount; ++l) {
      KFCurve* curve = cursors[l].curves[c];
      const int index = cursors[l].index[c];
      if (curve && index < curve->GetKeyCount() && curve->GetKeyTime(index) == earliest) {
        changedChannels.Add(c);
        break;
      }
    }
  return earliest;
}

// Writes constant keys at the key times of all layers within [start, stop], each holding the
// composed value. Target needs its curves beforehand, since channels without one are skipped.
void KFCurveNodePlotSteps(KFCurveNode& target, KFCurveNode& source, KTime start, KTime stop) {
  KFCurve* out[kMergeMaxChannels];
  const int channels = KFCurveNodeChannelCurves(target, out, kMergeMaxChannels);
  std::vector<KFCurveNode*> layers;
  // The set sorts the times and drops duplicates, so a time keyed in several layers is plotted
  // once.
  std::set<int64_t> times;
  const int count = std::min(KFCurveNodeChannelCount(source), kMergeMaxChannels);
  for (KFCurveNode* n = &source; n; n = n->GetNextLayer()) {
    layers.push_back(n);
    KFCurve* curves[kMergeMaxChannels];
    MatchLayerCurves(source, *n, curves, count);
    for (int c = 0; c < count; ++c)
      for (int k = 0; curves[c] && k < curves[c]->GetKeyCount(); ++k)
        times.insert(curves[c]->GetKeyTime(k).Get());
  }
  auto composed = [&](KTime t, double* values) {
    source.GetNeutralValue(values);
    KFCurveNodeEvaluateLayers(source, values, t, nullptr, 0);
  };
  auto it = times.lower_bound(start.Get());
  while (it != times.end() && *it <= stop.Get()) {
    const KTime t(*it);
    int withKey = 0, holding = 0;
    for (KFCurveNode* layer : layers) {
      KFCurve* curves[kMergeMaxChannels];
      MatchLayerCurves(source, *layer, curves, count);
      bool has = false, holds = false;
      for (int c = 0; c < count; ++c) {
        if (!curves[c]) continue;
        int hint = 0;
        const double f = curves[c]->FindKeyFrom(t, hint);
        // A whole-number position means the curve has a key exactly at t.
        if (f < 0.0 || f != std::floor(f) || int(f) >= curves[c]->GetKeyCount()) continue;
        has = true;
        holds = holds || (curves[c]->GetKeyConstantMode(int(f)) & KFCURVE_CONSTANT_NEXT) != 0;
      }
      withKey += has ? 1 : 0;
      holding += has && holds ? 1 : 0;
    }
    double values[kMergeMaxChannels];
    composed(t, values);
    // With three layers, all keyed here and all set to KFCURVE_CONSTANT_NEXT, the merged key takes
    // that flag too. If only two of them hold that way, the case is mixed.
    const bool allHold = withKey == int(layers.size()) && holding == withKey;
    const bool mixed = !allHold && holding > 0;
    const bool partial = withKey < int(layers.size());
    for (int c = 0; c < channels; ++c) {
      if (!out[c]) continue;
      KFCurveKey key;
      key.Set(t, float(values[c]), KFCURVE_INTERPOLATION_CONSTANT, 0);
      if (allHold) key.mFlags |= KFCURVE_CONSTANT_NEXT;
      out[c]->AddKey(t, key);
    }
    // When layers disagree at t, one key cannot describe both the value at t and the one that
    // follows, so a second key is sampled a small step later.
    if (partial || mixed) {
      const KTime after = t + kMergeSmallStep;
      composed(after, values);
      for (int c = 0; c < channels; ++c) {
        if (!out[c]) continue;
        KFCurveKey key;
        key.Set(after, float(values[c]), KFCURVE_INTERPOLATION_CONSTANT, 0);
        out[c]->AddKey(after, key);
      }
    }
    // Resumes strictly after the small step, so keys closer than that are passed over and none can
    // fall on or before the second key.
    it = times.upper_bound((t + kMergeSmallStep).Get());
  }
}

// Slopes are finite differences per second against the reference: with a key value of 4, a
// reference of 3.9 one step earlier and a step of 0.1 s, the left slope is 1. The outer sides of
// the first and last key get 0.
void KFCurveFitKeyTangents(KFCurve* curve, int index, KFCurve* reference, KTime step, double tolerance) {
  if (!curve || !reference || step.Get() <= 0 || index < 0 || index >= curve->GetKeyCount()) return;
  const KTime t = curve->GetKeyTime(index);
  const double v = curve->GetKeyValue(index);
  const double seconds = step.GetSeconds();
  const double left = index > 0 ? (v - reference->Evaluate(t - step)) / seconds : 0.0;
  const double right = index < curve->GetKeyCount() - 1 ? (reference->Evaluate(t + step) - v) / seconds : 0.0;
  // Tangents already within tolerance on both sides keep their mode and slopes. Otherwise the
  // tangent is broken first, so that the two sides may differ.
  if (std::fabs(left - curve->GetKeyLeftSlope(index)) > tolerance ||
      std::fabs(right - curve->GetKeyRightSlope(index)) > tolerance) {
    curve->SetKeyTangentMode(index, KFCURVE_TANGEANT_BREAK);
    curve->SetKeyLeftSlope(index, float(left));
    curve->SetKeyRightSlope(index, float(right));
  }
}

// A node with its own curve is fitted by that curve and its children are not entered. Where child
// counts differ, the branch is left as it is.
void KFCurveNodeFitTangents(KFCurveNode& node, KFCurveNode& reference, KTime step, double tolerance) {
  if (KFCurve* curve = node.GetKFCurve()) {
    for (int k = 0; k < curve->GetKeyCount(); ++k)
      KFCurveFitKeyTangents(curve, k, reference.GetKFCurve(), step, tolerance);
    return;
  }
  if (node.GetChildCount() != reference.GetChildCount()) return;
  for (int i = 0; i < node.GetChildCount(); ++i)
    KFCurveNodeFitTangents(*node.GetChildAt(i), *reference.GetChildAt(i), step, tolerance);
}

// Returns the key's index, or a negative value if there is no curve or the key could not be added.
// Tangents are fitted only for fit equal to 1.
int KFCurveAddFittedKey(KTime time, double value, KFCurve* curve, KFCurve* reference, int fit, KTime step,
                        double tolerance) {
  if (!curve) return -1;
  KFCurveKey key;
  key.Set(time, float(value));
  const int index = curve->AddKey(time, key);
  if (index < 0) return index;
  curve->NotifyChange(0x2010, index);
  if (fit == 1) KFCurveFitKeyTangents(curve, index, reference, step, tolerance);
  return index;
}

// Tests the inner cuts of the interval and adds a key where the curve strays from the reference by
// more than tolerance, then refines the part before that key in the same way.
void KFCurveRefine(KTime start, KTime end, KFCurve* curve, KFCurve* reference, double tolerance, int subdivisions,
                   int fit, KTime step, double fitTolerance, bool keepChannelsTogether, KFCurve** others,
                   KFCurve** otherReferences, int otherCount) {
  if (!curve || !reference || !(end > start) || subdivisions <= 1) return;
  const int64_t part = (end - start).Get() / subdivisions;
  // Ends the recursion: each level divides the interval, and parts shorter than the small step are
  // not tested.
  if (part < kMergeSmallStep.Get()) return;
  // The last cut is end itself, because the integer division loses the remainder: 10 units in 3
  // parts give cuts at 3, 6 and 10.
  auto cut = [&](int k) { return k == subdivisions ? end : start + KTime(part * k); };
  for (int k = 1; k < subdivisions; ++k) {
    const KTime t = cut(k);
    const double wanted = reference->Evaluate(t);
    if (!(std::fabs(curve->Evaluate(t) - wanted) > tolerance)) continue;
    KFCurveAddFittedKey(t, wanted, curve, reference, fit, step, fitTolerance);
    // The other channels get a key at the same time with the value of their own reference, even if
    // they were within tolerance.
    if (keepChannelsTogether)
      for (int o = 0; o < otherCount; ++o)
        if (others[o] && otherReferences[o] && others[o] != curve)
          KFCurveAddFittedKey(t, otherReferences[o]->Evaluate(t), others[o], otherReferences[o], fit, step,
                              fitTolerance);
    KFCurveRefine(cut(k - 1), t, curve, reference, tolerance, subdivisions, fit, step, fitTolerance,
                  keepChannelsTogether, others, otherReferences, otherCount);
    // The part after a cut is normally left to the next cut, but the last inner cut has none
    // following, so the tail is refined here.
    if (k == subdivisions - 1)
      KFCurveRefine(t, cut(k + 1), curve, reference, tolerance, subdivisions, fit, step, fitTolerance,
                    keepChannelsTogether, others, otherReferences, otherCount);
  }
}

void KFCurveNodeRefine(KFCurveNode& node, KFCurveNode& reference, double tolerance, int subdivisions, int fit,
                       KTime step, double fitTolerance, bool keepChannelsTogether) {
  KFCurve* curves[kMergeMaxChannels];
  KFCurve* references[kMergeMaxChannels];
  const int channels = KFCurveNodeChannelCurves(node, curves, kMergeMaxChannels);
  // Curves are paired by channel number, so a different number of channels leaves the node
  // unrefined.
  if (channels != KFCurveNodeChannelCurves(reference, references, kMergeMaxChannels)) return;
  for (int c = 0; c < channels; ++c) {
    KFCurve* curve = curves[c];
    if (!curve || !references[c]) continue;
    // The times are copied first because refining inserts keys into the same curve and would shift
    // the indices. The copy is made per channel, so it includes keys added while earlier channels
    // were refined.
    std::vector<KTime> keyTimes;
    for (int k = 0; k < curve->GetKeyCount(); ++k)
      keyTimes.push_back(curve->GetKeyTime(k));
    for (size_t k = 1; k < keyTimes.size(); ++k)
      KFCurveRefine(keyTimes[k - 1], keyTimes[k], curve, references[c], tolerance, subdivisions, fit, step,
                    fitTolerance, keepChannelsTogether, curves, references, channels);
  }
}

// Samples the composed layers into temporary nodes first, then resets or removes source layers as
// flags ask, and last hands the curves to output and to the target layer. This order matters, as
// the sampling reads the very layers that are changed later.
bool KFCurveNodeMergeLayers(KFCurveNode& node, const int* layerIds, int layerCount, int targetId, int flags,
                            KTime start, KTime stop, KTime period, KFCurveNode* output, KFCurveNode* reference,
                            bool useTimeWarp, const KFCurveNodeMergeOptions* options) {
  // A period of zero or less would keep the sampling loop from advancing. These early exits leave
  // the node unchanged.
  if (period.Get() <= 0 || stop < start) return false;
  const int channels = KFCurveNodeChannelCount(node);
  if (channels == 0 || channels > kMergeMaxChannels) return false;
  const bool keyDriven = options && options->keyDriven;
  const KTime step = keyDriven ? options->step : kMergeSmallStep;

  KFCurveNode* dense = node.Clone(false, false, true, 0);
  if (!dense) return false;
  dense->CreateMissingCurves();
  KFCurveNode* kept = nullptr;
  KFCurveNode* result = dense;
  // Purely constant animation is plotted key by key instead of sampled. This needs the null id
  // list, because the plot composes all layers.
  if (keyDriven && !layerIds && KFCurveNodeAllKeysInterpolation(node, KFCURVE_INTERPOLATION_CONSTANT, !reference)) {
    KFCurveNodePlotSteps(*dense, node, start, stop);
  } else {
    if (keyDriven) {
      kept = node.Clone(false, false, true, 0);
      if (!kept) {
        KFCurveNode::Destroy(dense);
        return false;
      }
      kept->CreateMissingCurves();
    }
    // One cursor per layer in chain order, used only for key-driven merging to find the next layer
    // key.
    std::vector<KFCurveNodeKeyCursor> cursors;
    for (KFCurveNode* n = &node; keyDriven && n; n = n->GetNextLayer()) {
      KFCurveNodeKeyCursor cursor;
      KFCurve* curves[kMergeMaxChannels];
      MatchLayerCurves(node, *n, curves, channels);
      for (int c = 0; c < channels && c < 4; ++c)
        cursor.curves[c] = curves[c];
      cursors.push_back(cursor);
    }
    KPtrArray<KFCurveNode*> below, above;
    if (reference) KFCurveNodeSplitLayers(node, layerIds, layerCount, targetId, below, above);

    KFCurve* denseCurves[kMergeMaxChannels];
    KFCurve* keptCurves[kMergeMaxChannels];
    KFCurveNodeChannelCurves(*dense, denseCurves, kMergeMaxChannels);
    if (kept) KFCurveNodeChannelCurves(*kept, keptCurves, kMergeMaxChannels);

    // Layer key times still to visit with their neighbours; the first is
    // start itself, on every channel.
    std::set<int64_t> extra;
    KTime layerKey = start;
    KPtrArray<int> keyChannels;
    for (int c = 0; c < channels; ++c)
      keyChannels.Add(c);
    if (keyDriven) extra.insert(start.Get());

    double value[kMergeMaxChannels], previous[kMergeMaxChannels], target[kMergeMaxChannels];
    bool havePrevious = false;
    KTime scheduled = start;
    bool first = true;
    KTime last = start;
    // Runs until a sample lies beyond stop, so the span is fully covered: from 0 to 10 with a
    // period of 4, samples fall at 0, 4, 8 and 12.
    while (first || !(last > stop)) {
      KTime t = scheduled;
      // Keys are appended, so times must rise; extra times already reached are dropped. The first
      // pass is exempt, as start equals last there.
      while (!extra.empty() && !first && *extra.begin() <= last.Get())
        extra.erase(extra.begin());
      if (!extra.empty() && *extra.begin() < scheduled.Get()) {
        t = KTime(*extra.begin());
        extra.erase(extra.begin());
      } else {
        // A grid time also listed as an extra is erased, or it would be sampled twice.
        extra.erase(scheduled.Get());
        scheduled += period;
      }
      KTime at = t;
      // The warp changes only the time at which the layers are read; keys are still written at t.
      if (useTimeWarp && node.GetTimeWarp()) {
        double seconds = 0.0;
        int hint = 0;
        node.GetTimeWarp()->Evaluate(&seconds, t, &hint, false);
        at.SetSeconds(seconds);
      }
      if (reference) {
        double full[kMergeMaxChannels + 4];
        reference->Evaluate(full, at);
        for (int c = 0; c < channels; ++c)
          target[c] = full[c];
        // With a reference, the sample is not the composed result but the value the target layer
        // needs to reproduce the reference's pose.
        KFCurveNodeSolveLayerValue(node, value, target, at, below, above, havePrevious ? previous : nullptr);
      } else {
        node.GetNeutralValue(value);
        KFCurveNodeEvaluateLayers(node, value, at, layerIds, layerCount);
        // Keeps Euler angles running on from the last sample: after 170, a raw -170 becomes 190 if
        // the other angles stay the same.
        if (node.GetLayerType() == 2 && havePrevious) {
          double closest[3];
          KFbxRotationOrder(node.GetRotationOrder()).ClosestEuler(closest, value, previous);
          for (int a = 0; a < 3; ++a)
            value[a] = closest[a];
        }
      }
      for (int c = 0; c < channels; ++c) {
        previous[c] = value[c];
        if (denseCurves[c]) denseCurves[c]->AppendKey(t, float(value[c]));
      }
      havePrevious = true;
      // The sparse node gets a key only at layer key times, and only on channels that some layer
      // has keyed there. The first time, start, covers every channel.
      if (kept && t == layerKey) {
        for (int i = 0; i < keyChannels.GetCount(); ++i)
          if (KFCurve* curve = keptCurves[keyChannels[i]]) curve->AppendKey(t, float(value[keyChannels[i]]));
        do {
          layerKey = KFCurveNodeNextLayerKeyTime(cursors.data(), int(cursors.size()), layerKey, keyChannels);
        } while (layerKey != KTIME_INFINITE && !(layerKey > t));
        // The neighbours one step to each side give the dense curves real samples where the
        // tangent fit later takes its differences.
        if (layerKey != KTIME_INFINITE) {
          extra.insert((layerKey - step).Get());
          extra.insert(layerKey.Get());
          extra.insert((layerKey + step).Get());
        }
      }
      last = t;
      first = false;
    }
    if (kept) {
      // The dense curves serve as the reference for both steps. Tangents come first, because
      // refining judges the sparse curve by its shape between keys.
      if (options->fitTangents) KFCurveNodeFitTangents(*kept, *dense, step, options->tangentTolerance);
      if (options->refine)
        KFCurveNodeRefine(*kept, *dense, options->refineTolerance, options->subdivisions, options->fitNewKeys, step,
                          options->tangentTolerance);
      // With takeDenseResult the sparse node is still built, but the dense one is delivered.
      if (!options->takeDenseResult) result = kept;
    }
  }

  KFCurve* results[kMergeMaxChannels];
  KFCurveNodeChannelCurves(*result, results, kMergeMaxChannels);
  double neutral[kMergeMaxChannels];
  node.GetNeutralValue(neutral);

  if (flags & KFCURVENODE_MERGE_RESET) {
    for (KFCurveNode* n = &node; n; n = n->GetNextLayer()) {
      // Without an id list, layers are reset only if the result goes into a target layer, and that
      // layer itself is spared.
      const bool affected = layerIds ? MergeListed(layerIds, layerCount, n->GetLayerId())
                                     : (flags & (KFCURVENODE_MERGE_REPLACE_SPAN | KFCURVENODE_MERGE_REPLACE_CURVES)) &&
                                           n->GetLayerId() != targetId;
      if (!affected) continue;
      KFCurve* curves[kMergeMaxChannels];
      MatchLayerCurves(node, *n, curves, channels);
      for (int c = 0; c < channels; ++c)
        if (curves[c]) ResetCurveSpan(*curves[c], start, stop, neutral[c]);
    }
  } else if ((flags & KFCURVENODE_MERGE_REMOVE) && layerIds) {
    for (int i = 0; i < layerCount; ++i) {
      const int id = layerIds[i];
      // When only a span is replaced, the target's keys outside it are still needed, so the layer
      // is not removed.
      if ((flags & KFCURVENODE_MERGE_REPLACE_SPAN) && id == targetId) continue;
      // For id 0 the keys of the node's own channels are cleared, whereas other ids remove the
      // whole layer.
      if (id == 0) {
        KFCurve* curves[kMergeMaxChannels];
        const int count = KFCurveNodeChannelCurves(node, curves, kMergeMaxChannels);
        for (int c = 0; c < count; ++c)
          if (curves[c]) curves[c]->ClearKeys();
      } else {
        node.RemoveLayer(id, true);
      }
    }
  }
  const bool intoTarget = flags & (KFCURVENODE_MERGE_REPLACE_SPAN | KFCURVENODE_MERGE_REPLACE_CURVES);
  if (output) {
    // An output with too few channels receives nothing rather than part of the result.
    const int count = KFCurveNodeChannelCount(*output) < channels ? 0 : channels;
    if (output->GetChildCount() == 0 && count == 1) {
      // If the target layer also needs the curves, output gets duplicates. Otherwise it takes the
      // curves themselves, and they are detached from the temporary node so that destroying it
      // does not reach them.
      output->SetKFCurve(intoTarget ? results[0]->Duplicate() : result->GetKFCurve(), true);
      if (!intoTarget) result->SetKFCurve(nullptr);
    } else {
      for (int c = 0; c < count; ++c) {
        KFCurveNode* child = output->GetChildAt(c);
        KFCurveNode* from = result->GetChildAt(c);
        if (!child || !from || !from->GetKFCurve()) continue;
        child->SetKFCurve(intoTarget ? from->GetKFCurve()->Duplicate() : from->GetKFCurve(), true);
        if (!intoTarget) from->SetKFCurve(nullptr);
      }
    }
  }
  if (intoTarget) {
    // The target may have been taken out by the removal above, in which case it is created anew
    // here.
    KFCurveNode* layer = targetId == node.GetLayerId() ? &node : node.FindOrCreateLayer(targetId, true);
    if (layer) {
      KFCurveNode* holders[kMergeMaxChannels];
      KFCurveNodeMatchLayerChannels(node, *layer, holders, channels);
      KFCurveNodeChannelCurves(*result, results, kMergeMaxChannels);
      for (int c = 0; c < channels; ++c) {
        if (!results[c]) continue;
        KFCurveNode* holder = holders[c];
        if (!holder) {
          // A target layer without the channel receives it, shaped as the base's.
          KFCurveNode* shape = node.GetChildAt(c);
          // A base without children offers no shape to clone, so the channel is skipped.
          holder = shape ? shape->Clone(false, false, false, layer->GetLayerId()) : nullptr;
          if (!holder) continue;
          layer->AddChild(holder);
        }
        KFCurve* curve = holder->GetKFCurve();
        KFCurveNode* from = result->GetChildCount() > 0 ? result->GetChildAt(c) : result;
        // Takes precedence when both replace flags are set. The keys are copied into the holder's
        // curve, and the result keeps its own.
        if (flags & KFCURVENODE_MERGE_REPLACE_SPAN) {
          if (!curve) {
            holder->SetKFCurve(KFCurve::New());
            curve = holder->GetKFCurve();
          }
          if (curve) curve->ReplaceSpan(*results[c], start, stop, false, false);
        } else {
          if (curve) {
            // The new curve takes over color and tag before the old one is replaced.
            results[c]->SetColor(curve->GetColor());
            results[c]->SetTag(curve->GetTag());
          }
          // Detached first, so that the curve does not belong to both the temporary node and the
          // holder.
          from->SetKFCurve(nullptr);
          holder->SetKFCurve(results[c], true);
        }
      }
      layer->GetLayerOwner()->Invalidate(0, true);
    }
  }
  // Both temporary nodes go, including the one used as the result, which is why curves handed out
  // above had to be detached or duplicated.
  KFCurveNode::Destroy(dense);
  KFCurveNode::Destroy(kept);
  return true;
}
