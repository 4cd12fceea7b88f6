// Effects, materials, images and textures, cameras and lights of the COLLADA
// reader: the object makers its element registry runs at a first lookup.
#include "interchange/formats/collada/KFbxColladaReader.h"

#include "interchange/base/documents/KFbxEntryView.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/formats/collada/KColladaParamScope.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// Values reach a property as an address plus a type tag, so the array must hold exactly the three
// doubles that eKFbxVector stands for here. An alpha has to be dropped before the call, as
// ShadingWriteValue does.
void ShadingSetColor(KFbxProperty& property, double r, double g, double b) {
  const double rgb[3] = {r, g, b};
  property.SetValue(rgb, eKFbxVector);
}

void ShadingSetNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }

// These two tests look at the property's own data type, not at the document's element.
// ShadingWriteValue uses them to choose between a "float" and a color, so one channel reader
// serves both kinds of property.
bool ShadingIsNumber(const KFbxProperty& property) { return property.GetDataType().GetType() == eKFbxNumber; }
bool ShadingIsColor(const KFbxProperty& property) { return property.GetDataType().GetType() == eKFbxVector; }

// Writes a "float" or the first three numbers of a color element into the property.
void ShadingWriteValue(KFbxProperty& property, const xmlNode* number, const xmlNode* color) {
  if (ShadingIsNumber(property)) {
    double value = 0.0;
    // A missing or unreadable number leaves the property at the value it already had, because the
    // setter runs only after a successful parse.
    if (number && KColladaGetContentDouble(number, value)) ShadingSetNumber(property, value);
  } else if (ShadingIsColor(property)) {
    // Unlike the number branch, this one always writes: components that the parse leaves untouched
    // go in as 0. The fourth number is read along with the others but has no place in a color
    // property.
    double rgba[4] = {0, 0, 0, 0};
    KColladaGetContentDouble4(color, rgba);
    ShadingSetColor(property, rgba[0], rgba[1], rgba[2]);
  }
}

// The length test comes first, so a text shorter than the prefix is a plain mismatch and Left() is
// never asked for more characters than there are.
bool ShadingStartsWith(const KString& text, const char* prefix) {
  const int n = int(std::char_traits<char>::length(prefix));
  return text.GetLen() >= n && text.Left(n) == prefix;
}

// A URI as a file path: "%" escapes decoded, then without its "file:///"
// or "file://localhost/" (a drive, "D|/" or "D:/", follows directly; a POSIX
// path keeps its root), "file://", "file:" (a relative reference or a path
// from the root) or "./".
KString ShadingFilePath(const KString& uri) {
  // Decoding comes before the prefix tests, so an escaped character within the prefix or the drive
  // is recognized as well.
  KString path = KColladaDecodeUrl(uri.Text());
  const char* const rootedForms[] = {"file:///", "file://localhost/"};
  for (const char* form : rootedForms)
    if (ShadingStartsWith(path, form)) {
      const KString rest = path.Mid(int(std::char_traits<char>::length(form)));
      // The cast keeps std::isalpha defined for bytes above 127, which may be negative as plain
      // char. The length test guards the look at the second character.
      const bool drive = rest.GetLen() >= 2 && std::isalpha(static_cast<unsigned char>(rest.GetChar(0))) &&
                         (rest.GetChar(1) == '|' || rest.GetChar(1) == ':');
      return drive ? rest : KString("/") += rest;
    }
  if (ShadingStartsWith(path, "file://")) return path.Mid(7);
  // There is no return here, so the "./" test below still applies: "file:./tex.png" becomes
  // "./tex.png" and then "tex.png".
  if (ShadingStartsWith(path, "file:")) path = path.Mid(5);
  if (ShadingStartsWith(path, "./")) return path.Mid(2);
  return path;
}

// An element's text without its leading and trailing blanks: a file name
// may hold blanks of its own.
KString ShadingTrimmedContent(const xmlNode* element) {
  const KColladaElementText content(element);
  // A std::string must not be built from a null pointer, so an element without text is treated as
  // an empty one.
  std::string text = content.GetText() ? content.GetText() : "";
  // Nothing but blanks, or no text at all, gives npos. Returning here keeps npos out of the length
  // arithmetic below.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return KString();
  // The last kept position is inclusive, hence the + 1. For "  my tex.png" and a line break, first
  // is 2 and last is 11, so 10 characters are kept, the inner blank among them.
  return KString(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1).c_str());
}

// A path that names its file from wherever it is read: a root, or a drive
// or scheme before a ':'.
bool ShadingIsRooted(const KString& path) { return !KFbxIsRelativePath(path.Text()) || path.FindChar(':') >= 0; }

// "D:" at the path's start.
bool ShadingHasDrive(const KString& path) {
  return path.GetLen() >= 2 && path.GetChar(1) == ':' && std::isalpha(static_cast<unsigned char>(path.GetChar(0)));
}

}  // namespace

