/*
 * Turns calls on an animation curve object into calls on the KFCurve it holds, and moves that
 * curve to and from files. Base versions give fixed answers for a curve without keys, and the
 * forwarding versions fall back to similar ones when the KFCurve is null. Extrapolation settings
 * live twice, in the object and in the KFCurve: GetKFCurve copies them down, and Retrieve copies
 * them back up after reading. Edits that write straight into a key record must be followed by
 * NotifyChange, while the other edits leave the work to the KFCurve's own methods. Storing goes
 * through GetKFCurve, so the settings are pushed before the fields are written.
 */
#include "interchange/animation/KFbxAnimCurve.h"

#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/base/objects/KFbxKitManager.h"

// ---- KFbxAnimCurveBase: the neutral answers of a curve without keys

namespace {

// Each animation class file installs the classes, so linking any of them does it.
const bool kCurveFileInstallsClasses = (KFbxAnimationInitialize(), true);

}  // namespace

KFbxClassHandle KFbxAnimCurveBase::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimCurveBase); }

KFbxAnimCurveBase* KFbxAnimCurveBase::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimCurveBase>(ClassId(), manager, name);
}

// Stores nothing. A null key answers -1, and a real key gets 0 although it is not kept, so 0 from
// this version does not mean a key exists at index 0.
int KFbxAnimCurveBase::AddKey(KTime, const KFbxAnimCurveKey* key, int*) { return key ? 0 : -1; }
bool KFbxAnimCurveBase::ReplaceKey(int, const KFbxAnimCurveKey*) { return false; }
bool KFbxAnimCurveBase::RemoveKeys(int, int) { return false; }
bool KFbxAnimCurveBase::RemoveKey(int) { return false; }
// With no keys there is no time to report, so any index answers the infinite time rather than 0,
// which could be a real key time.
KTime KFbxAnimCurveBase::GetKeyTime(int) const { return KTime(KTime::kInfinite); }
void KFbxAnimCurveBase::SetKeyTime(int, KTime) {}
float KFbxAnimCurveBase::Evaluate(KTime, int*) { return 0.0f; }
float KFbxAnimCurveBase::EvaluateAtIndex(double) { return 0.0f; }

bool KFbxAnimCurveBase::GetKeySpan(KTimeInterval&) const { return false; }

// Wraps the virtual interval overload, so a derived class overrides only that one and both forms
// agree. The caller's two times are written only on success; on false they keep the values they
// came in with.
bool KFbxAnimCurveBase::GetKeySpan(KTime& start, KTime& stop) const {
  KTimeInterval span(start, stop);
  if (!GetKeySpan(span)) return false;
  start = span.GetStart();
  stop = span.GetStop();
  return true;
}

// ---- KFbxAnimCurve

KFbxClassHandle KFbxAnimCurve::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimCurve); }

KFbxAnimCurve* KFbxAnimCurve::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimCurve>(ClassId(), manager, name);
}

KFbxAnimCurve* KFbxAnimCurve::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxAnimCurve>(ClassId(), container, name);
}

// ---- KFbxAnimCurveKFCurve

bool KFbxAnimCurveKFCurve::Construct(const KFbxObject* source) {
  // The KFCurve is created even if the base construction fails, and the result is true only when
  // both steps succeed. An object that answered false may therefore still hold a KFCurve, which
  // Destroy releases.
  const bool constructed = ConstructCurve(source);
  mCurve = KFCurve::Create();
  return constructed && mCurve;
}

// The KFCurve goes first and the pointer is cleared before the base clean-up runs. Calls that
// reach this object during the clean-up then find no curve and get the neutral answers, and the
// KFCurve is not destroyed twice.
void KFbxAnimCurveKFCurve::Destroy(bool recursive, bool dependents) {
  if (mCurve) {
    KFCurveDestroy(mCurve);
    mCurve = nullptr;
  }
  KFbxAnimCurve::Destroy(recursive, dependents);
}

