/*
 * Keeps a texture's settings in two places, properties and plain members, and holds the mapping
 * type and planar normal in step between them. SetMappingType and SetPlanarMappingNormal go from
 * member to property through one index table, while PropertyNotify goes from property to member
 * through another, so the two tables must remain inverse to each other. Construct ends in Reset,
 * which gives the plain members their working defaults. The file texture adds file names and hands
 * each newly set one on to the first connected video clip.
 */
#include "interchange/scene/materials/KFbxTexture.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <cctype>
#include <cstring>

namespace {

// In these lists the position of a text is the enum value stored in the property, so entries must
// not be reordered, and the closing nullptr marks the end.
const char* const kTextureUseTexts[] = {"Color",     "Spherical Reflection Map", "Sphere Map", "Shadow Map",
                                        "Light Map", "Bump Map (NormalMap)",     nullptr};
// From index 1 on, the texts stand one place later than the meanings in kTextureMappingOfIndex:
// index 4 reads "Y" here but means spherical mapping. Code must go by the index, not by the text.
const char* const kTextureMappingTexts[] = {"None",        "UV",          "Z",          "X",   "Y",    "Spherical",
                                            "Cylindrical", "Environment", "Projection", "Box", "Face", nullptr};
const char* const kTextureWrapTexts[] = {"Repeat", "Clamp", nullptr};
const char* const kTextureBlendTexts[] = {"Translucent", "Additive", "Modulate", "Modulate2", nullptr};

// "TextureTypeUse" index of each KFbxTextureUse code.
constexpr int kTextureUseIndex[6] = {0, 3, 4, 1, 2, 5};

// "CurrentMappingType" index -> mapping type, and planar normal (-1: unchanged).
struct TextureMappingRow {
  int mapping;
  // Uses the numbering X = 0, Y = 1, Z = 2; only the planar rows set it.
  int normal;
};
// Row 10 also serves as the fallback for indexes outside the table, which therefore read as eNull.
constexpr TextureMappingRow kTextureMappingOfIndex[11] = {
    {KFbxTexture::eUV, -1},          {KFbxTexture::ePlanar, 2},     {KFbxTexture::ePlanar, 0},
    {KFbxTexture::ePlanar, 1},       {KFbxTexture::eSpherical, -1}, {KFbxTexture::eCylindrical, -1},
    {KFbxTexture::eEnvironment, -1}, {KFbxTexture::eNull, -1},      {KFbxTexture::eBox, -1},
    {KFbxTexture::eFace, -1},        {KFbxTexture::eNull, -1}};

// "CurrentMappingType" index of a planar normal X, Y, Z.
constexpr int kTexturePlanarIndex[3] = {2, 3, 1};

// The value is an int32_t whose address is passed with eKFbxEnum; the enum setters below keep to
// the same type for that reason.
void TextureInitEnum(KFbxProperty& handle, KFbxObject* object, const char* name, const char* const* texts,
                     int32_t value, bool force) {
  KFbxInitProperty(handle, object, name, KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, &value, force, 0, texts);
}

void TextureInitVector(KFbxProperty& handle, KFbxObject* object, const char* name, double value, uint32_t flags,
                       bool force) {
  const KFbxVector4 vector(value, value, value);
  KFbxPropertyVector::Init(handle, object, name, KFbxGetBuiltInDataType(eDTVector), &vector, force, flags);
}

void TextureInitBool(KFbxProperty& handle, KFbxObject* object, const char* name, bool value, bool force) {
  KFbxPropertyBool::Init(handle, object, name, KFbxGetBuiltInDataType(eDTBool), &value, force, 0);
}

void TextureSetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

// Starts from w = 1, since the property supplies only the three components.
KFbxVector4 TextureVectorOf(const KFbxProperty& property) {
  KFbxVector4 v(0.0, 0.0, 0.0, 1.0);
  return KFbxPropertyVector::Get(v, property);
}

// The name without its trailing run of digits and white space.
KString TextureBaseName(const char* name) {
  // A null name is treated as empty. "wood 12" and "wood3" both become "wood", and a name made
  // only of digits becomes empty.
  size_t length = name ? std::strlen(name) : 0;
  // The casts matter: isdigit and isspace are undefined for negative values, which a plain char
  // can hold for non-ASCII bytes.
  while (length > 0 && (std::isdigit(static_cast<unsigned char>(name[length - 1])) ||
                        std::isspace(static_cast<unsigned char>(name[length - 1]))))
    --length;
  return KString(std::string(name ? name : "", length).c_str());
}

}  // namespace

KFbxClassHandle KFbxTexture::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxTexture); }
KFbxClassHandle KFbxFileTexture::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxFileTexture); }

