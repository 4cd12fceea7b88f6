#pragma once
// What the axis and unit conversions of a scene (and the animation queries
// of the IO library) need of the libraries above this one: curve-node
// channels and curve keys (installed by the animation
// library) and the matrices of skin clusters (installed by the geometry
// library). Without them the conversions leave curves, respectively
// clusters, unchanged and report the missing hook once.

#include "interchange/base/math/KFbxMat44.h"

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxNode;
class KFbxObject;
class KFbxProperty;

struct KFbxConversionCurveHooks {
  int (*channelCount)(KFbxAnimCurveNode* node);
  double (*channelValue)(KFbxAnimCurveNode* node, int channel);
  void (*setChannelValue)(KFbxAnimCurveNode* node, int channel, double value);
  // The channel's first curve; null when it has none.
  KFbxAnimCurve* (*channelCurve)(KFbxAnimCurveNode* node, int channel);
  bool (*disconnectCurve)(KFbxAnimCurveNode* node, int channel, KFbxAnimCurve* curve);
  bool (*connectCurve)(KFbxAnimCurveNode* node, int channel, KFbxAnimCurve* curve);
  // Inside one key-modification bracket, every key's value (as a float) and
  // its tangents multiplied by factor; answers the key count (0: nothing done).
  int (*scaleKeys)(KFbxAnimCurve* curve, double factor);
  // The curve's default value multiplied by factor.
  void (*scaleDefault)(KFbxAnimCurve* curve, double factor);
  // The property's curve node in that layer object; null when none (never created).
  KFbxAnimCurveNode* (*layerCurveNode)(KFbxObject* layer, KFbxProperty& property);
  // -1 when the node has no channel of that name.
  int (*channelIndex)(KFbxAnimCurveNode* node, const char* channelName);
  int (*keyCount)(KFbxAnimCurve* curve);
  // The object as a curve node; null when it is not one.
  KFbxAnimCurveNode* (*asCurveNode)(KFbxObject* object);
};
// Copied; null removes them.
void KFbxSetConversionCurveHooks(const KFbxConversionCurveHooks* hooks);
// The installed hooks, or null (the missing hooks reported once).
const KFbxConversionCurveHooks* KFbxGetConversionCurveHooks();

// Replaces the transform, link and associate-model matrices M of every
// cluster of every skin of the node's geometry by after * M (M applied first).
using KFbxConversionClusterHook = void (*)(KFbxNode* node, const KFbxAffineMat44& after);
void KFbxSetConversionClusterHook(KFbxConversionClusterHook hook);
// Runs the hook; a node without geometry or skins is left alone.
void KFbxTransformClusters(KFbxNode* node, const KFbxAffineMat44& after);