// Gives the folder against which relative references inside the element are resolved. The result
// in "folder" counts only when true is returned: a false return can come after it has already been
// changed.
bool KFbxColladaReader::GetBaseFolder(const xmlNode* element, KString& folder) const {
  if (mFileName.IsEmpty()) return false;
  folder = KFbxGetDirectory(KFbxGetAbsolutePath(mFileName.Text()).Text());
  // The "xml:base" attributes around the element, the outermost first, each
  // resolved against the one outside it.
  std::vector<KString> bases;
  // The walk goes from the element outwards and ends at the document node above the root, which is
  // no element node. The bases are therefore collected innermost first.
  for (const xmlNode* node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent)
    if (xmlChar* base = xmlGetNsProp(node, BAD_CAST "base", XML_XML_NAMESPACE)) {
      bases.emplace_back(reinterpret_cast<const char*>(base));
      // xmlGetNsProp hands over an allocated string. It is copied into the list first, then
      // released with libxml2's own function.
      xmlFree(base);
    }
  // Iterating in reverse applies the outermost base first, so each inner one starts from the
  // folder left by those around it. With a document in "/jobs/car", an outer "models/" gives
  // "/jobs/car/models", and an inner "wheels/" then gives "/jobs/car/models/wheels".
  for (auto base = bases.rbegin(); base != bases.rend(); ++base) {
    const KString path = ShadingFilePath(*base);
    // A base of another scheme names no folder here.
    if (path.FindChar(':') >= 0 && !ShadingHasDrive(path)) return false;
    // The base's last segment is a document's name ("models/" names a
    // folder, "models" a document in the folder outside it).
    folder = KFbxGetDirectory((ShadingIsRooted(path) ? path : (KString(folder) += "/") += path).Text());
  }
  return true;
}

// A material has no shading of its own here: it takes the object made from its effect and gives it
// the material's name and id. The result is null when there is no <instance_effect>, or when the
// lookup yields something other than a surface material.
KFbxObject* KFbxColladaReader::ReadMaterial(xmlNode* element) {
  const KString name = KColladaGetAttribute(element, "name");
  const KString id = KColladaGetAttribute(element, "id");
  const xmlNode* instance = KColladaFindChild(element, "instance_effect");
  if (!instance) {
    LogError(KString("No <instance_effect> element found for the <material> element with ID ") += KColladaQuoted(id));
    return nullptr;
  }
  // The instance must be in scope before the lookup, because the lookup may run ReadEffect, which
  // resolves its parameters through mParamScope. The <setparam> overrides written in the instance
  // would otherwise not be found.
  mParamScope.Push(instance);
  KFbxObject* effect = LookUp(eEffects, KColladaGetUrlId(instance));
  KFbxObject* result = nullptr;
  if (effect && effect->Is(KFbxSurfaceMaterial::ClassId())) {
    KColladaSetObjectNameAndId(effect, name, id);
    // Shader effects carry an implementation, which ReadShaderEffect creates without a name. It is
    // named after the material, so this has to follow the naming above: "Paint" gives
    // "Paint_Implementation".
    if (KFbxObject* implementation = effect->GetMainImplementation())
      implementation->SetName((KString(effect->GetName()) += "_Implementation").Text());
    result = effect;
  }
  // Both outcomes of the lookup pass through here, so each Push is matched by one Pop. An early
  // return added above would leave the instance's parameters visible to the next material.
  mParamScope.Pop();
  return result;
}

