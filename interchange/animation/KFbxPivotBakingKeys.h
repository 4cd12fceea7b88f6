#pragma once
// Pivot baking's constant-key pass over the curves it wrote, the rotation
// curve node's interpolation mode and unrolling, and the shift of translation
// keys (the scene library's KFbxSetNodeKeysReduceHook,
// KFbxSetNodeRotationModeHook, KFbxSetNodeRotationUnrollHook and
// KFbxSetNodeKeysShiftHook); KFbxAnimationInitialize installs them.

class KFbxObject;
class KFbxProperty;

// Runs the constant-key reducer (default settings) over the X, Y and Z curves
// of the property's curve node in the layer; nothing for another object or
// for channels without curve.
void KFbxReducePivotBakingKeys(KFbxProperty& property, KFbxObject* layer);

// Sets the quaternion interpolation mode of the property's existing curve node
// in the layer.
void KFbxSetPivotBakingRotationMode(KFbxProperty& rotation, KFbxObject* layer, int mode);

// Unrolls the X, Y and Z curves of the rotation property's existing curve
// node in the layer with the unroll filter; nothing without such a node.
void KFbxUnrollPivotBakingRotation(KFbxProperty& rotation, KFbxObject* layer);

// Adds offset[c] to every key of the property's channel c curve in the layer,
// or to the channel value of a channel without curve.
void KFbxShiftPivotBakingKeys(KFbxProperty& property, KFbxObject* layer, const double offset[3]);
