#pragma once
// The seams of pivot baking: the key span of a property's curves in a layer
// (the node's animation interval hook) and the writer of a channel's keys,
// which the animation library installs; the geometry steps, which the
// geometry library installs.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/time/KTime.h"
#include "interchange/base/time/KTimeInterval.h"

#include <vector>

// Widens span by the keys of the property's curve nodes in the layer; false
// when none (or without the interval hook).
bool KFbxPropertyAnimationInterval(const KFbxProperty& property, KFbxObject* layer, KTimeInterval& span);

// Replaces the keys of channel (0-2) of the property's curve in the layer
// (made when missing) by linear keys at the times with the values.
using KFbxNodeKeysHook = void (*)(KFbxProperty& property, KFbxObject* layer, int channel,
                                  const std::vector<KTime>& times, const std::vector<double>& values);
void KFbxSetNodeKeysHook(KFbxNodeKeysHook hook);

// Runs the constant-key reducer over the three channel curves of the
// property's curve node in the layer (baking's constant-key option).
using KFbxNodeKeysReduceHook = void (*)(KFbxProperty& property, KFbxObject* layer);
void KFbxSetNodeKeysReduceHook(KFbxNodeKeysReduceHook hook);

// Gives the rotation property's curve node in the layer (not made when
// missing) the quaternion interpolation mode.
using KFbxNodeRotationModeHook = void (*)(KFbxProperty& rotation, KFbxObject* layer, int mode);
void KFbxSetNodeRotationModeHook(KFbxNodeRotationModeHook hook);

// Unrolls the three Euler curves of the rotation property's curve node in
// the layer (not made when missing): each key becomes the equivalent angles
// nearest the previous key's.
using KFbxNodeRotationUnrollHook = void (*)(KFbxProperty& rotation, KFbxObject* layer);
void KFbxSetNodeRotationUnrollHook(KFbxNodeRotationUnrollHook hook);

// Adds offset[c] to every key of channel c's curve of the property's curve
// node in the layer, or to the channel's value when it has no curve; nothing
// when the layer holds no curve node of the property.
using KFbxNodeKeysShiftHook = void (*)(KFbxProperty& property, KFbxObject* layer, const double offset[3]);
void KFbxSetNodeKeysShiftHook(KFbxNodeKeysShiftHook hook);

class KFbxNode;
class KFbxNodeAttribute;

struct KFbxPivotGeometryHooks {
  // Folding moved the node's frame by m (applied first, in the node's space):
  // the link matrix of every cluster linked to the node (unless its attribute
  // is a skeleton) and the transform of every cluster of the skins of its
  // geometry become X * m. Answers whether the node's geometry has a skin.
  bool (*foldClusters)(KFbxNode* node, const KFbxAffineMat44& m);
  // Baking changed the node's geometric transform: the geometry's pivot P
  // becomes change * P and the geometry applies it to its control points.
  void (*moveGeometry)(KFbxNodeAttribute* geometry, const KFbxAffineMat44& change);
  // Resetting a node's pivot set 0 or 1: the geometry's pivot becomes the
  // identity (its control points stay as they are).
  void (*resetPivot)(KFbxNodeAttribute* geometry);
};
// The hooks are copied; null removes them. Without them folding, baking and
// resetting leave clusters and geometries alone (reported once per use).
void KFbxSetPivotGeometryHooks(const KFbxPivotGeometryHooks* hooks);
