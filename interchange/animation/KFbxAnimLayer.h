#pragma once
// KFbxAnimLayer: one layer of an animation stack. Its members are the curve
// nodes that animate properties in it; its nine settings properties tell the
// evaluator how the layer combines with the layers below it.

#include "interchange/base/documents/KFbxCollection.h"

#include <cstdint>

class KFbxAnimCurveNode;

class KFbxAnimLayer : public KFbxCollection {
public:
  // "BlendMode" values.
  enum EBlendMode { eBlendAdditive = 0, eBlendOverride = 1, eBlendOverridePassthrough = 2 };

  static KFbxClassHandle ClassId();
  static KFbxAnimLayer* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the layer becomes a source of the container.
  static KFbxAnimLayer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  bool ConstructProperties(bool firstOfClass) override;
  virtual KFbxAnimLayer* GetAnimLayer() { return this; }

  // Writes the defaults of the nine settings.
  void ResetProperties();
  // Codes 1..23 set or clear that bit of "BlendModeBypass"; 24 sets bits
  // 0..23 or clears the whole mask; other codes do nothing.
  void SetBlendModeBypass(int typeCode, bool bypass);
  // True for a code in 1..23 whose bit is set.
  bool IsBlendModeBypassed(int typeCode) const;
  // A curve node for an animatable (flag 0x01) property in the layer's
  // scene, connected as a source of the layer and of the property, which
  // gets flag 0x08; null for an invalid or not animatable property or a
  // layer without a scene.
  KFbxAnimCurveNode* CreateCurveNode(KFbxProperty& property);

  KFbxProperty Weight;                    // "Weight", percent
  KFbxProperty Mute;                      // "Mute"
  KFbxProperty Solo;                      // "Solo"
  KFbxProperty Lock;                      // "Lock"
  KFbxProperty Color;                     // "Color"
  KFbxProperty BlendMode;                 // "BlendMode"
  KFbxProperty RotationAccumulationMode;  // "RotationAccumulationMode"
  KFbxProperty ScaleAccumulationMode;     // "ScaleAccumulationMode"
  KFbxProperty BlendModeBypass;           // "BlendModeBypass"

  KFbxAnimLayer(KFbxKitManager* manager, const char* name) : KFbxCollection(manager, name) {}

private:
  [[maybe_unused]] int32_t mReserved = 0;
};
