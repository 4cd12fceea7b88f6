// Composition and decomposition of transforms under a matrix slot set.

#include "interchange/animation/filters/KFbxMatrixSlotSet.h"

#include "interchange/base/math/KFbxRotation.h"

#include <cmath>

namespace {

// result = first . second (first applied first: the ordinary row-vector product).
KFbxAffineMat44 SlotChain(const KFbxAffineMat44& first, const KFbxAffineMat44& second) {
  // The product is built in a local matrix, so a caller may assign it to one of the arguments, as
  // in f = SlotChain(f, m). Translation sits in row 3.
  KFbxAffineMat44 result;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += first.Get(i, k) * second.Get(k, j);
      result.SetElement(i, j, sum);
    }
  return result;
}

KFbxAffineMat44 SlotInverse(const KFbxAffineMat44& m) {
  KFbxAffineMat44 result;
  KFbxAffineMat44::InverseOrthogonal(result, m);
  // Column 3 is set to exactly 0, 0, 0, 1 so that chains of inverses stay affine.
  result.SetElement(0, 3, 0.0);
  result.SetElement(1, 3, 0.0);
  result.SetElement(2, 3, 0.0);
  result.SetElement(3, 3, 1.0);
  return result;
}

KFbxAffineMat44 SlotDiagonal(const double s[3]) {
  // Relies on a default-constructed matrix being the identity: only the diagonal's first three
  // entries are written.
  KFbxAffineMat44 m;
  for (int i = 0; i < 3; ++i)
    m.SetElement(i, i, s[i]);
  return m;
}

// Row lengths, all negated when the 3x3 determinant is negative.
void SlotScale(const KFbxAffineMat44& m, double s[3]) {
  // The signs of single axes are not recovered. A diagonal of (-2, 3, 4) has determinant -24 and
  // gives (-2, -3, -4), while (-2, -3, 4) has determinant 24 and gives (2, 3, 4).
  for (int i = 0; i < 3; ++i)
    s[i] = std::sqrt(m.Get(i, 0) * m.Get(i, 0) + m.Get(i, 1) * m.Get(i, 1) + m.Get(i, 2) * m.Get(i, 2));
  if (KFbxDeterminant3x3(m.Double44()) < 0.0)
    for (int i = 0; i < 3; ++i)
      s[i] = -s[i];
}

// The pure rotation (3x3) of m's no-scale Euler angles.
KFbxAffineMat44 SlotRotationOf(const KFbxAffineMat44& m) {
  // Passing through Euler angles drops the scaling, so a scaled slot contributes only its turn.
  double angles[3];
  KFbxMatrixToEulerNoScale(angles, m.Double44());
  KFbxAffineMat44 r;
  KFbxMakeRotationMatrix(r.Double44(), angles);
  return r;
}

}  // namespace

KFbxMatrixSlotSet::KFbxMatrixSlotSet() {
  for (bool& flag : mIdentity)
    flag = true;
}

void KFbxMatrixSlotSet::Get(int slot, KFbxAffineMat44& out) const {
  // An index out of range leaves out as the caller had it; Set ignores such an index too.
  if (slot >= 0 && slot < kSlotCount) out = mSlots[slot];
}

void KFbxMatrixSlotSet::Set(int slot, const KFbxAffineMat44& matrix) {
  if (slot < 0 || slot >= kSlotCount) return;
  mSlots[slot] = matrix;
  mSlots[slot].SetElement(0, 3, 0.0);
  mSlots[slot].SetElement(1, 3, 0.0);
  mSlots[slot].SetElement(2, 3, 0.0);
  mSlots[slot].SetElement(3, 3, 1.0);
  // A matrix within 1e-6 of the identity is flagged, and Compose and Decompose then skip the slot
  // instead of multiplying by it.
  mIdentity[slot] = KFbxAffineMat44::Compare(matrix, KFbxAffineMat44(), 1e-6) == 0;
  // The flag can only drop here. Putting an identity back into a slot does not raise it again;
  // only Reset does. Until then Decompose takes its general path, where the per-slot flags still
  // skip the slot.
  mAllIdentity = mAllIdentity && mIdentity[slot];
}

void KFbxMatrixSlotSet::Reset() {
  for (bool& flag : mIdentity)
    flag = true;
  mAllIdentity = true;
}

bool KFbxMatrixSlotSet::Equals(const KFbxMatrixSlotSet& other) const {
  for (int i = 0; i < kSlotCount; ++i) {
    // A flagged slot is compared as the exact identity, whatever matrix it holds, since Reset
    // raises the flags without clearing the matrices.
    const KFbxAffineMat44 identity;
    const KFbxAffineMat44& a = mIdentity[i] ? identity : mSlots[i];
    const KFbxAffineMat44& b = other.mIdentity[i] ? identity : other.mSlots[i];
    if (KFbxAffineMat44::Compare(a, b, 1e-6) != 0) return false;
  }
  return true;
}