// Builds a Lambert or Phong material from the common profile, or hands over to ReadShaderEffect
// when the effect's <extra> imports a shader. Null means there was no technique, no shading
// element in it, or no object could be created.
KFbxObject* KFbxColladaReader::ReadEffect(xmlNode* element) {
  const xmlNode* extra = KColladaFindChild(element, "extra");
  // This path is taken before the profile is pushed, so ReadShaderEffect sees the parameter scope
  // as ReadMaterial left it.
  if (extra && KColladaAttributeEquals(extra, "type", "import"))
    if (const xmlNode* technique = KColladaFindTechnique(extra, "NVIDIA_FXCOMPOSER"))
      return ReadShaderEffect(technique);
  const xmlNode* profile = KColladaFindChild(element, "profile_COMMON");
  mParamScope.Push(profile);
  // The function has several returns after the Push. A destructor does the Pop on each of them, so
  // a new early return needs no care of its own.
  struct PopOnExit {
    KColladaParamScope& scope;
    ~PopOnExit() { scope.Pop(); }
  } pop{mParamScope};
  const xmlNode* technique = KColladaFindChild(profile, "technique");
  if (!technique) return nullptr;
  const KString effectName = KColladaGetAttribute(element, "name");
  // The technique's first element child is taken as the shading model. Text nodes, such as the
  // line breaks between tags, are stepped over.
  const xmlNode* shading = technique->children;
  while (shading && shading->type != XML_ELEMENT_NODE)
    shading = shading->next;
  if (!shading) return nullptr;
  KString model;
  KColladaGetElementName(shading, model);
  // For a Phong material both pointers refer to the same object, and for a Lambert one "phong"
  // stays null. Shared channels go through "lambert", and a null "phong" switches off those that
  // Lambert lacks.
  KFbxSurfaceLambert* lambert = nullptr;
  KFbxSurfacePhong* phong = nullptr;
  if (model.CompareIgnoreCase("lambert") == 0) {
    lambert = KFbxSurfaceLambert::Create(mScene, effectName.Text());
  } else {
    // Other models, "blinn" or "constant" for example, are read as Phong too, but with a warning.
    if (model.CompareIgnoreCase("phong") != 0) {
      KString text("A <material> element with type ");
      text += KColladaQuoted(model);
      text += " is converted to Phong material.";
      LogWarning(text);
    }
    lambert = phong = KFbxSurfacePhong::Create(mScene, effectName.Text());
  }
  if (!lambert) return nullptr;
  // Transparency depends on two elements together, so it is worked out once here and not child by
  // child in the loop below.
  ReadTransparency(shading, lambert);
  if (phong) {
    // Channels that the document leaves out should add nothing, so these are cleared before the
    // loop instead of keeping the class's defaults. This must precede the loop, which fills in
    // what is present.
    ShadingSetNumber(phong->ReflectionFactor, 0.0);
    ShadingSetColor(phong->AmbientColor, 0, 0, 0);
    ShadingSetColor(phong->DiffuseColor, 0, 0, 0);
    ShadingSetColor(phong->SpecularColor, 0, 0, 0);
  }
  for (const xmlNode* child = shading->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    KString tag;
    KColladaGetElementName(child, tag);
    KFbxProperty* property = nullptr;
    KFbxProperty* factor = nullptr;
    // Set for tags that are known but not stored from this loop, so that they do not raise the
    // "not supported" warning.
    bool quiet = false;
    if (tag == "emission") {
      property = &lambert->EmissiveColor;
      factor = &lambert->EmissiveFactor;
    } else if (tag == "ambient") {
      property = &lambert->AmbientColor;
      factor = &lambert->AmbientFactor;
    } else if (tag == "diffuse") {
      property = &lambert->DiffuseColor;
      factor = &lambert->DiffuseFactor;
    } else if (tag == "specular" && phong) {
      property = &phong->SpecularColor;
      factor = &phong->SpecularFactor;
    } else if (tag == "shininess" && phong) {
      property = &phong->ShininessExponent;
    } else if (tag == "reflective") {
      quiet = true;
      if (phong) {
        // The factor goes to 1 for the color to count in full. A <reflectivity> that follows
        // replaces it: with 0.3 there, the factor ends at 0.3. The children are handled in
        // document order, so that element has to come second to have the last word.
        property = &phong->ReflectionColor;
        factor = &phong->ReflectionFactor;
      }
    } else if (tag == "reflectivity") {
      quiet = true;
      if (phong) property = &phong->ReflectionFactor;
    } else if (tag == "transparent" || tag == "transparency" || tag == "index_of_refraction") {
      // The first two were already used by ReadTransparency. The index of refraction is passed
      // over without a message.
      quiet = true;
    }
    if (property) {
      ReadChannel(child, *property);
      // COLLADA gives a color or texture with no separate strength, so the factor is set to 1 and
      // the channel's value counts unscaled.
      if (factor) ShadingSetNumber(*factor, 1.0);
    } else if (!quiet) {
      LogWarning(KString("Material parameter not supported: ") += tag);
    }
  }
  return lambert;
}

// Combines <transparency> (a number t) and <transparent> (a color and an opaque mode) into one
// color in which 0 is opaque and 1 fully transparent. Materials that are not Lambert or derived
// from it are left alone.
void KFbxColladaReader::ReadTransparency(const xmlNode* shading, KFbxSurfaceMaterial* material) {
  if (!material || !material->Is(KFbxSurfaceLambert::ClassId())) return;
  auto* lambert = static_cast<KFbxSurfaceLambert*>(material);
  // These defaults stand in for absent elements. With neither present, the mode A_ONE gives 1 - 1
  // * 1 = 0, an opaque material.
  double t = 1.0;
  KString mode("A_ONE");
  double rgba[4] = {1, 1, 1, 1};
  // The number normally sits in a <float> child. If there is none, the text of <transparency>
  // itself is parsed.
  if (const xmlNode* transparency = KColladaFindChild(shading, "transparency"))
    KColladaGetContentDouble(
        KColladaFindChild(transparency, "float") ? KColladaFindChild(transparency, "float") : transparency, t);
  if (const xmlNode* transparent = KColladaFindChild(shading, "transparent")) {
    const KString opaque = KColladaGetAttribute(transparent, "opaque");
    if (!opaque.IsEmpty()) mode = opaque;
    if (const xmlNode* color = KColladaFindChild(transparent, "color")) KColladaGetContentDouble4(color, rgba);
    if (KColladaFindChild(transparent, "texture") && mode != "RGB_ZERO")
      LogWarning(KString("Unsupported opaque mode for transparent texture: ") += KColladaQuoted(mode));
  }
  double rgb[3];
  // The two ZERO modes take the product as the transparency itself, the two ONE modes take it as
  // opacity and subtract it from 1. For RGB_ZERO, t = 0.5 and the color 0.2 0.4 0.6 give 0.1 0.2
  // 0.3.
  if (mode == "RGB_ZERO") {
    for (int i = 0; i < 3; ++i)
      rgb[i] = t * rgba[i];
  } else if (mode == "RGB_ONE") {
    for (int i = 0; i < 3; ++i)
      rgb[i] = 1.0 - t * rgba[i];
  } else if (mode == "A_ONE") {
    // The A modes use only the alpha and spread it over all three channels: t = 0.25 with alpha 1
    // gives 1 - 0.25 = 0.75 for each.
    rgb[0] = rgb[1] = rgb[2] = 1.0 - t * rgba[3];
  } else if (mode == "A_ZERO") {
    rgb[0] = rgb[1] = rgb[2] = t * rgba[3];
  } else {
    // The return leaves both transparency properties untouched, since no formula applies to an
    // unknown mode.
    LogWarning(KString("Invalid opaque mode ") += KColladaQuoted(mode));
    return;
  }
  // t is already part of the color, so the factor must be 1. Storing t there as well would apply
  // it twice.
  ShadingSetColor(lambert->TransparentColor, rgb[0], rgb[1], rgb[2]);
  ShadingSetNumber(lambert->TransparencyFactor, 1.0);
}

