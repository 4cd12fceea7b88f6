// Slopes, tangents, weights and evaluation of the function curve.
#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveFlags.h"
#include "interchange/animation/KFCurveTangentMath.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

using kfcurve_flags::IsAuto;
using kfcurve_flags::IsBroken;
using kfcurve_flags::IsCubic;
using kfcurve_flags::IsTCB;
using kfcurve_flags::IsUser;

// The interpolation tests compare the whole masked field with one mode.
bool IsLinear(uint32_t flags) { return (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_LINEAR; }
bool IsConstant(uint32_t flags) { return (flags & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CONSTANT; }
bool IsCubicAuto(uint32_t flags) { return IsCubic(flags) && IsAuto(flags); }
bool IsCubicUser(uint32_t flags) { return IsCubic(flags) && IsUser(flags); }
bool IsCubicTCB(uint32_t flags) { return IsCubic(flags) && IsTCB(flags); }
// Needs every bit of the clamp mask, whereas IsTimeIndependent accepts any bit of its own.
bool IsProgressive(uint32_t flags) {
  return (flags & KFCURVE_GENERIC_CLAMP_PROGRESSIVE) == KFCURVE_GENERIC_CLAMP_PROGRESSIVE;
}
bool IsTimeIndependent(uint32_t flags) { return (flags & KFCURVE_GENERIC_TIME_INDEPENDENT) != 0; }

// Words 0 and 1 change meaning with the tangent mode. On a user key they hold the right slope and
// the next key's left slope, on an automatic key the matching biases, and on a TCB key tension and
// continuity, with bias in word 2. Code that reads or writes them must check the mode first. A
// missing attribute reads as 0.
float Word(const KFCurveKeyAttr* attr, int n) { return attr ? KFCurveWordToFloat(attr->data[n]) : 0.0f; }

// de Casteljau on four control values.
double Bezier3(double p0, double p1, double p2, double p3, double u) {
  double a = p0 + (p1 - p0) * u, b = p1 + (p2 - p1) * u, c = p2 + (p3 - p2) * u;
  double d = a + (b - a) * u, e = b + (c - b) * u;
  return d + (e - d) * u;
}

// de Casteljau on three values (derivative of a cubic over its differences).
double Bezier2(double p0, double p1, double p2, double u) {
  double a = p0 + (p1 - p0) * u, b = p1 + (p2 - p1) * u;
  return a + (b - a) * u;
}

// 2^63 is exact as a double, while the largest 64-bit integer is not, so the range is tested
// against this value.
constexpr double kTwo63 = 9223372036854775808.0;

// Clamps a double tick count into the 64-bit range.
int64_t ToTicks(double ticks) {
  // Converting an out-of-range double to an integer is undefined, so both ends are tested before
  // the cast.
  if (ticks >= kTwo63) return KTime::kInfinite;
  if (ticks <= -kTwo63) return KTime::kMinusInfinite;
  return int64_t(ticks);
}

}  // namespace

// ---------------------------------------------------------------- helpers

float KFCurve::SlopeBetween(int a, int b) const {
  return KFCurveSlope(GetKeyValue(a), GetKeyValue(b), KFCurveSeconds(GetKeyTime(a), GetKeyTime(b)));
}

float KFCurve::AutoRightSlope(int i, float a) const { return KFCurveRightDerivativeFromBias(*this, i, a); }
float KFCurve::AutoLeftSlope(int i, float a) const { return KFCurveLeftDerivativeFromBias(*this, i, a); }

// Reads key i + 1, so the last key must not come here; GetKeyRightSlope diverts it. With all three
// parameters 0 and secants 2 and 4 the result is the mean 3. The first key has a single secant and
// so no halving.
float KFCurve::TCBRightSlope(int i) const {
  const KFCurveKeyAttr* attr = KeyAttr(i);
  float t = Word(attr, 0), c = Word(attr, 1), b = Word(attr, 2);
  if (i == 0) return (1 - t) * (1 - c) * (1 - b) * SlopeBetween(0, 1);
  return (1 - t) / 2 * ((1 + b) * (1 + c) * SlopeBetween(i - 1, i) + (1 - b) * (1 - c) * SlopeBetween(i, i + 1));
}

// The parameters come in as an argument because GetKeyLeftSlope also calls this with the previous
// key's attribute. Continuity enters with the opposite sign to the right side: at 0.5 with secants
// 2 and 4, the right slope is 2.5 and the left 3.5. The last key has only the secant before it.
float KFCurve::TCBLeftSlope(int i, const KFCurveKeyAttr& tcb) const {
  float t = KFCurveWordToFloat(tcb.data[0]), c = KFCurveWordToFloat(tcb.data[1]), b = KFCurveWordToFloat(tcb.data[2]);
  if (i == GetKeyCount() - 1) return (1 - t) * (1 - c) * (1 + b) * SlopeBetween(i - 1, i);
  return (1 - t) / 2 * ((1 + b) * (1 - c) * SlopeBetween(i - 1, i) + (1 - b) * (1 + c) * SlopeBetween(i, i + 1));
}

// ---------------------------------------------------------------- clamping

void KFCurve::GetKeyClampState(int i, bool* left, bool* right) const {
  bool l = false, r = false;
  uint32_t flags = GetKeyFlags(i);
  int count = GetKeyCount();
  if (IsCubicAuto(flags) &&
      (flags & (KFCURVE_GENERIC_CLAMP | KFCURVE_TANGEANT_AUTO)) == (KFCURVE_GENERIC_CLAMP | KFCURVE_TANGEANT_AUTO)) {
    float x = GetKeyValue(i);
    bool broken = IsBroken(flags);
    // The left side belongs to the previous key's segment, so it can be clamped only when that
    // segment is cubic.
    bool previousCubic = i >= 1 && IsCubic(GetKeyFlags(i - 1));
    bool done = false;
    if (previousCubic && std::fabs(x - GetKeyValue(i - 1)) <= 0.0001f) {
      l = true;
      if (!broken) {
        r = true;
        done = true;
      }
    }
    // Also reached by a broken key whose left side is already clamped, since its right side is
    // decided on its own.
    if (!done && i < count - 1 && std::fabs(x - GetKeyValue(i + 1)) <= 0.0001f) {
      r = true;
      if (!broken && previousCubic) l = true;
    }
  }
  if (left) *left = l;
  if (right) *right = r;
}

bool KFCurve::IsSideClamped(int i, bool right) const {
  bool l, r;
  GetKeyClampState(i, &l, &r);
  return right ? r : l;
}

// ---------------------------------------------------------------- slopes

float KFCurve::GetKeyRightSlope(int i) const {
  int count = GetKeyCount();
  if (i < 0 || i >= count) return 0.0f;
  // The last key has no outgoing segment and borrows its left slope, as key 0 borrows its right
  // one in GetKeyLeftSlope. Requiring two keys keeps the two methods from calling each other
  // forever.
  if (i == count - 1) return count >= 2 ? GetKeyLeftSlope(i) : 0.0f;
  uint32_t flags = GetKeyFlags(i);
  if (IsLinear(flags)) return SlopeBetween(i, i + 1);
  if (!IsCubic(flags)) return 0.0f;
  if (IsTCB(flags)) return TCBRightSlope(i);
  if (IsUser(flags)) return Word(KeyAttr(i), 0);
  if (IsAuto(flags)) {
    // The flat clamp is tested first and so wins over the progressive clamp and the stored bias.
    if (IsSideClamped(i, true)) return 0.0f;
    float a = Word(KeyAttr(i), 0);
    if (IsProgressive(flags)) return KFCurveClampedAutoDerivative(*this, i);
    // A neutral bias uses the secant across both spans instead of the mean of the two. For values
    // 0, 2, 2 at 0, 1 and 4 seconds the mean is 1, but the secant across is 2 / 4 = 0.5.
    if (IsTimeIndependent(flags) && std::fabs(a) < 0.01f) return SlopeBetween(i == 0 ? i : i - 1, i + 1);
    return AutoRightSlope(i, a);
  }
  return 0.0f;
}

// Derives the slope arriving at key i. The segment belongs to key i - 1, so that key's
// interpolation decides first and its word 1 holds the stored value. If the segment is cubic and
// key i is too, key i's tangent mode says how to read that word; otherwise the previous key's mode
// does.
float KFCurve::GetKeyLeftSlope(int i) const {
  int count = GetKeyCount();
  if (i < 0 || i >= count) return 0.0f;
  if (i == 0) return count >= 2 ? GetKeyRightSlope(0) : 0.0f;
  int p = i - 1;
  uint32_t pf = GetKeyFlags(p);
  uint32_t flags = GetKeyFlags(i);
  bool last = i == count - 1;
  if (IsLinear(pf)) return SlopeBetween(p, i);
  if (!IsCubic(pf)) return 0.0f;
  const KFCurveKeyAttr* pAttr = KeyAttr(p);
  if (IsCubic(flags)) {
    if (IsTCB(flags)) {
      // The switch reads the right slope, which at the last key is the left one.
      if (KFCurveGetTCBLeftEqualsRight() && !last) return GetKeyRightSlope(i);
      return TCBLeftSlope(i, *KeyAttr(i));
    }
    if (IsUser(flags)) {
      // After a TCB key, word 1 is that key's continuity and not a slope. An unbroken key then
      // takes its own right slope, which its left side must equal.
      if (!IsBroken(flags)) return IsTCB(pf) ? (last ? 0.0f : Word(KeyAttr(i), 0)) : Word(pAttr, 1);
      // A broken key has no right slope to share, so the previous key's TCB parameters are applied
      // to the secants around key i.
      return IsTCB(pf) ? TCBLeftSlope(i, *pAttr) : Word(pAttr, 1);
    }
    if (IsAuto(flags)) {
      if (IsSideClamped(i, false)) return 0.0f;
      float a = Word(pAttr, 1);
      // Again word 1 is a continuity, so a bias is made up: 100 follows the incoming secant, and
      // the negated right bias gives both sides one slope. With secants 2 and 4 and right bias 50,
      // the right slope is 3.5, and bias -50 on the left gives 3.5 as well.
      if (IsTCB(pf)) a = IsBroken(flags) ? 100.0f : (last ? 0.0f : -Word(KeyAttr(i), 0));
      if (IsProgressive(flags)) return KFCurveClampedAutoDerivative(*this, i);
      // The last key has no key after it, so the secant ends at the key itself.
      if (IsTimeIndependent(flags) && std::fabs(a) < 0.01f) return SlopeBetween(p, last ? i : i + 1);
      return AutoLeftSlope(i, a);
    }
    return 0.0f;
  }
  // Key i is not cubic: the previous key's mode decides.
  if (IsTCB(pf)) return IsLinear(flags) && !last ? GetKeyRightSlope(i) : 0.0f;
  if (IsUser(pf)) return Word(pAttr, 1);
  if (IsAuto(pf)) {
    float a = Word(pAttr, 1);
    if (IsProgressive(pf)) return KFCurveClampedAutoDerivative(*this, i);
    if (IsTimeIndependent(pf) && std::fabs(a) < 0.01f) return SlopeBetween(p, last ? i : i + 1);
    return AutoLeftSlope(i, a);
  }
  return 0.0f;
}

// Returns the stored bias of an automatic key. For other modes, or a clamped side when applyClamp
// is set, it works out the bias that would give the current slope: secants 2 and 4 with a right
// slope of 3.5 give 50.
float KFCurve::GetKeyRightAuto(int i, bool applyClamp) const {
  uint32_t flags = GetKeyFlags(i);
  if (IsCubicAuto(flags) && !(applyClamp && IsSideClamped(i, true))) return Word(KeyAttr(i), 0);
  if (i == GetKeyCount() - 1) return 0.0f;
  return KFCurveBiasFromRightDerivative(*this, i, GetKeyRightSlope(i));
}

float KFCurve::GetKeyLeftAuto(int i, bool applyClamp) const {
  uint32_t flags = GetKeyFlags(i);
  // Key 0 has no previous key to store a left bias, so it reports its right one.
  if (i == 0) return IsCubicAuto(flags) ? Word(KeyAttr(0), 0) : 0.0f;
  uint32_t pf = GetKeyFlags(i - 1);
  if (IsConstant(pf)) return 0.0f;
  // Bias 100 stands for following the incoming secant, which is what a linear segment does.
  if (IsLinear(pf)) return 100.0f;
  if (IsCubicAuto(flags) && !(applyClamp && IsSideClamped(i, false))) {
    // The same substitutes for a missing left bias as in GetKeyLeftSlope.
    if (IsCubicTCB(pf)) return IsBroken(flags) ? 100.0f : -Word(KeyAttr(i), 0);
    return Word(KeyAttr(i - 1), 1);
  }
  return KFCurveBiasFromLeftDerivative(*this, i, GetKeyLeftSlope(i));
}

// Height of the outgoing Bezier control point, one third of the span after the key whatever its
// weight. Value 1, slope 3 and a span of 2 seconds give 1 + 3 * 2 / 3 = 3.
float KFCurve::GetKeyRightHandleValue(int i) const {
  int count = GetKeyCount();
  if (count == 0) return 0.0f;
  if (count == 1) return GetKeyValue(0);
  uint32_t flags = GetKeyFlags(i);
  if (i == count - 1 || IsConstant(flags)) return GetKeyValue(i);
  if (IsLinear(flags) || IsCubic(flags))
    return float(GetKeyValue(i) + GetKeyRightSlope(i) * KFCurveSeconds(GetKeyTime(i), GetKeyTime(i + 1)) / 3.0);
  return 0.0f;
}

// Mirror of the right handle: the control point lies a third of the span before key i, hence the
// subtraction.
float KFCurve::GetKeyLeftHandleValue(int i) const {
  int count = GetKeyCount();
  if (count == 0) return 0.0f;
  if (count == 1 || i == 0) return GetKeyValue(0);
  uint32_t pf = GetKeyFlags(i - 1);
  if (IsConstant(pf)) return GetKeyValue(i);
  if (IsLinear(pf) || IsCubic(pf))
    return float(GetKeyValue(i) - GetKeyLeftSlope(i) * KFCurveSeconds(GetKeyTime(i - 1), GetKeyTime(i)) / 3.0);
  return 0.0f;
}

// Solves the handle formula for the slope: a handle at 3 on a key of value 1 with a 2 second span
// gives 3 * 2 / 2 = 3. The slope setter then applies its own mode rules, so linear, constant and
// TCB keys stay unchanged.
void KFCurve::SetKeyRightHandleValue(int i, float value) {
  if (i < 0 || i >= GetKeyCount() - 1) return;
  double d = KFCurveSeconds(GetKeyTime(i), GetKeyTime(i + 1));
  // A zero-length span has no slope that reaches the handle, so the key is left alone.
  if (d != 0.0) SetKeyRightSlope(i, float(3.0 * (double(value) - GetKeyValue(i)) / d));
}

void KFCurve::SetKeyLeftHandleValue(int i, float value) {
  if (i < 1 || i >= GetKeyCount()) return;
  double d = KFCurveSeconds(GetKeyTime(i - 1), GetKeyTime(i));
  if (d != 0.0) SetKeyLeftSlope(i, float(3.0 * (double(GetKeyValue(i)) - value) / d));
}

// ---------------------------------------------------------------- slope setters

void KFCurve::SetKeyRightSlope(int i, float slope) {
  // Dropped before the checks, so even a rejected call clears the cached value.
  ResetEvaluationCache();
  if (i < 0 || i >= GetKeyCount() - 1) return;
  uint32_t flags = GetKeyFlags(i);
  // On a TCB key word 0 is the tension, and a slope written there would corrupt it.
  if (!IsCubic(flags) || IsTCB(flags)) return;
  if (IsUser(flags))
    SetKeyDataValue(i, 0, slope);
  else if (IsAuto(flags))
    SetKeyDataValue(i, 0, KFCurveBiasFromRightDerivative(*this, i, slope));
}

// Counterpart of SetKeyRightSlope that takes a bias: automatic keys store it as it is, user keys
// store the slope it stands for.
void KFCurve::SetKeyRightAuto(int i, float value) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  int count = GetKeyCount();
  if (i < 0 || i >= count) return;
  uint32_t flags = GetKeyFlags(i);
  if (!IsCubic(flags)) return;
  if (i < count - 1) {
    if (IsAuto(flags))
      SetKeyDataValue(i, 0, value);
    else if (IsUser(flags))
      SetKeyDataValue(i, 0, KFCurveRightDerivativeFromBias(*this, i, value));
  } else if (IsAuto(flags)) {
    // The last key has no outgoing secant to convert with, but an automatic one still keeps its
    // bias for when a key follows.
    SetKeyDataValue(i, 0, value);
  }
}

