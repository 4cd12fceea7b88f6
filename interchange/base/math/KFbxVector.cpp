#include "interchange/base/math/KFbxVector.h"

#include <cmath>

bool KFbxVector2::Equal(const KFbxVector2& a, const KFbxVector2& b)
{
    return a.mData[0] == b.mData[0] && a.mData[1] == b.mData[1];
}

bool KFbxVector3::Equal(const KFbxVector3& a, const KFbxVector3& b)
{
    return a.mData[0] == b.mData[0] && a.mData[1] == b.mData[1] && a.mData[2] == b.mData[2];
}

int KFbxVector3::Compare(const KFbxVector3& a, const KFbxVector3& b, double tolerance)
{
    if (tolerance == 0.0)
        return std::memcmp(a.mData, b.mData, sizeof(a.mData));
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.mData[i] - b.mData[i]) > tolerance)
            return 1;
    return 0;
}

double KFbxVector4::Length() const
{
    return std::sqrt(mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2]);
}

void KFbxVector4::Normalize() { KFbxNormalize3(mData, mData); }

double KFbxVector4::DotProduct(const KFbxVector4& other) const
{
    return mData[0] * other.mData[0] + mData[1] * other.mData[1] + mData[2] * other.mData[2];
}

KFbxVector4 KFbxVector4::MultiplyScalar(double factor) const
{
    return KFbxVector4(mData[0] * factor, mData[1] * factor, mData[2] * factor, mData[3] * factor);
}

void KFbxVector4::SubtractAssign(const KFbxVector4& other)
{
    for (int i = 0; i < 4; ++i)
        mData[i] -= other.mData[i];
}

bool KFbxVector4::Equal(const KFbxVector4& a, const KFbxVector4& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.mData[i] != b.mData[i])
            return false;
    return true;
}

void KFbxNormalize3(double out[3], const double vector[3])
{
    double length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    if (length == 0.0) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    out[0] = vector[0] / length;
    out[1] = vector[1] / length;
    out[2] = vector[2] / length;
}