// Fills one property from a channel element, which holds a parameter reference, a texture or a
// literal value. They are tried in that order and the first one present decides, even when it
// leads to nothing.
void KFbxColladaReader::ReadChannel(const xmlNode* channel, KFbxProperty& property) {
  if (const xmlNode* param = KColladaFindChild(channel, "param")) {
    const KString ref = KColladaGetAttribute(param, "ref");
    // A reference counts only if the parameter is declared by a <newparam>. Without one the
    // property keeps its value, even if a <setparam> of that name exists.
    const xmlNode* newParam = mParamScope.FindNewParam(ref.Text());
    if (!newParam) return;
    // The override from the effect's instance wins over the declared default. For a default of 0.2
    // and a <setparam> of 0.8, the property gets 0.8.
    const xmlNode* value = mParamScope.FindSetParam(ref.Text());
    if (!value) value = newParam;
    ShadingWriteValue(property, KColladaFindChild(value, "float"), KColladaFindChild(value, "float4"));
    return;
  }
  if (const xmlNode* texture = KColladaFindChild(channel, "texture")) {
    // A texture is connected to the property as a source object, and the property's own number or
    // color is not written.
    if (KFbxFileTexture* file = ReadTexture(texture)) property.ConnectSourceObject(file);
    return;
  }
  ShadingWriteValue(property, KColladaFindChild(channel, "float"), KColladaFindChild(channel, "color"));
}

// Follows a <texture> element to the file texture of its image and applies the wrap and blend
// settings of the ELMIRA extension, if there are any. Null means that no file texture was found
// under the resulting id.
KFbxFileTexture* KFbxColladaReader::ReadTexture(const xmlNode* texture) {
  KString imageId = KColladaGetAttribute(texture, "texture");
  // The attribute usually names a sampler parameter, which names a surface parameter, which names
  // the image: "body-sampler" leads to "body-surface" and that to "body-image". If no parameter
  // has the name, it is used as an image id directly.
  if (const xmlNode* sampler = mParamScope.FindNewParam(imageId.Text())) {
    KString surfaceId;
    KColladaGetContentToken(KColladaFindChild(KColladaFindChild(sampler, "sampler2D"), "source"), surfaceId);
    const xmlNode* surface = surfaceId.IsEmpty() ? nullptr : mParamScope.FindNewParam(surfaceId.Text());
    const xmlNode* initFrom = KColladaFindChild(KColladaFindChild(surface, "surface"), "init_from");
    if (initFrom) KColladaGetContentToken(initFrom, imageId);
  }
  KFbxObject* object = LookUp(eImages, imageId);
  if (!object || !object->Is(KFbxFileTexture::ClassId())) return nullptr;
  auto* file = static_cast<KFbxFileTexture*>(object);
  if (const xmlNode* technique = KColladaFindTechnique(KColladaFindChild(texture, "extra"), "ELMIRA")) {
    // Repeating is the default and only the text "FALSE" turns it off. The text is upper-cased
    // below, so "false" and "False" count as well.
    bool clampU = false, clampV = false;
    int32_t blend = 0;
    for (const xmlNode* child = technique->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      KString tag, text;
      KColladaGetElementName(child, tag);
      KColladaGetContentToken(child, text);
      text = text.ToUpper();
      if (tag == "wrapU")
        clampU = text == "FALSE";
      else if (tag == "wrapV")
        clampV = text == "FALSE";
      else if (tag == "blend_mode") {
        if (text == "NONE")
          blend = 0;
        else {
          // An unknown mode is reported and then handled like "ADD". Only "NONE" gives 0.
          if (text != "ADD") LogWarning(KString("Texture blend mode not recognized: ") += text);
          blend = 1;
        }
      } else {
        LogWarning(KString("This texture parameter not supported: ") += tag);
      }
    }
    const int32_t wrapU = clampU ? 1 : 0, wrapV = clampV ? 1 : 0;
    const bool useMaterial = true;
    // These properties are written only when the ELMIRA technique is present. Without it the
    // texture keeps the settings it had.
    file->WrapModeU.SetValue(&wrapU, eKFbxEnum);
    file->WrapModeV.SetValue(&wrapV, eKFbxEnum);
    file->CurrentTextureBlendMode.SetValue(&blend, eKFbxEnum);
    file->UseMaterial.SetValue(&useMaterial, eKFbxBool);
  }
  return file;
}

