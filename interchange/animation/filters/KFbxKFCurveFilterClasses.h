#pragma once
// The legacy curve filters as kit objects: KFbxKFCurveFilter and nine
// subclasses, each owning one KFCurveFilter and forwarding animation curves
// (their KFCurve) and curve nodes (their legacy view) to it. Registered in the
// kit's class registry by KFbxKFCurveFilterClassesInitialize (call it before
// creating managers); never written to files.

#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/animation/filters/KFCurveFilterMatrixConverter.h"
#include "interchange/animation/filters/KFCurveFilterResample.h"
#include "interchange/animation/filters/KFCurveFilterScale.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/base/objects/KFbxObject.h"

class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimStack;

// Installs the registration of the ten classes with working create functions.
void KFbxKFCurveFilterClassesInitialize();

class KFbxKFCurveFilter : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  static KFbxKFCurveFilter* Create(KFbxKitManager* manager, const char* name);
  static KFbxKFCurveFilter* Create(KFbxObject* container, const char* name);
  KFbxKFCurveFilter(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

  virtual const char* GetName() const { return nullptr; }
  virtual KTime GetStartTime() const { return mTime; }
  virtual void SetStartTime(KTime) {}
  virtual KTime GetStopTime() const { return mTime; }
  virtual void SetStopTime(KTime) {}
  virtual int GetStartKey(KFbxAnimCurve&) const { return 0; }
  virtual int GetStopKey(KFbxAnimCurve&) const { return 0; }
  virtual bool NeedApply(KFbxAnimCurve&) { return false; }
  virtual bool NeedApply(KFbxAnimCurve**, int) { return false; }
  virtual bool NeedApply(KFbxAnimCurveNode&) { return false; }
  // The object's curves in the stack (the stack's curves) through the array
  // form; false for a null argument.
  virtual bool NeedApply(KFbxObject* object, KFbxAnimStack* stack);
  virtual bool NeedApply(KFbxAnimStack* stack);
  virtual bool Apply(KFbxAnimCurve&) { return false; }
  virtual bool Apply(KFbxAnimCurve**, int) { return false; }
  virtual bool Apply(KFbxAnimCurveNode&) { return false; }
  virtual bool Apply(KFbxObject* object, KFbxAnimStack* stack);
  virtual bool Apply(KFbxAnimStack* stack);
  virtual void Reset() {}
  virtual KFbxError* GetError() { return nullptr; }
  // -1 and null in every class: the implementation's codes are read through
  // GetError or each subclass's own accessors.
  virtual int GetLastErrorID() const { return -1; }
  virtual const char* GetLastErrorText() const { return nullptr; }

protected:
  bool Gather(bool apply, KFbxObject* object, KFbxAnimStack* stack, bool ofStack);

private:
  KTime mTime{0};
};

// The forwarding part shared by the nine subclasses.
template <typename Impl> class KFbxKFCurveFilterOf : public KFbxKFCurveFilter {
public:
  KFbxKFCurveFilterOf(KFbxKitManager* manager, const char* name)
      : KFbxKFCurveFilter(manager, name), mImpl(new Impl()) {}
  ~KFbxKFCurveFilterOf() override { delete mImpl; }
  void Destroy(bool recursive, bool dependents) override {
    delete mImpl;
    mImpl = nullptr;
    KFbxKFCurveFilter::Destroy(recursive, dependents);
  }
  const char* GetName() const override { return mImpl->GetName(); }
  KTime GetStartTime() const override { return mImpl->GetStartTime(); }
  void SetStartTime(KTime t) override { mImpl->SetStartTime(t); }
  KTime GetStopTime() const override { return mImpl->GetStopTime(); }
  void SetStopTime(KTime t) override { mImpl->SetStopTime(t); }
  int GetStartKey(KFbxAnimCurve& curve) const override;
  int GetStopKey(KFbxAnimCurve& curve) const override;
  bool NeedApply(KFbxAnimCurve& curve) override;
  bool NeedApply(KFbxAnimCurve** curves, int count) override { return Array(false, curves, count); }
  bool NeedApply(KFbxAnimCurveNode& node) override;
  using KFbxKFCurveFilter::NeedApply;
  bool Apply(KFbxAnimCurve& curve) override;
  bool Apply(KFbxAnimCurve** curves, int count) override { return Array(true, curves, count); }
  bool Apply(KFbxAnimCurveNode& node) override;
  using KFbxKFCurveFilter::Apply;
  void Reset() override { mImpl->Reset(); }
  KFbxError* GetError() override { return &mImpl->GetStatus(); }
  // The implementation's last error; the base's const slots (-1 / null)
  // stay reachable beside them, on a const filter.
  int GetLastErrorID() { return mImpl->GetLastErrorCode(); }
  const char* GetLastErrorText() { return mImpl->GetLastErrorText(); }
  using KFbxKFCurveFilter::GetLastErrorID;
  using KFbxKFCurveFilter::GetLastErrorText;
  Impl& GetImplementation() { return *mImpl; }

protected:
  bool Array(bool apply, KFbxAnimCurve** curves, int count);
  Impl* mImpl;
};