KFbxTexture* KFbxTexture::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxTexture>(ClassId(), manager, name);
}
KFbxTexture* KFbxTexture::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxTexture>(ClassId(), container, name);
}
KFbxFileTexture* KFbxFileTexture::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxFileTexture>(ClassId(), manager, name);
}
KFbxFileTexture* KFbxFileTexture::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxFileTexture>(ClassId(), container, name);
}

// Reset comes last so that the plain members end at their defaults whatever the base construction
// did to them. It also matters for the UV scaling, which the member initialiser leaves at (0, 0)
// and Reset sets to (1, 1).
bool KFbxTexture::Construct(const KFbxObject* from) {
  const bool result = KFbxObject::Construct(from);
  Reset();
  return result;
}

bool KFbxTexture::ConstructProperties(bool force) {
  KFbxObject::ConstructProperties(force);
  TextureInitEnum(TextureTypeUse, this, "TextureTypeUse", kTextureUseTexts, 0, force);
  const double alpha = 1.0;
  KFbxPropertyNumber::Init(Alpha, this, "Texture alpha", KFbxGetBuiltInDataType(eDTNumber), &alpha, force, 0x01);
  // Index 0 means UV mapping, which agrees with the eUV that Reset puts into mMappingType.
  TextureInitEnum(CurrentMappingType, this, "CurrentMappingType", kTextureMappingTexts, 0, force);
  TextureInitEnum(WrapModeU, this, "WrapModeU", kTextureWrapTexts, 0, force);
  TextureInitEnum(WrapModeV, this, "WrapModeV", kTextureWrapTexts, 0, force);
  TextureInitBool(UVSwap, this, "UVSwap", false, force);
  TextureInitBool(PremultiplyAlpha, this, "PremultiplyAlpha", true, force);
  TextureInitVector(Translation, this, "Translation", 0.0, 0x01, force);
  TextureInitVector(Rotation, this, "Rotation", 0.0, 0x01, force);
  TextureInitVector(Scaling, this, "Scaling", 1.0, 0x01, force);
  TextureInitVector(RotationPivot, this, "TextureRotationPivot", 0.0, 0, force);
  TextureInitVector(ScalingPivot, this, "TextureScalingPivot", 0.0, 0, force);
  // The one enum here whose default is not index 0: eAdditive is 1, the text "Additive".
  TextureInitEnum(CurrentTextureBlendMode, this, "CurrentTextureBlendMode", kTextureBlendTexts, eAdditive, force);
  const KString uvSet("default");
  KFbxInitProperty(UVSet, this, "UVSet", KFbxGetBuiltInDataType(eDTKString), eKFbxString, &uvSet, force, 0);
  return true;
}

void KFbxTexture::Reset() {
  mAlphaSource = eNone;
  for (int32_t& value : mCropping)
    value = 0;
  mMappingType = eUV;
  mPlanarNormal = ePlanarNormalX;
  mUVScaling = KFbxVector2(1.0, 1.0);
  mUVTranslation = KFbxVector2(0.0, 0.0);
}

void KFbxTexture::Copy(const KFbxObject& other) {
  // The class check is what makes the static_cast below valid; with another class, or the object
  // itself, nothing is changed.
  if (&other == this || !IsSameClass(other)) return;
  KFbxObject::Copy(other);
  const auto& source = static_cast<const KFbxTexture&>(other);
  // Assigned after the base copy, so these members end equal to the source's even if property
  // notifications altered them during that copy.
  mAlphaSource = source.mAlphaSource;
  mMappingType = source.mMappingType;
  mPlanarNormal = source.mPlanarNormal;
  mUVScaling = source.mUVScaling;
  mUVTranslation = source.mUVTranslation;
}

// Turns a changed "CurrentMappingType" back into the plain members. Index 1 gives ePlanar with
// normal 2 (Z); index 4 gives eSpherical and leaves the normal as it was. The base class is
// notified in every case, whether or not the property matched.
bool KFbxTexture::PropertyNotify(int code, const KFbxProperty& property) {
  if (code == 1 && property == CurrentMappingType) {
    const int index = CurrentMappingType.GetInt();
    const TextureMappingRow& row = kTextureMappingOfIndex[index >= 0 && index <= 10 ? index : 10];
    mMappingType = row.mapping;
    if (row.normal >= 0) mPlanarNormal = row.normal;
  }
  return KFbxObject::PropertyNotify(code, property);
}

void KFbxTexture::SetTextureUse(int use) {
  // Code 0 and codes outside 1 to 5 give index 0, "Color". The others go through the table, so
  // eLightMap (2) is stored as 4, "Light Map".
  const int32_t index = use >= 1 && use <= 5 ? kTextureUseIndex[use] : 0;
  TextureTypeUse.SetValue(&index, eKFbxEnum);
}

