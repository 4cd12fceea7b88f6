#pragma once
// Surface materials: the base with the shading model's name and the
// multi-layer switch, the Lambert material with its colours and factors, and
// the Phong material adding specular highlight and reflection. Their whole
// content is their properties.

#include "interchange/base/objects/KFbxObject.h"

class KFbxSurfaceMaterial : public KFbxObject {
public:
  static const char* const sShadingModel;
  static const char* const sMultiLayer;
  static const char* const sEmissive;
  static const char* const sEmissiveFactor;
  static const char* const sAmbient;
  static const char* const sAmbientFactor;
  static const char* const sDiffuse;
  static const char* const sDiffuseFactor;
  static const char* const sSpecular;
  static const char* const sSpecularFactor;
  static const char* const sShininess;
  static const char* const sBump;
  static const char* const sNormalMap;
  static const char* const sBumpFactor;
  static const char* const sTransparentColor;
  static const char* const sTransparencyFactor;
  static const char* const sReflection;
  static const char* const sReflectionFactor;
  static const char* const sDisplacementColor;
  static const char* const sDisplacementFactor;
  static const char* const sVectorDisplacementColor;
  static const char* const sVectorDisplacementFactor;
  static const char* const sShadingModelDefault;  // "Unknown"

  static KFbxClassHandle ClassId();
  static KFbxSurfaceMaterial* Create(KFbxKitManager* manager, const char* name);
  static KFbxSurfaceMaterial* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool force) override;

  KFbxProperty GetShadingModel() const { return ShadingModel; }
  KFbxProperty GetMultiLayer() const { return MultiLayer; }

  KFbxProperty ShadingModel, MultiLayer;

  KFbxSurfaceMaterial(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};

class KFbxSurfaceLambert : public KFbxSurfaceMaterial {
public:
  static KFbxClassHandle ClassId();
  static KFbxSurfaceLambert* Create(KFbxKitManager* manager, const char* name);
  static KFbxSurfaceLambert* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // The base's two, fifteen of its own, then "ShadingModel" again with the
  // default "Lambert" (stored only when forced).
  bool ConstructProperties(bool force) override;

  KFbxProperty GetEmissiveColor() const { return EmissiveColor; }
  KFbxProperty GetEmissiveFactor() const { return EmissiveFactor; }
  KFbxProperty GetAmbientColor() const { return AmbientColor; }
  KFbxProperty GetAmbientFactor() const { return AmbientFactor; }
  KFbxProperty GetDiffuseColor() const { return DiffuseColor; }
  KFbxProperty GetDiffuseFactor() const { return DiffuseFactor; }
  KFbxProperty GetBump() const { return Bump; }
  KFbxProperty GetBumpFactor() const { return BumpFactor; }
  KFbxProperty GetTransparentColor() const { return TransparentColor; }
  KFbxProperty GetTransparencyFactor() const { return TransparencyFactor; }
  KFbxProperty GetDisplacementColor() const { return DisplacementColor; }
  KFbxProperty GetDisplacementFactor() const { return DisplacementFactor; }

  KFbxProperty EmissiveColor, EmissiveFactor, AmbientColor, AmbientFactor, DiffuseColor, DiffuseFactor, NormalMap, Bump,
      BumpFactor, TransparentColor, TransparencyFactor, DisplacementColor, DisplacementFactor, VectorDisplacementColor,
      VectorDisplacementFactor;

  KFbxSurfaceLambert(KFbxKitManager* manager, const char* name) : KFbxSurfaceMaterial(manager, name) {}
};

class KFbxSurfacePhong : public KFbxSurfaceLambert {
public:
  static KFbxClassHandle ClassId();
  static KFbxSurfacePhong* Create(KFbxKitManager* manager, const char* name);
  static KFbxSurfacePhong* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // The Lambert's, five of its own, then "Phong" written into "ShadingModel".
  bool ConstructProperties(bool force) override;

  KFbxProperty GetSpecularColor() const { return SpecularColor; }
  KFbxProperty GetSpecularFactor() const { return SpecularFactor; }
  KFbxProperty GetShininess() const { return ShininessExponent; }
  KFbxProperty GetReflectionColor() const { return ReflectionColor; }
  KFbxProperty GetReflectionFactor() const { return ReflectionFactor; }

  KFbxProperty SpecularColor, SpecularFactor, ShininessExponent, ReflectionColor, ReflectionFactor;

  KFbxSurfacePhong(KFbxKitManager* manager, const char* name) : KFbxSurfaceLambert(manager, name) {}
};

// The opacity a material's writer meant, 1 opaque and 0 clear: its "Opacity"
// property where it has one that reads as a finite number (other programs
// keep their alpha there and the base colour in "TransparentColor"), else
// 1 - mean(TransparentColor) x TransparencyFactor, a missing colour taken as
// white and a missing factor as 1. False, opacity untouched, when the
// material (null included) has none of the three. Every writer that turns a
// material's transparency into another form takes it from here.
bool KFbxMaterialOpacity(const KFbxObject* material, double& opacity);
