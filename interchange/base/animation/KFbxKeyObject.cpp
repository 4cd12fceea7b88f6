/*
 * Builds, copies and destroys packed key objects in kit memory, and holds the three process-wide
 * hooks through which these steps can be redirected. Creation is an allocation followed by
 * construction in place, and destruction undoes both in reverse order. The hooks never hold null,
 * so what a getter returns can be called without a test.
 */
#include "interchange/base/animation/KFbxKeyObject.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <new>

namespace {

KFbxCreateKeyHook gCreateKeyHook = &KFbxCreateDefaultKey;
KFbxCloneKeyHook gCloneKeyHook = &KFbxCloneKey;
KFbxDestroyKeyHook gDestroyKeyHook = &KFbxDestroyKey;

KFbxPackedKey* NewPackedKey() {
  void* memory = KFbxAllocate(sizeof(KFbxPackedKey));
  return memory ? new (memory) KFbxPackedKey() : nullptr;
}

}  // namespace

void KFbxPackedKey::CopyFrom(const KFbxKeyInterface& other) {
  SetTime(other.GetTime());
  // A key of another class passes on only its time, and the rest of the record stays as it was.
  if (const auto* packed = dynamic_cast<const KFbxPackedKey*>(&other)) mRecord = packed->mRecord;
}

void KFbxPackedKey::Set(KTime time, float value) {
  mRecord.Set(time, value, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0f, 0.0f, KFCURVE_WEIGHTED_NONE,
              KFCURVE_DEFAULT_WEIGHT, KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
}

void KFbxPackedKey::SetTCB(KTime time, float value, float tension, float continuity, float bias) {
  mRecord.SetTCB(time, value, tension, continuity, bias);
}

KFbxKeyInterface* KFbxCreateDefaultKey() {
  KFbxPackedKey* key = NewPackedKey();
  if (key) key->Set(KTime(0), 0.0f);
  return key;
}

KFbxKeyInterface* KFbxCloneKey(const KFbxKeyInterface* key) {
  if (!key) return nullptr;
  KFbxPackedKey* copy = NewPackedKey();
  if (copy) copy->CopyFrom(*key);
  return copy;
}

void KFbxDestroyKey(KFbxKeyInterface* key) {
  if (!key) return;
  // The object was constructed in place, so its destructor has to be called by hand before the
  // block is freed; being virtual, it reaches the real class.
  key->~KFbxKeyInterface();
  KFbxFree(key);
}

void KFbxSetCreateKeyHook(KFbxCreateKeyHook hook) { gCreateKeyHook = hook ? hook : &KFbxCreateDefaultKey; }
void KFbxSetCloneKeyHook(KFbxCloneKeyHook hook) { gCloneKeyHook = hook ? hook : &KFbxCloneKey; }
void KFbxSetDestroyKeyHook(KFbxDestroyKeyHook hook) { gDestroyKeyHook = hook ? hook : &KFbxDestroyKey; }
KFbxCreateKeyHook KFbxGetCreateKeyHook() { return gCreateKeyHook; }
KFbxCloneKeyHook KFbxGetCloneKeyHook() { return gCloneKeyHook; }
KFbxDestroyKeyHook KFbxGetDestroyKeyHook() { return gDestroyKeyHook; }
