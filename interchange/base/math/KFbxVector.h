#pragma once
// The kit's double vectors and their comparisons.

#include <cstring>

// Two doubles: texture coordinates and two-value properties. No range checks
// on component indices (0 or 1).
class KFbxVector2 {
public:
  KFbxVector2(double x = 0.0, double y = 0.0) : mData{x, y} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
  // Every component exactly equal.
  static bool Equal(const KFbxVector2& a, const KFbxVector2& b);

  // The constructors' forms as members: zero, and the two values given.
  void InitZero() { mData[0] = mData[1] = 0.0; }
  void InitFromArray(const double values[2]) { Set(values[0], values[1]); }
  KFbxVector2& Set(double x, double y) {
    mData[0] = x;
    mData[1] = y;
    return *this;
  }
  KFbxVector2& Assign(const KFbxVector2& other) { return Set(other.mData[0], other.mData[1]); }
  double* At(int i) { return &mData[i]; }
  const double* At(int i) const { return &mData[i]; }
  double GetAt(int i) const { return mData[i]; }
  void SetAt(int i, double value) { mData[i] = value; }
  double* GetData() { return mData; }
  const double* GetData() const { return mData; }

  KFbxVector2& operator+=(double v) { return Set(mData[0] + v, mData[1] + v); }
  KFbxVector2& operator-=(double v) { return Set(mData[0] - v, mData[1] - v); }
  KFbxVector2& operator*=(double v) { return Set(mData[0] * v, mData[1] * v); }
  KFbxVector2& operator/=(double v) { return Set(mData[0] / v, mData[1] / v); }
  KFbxVector2& operator+=(const KFbxVector2& o) { return Set(mData[0] + o.mData[0], mData[1] + o.mData[1]); }
  KFbxVector2& operator-=(const KFbxVector2& o) { return Set(mData[0] - o.mData[0], mData[1] - o.mData[1]); }
  KFbxVector2& operator*=(const KFbxVector2& o) { return Set(mData[0] * o.mData[0], mData[1] * o.mData[1]); }
  KFbxVector2& operator/=(const KFbxVector2& o) { return Set(mData[0] / o.mData[0], mData[1] / o.mData[1]); }
  KFbxVector2 operator+(double v) const { return KFbxVector2(*this) += v; }
  KFbxVector2 operator-(double v) const { return KFbxVector2(*this) -= v; }
  KFbxVector2 operator*(double v) const { return KFbxVector2(*this) *= v; }
  KFbxVector2 operator/(double v) const { return KFbxVector2(*this) /= v; }
  KFbxVector2 operator+(const KFbxVector2& o) const { return KFbxVector2(*this) += o; }
  KFbxVector2 operator-(const KFbxVector2& o) const { return KFbxVector2(*this) -= o; }
  KFbxVector2 operator*(const KFbxVector2& o) const { return KFbxVector2(*this) *= o; }
  KFbxVector2 operator/(const KFbxVector2& o) const { return KFbxVector2(*this) /= o; }
  KFbxVector2 operator-() const { return KFbxVector2(-mData[0], -mData[1]); }
  bool operator==(const KFbxVector2& o) const { return Equal(*this, o); }
  bool operator!=(const KFbxVector2& o) const { return !Equal(*this, o); }

  double Dot(const KFbxVector2& o) const { return mData[0] * o.mData[0] + mData[1] * o.mData[1]; }
  double SquareLength() const { return Dot(*this); }
  double Length() const;
  double Distance(const KFbxVector2& o) const { return (*this - o).Length(); }
  // Divides by the length, without a test for zero.
  void Normalize() { *this /= Length(); }
  // NaN or beyond the largest double: 0.
  void ZeroInvalidComponents();

  double mData[2];
};

class KFbxVector3 {
public:
  KFbxVector3(double x = 0.0, double y = 0.0, double z = 0.0) : mData{x, y, z} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
  static bool Equal(const KFbxVector3& a, const KFbxVector3& b);
  // Tolerance not 0: 1 when any component differs by more than it, else 0.
  // Tolerance 0: byte-wise three-way comparison of the 24 bytes.
  static int Compare(const KFbxVector3& a, const KFbxVector3& b, double tolerance);
  double mData[3];
};

