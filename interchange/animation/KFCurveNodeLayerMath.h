#pragma once
// Layer arithmetic on curve nodes and the layer merge: composing and
// inverting layer values by a node's layer type, evaluating chosen layers,
// solving the value one layer must hold, and folding layers into one by
// sampling (optionally only at layer key times, with fitted tangents and
// refinement).
//
// Channels: a node's channel curves are its own curve when it has no
// children, else its children's curves (one per child; the merge handles
// children that are leaves). Values are doubles, one per channel. A layer's
// channels meet the base node's by name (the k-th child of a name meets the
// base's k-th child of that name); a channel a layer lacks counts as the
// identity of the layer's type, and a layer channel the base lacks takes no
// part in the layer arithmetic or the merge.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>
#include <utility>
#include <vector>

// out = a combined with b by the node's layer type (Euler angles in its
// rotation order). count: channels combined, -1 for the node's channel count.
void KFCurveNodeCompose(const KFCurveNode& node, double* out, const double* a, const double* b, int count = -1);
void KFCurveNodeInverse(const KFCurveNode& node, double* out, const double* a, int count = -1);
int KFCurveNodeChannelCount(const KFCurveNode& node);
// The channel curves (null entries for children without a curve).
int KFCurveNodeChannelCurves(const KFCurveNode& node, KFCurve** curves, int capacity);
// The node of layer holding each of base's first count channels, null where
// the layer lacks it: a node without children holds its own curve; children
// pair by name, the k-th child of a name with base's k-th child of that name.
// Layer channels holding a curve that base lacks go to unmatched when given.
void KFCurveNodeMatchLayerChannels(const KFCurveNode& base, KFCurveNode& layer, KFCurveNode** holders, int count,
                                   std::vector<KFCurveNode*>* unmatched = nullptr);
// The value of a channel that leaves a value unchanged under a layer type.
double KFCurveNodeLayerIdentity(int layerType, int channel);
// Layer alone at time as base's first count channels (at most 16): the curve
// of each matched channel, the identity of the layer's type where the layer
// lacks the channel or holds it without a curve.
void KFCurveNodeEvaluateLayerChannels(const KFCurveNode& base, KFCurveNode& layer, double* out, int count, KTime time,
                                      bool cached);
// The channels holding a curve that the node's later layers (the listed ids;
// all when null) have and the node lacks, as (layer id, channel name).
void KFCurveNodeUnmatchedLayerChannels(KFCurveNode& node, const int* layerIds, int layerCount,
                                       std::vector<std::pair<int, KString>>& unmatched);

// True when the tree (and with includeLayers every later layer) has keys and
// every key's interpolation bits meet mask.
bool KFCurveNodeAllKeysInterpolation(const KFCurveNode& node, uint32_t mask, bool includeLayers);

// Combines into values (which the caller starts, usually at the neutral
// value) each layer of the chain whose id is listed (ids increasing; null:
// every layer), each evaluated alone at time, by that layer's type.
void KFCurveNodeEvaluateLayers(KFCurveNode& node, double* values, KTime time, const int* layerIds, int layerCount,
                               bool cached = false);
// Layer nodes of the chain with id below / above layerId (only listed ids
// when a list is given), in chain order.
void KFCurveNodeSplitLayers(KFCurveNode& node, const int* layerIds, int layerCount, int layerId,
                            KPtrArray<KFCurveNode*>& below, KPtrArray<KFCurveNode*>& above);
// result: the value a layer between below and above must hold so that they
// compose to target; rotations are moved nearest previous (may be null).
void KFCurveNodeSolveLayerValue(KFCurveNode& node, double* result, const double* target, KTime time,
                                const KPtrArray<KFCurveNode*>& below, const KPtrArray<KFCurveNode*>& above,
                                const double* previous);

struct KFCurveNodeMergeOptions {
  bool keyDriven = false;
  bool fitTangents = true;
  double tangentTolerance = 1.0;
  KTime step = KTime(46186158000LL / 120);
  int32_t refine = 1;
  double refineTolerance = 0.25;
  int32_t fitNewKeys = 1;
  int32_t subdivisions = 2;
  bool reserved = true;
  bool takeDenseResult = false;
};

struct KFCurveNodeMergeSettings {
  KTime start = KTime(KTime::kMinusInfinite + 1);
  KTime stop = KTIME_INFINITE;
  KTime period = KTime(46186158000LL / 30);
  KFCurveNodeMergeOptions options;
};

enum : int {
  KFCURVENODE_MERGE_REMOVE = 0x02,
  KFCURVENODE_MERGE_RESET = 0x04,
  KFCURVENODE_MERGE_REPLACE_SPAN = 0x08,
  KFCURVENODE_MERGE_REPLACE_CURVES = 0x10,
};

// Samples the composed value of the listed layers (all when null) every
// period from start to the first sample after stop and writes it by the flag
// bits into layer targetId (created when missing) and/or output. With a
// reference node the result is what the target layer needs so that the
// layers compose to the reference's value. False (nothing changed) for a
// period of zero or less, an empty span, or a node without channel curves.
bool KFCurveNodeMergeLayers(KFCurveNode& node, const int* layerIds, int layerCount, int targetId, int flags,
                            KTime start, KTime stop, KTime period, KFCurveNode* output = nullptr,
                            KFCurveNode* reference = nullptr, bool useTimeWarp = true,
                            const KFCurveNodeMergeOptions* options = nullptr);

// Key cursors over up to four channel curves of one layer.
struct KFCurveNodeKeyCursor {
  KFCurve* curves[4] = {nullptr, nullptr, nullptr, nullptr};
  int index[4] = {0, 0, 0, 0};
};
// Moves every cursor whose key is at or before time one key on; the earliest
// key time under the cursors (largest time when none) with the channels that
// have a key there.
KTime KFCurveNodeNextLayerKeyTime(KFCurveNodeKeyCursor* cursors, int cursorCount, KTime time,
                                  KPtrArray<int>& changedChannels);
// Constant keys on target's channels at the layers' key times in [start, stop].
void KFCurveNodePlotSteps(KFCurveNode& target, KFCurveNode& source, KTime start, KTime stop);

void KFCurveFitKeyTangents(KFCurve* curve, int index, KFCurve* reference, KTime step, double tolerance);
void KFCurveNodeFitTangents(KFCurveNode& node, KFCurveNode& reference, KTime step, double tolerance);
int KFCurveAddFittedKey(KTime time, double value, KFCurve* curve, KFCurve* reference, int fit, KTime step,
                        double tolerance);
void KFCurveRefine(KTime start, KTime end, KFCurve* curve, KFCurve* reference, double tolerance, int subdivisions,
                   int fit, KTime step, double fitTolerance, bool keepChannelsTogether, KFCurve** others,
                   KFCurve** otherReferences, int otherCount);
void KFCurveNodeRefine(KFCurveNode& node, KFCurveNode& reference, double tolerance, int subdivisions, int fit,
                       KTime step, double fitTolerance, bool keepChannelsTogether = true);
