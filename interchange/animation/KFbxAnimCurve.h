#pragma once
// Animation curve objects. KFbxAnimCurveBase holds the extrapolation settings,
// KFbxAnimCurve declares the key and evaluation operations, and
// KFbxAnimCurveKFCurve, the only concrete class, forwards them to the KFCurve
// it owns. Creating a KFbxAnimCurve through the kit manager yields a
// KFbxAnimCurveKFCurve. Every operation tolerates a missing KFCurve (a
// construction that did not complete) with a neutral answer; key indices are
// not checked (0 <= index < GetKeyCount()).

#include "interchange/animation/KFCurve.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTimeInterval.h"

// A key passed by value: a time and one key record (cubic, automatic tangent,
// weights 1/3 by default).
class KFbxAnimCurveKey {
public:
  KFbxAnimCurveKey() { mKey.Set(KTime(), 0.0f); }
  explicit KFbxAnimCurveKey(KTime time, float value = 0.0f) { mKey.Set(time, value); }
  explicit KFbxAnimCurveKey(const KFCurveKey& key) : mKey(key) {}

  KTime GetTime() const { return mKey.GetTime(); }
  void SetTime(KTime time) { mKey.SetTime(time); }
  float GetValue() const { return mKey.GetValue(); }
  void SetValue(float value) { mKey.SetValue(value); }
  KFCurveKey& GetRecord() { return mKey; }
  const KFCurveKey& GetRecord() const { return mKey; }

private:
  KFCurveKey mKey;
};

class KFbxAnimCurveBase : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  // Through the manager's class registry: null until a create function is
  // set for this class, which is registered without one.
  static KFbxAnimCurveBase* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // The extrapolation copy pushed into the KFCurve when it is handed out.
  int GetPreExtrapolation() const { return mPreExtrapolation; }
  void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
  int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
  void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
  int GetPostExtrapolation() const { return mPostExtrapolation; }
  void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
  int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }
  void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }

  virtual void ClearKeys() {}
  virtual int GetKeyCount() const { return 0; }
  virtual int AddKey(KTime time, const KFbxAnimCurveKey* key, int* hint = nullptr);
  virtual bool ReplaceKey(int index, const KFbxAnimCurveKey* key);
  virtual bool RemoveKeys(int first, int last);
  virtual bool RemoveKey(int index);
  virtual KTime GetKeyTime(int index) const;
  virtual void SetKeyTime(int index, KTime time);
  virtual float Evaluate(KTime time, int* hint = nullptr);
  virtual float EvaluateAtIndex(double index);
  // First to last key time; false (span untouched) below two keys.
  virtual bool GetKeySpan(KTimeInterval& span) const;
  bool GetKeySpan(KTime& start, KTime& stop) const;

  KFbxAnimCurveBase(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

protected:
  int32_t mPreExtrapolation = KFCURVE_EXTRAPOLATION_CONST;
  int32_t mPreExtrapolationCount = 0;
  int32_t mPostExtrapolation = KFCURVE_EXTRAPOLATION_CONST;
  int32_t mPostExtrapolationCount = 0;
};

