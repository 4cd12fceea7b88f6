#pragma once
// Transform contexts of the matrix converters: thirteen affine matrices placed
// around the translation, rotation and scaling of a transform, with the
// composition of a full transform from a context and the split of a full
// transform again under another context. Matrices use the kit's row-vector
// layout (a point p maps to p x M); below, A . B applies A first.

#include "interchange/base/math/KFbxMat44.h"

enum class KFbxMatrixSlot : int {
  LeadingGlobal = 0,
  LeadingTranslation = 1,
  TrailingTranslation = 2,
  LeadingRotation = 3,
  TrailingRotation = 4,
  LeadingScaling = 5,
  TrailingScaling = 6,
  TrailingGlobal = 7,
  CompensationTail = 8,
  CompensationLeadingRotation = 9,
  CompensationTrailingRotation = 10,
  RotationPivot = 11,
  ScalingPivot = 12,
};

class KFbxMatrixSlotSet {
public:
  static constexpr int kSlotCount = 13;

  KFbxMatrixSlotSet();

  // Slot out of 0..12: nothing (the getter leaves out alone).
  void Get(int slot, KFbxAffineMat44& out) const;
  // Copies the matrix; the slot counts as identity when it equals the identity
  // within 1e-6; a non-identity slot clears the all-identity flag for good
  // (until Reset).
  void Set(int slot, const KFbxAffineMat44& matrix);
  void Get(KFbxMatrixSlot slot, KFbxAffineMat44& out) const { Get(int(slot), out); }
  void Set(KFbxMatrixSlot slot, const KFbxAffineMat44& matrix) { Set(int(slot), matrix); }
  bool IsIdentity(int slot) const { return slot < 0 || slot >= kSlotCount || mIdentity[slot]; }
  bool IsAllIdentity() const { return mAllIdentity; }
  // Every slot counts as identity again; the stored matrices stay.
  void Reset();
  // All thirteen matrices equal within 1e-6.
  bool Equals(const KFbxMatrixSlotSet& other) const;

  // F = M7 . inv(M12) . M6 . S . M5 . M12 . inv(M11) . M4 . R . M3 . M11 . Tc . M2 . T . M1 . M0,
  // identity slots (and their inverses) left out; Tc, present when slot 8 is
  // not identity, is the translation of M8 . X4 . R . X3 (X3 = slot 3, or 9
  // when 3 is identity; X4 = slot 4, or 10). Answers whether slot 8, 11 or 12
  // took part (the translation then has to be written).
  bool Compose(KFbxAffineMat44& result, const double t[3], const KFbxAffineMat44& rotation, const double s[3]) const;
  // Splits f under this context (slots 8-12 not used) into scaling, XYZ Euler
  // angles (degrees) and translation; the inverse of Compose for a context of
  // slots 0-7 whose slots 2-5 are rotations.
  void Decompose(const KFbxAffineMat44& f, double t[3], double r[3], double s[3]) const;

private:
  KFbxAffineMat44 mSlots[kSlotCount];
  bool mIdentity[kSlotCount];
  bool mAllIdentity = true;
};

#include "interchange/base/time/KTime.h"

#include <functional>

class KFCurve;

// One resampling of nine transform curves (T x, y, z, R x, y, z, S x, y, z)
// from a source context to a destination context.
struct KFbxMatrixConversion {
  const KFbxMatrixSlotSet* source = nullptr;
  const KFbxMatrixSlotSet* destination = nullptr;
  KTime period{0};
  KTime spanStart{0};
  KTime spanStop{0};
  bool alignToPeriod = true;
  bool keyAtStop = true;
  // In: whether the translation curves are replaced; set when the source
  // context needs it.
  bool writeTranslation = true;
  int sourceOrder = 0;
  int destinationOrder = 0;
  // Optional rotation sampler (x, y, z at a time) instead of the curves.
  std::function<void(KTime, double[3])> sampleRotation;
};

// t, r (source order), s -> t', r' (destination order), s'.
void KFbxConvertTransformValues(KFbxMatrixConversion& conversion, const double in[9], double out[9]);
// Resamples the nine curves (every one non-null) at the period under the
// destination context: keys on the period grid over the curves' common key
// range within the span (plus one at the stop), with the key modes of the
// source keys and, for user tangents, slopes from neighbouring samples made
// Euler-continuous. defaults (in/out) are converted too: the last key's
// values when there are keys. With outputDefaults the curves' default values
// become their own defaults converted. False, with nothing changed, for keyed curves
// and a period not above 0.
bool KFbxConvertTransformCurves(KFbxMatrixConversion& conversion, KFCurve* curves[9], double defaults[9],
                                bool outputDefaults);