// Needs a non-null mCurve; GetKFCurve tests for it before calling. The object's settings win here:
// whatever extrapolation was set directly on the KFCurve is overwritten.
void KFbxAnimCurveKFCurve::PushExtrapolation() {
  mCurve->SetPreExtrapolation(mPreExtrapolation);
  mCurve->SetPreExtrapolationCount(mPreExtrapolationCount);
  mCurve->SetPostExtrapolation(mPostExtrapolation);
  mCurve->SetPostExtrapolationCount(mPostExtrapolationCount);
}

// This is the point where the two copies of the extrapolation meet. The setters of the base class
// change only the object's members, so a new mode reaches the KFCurve at the next call of this
// method.
KFCurve* KFbxAnimCurveKFCurve::GetKFCurve() {
  if (mCurve) PushExtrapolation();
  return mCurve;
}

void KFbxAnimCurveKFCurve::ClearKeys() {
  if (mCurve) mCurve->ClearKeys();
}

int KFbxAnimCurveKFCurve::GetKeyCount() const { return mCurve ? mCurve->GetKeyCount() : 0; }

// The missing KFCurve is tested before the key, so without one even a null key answers 0; with
// one, a null key answers -1 and nothing is added.
int KFbxAnimCurveKFCurve::AddKey(KTime time, const KFbxAnimCurveKey* key, int* hint) {
  if (!mCurve) return 0;
  return key ? AddKeyRecord(time, key->GetRecord(), hint) : -1;
}

bool KFbxAnimCurveKFCurve::ReplaceKey(int index, const KFbxAnimCurveKey* key) {
  return mCurve && key && ReplaceKeyRecord(index, key->GetRecord());
}

// AddKey and AddKeyAt both end here. It is virtual, so an override sees the keys added by either.
int KFbxAnimCurveKFCurve::AddKeyRecord(KTime time, const KFCurveKey& key, int* hint) {
  return mCurve ? mCurve->AddKey(time, key, hint) : 0;
}

bool KFbxAnimCurveKFCurve::ReplaceKeyRecord(int index, const KFCurveKey& key) {
  return mCurve && mCurve->ReplaceKey(index, key);
}

bool KFbxAnimCurveKFCurve::RemoveKeys(int first, int last) { return mCurve && mCurve->RemoveKeys(first, last); }
bool KFbxAnimCurveKFCurve::RemoveKey(int index) { return mCurve && mCurve->RemoveKey(index); }

KTime KFbxAnimCurveKFCurve::GetKeyTime(int index) const {
  return mCurve ? mCurve->GetKeyTime(index) : KFbxAnimCurveBase::GetKeyTime(index);
}

// Writes the time in place, and the key keeps its index. The caller has to keep the new time
// between those of the neighbouring keys, since GetKeySpan, for one, takes the first and last
// index as the ends of the curve.
void KFbxAnimCurveKFCurve::SetKeyTime(int index, KTime time) {
  if (!mCurve) return;
  mCurve->KeyAddress(index).time = time.Get();
  // The record was changed behind the KFCurve's back, so the change has to be announced by hand,
  // with the kind of edit and the key index.
  mCurve->NotifyChange(KFCURVEEVENT_EDITTIME | KFCURVEEVENT_KEY, index);
}

// Evaluates the KFCurve directly, without pushing the extrapolation settings first.
float KFbxAnimCurveKFCurve::Evaluate(KTime time, int* hint) { return mCurve ? mCurve->Evaluate(time, hint) : 0.0f; }
float KFbxAnimCurveKFCurve::EvaluateAtIndex(double index) { return mCurve ? mCurve->EvaluateAtIndex(index) : 0.0f; }

bool KFbxAnimCurveKFCurve::GetKeySpan(KTimeInterval& span) const {
  // One key has no extent, so it counts as no span. With keys at 0, 1 and 3 seconds the span runs
  // from 0 to 3.
  if (!mCurve || mCurve->GetKeyCount() < 2) return false;
  span.Set(mCurve->GetKeyTime(0), mCurve->GetKeyTime(mCurve->GetKeyCount() - 1));
  return true;
}

void KFbxAnimCurveKFCurve::ReserveKeys(int count) {
  if (mCurve) mCurve->ReserveKeys(count);
}

void KFbxAnimCurveKFCurve::BeginKeyChanges() {
  if (mCurve) mCurve->KeyModifyBegin();
}