// Makes a file texture that stores two names for one file: a full path where one can be formed,
// and a path relative to the document. Nothing here opens the file or checks that it exists.
KFbxObject* KFbxColladaReader::ReadImage(xmlNode* element) {
  const KString id = KColladaGetAttribute(element, "id");
  const KString name = KColladaGetAttribute(element, "name");
  const xmlNode* initFrom = KColladaFindChild(element, "init_from");
  if (!initFrom) {
    KString text("Image ");
    text += id;
    text += " has no input file.";
    LogError(text);
    return nullptr;
  }
  KString path = ShadingFilePath(ShadingTrimmedContent(initFrom));
  KFbxFileTexture* texture = KFbxFileTexture::Create(mScene, "");
  if (!texture) return nullptr;
  KColladaSetObjectNameAndId(texture, name, id);
  // The old "D|/" spelling must become "D:/" before the test below, since ShadingIsRooted
  // recognizes a drive by its colon.
  path.ReplaceFirst("|", ":");
  // A relative reference names a file beside the document (or its
  // "xml:base"), wherever the document is read from.
  KString folder;
  if (!ShadingIsRooted(path) && GetBaseFolder(element, folder)) path = KFbxGetFullPath(folder.Text(), path.Text());
  texture->SetFileName(path.Text());
  // A path that is still relative, for lack of a base folder, serves as both names. The same goes
  // for a document without a file name, where there is nothing to be relative to.
  if (KFbxIsRelativePath(path.Text()) || mFileName.IsEmpty())
    texture->SetRelativeFileName(path.Text());
  else
    texture->SetRelativeFileName(KFbxGetRelativePath(KFbxGetAbsolutePath(mFileName.Text()).Text(), path.Text()).Text());
  return texture;
}

// Makes a plain surface material with an implementation that describes a CgFX shader, plus one
// property for each supported parameter set by the effect's instance. Both objects start unnamed,
// and ReadMaterial names them afterwards.
KFbxSurfaceMaterial* KFbxColladaReader::ReadShaderEffect(const xmlNode* technique) {
  const xmlNode* import = KColladaFindChild(technique, "import");
  if (!import) return nullptr;
  KFbxSurfaceMaterial* material = KFbxSurfaceMaterial::Create(mScene, "");
  KFbxImplementation* implementation = KFbxImplementation::Create(mScene, "");
  // If only the implementation could not be created, the bare material is still returned. If the
  // material is the one missing, this returns null.
  if (!material || !implementation) return material;
  material->LinkImplementation(implementation);
  material->SetMainImplementation(implementation);
  auto setText = [](KFbxProperty& property, const char* text) {
    const KString value(text);
    property.SetValue(&value, eKFbxString);
  };
  setText(implementation->RenderAPI, "OpenGL");
  setText(implementation->RenderAPIVersion, "1.5");
  setText(implementation->ShaderLanguage, "CGFX");
  setText(implementation->ShaderLanguageVersion, "1.5");
  setText(implementation->RootBindingName, "root");
  KFbxBindingTable* table = implementation->AddNewTable("root", "shader");
  // The shader file is only named, never opened.
  const KString url = KColladaGetAttribute(import, "url");
  if (table) {
    if (KFbxIsRelativePath(url.Text()))
      setText(table->DescRelativeURL, KFbxGetFullPath(GetDocumentDirectory().Text(), url.Text()).Text());
    else
      setText(table->DescAbsoluteURL, url.Text());
  }
  // The values come from the <setparam> elements in scope, which ReadMaterial pushed with the
  // instance. Read without that push, the shader would have no parameters from its instance.
  for (int i = 0; i < mParamScope.GetSetParamCount(); ++i) {
    const xmlNode* setParam = mParamScope.GetSetParam(i);
    const KString ref = KColladaGetAttribute(setParam, "ref");
    for (const xmlNode* value = setParam ? setParam->children : nullptr; value; value = value->next) {
      if (value->type != XML_ELEMENT_NODE) continue;
      ReadShaderParameter(material, ref, value);
      // The property is created first and does not depend on the table. Without a table, the
      // material still gets its values and only the bindings are left out.
      if (!table) continue;
      KFbxBindingTableEntry* entry = table->AppendEntry();
      if (!entry) continue;
      // The entry ties the property to the shader's semantic by name. Both sides carry the same
      // text, because ReadShaderParameter names its property after "ref" too.
      KFbxPropertyEntry(entry, true, true).SetValue(ref.Text());
      KColladaSemanticEntry(entry, false, true).SetSemantic(ref.Text());
    }
  }
  return material;
}