// Stores the slope arriving at key i in word 1 of key i - 1, as a slope or a bias to suit the way
// GetKeyLeftSlope will read it.
void KFCurve::SetKeyLeftSlope(int i, float slope) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  int count = GetKeyCount();
  // i may equal the key count: the value then waits in the last key for a key that does not exist
  // yet.
  if (i < 1 || i > count) return;
  int p = i - 1;
  uint32_t pf = GetKeyFlags(p);
  bool exists = i < count;
  uint32_t flags = exists ? GetKeyFlags(i) : 0;
  if (IsConstant(pf) || IsLinear(pf)) {
    SetKeyDataValue(p, 1, slope);
  } else if (IsCubic(pf) && !IsTCB(pf)) {
    bool keyIsUser = exists && IsCubic(flags) && (flags & KFCURVE_TANGEANT_USER);
    bool keyIsCubicNotUser = exists && IsCubic(flags) && !(flags & KFCURVE_TANGEANT_USER);
    // A cubic key i decides the meaning of the word: slope if user, bias otherwise. If key i is
    // not cubic, the previous key's mode decides. For a key that does not exist yet the slope is
    // stored unconverted.
    bool asSlope = IsAuto(pf) ? (keyIsUser || !exists) : !keyIsCubicNotUser;
    SetKeyDataValue(p, 1, asSlope ? slope : KFCurveBiasFromLeftDerivative(*this, i, slope));
  }
  // The whole type field must equal the user mode, which leaves out broken keys. An unbroken key
  // has one slope, so its right side follows.
  if (exists && IsCubic(flags) && (flags & KFCURVE_TANGEANT_TYPE_MASK) == KFCURVE_TANGEANT_USER)
    SetKeyRightSlope(i, slope);
}

