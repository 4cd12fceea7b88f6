#pragma once
// Arithmetic that combines the values of animation layers by a layer's
// composition mode, and its inverse. A value is an array of doubles, one per
// channel: mode 0 and 1 additive, 2 rotation (Euler angles in degrees, X then
// Y then Z; three channels), 3 multiplicative, 4 quaternion (x, y, z, w; four
// channels). Other modes leave out untouched.

enum {
  KFCURVE_COMPOSE_ADDITIVE = 0,
  KFCURVE_COMPOSE_ADDITIVE_OVERRIDE = 1,
  KFCURVE_COMPOSE_ROTATION = 2,
  KFCURVE_COMPOSE_MULTIPLY = 3,
  KFCURVE_COMPOSE_QUATERNION = 4,
};

// out = a combined with b (b applied first for rotations: the matrix of a times
// the matrix of b, in the rotation order code of KFbxRotationOrder). out may
// alias a or b. count is the channel count of the additive and
// multiplicative modes.
void KFCurveComposeValues(int mode, double* out, const double* a, const double* b, int count, int rotationOrder = 0);
// The value whose combination with a gives the neutral value: negation,
// the transposed rotation, 1 / value (infinite for 0, no error), the conjugate.
void KFCurveInverseValue(int mode, double* out, const double* a, int count, int rotationOrder = 0);

// Euler angles (degrees) of the rotation turning the direction origin -> a
// onto origin -> b: (0, 0, 0) when the directions are parallel within 0.001,
// (180, 0, 0) when they are opposite within 0.001 (or either is empty).
void KFbxDirectionToEuler(double angles[3], const double origin[3], const double a[3], const double b[3]);
