// The FBX 7 reader's surface and media objects: materials (class from the
// shading model, legacy colour conversion), file and layered textures,
// thumbnails, containers with their embedded template files, and caches
// whose files are looked up again beside the file being read. Videos are
// read with the other embedded media (KFbx7ReaderSections.cpp).

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <strings.h>

namespace {

// Highest layer blend mode of a layered texture; others read as 5 (normal).
constexpr int kMaterialsLastBlendMode = 29;
constexpr int kMaterialsDefaultBlendMode = 5;

const char* MaterialsClassForShading(const KString& shading) {
  const char* text = shading.Text();
  if (strcasecmp(text, "phong") == 0 || strcasecmp(text, "blinn") == 0) return "KFbxSurfacePhong";
  if (strcasecmp(text, "lambert") == 0) return "KFbxSurfaceLambert";
  return "KFbxSurfaceMaterial";
}

// The text after the last dot of a template name (the whole name without one).
KString MaterialsTemplateFileName(const KString& templateName) {
  const char* text = templateName.Text();
  const char* dot = std::strrchr(text, '.');
  return KString(dot ? dot + 1 : text) + ".template";
}

}  // namespace

// ---- Materials ------------------------------------------------------------------------------

KFbxObject* KFbx7ReaderImpl::ReadMaterial(const char* objectName, const KString& subType, KFbxObject* source) {
  KFbxFieldFile& in = *file;
  const int version = in.ReadIntField("Version", 100);
  const KString shading = subType.IsEmpty() ? in.ReadStringField("ShadingModel", "Phong") : subType;
  const KFbxClassHandle surface = KFbxSurfaceMaterial::ClassId();
  KFbxObject* material = nullptr;
  if (source) {
    material = source->Clone(1, nullptr);
    if (material && !material->Is(surface)) {
      material->Delete();
      return nullptr;
    }
    if (!material) return nullptr;
    material->SetInitialAndCurrentName(objectName);
    material->SetName(objectName);
  } else {
    if (!manager) return nullptr;
    const KFbxClassHandle defined = KFbxKitManager::FindClass("TVLQSurfaceMaterialDefinition");
    if (defined.IsValid()) {
      material = manager->CreateObject(defined, objectName);
      if (material && !material->Is(surface)) {
        material->Delete();
        return nullptr;
      }
    } else {
      material = manager->CreateObject(KFbxKitManager::FindClass(MaterialsClassForShading(shading)), objectName);
    }
    if (!material) return nullptr;
    if (KFbxProperty model = material->FindPropertyByName(KFbxSurfaceMaterial::sShadingModel); model.IsValid())
      model.SetValue(&shading, eKFbxString);
  }
  // Left out, it keeps the class default or a cloned source's value.
  if (in.SelectField("MultiLayer")) {
    const bool multiLayer = in.ReadInt() != 0;
    material->FindPropertyByName(KFbxSurfaceMaterial::sMultiLayer).SetValue(&multiLayer, eKFbxBool);
    in.LeaveField();
  }
  ReadObjectProperties(material);
  if (version < 102) ConvertLegacyMaterial(material);
  return material;
}

void KFbx7ReaderImpl::ConvertLegacyMaterial(KFbxObject* material) {
  if (!material || !material->Is(KFbxSurfaceLambert::ClassId())) return;
  // Old files keep colours as plain vectors; the values are copied as three
  // doubles, which the colour properties take whatever the source's type.
  auto move = [material](const char* from, const char* to, const char* factor) {
    KFbxProperty old = material->FindPropertyByName(from);
    KFbxProperty now = material->FindPropertyByName(to);
    if (!old.IsValid() || !now.IsValid()) return;
    double rgb[3] = {};
    if (old.GetValue(rgb, eKFbxVector)) now.SetValue(rgb, eKFbxVector);
    if (factor) {
      const double one = 1.0;
      material->FindPropertyByName(factor).SetValue(&one, eKFbxNumber);
    }
  };
  auto number = [material](const char* from, const char* to) {
    KFbxProperty old = material->FindPropertyByName(from);
    KFbxProperty now = material->FindPropertyByName(to);
    if (!old.IsValid() || !now.IsValid()) return;
    const double value = old.GetDouble();
    now.SetValue(&value, eKFbxNumber);
  };
  move("Emissive", "EmissiveColor", "EmissiveFactor");
  move("Ambient", "AmbientColor", "AmbientFactor");
  move("Diffuse", "DiffuseColor", "DiffuseFactor");
  if (KFbxProperty opacity = material->FindPropertyByName("Opacity"); opacity.IsValid()) {
    double value = 1.0;
    opacity.GetValue(&value, eKFbxNumber);
    const double transparency = 1.0 - value;
    material->FindPropertyByName("TransparencyFactor").SetValue(&transparency, eKFbxNumber);
  }
  if (material->Is(KFbxSurfacePhong::ClassId())) {
    move("Specular", "SpecularColor", "SpecularFactor");
    number("Shininess", "ShininessExponent");
    number("Reflectivity", "ReflectionFactor");
  }
}