class KFbxAnimCurve : public KFbxAnimCurveBase {
public:
  static KFbxClassHandle ClassId();
  // Through the manager's class registry (a KFbxAnimCurveKFCurve).
  static KFbxAnimCurve* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the curve becomes a source of the container.
  static KFbxAnimCurve* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  virtual void ReserveKeys(int count) = 0;
  virtual void BeginKeyChanges() = 0;
  virtual void EndKeyChanges() = 0;
  // A default key (value 0, cubic, automatic tangent, weights 1/3) at time.
  virtual int AddKeyAt(KTime time, int* hint = nullptr) = 0;
  virtual void SetKey(int index, KTime time, float value, uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
                      uint32_t tangentMode = KFCURVE_TANGEANT_AUTO, float data0 = 0.0f, float data1 = 0.0f,
                      uint32_t weightedBits = KFCURVE_WEIGHTED_NONE, float rightWeight = KFCURVE_DEFAULT_WEIGHT,
                      float nextLeftWeight = KFCURVE_DEFAULT_WEIGHT, float rightVelocity = 0.0f,
                      float nextLeftVelocity = 0.0f) = 0;
  virtual int InsertKey(KTime time, int* hint = nullptr) = 0;
  virtual double FindKey(KTime time, int* hint = nullptr) = 0;
  virtual bool ScaleValues(float factor) = 0;
  virtual bool ScaleValuesAndSlopes(float factor) = 0;
  virtual void SetKeyTCB(int index, KTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                         float bias = 0.0f) = 0;
  virtual uint32_t GetKeyInterpolation(int index) const = 0;
  virtual void SetKeyInterpolation(int index, uint32_t interpolation) = 0;
  virtual uint32_t GetKeyConstantMode(int index) const = 0;
  virtual uint32_t GetKeyTangentMode(int index, bool includeOverrides = false) const = 0;
  virtual void SetKeyConstantMode(int index, uint32_t mode) = 0;
  virtual void SetKeyTangentMode(int index, uint32_t mode) = 0;
  virtual KFbxAnimCurveKey GetKey(int index) const = 0;
  virtual float GetKeyValue(int index) const = 0;
  virtual void SetKeyValue(int index, float value) = 0;
  virtual void OffsetKeyValue(int index, float delta) = 0;
  virtual void ScaleKeyValue(int index, float factor) = 0;
  virtual void ScaleKeySlopes(int index, float factor) = 0;
  virtual void SetKeyBreak(int index, bool on) = 0;
  virtual bool GetKeyBreak(int index) const = 0;
  virtual float GetKeyLeftSlope(int index) = 0;
  virtual void SetKeyLeftSlope(int index, float slope) = 0;
  virtual float GetKeyLeftAuto(int index, bool applyClamp = false) = 0;
  virtual KFCurveTangentInfo GetKeyLeftTangent(int index) = 0;
  virtual void SetKeyLeftTangent(int index, const KFCurveTangentInfo& info, bool forceSlope = false) = 0;
  virtual float GetKeyRightSlope(int index) = 0;
  virtual void SetKeyRightSlope(int index, float slope) = 0;
  virtual float GetKeyRightAuto(int index, bool applyClamp = false) = 0;
  virtual KFCurveTangentInfo GetKeyRightTangent(int index) = 0;
  virtual void SetKeyRightTangent(int index, const KFCurveTangentInfo& info, bool forceSlope = false) = 0;
  virtual bool IsKeyLeftWeighted(int index) const = 0;
  virtual bool IsKeyRightWeighted(int index) const = 0;
  virtual float GetKeyLeftWeight(int index) const = 0;
  virtual float GetKeyRightWeight(int index) const = 0;
  virtual void SetKeyLeftWeight(int index, float weight, bool keepHandle = false) = 0;
  virtual void SetKeyRightWeight(int index, float weight, bool keepHandle = false) = 0;
  virtual float GetKeyLeftVelocity(int index) const = 0;
  virtual float GetKeyRightVelocity(int index) const = 0;
  virtual float EvaluateLeftSlope(KTime time, int* hint = nullptr) = 0;
  virtual float EvaluateRightSlope(KTime time, int* hint = nullptr) = 0;
  // Pushes the extrapolation settings into the curve and answers it (null without one).
  virtual KFCurve* GetKFCurve() = 0;
  virtual void CopyFrom(KFbxAnimCurve& source, bool withKeys = true) = 0;
  virtual bool ConstructCurve(const KFbxObject* source) { return KFbxObject::Construct(source); }

  // Pushes the extrapolation settings, then writes the curve's fields under
  // the open field with key version 4008. False without a curve.
  bool Store(KFbxFieldFile& file);
  // Reads the curve's fields, then pulls the extrapolation settings back.
  // False without a curve or when the curve refuses the fields.
  bool Retrieve(KFbxFieldFile& file);