void KFbxAnimCurveKFCurve::EndKeyChanges() {
  if (mCurve) mCurve->KeyModifyEnd();
}

// The time goes in twice, once inside the default key's record and once as the argument that
// places the key, so the two agree.
int KFbxAnimCurveKFCurve::AddKeyAt(KTime time, int* hint) {
  KFbxAnimCurveKey key(time);
  return AddKeyRecord(time, key.GetRecord(), hint);
}

void KFbxAnimCurveKFCurve::SetKey(int index, KTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                                  float data0, float data1, uint32_t weightedBits, float rightWeight,
                                  float nextLeftWeight, float rightVelocity, float nextLeftVelocity) {
  if (mCurve)
    mCurve->SetKey(index, time, value, interpolation, tangentMode, data0, data1, weightedBits, rightWeight,
                   nextLeftWeight, rightVelocity, nextLeftVelocity);
}

int KFbxAnimCurveKFCurve::InsertKey(KTime time, int* hint) { return mCurve ? mCurve->InsertKey(time, hint) : 0; }
// A missing curve answers -1, which cannot be mistaken for a position among the keys, as 0 could.
double KFbxAnimCurveKFCurve::FindKey(KTime time, int* hint) { return mCurve ? mCurve->FindKey(time, hint) : -1.0; }

// True tells only that there was a KFCurve to scale, not that any value changed.
bool KFbxAnimCurveKFCurve::ScaleValues(float factor) {
  if (!mCurve) return false;
  mCurve->ScaleValues(false, factor);
  return true;
}

bool KFbxAnimCurveKFCurve::ScaleValuesAndSlopes(float factor) {
  if (!mCurve) return false;
  mCurve->ScaleValuesAndSlopes(false, factor);
  return true;
}

void KFbxAnimCurveKFCurve::SetKeyTCB(int index, KTime time, float value, float tension, float continuity, float bias) {
  if (mCurve) mCurve->SetKeyTCB(index, time, value, tension, continuity, bias);
}

// Without a curve the answer is cubic, the same interpolation a default key has.
uint32_t KFbxAnimCurveKFCurve::GetKeyInterpolation(int index) const {
  return mCurve ? mCurve->GetKeyFlags(index) & KFCURVE_INTERPOLATION_ALL : KFCURVE_INTERPOLATION_CUBIC;
}

// Only the bits inside mask change. With flags 1101, mask 0110 and bits 0010 in binary, the masked
// parts 0100 and 0010 differ, so the flags become 1001 | 0010 = 1011. Bits given outside the mask
// are dropped.
void KFbxAnimCurveKFCurve::SetKeyFlagBits(int index, uint32_t mask, uint32_t bits) {
  if (!mCurve) return;
  const KFCurveKeyAttr* record = mCurve->KeyAddress(index).attr;
  // When the bits already match, it leaves before asking for write access, so setting the same
  // state again sends no event.
  if (!record || (record->flags & mask) == (bits & mask)) return;
  // The record above is for reading only. The write has to go through the pointer obtained here,
  // which may be null, in which case the key stays as it was.
  KFCurveKeyAttr* own = mCurve->GetKeyAttrForWrite(index);
  if (!own) return;
  own->flags = (own->flags & ~mask) | (bits & mask);
  mCurve->NotifyChange(KFCURVEEVENT_EDITOTHER | KFCURVEEVENT_KEY, index);
}

void KFbxAnimCurveKFCurve::SetKeyInterpolation(int index, uint32_t interpolation) {
  if (!mCurve) return;
  const KFCurveKeyAttr* record = mCurve->KeyAddress(index).attr;
  // Stray bits are masked off before the comparison; otherwise they would make an unchanged
  // interpolation look different.
  interpolation &= KFCURVE_INTERPOLATION_ALL;
  if (!record || (record->flags & KFCURVE_INTERPOLATION_ALL) == interpolation) return;
  KFCurveKeyAttr* own = mCurve->GetKeyAttrForWrite(index);
  if (!own) return;
  // A key turning cubic gets the cubic defaults (weights 1/3, no velocity).
  KFCurveKeyAttrWords::SetInterpolation(own->flags, own->data, interpolation);
  // Unlike SetKeyFlagBits, this edit can also change the key's data, so cached evaluation state is
  // dropped. It happens before the event, so a listener that evaluates the curve does not start
  // from the old cache.
  mCurve->ResetEvaluationCache();
  mCurve->NotifyChange(KFCURVEEVENT_EDITOTHER | KFCURVEEVENT_KEY, index);
}