// Creates one property on the material, named "ref", with a type chosen by the value's tag. A tag
// that no branch handles creates nothing and logs nothing.
void KFbxColladaReader::ReadShaderParameter(KFbxObject* material, const KString& ref, const xmlNode* value) {
  KString tag;
  KColladaGetElementName(value, tag);
  auto create = [&](const char* type) {
    return KFbxProperty::CreateOnObject(material, KFbxFindDataType(type), ref.Text(), ref.Text());
  };
  const KColladaElementText text(value);
  if (tag == "int") {
    int number = 0;
    KColladaParseInt(text.GetText(), number);
    const int32_t stored = number;
    create("Integer").SetValue(&stored, eKFbxInteger);
  } else if (tag == "float") {
    double number = 0.0;
    KColladaParseDouble(text.GetText(), number);
    // The type tag eKFbxFloat goes with the address of a float, so the parsed double is narrowed
    // into a variable of that type first. Passing the double's address would make its bytes be
    // read as another type.
    const float stored = float(number);
    create("Float").SetValue(&stored, eKFbxFloat);
  } else if (tag == "float3") {
    double xyz[3] = {0, 0, 0};
    KColladaParseDouble3(text.GetText(), xyz);
    create("Vector").SetValue(xyz, eKFbxVector);
  } else if (tag == "float4x4") {
    KFbxAffineMat44 matrix;
    KColladaGetContentMatrix(value, matrix);
    const KFbxMat44 stored(matrix);
    create("Matrix Transformation").SetValue(stored.Data(), eKFbxMatrix);
  } else if (tag == "string") {
    KString token;
    KColladaGetContentToken(value, token);
    create("KString").SetValue(&token, eKFbxString);
  } else if (tag == "surface") {
    // A surface has no value to store: the property exists to carry the connection to the image's
    // texture. It is created even when no image is found, so the parameter's name is kept.
    KFbxProperty property = create("Vector");
    KString imageId;
    KColladaGetContentToken(KColladaFindChild(value, "init_from"), imageId);
    KFbxObject* image = imageId.IsEmpty() ? nullptr : LookUp(eImages, imageId);
    if (image && image->Is(KFbxFileTexture::ClassId())) property.ConnectSourceObject(image);
  }
}

// ---- Cameras and lights -------------------------------------------------------------------

