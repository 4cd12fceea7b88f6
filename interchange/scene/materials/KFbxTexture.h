#pragma once
// Textures: how an image is laid onto a surface (UV set, mapping, wrapping,
// blending, transform). KFbxTexture is the base of every texture class;
// KFbxFileTexture shows an image file and keeps its file names equal to those
// of the video clip (KFbxVideo) connected to it as a source, whichever side
// changes them.
//
// The index numbers of "CurrentMappingType" do not follow its enum texts:
// index 0 ("None") stands for UV mapping, 1 ("UV") for planar along Z, ...;
// stored files depend on this pairing (see SetMappingType).

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxObject.h"

class KFbxTexture : public KFbxObject {
public:
  enum ETextureUse {
    eStandard = 0,
    eShadowMap = 1,
    eLightMap = 2,
    eSphericalReflectionMap = 3,
    eSphereReflectionMap = 4,
    eBumpNormalMap = 5
  };
  enum EMappingType {
    eNull = 0,
    ePlanar = 1,
    eSpherical = 2,
    eCylindrical = 3,
    eBox = 4,
    eFace = 5,
    eUV = 6,
    eEnvironment = 7
  };
  enum EPlanarMappingNormal { ePlanarNormalX = 0, ePlanarNormalY = 1, ePlanarNormalZ = 2 };
  enum EAlphaSource { eNone = 0, eRGBIntensity = 1, eBlack = 2 };
  enum EBlendMode { eTranslucent = 0, eAdditive = 1, eModulate = 2, eModulate2 = 3 };
  enum EWrapMode { eRepeat = 0, eClamp = 1 };

  static KFbxClassHandle ClassId();
  static KFbxTexture* Create(KFbxKitManager* manager, const char* name);
  static KFbxTexture* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxTexture(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

  // The object construction, then Reset.
  bool Construct(const KFbxObject* from) override;
  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: alpha source, mapping type, planar normal, UV scaling and
  // translation (the cropping stays).
  void Copy(const KFbxObject& other) override;
  // Keeps mapping type and planar normal in step with "CurrentMappingType".
  bool PropertyNotify(int code, const KFbxProperty& property) override;
  // Plain members to their defaults; properties untouched.
  virtual void Reset();
  virtual bool IsEqual(const KFbxTexture& other) const;

  KString GetTextureType() const { return "TextureVideoClip"; }
  void SetTextureUse(int use);
  int GetTextureUse() const;
  void SetMappingType(int type);
  int GetMappingType() const { return mMappingType; }
  void SetPlanarMappingNormal(int normal);
  int GetPlanarMappingNormal() const { return mPlanarNormal; }
  void SetAlphaSource(int source) { mAlphaSource = source; }
  int GetAlphaSource() const { return mAlphaSource; }
  // The second and third arguments go to the third and second values.
  void SetCropping(int a, int b, int c, int d);
  int GetCropping1() const { return mCropping[0]; }
  int GetCropping2() const { return mCropping[1]; }
  int GetCropping3() const { return mCropping[2]; }
  int GetCropping4() const { return mCropping[3]; }
  void SetSwapUV(bool swap);
  bool GetSwapUV() const;
  void SetPremultipliedAlpha(bool premultiplied);
  bool GetPremultipliedAlpha() const;
  void SetWrapMode(int u, int v);
  int GetWrapModeU() const;
  int GetWrapModeV() const;
  void SetBlendMode(int mode);
  int GetBlendMode() const;
  void SetDefaultAlpha(double alpha);
  double GetDefaultAlpha() const;
  void SetTranslation(double u, double v);
  void SetRotation(double u, double v, double w = 0.0);
  void SetScale(double u, double v);
  void SetRotationVector(const KFbxVector4& rotation);
  void SetScalingVector(const KFbxVector4& scaling);
  // The property's three components with w = 1.
  KFbxVector4 GetTranslation() const;
  KFbxVector4 GetRotation() const;
  KFbxVector4 GetScaling() const;
  double GetTranslationU() const { return GetTranslation()[0]; }
  double GetTranslationV() const { return GetTranslation()[1]; }
  double GetRotationU() const { return GetRotation()[0]; }
  double GetRotationV() const { return GetRotation()[1]; }
  double GetRotationW() const { return GetRotation()[2]; }
  double GetScaleU() const { return GetScaling()[0]; }
  double GetScaleV() const { return GetScaling()[1]; }
  void SetUVTranslation(const KFbxVector2& translation) { mUVTranslation = translation; }
  KFbxVector2 GetUVTranslation() const { return mUVTranslation; }
  void SetUVScaling(const KFbxVector2& scaling) { mUVScaling = scaling; }
  KFbxVector2 GetUVScaling() const { return mUVScaling; }

  KFbxProperty TextureTypeUse, Alpha, CurrentMappingType, WrapModeU, WrapModeV, UVSwap, PremultiplyAlpha, Translation,
      Rotation, Scaling, RotationPivot, ScalingPivot, CurrentTextureBlendMode, UVSet;

private:
  int32_t mCropping[4] = {0, 0, 0, 0};
  int32_t mAlphaSource = eNone;
  int32_t mMappingType = eUV;
  int32_t mPlanarNormal = ePlanarNormalX;
  KFbxVector2 mUVScaling{0.0, 0.0};
  KFbxVector2 mUVTranslation{0.0, 0.0};
};

class KFbxFileTexture : public KFbxTexture {
public:
  enum EMaterialUse { eModelMaterial = 0, eDefaultMaterial = 1 };

  static KFbxClassHandle ClassId();
  static KFbxFileTexture* Create(KFbxKitManager* manager, const char* name);
  static KFbxFileTexture* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxFileTexture(KFbxKitManager* manager, const char* name) : KFbxTexture(manager, name) {}

  bool ConstructProperties(bool firstOfClass) override;
  // Same class only: the texture copy, the three names, UV scaling and translation.
  void Copy(const KFbxObject& other) override;

  // False for a null or empty text; else stored and passed to the connected video.
  bool SetFileName(const char* name);
  bool SetRelativeFileName(const char* name);
  const char* GetFileName() const { return mFileName.Text(); }
  const char* GetRelativeFileName() const { return mRelativeFileName.Text(); }
  // The name of the video clip whose image the texture shows.
  void SetMediaName(const char* name) { mMediaName = name ? name : ""; }
  KString GetMediaName() const { return mMediaName; }
  // "UseMaterial": true for mode 0.
  void SetMaterialMode(int mode);
  int GetMaterialMode() const;
  // The texture comparison, "UseMaterial", the file name and the media name.
  bool IsEqual(const KFbxFileTexture& other) const;
  using KFbxTexture::IsEqual;

  KFbxProperty UseMaterial, UseMipMap;

private:
  KString mFileName, mRelativeFileName, mMediaName;
};