// The test for the same pointer is needed, as destroying it would leave mCurve dangling. The
// object's extrapolation settings are not taken from the new curve; the next GetKFCurve pushes the
// existing ones into it.
void KFbxAnimCurveKFCurve::SetFunctionCurve(KFCurve* curve) {
  if (mCurve == curve) return;
  if (mCurve) KFCurveDestroy(mCurve);
  mCurve = curve;
}

uint32_t KFbxAnimCurveKFCurve::GetKeyConstantMode(int index) const {
  return mCurve ? mCurve->GetKeyFlags(index) & KFCURVE_CONSTANT_ALL : 0;
}

uint32_t KFbxAnimCurveKFCurve::GetKeyTangentMode(int index, bool includeOverrides) const {
  if (!mCurve) return KFCURVE_TANGEANT_AUTO;
  // By default only the tangent type bits are returned; with includeOverrides the wider mask lets
  // the override bits through as well, so the result should then not be compared with a plain
  // tangent type.
  return mCurve->GetKeyFlags(index) & (includeOverrides ? KFCURVE_TANGEANT_ALL : KFCURVE_TANGEANT_TYPE_MASK);
}

void KFbxAnimCurveKFCurve::SetKeyConstantMode(int index, uint32_t mode) {
  SetKeyFlagBits(index, KFCURVE_CONSTANT_ALL, mode);
}

void KFbxAnimCurveKFCurve::SetKeyTangentMode(int index, uint32_t mode) {
  if (mCurve) mCurve->SetKeyTangentMode(index, mode, false);
}

// The key is returned by value. To change the curve, edit the returned key and hand it back
// through ReplaceKey.
KFbxAnimCurveKey KFbxAnimCurveKFCurve::GetKey(int index) const {
  return mCurve ? KFbxAnimCurveKey(mCurve->GetKey(index)) : KFbxAnimCurveKey();
}

float KFbxAnimCurveKFCurve::GetKeyValue(int index) const { return mCurve ? mCurve->KeyAddress(index).value : 0.0f; }

void KFbxAnimCurveKFCurve::SetKeyValue(int index, float value) {
  if (!mCurve) return;
  mCurve->KeyAddress(index).value = value;
  mCurve->NotifyChange(KFCURVEEVENT_EDITVALUE | KFCURVEEVENT_KEY, index);
}

// Goes through SetKeyValue so that the change is announced. A value of 2.5 with a delta of -1
// becomes 1.5.
void KFbxAnimCurveKFCurve::OffsetKeyValue(int index, float delta) {
  if (mCurve) SetKeyValue(index, mCurve->KeyAddress(index).value + delta);
}

// Scales the value alone and leaves the key's stored tangent data as it is; ScaleKeySlopes is the
// counterpart for the slopes. A value of 2 with a factor of 1.5 becomes 3.
void KFbxAnimCurveKFCurve::ScaleKeyValue(int index, float factor) {
  if (mCurve) SetKeyValue(index, mCurve->KeyAddress(index).value * factor);
}

void KFbxAnimCurveKFCurve::ScaleKeySlopes(int index, float factor) {
  if (mCurve) mCurve->KeyMultTangent(index, factor);
}

void KFbxAnimCurveKFCurve::SetKeyBreak(int index, bool on) {
  // The flag serves as both mask and value, so on sets exactly that bit and off clears it.
  SetKeyFlagBits(index, KFCURVE_GENERIC_BREAK, on ? uint32_t(KFCURVE_GENERIC_BREAK) : 0u);
}

bool KFbxAnimCurveKFCurve::GetKeyBreak(int index) const {
  return mCurve && (mCurve->GetKeyFlags(index) & KFCURVE_GENERIC_BREAK) != 0;
}

