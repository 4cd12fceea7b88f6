#pragma once
// The kit's double vectors and their comparisons.

#include <cstring>

class KFbxVector2 {
public:
    KFbxVector2(double x = 0.0, double y = 0.0) : mData{x, y} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
    // Every component exactly equal.
    static bool Equal(const KFbxVector2& a, const KFbxVector2& b);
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
    double At(int i) const { return mData[i]; }

    // Length of (x, y, z).
    double Length() const;
    // Divides x, y, z by the length in place (w unchanged); a zero-length
    // vector keeps x, y, z at 0.
    void Normalize();
    // x x' + y y' + z z'.
    double DotProduct(const KFbxVector4& other) const;
    // All four components multiplied.
    KFbxVector4 MultiplyScalar(double factor) const;
    // All four components subtracted in place.
    void SubtractAssign(const KFbxVector4& other);
    void InitZero() { SetZero(); }
    void SetZero() { mData[0] = mData[1] = mData[2] = mData[3] = 0.0; }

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
