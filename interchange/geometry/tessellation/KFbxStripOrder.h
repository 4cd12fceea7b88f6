#pragma once
// Small free functions of the geometry code: the strip order that splits a
// polygon into triangles without looking at its shape, and conversions
// between rotation matrices and Euler angles (degrees) and between camera
// placements and matrices. Matrices are 16 doubles in row order, row
// vectors: rows 0-2 the rotated axes, row 3 the translation.

namespace KFbxTess {

// 3 x (n - 2) corner indices of a polygon of n >= 3 corners, alternating
// between the two ends of the corner list; answers the number written.
int StripTriangleOrder(int* out, int n);
// out[i] = in[i] / |in|; out unchanged when |in| is 0 (out may be in).
void NormalizeArray(double* out, const double* in, int n);
void EulerToMatrix(double out[16], double x, double y, double z);
void MatrixToEuler(double angles[3], const double m[16]);
// Rotation part b x a (3 x 3), translation 0, element 15 one.
void MultiplyRotations(double out[16], const double a[16], const double b[16]);
void CameraToMatrix(double out[16], const double position[3], const double interest[3], double roll,
                    const double up[3]);
void CameraFromMatrix(double interest[3], double& roll, double position[3], const double m[16]);
void FitRectangle(double width, double height, double x, double y, double targetWidth, double targetHeight, bool centre,
                  bool resize, bool keepRatio, bool fill, double& outX, double& outY, double& outWidth,
                  double& outHeight);

}  // namespace KFbxTess