KFbxObject* KFbxColladaReader::ReadCamera(xmlNode* element) {
  const KString id = KColladaGetAttribute(element, "id");
  const KString name = KColladaGetAttribute(element, "name");
  const xmlNode* optics = KColladaFindChild(element, "optics");
  if (!optics) {
    LogError((KString("No <optics> element found for camera element with ID ") += KColladaQuoted(id)) += ".");
    return nullptr;
  }
  const xmlNode* common = KColladaFindChild(optics, "technique_common");
  if (!common) {
    LogError((KString("No <technique_common> element found for camera element with ID ") += KColladaQuoted(id)) += ".");
    return nullptr;
  }
  // The camera is created only after both required elements are found, so a rejected camera leaves
  // no object behind in the scene.
  KFbxCamera* camera = KFbxCamera::Create(mScene, "");
  if (!camera) return nullptr;
  KColladaSetObjectNameAndId(camera, name, id);
  for (const xmlNode* projection = common->children; projection; projection = projection->next) {
    if (projection->type != XML_ELEMENT_NODE) continue;
    KString kind;
    KColladaGetElementName(projection, kind);
    // 0 is perspective and 1 orthographic. An unknown kind keeps the 0, and its parameters are
    // still read.
    int32_t type = 0;
    if (kind == "orthographic")
      type = 1;
    else if (kind != "perspective") {
      KString text("Unknown camera type: ");
      text += kind;
      text += ". Camera type will be set to Perspective.";
      LogWarning(text);
    }
    camera->ProjectionType.SetValue(&type, eKFbxEnum);
    // The angles start at -1 to mean "not given", so that an angle of 0 still counts as given. The
    // two extents start at 0 because they are summed up from their sides.
    double horizontal = 0.0, vertical = 0.0, xfov = -1.0, yfov = -1.0;
    for (const xmlNode* parameter = projection->children; parameter; parameter = parameter->next) {
      if (parameter->type != XML_ELEMENT_NODE) continue;
      KString tag;
      KColladaGetElementName(parameter, tag);
      double value = 0.0;
      KColladaGetContentDouble(parameter, value);
      // Animation channels address a parameter by the element's id and the parameter's sid: id
      // "cam1" and sid "yfov" give "cam1/yfov". The id is copied first, so the appending does not
      // change it for the next parameter.
      const KString target = (KString(id) += "/") += KColladaGetAttribute(parameter, "sid");
      if (tag == "xfov") {
        xfov = value;
        BindPropertyAnimation(camera->FieldOfView, target, nullptr);
      } else if (tag == "yfov") {
        yfov = value;
        BindPropertyAnimation(camera->FieldOfView, target, nullptr);
      } else if (tag == "znear") {
        camera->SetNearPlane(value);
      } else if (tag == "zfar") {
        camera->SetFarPlane(value);
      } else if (tag == "xmag" || tag == "ymag") {
        ShadingSetNumber(camera->OrthoZoom, value);
      } else if (tag == "aspect_ratio") {
        // The test also keeps out a division by zero, since an unreadable number leaves the value
        // at 0.
        if (value > 0.0) {
          const double width = camera->GetAspectWidth();
          camera->SetAspect(0, width, width / value);
          // The aperture follows the picture's shape, with its height kept. For a ratio of 1.6, a
          // width of 320 gives a height of 200, and an aperture height of 0.75 gives a width of
          // 1.2.
          camera->SetApertureWidth(camera->GetApertureHeight() * value);
        }
      } else if (tag == "BOTTOM") {
        // The four sides may come in any order, as each only adds or subtracts its share: vertical
        // ends as BOTTOM minus TOP, horizontal as RIGHT minus LEFT. LEFT 10, RIGHT 650, TOP 20 and
        // BOTTOM 500 give 640 by 480.
        vertical += value;
      } else if (tag == "TOP") {
        vertical -= value;
      } else if (tag == "LEFT") {
        horizontal -= value;
      } else if (tag == "RIGHT") {
        horizontal += value;
      } else {
        LogWarning(KString("Unrecognized camera parameter: ") += tag);
      }
    }
    // This waits for the end of the loop, when all sides are in, and so replaces an aspect set by
    // <aspect_ratio>. If either extent is 0, that earlier aspect stays.
    if (horizontal != 0.0 && vertical != 0.0) camera->SetAspect(0, horizontal, vertical);
    // The aperture mode tells which axis the angle belongs to: 1 for xfov alone, 2 for yfov alone,
    // 0 for both. With neither given, the camera keeps its own angle and mode.
    if (xfov >= 0 && yfov < 0) {
      ShadingSetNumber(camera->FieldOfView, xfov);
      camera->SetApertureMode(1);
    } else if (yfov >= 0 && xfov < 0) {
      ShadingSetNumber(camera->FieldOfView, yfov);
      camera->SetApertureMode(2);
    } else if (xfov >= 0 && yfov >= 0) {
      // Both angles: each goes to its own axis.
      camera->SetApertureMode(0);
      ShadingSetNumber(camera->FieldOfViewX, xfov);
      ShadingSetNumber(camera->FieldOfViewY, yfov);
    }
  }
  // A COLLADA camera looks down its negative Z axis, so the interest lies one unit ahead on it.
  ShadingSetColor(camera->InterestPosition, 0, 0, -1);
  ShadingSetNumber(camera->FocusDistance, 5.0);
  // Passing the last hit back in moves the search on to the next <technique>. These values are
  // applied after the projection's, so a horizontal aperture given here replaces the width derived
  // from the aspect ratio.
  for (const xmlNode* technique = KColladaFindChild(optics, "technique"); technique;
       technique = KColladaFindChild(optics, "technique", technique))
    for (const xmlNode* child = technique->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      KString tag;
      KColladaGetElementName(child, tag);
      double value = 0.0;
      KColladaGetContentDouble(child, value);
      if (tag == "vertical_aperture")
        camera->SetApertureHeight(value);
      else if (tag == "horizontal_aperture")
        camera->SetApertureWidth(value);
      else if (tag == "lens_squeeze")
        camera->SetSqueezeRatio(value);
      else
        LogWarning(KString("Unrecognized camera technique parameter: ") += tag);
    }
  return camera;
}