int KFbxTexture::GetTextureUse() const {
  const int index = TextureTypeUse.GetInt();
  // Searches the table backwards from index to code: index 4 is found at use 2, eLightMap. Index 0
  // and unknown indexes match nothing and read as eStandard.
  for (int use = 1; use <= 5; ++use)
    if (kTextureUseIndex[use] == index) return use;
  return eStandard;
}

// Stores the type, then writes the matching index. Each index chosen here leads back to the same
// type in PropertyNotify, so a notification caused by the write does not disturb the member.
void KFbxTexture::SetMappingType(int type) {
  mMappingType = type;
  // Stays at 10 for eNull and for unknown types, the row that PropertyNotify reads as eNull.
  int32_t index = 10;
  switch (type) {
    case ePlanar:
      // With a normal outside 0 to 2 there is no index to write, so the member becomes ePlanar
      // while the property keeps its old value.
      if (mPlanarNormal < 0 || mPlanarNormal > 2) return;
      index = kTexturePlanarIndex[mPlanarNormal];
      break;
    case eSpherical: index = 4; break;
    case eCylindrical: index = 5; break;
    case eBox: index = 8; break;
    case eFace: index = 9; break;
    case eUV: index = 0; break;
    case eEnvironment: index = 6; break;
    default: break;
  }
  CurrentMappingType.SetValue(&index, eKFbxEnum);
}

// The normal is kept whatever the mapping type, and a later SetMappingType(ePlanar) picks it up,
// so the two setters may be called in either order. The property is written only while the mapping
// is planar: normal Y (1) then stores index 3.
void KFbxTexture::SetPlanarMappingNormal(int normal) {
  mPlanarNormal = normal;
  if (mMappingType != ePlanar || normal < 0 || normal > 2) return;
  const int32_t index = kTexturePlanarIndex[normal];
  CurrentMappingType.SetValue(&index, eKFbxEnum);
}

// The middle arguments change places: after SetCropping(10, 20, 30, 40), GetCropping2 returns 30
// and GetCropping3 returns 20.
void KFbxTexture::SetCropping(int a, int b, int c, int d) {
  mCropping[0] = a;
  mCropping[2] = b;
  mCropping[1] = c;
  mCropping[3] = d;
}

void KFbxTexture::SetSwapUV(bool swap) { UVSwap.SetValue(&swap, eKFbxBool); }
bool KFbxTexture::GetSwapUV() const { return UVSwap.GetBool(); }
void KFbxTexture::SetPremultipliedAlpha(bool premultiplied) { PremultiplyAlpha.SetValue(&premultiplied, eKFbxBool); }
bool KFbxTexture::GetPremultipliedAlpha() const { return PremultiplyAlpha.GetBool(); }

void KFbxTexture::SetWrapMode(int u, int v) {
  const int32_t wrapU = u, wrapV = v;
  WrapModeU.SetValue(&wrapU, eKFbxEnum);
  WrapModeV.SetValue(&wrapV, eKFbxEnum);
}
int KFbxTexture::GetWrapModeU() const { return WrapModeU.GetInt(); }
int KFbxTexture::GetWrapModeV() const { return WrapModeV.GetInt(); }

void KFbxTexture::SetBlendMode(int mode) {
  const int32_t value = mode;
  CurrentTextureBlendMode.SetValue(&value, eKFbxEnum);
}
int KFbxTexture::GetBlendMode() const { return CurrentTextureBlendMode.GetInt(); }
void KFbxTexture::SetDefaultAlpha(double alpha) { Alpha.SetValue(&alpha, eKFbxNumber); }
double KFbxTexture::GetDefaultAlpha() const { return Alpha.GetDouble(); }

// Writes all three components, so a third one set earlier is replaced by 0; SetScale likewise puts
// 1 there.
void KFbxTexture::SetTranslation(double u, double v) { TextureSetVector(Translation, u, v, 0.0); }
void KFbxTexture::SetRotation(double u, double v, double w) { TextureSetVector(Rotation, u, v, w); }
void KFbxTexture::SetScale(double u, double v) { TextureSetVector(Scaling, u, v, 1.0); }
void KFbxTexture::SetRotationVector(const KFbxVector4& r) { TextureSetVector(Rotation, r[0], r[1], r[2]); }
void KFbxTexture::SetScalingVector(const KFbxVector4& s) { TextureSetVector(Scaling, s[0], s[1], s[2]); }
KFbxVector4 KFbxTexture::GetTranslation() const { return TextureVectorOf(Translation); }
KFbxVector4 KFbxTexture::GetRotation() const { return TextureVectorOf(Rotation); }
KFbxVector4 KFbxTexture::GetScaling() const { return TextureVectorOf(Scaling); }