// ---- Textures -------------------------------------------------------------------------------

void KFbx7ReaderImpl::ReadTextureNames(KFbxFieldFile& in, KFbxFileTexture* texture) {
  // Names may carry their class prefix ("Texture::", "Video::"), which the
  // writers add.
  if (in.SelectField("TextureName")) {
    const KString name = in.ReadString();
    const char* stripped = KFbxObject::StripPrefix(name.Text());
    texture->SetName(stripped);
    texture->SetInitialAndCurrentName(stripped);
    in.LeaveField();
  }
  if (in.SelectField("FileName")) {
    texture->SetFileName(in.ReadString().Text());
    in.LeaveField();
  }
  if (in.SelectField("RelativeFilename")) {
    texture->SetRelativeFileName(in.ReadString().Text());
    in.LeaveField();
  }
  if (in.SelectField("Media")) {
    const KString media = in.ReadString();
    texture->SetMediaName(KFbxObject::StripPrefix(media.Text()));
    in.LeaveField();
  }
}

void KFbx7ReaderImpl::ReadTextureMapping(KFbxFieldFile& in, KFbxFileTexture* texture) {
  double pair[2] = {};
  if (in.SelectField("ModelUVTranslation")) {
    in.ReadDoubles(pair, 2);
    texture->SetUVTranslation(KFbxVector2(pair[0], pair[1]));
    in.LeaveField();
  }
  if (in.SelectField("ModelUVScaling")) {
    in.ReadDoubles(pair, 2);
    texture->SetUVScaling(KFbxVector2(pair[0], pair[1]));
    in.LeaveField();
  }
  if (in.SelectField("Texture_Alpha_Source")) {
    const KString alpha = in.ReadString();
    texture->SetAlphaSource(alpha == KString("RGB_Intensity") ? KFbxTexture::eRGBIntensity
                            : alpha == KString("Alpha_Black") ? KFbxTexture::eBlack
                                                              : KFbxTexture::eNone);
    in.LeaveField();
  }
  if (in.SelectField("Cropping")) {
    int crop[4] = {};
    for (int& value : crop)
      value = in.ReadInt();
    // SetCropping swaps its middle arguments; the values are stored in the
    // order written.
    texture->SetCropping(crop[0], crop[2], crop[1], crop[3]);
    in.LeaveField();
  }
}

bool KFbx7ReaderImpl::ReadTexture(KFbxFileTexture* texture) {
  // The dispatcher has read the property block; the fields set no property.
  ReadTextureNames(*file, texture);
  ReadTextureMapping(*file, texture);
  return true;
}

bool KFbx7ReaderImpl::ReadLayeredTexture(KFbxLayeredTexture* texture) {
  KFbxFieldFile& in = *file;
  if (in.SelectField("BlendModes")) {
    // The file's layers replace those of a cloned instance source.
    while (texture->RemoveLayerInfo(0)) {}
    for (int i = in.GetFieldValueCount(); i > 0; --i) {
      const int mode = in.ReadInt();
      const bool known = mode >= 0 && mode <= kMaterialsLastBlendMode;
      texture->AddLayerInfo(known ? mode : kMaterialsDefaultBlendMode, 1.0);
    }
    in.LeaveField();
  }
  // Alphas beyond the blend modes have no layer and are dropped.
  if (in.SelectField("Alphas")) {
    const int count = std::min(in.GetFieldValueCount(), texture->GetLayerInfoCount());
    for (int i = 0; i < count; ++i) {
      const double alpha = in.ReadDouble();
      texture->SetLayerAlpha(i, std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0));
    }
    in.LeaveField();
  }
  return true;
}

void KFbx7ReaderImpl::FixLayeredTextureAlpha(KFbxScene* scene) {
  // Files before 7.2 keep no "Alphas": each layer takes its texture's alpha.
  const int version = file ? file->GetFileVersion() : 0;
  if (!scene || version <= 0 || version >= 7200) return;
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  for (int i = 0, count = scene->GetSrcObjectCount(&layeredClass); i < count; ++i) {
    auto* layered = static_cast<KFbxLayeredTexture*>(scene->GetSrcObject(&layeredClass, i));
    for (int layer = 0, textures = layered->GetSrcObjectCount(&textureClass); layer < textures; ++layer) {
      const auto* texture = static_cast<const KFbxTexture*>(layered->GetSrcObject(&textureClass, layer));
      const double alpha = texture->Alpha.GetDouble();
      if (alpha >= 0.0 && alpha <= 1.0) layered->SetLayerAlpha(layer, alpha);
    }
  }
}