// Returns a light for the directional, point and spot kinds. An ambient light gives null after its
// color has gone to the scene, and a missing or unknown kind gives null with a message.
KFbxObject* KFbxColladaReader::ReadLight(xmlNode* element) {
  const KString id = KColladaGetAttribute(element, "id");
  const KString name = KColladaGetAttribute(element, "name");
  const xmlNode* common = KColladaFindChild(element, "technique_common");
  if (!common) {
    LogError((KString("No <technique_common> element found for light element ") += KColladaQuoted(id)) += ".");
    return nullptr;
  }
  KFbxLight* light = nullptr;
  // A null "light" after the loop can mean an ambient light or no kind at all. This flag tells
  // them apart, so that the final warning is given only for the second.
  bool typed = false;
  for (const xmlNode* kind = common->children; kind; kind = kind->next) {
    if (kind->type != XML_ELEMENT_NODE) continue;
    typed = true;
    KString tag;
    KColladaGetElementName(kind, tag);
    light = nullptr;
    if (tag == "directional" || tag == "point" || tag == "spot") {
      light = KFbxLight::Create(mScene, "");
      if (!light) return nullptr;
      const int32_t type = tag == "directional" ? 1 : tag == "point" ? 0 : 2;
      light->LightType.SetValue(&type, eKFbxEnum);
      KColladaSetObjectNameAndId(light, name, id);
    } else if (tag == "ambient") {
      // The kit's lights are point, directional and spot lights: an ambient
      // light's colour goes into the scene's ambient colour instead.
      KString text("Light ");
      text += KColladaQuoted(id);
      if (!name.IsEmpty() && name != id) {
        text += " (";
        text += KColladaQuoted(name);
        text += ")";
      }
      text +=
          " is an ambient light, which FBX has no light type for: its colour is added to the scene's ambient "
          "colour, and the nodes that hold it hold no light.";
      LogWarning(text);
    } else {
      LogWarning(KString("Unknown light type: ") += tag);
      return nullptr;
    }
    // True only if the number can be read and is exactly the expected one. The whole numbers 0 and
    // 1 are exact as doubles, so no tolerance is needed.
    auto holds = [](const xmlNode* child, double expected) {
      double value = 0.0;
      return KColladaGetContentDouble(child, value) && value == expected;
    };
    for (const xmlNode* child = kind->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      KString parameter;
      KColladaGetElementName(child, parameter);
      const KString target = (KString(id) += "/") += KColladaGetAttribute(child, "sid");
      if (parameter == "color") {
        double rgb[3] = {0, 0, 0};
        const KColladaElementText text(child);
        KColladaParseDouble3(text.GetText(), rgb);
        // From here on, a null light means the ambient kind, since every other kind either made a
        // light or has returned.
        if (light) {
          light->Color.SetValue(rgb, eKFbxVector);
          BindPropertyAnimation(light->Color, target, nullptr);
          // Animation may drive the color as a whole or one channel at a time, so both are bound.
          // For the target "lamp/color", the keys of "lamp/color.G" go to the property's "Y"
          // component.
          static const char* const kChannels[3][2] = {{".R", "X"}, {".G", "Y"}, {".B", "Z"}};
          for (const auto& channel : kChannels)
            BindPropertyAnimation(light->Color, KString(target) += channel[0], channel[1]);
        } else if (KFbxGlobalSettings* settings = mScene->GetGlobalSettings()) {
          // The color is added, not assigned, so several ambient lights accumulate: 0.1 already
          // there and 0.2 from this light give 0.3. The alpha is carried over unchanged.
          const KFbxColor ambient = settings->GetAmbientColor();
          settings->SetAmbientColor(
              KFbxColor(ambient.mRed + rgb[0], ambient.mGreen + rgb[1], ambient.mBlue + rgb[2], ambient.mAlpha));
        }
      } else if (parameter == "falloff_angle") {
        if (light) {
          double value = 0.0;
          KColladaGetContentDouble(child, value);
          ShadingSetNumber(light->ConeAngle, value);
          BindPropertyAnimation(light->ConeAngle, target, nullptr);
        }
      } else if ((parameter == "constant_attenuation" && holds(child, 1.0)) ||
                 ((parameter == "linear_attenuation" || parameter == "quadratic_attenuation") && holds(child, 0.0))) {
        // The terms of no attenuation: nothing that the light loses.
      } else {
        // Attenuation that has an effect ends up here, a quadratic term of 0.5 for example, and so
        // do parameters with no counterpart above. The light is kept and only the parameter is
        // dropped.
        KString text("Unsupported light attribute <");
        text += parameter;
        text += "> on light ";
        text += KColladaQuoted(id);
        LogWarning(text);
      }
    }
  }
  if (!typed) {
    // An area light of some writers: nothing says what kind of light it is.
    LogWarning((KString("Light ") += KColladaQuoted(id)) +=
               " has no light type in its <technique_common>: it is not read, and the nodes that hold it hold no "
               "light.");
    return nullptr;
  }
  if (const xmlNode* technique = KColladaFindTechnique(element, "ELMIRA"))
    for (const xmlNode* child = technique->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      KString tag;
      KColladaGetElementName(child, tag);
      if (tag == "intensity") {
        // An ambient light has no object to carry an intensity, so the element is passed over
        // without a warning.
        if (!light) continue;
        double value = 0.0;
        KColladaGetContentDouble(child, value);
        // The light's intensity is stored as a percentage of the document's value: 1.5 becomes
        // 150. Change this factor together with the one given to the animation below, or the keys
        // will not match the static value.
        ShadingSetNumber(light->Intensity, value * 100.0);
        // Keys get the factor of the static value.
        BindPropertyAnimation(light->Intensity, (KString(id) += "/") += KColladaGetAttribute(child, "sid"), nullptr,
                              100.0);
      } else {
        KString text("Unsupported light parameter (ELMIRA technique): <");
        text += tag;
        text += "> on light element ";
        text += KColladaQuoted(id);
        LogWarning(text);
      }
    }
  return light;
}
