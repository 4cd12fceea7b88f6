#pragma once
// Keys and clean-up passes shared by the skeletal motion readers.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/base/time/KTime.h"

#include <cstdint>

class KFCurve;

// Whether the three curves are present and hold no key: an import that keys
// each of them at every frame then leaves them keyed at the same times.
bool KMotionCurvesUnkeyed(KFbxAnimCurve* const three[3]);

// Adds (or replaces) the key at time: cubic, automatic tangent, slopes 0,
// weights 0.3333333.
void KMotionSetKey(KFbxAnimCurve* curve, KTime time, double value);

// The attributes that KeyAdd followed by KeySet with these arguments (slopes
// 0, no weighting, velocities 0) give a key, built once for keys added with
// KMotionAddKey.
KFCurveKey KMotionKeyRecord(uint32_t interpolation, float weight);
// Adds (or replaces) the key at time with record's attributes: the key KeyAdd
// and KeySet with the record's arguments give, in one pass over the curve.
void KMotionAddKey(KFbxAnimCurve* curve, const KFCurveKey& record, KTime time, float value);

// The kit's rotation filter setting (2 unroll, in rotationOrder when not
// negative, 1 gimbal killer) over three rotation curves. keysAligned: the
// caller keyed the three curves at the same times, the unroll need not compare
// them (KFCurveFilterUnroll::SetKeysAligned).
void KMotionFilterRotationCurves(KFCurve* turns[3], int rotationOrder = -1, bool keysAligned = false);

// Ends the key changes an import opened on the curves (missing curves are
// skipped) and, with filter, runs the kit's curve filters: the rotation filter
// setting (2 unroll, 1 gimbal killer) over the three rotation curves, then,
// when constant-key reduction is on, the reducer over them and over the three
// translation curves (when given). A group with a missing curve is not
// filtered. Each curve is filtered right after its changes end, while the
// keys that ending them read are still in the cache. keysAligned as for
// KMotionFilterRotationCurves, about the rotation curves.
void KMotionEndImportedCurves(KFbxAnimCurve* const translation[3], KFbxAnimCurve* const rotation[3], bool filter,
                              bool keysAligned = false);
