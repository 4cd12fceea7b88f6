#pragma once
// Key objects: one packed key record behind a small polymorphic interface, made,
// copied and destroyed by the animation code only through the process-wide key
// hooks, so it never names the object's class. The hooks start out as the
// default functions below; a setter replaces one (null restores the default).

#include "interchange/base/animation/KFCurveKey.h"

class KFbxKeyInterface {
public:
  virtual ~KFbxKeyInterface() = default;
  virtual void CopyFrom(const KFbxKeyInterface& other) = 0;
  // Cubic key with tangent mode 0x100, no tangent data, weights 1/3, no velocity.
  virtual void Set(KTime time, float value) = 0;
  virtual void SetTCB(KTime time, float value, float tension, float continuity, float bias) = 0;
  virtual float GetValue() const = 0;
  virtual void SetValue(float value) = 0;
  virtual uint32_t GetInterpolation() const = 0;
  virtual void SetInterpolation(uint32_t interpolation) = 0;
  // Bits 0x7F00 with allBits, else 0x0F00.
  virtual uint32_t GetTangentMode(bool allBits = false) const = 0;
  virtual void SetTangentMode(uint32_t mode) = 0;
  virtual uint32_t GetTangentWeightMode() const = 0;
  virtual void SetTangentWeightMode(uint32_t mode, uint32_t mask = KFCURVE_WEIGHTED_ALL) = 0;
  virtual uint32_t GetTangentVelocityMode() const = 0;
  virtual void SetTangentVelocityMode(uint32_t mode, uint32_t mask = KFCURVE_VELOCITY_ALL) = 0;
  virtual uint32_t GetConstantMode() const = 0;
  virtual void SetConstantMode(uint32_t mode) = 0;
  // Index 0..5 (see KFCurveKey::GetDataFloat).
  virtual float GetDataFloat(int index) const = 0;
  virtual void SetDataFloat(int index, float value) = 0;
  virtual void SetTangentVisibility(uint32_t bits) = 0;
  virtual uint32_t GetTangentVisibility() const = 0;
  virtual void SetTangentBit(bool on) = 0;
  virtual bool GetTangentBit() const = 0;
  virtual KTime GetTime() const = 0;
  virtual void SetTime(KTime time) = 0;
};

class KFbxPackedKey final : public KFbxKeyInterface {
public:
  KFbxPackedKey() = default;

  // Sets the time through SetTime, then copies the other key's whole record
  // (when it is a packed key).
  void CopyFrom(const KFbxKeyInterface& other) override;
  void Set(KTime time, float value) override;
  void SetTCB(KTime time, float value, float tension, float continuity, float bias) override;
  float GetValue() const override { return mRecord.mValue; }
  void SetValue(float value) override { mRecord.mValue = value; }
  uint32_t GetInterpolation() const override { return mRecord.GetInterpolation(); }
  void SetInterpolation(uint32_t interpolation) override { mRecord.SetInterpolation(interpolation); }
  uint32_t GetTangentMode(bool allBits = false) const override { return mRecord.GetTangentMode(allBits); }
  // Stores bits 0x7F00 of mode as given (no time-independence bit added).
  void SetTangentMode(uint32_t mode) override { Replace(KFCURVE_TANGEANT_ALL, mode); }
  uint32_t GetTangentWeightMode() const override { return mRecord.mFlags & KFCURVE_WEIGHTED_ALL; }
  void SetTangentWeightMode(uint32_t mode, uint32_t mask = KFCURVE_WEIGHTED_ALL) override {
    Replace(mask & KFCURVE_WEIGHTED_ALL, mode);
  }
  uint32_t GetTangentVelocityMode() const override { return mRecord.mFlags & KFCURVE_VELOCITY_ALL; }
  void SetTangentVelocityMode(uint32_t mode, uint32_t mask = KFCURVE_VELOCITY_ALL) override {
    Replace(mask & KFCURVE_VELOCITY_ALL, mode);
  }
  uint32_t GetConstantMode() const override { return mRecord.mFlags & KFCURVE_CONSTANT_ALL; }
  void SetConstantMode(uint32_t mode) override { Replace(KFCURVE_CONSTANT_ALL, mode); }
  float GetDataFloat(int index) const override { return mRecord.GetDataFloat(index); }
  void SetDataFloat(int index, float value) override { mRecord.SetDataFloat(index, value); }
  void SetTangentVisibility(uint32_t bits) override { Replace(KFCURVE_TANGEANT_SHOW_BOTH, bits); }
  uint32_t GetTangentVisibility() const override { return mRecord.mFlags & KFCURVE_TANGEANT_SHOW_BOTH; }
  void SetTangentBit(bool on) override { Replace(KFCURVE_GENERIC_BREAK, on ? KFCURVE_GENERIC_BREAK : 0u); }
  bool GetTangentBit() const override { return (mRecord.mFlags & KFCURVE_GENERIC_BREAK) != 0; }
  KTime GetTime() const override { return mRecord.mTime; }
  void SetTime(KTime time) override { mRecord.mTime = time; }

  const KFbxKeyRecord& GetRecord() const { return mRecord; }
  KFbxKeyRecord& GetRecord() { return mRecord; }

private:
  void Replace(uint32_t mask, uint32_t bits) { mRecord.mFlags = (mRecord.mFlags & ~mask) | (bits & mask); }

  KFbxKeyRecord mRecord;
};

using KFbxCreateKeyHook = KFbxKeyInterface* (*)();
using KFbxCloneKeyHook = KFbxKeyInterface* (*)(const KFbxKeyInterface* key);
using KFbxDestroyKeyHook = void (*)(KFbxKeyInterface* key);

// A default key (time 0, value 0, cubic, mode 0x100) in kit memory; null when
// the allocation fails.
KFbxKeyInterface* KFbxCreateDefaultKey();
// A packed key in kit memory with the given key's record; null when the
// allocation fails or key is null.
KFbxKeyInterface* KFbxCloneKey(const KFbxKeyInterface* key);
// Destroys and frees a key made by the two functions above; null is ignored.
void KFbxDestroyKey(KFbxKeyInterface* key);

void KFbxSetCreateKeyHook(KFbxCreateKeyHook hook);
void KFbxSetCloneKeyHook(KFbxCloneKeyHook hook);
void KFbxSetDestroyKeyHook(KFbxDestroyKeyHook hook);
KFbxCreateKeyHook KFbxGetCreateKeyHook();
KFbxCloneKeyHook KFbxGetCloneKeyHook();
KFbxDestroyKeyHook KFbxGetDestroyKeyHook();
