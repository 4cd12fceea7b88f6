/*
 * Encodes and decodes the flag word and four data words that describe how a curve behaves after a
 * key. The functions in KFCurveKeyAttrWords do the work on bare words, and KFCurveKey and
 * KFCurveKeyAttr forward to them so both record types follow the same rules. Words 0 and 1 are
 * floats; words 2 and 3 each pack two 16-bit fields, except in a TCB key, where they are floats as
 * well. The flags therefore decide how the data is read, and have to be right before data is
 * accessed through a key.
 */
#include "interchange/base/animation/KFCurveKey.h"

#include <cstring>

// Copying the bytes keeps the exact bit pattern and avoids the undefined behavior of reading a
// uint32_t through a float pointer.
float KFCurveWordToFloat(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

uint32_t KFCurveFloatToWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

namespace {

float ClampWeight(float w) {
  if (!(w >= KFCURVE_MIN_WEIGHT))  // NaN clamps to the minimum as well
    return KFCURVE_MIN_WEIGHT;
  return w > KFCURVE_MAX_WEIGHT ? KFCURVE_MAX_WEIGHT : w;
}

// value x 9999 truncated into a signed 16-bit field; out-of-range values
// saturate instead of wrapping.
uint16_t EncodeField(float value) {
  // Truncation loses the fraction: 0.5 gives 4999.5, is stored as 4999 and reads back as about
  // 0.49995. The field spans roughly -3.277 to 3.277, so a velocity of 4 (39996) is stored as
  // 32767.
  float scaled = value * float(KFCURVE_WEIGHT_DIVIDER);
  // NaN is the one value unequal to itself. It has to go before the integer cast, which is
  // undefined for it and which the two range tests below would let it reach.
  if (!(scaled == scaled)) return 0;
  if (scaled > 32767.0f) scaled = 32767.0f;
  if (scaled < -32768.0f) scaled = -32768.0f;
  return uint16_t(int16_t(scaled));
}

// The int16_t cast restores the sign, so a field holding 60537 is read as -4999.
float DecodeField(uint16_t field) { return float(int16_t(field)) / float(KFCURVE_WEIGHT_DIVIDER); }

// Replaces one half of a packed word and keeps the other, so the right side and the next-left side
// can be edited independently.
void SetHalf(uint32_t& word, bool high, uint16_t field) {
  if (high)
    word = (word & 0x0000FFFFu) | (uint32_t(field) << 16);
  else
    word = (word & 0xFFFF0000u) | field;
}

// 3333 / 9999 is 1/3, so both halves hold the default weight and the word is 0x0D050D05.
constexpr uint32_t kCubicDefaultWeights =
    (uint32_t(KFCURVE_DEFAULT_WEIGHT_FIELD) << 16) | uint32_t(KFCURVE_DEFAULT_WEIGHT_FIELD);

}  // namespace

namespace KFCurveKeyAttrWords {

void SetInterpolation(uint32_t& flags, uint32_t* data, uint32_t interpolation) {
  interpolation &= KFCURVE_INTERPOLATION_ALL;
  // Defaults are loaded only on the change to cubic. Setting cubic on a record that is already
  // cubic keeps its weights, velocities and their flag bits.
  if (interpolation == KFCURVE_INTERPOLATION_CUBIC &&
      (flags & KFCURVE_INTERPOLATION_ALL) != KFCURVE_INTERPOLATION_CUBIC) {
    flags &= ~(KFCURVE_WEIGHTED_ALL | KFCURVE_VELOCITY_ALL);
    data[KFCURVEKEY_WEIGHTS] = kCubicDefaultWeights;
    data[KFCURVEKEY_VELOCITY] = 0;
  }
  flags = (flags & ~KFCURVE_INTERPOLATION_ALL) | interpolation;
  flags &= ~KFCURVE_TANGEANT_SHOW_BOTH;
}

void Set(uint32_t& flags, uint32_t* data, uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
         uint32_t weightedBits, float rightWeight, float nextLeftWeight, float rightVelocity, float nextLeftVelocity) {
  // Has to come first: on a change to cubic it resets the weight and velocity words and the
  // weighted bits, which would wipe out the values stored below.
  SetInterpolation(flags, data, interpolation);
  uint32_t mode = tangentMode & KFCURVE_TANGEANT_ALL;
  // The cubic test is needed because bit 0x100 means automatic tangent for cubic keys but "next"
  // for constant ones. A cubic automatic mode 0x100 becomes 0x2100; a constant key keeps 0x100.
  if ((interpolation & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC && (mode & KFCURVE_TANGEANT_AUTO))
    mode |= KFCURVE_GENERIC_TIME_INDEPENDENT;
  flags = (flags & ~(KFCURVE_TANGEANT_ALL | KFCURVE_WEIGHTED_ALL)) | mode | (weightedBits & KFCURVE_WEIGHTED_ALL);
  data[0] = KFCurveFloatToWord(data0);
  data[1] = KFCurveFloatToWord(data1);
  SetDataValue(data, KFCURVEKEY_RIGHT_WEIGHT, rightWeight);
  SetDataValue(data, KFCURVEKEY_NEXT_LEFT_WEIGHT, nextLeftWeight);
  SetDataValue(data, KFCURVEKEY_RIGHT_VELOCITY, rightVelocity);
  SetDataValue(data, KFCURVEKEY_NEXT_LEFT_VELOCITY, nextLeftVelocity);
  flags &= ~KFCURVE_TANGEANT_SHOW_BOTH;
}

void SetTCB(uint32_t& flags, uint32_t* data, float tension, float continuity, float bias) {
  SetInterpolation(flags, data, KFCURVE_INTERPOLATION_CUBIC);
  // Clears the constant and linear bits and the other tangent mode, break and generic bits, then
  // sets cubic (0x8) and TCB (0x200). Selection bits survive.
  flags = (flags & ~0x7D06u) | 0x208u;
  // Written after SetInterpolation, whose default weights may have just filled word 2, the word
  // that holds the bias.
  data[KFCURVEKEY_TCB_TENSION] = KFCurveFloatToWord(tension);
  data[KFCURVEKEY_TCB_CONTINUITY] = KFCurveFloatToWord(continuity);
  data[KFCURVEKEY_TCB_BIAS] = KFCurveFloatToWord(bias);
  flags &= ~KFCURVE_TANGEANT_SHOW_BOTH;
}

void SetDataValue(uint32_t* data, int n, float value) {
  switch (n) {
    case 0:
    case 1: data[n] = KFCurveFloatToWord(value); break;
    case KFCURVEKEY_RIGHT_WEIGHT:
    case KFCURVEKEY_NEXT_LEFT_WEIGHT:
      // The clamp precedes the encoding, so a weight of 5 is stored as 0.99, field 9899.
      // Velocities below skip the clamp and are bounded only by the field.
      SetHalf(data[KFCURVEKEY_WEIGHTS], n == KFCURVEKEY_NEXT_LEFT_WEIGHT, EncodeField(ClampWeight(value)));
      break;
    case KFCURVEKEY_RIGHT_VELOCITY:
    case KFCURVEKEY_NEXT_LEFT_VELOCITY:
      SetHalf(data[KFCURVEKEY_VELOCITY], n == KFCURVEKEY_NEXT_LEFT_VELOCITY, EncodeField(value));
      break;
    default: break;
  }
}

float GetDataValue(const uint32_t* data, int n) {
  switch (n) {
    case 0:
    case 1: return KFCurveWordToFloat(data[n]);
    case KFCURVEKEY_RIGHT_WEIGHT: return DecodeField(uint16_t(data[KFCURVEKEY_WEIGHTS]));
    case KFCURVEKEY_NEXT_LEFT_WEIGHT: return DecodeField(uint16_t(data[KFCURVEKEY_WEIGHTS] >> 16));
    case KFCURVEKEY_RIGHT_VELOCITY: return DecodeField(uint16_t(data[KFCURVEKEY_VELOCITY]));
    case KFCURVEKEY_NEXT_LEFT_VELOCITY: return DecodeField(uint16_t(data[KFCURVEKEY_VELOCITY] >> 16));
    default: return 0.0f;
  }
}

}  // namespace KFCurveKeyAttrWords

void KFCurveKey::Set(KTime time, float value, uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
                     uint32_t weightedBits, float rightWeight, float nextLeftWeight, float rightVelocity,
                     float nextLeftVelocity) {
  mTime = time;
  mValue = value;
  KFCurveKeyAttrWords::Set(mFlags, mData, interpolation, tangentMode, data0, data1, weightedBits, rightWeight,
                           nextLeftWeight, rightVelocity, nextLeftVelocity);
}

void KFCurveKey::SetTCB(KTime time, float value, float tension, float continuity, float bias) {
  mTime = time;
  mValue = value;
  KFCurveKeyAttrWords::SetTCB(mFlags, mData, tension, continuity, bias);
}

void KFCurveKey::SetInterpolation(uint32_t interpolation) {
  KFCurveKeyAttrWords::SetInterpolation(mFlags, mData, interpolation);
}

float KFCurveKey::GetDataFloat(int n) const {
  // In a TCB key index 2 is the whole bias word, not the right weight, so the packed decoding must
  // be bypassed.
  if (IsTCB() && n >= 0 && n < 4) return KFCurveWordToFloat(mData[n]);
  return KFCurveKeyAttrWords::GetDataValue(mData, n);
}

// Changes data only: storing a weight or velocity does not turn on the matching weighted or
// velocity bit.
void KFCurveKey::SetDataFloat(int n, float value) {
  if (IsTCB() && n >= 0 && n < 4)
    mData[n] = KFCurveFloatToWord(value);
  else
    KFCurveKeyAttrWords::SetDataValue(mData, n, value);
}

void KFCurveKeyAttr::SetDataFloat(int index, float value) { KFCurveKeyAttrWords::SetDataValue(data, index, value); }

void KFCurveKeyAttr::SetInterpolation(uint32_t interpolation) {
  KFCurveKeyAttrWords::SetInterpolation(flags, data, interpolation);
}

void KFCurveKeyAttr::Set(uint32_t interpolation, uint32_t tangentMode, float data0, float data1,
                         uint32_t weightedBits, float rightWeight, float nextLeftWeight, float rightVelocity,
                         float nextLeftVelocity) {
  KFCurveKeyAttrWords::Set(flags, data, interpolation, tangentMode, data0, data1, weightedBits, rightWeight,
                           nextLeftWeight, rightVelocity, nextLeftVelocity);
}

void KFCurveKeyAttr::SetTCB(float tension, float continuity, float bias) {
  KFCurveKeyAttrWords::SetTCB(flags, data, tension, continuity, bias);
}

// Merges a change into one pending event. Flags accumulate and the indices widen a single
// inclusive range: 5, 2 and 9 give 2 to 9 with a count of 3, even though the keys between were not
// reported. A start of -1 marks a range still empty.
void KFCurveEvent::Add(int flags, int index) {
  mEventType |= flags;
  ++mEventCount;
  if (mKeyIndexStart == -1 || index < mKeyIndexStart) mKeyIndexStart = index;
  if (index > mKeyIndexStop) mKeyIndexStop = index;
}