// Counterpart of SetKeyLeftSlope that takes a bias. It converts to a slope where word 1 will be
// read as one and stores the bias otherwise.
void KFCurve::SetKeyLeftAuto(int i, float value) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  int count = GetKeyCount();
  if (i < 1 || i > count) return;
  int p = i - 1;
  uint32_t pf = GetKeyFlags(p);
  bool exists = i < count;
  uint32_t flags = exists ? GetKeyFlags(i) : 0;
  if (IsConstant(pf) || IsLinear(pf)) {
    SetKeyDataValue(p, 1, value);
  } else if (IsCubic(pf) && IsAuto(pf)) {
    // An automatic previous key keeps the bias unless key i is cubic in another mode.
    bool convert = exists && IsCubic(flags) && !IsAuto(flags);
    SetKeyDataValue(p, 1, convert ? KFCurveLeftDerivativeFromBias(*this, i, value) : value);
  } else if (IsCubic(pf) && IsUser(pf)) {
    // A user previous key stores a slope unless key i is cubic automatic. With no key i there are
    // no secants to convert with, so the value goes in unchanged.
    bool convert = exists && !IsCubicAuto(flags);
    SetKeyDataValue(p, 1, convert ? KFCurveLeftDerivativeFromBias(*this, i, value) : value);
  }
  if (exists && IsCubic(flags) && (flags & KFCURVE_TANGEANT_TYPE_MASK) == KFCURVE_TANGEANT_USER)
    SetKeyRightAuto(i, value);
}

