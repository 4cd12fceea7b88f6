#pragma once
// Keys and clean-up passes shared by the skeletal motion readers.

#include "interchange/base/time/KTime.h"

class KFbxAnimCurve;

// Adds (or replaces) the key at time: cubic, automatic tangent, slopes 0,
// weights 0.3333333.
void KMotionSetKey(KFbxAnimCurve* curve, KTime time, double value);

// The kit's curve filters after an import: the rotation filter setting
// (2 unroll, 1 gimbal killer) over the three rotation curves, then, when
// constant-key reduction is on, the reducer over the three translation curves
// (when given) and the rotation curves. Missing curves skip their group.
void KMotionFilterImportedCurves(KFbxAnimCurve* const translation[3], KFbxAnimCurve* const rotation[3]);
