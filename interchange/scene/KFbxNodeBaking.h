#pragma once
// The seams of pivot baking: the key span of a property's curves in a layer
// (the node's animation interval hook) and the writer of a channel's keys,
// which the animation library installs.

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