void KFCurve::OffsetKeyRightSlope(int i, float delta) {
  // Adding to the word makes sense only where it holds a slope; on an automatic key it is a bias,
  // which does not map evenly to slopes.
  if (i < 0 || i >= GetKeyCount() - 1 || !IsCubicUser(GetKeyFlags(i))) return;
  SetKeyDataValue(i, 0, Word(KeyAttr(i), 0) + delta);
}

void KFCurve::OffsetKeyLeftSlope(int i, float delta) {
  // The upper bound lets i equal the key count, as in SetKeyLeftSlope.
  if (i < 1 || i >= GetKeyCount() + 1 || !IsCubicUser(GetKeyFlags(i - 1))) return;
  SetKeyDataValue(i - 1, 1, Word(KeyAttr(i - 1), 1) + delta);
}

// Scales both sides of a broken key by one factor. Other keys are ignored, and at an end of the
// curve the setter for the absent side returns without effect.
void KFCurve::ScaleKeySlopes(int i, float factor) {
  if (i < 0 || i >= GetKeyCount() || !(GetKeyFlags(i) & KFCURVE_TANGEANT_BREAK)) return;
  ModifyScope scope(*this);
  SetKeyRightSlope(i, GetKeyRightSlope(i) * factor);
  SetKeyLeftSlope(i, factor * GetKeyLeftSlope(i));
}

// ---------------------------------------------------------------- whole sides

KFCurveTangentInfo KFCurve::GetKeyRightTangent(int i) const {
  KFCurveTangentInfo info;
  info.mDerivative = GetKeyRightSlope(i);
  info.mWeight = GetKeyRightWeight(i);
  info.mWeighted = IsKeyRightWeighted(i);
  info.mVelocity = GetKeyRightVelocity(i);
  info.mHasVelocity = HasKeyRightVelocity(i);
  info.mAuto = GetKeyRightAuto(i);
  return info;
}

KFCurveTangentInfo KFCurve::GetKeyLeftTangent(int i) const {
  KFCurveTangentInfo info;
  info.mDerivative = GetKeyLeftSlope(i);
  info.mWeight = GetKeyLeftWeight(i);
  info.mWeighted = IsKeyLeftWeighted(i);
  info.mVelocity = GetKeyLeftVelocity(i);
  info.mHasVelocity = HasKeyLeftVelocity(i);
  info.mAuto = GetKeyLeftAuto(i);
  return info;
}

void KFCurve::SetKeyRightTangent(int i, const KFCurveTangentInfo& info, bool forceSlope) {
  int count = GetKeyCount();
  if (i < 0 || i >= count) return;
  uint32_t flags = GetKeyFlags(i);
  // TCB keys use the slope words for their own parameters, so a tangent cannot be written to them.
  if (IsCubicTCB(flags)) return;
  ModifyScope scope(*this);
  if (i < count - 1) {
    SetKeyRightWeight(i, info.mWeight, false);
    // The flag must come after the weight, because SetKeyRightWeight switches weighting on; this
    // call then restores what info asks for. The velocity and its mode below follow the same
    // order.
    SetKeyRightWeighted(i, info.mWeighted);
    SetKeyRightVelocity(i, info.mVelocity);
    SetKeyRightVelocityMode(i, info.mHasVelocity);
    // An automatic key normally takes the bias from info. forceSlope makes it take the derivative,
    // which SetKeyRightSlope converts to a bias against the present neighbours.
    if (forceSlope || !IsCubicAuto(flags))
      SetKeyRightSlope(i, info.mDerivative);
    else
      SetKeyRightAuto(i, info.mAuto);
  } else if (IsCubicAuto(flags)) {
    // Past the last key there is no segment to hold weight or velocity, so only the bias is kept.
    SetKeyDataValue(i, 0, info.mAuto);
  }
}

// Writes the left side of key i, nearly all of it into key i - 1. Unlike SetKeyLeftSlope it needs
// key i to exist.
void KFCurve::SetKeyLeftTangent(int i, const KFCurveTangentInfo& info, bool forceSlope) {
  int count = GetKeyCount();
  if (i < 1 || i >= count) return;
  uint32_t flags = GetKeyFlags(i);
  if (IsCubicTCB(flags)) return;
  ModifyScope scope(*this);
  SetKeyLeftWeight(i, info.mWeight, false);
  // As on the right side, the flags are set after the values because the value setters turn them
  // on.
  SetKeyLeftWeighted(i, info.mWeighted);
  SetKeyLeftVelocity(i, info.mVelocity);
  SetKeyLeftVelocityMode(i, info.mHasVelocity);
  uint32_t pf = GetKeyFlags(i - 1);
  // The bias is used where GetKeyLeftSlope will read one: key i is cubic automatic, or it is not
  // cubic and the previous key is automatic.
  if (!forceSlope && (IsCubicAuto(flags) || (!IsCubic(flags) && IsCubicAuto(pf))))
    SetKeyLeftAuto(i, info.mAuto);
  else
    SetKeyLeftSlope(i, info.mDerivative);
}

// ---------------------------------------------------------------- weights and velocities

namespace {

// Whether key i's right side (a cubic automatic, user or broken key before the
// last) carries the bit.
bool RightSideHas(const KFCurve& curve, int i, uint32_t bit) {
  // The last key starts no segment, so whatever bits it carries are ignored.
  if (i < 0 || i >= curve.GetKeyCount() - 1) return false;
  uint32_t flags = curve.GetKeyFlags(i);
  return IsCubic(flags) && (flags & (KFCURVE_TANGEANT_AUTO | KFCURVE_TANGEANT_USER | KFCURVE_GENERIC_BREAK)) &&
         (flags & bit);
}

// Whether key i's left side (stored in key i-1) carries the bit.
bool LeftSideHas(const KFCurve& curve, int i, uint32_t bit) {
  return i >= 1 && i < curve.GetKeyCount() && (curve.GetKeyFlags(i - 1) & bit) != 0;
}

float Field(const KFCurve& curve, int key, int n) {
  return KFCurveKeyAttrWords::GetDataValue(curve.KeyAddress(key).attr->data, n);
}

}  // namespace

bool KFCurve::IsKeyRightWeighted(int i) const { return RightSideHas(*this, i, KFCURVE_WEIGHTED_RIGHT); }
bool KFCurve::IsKeyLeftWeighted(int i) const { return LeftSideHas(*this, i, KFCURVE_WEIGHTED_NEXT_LEFT); }
bool KFCurve::HasKeyRightVelocity(int i) const { return RightSideHas(*this, i, KFCURVE_VELOCITY_RIGHT); }
bool KFCurve::HasKeyLeftVelocity(int i) const { return LeftSideHas(*this, i, KFCURVE_VELOCITY_NEXT_LEFT); }