// Builds f = M7 . M12^-1 . M6 . S . M5 . M12 . M11^-1 . M4 . R . M3 . M11 . (slot 8's offset) . M2
// . T . M1 . M0, leaving out identity slots. The leftmost factor acts first, so the order of the
// calls is the order of the transform. The return value tells the caller that rotation or scaling
// can move the origin, so the translation must be written too.
bool KFbxMatrixSlotSet::Compose(KFbxAffineMat44& result, const double t[3], const KFbxAffineMat44& rotation,
                                const double s[3]) const {
  KFbxAffineMat44 f;
  bool writesTranslation = false;
  auto then = [&](int slot) {
    if (!mIdentity[slot]) f = SlotChain(f, mSlots[slot]);
  };
  auto thenInverse = [&](int slot) {
    if (!mIdentity[slot]) f = SlotChain(f, SlotInverse(mSlots[slot]));
  };
  then(7);
  thenInverse(12);
  then(6);
  f = SlotChain(f, SlotDiagonal(s));
  then(5);
  then(12);
  // Slot 11 and its inverse enclose the rotation, as slot 12 does the scaling, which makes a
  // translation stored there a pivot. With slot 11 a move of 1 along x and a half turn about z,
  // the origin goes to -1, turns to 1 and ends at 2.
  thenInverse(11);
  then(4);
  f = SlotChain(f, rotation);
  then(3);
  then(11);
  // Only the translation of M8 . M4 . R . M3 is added, not its rotation. Slots 10 and 9 replace 4
  // and 3 when those are identity. With slot 8 a move of 2 along x and a half turn about z, the
  // offset added is -2 along x.
  if (!mIdentity[8]) {
    KFbxAffineMat44 a = mSlots[8];
    const int x4 = !mIdentity[4] ? 4 : (!mIdentity[10] ? 10 : -1);
    const int x3 = !mIdentity[3] ? 3 : (!mIdentity[9] ? 9 : -1);
    if (x4 >= 0) a = SlotChain(a, mSlots[x4]);
    a = SlotChain(a, rotation);
    if (x3 >= 0) a = SlotChain(a, mSlots[x3]);
    KFbxAffineMat44 tc;
    for (int j = 0; j < 3; ++j)
      tc.SetElement(3, j, a.Get(3, j));
    f = SlotChain(f, tc);
    writesTranslation = true;
  }
  then(2);
  KFbxAffineMat44 tm;
  for (int j = 0; j < 3; ++j)
    tm.SetElement(3, j, t[j]);
  f = SlotChain(f, tm);
  then(1);
  then(0);
  result = f;
  return writesTranslation || !mIdentity[11] || !mIdentity[12];
}

// Solves f = M7 . M6 . S . M5 . M4 . R . M3 . M2 . T . M1 . M0 for T, R and S by stripping known
// factors from either end. Slots 8 to 12 are not read. The angles come out in rotation order 0.
void KFbxMatrixSlotSet::Decompose(const KFbxAffineMat44& f, double t[3], double r[3], double s[3]) const {
  if (mAllIdentity) {
    SlotScale(f, s);
    KFbxMatrixToEulerNoScale(r, f.Double44());
    for (int j = 0; j < 3; ++j)
      t[j] = f.Get(3, j);
    return;
  }
  auto inverse = [&](int slot) { return SlotInverse(mSlots[slot]); };
  // The outer slots come off first: trailing ones on the left, leading ones
  // on the right (slot 0 is the last factor, so its inverse goes first).
  KFbxAffineMat44 p = f;
  if (!mIdentity[7]) p = SlotChain(inverse(7), p);
  if (!mIdentity[6]) p = SlotChain(inverse(6), p);
  if (!mIdentity[0]) p = SlotChain(p, inverse(0));
  if (!mIdentity[1]) p = SlotChain(p, inverse(1));
  // p = S . M5 . M4 . R . M3 . M2 . T: scaling over the slots' own row lengths.
  double k[3] = {1.0, 1.0, 1.0};
  for (int slot : {5, 4, 3, 2})
    if (!mIdentity[slot]) {
      double ks[3];
      SlotScale(mSlots[slot], ks);
      for (int j = 0; j < 3; ++j)
        k[j] *= ks[j];
    }
  double g[3];
  SlotScale(p, g);
  for (int j = 0; j < 3; ++j) {
    // What the slots scale by themselves is divided out: a row length of 6 with a slot scaling by
    // 2 leaves 3. A zero k would divide by zero, so the length is then kept.
    g[j] = k[j] != 0.0 ? g[j] / k[j] : g[j];
    // The reciprocals below need nonzero values, so a flattened axis is taken, and reported, as 1.
    if (g[j] == 0.0) g[j] = 1.0;
  }
  SlotScale(SlotDiagonal(g), s);
  const double inverseG[3] = {1.0 / g[0], 1.0 / g[1], 1.0 / g[2]};
  // Built from right to left into M4^-1 . M5^-1 . S^-1, the inverse of the factors in front of R.
  KFbxAffineMat44 peel = SlotDiagonal(inverseG);
  if (!mIdentity[5]) peel = SlotChain(inverse(5), peel);
  if (!mIdentity[4]) peel = SlotChain(inverse(4), peel);
  p = SlotChain(peel, p);
  // p = R . M3 . M2 . T: the rotation with the slots' rotations taken off.
  KFbxAffineMat44 rf = SlotRotationOf(p);
  // The rotations come off the right end, so slot 2 has to go before slot 3.
  if (!mIdentity[2]) rf = SlotChain(rf, SlotRotationOf(inverse(2)));
  if (!mIdentity[3]) rf = SlotChain(rf, SlotRotationOf(inverse(3)));
  // Without a translation, the inverse of rf taken below is a pure rotation and T stays whole in
  // p.
  for (int j = 0; j < 3; ++j)
    rf.SetElement(3, j, 0.0);
  KFbxMatrixToEuler(r, rf.Double44());
  // rest becomes M2^-1 . M3^-1 . R^-1; multiplied onto p it leaves T alone, whose row 3 is the
  // answer.
  KFbxAffineMat44 rest = SlotInverse(rf);
  if (!mIdentity[3]) rest = SlotChain(inverse(3), rest);
  if (!mIdentity[2]) rest = SlotChain(inverse(2), rest);
  p = SlotChain(rest, p);
  for (int j = 0; j < 3; ++j)
    t[j] = p.Get(3, j);
}