float KFbxAnimCurveKFCurve::GetKeyLeftSlope(int index) { return mCurve ? mCurve->GetKeyLeftSlope(index) : 0.0f; }

void KFbxAnimCurveKFCurve::SetKeyLeftSlope(int index, float slope) {
  if (mCurve) mCurve->SetKeyLeftSlope(index, slope);
}

float KFbxAnimCurveKFCurve::GetKeyLeftAuto(int index, bool applyClamp) {
  return mCurve ? mCurve->GetKeyLeftAuto(index, applyClamp) : 0.0f;
}

KFCurveTangentInfo KFbxAnimCurveKFCurve::GetKeyLeftTangent(int index) {
  return mCurve ? mCurve->GetKeyLeftTangent(index) : KFCurveTangentInfo();
}

void KFbxAnimCurveKFCurve::SetKeyLeftTangent(int index, const KFCurveTangentInfo& info, bool forceSlope) {
  if (mCurve) mCurve->SetKeyLeftTangent(index, info, forceSlope);
}

float KFbxAnimCurveKFCurve::GetKeyRightSlope(int index) { return mCurve ? mCurve->GetKeyRightSlope(index) : 0.0f; }

void KFbxAnimCurveKFCurve::SetKeyRightSlope(int index, float slope) {
  if (mCurve) mCurve->SetKeyRightSlope(index, slope);
}

float KFbxAnimCurveKFCurve::GetKeyRightAuto(int index, bool applyClamp) {
  return mCurve ? mCurve->GetKeyRightAuto(index, applyClamp) : 0.0f;
}

KFCurveTangentInfo KFbxAnimCurveKFCurve::GetKeyRightTangent(int index) {
  return mCurve ? mCurve->GetKeyRightTangent(index) : KFCurveTangentInfo();
}

void KFbxAnimCurveKFCurve::SetKeyRightTangent(int index, const KFCurveTangentInfo& info, bool forceSlope) {
  if (mCurve) mCurve->SetKeyRightTangent(index, info, forceSlope);
}

bool KFbxAnimCurveKFCurve::IsKeyLeftWeighted(int index) const { return mCurve && mCurve->IsKeyLeftWeighted(index); }
bool KFbxAnimCurveKFCurve::IsKeyRightWeighted(int index) const { return mCurve && mCurve->IsKeyRightWeighted(index); }

// Without a curve the weight is 0, not the 1/3 that a default key carries.
float KFbxAnimCurveKFCurve::GetKeyLeftWeight(int index) const {
  return mCurve ? mCurve->GetKeyLeftWeight(index) : 0.0f;
}

float KFbxAnimCurveKFCurve::GetKeyRightWeight(int index) const {
  return mCurve ? mCurve->GetKeyRightWeight(index) : 0.0f;
}

void KFbxAnimCurveKFCurve::SetKeyLeftWeight(int index, float weight, bool keepHandle) {
  if (mCurve) mCurve->SetKeyLeftWeight(index, weight, keepHandle);
}

void KFbxAnimCurveKFCurve::SetKeyRightWeight(int index, float weight, bool keepHandle) {
  if (mCurve) mCurve->SetKeyRightWeight(index, weight, keepHandle);
}

float KFbxAnimCurveKFCurve::GetKeyLeftVelocity(int index) const {
  return mCurve ? mCurve->GetKeyLeftVelocity(index) : 0.0f;
}

float KFbxAnimCurveKFCurve::GetKeyRightVelocity(int index) const {
  return mCurve ? mCurve->GetKeyRightVelocity(index) : 0.0f;
}

float KFbxAnimCurveKFCurve::EvaluateLeftSlope(KTime time, int* hint) {
  return mCurve ? mCurve->EvaluateLeftSlope(time, hint) : 0.0f;
}

float KFbxAnimCurveKFCurve::EvaluateRightSlope(KTime time, int* hint) {
  return mCurve ? mCurve->EvaluateRightSlope(time, hint) : 0.0f;
}