// Compares settings, not identity: names count only up to their trailing digits and spaces, so
// "wood1" can equal "wood2". Wrap modes, blend mode, pivots and the UV set take no part in the
// result.
bool KFbxTexture::IsEqual(const KFbxTexture& other) const {
  if (TextureBaseName(GetName()) != TextureBaseName(other.GetName())) return false;
  const KFbxVector4 t = GetTranslation(), ot = other.GetTranslation();
  const KFbxVector4 r = GetRotation(), orr = other.GetRotation();
  const KFbxVector4 s = GetScaling(), os = other.GetScaling();
  // Exact comparison without a tolerance. The third component counts for the rotation only, as
  // translation and scale are used in U and V.
  if (t[0] != ot[0] || t[1] != ot[1] || r[0] != orr[0] || r[1] != orr[1] || r[2] != orr[2] || s[0] != os[0] ||
      s[1] != os[1])
    return false;
  if (GetDefaultAlpha() != other.GetDefaultAlpha()) return false;
  for (int i = 0; i < 4; ++i)
    if (mCropping[i] != other.mCropping[i]) return false;
  if (mAlphaSource != other.mAlphaSource || mMappingType != other.mMappingType || mPlanarNormal != other.mPlanarNormal)
    return false;
  if (TextureTypeUse.GetInt() != other.TextureTypeUse.GetInt() || GetSwapUV() != other.GetSwapUV() ||
      GetPremultipliedAlpha() != other.GetPremultipliedAlpha())
    return false;
  return KFbxVector2::Equal(mUVScaling, other.mUVScaling) && KFbxVector2::Equal(mUVTranslation, other.mUVTranslation);
}

// ---- KFbxFileTexture ----

bool KFbxFileTexture::ConstructProperties(bool force) {
  KFbxTexture::ConstructProperties(force);
  // Never forced, unlike the other lines here, because the base call above has already set this
  // property up.
  TextureInitEnum(TextureTypeUse, this, "TextureTypeUse", kTextureUseTexts, 0, false);
  TextureInitBool(UseMaterial, this, "UseMaterial", false, force);
  TextureInitBool(UseMipMap, this, "UseMipMap", false, force);
  return true;
}

void KFbxFileTexture::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  KFbxTexture::Copy(other);
  const auto& source = static_cast<const KFbxFileTexture&>(other);
  // The names are assigned directly and not through SetFileName, so copying does not rename a
  // video connected to this texture.
  mFileName = source.mFileName;
  mRelativeFileName = source.mRelativeFileName;
  mMediaName = source.mMediaName;
  SetUVScaling(source.GetUVScaling());
  SetUVTranslation(source.GetUVTranslation());
}

// Stores the name first, then updates the video only if its name differs, so a name both sides
// already share causes no further call. A rejected name leaves texture and video as they were.
bool KFbxFileTexture::SetFileName(const char* name) {
  if (!name || !*name) return false;
  mFileName = name;
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  // Only the first source of the video class is updated. The static_cast relies on the class
  // filter passed to GetSrcObject.
  if (auto* video = static_cast<KFbxVideo*>(GetSrcObject(&videoClass, 0)); video && video->GetFileName() != name)
    video->SetFileName(name);
  return true;
}

bool KFbxFileTexture::SetRelativeFileName(const char* name) {
  if (!name || !*name) return false;
  mRelativeFileName = name;
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  if (auto* video = static_cast<KFbxVideo*>(GetSrcObject(&videoClass, 0));
      video && std::strcmp(video->GetRelativeFileName(), name) != 0)
    video->SetRelativeFileName(name);
  return true;
}

void KFbxFileTexture::SetMaterialMode(int mode) {
  // Every mode other than eModelMaterial (0) is stored as false, so GetMaterialMode later returns
  // eDefaultMaterial (1) for it.
  const bool use = mode == eModelMaterial;
  UseMaterial.SetValue(&use, eKFbxBool);
}

int KFbxFileTexture::GetMaterialMode() const { return UseMaterial.GetBool() ? eModelMaterial : eDefaultMaterial; }

// The relative file name is left out, so textures that differ only in that path still count as
// equal.
bool KFbxFileTexture::IsEqual(const KFbxFileTexture& other) const {
  return KFbxTexture::IsEqual(other) && UseMaterial.GetBool() == other.UseMaterial.GetBool() &&
         mFileName == other.mFileName && mMediaName == other.mMediaName;
}
