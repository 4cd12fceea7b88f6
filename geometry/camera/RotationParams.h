// Rotation parametrisations selected by an order code: 0 rotation vector,
// 1 XYZ, 2 XZY, 3 YXZ, 4 YZX, 5 ZXY, 6 ZYX (Euler angles, named in the order
// they are applied to a vector; v' = R v). Parameters are always (angle about
// x, angle about y, angle about z) for the Euler orders, the vector for 0.
// Matrices are nine doubles in row order. Codes above 6 write nothing.
#pragma once

#include <cstdint>

namespace zp {
inline namespace geometry {

void RotationFromParams(std::uint32_t order, const double* params, double* r);
void ParamsFromRotation(std::uint32_t order, const double* r, double* params);
// d[3 e + k] = dR_e / dp_k, e = 3 i + j the element in row order.
void RotationDerivativesFromParams(std::uint32_t order, const double* params, double* d);

// XYZ: Rz(p2) Ry(p1) Rx(p0); the others as their names say.
void RotationFromEulerXYZ(double* r, const double* p0, const double* p1, const double* p2);
void RotationFromEulerXZY(double* r, const double* p0, const double* p1, const double* p2);
void RotationFromEulerYXZ(double* r, const double* p0, const double* p1, const double* p2);
void RotationFromEulerYZX(double* r, const double* p0, const double* p1, const double* p2);
void RotationFromEulerZXY(double* r, const double* p0, const double* p1, const double* p2);
void RotationFromEulerZYX(double* r, const double* p0, const double* p1, const double* p2);
// Same as RotationFromEulerZYX.
void EulerZYXRotation(double* r, const double* p0, const double* p1, const double* p2);

// Inverses; at gimbal lock (middle-angle cosine <= 1e-10) one outer angle is 0.
void EulerXYZFromRotation(const double* r, double* p0, double* p1, double* p2);
void EulerXZYFromRotation(const double* r, double* p0, double* p1, double* p2);
void EulerYXZFromRotation(const double* r, double* p0, double* p1, double* p2);
void EulerYZXFromRotation(const double* r, double* p0, double* p1, double* p2);
void EulerZXYFromRotation(const double* r, double* p0, double* p1, double* p2);
void EulerZYXFromRotation(const double* r, double* p0, double* p1, double* p2);
// Negated-angle readers (no gimbal branch).
void InverseEulerXYZFromRotation(const double* r, double* p0, double* p1, double* p2);
void InverseEulerZYXFromRotation(const double* r, double* p0, double* p1, double* p2);

void RotationDerivativesRotationVector(double p0, double p1, double p2, double* d);
void RotationDerivativesEulerXYZ(double p0, double p1, double p2, double* d);
void RotationDerivativesEulerXZY(double p0, double p1, double p2, double* d);
void RotationDerivativesEulerYXZ(double p0, double p1, double p2, double* d);
void RotationDerivativesEulerYZX(double p0, double p1, double p2, double* d);
void RotationDerivativesEulerZXY(double p0, double p1, double p2, double* d);
void RotationDerivativesEulerZYX(double p0, double p1, double p2, double* d);

}  // namespace geometry
}  // namespace zp
