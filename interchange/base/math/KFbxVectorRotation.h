#pragma once
// Vector helpers on arrays of doubles, matrix scaling, axis rotations and
// ray-sphere intersection. Matrices use the row-vector layout of KFbxMat44.h.

#include "interchange/base/math/KFbxMat44.h"

// out[i] = a[i] - b[i] for i < count.
void KFbxVectorSubtract(double* out, const double* a, const double* b, int count);
// Sum of squares of count values (0 for count 0).
double KFbxVectorSquaredLength(const double* values, int count);
// All 16 values times factor; out may be in.
void KFbxMatrixScale(KFbxMat44& out, const KFbxMat44& in, double factor);
// Right-handed rotation by angleDegrees about axis; the identity for a zero axis.
KFbxMat44& KFbxMatrixFromAxisAngle(KFbxMat44& out, double angleDegrees, const KFbxVector4& axis);
// The rotation taking direction q - p onto direction r - p.
KFbxMat44& KFbxMatrixFromVectors(KFbxMat44& out, const KFbxVector4& p, const KFbxVector4& q, const KFbxVector4& r);
// True when the ray's line meets the sphere; out = the near (nearFlag) or far
// intersection. out is untouched on a miss or a zero direction.
bool KFbxRaySphereIntersect(KFbxVector4& out, const KFbxVector4& centre, double radius, const KFbxVector4& origin,
                            const KFbxVector4& direction, bool nearFlag);
// Intersects the line with the sphere, reflecting a line that misses it back
// inside (a triangle wave of period 4 radius on its distance from the centre).
bool KFbxFoldLineIntoSphere(KFbxVector4& out, const KFbxVector4& centre, double radius, const KFbxVector4& origin,
                            const KFbxVector4& direction);
