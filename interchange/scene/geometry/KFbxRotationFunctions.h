#pragma once
// Rotation arithmetic of the scene code: matrices from node Euler vectors,
// the Euler-code conversions (axis triple, parity and repeated-axis form),
// the node rotation-order conversions built on them, and the quaternion
// operations of the evaluator's layer blending. Matrices are the kit's
// row-vector arrays (KFbxRotation.h): in a product A.B, A acts first.
// Quaternions are (x, y, z, w). Nothing allocates or reports errors.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/math/KFbxVector.h"

// The 4x4 identity, then the XYZ rotation of the vector's x, y, z (degrees).
void KFbxMatrixFromEuler(KFbxDouble44 matrix, const KFbxVector4& euler);
void KFbxMatrixFromEuler(KFbxAffineMat44& matrix, const KFbxVector4& euler);
void KFbxMatrixIdentity(KFbxDouble44 matrix);

// KFbxEulerCodeToMatrix with the vector's x, y, z.
void KFbxEulerVectorToMatrix(KFbxDouble44 matrix, const KFbxVector4& angles, int code);
void KFbxEulerCodeToQuaternion(double q[4], const double angles[3], int code);

// A node rotation's matrix for an order code and back: KFbxRotationOrder's
// EulerToMatrix and MatrixToEuler.
void KFbxOrderCodeToMatrix(KFbxDouble44 matrix, const double angles[3], int code);
void KFbxMatrixToOrderCode(double angles[3], const KFbxDouble44 matrix, int code);

// Scales the rotation angle of the unit quaternion q by t in place.
void KFbxQuaternionPower(double q[4], double t);
// From a (t = 0) to b (t = 1); out may be a or b.
void KFbxQuaternionSlerp(double out[4], const double a[4], const double b[4], double t);
// Rotation part of out = B . A^T (other entries of out untouched); out may be A or B.
void KFbxMatrixMultiplyTransposed3x3(KFbxDouble44 out, const KFbxDouble44 a, const KFbxDouble44 b);
// 3x3 of rotation and the vector's x, y, z as row 3; column 3 of out untouched.
void KFbxMatrixFromRotationAndTranslation(KFbxDouble44 out, const KFbxDouble44 rotation,
                                          const KFbxVector4& translation);