// ---- Thumbnails -----------------------------------------------------------------------------

void KFbx7ReaderImpl::ReadThumbnailFormat(KFbxFieldFile& in, KFbxThumbnail* thumbnail) {
  // Fields left out keep the values of a cloned instance source.
  if (in.SelectField("Format")) {
    thumbnail->SetDataFormat(in.ReadInt());
    in.LeaveField();
  }
  if (in.SelectField("Size")) {
    thumbnail->SetSize(in.ReadInt());
    in.LeaveField();
  }
}

bool KFbx7ReaderImpl::ReadThumbnailContent(KFbxThumbnail* thumbnail) {
  KFbxFieldFile& in = *file;
  // For objects the dispatcher has read the property block, whose custom
  // size SetSize reads.
  ReadThumbnailFormat(in, thumbnail);
  if (thumbnail->GetSize() != KFbxThumbnail::eNotSet && thumbnail->GetThumbnailImage() && in.SelectField("ImageData")) {
    KFbxCopyByteArray(in, thumbnail->GetSizeInBytes(), thumbnail->GetThumbnailImage());
    in.LeaveField();
  }
  return thumbnail->GetSize() != KFbxThumbnail::eNotSet;
}

// ---- Containers -----------------------------------------------------------------------------

bool KFbx7ReaderImpl::ExtractContainerTemplate(const KString& templateName, KString& path) {
  KFbxFieldFile& in = *file;
  // The field file's media folder is the reader's (option, importer, side folder).
  if (in.GetMediaFolder().IsEmpty()) {
    const KString media = MediaFolder(true);
    if (!media.IsEmpty()) in.SetMediaFolder(media.Text());
  }
  const KString folder = in.GetTemplatesFolder(templateName.Text(), true);
  if (folder.IsEmpty()) return false;
  // The extraction keeps the file to one name inside the folder.
  KString extracted = MaterialsTemplateFileName(templateName);
  KString relative;
  if (!in.ExtractEmbeddedFile(extracted, relative, folder.Text(), nullptr)) return false;
  path = extracted;
  return true;
}

bool KFbx7ReaderImpl::ReadContainer(KFbxContainer* container) {
  KFbxFieldFile& in = *file;
  if (!in.SelectField("Content")) return true;
  const KString name = container->TemplateName.GetString();
  KString path;
  bool extracted = ExtractContainerTemplate(name, path);
  in.LeaveField();
  KFbxContainerTemplate* containerTemplate = container->GetTemplate();
  if (!extracted || !containerTemplate) return extracted;
  containerTemplate->containerTemplatePath.SetValue(&path, eKFbxString);
  std::vector<KString> extensions;
  containerTemplate->ParseTemplateFile(path.Text(), extensions);
  for (const KString& extension : extensions) {
    if (!in.SelectField("Content")) break;
    KString extensionPath;
    extracted = ExtractContainerTemplate(extension, extensionPath);
    in.LeaveField();
  }
  return extracted;
}

// ---- Caches ---------------------------------------------------------------------------------

bool KFbx7ReaderImpl::ReadCache(KFbxCache* cache) {
  KString relative, absolute;
  cache->GetCacheFileName(relative, absolute);
  if (KFbxFileExists(absolute.Text()) || relative.IsEmpty() || fileName.IsEmpty()) return true;
  // A moved file keeps its cache beside it: the relative name in the folder
  // of the file being read.
  KString folder = KFbxGetDirectory(fileName.Text());
  if (folder.IsEmpty() || KFbxIsRelativePath(folder.Text()))
    folder = KFbxGetDirectory(KFbxGetAbsolutePath(fileName.Text()).Text());
  const KString candidate = KFbxCleanPath((folder + "/" + relative).Text());
  if (!candidate.IsEmpty() && KFbxFileExists(candidate.Text()))
    cache->SetCacheFileName(relative.Text(), candidate.Text());
  return true;
}

// ---- Dispatch -------------------------------------------------------------------------------

bool KFbx7ReaderImpl::ReadMediaContent(KFbxObject* object) {
  if (KFbxLayeredTexture* layered = KFbxCastToLayeredTexture(object)) return ReadLayeredTexture(layered);
  if (object->Is(KFbxFileTexture::ClassId())) return ReadTexture(static_cast<KFbxFileTexture*>(object));
  if (object->Is(KFbxThumbnail::ClassId())) return ReadThumbnailContent(static_cast<KFbxThumbnail*>(object));
  if (object->Is(KFbxContainer::ClassId())) return ReadContainer(static_cast<KFbxContainer*>(object));
  if (object->Is(KFbxCache::ClassId())) return ReadCache(static_cast<KFbxCache*>(object));
  return true;
}
