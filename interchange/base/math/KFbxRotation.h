#pragma once
// Rotation conversions on 4x4 double matrices in the kit's row-vector layout:
// rows 0 to 2 are the images of the X, Y and Z axes, row 3 the translation, and
// a point p maps to p x M. Euler angles are in degrees, X applied first, then Y,
// then Z. Quaternions are (x, y, z, w). Conversions to a matrix write only the
// upper-left 3x3 unless said otherwise.

using KFbxDouble44 = double[4][4];

void KFbxEulerToMatrix(KFbxDouble44 matrix, double x, double y, double z);
// Identity, then KFbxEulerToMatrix.
void KFbxMakeRotationMatrix(KFbxDouble44 matrix, const double angles[3]);
// Angles of the rotation held in the 3x3 (which must carry no scaling).
void KFbxMatrixToEuler(double angles[3], const KFbxDouble44 matrix);
// As KFbxMatrixToEuler after dividing each row by its length, the lengths taken
// negative when the 3x3 determinant is negative.
void KFbxMatrixToEulerNoScale(double angles[3], const KFbxDouble44 matrix);
// Scales by 2 / |q|^2 (nothing for the zero quaternion).
void KFbxQuaternionToMatrix(KFbxDouble44 matrix, const double q[4]);
// Trace method; the largest diagonal element decides when the trace is not positive.
void KFbxMatrixToQuaternion(double q[4], const KFbxDouble44 matrix);
// result = a . b (Hamilton product); result may be a or b.
void KFbxQuaternionMultiply(double result[4], const double a[4], const double b[4]);
// Quaternion of Euler angles (the rotation KFbxEulerToMatrix builds).
void KFbxEulerToQuaternion(double q[4], const double angles[3]);

// result = b . a (rows of b times columns of a), all 16; result may alias a or b.
void KFbxMatrixProduct(KFbxDouble44 result, const KFbxDouble44 a, const KFbxDouble44 b);
// result may be source.
void KFbxMatrixTranspose(KFbxDouble44 result, const KFbxDouble44 source);
// out_i = p.x m0i + p.y m1i + p.z m2i + m3i for i = 0, 1, 2.
void KFbxMatrixTransformPoint(double out[3], const KFbxDouble44 matrix, const double p[3]);
void KFbxMatrixCopy(KFbxDouble44 target, const KFbxDouble44 source);
// a x b of the upper-left 3x3 parts; result may alias; other entries untouched.
void KFbxMatrixMultiply3x3(KFbxDouble44 result, const KFbxDouble44 a, const KFbxDouble44 b);
double KFbxDeterminant3x3(const KFbxDouble44 matrix);
void KFbxMatrixSetIdentity(KFbxDouble44 matrix);

// Euler codes 0-11: axis triples (0 1 2), (0 2 1), (1 2 0), (1 0 2), (2 0 1),
// (2 1 0) for code / 2; bit 0 the repeated-axis form, bit 1 odd parity (the
// angles negated on the way in and out). Codes of 12 and above use the first
// triple with their low bits. Angles in degrees; only the 3x3 is written.
void KFbxEulerCodeToMatrix(KFbxDouble44 matrix, double a1, double a2, double a3, int code);
void KFbxMatrixToEulerCode(double angles[3], const KFbxDouble44 matrix, int code);
// out = q / |q| (the zero quaternion stays zero).
void KFbxQuaternionNormalize(double out[4], const double q[4]);
// The image of the Y axis under q.
void KFbxQuaternionRotateYAxis(double out[3], const double q[4]);
// Euler angles <-> matrix for a node rotation-order code (twice the node's
// rotation order): 0 the plain XYZ conversion, 12 "Spheric XYZ", other codes
// the Euler code of KFbxEulerCodeToMatrix with the angles taken in the code's
// axis order (odd codes the repeated-axis form). MatrixToEuler gives the x, y,
// z angles back; for code 12 a first entry of -1 or less answers (180, 180, 180).
class KFbxRotationOrder {
public:
  explicit KFbxRotationOrder(int code = 0) : mCode(code) {}
  int GetCode() const { return mCode; }
  void EulerToMatrix(KFbxDouble44 matrix, const double angles[3]) const;
  void MatrixToEuler(double angles[3], const KFbxDouble44 matrix) const;
  // out = the triple equivalent to angles nearest reference: each angle moved
  // by turns to within 180 of the reference, or the flipped form (first axis
  // + 180, 180 - second, third + 180) when nearer (answers true); with the
  // second angle at 90 or 270 the first and third share their deviation.
  // Code 12 copies the angles and answers false.
  bool ClosestEuler(double out[3], const double angles[3], const double reference[3]) const;

private:
  int mCode;
};