float KFCurve::GetKeyRightWeight(int i) const {
  // A stored weight counts only while its bit is set, so switching weighting off brings back the
  // default for every reader.
  return IsKeyRightWeighted(i) ? Field(*this, i, KFCURVEKEY_RIGHT_WEIGHT) : KFCURVE_DEFAULT_WEIGHT;
}

float KFCurve::GetKeyLeftWeight(int i) const {
  return IsKeyLeftWeighted(i) ? Field(*this, i - 1, KFCURVEKEY_NEXT_LEFT_WEIGHT) : KFCURVE_DEFAULT_WEIGHT;
}

float KFCurve::GetKeyRightVelocity(int i) const {
  return HasKeyRightVelocity(i) ? Field(*this, i, KFCURVEKEY_RIGHT_VELOCITY) : 0.0f;
}

float KFCurve::GetKeyLeftVelocity(int i) const {
  return HasKeyLeftVelocity(i) ? Field(*this, i - 1, KFCURVEKEY_NEXT_LEFT_VELOCITY) : 0.0f;
}

void KFCurve::SetKeyRightWeighted(int i, bool on) {
  // Only a cubic segment can be weighted, and the last key starts none.
  if (i >= 0 && i < GetKeyCount() - 1 && IsCubic(GetKeyFlags(i)))
    SetKeyWeightedBits(i, on ? uint32_t(KFCURVE_WEIGHTED_RIGHT) : 0u, KFCURVE_WEIGHTED_RIGHT);
}

void KFCurve::SetKeyLeftWeighted(int i, bool on) {
  if (i >= 1 && i <= GetKeyCount() - 1 && IsCubic(GetKeyFlags(i - 1)))
    SetKeyWeightedBits(i - 1, on ? uint32_t(KFCURVE_WEIGHTED_NEXT_LEFT) : 0u, KFCURVE_WEIGHTED_NEXT_LEFT);
}

void KFCurve::SetKeyRightVelocityMode(int i, bool on) {
  if (i >= 0 && i < GetKeyCount() - 1 && IsCubic(GetKeyFlags(i)))
    SetKeyVelocityBits(i, on ? uint32_t(KFCURVE_VELOCITY_RIGHT) : 0u, KFCURVE_VELOCITY_RIGHT);
}

void KFCurve::SetKeyLeftVelocityMode(int i, bool on) {
  if (i >= 1 && i <= GetKeyCount() - 1 && IsCubic(GetKeyFlags(i - 1)))
    SetKeyVelocityBits(i - 1, on ? uint32_t(KFCURVE_VELOCITY_NEXT_LEFT) : 0u, KFCURVE_VELOCITY_NEXT_LEFT);
}

// key is the key that stores the side: key i for its right side, key i - 1 for the left side of
// key i. Setting a weight always switches weighting on. With keepHandle the weight is limited and
// encoded here, so that the slope can make up for rounding.
void KFCurve::SetSideWeight(int key, bool right, float weight, bool keepHandle) {
  ModifyScope scope(*this);
  SetKeyWeightedBits(key, right ? KFCURVE_WEIGHTED_RIGHT : KFCURVE_WEIGHTED_NEXT_LEFT,
                     right ? KFCURVE_WEIGHTED_RIGHT : KFCURVE_WEIGHTED_NEXT_LEFT);
  if (!keepHandle) {
    SetKeyDataValue(key, right ? KFCURVEKEY_RIGHT_WEIGHT : KFCURVEKEY_NEXT_LEFT_WEIGHT, weight);
    return;
  }
  KFCurveKeyAttr* attr = GetKeyAttrForWrite(key);
  if (!attr) return;
  // Within the weight range: a negative or NaN weight would flip or poison the slope.
  float w = weight < KFCURVE_MAX_WEIGHT ? weight : KFCURVE_MAX_WEIGHT;
  // A NaN has already become the maximum, because its comparison above is false. This line lifts
  // small and negative weights to the minimum.
  if (!(w >= KFCURVE_MIN_WEIGHT)) w = KFCURVE_MIN_WEIGHT;
  int n = int(w * KFCURVE_WEIGHT_DIVIDER);
  // n is the divisor in the slope correction below and must not be 0.
  if (n < 1) n = 1;
  int slopeWord = right ? 0 : 1;
  // Very small weights lose precision in the 16-bit field: scale the slope so
  // the handle keeps its length.
  if (w < 0.010001f)
    attr->data[slopeWord] =
        KFCurveFloatToWord(KFCurveWordToFloat(attr->data[slopeWord]) * (w * KFCURVE_WEIGHT_DIVIDER / float(n)));
  uint32_t field = uint32_t(uint16_t(int16_t(n)));
  // Both weights share one word, the right side in the low half and the next key's left side in
  // the high half. The mask preserves the half that is not being set.
  attr->data[KFCURVEKEY_WEIGHTS] = right ? ((attr->data[KFCURVEKEY_WEIGHTS] & 0xFFFF0000u) | field)
                                         : ((attr->data[KFCURVEKEY_WEIGHTS] & 0x0000FFFFu) | (field << 16));
  // The words were written directly, so the cached value is dropped here.
  ResetEvaluationCache();
}

void KFCurve::SetKeyRightWeight(int i, float weight, bool keepHandle) {
  if (i < 0 || i >= GetKeyCount() - 1) return;
  uint32_t flags = GetKeyFlags(i);
  // TCB keys are refused, since the slope correction would rescale their tension or continuity.
  if (IsCubic(flags) && !IsTCB(flags)) SetSideWeight(i, true, weight, keepHandle);
}

void KFCurve::SetKeyLeftWeight(int i, float weight, bool keepHandle) {
  if (i < 1 || i >= GetKeyCount()) return;
  uint32_t pf = GetKeyFlags(i - 1);
  if (IsCubic(pf) && !IsTCB(pf)) SetSideWeight(i - 1, false, weight, keepHandle);
}

void KFCurve::SetKeyRightVelocity(int i, float velocity) {
  if (i < 0 || i >= GetKeyCount() - 1 || !IsCubic(GetKeyFlags(i))) return;
  ModifyScope scope(*this);
  // The bit goes on with the value, since GetKeyRightVelocity reports 0 without it. A caller that
  // wants the value stored but inactive clears the mode afterwards.
  SetKeyVelocityBits(i, KFCURVE_VELOCITY_RIGHT, KFCURVE_VELOCITY_RIGHT);
  SetKeyDataValue(i, KFCURVEKEY_RIGHT_VELOCITY, velocity);
}

void KFCurve::SetKeyLeftVelocity(int i, float velocity) {
  if (i < 1 || i >= GetKeyCount()) return;
  uint32_t pf = GetKeyFlags(i - 1);
  // The left velocity lives in the previous key, so that key's mode is checked and not key i's.
  if (!IsCubic(pf) || IsTCB(pf)) return;
  ModifyScope scope(*this);
  SetKeyVelocityBits(i - 1, KFCURVE_VELOCITY_NEXT_LEFT, KFCURVE_VELOCITY_NEXT_LEFT);
  SetKeyDataValue(i - 1, KFCURVEKEY_NEXT_LEFT_VELOCITY, velocity);
}