#define KFBX_KFCURVE_FILTER_CLASS(Name, Impl)                             \
  class Name : public KFbxKFCurveFilterOf<Impl> {                         \
  public:                                                                 \
    static KFbxClassHandle ClassId();                                     \
    KFbxClassHandle GetClassId() const override { return ClassId(); }     \
    static Name* Create(KFbxKitManager* manager, const char* objectName); \
    static Name* Create(KFbxObject* container, const char* objectName);   \
    Name(KFbxKitManager* manager, const char* objectName) : KFbxKFCurveFilterOf<Impl>(manager, objectName) {}

KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterKeyReducer, KFCurveFilterKeyReducer)
double GetPrecision() const { return mImpl->GetPrecision(); }
void SetPrecision(double v) { mImpl->SetPrecision(v); }
bool GetKeySync() const { return mImpl->GetKeySync(); }
void SetKeySync(bool on) { mImpl->SetKeySync(on); }
}
;

KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterConstantKeyReducer, KFCurveFilterConstantKeyReducer)
double GetTolerance() const { return mImpl->GetTolerance(); }
void SetTolerance(double v) { mImpl->SetTolerance(v); }
double GetValueTolerance() const { return mImpl->GetValueTolerance(); }
void SetValueTolerance(double v) { mImpl->SetValueTolerance(v); }
bool GetKeepFirstAndLastKeys() const { return mImpl->GetKeepFirstAndLastKeys(); }
void SetKeepFirstAndLastKeys(bool on) { mImpl->SetKeepFirstAndLastKeys(on); }
bool GetKeepOneKey() const { return mImpl->GetKeepOneKey(); }
void SetKeepOneKey(bool on) { mImpl->SetKeepOneKey(on); }
void SetFlatTangentTest(bool on) { mImpl->SetRequireAutoTangents(on); }
void SetTranslationTolerance(double v) { mImpl->SetTranslationPrecision(v); }
void SetRotationTolerance(double v) { mImpl->SetRotationPrecision(v); }
void SetScalingTolerance(double v) { mImpl->SetScalingPrecision(v); }
void SetOtherTolerance(double v) { mImpl->SetOtherPrecision(v); }
}
;

