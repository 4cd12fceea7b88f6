#pragma once
// Transform limits of a node: one KFbxLimits record for each of translation,
// rotation and scaling. A record keeps its flags in one word (bit 0 active,
// bits 1-3 minimum active for x, y, z, bits 4-6 maximum active) with a minimum
// and a maximum vector. The properties of the node mirror these records
// (KFbxNode::UpdatePivotsAndLimitsFromProperties and the reverse).

#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxNode;

class KFbxLimits {
public:
    enum EBit : uint32_t { eActive = 0x1, eMinX = 0x2, eMinY = 0x4, eMinZ = 0x8, eMaxX = 0x10, eMaxY = 0x20,
                           eMaxZ = 0x40 };

    void SetActive(bool active) { SetBit(eActive, active); }
    bool GetActive() const { return (mFlags & eActive) != 0; }
    void SetMinActive(bool x, bool y, bool z) { SetAxisBits(eMinX, x, y, z); }
    void GetMinActive(bool& x, bool& y, bool& z) const { GetAxisBits(eMinX, x, y, z); }
    void SetMaxActive(bool x, bool y, bool z) { SetAxisBits(eMaxX, x, y, z); }
    void GetMaxActive(bool& x, bool& y, bool& z) const { GetAxisBits(eMaxX, x, y, z); }
    void SetMin(const KFbxVector4& minimum) { mMin = minimum; }
    const KFbxVector4& GetMin() const { return mMin; }
    void SetMax(const KFbxVector4& maximum) { mMax = maximum; }
    const KFbxVector4& GetMax() const { return mMax; }
    uint32_t GetFlags() const { return mFlags; }
    // The vector with each active bound applied (only when a bit of 0x7e is set).
    KFbxVector4 Apply(const KFbxVector4& vector) const;
    // Same flags and exactly equal x, y, z of both vectors.
    bool operator==(const KFbxLimits& other) const;

private:
    void SetBit(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
    // The x, y, z bits starting at bit `first`.
    void SetAxisBits(uint32_t first, bool x, bool y, bool z);
    void GetAxisBits(uint32_t first, bool& x, bool& y, bool& z) const;

    uint32_t mFlags = 0;
    KFbxVector4 mMin;
    KFbxVector4 mMax;
};

class KFbxNodeLimits {
public:
    explicit KFbxNodeLimits(KFbxNode* owner = nullptr) : mOwner(owner) {}
    // Copies the three records; the owner stays.
    KFbxNodeLimits& operator=(const KFbxNodeLimits& other);
    KFbxNodeLimits(const KFbxNodeLimits&) = delete;

    KFbxNode* GetOwner() const { return mOwner; }
    void SetOwner(KFbxNode* owner) { mOwner = owner; }
    KFbxLimits& GetTranslationLimits() { return mTranslation; }
    KFbxLimits& GetRotationLimits() { return mRotation; }
    KFbxLimits& GetScalingLimits() { return mScaling; }
    const KFbxLimits& GetTranslationLimits() const { return mTranslation; }
    const KFbxLimits& GetRotationLimits() const { return mRotation; }
    const KFbxLimits& GetScalingLimits() const { return mScaling; }
    void SetTranslationLimitActive(bool active) { mTranslation.SetActive(active); }
    bool GetTranslationLimitActive() const { return mTranslation.GetActive(); }
    void SetRotationLimitActive(bool active) { mRotation.SetActive(active); }
    bool GetRotationLimitActive() const { return mRotation.GetActive(); }
    void SetScalingLimitActive(bool active) { mScaling.SetActive(active); }
    bool GetScalingLimitActive() const { return mScaling.GetActive(); }

private:
    KFbxNode* mOwner;
    KFbxLimits mTranslation;
    KFbxLimits mRotation;
    KFbxLimits mScaling;
};
