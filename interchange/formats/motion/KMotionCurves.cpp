/*
 * Builds the keys that motion readers put on animation curves and finishes those curves once an
 * import is done. Readers add keys one at a time through KMotionSetKey, then
 * KMotionEndImportedCurves closes the open key changes and runs the globally chosen rotation
 * filter and constant-key reduction on the underlying KFCurve objects.
 */
#include "interchange/formats/motion/KMotionCurves.h"

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/formats/motion/KMotionGimbleKillerFilter.h"

namespace {

// Stops at the first missing curve and leaves the rest of raw unset, so raw may be used only after
// true.
bool MotionCurvesRaw(KFbxAnimCurve* const three[3], KFCurve* raw[3]) {
  for (int c = 0; c < 3; ++c) {
    raw[c] = three && three[c] ? three[c]->GetKFCurve() : nullptr;
    if (!raw[c]) return false;
  }
  return true;
}

}  // namespace

// The array itself must not be null; a null curve in it gives false.
bool KMotionCurvesUnkeyed(KFbxAnimCurve* const three[3]) {
  for (int c = 0; c < 3; ++c)
    if (!three[c] || three[c]->GetKeyCount() != 0) return false;
  return true;
}

KFCurveKey KMotionKeyRecord(uint32_t interpolation, float weight) {
  // KeyAdd's default key, then KeySet's attributes over it.
  KFCurveKey record = KFbxAnimCurveKey().GetRecord();
  // Time and value are placeholders here; KMotionAddKey sets both on its own copy of the record.
  record.Set(KTime(), 0.0f, interpolation, KFCURVE_TANGEANT_AUTO, 0.0f, 0.0f, KFCURVE_WEIGHTED_NONE, weight, weight,
             0.0f, 0.0f);
  return record;
}

void KMotionAddKey(KFbxAnimCurve* curve, const KFCurveKey& record, KTime time, float value) {
  if (!curve) return;
  KFbxAnimCurveKey key(record);
  key.SetTime(time);
  key.SetValue(value);
  curve->AddKey(time, &key);
}

void KMotionSetKey(KFbxAnimCurve* curve, KTime time, double value) {
  // Built on the first call and shared by later ones, so adding a key does not rebuild its
  // attributes.
  static const KFCurveKey record = KMotionKeyRecord(KFCURVE_INTERPOLATION_CUBIC, float(0.3333333));
  KMotionAddKey(curve, record, time, float(value));
}

void KMotionFilterRotationCurves(KFCurve* turns[3], int rotationOrder, bool keysAligned) {
  // Modes other than 1 and 2 leave the curves as they are. The order and keysAligned matter to the
  // unroll alone.
  const int mode = KFCurveGetRotationFilterMode();
  if (mode == 2) {
    KFCurveFilterUnroll unroll;
    if (rotationOrder >= 0) unroll.SetRotationOrder(rotationOrder);
    unroll.SetKeysAligned(keysAligned);
    unroll.Apply(turns, 3);
  } else if (mode == 1) {
    KMotionGimbleKillerFilter killer;
    killer.Apply(turns, 3);
  }
}

void KMotionEndImportedCurves(KFbxAnimCurve* const translation[3], KFbxAnimCurve* const rotation[3], bool filter,
                              bool keysAligned) {
  KFCurve* moves[3];
  KFCurve* turns[3];
  // With filter false or a curve missing, the raw array is not fully set, so the flags guard its
  // later uses.
  const bool haveMoves = filter && MotionCurvesRaw(translation, moves);
  const bool haveTurns = filter && MotionCurvesRaw(rotation, turns);
  const bool reduce = KFCurveGetReduceConstantKeys();
  KFCurveFilterConstantKeyReducer reducer;
  // The rotation filter works on the three curves together, so all of them must be closed before
  // it starts. Translation curves are reduced singly and can be closed and reduced in turn.
  for (int c = 0; rotation && c < 3; ++c)
    if (rotation[c]) rotation[c]->EndKeyChanges();
  if (haveTurns) {
    KMotionFilterRotationCurves(turns, -1, keysAligned);
    if (reduce) reducer.Apply(turns, 3);
  }
  for (int c = 0; translation && c < 3; ++c) {
    if (!translation[c]) continue;
    translation[c]->EndKeyChanges();
    if (haveMoves && reduce) reducer.Apply(*moves[c]);
  }
}