  // The key interface under its exchange names; each forwards to the
  // operation above.
  void KeySetInterpolation(int index, uint32_t interpolation) { SetKeyInterpolation(index, interpolation); }
  void KeySetConstantMode(int index, uint32_t mode) { SetKeyConstantMode(index, mode); }
  void KeySetBreak(int index, bool on) { SetKeyBreak(index, on); }
  void KeyMultValue(int index, float factor) { ScaleKeyValue(index, factor); }
  void KeyMultTangent(int index, float factor) { ScaleKeySlopes(index, factor); }
  void KeySet(int index, KTime time, double value, uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
              uint32_t tangentMode = KFCURVE_TANGEANT_AUTO, double data0 = 0.0, double data1 = 0.0,
              uint32_t weightedBits = KFCURVE_WEIGHTED_NONE, double rightWeight = KFCURVE_DEFAULT_WEIGHT,
              double nextLeftWeight = KFCURVE_DEFAULT_WEIGHT, double rightVelocity = 0.0,
              double nextLeftVelocity = 0.0) {
    SetKey(index, time, float(value), interpolation, tangentMode, float(data0), float(data1), weightedBits,
           float(rightWeight), float(nextLeftWeight), float(rightVelocity), float(nextLeftVelocity));
  }
  void KeySetTCB(int index, KTime time, float value, float tension = 0.0f, float continuity = 0.0f, float bias = 0.0f) {
    SetKeyTCB(index, time, value, tension, continuity, bias);
  }
  KFbxAnimCurveKey KeyGet(int index) const { return GetKey(index); }
  // A default key (value 0, cubic, mode 0x100) at time; the add's result.
  int KeyAdd(KTime time, int* index = nullptr) { return AddKeyAt(time, index); }

  KFbxAnimCurve(KFbxKitManager* manager, const char* name) : KFbxAnimCurveBase(manager, name) {}
};

class KFbxAnimCurveKFCurve : public KFbxAnimCurve {
public:
  // The class answers the KFbxAnimCurve class id (the registry gives that
  // class this class's create function).
  KFbxClassHandle GetClassId() const override { return KFbxAnimCurve::ClassId(); }
  // Deletes the KFCurve, then the object's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // The base construction, then the KFCurve.
  bool Construct(const KFbxObject* source) override;

  void ClearKeys() override;
  int GetKeyCount() const override;
  int AddKey(KTime time, const KFbxAnimCurveKey* key, int* hint = nullptr) override;
  bool ReplaceKey(int index, const KFbxAnimCurveKey* key) override;
  bool RemoveKeys(int first, int last) override;
  bool RemoveKey(int index) override;
  KTime GetKeyTime(int index) const override;
  void SetKeyTime(int index, KTime time) override;
  float Evaluate(KTime time, int* hint = nullptr) override;
  float EvaluateAtIndex(double index) override;
  bool GetKeySpan(KTimeInterval& span) const override;
  using KFbxAnimCurveBase::GetKeySpan;