// Asking through GetKFCurve makes the source push its settings into its KFCurve before the copy
// reads it, which is why source is not const. Nothing happens when either side has no KFCurve or
// both share the same one.
void KFbxAnimCurveKFCurve::CopyFrom(KFbxAnimCurve& source, bool withKeys) {
  KFCurve* from = source.GetKFCurve();
  if (mCurve && from && from != mCurve) mCurve->CopyFrom(*from, withKeys);
}

float KFbxAnimCurveKFCurve::GetDefaultValue() const { return mCurve ? mCurve->GetDefaultValue() : 0.0f; }

void KFbxAnimCurveKFCurve::SetColor(const float* rgb) {
  if (mCurve && rgb) mCurve->SetColor(rgb);
}

const float* KFbxAnimCurveKFCurve::GetColor() const { return mCurve ? mCurve->GetColor() : nullptr; }

KFbxAnimCurve* KFbxGetPropertyCurve(KFbxProperty& property, KFbxAnimLayer* layer, bool create) {
  KString name = property.GetName();
  KFbxAnimCurve* curve = property.GetAnimCurve(layer, name.Text(), name.Text(), create);
  // The class is checked because the result is handed on as a KFbxAnimCurve with its full key
  // interface.
  return curve && curve->Is(KFbxAnimCurve::ClassId()) ? curve : nullptr;
}

// ---------------------------------------------------------------- file fields

bool KFbxAnimCurve::Store(KFbxFieldFile& file) {
  KFCurve* curve = GetKFCurve();
  return curve && curve->Store(file, false, false, 4008);
}

bool KFbxAnimCurve::Retrieve(KFbxFieldFile& file) {
  KFCurve* curve = GetKFCurve();
  if (!curve) return false;
  const bool ok = curve->Retrieve(file);
  // The settings are pulled back even when the read failed, so the object matches whatever the
  // KFCurve now holds. Without this step the next GetKFCurve would overwrite the settings just
  // read with the object's earlier ones.
  mPreExtrapolation = curve->GetPreExtrapolation();
  mPreExtrapolationCount = curve->GetPreExtrapolationCount();
  mPostExtrapolation = curve->GetPostExtrapolation();
  mPostExtrapolationCount = curve->GetPostExtrapolationCount();
  return ok;
}

bool KFbxAnimCurveKFCurve::StoreOlderVersion(KFbxFieldFile& file) {
  KFCurve* curve = GetKFCurve();
  if (!curve) return false;
  const int count = curve->GetKeyCount();
  bool progressive = false;
  // Stops at the first key with both progressive bits set. The comparison is with the whole mask,
  // so a key with 0x2000 alone gives 0x2000, not 0x6000, and does not count.
  for (int k = 0; k < count && !progressive; ++k)
    progressive = (curve->GetKeyFlags(k) & KFCURVE_GENERIC_CLAMP_PROGRESSIVE) == KFCURVE_GENERIC_CLAMP_PROGRESSIVE;
  if (!progressive) return curve->Store(file, false, false, 4007);
  // The tangents are rewritten on a temporary copy, so storing leaves the live curve and its keys
  // unchanged.
  KFCurve* copy = KFCurve::New();
  if (!copy) return false;
  copy->CopyFrom(*curve, true);
  for (int k = 0; k < count; ++k) {
    if ((copy->GetKeyFlags(k) & KFCURVE_GENERIC_CLAMP_PROGRESSIVE) != KFCURVE_GENERIC_CLAMP_PROGRESSIVE) continue;
    const KTime time = copy->GetKeyTime(k);
    // Slopes are taken from the original curve, not from the copy, whose earlier keys may already
    // have been switched to user tangents. Left and right are read separately because they can
    // differ at a key.
    const float left = curve->EvaluateLeftSlope(time), right = curve->EvaluateRightSlope(time);
    // The key becomes a user tangent before its slopes are set, so the two slopes written
    // afterwards are what the key ends up holding.
    copy->SetKeyTangentMode(k, KFCURVE_TANGEANT_USER);
    copy->SetKeyLeftSlope(k, left);
    copy->SetKeyRightSlope(k, right);
  }
  const bool stored = copy->Store(file, false, false, 4007);
  // The copy is destroyed whether or not the store succeeded, so the result is kept in a local
  // first.
  KFCurveDestroy(copy);
  return stored;
}
