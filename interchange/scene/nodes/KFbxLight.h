#pragma once
// KFbxLight: the attribute that makes a node a light source. Every setting
// lives in its typed properties; one texture may be attached as a source.

#include "interchange/scene/nodes/KFbxNodeAttribute.h"

enum KFbxLightType { eKFbxLightPoint = 0, eKFbxLightDirectional = 1, eKFbxLightSpot = 2 };
enum KFbxLightDecayType {
  eKFbxLightDecayNone = 0,
  eKFbxLightDecayLinear = 1,
  eKFbxLightDecayQuadratic = 2,
  eKFbxLightDecayCubic = 3
};

class KFbxLight : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxLight* Create(KFbxKitManager* manager, const char* name);
  static KFbxLight* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KStringList GetTypeFlags() const override;
  // The attribute's properties, then the 21 light properties; "Color" is the
  // attribute's own, given the light default (1, 1, 1) and Animatable.
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxLight; }
  // Every light property back to its default; connections stay.
  virtual void RestoreDefaults();

  // Connects the object as a source of the root property.
  bool AttachTexture(KFbxObject* texture);
  // The first source of class KFbxTexture, or null.
  KFbxObject* GetAttachedTexture() const;

  KFbxProperty LightType, CastLightOnObject, DrawVolumetricLight, DrawGroundProjection, DrawFrontFacingVolumetricLight,
      Intensity, HotSpot, ConeAngle, Fog, DecayType, DecayStart, FileName, EnableNearAttenuation, NearAttenuationStart,
      NearAttenuationEnd, EnableFarAttenuation, FarAttenuationStart, FarAttenuationEnd, CastShadows, ShadowColor;

  KFbxLight(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

private:
  void InitLightProperties(bool force);
};