  void ReserveKeys(int count) override;
  void BeginKeyChanges() override;
  void EndKeyChanges() override;
  int AddKeyAt(KTime time, int* hint = nullptr) override;
  void SetKey(int index, KTime time, float value, uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
              uint32_t tangentMode = KFCURVE_TANGEANT_AUTO, float data0 = 0.0f, float data1 = 0.0f,
              uint32_t weightedBits = KFCURVE_WEIGHTED_NONE, float rightWeight = KFCURVE_DEFAULT_WEIGHT,
              float nextLeftWeight = KFCURVE_DEFAULT_WEIGHT, float rightVelocity = 0.0f,
              float nextLeftVelocity = 0.0f) override;
  int InsertKey(KTime time, int* hint = nullptr) override;
  double FindKey(KTime time, int* hint = nullptr) override;
  bool ScaleValues(float factor) override;
  bool ScaleValuesAndSlopes(float factor) override;
  void SetKeyTCB(int index, KTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                 float bias = 0.0f) override;
  uint32_t GetKeyInterpolation(int index) const override;
  void SetKeyInterpolation(int index, uint32_t interpolation) override;
  uint32_t GetKeyConstantMode(int index) const override;
  uint32_t GetKeyTangentMode(int index, bool includeOverrides = false) const override;
  void SetKeyConstantMode(int index, uint32_t mode) override;
  void SetKeyTangentMode(int index, uint32_t mode) override;
  KFbxAnimCurveKey GetKey(int index) const override;
  float GetKeyValue(int index) const override;
  void SetKeyValue(int index, float value) override;
  void OffsetKeyValue(int index, float delta) override;
  void ScaleKeyValue(int index, float factor) override;
  void ScaleKeySlopes(int index, float factor) override;
  void SetKeyBreak(int index, bool on) override;
  bool GetKeyBreak(int index) const override;
  float GetKeyLeftSlope(int index) override;
  void SetKeyLeftSlope(int index, float slope) override;
  float GetKeyLeftAuto(int index, bool applyClamp = false) override;
  KFCurveTangentInfo GetKeyLeftTangent(int index) override;
  void SetKeyLeftTangent(int index, const KFCurveTangentInfo& info, bool forceSlope = false) override;
  float GetKeyRightSlope(int index) override;
  void SetKeyRightSlope(int index, float slope) override;
  float GetKeyRightAuto(int index, bool applyClamp = false) override;
  KFCurveTangentInfo GetKeyRightTangent(int index) override;
  void SetKeyRightTangent(int index, const KFCurveTangentInfo& info, bool forceSlope = false) override;
  bool IsKeyLeftWeighted(int index) const override;
  bool IsKeyRightWeighted(int index) const override;
  float GetKeyLeftWeight(int index) const override;
  float GetKeyRightWeight(int index) const override;
  void SetKeyLeftWeight(int index, float weight, bool keepHandle = false) override;
  void SetKeyRightWeight(int index, float weight, bool keepHandle = false) override;
  float GetKeyLeftVelocity(int index) const override;
  float GetKeyRightVelocity(int index) const override;
  float EvaluateLeftSlope(KTime time, int* hint = nullptr) override;
  float EvaluateRightSlope(KTime time, int* hint = nullptr) override;
  KFCurve* GetKFCurve() override;
  void CopyFrom(KFbxAnimCurve& source, bool withKeys = true) override;

  virtual int AddKeyRecord(KTime time, const KFCurveKey& key, int* hint = nullptr);
  virtual bool ReplaceKeyRecord(int index, const KFCurveKey& key);

  // The KFCurve's default value (0 without a curve).
  float GetDefaultValue() const;
  void SetColor(const float* rgb);
  // Three floats; null without a curve.
  const float* GetColor() const;

  // Takes ownership of curve (null allowed); a different curve held before is
  // destroyed, the same one kept.
  void SetFunctionCurve(KFCurve* curve);
  // Store with key version 4007 (the 2011 files): keys with both progressive
  // clamp bits (0x6000) go out as user tangents holding the curve's evaluated
  // derivatives, written from a copy.
  bool StoreOlderVersion(KFbxFieldFile& file);
  bool Store71(KFbxFieldFile& file) { return StoreOlderVersion(file); }

  KFbxAnimCurveKFCurve(KFbxKitManager* manager, const char* name) : KFbxAnimCurve(manager, name) {}

private:
  // Replaces the bits of mask of a key's record when they differ (event 0x8010).
  void SetKeyFlagBits(int index, uint32_t mask, uint32_t bits);
  void PushExtrapolation();

  KFCurve* mCurve = nullptr;
};

// The animation curve of a property in a layer, channel named as the property
// (created with create); null when there is none or it is no KFbxAnimCurve.
KFbxAnimCurve* KFbxGetPropertyCurve(KFbxProperty& property, KFbxAnimLayer* layer, bool create = false);
