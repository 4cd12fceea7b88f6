#pragma once
// Key vocabulary of the function curve: attribute flag bits, event flags,
// extrapolation modes, the public key record KFCurveKey, the per-side tangent
// description and the change event record handed to curve callbacks.

#include "interchange/base/animation/KFCurvePools.h"
#include "interchange/base/time/KTime.h"

#include <cstdint>

// Attribute flag bits (KFCurveKeyAttr::flags, KFCurveKey::mFlags).
enum : uint32_t {
  KFCURVE_INTERPOLATION_CONSTANT = 0x00000002,
  KFCURVE_INTERPOLATION_LINEAR = 0x00000004,
  KFCURVE_INTERPOLATION_CUBIC = 0x00000008,
  KFCURVE_INTERPOLATION_ALL = 0x0000000E,

  KFCURVE_CONSTANT_STANDARD = 0x00000000,
  KFCURVE_CONSTANT_NEXT = 0x00000100,
  KFCURVE_CONSTANT_ALL = 0x00000100,

  KFCURVE_TANGEANT_AUTO = 0x00000100,
  KFCURVE_TANGEANT_TCB = 0x00000200,
  KFCURVE_TANGEANT_USER = 0x00000400,
  KFCURVE_GENERIC_BREAK = 0x00000800,
  KFCURVE_TANGEANT_BREAK = 0x00000C00,
  KFCURVE_TANGEANT_AUTO_BREAK = 0x00000900,
  KFCURVE_GENERIC_CLAMP = 0x00001000,
  KFCURVE_GENERIC_TIME_INDEPENDENT = 0x00002000,
  KFCURVE_GENERIC_CLAMP_PROGRESSIVE = 0x00006000,
  // Mode, break and generic bits; without the generic bits.
  KFCURVE_TANGEANT_ALL = 0x00007F00,
  KFCURVE_TANGEANT_TYPE_MASK = 0x00000F00,

  KFCURVE_SELECT_POINT = 0x00010000,
  KFCURVE_SELECT_LEFT = 0x00020000,
  KFCURVE_SELECT_RIGHT = 0x00040000,
  KFCURVE_SELECT_ALL = 0x00070000,
  KFCURVE_MARKED_FOR_MANIP = 0x00080000,
  KFCURVE_TANGEANT_SHOW_LEFT = 0x00100000,
  KFCURVE_TANGEANT_SHOW_RIGHT = 0x00200000,
  KFCURVE_TANGEANT_SHOW_BOTH = 0x00300000,

  KFCURVE_WEIGHTED_NONE = 0x00000000,
  KFCURVE_WEIGHTED_RIGHT = 0x01000000,
  KFCURVE_WEIGHTED_NEXT_LEFT = 0x02000000,
  KFCURVE_WEIGHTED_ALL = 0x03000000,

  KFCURVE_VELOCITY_NONE = 0x00000000,
  KFCURVE_VELOCITY_RIGHT = 0x10000000,
  KFCURVE_VELOCITY_NEXT_LEFT = 0x20000000,
  KFCURVE_VELOCITY_ALL = 0x30000000,
};

// Indices of the four data words.
enum {
  KFCURVEKEY_RIGHT_SLOPE = 0,
  KFCURVEKEY_NEXT_LEFT_SLOPE = 1,
  KFCURVEKEY_WEIGHTS = 2,
  KFCURVEKEY_VELOCITY = 3,
  KFCURVEKEY_RIGHT_AUTO = 0,
  KFCURVEKEY_NEXT_LEFT_AUTO = 1,
  KFCURVEKEY_TCB_TENSION = 0,
  KFCURVEKEY_TCB_CONTINUITY = 1,
  KFCURVEKEY_TCB_BIAS = 2,
  // SetKeyDataValue's weight and velocity fields.
  KFCURVEKEY_RIGHT_WEIGHT = 2,
  KFCURVEKEY_NEXT_LEFT_WEIGHT = 3,
  KFCURVEKEY_RIGHT_VELOCITY = 4,
  KFCURVEKEY_NEXT_LEFT_VELOCITY = 5,
};

// Change event flags (KFCurveEvent::mEventType).
enum : int {
  KFCURVEEVENT_NONE = 0,
  KFCURVEEVENT_CANDIDATE = 0x1,  // default value changed
  KFCURVEEVENT_UNUSED1 = 0x2,
  KFCURVEEVENT_UNUSED2 = 0x4,
  KFCURVEEVENT_UNUSED3 = 0x8,
  KFCURVEEVENT_KEY = 0x10,
  KFCURVEEVENT_DEPRECATED5 = 0x20,
  KFCURVEEVENT_SELECTION = 0x100,
  KFCURVEEVENT_DESTROY = 0x200,
  KFCURVEEVENT_KEYADD = 0x800,
  KFCURVEEVENT_KEYREMOVE = 0x1000,
  KFCURVEEVENT_EDITVALUE = 0x2000,
  KFCURVEEVENT_EDITTIME = 0x4000,
  KFCURVEEVENT_EDITOTHER = 0x8000,
};