// Neutral means that both stored biases, the key's right one and the next key's left one, are
// exactly 0.
int KFCurve::IsKeyNeutralAuto(int i) const {
  uint32_t flags = GetKeyFlags(i);
  return IsCubicAuto(flags) && Word(KeyAttr(i), 0) == 0.0f && Word(KeyAttr(i), 1) == 0.0f ? 1 : 0;
}

bool KFCurve::HasNeutralAutoKeys() const {
  for (int i = 1; i < GetKeyCount(); ++i) {
    uint32_t flags = GetKeyFlags(i);
    // The exact comparison of the type field leaves out broken automatic keys, which
    // IsKeyNeutralAuto does not do.
    if (IsCubic(flags) && (flags & KFCURVE_TANGEANT_TYPE_MASK) == KFCURVE_TANGEANT_AUTO &&
        Word(KeyAttr(i), 0) == 0.0f && Word(KeyAttr(i), 1) == 0.0f)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- evaluation

float KFCurve::CubicValue(int c, int n, double u) const {
  double d = KFCurveSeconds(GetKeyTime(c), GetKeyTime(n));
  double p0 = GetKeyValue(c), p3 = GetKeyValue(n);
  // Key c holds the weights of both ends of the segment, so its flags alone decide. Without
  // weights the control points lie at thirds of the span and time runs evenly with u. Values 0 and
  // 1 with flat slopes give 0.15625 at u = 0.25.
  if (!(GetKeyFlags(c) & KFCURVE_WEIGHTED_ALL)) {
    double p1 = p0 + double(GetKeyRightSlope(c)) * d / 3.0;
    double p2 = p3 - double(GetKeyLeftSlope(n)) * d / 3.0;
    return float(Bezier3(p0, p1, p2, p3, u));
  }
  float w1 = GetKeyRightWeight(c), w2 = GetKeyLeftWeight(n);
  double p1 = p0 + double(GetKeyRightSlope(c)) * d * w1;
  double p2 = p3 - double(GetKeyLeftSlope(n)) * d * w2;
  // Weights shift the control points in time, so u is no longer the curve parameter; s is the
  // parameter at which the time Bezier reaches u.
  double s = KFCurveSolveSecant(0.0f, 1.0f, float(u), w1, w2);
  return float(Bezier3(p0, p1, p2, p3, s));
}

// Slope in value units per second at fraction u, from the same control values as CubicValue.
float KFCurve::CubicSlope(int c, int n, double u) const {
  double d = KFCurveSeconds(GetKeyTime(c), GetKeyTime(n));
  if (d == 0.0) return 0.0f;
  double p0 = GetKeyValue(c), p3 = GetKeyValue(n);
  if (!(GetKeyFlags(c) & KFCURVE_WEIGHTED_ALL)) {
    double p1 = p0 + double(GetKeyRightSlope(c)) * d / 3.0;
    double p2 = p3 - double(GetKeyLeftSlope(n)) * d / 3.0;
    // The derivative of a cubic Bezier is 3 times the quadratic over its differences; dividing by
    // d turns it from per span to per second.
    return float(3.0 * Bezier2(p1 - p0, p2 - p1, p3 - p2, u) / d);
  }
  float w1 = GetKeyRightWeight(c), w2 = GetKeyLeftWeight(n);
  double p1 = p0 + double(GetKeyRightSlope(c)) * d * w1;
  double p2 = p3 - double(GetKeyLeftSlope(n)) * d * w2;
  double s = KFCurveSolveSecant(0.0f, 1.0f, float(u), w1, w2);
  double dv = Bezier2(p1 - p0, p2 - p1, p3 - p2, s);
  // The differences of the abscissae 0, w1, 1 - w2 and 1. Value and time derivatives both lack the
  // factor 3, which cancels in the quotient.
  double dx = Bezier2(w1, 1.0 - w2 - w1, w2, s);
  // Time stands still here, so the tangent is vertical and has no finite slope.
  if (dx == 0.0) return 0.0f;
  return float(dv / dx / d);
}

// Takes a fractional key index, the form the key search returns: 2.25 means a quarter of the way
// in time from key 2 to key 3.
float KFCurve::EvaluateAtIndex(double index) const {
  int count = GetKeyCount();
  if (count == 0) return mDefaultValue;
  if (count == 1 || !(index > 0.0))  // NaN and indices before the first key
    return GetKeyValue(0);
  if (index >= count - 1) return GetKeyValue(count - 1);
  int c = int(std::floor(index));
  int n = int(std::ceil(index));
  // Exactly on a key the value is read directly, whatever the interpolation.
  if (c == n) return GetKeyValue(c);
  double u = index - c;
  uint32_t flags = GetKeyFlags(c);
  // A constant segment holds its own key's value, or with the "next" bit jumps at once to the
  // value of the following key.
  if (IsConstant(flags)) return (flags & KFCURVE_CONSTANT_NEXT) ? GetKeyValue(n) : GetKeyValue(c);
  if (IsLinear(flags)) return float(GetKeyValue(c) + (double(GetKeyValue(n)) - GetKeyValue(c)) * u);
  if (IsCubic(flags)) return CubicValue(c, n, u);
  return 0.0f;
}

// Turns a time into a fractional key index. A time outside the keys is folded back into their
// range for the repeating modes or pinned to an end key, and FindKey does the search. An empty
// curve gives -1.
double KFCurve::FindKeyExtrapolated(KTime time, int* hint) {
  int count = GetKeyCount();
  if (count == 0) return -1.0;
  int* where = hint ? hint : &mLastFoundIndex;
  int64_t t = time.Get();
  int64_t t0 = KeyAddress(0).time;
  int64_t tn = KeyAddress(count - 1).time;
  // 128 bits, because the difference of two 64-bit times may not fit into 64.
  __int128 period = __int128(tn) - t0;
  if (t < t0) {
    // Read as unsigned, a count of -1 becomes 4294967295 repetitions, in effect unlimited.
    uint32_t r = uint32_t(mPreExtrapolationCount);
    if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_CONST || period <= 0) {
      *where = 0;
      return 0.0;
    }
    double limit = double(t0) - double(r) * double(period);
    __int128 limitTicks;
    // A limit below the 64-bit range is moved to a whole number of periods from the first key that
    // still fits.
    if (limit < -kTwo63) {
      __int128 q = (-(__int128(1) << 63) - t0) / period;
      limitTicks = t0 + (q + 1) * period;
    } else {
      limitTicks = ToTicks(limit);
    }
    if (t <= limitTicks) {
      *where = 0;
      return 0.0;
    }
    __int128 offset = __int128(t) - t0;
    __int128 back = -(offset / period);
    // For keys from 0 to 100 and time -130, back is 1 and d is -30. Repetition looks up 100 - 30 =
    // 70. Mirroring reverses the even copies: -30 has back 0 and maps to 30, while -130 runs
    // forward and maps to 70.
    __int128 d = offset + back * period;  // in (-period, 0]
    if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_REPETITION) return FindKey(KTime(int64_t(tn + d)), hint);
    if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION)
      return FindKey(KTime(int64_t(back % 2 == 0 ? t0 - d : tn + d)), hint);
    return FindKey(time, hint);
  }
  if (t > tn) {
    uint32_t r = uint32_t(mPostExtrapolationCount);
    if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_CONST || period <= 0) {
      *where = count - 1;
      return count - 1;
    }
    __int128 limitTicks = tn + __int128(r) * period;
    // Caps the limit so that a huge count cannot go past the largest time.
    if (limitTicks > KTime::kInfinite) limitTicks = KTime::kInfinite;
    if (t >= limitTicks) {
      *where = count - 1;
      return count - 1;
    }
    __int128 offset = __int128(t) - tn;
    __int128 whole = offset / period;
    // For keys from 0 to 100, time 130 has whole 0 and d 30: repetition looks up 30, mirroring 100
    // - 30 = 70. Time 230 has whole 1 and maps to 30 in both modes.
    __int128 d = offset - whole * period;  // in [0, period)
    if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_REPETITION) return FindKey(KTime(int64_t(t0 + d)), hint);
    if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION)
      return FindKey(KTime(int64_t(whole % 2 == 0 ? tn - d : t0 + d)), hint);
    return FindKey(time, hint);
  }
  return FindKey(time, hint);
}