class KFbxVector4 {
public:
  KFbxVector4(double x = 0.0, double y = 0.0, double z = 0.0, double w = 0.0) : mData{x, y, z, w} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }

  // Stores the four values as given.
  void Set(double x, double y, double z, double w);
  KFbxVector4& Assign(const KFbxVector4& other);
  // A heap copy from the kit's allocator (free with KFbxDelete); null when
  // the allocation fails.
  KFbxVector4* NewCopy() const;
  // x, y, z from three doubles, w 1.0.
  KFbxVector4& AssignXYZ(const double xyz[3]);
  // Component i, 0 to 3 (no range test).
  double* At(int i) { return &mData[i]; }
  const double* At(int i) const { return &mData[i]; }
  const double* ConstAt(int i) const { return &mData[i]; }
  double GetAt(int i) const { return mData[i]; }
  // Stores the value at component i and answers i.
  int SetAt(int i, double value);
  double* Buffer() { return mData; }
  const double* Buffer() const { return mData; }

  // Every component with the scalar, in place.
  KFbxVector4& AddScalarAssign(double value);
  KFbxVector4& SubtractScalarAssign(double value);
  KFbxVector4& MultiplyScalarAssign(double value);
  KFbxVector4& DivideScalarAssign(double value);
  // Component-wise with the other vector, all four, in place.
  KFbxVector4& AddAssign(const KFbxVector4& other);
  KFbxVector4& SubtractAssign(const KFbxVector4& other);
  KFbxVector4& MultiplyAssign(const KFbxVector4& other);
  KFbxVector4& DivideAssign(const KFbxVector4& other);
  // New vectors, all four components.
  KFbxVector4 AddScalar(double value) const;
  KFbxVector4 SubtractScalar(double value) const;
  KFbxVector4 MultiplyScalar(double value) const;
  KFbxVector4 DivideScalar(double value) const;
  KFbxVector4 Negate() const;
  KFbxVector4 Add(const KFbxVector4& other) const;
  KFbxVector4 Subtract(const KFbxVector4& other) const;
  KFbxVector4 Multiply(const KFbxVector4& other) const;
  KFbxVector4 Divide(const KFbxVector4& other) const;

  // x x' + y y' + z z'.
  double DotProduct(const KFbxVector4& other) const;
  // Cross product of the x, y, z parts, w 1.0.
  KFbxVector4 CrossProduct(const KFbxVector4& other) const;
  // Length of (x, y, z).
  double Length() const;
  double SquareLength() const;
  // Length of the x, y, z difference.
  double Distance(const KFbxVector4& other) const;
  // Divides x, y, z by the length in place (w unchanged); a zero-length
  // vector keeps x, y, z at 0.
  void Normalize();
  // x, y, z each within 1e-6 of the other's (w ignored); the static Equal
  // below compares all four components exactly.
  bool Equal(const KFbxVector4& other) const;
  bool NotEqual(const KFbxVector4& other) const { return !Equal(other); }
  // x, y or z that is NaN or beyond the largest double becomes 0 (w untouched).
  void FixIncorrectValue();
  // x, y, z := Euler angles in degrees of the quaternion (x, y, z, w); w untouched.
  void SetFromQuaternion(KFbxVector4 quaternion);

  // The constructors' forms as members: zero, a copy, four values, and
  // x, y, z from three doubles with w 1.0.
  void InitZero() { SetZero(); }
  void InitCopy(const KFbxVector4& other) { Assign(other); }
  void InitXYZW(double x, double y, double z, double w) { Set(x, y, z, w); }
  void InitXYZ(const double xyz[3]) { AssignXYZ(xyz); }
  void SetZero() { mData[0] = mData[1] = mData[2] = mData[3] = 0.0; }

  // Every component exactly equal.
  static bool Equal(const KFbxVector4& a, const KFbxVector4& b);
  // True when any component differs.
  static bool Differ(const KFbxVector4& a, const KFbxVector4& b) { return !Equal(a, b); }
  bool operator==(const KFbxVector4& other) const { return Equal(*this, other); }
  bool operator!=(const KFbxVector4& other) const { return !Equal(*this, other); }

  double mData[4];
};

// The x, y, z part scaled to length 1, all zero when its length is 0.
void KFbxNormalize3(double out[3], const double vector[3]);
// Length of the x, y, z part.
inline double KFbxLength3(const KFbxVector4& vector) { return vector.Length(); }