// ---------------------------------------------------------------- conversion of nine curves

#include "interchange/animation/KFCurve.h"
#include "interchange/base/math/KFbxEulerContinuity.h"

#include <algorithm>

namespace {

// Interpolation and tangent mode of the key at or before t (key 0 before the
// first); cubic auto without keys.
void MatrixSampleKeyMode(KFCurve& curve, KTime t, uint32_t& interpolation, uint32_t& tangent) {
  interpolation = KFCURVE_INTERPOLATION_CUBIC;
  tangent = KFCURVE_TANGEANT_AUTO;
  if (curve.GetKeyCount() == 0) return;
  // The clamp covers times before the first key and after the last.
  const int k = std::clamp(int(curve.FindKey(t)), 0, curve.GetKeyCount() - 1);
  const uint32_t flags = curve.GetKeyFlags(k);
  interpolation = flags & 0xE;
  tangent = flags & 0xF00;
  // Only these five tangent fields pass through. A field of 0x300, for example, becomes auto on a
  // cubic key and 0 on any other.
  if (tangent != 0x100 && tangent != 0x200 && tangent != 0x400 && tangent != 0x900 && tangent != 0xC00)
    tangent = interpolation == KFCURVE_INTERPOLATION_CUBIC ? uint32_t(KFCURVE_TANGEANT_AUTO) : 0u;
}

}  // namespace

// Both arrays hold translation in 0 to 2, rotation in 3 to 5 and scaling in 6 to 8.
void KFbxConvertTransformValues(KFbxMatrixConversion& cv, const double in[9], double out[9]) {
  KFbxAffineMat44 rotation;
  KFbxRotationOrder(cv.sourceOrder).EulerToMatrix(rotation.Double44(), in + 3);
  KFbxAffineMat44 f;
  // The flag is raised but not lowered here, so one sample that needs translation is enough for
  // the whole conversion.
  if (cv.source->Compose(f, in, rotation, in + 6)) cv.writeTranslation = true;
  cv.destination->Decompose(f, out, out + 3, out + 6);
  // Decompose answers in order 0, so any other order needs its angles rebuilt through a matrix.
  if (cv.destinationOrder != 0) {
    KFbxAffineMat44 m;
    KFbxMakeRotationMatrix(m.Double44(), out + 3);
    KFbxRotationOrder(cv.destinationOrder).MatrixToEuler(out + 3, m.Double44());
  }
}