// Value at any time. Keep-slope extrapolation is handled here as a straight line, because its
// values lie outside the keys and no key index could stand for them. The rest goes through
// FindKeyExtrapolated and EvaluateAtIndex.
float KFCurve::Evaluate(KTime time, int* hint) {
  int count = GetKeyCount();
  // One key has no slope to extend, so extrapolation by slope needs two.
  if (count >= 2) {
    int64_t t0 = KeyAddress(0).time;
    int64_t tn = KeyAddress(count - 1).time;
    double period = double(tn) - double(t0);
    if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_KEEP_SLOPE && time.Get() < t0) {
      double s = GetKeyRightSlope(0);
      double r = double(uint32_t(mPreExtrapolationCount));
      // The line runs for r periods, or without end for -1, and then stays at its last value.
      if (double(time.Get()) >= double(t0) - r * period || mPreExtrapolationCount == -1)
        return float(GetKeyValue(0) + s * (double(time.Get()) - double(t0)) / KTime::kOneSecond);
      return float(GetKeyValue(0) - s * r * period / KTime::kOneSecond);
    }
    if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_KEEP_SLOPE && time.Get() > tn) {
      double s = GetKeyLeftSlope(count - 1);
      double r = double(uint32_t(mPostExtrapolationCount));
      if (double(time.Get()) <= double(tn) + r * period || mPostExtrapolationCount == -1)
        return float(GetKeyValue(count - 1) + s * (double(time.Get()) - double(tn)) / KTime::kOneSecond);
      // With last value 10, slope 1.5, a period of 2 seconds and count 3, the curve stays at 10 +
      // 1.5 * 3 * 2 = 19 from 6 seconds after the last key.
      return float(GetKeyValue(count - 1) + s * r * period / KTime::kOneSecond);
    }
  }
  return EvaluateAtIndex(FindKeyExtrapolated(time, hint));
}

// Remembers one time and its value. On a hit, hint is not updated. Code that changes keys must
// call ResetEvaluationCache, as the setters above do, or the old value is returned.
float KFCurve::EvaluateCached(KTime time, int* hint) {
  if (time != mCachedTime) {
    float value = Evaluate(time, hint);
    mCachedTime = time;
    mCachedValue = value;
  }
  return mCachedValue;
}

// The side matters only exactly on a key, where the slopes may differ; inside a segment both give
// the same result. The search does not fold the time, so extrapolation modes have no influence.
float KFCurve::SlopeAtTime(KTime time, int* hint, bool right) {
  int count = GetKeyCount();
  if (count < 2) return 0.0f;
  double f = FindKey(time, hint);
  int c = int(std::floor(f));
  int n = int(std::ceil(f));
  if (c < 0 || n > count - 1) return 0.0f;
  if (c == n) return right ? GetKeyRightSlope(c) : GetKeyLeftSlope(c);
  uint32_t flags = GetKeyFlags(c);
  if (IsLinear(flags)) return SlopeBetween(c, n);
  if (IsCubic(flags)) return CubicSlope(c, n, f - c);
  return 0.0f;
}

float KFCurve::EvaluateLeftSlope(KTime time, int* hint) { return SlopeAtTime(time, hint, false); }

float KFCurve::EvaluateRightSlope(KTime time, int* hint) { return SlopeAtTime(time, hint, true); }

// ---------------------------------------------------------------- unrolled keys and statistics

int KFCurve::GetExtrapolatedKeyCount() const {
  int count = GetKeyCount();
  if (count == 0) return 0;
  // Neighbouring copies share their end key, so each repetition adds count - 1 keys. Four keys
  // with 2 repetitions before and 1 after make 4 + 3 * 3 = 13. Unlimited counts saturate at
  // INT_MAX.
  __int128 total = __int128(count) + __int128(count - 1) * (__int128(uint32_t(mPreExtrapolationCount)) +
                                                            __int128(uint32_t(mPostExtrapolationCount)));
  return total > INT_MAX ? INT_MAX : int(total);
}