// Extrapolation modes.
enum {
  KFCURVE_EXTRAPOLATION_CONST = 1,
  KFCURVE_EXTRAPOLATION_REPETITION = 2,
  KFCURVE_EXTRAPOLATION_MIRROR_REPETITION = 3,
  KFCURVE_EXTRAPOLATION_KEEP_SLOPE = 4,
};

// Weight and velocity encoding: a signed 16-bit field holding value x 9999.
constexpr float KFCURVE_DEFAULT_WEIGHT = 1.0f / 3.0f;
constexpr float KFCURVE_MIN_WEIGHT = 0.00010001f;
constexpr float KFCURVE_MAX_WEIGHT = 0.99f;
constexpr int KFCURVE_WEIGHT_DIVIDER = 9999;
constexpr int KFCURVE_DEFAULT_WEIGHT_FIELD = 3333;

// Attribute words of a record, shared by KFCurveKey and the pool record.
// Every setter clears the handle display bits.
namespace KFCurveKeyAttrWords {
// Interpolation bits; a record turning cubic gets the cubic defaults (weights
// 1/3, no weight or velocity bits, velocities 0).
void SetInterpolation(uint32_t& flags, uint32_t* data, uint32_t interpolation);
// The whole record: a cubic automatic mode gets the time-independent bit too;
// weights clamped to [KFCURVE_MIN_WEIGHT, KFCURVE_MAX_WEIGHT], velocities not.
void Set(uint32_t& flags, uint32_t* data, uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
         uint32_t weightedBits, float rightWeight, float nextLeftWeight, float rightVelocity, float nextLeftVelocity);
// Cubic TCB with the given tension, continuity and bias.
void SetTCB(uint32_t& flags, uint32_t* data, float tension, float continuity, float bias);
// n = 0, 1: data word n; 2, 3: right / next-left weight (clamped); 4, 5: right /
// next-left velocity (not clamped, saturated to the 16-bit field); other n
// change nothing.
void SetDataValue(uint32_t* data, int n, float value);
// Decoded field of SetDataValue (n = 0..5).
float GetDataValue(const uint32_t* data, int n);
}  // namespace KFCurveKeyAttrWords

// Public key value: what callers pass in and get back (32 bytes).
struct KFCurveKey {
  KTime mTime;
  float mValue = 0.0f;
  uint32_t mFlags = 0;
  uint32_t mData[4] = {0, 0, 0, 0};

  void Set(KTime time, float value, uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
           uint32_t tangentMode = KFCURVE_TANGEANT_AUTO, float data0 = 0.0f, float data1 = 0.0f,
           uint32_t weightedBits = KFCURVE_WEIGHTED_NONE, float rightWeight = KFCURVE_DEFAULT_WEIGHT,
           float nextLeftWeight = KFCURVE_DEFAULT_WEIGHT, float rightVelocity = 0.0f, float nextLeftVelocity = 0.0f);
  void SetTCB(KTime time, float value, float tension = 0.0f, float continuity = 0.0f, float bias = 0.0f);

  KTime GetTime() const { return mTime; }
  void SetTime(KTime time) { mTime = time; }
  float GetValue() const { return mValue; }
  void SetValue(float value) { mValue = value; }
  uint32_t GetInterpolation() const { return mFlags & KFCURVE_INTERPOLATION_ALL; }
  void SetInterpolation(uint32_t interpolation);
  uint32_t GetTangentMode(bool includeGeneric = false) const {
    return mFlags & (includeGeneric ? KFCURVE_TANGEANT_ALL : KFCURVE_TANGEANT_TYPE_MASK);
  }
  // n = 0..5 as KFCurveKeyAttrWords::SetDataValue; for a TCB key n = 0..2
  // (tension, continuity, bias) and 3 are float words. Other n: 0 / nothing.
  float GetDataFloat(int n) const;
  void SetDataFloat(int n, float value);
  bool IsTCB() const { return (mFlags & KFCURVE_TANGEANT_TYPE_MASK) == KFCURVE_TANGEANT_TCB; }
};
// The packed key record that key objects carry.
using KFbxKeyRecord = KFCurveKey;
static_assert(sizeof(KFCurveKey) == 32, "key records are 32 bytes");

// One side of a key's tangent.
struct KFCurveTangentInfo {
  float mDerivative = 0.0f;
  float mWeight = KFCURVE_DEFAULT_WEIGHT;
  float mVelocity = 0.0f;
  float mAuto = 0.0f;
  bool mWeighted = false;
  bool mHasVelocity = false;
};

// Gathered change events handed to the callbacks.
struct KFCurveEvent {
  int mEventType = KFCURVEEVENT_NONE;
  int mKeyIndexStart = -1;
  int mKeyIndexStop = -1;
  int mEventCount = 0;

  void Clear() {
    mEventType = KFCURVEEVENT_NONE;
    mKeyIndexStart = -1;
    mKeyIndexStop = -1;
    mEventCount = 0;
  }
  void Add(int flags, int index);
};

// Float view of a 32-bit data word.
float KFCurveWordToFloat(uint32_t word);
uint32_t KFCurveFloatToWord(float value);
