#pragma once
// Vector operations of the scene layer on the base KFbxVector4 (x, y, z, w).
// Euler angles are degrees in x, y, z; "xyz" operations ignore w.

#include "interchange/base/math/KFbxVector.h"

// (x, y, z, 1.0) from three doubles.
KFbxVector4 KFbxVector4InitXYZ(const double xyz[3]);
// x, y and z each within 1e-6 (w ignored): the kit's vector comparison.
bool KFbxVector4Equal(const KFbxVector4& a, const KFbxVector4& b);
// Cross product of the xyz parts, w 1.0.
KFbxVector4 KFbxVector4CrossProduct(const KFbxVector4& a, const KFbxVector4& b);
double KFbxVector4SquareLength(const KFbxVector4& v);
// Length of the xyz difference.
double KFbxVector4Distance(const KFbxVector4& a, const KFbxVector4& b);
// x, y or z that is NaN or beyond the largest double becomes 0 (w untouched).
void KFbxVector4FixIncorrectValue(KFbxVector4& v);
// x, y, z := Euler angles of the quaternion (x, y, z, w); w untouched.
void KFbxVector4SetFromQuaternion(KFbxVector4& v, const KFbxVector4& quaternion);
// Euler angles of the rotation turning the direction a->b onto a->c: (0, 0, 0)
// for the same direction, (180, 0, 0) for opposite ones (tolerance 0.001).
// Writes out's x, y, z; always true.
bool KFbxAlignmentEuler(const KFbxVector4& a, const KFbxVector4& b, const KFbxVector4& c, KFbxVector4& out);