// A curve node or a stack alone is refused: the conversion needs the three
// nodes of a transform together.
KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterMatrixConverter, KFCurveFilterMatrixConverter)
bool NeedApply(KFbxAnimCurveNode&) override { return false; }
bool NeedApply(KFbxAnimStack*) override { return false; }
bool Apply(KFbxAnimCurveNode&) override { return false; }
bool Apply(KFbxAnimStack*) override { return false; }
using KFbxKFCurveFilterOf::Apply;
using KFbxKFCurveFilterOf::NeedApply;
// Through a temporary "Transform" node holding the three nodes' legacy views.
bool NeedApply(KFbxAnimCurveNode* nodes[3]) { return OnTransform(false, nodes); }
bool Apply(KFbxAnimCurveNode* nodes[3]) { return OnTransform(true, nodes); }
void GetSourceMatrix(int slot, KFbxAffineMat44& m) const { mImpl->GetSourceMatrix(slot, m); }
void SetSourceMatrix(int slot, const KFbxAffineMat44& m) { mImpl->SetSourceMatrix(slot, m); }
void GetDestinationMatrix(int slot, KFbxAffineMat44& m) const { mImpl->GetDestinationMatrix(slot, m); }
void SetDestinationMatrix(int slot, const KFbxAffineMat44& m) { mImpl->SetDestinationMatrix(slot, m); }
KTime GetPeriod() const { return mImpl->GetPeriod(); }
void SetPeriod(KTime t) { mImpl->SetPeriod(t); }
bool GetAlignToPeriod() const { return mImpl->GetKeysOnFrame(); }
void SetAlignToPeriod(bool on) { mImpl->SetKeysOnFrame(on); }
bool GetKeyAtStopTime() const { return mImpl->GetLastKeyAtStop(); }
void SetKeyAtStopTime(bool on) { mImpl->SetLastKeyAtStop(on); }
bool GetUnrollRotation() const { return mImpl->GetResampleRotation(); }
void SetUnrollRotation(bool on) { mImpl->SetResampleRotation(on); }
bool GetReduceKeys() const { return mImpl->GetReduceConstantKeys(); }
void SetReduceKeys(bool on) { mImpl->SetReduceConstantKeys(on); }
bool GetWriteTranslation() const { return mImpl->GetWriteTranslation(); }
void SetWriteTranslation(bool on) { mImpl->SetWriteTranslation(on); }
bool GetForce() const { return mImpl->GetForceConversion(); }
void SetForce(bool on) { mImpl->SetForceConversion(on); }
void SetSourceRotationOrder(int code) { mImpl->SetSourceRotationOrder(code); }
void SetDestinationRotationOrder(int code) { mImpl->SetDestinationRotationOrder(code); }

private:
bool OnTransform(bool apply, KFbxAnimCurveNode* nodes[3]);
}
;

KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterResample, KFCurveFilterResample)
bool GetAlignToPeriod() const { return mImpl->GetKeysOnFrame(); }
void SetAlignToPeriod(bool on) { mImpl->SetKeysOnFrame(on); }
KTime GetPeriod() const { return mImpl->GetPeriod(); }
void SetPeriod(KTime t) { mImpl->SetPeriod(t); }
bool GetKeepKeyModes() const { return mImpl->GetKeepTangents(); }
void SetKeepKeyModes(bool on) { mImpl->SetKeepTangents(on); }
}
;

// Curve nodes and stacks are refused, as by the matrix converter.
KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterUnroll, KFCurveFilterUnroll)
bool NeedApply(KFbxAnimCurveNode&) override { return false; }
bool NeedApply(KFbxAnimStack*) override { return false; }
bool Apply(KFbxAnimCurveNode&) override { return false; }
bool Apply(KFbxAnimStack*) override { return false; }
using KFbxKFCurveFilterOf::Apply;
using KFbxKFCurveFilterOf::NeedApply;
double GetQualityThreshold() const { return mImpl->GetQualityThreshold(); }
void SetQualityThreshold(double v) { mImpl->SetQualityThreshold(v); }
bool GetQualityTest() const { return mImpl->GetQualityCheck(); }
void SetQualityTest(bool on) { mImpl->SetQualityCheck(on); }
void SetRotationOrder(int code) { mImpl->SetRotationOrder(code); }
}
;

// Curve nodes and stacks are refused, as by the matrix converter.
KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterGimbleKiller, KFCurveFilterGimbleKiller)
bool NeedApply(KFbxAnimCurveNode&) override { return false; }
bool NeedApply(KFbxAnimStack*) override { return false; }
bool Apply(KFbxAnimCurveNode&) override { return false; }
bool Apply(KFbxAnimStack*) override { return false; }
using KFbxKFCurveFilterOf::Apply;
using KFbxKFCurveFilterOf::NeedApply;
bool GetKeySync() const { return mImpl->GetSyncBeforeKill(); }
void SetKeySync(bool on) { mImpl->SetSyncBeforeKill(on); }
}
;

KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterTSS, KFCurveFilterTSS)
KTime GetShift() const { return mImpl->GetShift(); }
void SetShift(KTime t) { mImpl->SetShift(t); }
double GetScale() const { return mImpl->GetScale(); }
void SetScale(double v) { mImpl->SetScale(v); }
}
;

KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterKeySync, KFCurveFilterKeySync)
}
;

KFBX_KFCURVE_FILTER_CLASS(KFbxKFCurveFilterScale, KFCurveFilterScale)
double GetScale() const { return mImpl->GetFactor(); }
void SetScale(float v) { mImpl->SetFactor(v); }
}
;

#undef KFBX_KFCURVE_FILTER_CLASS