// Maps index n in the unrolled sequence of all copies to a real key. region is 0 before the
// sequence, 1 in the copies ahead, 2 in the real keys, 3 in the copies after and 4 past the end.
int KFCurve::MapExtrapolatedIndex(int n, int* region) const {
  int count = GetKeyCount();
  if (count == 0) {
    if (region) *region = 0;
    return -1;
  }
  // 128-bit: (count - 1) x repetitions exceeds 64 bits for unlimited counts.
  using Wide = __int128;
  int reg = 0;
  Wide key = 0;
  // Keys per copy. With a single key m is 0, but regions 1 and 3 are then empty, so the remainders
  // below never divide by zero.
  Wide m = count - 1;
  Wide rp = uint32_t(mPreExtrapolationCount), rq = uint32_t(mPostExtrapolationCount);
  Wide x = n;
  if (x < 0) {
    reg = 0;
    key = 0;
  } else if (x < m * rp) {
    reg = 1;
    if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_CONST)
      key = 0;
    else if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_REPETITION)
      key = x % m;
    else if (mPreExtrapolation == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION)
      key = ((rp - x / m) % 2 != 0) ? count - (x % m) - 1 : x % m;
    else
      key = x;
  } else if (x < count + m * rp) {
    reg = 2;
    key = x - m * rp;
  } else if (x >= count + m * (rp + rq)) {
    reg = 4;
    key = m;
  } else {
    reg = 3;
    // With four keys and 2 copies ahead, the real keys are n = 6 to 9. For n = 10 the sum is 7 and
    // g is 1: repetition gives key 1, and mirroring, turning back from key 3, gives key 2.
    Wide g = (count + x - m * rp - 1) % m;
    if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_CONST)
      key = m;
    else if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_REPETITION)
      key = g;
    else if (mPostExtrapolation == KFCURVE_EXTRAPOLATION_MIRROR_REPETITION)
      key = ((count + x - m * rp - 1) / m - 1) % 2 != 0 ? count - g - 1 : g;
    else
      key = x;
  }
  // Every answer names an existing key.
  if (key < 0) key = 0;
  if (key > m) key = m;
  if (region) *region = reg;
  return int(key);
}

// Grades how regularly the keys are spaced. 2 means one interpolation and even spacing, 1 the same
// with uneven spacing or fewer than two keys, and 0 mixed interpolation or cubic keys in other
// than automatic modes.
int KFCurve::GetSamplingInfo(KTime* first, KTime* interval) const {
  int count = GetKeyCount();
  int result = count < 2 ? 1 : 2;
  KTime start = count > 0 ? GetKeyTime(0) : KTime(0);
  KTime step = count > 1 ? GetKeyTime(1) - GetKeyTime(0) : KTime(0);
  if (first) *first = start;
  if (interval) *interval = step;
  for (int k = 1; k < count; ++k) {
    uint32_t flags = GetKeyFlags(k);
    if ((flags & KFCURVE_INTERPOLATION_ALL) != (GetKeyFlags(k - 1) & KFCURVE_INTERPOLATION_ALL)) return 0;
    uint32_t mode = flags & KFCURVE_TANGEANT_TYPE_MASK;
    if (IsCubic(flags) && mode != KFCURVE_TANGEANT_AUTO && mode != KFCURVE_TANGEANT_AUTO_BREAK) return 0;
    __int128 diff = __int128((GetKeyTime(k) - GetKeyTime(k - 1)).Get()) - step.Get();
    // One tick of difference is allowed, as evenly sampled times are rounded to whole ticks. The
    // loop goes on because a later key can still lower the result to 0.
    if (diff > 1 || diff < -1) result = 1;
  }
  return result;
}

// Returns the mean distance between keys, rounded down to a tick. With fewer than two keys the
// mean and shortest are infinite and the longest is 0.
KTime KFCurve::GetKeyIntervalStats(KTime* shortest, KTime* longest) const {
  int64_t low = KTime::kInfinite, high = 0;
  __int128 sum = 0;
  int count = GetKeyCount();
  for (int k = 1; k < count; ++k) {
    int64_t d = (GetKeyTime(k) - GetKeyTime(k - 1)).Get();
    if (d < low) low = d;
    if (d > high) high = d;
    sum += d;
  }
  if (shortest) *shortest = KTime(low);
  if (longest) *longest = KTime(high);
  return count < 2 ? KTIME_INFINITE : KTime(int64_t(sum / (count - 1)));
}

// Finds the turning points strictly inside segment i by solving for the zeros of the cubic's
// derivative. The control values lie at thirds of the span, so weights are not taken into account.
int KFCurve::CountSegmentExtrema(int i, KTime* first, KTime* second) const {
  int count = GetKeyCount();
  if (i < 0 || i >= count - 1) return 0;
  KTime ti = GetKeyTime(i), tn = GetKeyTime(i + 1);
  double d = KFCurveSeconds(ti, tn);
  double p0 = GetKeyValue(i), p3 = GetKeyValue(i + 1);
  double p1 = p0 + double(GetKeyRightSlope(i)) * d / 3.0;
  double p2 = p3 - double(GetKeyLeftSlope(i + 1)) * d / 3.0;
  // The derivative as a u^2 + b u + c. Values 0 and 0 with slopes 3 and -3 over one second give
  // control values 1 and 1, so a = 0, b = -6, c = 3 and a single root at u = 0.5.
  double a = 3 * p3 - 9 * p2 + 9 * p1 - 3 * p0;
  double b = 6 * p2 - 12 * p1 + 6 * p0;
  double c = 3 * p1 - 3 * p0;
  double roots[2];
  int rootCount = 0;
  if (a == 0.0) {
    if (b != 0.0) roots[rootCount++] = -c / b;  // the derivative is linear
  } else {
    double disc = b * b - 4 * a * c;
    if (disc == 0.0) {
      roots[rootCount++] = -b / (2 * a);
    } else if (disc > 0.0) {
      double r1 = (-b - std::sqrt(disc)) / (2 * a), r2 = (std::sqrt(disc) - b) / (2 * a);
      // Sorted so that first is the earlier time.
      roots[rootCount++] = r1 < r2 ? r1 : r2;
      roots[rootCount++] = r1 < r2 ? r2 : r1;
    }
  }
  int found = 0;
  for (int r = 0; r < rootCount; ++r) {
    // A tiny a can push a root to infinity, which must not reach the tick conversion.
    if (!std::isfinite(roots[r])) continue;
    KTime t(ToTicks(double(ti.Get()) + roots[r] * d * KTime::kOneSecond));
    // Tested after rounding to ticks, so roots on or next to an end key drop out, as do those of a
    // zero-length segment. Only accepted roots are counted, so the later root may be the one
    // returned in first.
    if (!(ti < t && t < tn)) continue;
    if (found == 0 && first) *first = t;
    if (found == 1 && second) *second = t;
    ++found;
  }
  return found;
}

// Adds the curve's values to the times found. They come from Evaluate and so follow the segment's
// actual interpolation. Outputs for extrema that were not found stay untouched, so callers must
// check the returned count.
int KFCurve::GetSegmentExtrema(int i, KTime* first, float* firstValue, KTime* second, float* secondValue) {
  KTime a, b;
  int found = CountSegmentExtrema(i, &a, &b);
  if (found >= 1) {
    if (first) *first = a;
    if (firstValue) *firstValue = Evaluate(a);
  }
  if (found >= 2) {
    if (second) *second = b;
    if (secondValue) *secondValue = Evaluate(b);
  }
  return found;
}

int KFCurve::GetSegmentExtremaValues(int i, float* firstValue, float* secondValue) {
  return GetSegmentExtrema(i, nullptr, firstValue, nullptr, secondValue);
}