// Samples the nine curves once per period, converts each sample and replaces the curves with the
// result. All nine pointers must be non-null. defaults is both input and output.
bool KFbxConvertTransformCurves(KFbxMatrixConversion& cv, KFCurve* curves[9], double defaults[9], bool outputDefaults) {
  bool keyed = false;
  for (int c = 0; c < 9; ++c)
    keyed = keyed || curves[c]->GetKeyCount() > 0;
  // Keys need a positive period to step by. This refusal comes before any curve is created or
  // changed.
  if (keyed && cv.period.Get() <= 0) return false;
  KFCurve* outputs[9];
  // Results go into separate curves because each sample still evaluates all nine sources.
  for (int c = 0; c < 9; ++c) {
    outputs[c] = KFCurve::Create();
    outputs[c]->CopyFrom(*curves[c], false);
  }
  double in[9];
  double out[9];
  // The defaults are converted first: without keys they are the whole result, and the call may
  // also raise writeTranslation.
  std::copy(defaults, defaults + 9, in);
  KFbxConvertTransformValues(cv, in, out);
  double last[9];
  std::copy(out, out + 9, last);
  double converted[9];
  std::copy(out, out + 9, converted);

  if (keyed) {
    KTime start = KTIME_INFINITE;
    KTime stop = KTIME_MINUS_INFINITE;
    for (int c = 0; c < 9; ++c)
      if (curves[c]->GetKeyCount() > 0) {
        start = std::min(start, curves[c]->GetKeyTime(0));
        stop = std::max(stop, curves[c]->GetKeyTime(curves[c]->GetKeyCount() - 1));
      }
    start = std::max(start, cv.spanStart);
    stop = std::min(stop, cv.spanStop);
    const int64_t period = cv.period.Get();
    // The integer division truncates toward zero: with a period of 10, 105 becomes 100 and -105
    // becomes -100.
    if (cv.alignToPeriod) start = KTime(start.Get() / period * period);
    const double periodSeconds = cv.period.GetSeconds();
    KTime tol;
    // The loop below ends 2.5% of a period before stop, so that no regular sample falls almost on
    // top of the closing one.
    tol.SetSeconds(0.025 * periodSeconds);
    const double room = (stop - start).GetSeconds() / periodSeconds + 2.0 - tol.GetSeconds();
    for (int c = 0; c < 9; ++c) {
      outputs[c]->ReserveKeys(std::clamp(int(room), 0, 1 << 24));
      outputs[c]->KeyModifyBegin();
    }
    int hints[3] = {0, 0, 0};
    double previous[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int index = 0;
    auto sample = [&](KTime t) {
      uint32_t interpolation[9];
      uint32_t tangent[9];
      for (int c = 0; c < 9; ++c) {
        in[c] = curves[c]->Evaluate(t, &hints[c / 3]);
        MatrixSampleKeyMode(*curves[c], t, interpolation[c], tangent[c]);
      }
      // Runs after the curves are evaluated and before the conversion, so angles it writes replace
      // the curves' own.
      if (cv.sampleRotation) cv.sampleRotation(t, in + 3);
      KFbxConvertTransformValues(cv, in, out);
      for (int c = 0; c < 9; ++c) {
        const int k = outputs[c]->AppendKey(t, float(out[c]));
        outputs[c]->SetKey(k, t, float(out[c]), interpolation[c], tangent[c]);
      }
      double current[9];
      std::copy(out, out + 9, current);
      // The keys keep the converted angles; the nearest equivalent triple serves slopes and the
      // carried-over values only. After 179, a key of -179 counts as 181, a change of 2 instead of
      // -358.
      if (cv.destinationOrder != 12) {
        const double written[3] = {float(out[3]), float(out[4]), float(out[5])};
        KFbxEulerMakeClosest(cv.destinationOrder, current + 3, written, previous + 3);
      }
      // A slope needs two samples, so each one sets the right side of the key before it and its
      // own left side. Going from 1 to 3 over half a second gives 4.
      if (index > 0)
        for (int c = 0; c < 9; ++c)
          if (tangent[c] & 0xC00) {
            const float slope = float((current[c] - previous[c]) / periodSeconds);
            outputs[c]->SetKeyRightSlope(index - 1, slope);
            outputs[c]->SetKeyLeftSlope(index, slope);
          }
      std::copy(current, current + 9, previous);
      std::copy(current, current + 9, last);
      ++index;
    };
    KTime t = start;
    while (t <= stop - tol) {
      sample(t);
      t = KTime(t.Get() + period);
    }
    // A closing sample is taken even if the loop ran zero times. For a span of 0 to 130 and a
    // period of 40, the loop samples 0, 40, 80 and 120; the last key falls on 130 with keyAtStop
    // and on 160 without.
    sample(cv.keyAtStop ? stop : t);
    for (int c = 0; c < 9; ++c)
      outputs[c]->KeyModifyEnd();
  }
  // The caller gets back the last sample's values, or the converted defaults when there were no
  // keys.
  std::copy(last, last + 9, defaults);
  for (int c = 0; c < 9; ++c) {
    if (outputDefaults) outputs[c]->SetValue(float(converted[c]));
    // Translation curves stay untouched unless the caller or Compose asked for them; the working
    // curve is destroyed either way.
    if (c >= 3 || cv.writeTranslation) curves[c]->CopyFrom(*outputs[c], true);
    KFCurveDestroy(outputs[c]);
  }
  return true;
}
