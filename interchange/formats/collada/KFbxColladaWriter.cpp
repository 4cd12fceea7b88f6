#include "interchange/formats/collada/KFbxColladaWriter.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/KFbxCamera.h"
#include "interchange/scene/KFbxColor.h"
#include "interchange/scene/KFbxGlobalSettings.h"
#include "interchange/scene/KFbxLight.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"
#include "interchange/scene/KFbxTexture.h"

#include <libxml/xmlsave.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unistd.h>

const char* const KFbxColladaWriter::kTriangulateOption = "Export|AdvOptGrp|Collada|Triangulate";
const char* const KFbxColladaWriter::kSingleMatrixOption = "Export|AdvOptGrp|Collada|SingleMatrix";
const char* const KFbxColladaWriter::kFrameRateOption = "Export|AdvOptGrp|Collada|FrameRate";

namespace {

const char* const kColladaNamespace = "http://www.collada.org/2005/11/COLLADASchema";

// "%f" of a number without the process locale.
void ColladaWriterNumber(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
  if (out.size() >= 9 && out.compare(out.size() - 9, 9, "-0.000000") == 0) out.erase(out.size() - 9, 1);
}

std::string ColladaWriterVector(double x, double y, double z) {
  std::string text;
  ColladaWriterNumber(text, x);
  text += ' ';
  ColladaWriterNumber(text, y);
  text += ' ';
  ColladaWriterNumber(text, z);
  return text;
}

KFbxVector4 ColladaWriterGetVector(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  if (property.IsValid()) property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 0.0);
}

double ColladaWriterGetNumber(const KFbxProperty& property, double fallback) {
  double value = fallback;
  if (property.IsValid()) property.GetValue(&value, eKFbxNumber);
  return value;
}

bool ColladaWriterIsZero(const KFbxVector4& v) {
  return std::fabs(v[0]) < 1e-6 && std::fabs(v[1]) < 1e-6 && std::fabs(v[2]) < 1e-6;
}

bool ColladaWriterIsUnit(const KFbxVector4& v) {
  return std::fabs(v[0] - 1) < 1e-6 && std::fabs(v[1] - 1) < 1e-6 && std::fabs(v[2] - 1) < 1e-6;
}

xmlNode* ColladaWriterText(xmlNode* parent, const char* tag, const std::string& text, const char* sid = nullptr) {
  xmlNode* element = KColladaAddChild(parent, tag, text.c_str());
  if (sid) KColladaSetAttribute(element, "sid", sid);
  return element;
}

xmlNode* ColladaWriterColor(xmlNode* parent, const char* tag, const KFbxVector4& color) {
  xmlNode* holder = KColladaAddChild(parent, tag);
  std::string text = ColladaWriterVector(color[0], color[1], color[2]) + " 1.000000";
  ColladaWriterText(holder, "color", text, tag);
  return holder;
}

xmlNode* ColladaWriterFloat(xmlNode* parent, const char* tag, double value) {
  xmlNode* holder = KColladaAddChild(parent, tag);
  std::string text;
  ColladaWriterNumber(text, value);
  ColladaWriterText(holder, "float", text, tag);
  return holder;
}

// A "source" of float rows (stride params named by params) with the array id
// id + "-array".
void ColladaWriterSource(xmlNode* parent, const KString& id, const std::vector<double>& values, int stride,
                         const char* const* params) {
  xmlNode* source = KColladaAddChild(parent, "source");
  KColladaSetAttribute(source, "id", id);
  std::string text;
  text.reserve(values.size() * 10);
  for (size_t i = 0; i < values.size(); ++i) {
    text += (i % size_t(stride) == 0) ? '\n' : ' ';
    ColladaWriterNumber(text, values[i]);
  }
  KString arrayId(id);
  arrayId += "-array";
  xmlNode* array = ColladaWriterText(source, "float_array", text);
  KColladaSetAttribute(array, "id", arrayId);
  KColladaSetAttribute(array, "count", int(values.size()));
  xmlNode* common = KColladaAddChild(source, "technique_common");
  xmlNode* accessor = KColladaAddChild(common, "accessor");
  KColladaSetAttribute(accessor, "source", KColladaUrlOf(arrayId));
  KColladaSetAttribute(accessor, "count", int(values.size() / size_t(stride)));
  KColladaSetAttribute(accessor, "stride", stride);
  for (int i = 0; i < stride; ++i) {
    xmlNode* param = KColladaAddChild(accessor, "param");
    KColladaSetAttribute(param, "name", params[i]);
    KColladaSetAttribute(param, "type", "float");
  }
}

// One per-corner input of a mesh layer element: its source id and the direct
// index of each polygon corner (by polygon vertex order).
struct ColladaWriterCornerInput {
  KFbxLayerElement* element = nullptr;
  KString source;
  const char* semantic = "";
  int set = -1;
};

// "init_from" text of a file name: an absolute path (a drive "C|" or "C:"
// included) becomes a "file://" URI, a relative one a relative reference;
// every character outside the unreserved set and "/" ":" is %-escaped.
std::string ColladaWriterFileUri(const char* fileName) {
  std::string path = fileName ? fileName : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  const bool drive =
      path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && (path[1] == '|' || path[1] == ':');
  if (drive) path[1] = ':';
  std::string out;
  if (drive)
    out = "file:///";
  else if (!path.empty() && path[0] == '/')
    out = "file://";
  static const char* const kHex = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The direct-array index of a layer element at a polygon corner; -1 for a
// mapping without one or an index outside the arrays.
int ColladaWriterElementIndex(KFbxMesh* mesh, KFbxLayerElement* element, int polygon, int position) {
  int at = -1;
  switch (element->GetMappingMode()) {
    case KFbxLayerElement::eByControlPoint: at = mesh->PolygonVertexAt(polygon, position); break;
    case KFbxLayerElement::eByPolygonVertex: at = mesh->PolygonStart(polygon) + position; break;
    case KFbxLayerElement::eByPolygon: at = polygon; break;
    case KFbxLayerElement::eAllSame: at = 0; break;
    default: return -1;
  }
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) {
    KFbxLayerElementArray& indices = element->GetIndexArray();
    if (at < 0 || at >= indices.GetCount()) return -1;
    at = indices.GetIntAt(at);
  }
  return at >= 0 && at < element->GetDirectArray().GetCount() ? at : -1;
}

}  // namespace

bool KFbxColladaWriter::IsAnimated(KFbxProperty& property, int channel) const {
  if (!mLayer || !property.IsValid()) return false;
  KFbxAnimCurveNode* curves = property.GetCurveNode(mLayer);
  if (!curves) return false;
  const int count = int(curves->GetChannelsCount());
  for (int i = channel < 0 ? 0 : channel; i < (channel < 0 ? count : std::min(channel + 1, count)); ++i)
    if (KFbxAnimCurve* curve = curves->GetCurve(i))
      if (curve->GetKeyCount() > 0) return true;
  return false;
}

KFbxColladaWriter::KFbxColladaWriter(KFbxKitManager* manager, int writerId) : KFbxWriter(manager, writerId) {}

KFbxColladaWriter::~KFbxColladaWriter() {
  CloseOutput();
  Reset();
}

void KFbxColladaWriter::ReportError(const KString& text) {
  KString line("ERROR: ");
  line += text;
  if (mMessageSet.insert(line).second) mMessages.push_back(line);
}

void KFbxColladaWriter::ReportWarning(const KString& text) {
  KString line("Warning: ");
  line += text;
  if (mMessageSet.insert(line).second) mMessages.push_back(line);
}

bool KFbxColladaWriter::OpenOutput(const char* fileName) {
  CloseOutput();
  if (fileName && *fileName) {
    std::error_code error;
    const std::filesystem::path path(fileName);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const bool existed = std::filesystem::exists(path, error);
    if (FILE* file = std::fopen(fileName, "ab")) {
      std::fclose(file);
      mFileName = fileName;
      mOpen = true;
      mCreatedTarget = !existed;
      return true;
    }
  }
  GetError().SetLastError(eFileNotOpened);
  return false;
}

bool KFbxColladaWriter::CloseOutput() {
  if (mOpen && mCreatedTarget) {
    std::error_code error;
    std::filesystem::remove(mFileName, error);
  }
  mOpen = false;
  mCreatedTarget = false;
  mFileName.clear();
  return true;
}

void KFbxColladaWriter::Reset() {
  for (xmlNode*& library : mLibraries)
    KColladaFreeElement(library);
  mIds.clear();
  mWrittenMaterials.clear();
  mMaterialIds.clear();
  mImageIds.clear();
  mStatus = true;
}

xmlNode* KFbxColladaWriter::Library(ELibrary library) {
  static const char* const kTags[eLibraryCount] = {
      "library_images",     "library_materials", "library_effects", "library_geometries",   "library_controllers",
      "library_animations", "library_lights",    "library_cameras", "library_visual_scenes"};
  if (!mLibraries[library]) mLibraries[library] = xmlNewNode(nullptr, BAD_CAST kTags[library]);
  return mLibraries[library];
}

KString KFbxColladaWriter::UniqueId(const KString& wanted) {
  KString id = wanted.IsEmpty() ? KString("id") : wanted;
  for (int n = 1; mIds.count(id); ++n) {
    id = wanted;
    id += "-";
    id += KString(n);
  }
  mIds.insert(id);
  return id;
}

bool KFbxColladaWriter::PrepareScene(KFbxDocument*) { return true; }

void KFbxColladaWriter::PrepareNodes(KFbxNode* node) {
  if (!node) return;
  node->SetPivotState(0, 0);
  node->SetPivotState(1, 0);
  if (KFbxNodeAttribute* attribute = node->GetNodeAttribute()) {
    const int type = attribute->GetAttributeType();
    int axis = -1;
    if (type == eKFbxCamera) axis = 1;
    if (type == eKFbxLight) {
      int32_t lightType = 0;
      static_cast<KFbxLight*>(attribute)->LightType.GetValue(&lightType, eKFbxEnum);
      if (lightType == eKFbxLightDirectional || lightType == eKFbxLightSpot) axis = 0;
    }
    if (axis >= 0) {
      KFbxVector4 post = node->GetPivotVector3(0);
      post[axis] += 90.0;
      node->SetPostRotation(0, post);
    }
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    PrepareNodes(node->GetChild(i));
}

bool KFbxColladaWriter::WriteDocument(KFbxDocument* document) {
  if (!document) {
    GetError().SetLastError(eInvalidDocumentHandle);
    return false;
  }
  if (!document->Is(KFbxScene::ClassId())) {
    GetError().SetLastError(eDocumentNotSupported);
    return false;
  }
  if (!mOpen) {
    GetError().SetLastError(eFileNotOpened);
    return false;
  }
  KFbxScene* scene = static_cast<KFbxScene*>(document);
  Reset();
  mMessages.clear();
  mMessageSet.clear();
  KFbxIOSettings* settings = GetIOSettings();
  mTriangulate = settings ? settings->GetBoolOption(kTriangulateOption, true) : true;
  mSingleMatrix = settings ? settings->GetBoolOption(kSingleMatrixOption, true) : true;
  mFrameRate = settings ? settings->GetDoubleOption(kFrameRateOption, 30.0) : 30.0;
  if (!(mFrameRate > 0.0)) {
    ReportWarning("Invalid frame rate: 30 frames per second are used.");
    mFrameRate = 30.0;
  }
  PrepareScene(scene);
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
  KFbxObject* stack = scene->GetSrcObject(&stackClass, 0);
  mLayer = stack ? static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0)) : nullptr;
  PrepareNodes(scene->GetRootNode());

  xmlNode* root = BuildDocument(scene);
  bool saved = false;
  if (root && mStatus) {
    xmlDoc* xml = xmlNewDoc(BAD_CAST "1.0");
    if (xml) {
      xmlDocSetRootElement(xml, root);
      root = nullptr;
      const std::filesystem::path target(mFileName);
      std::string temporary =
          (target.has_parent_path() ? target.parent_path() / ".dae-XXXXXX" : std::filesystem::path(".dae-XXXXXX"))
              .string();
      const int descriptor = ::mkstemp(temporary.data());
      if (descriptor >= 0) {
        ::close(descriptor);
        saved = xmlSaveFormatFileEnc(temporary.c_str(), xml, "utf-8", 1) >= 0;
        std::error_code error;
        if (saved) saved = std::rename(temporary.c_str(), mFileName.c_str()) == 0;
        if (!saved) std::filesystem::remove(temporary, error);
      }
      xmlFreeDoc(xml);
    }
    if (!saved) {
      ReportError(KString("Could not save the document to ") += KColladaQuoted(mFileName.c_str()));
      GetError().SetLastError(eFileNotCreated);
    }
  }
  if (root) xmlFreeNode(root);
  // Every library now belongs to the freed document (or was freed with root).
  for (xmlNode*& library : mLibraries)
    library = nullptr;
  Reset();
  mLayer = nullptr;
  if (saved) mCreatedTarget = false;
  return saved;
}

xmlNode* KFbxColladaWriter::BuildDocument(KFbxScene* scene) {
  xmlNode* root = xmlNewNode(nullptr, BAD_CAST "COLLADA");
  if (!root) {
    mStatus = false;
    return nullptr;
  }
  xmlNs* ns = xmlNewNs(root, BAD_CAST kColladaNamespace, nullptr);
  xmlSetNs(root, ns);
  KColladaSetAttribute(root, "version", "1.4.1");
  ExportAsset(root, scene);

  const KString sceneName = KString(scene->GetName()).IsEmpty() ? KString("Scene") : KString(scene->GetName());
  xmlNode* visualScene = KColladaAddChild(Library(eVisualScenes), "visual_scene");
  const KString sceneId = UniqueId(sceneName);
  KColladaSetAttribute(visualScene, "id", sceneId);
  KColladaSetAttribute(visualScene, "name", sceneName);
  if (KFbxNode* rootNode = scene->GetRootNode())
    for (int i = 0; i < rootNode->GetChildCount(); ++i)
      ExportNodeRecursive(visualScene, rootNode->GetChild(i));
  ExportSceneAmbient(visualScene, scene);
  xmlNode* extra = KColladaAddChild(visualScene, "extra");
  xmlNode* technique = KColladaAddChild(extra, "technique");
  KColladaSetAttribute(technique, "profile", "TORVEK3D");
  std::string rate;
  ColladaWriterNumber(rate, mFrameRate);
  ColladaWriterText(technique, "frame_rate", rate);

  // Libraries in the fixed order, then "scene".
  for (xmlNode*& library : mLibraries)
    if (library) {
      xmlAddChild(root, library);
      library = nullptr;
    }
  xmlNode* sceneElement = KColladaAddChild(root, "scene");
  xmlNode* instance = KColladaAddChild(sceneElement, "instance_visual_scene");
  KColladaSetAttribute(instance, "url", KColladaUrlOf(sceneId));
  return root;
}

void KFbxColladaWriter::ExportAsset(xmlNode* root, KFbxScene* scene) {
  xmlNode* asset = KColladaAddChild(root, "asset");
  xmlNode* contributor = KColladaAddChild(asset, "contributor");
  KColladaAddChild(contributor, "authoring_tool", "FBX COLLADA exporter");
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  KColladaAddChild(asset, "created", stamp);
  KColladaAddChild(asset, "modified", stamp);
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  xmlNode* unit = KColladaAddChild(asset, "unit");
  std::string meter;
  ColladaWriterNumber(meter, global ? global->GetSystemUnit().scaleFactor / 100.0 : 0.01);
  KColladaSetAttribute(unit, "meter", meter.c_str());
  KColladaSetAttribute(unit, "name", "centimeter");
  int sign = 1;
  const int up = global ? global->GetAxisSystem().GetUpVector(sign) : 2;
  if (sign < 0) ReportWarning("Invalid direction for up-axis: exporter should convert scene.");
  if (global && global->GetAxisSystem().coordSign < 0)
    ReportWarning("Axis system is Left Handed: exporter should convert scene.");
  KColladaAddChild(asset, "up_axis", up == 1 ? "X_UP" : up == 3 ? "Z_UP" : "Y_UP");
}

void KFbxColladaWriter::ExportNodeRecursive(xmlNode* parent, KFbxNode* node) {
  xmlNode* element = KColladaAddChild(parent, "node");
  if (!element) {
    ReportError(KString("Could not export node ") += node->GetName());
    return;
  }
  const KString name(node->GetName());
  KFbxProperty idProperty = node->FindPropertyByName("COLLADA_ID");
  const KString id = UniqueId(idProperty.IsValid() ? idProperty.GetString() : name);
  KColladaSetAttribute(element, "name", name);
  KColladaSetAttribute(element, "id", id);
  KColladaSetAttribute(element, "sid", name);
  ExportTransforms(element, node);

  KFbxVector4 t, r, s;
  node->GetPivotVector6(0, t);
  node->GetPivotVector7(0, r);
  node->GetPivotVector8(0, s);
  xmlNode* content = element;
  if (!ColladaWriterIsZero(t) || !ColladaWriterIsZero(r) || !ColladaWriterIsUnit(s)) {
    content = KColladaAddChild(element, "node");
    const KString pivotId = UniqueId(KString(name) += "-Pivot");
    KColladaSetAttribute(content, "id", pivotId);
    KColladaSetAttribute(content, "name", KString(name) += "-Pivot");
    ColladaWriterText(content, "translate", ColladaWriterVector(t[0], t[1], t[2]));
    // The exact axis and angle of the X-then-Y-then-Z Euler rotation: the
    // product of the three axis quaternions qz * qy * qx.
    const double d2r = M_PI / 180.0;
    const double cx = std::cos(r[0] * d2r / 2), sx = std::sin(r[0] * d2r / 2);
    const double cy = std::cos(r[1] * d2r / 2), sy = std::sin(r[1] * d2r / 2);
    const double cz = std::cos(r[2] * d2r / 2), sz = std::sin(r[2] * d2r / 2);
    const double w = cz * cy * cx + sz * sy * sx;
    const double x = cz * cy * sx - sz * sy * cx;
    const double y = cz * sy * cx + sz * cy * sx;
    const double z = sz * cy * cx - cz * sy * sx;
    const double length = std::sqrt(x * x + y * y + z * z);
    const double angle = 2.0 * std::atan2(length, w) / d2r;
    std::string text =
        length > 1e-12 ? ColladaWriterVector(x / length, y / length, z / length) : ColladaWriterVector(0, 0, 0);
    text += ' ';
    ColladaWriterNumber(text, length > 1e-12 ? angle : 0.0);
    ColladaWriterText(content, "rotate", text);
    if (!ColladaWriterIsUnit(s)) ColladaWriterText(content, "scale", ColladaWriterVector(s[0], s[1], s[2]));
  }
  // A failing content is reported and the write goes on with the next node.
  const bool contentOk = ExportNodeAttribute(content, node);
  if (!contentOk) ReportError(KString("Could not export the content of node ") += name);
  for (int i = 0; i < node->GetChildCount(); ++i)
    ExportNodeRecursive(element, node->GetChild(i));
  if (contentOk) {
    xmlNode* extra = KColladaAddChild(element, "extra");
    xmlNode* technique = KColladaAddChild(extra, "technique");
    KColladaSetAttribute(technique, "profile", "FCOLLADA");
    std::string visibility;
    ColladaWriterNumber(visibility, node->GetVisibilityValue());
    ColladaWriterText(technique, "visibility", visibility);
  }
}

void KFbxColladaWriter::ExportTransforms(xmlNode* element, KFbxNode* node) {
  if (mSingleMatrix) {
    const KFbxAffineMat44& local = node->EvaluateLocalTransform();
    std::string text;
    for (int k = 0; k < 16; ++k) {
      if (k) text += ' ';
      ColladaWriterNumber(text, local.Get(k % 4, k / 4));
    }
    ColladaWriterText(element, "matrix", text, "matrix");
    return;
  }
  auto translate = [&](const KFbxVector4& v, const char* sid) {
    ColladaWriterText(element, "translate", ColladaWriterVector(v[0], v[1], v[2]), sid);
  };
  auto rotate = [&](int axis, double angle, const char* sid) {
    std::string text = axis == 0 ? "1 0 0 " : axis == 1 ? "0 1 0 " : "0 0 1 ";
    ColladaWriterNumber(text, angle);
    ColladaWriterText(element, "rotate", text, sid);
  };
  const KFbxVector4 translation = ColladaWriterGetVector(node->LclTranslation);
  const KFbxVector4 rotation = ColladaWriterGetVector(node->LclRotation);
  const KFbxVector4 scaling = ColladaWriterGetVector(node->LclScaling);
  const KFbxVector4 rotationOffset = node->GetPivotVector0(0), rotationPivot = node->GetPivotVector1(0);
  const KFbxVector4 pre = node->GetPivotVector2(0), post = node->GetPivotVector3(0);
  const KFbxVector4 scalingOffset = node->GetPivotVector4(0), scalingPivot = node->GetPivotVector5(0);
  const bool limitsOnly = node->GetRotationSpaceForLimitOnly(0);
  if (!ColladaWriterIsZero(translation) || IsAnimated(node->LclTranslation)) translate(translation, "translate");
  if (!ColladaWriterIsZero(rotationOffset)) translate(rotationOffset, "rotatePivotTranslation");
  if (!ColladaWriterIsZero(rotationPivot)) translate(rotationPivot, "rotatePivot");
  static const char* const kJoint[3] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
  static const char* const kPost[3] = {"post-rotationX", "post-rotationY", "post-rotationZ"};
  static const char* const kRotate[3] = {"rotateX", "rotateY", "rotateZ"};
  if (!limitsOnly)
    for (int axis = 2; axis >= 0; --axis)
      if (std::fabs(pre[axis]) >= 1e-6) rotate(axis, pre[axis], kJoint[axis]);
  int order = 0;
  node->GetRotationOrder(0, order);
  static const int kAxes[6][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
  const int* axes = kAxes[(order >= 0 && order < 6) ? order : 0];
  for (int i = 0; i < 3; ++i)
    if ((order > 0 && order < 6) || std::fabs(rotation[axes[i]]) >= 1e-6 || IsAnimated(node->LclRotation, axes[i]))
      rotate(axes[i], rotation[axes[i]], kRotate[axes[i]]);
  if (!limitsOnly)
    for (int axis = 2; axis >= 0; --axis)
      if (std::fabs(post[axis]) >= 1e-6) rotate(axis, post[axis], kPost[axis]);
  if (!ColladaWriterIsZero(rotationPivot))
    translate(KFbxVector4(-rotationPivot[0], -rotationPivot[1], -rotationPivot[2], 0), "rotatePivotInverse");
  if (!ColladaWriterIsZero(scalingOffset)) translate(scalingOffset, "scalePivotTranslation");
  if (!ColladaWriterIsZero(scalingPivot)) translate(scalingPivot, "scalePivot");
  if (!ColladaWriterIsUnit(scaling) || IsAnimated(node->LclScaling))
    ColladaWriterText(element, "scale", ColladaWriterVector(scaling[0], scaling[1], scaling[2]), "scale");
  if (!ColladaWriterIsZero(scalingPivot))
    translate(KFbxVector4(-scalingPivot[0], -scalingPivot[1], -scalingPivot[2], 0), "scalePivotInverse");
}

bool KFbxColladaWriter::ExportNodeAttribute(xmlNode* content, KFbxNode* node) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (!attribute) return true;
  KString lose("Node ");
  lose += node->GetName();
  lose += " will lose its geometric information. The node transforms will be saved.";
  switch (attribute->GetAttributeType()) {
    case eKFbxNull: ReportWarning(KString("Null not supported by COLLADA. ") += lose); return true;
    case eKFbxMarker: ReportWarning(KString("Marker not supported by COLLADA. ") += lose); return true;
    case eKFbxSkeleton: KColladaSetAttribute(content, "type", "JOINT"); return true;
    case eKFbxMesh: return ExportGeometry(content, node, static_cast<KFbxMesh*>(attribute));
    case eKFbxCamera: {
      const KString id = ExportCamera(static_cast<KFbxCamera*>(attribute));
      if (id.IsEmpty()) return false;
      KColladaSetAttribute(KColladaAddChild(content, "instance_camera"), "url", KColladaUrlOf(id));
      return true;
    }
    case eKFbxLight: {
      const KString id = ExportLight(static_cast<KFbxLight*>(attribute));
      if (id.IsEmpty()) return false;
      KColladaSetAttribute(KColladaAddChild(content, "instance_light"), "url", KColladaUrlOf(id));
      return true;
    }
    case eKFbxCameraSwitcher: ReportWarning(KString("Camera switcher not supported by COLLADA. ") += lose); return true;
    default: ReportWarning(KString("Unknown geometry. ") += lose); return true;
  }
}

bool KFbxColladaWriter::ExportGeometry(xmlNode* content, KFbxNode* node, KFbxMesh* mesh) {
  const KString base(node->GetName());
  const KString geometryId = UniqueId(KString(base) += "-lib");
  xmlNode* geometry = KColladaAddChild(Library(eGeometries), "geometry");
  KColladaSetAttribute(geometry, "id", geometryId);
  KColladaSetAttribute(geometry, "name", KString(base) += "Mesh");
  xmlNode* meshElement = KColladaAddChild(geometry, "mesh");

  const int pointCount = mesh->GetControlPointsCount();
  const KFbxVector4* points = mesh->GetControlPoints();
  static const char* const kXYZ[3] = {"X", "Y", "Z"};
  static const char* const kST[2] = {"S", "T"};
  std::vector<double> values;
  values.reserve(size_t(pointCount) * 3);
  for (int i = 0; i < pointCount; ++i)
    values.insert(values.end(), {points[i][0], points[i][1], points[i][2]});
  const KString positionId = UniqueId(KString(base) += "-POSITION");
  ColladaWriterSource(meshElement, positionId, values, 3, kXYZ);

  // Layer sources; by-control-point elements go to "vertices", the others
  // become per-corner inputs.
  std::vector<ColladaWriterCornerInput> corners;
  std::vector<ColladaWriterCornerInput> perPoint;
  for (int i = 0; i < mesh->GetLayerCount(); ++i) {
    KFbxLayer* layer = mesh->GetLayer(i);
    if (!layer) continue;
    struct {
      KFbxLayerElement* element;
      const char* suffix;
      const char* semantic;
      int width;
    } kinds[2] = {{layer->GetNormals(), "-Normal", "NORMAL", 3},
                  {layer->GetUVs(KFbxLayerElement::eDiffuseTextures), "-UV", "TEXCOORD", 2}};
    for (auto& kind : kinds) {
      if (!kind.element || !kind.element->HasArrays()) continue;
      KFbxLayerElementArray& direct = kind.element->GetDirectArray();
      values.clear();
      for (int k = 0; k < direct.GetCount(); ++k) {
        if (kind.width == 3) {
          const KFbxVector4 v = direct.GetVector4Copy(k);
          values.insert(values.end(), {v[0], v[1], v[2]});
        } else {
          const KFbxVector2 v = direct.GetVector2Copy(k);
          values.insert(values.end(), {v[0], v[1]});
        }
      }
      ColladaWriterCornerInput input;
      input.element = kind.element;
      input.source = UniqueId((KString(base) += kind.suffix) += KString(i));
      input.semantic = kind.semantic;
      input.set = kind.width == 2 ? i : -1;
      ColladaWriterSource(meshElement, input.source, values, kind.width, kind.width == 3 ? kXYZ : kST);
      const int mapping = kind.element->GetMappingMode();
      if (mapping == KFbxLayerElement::eByControlPoint && kind.element->GetReferenceMode() == KFbxLayerElement::eDirect)
        perPoint.push_back(input);
      else
        corners.push_back(input);
    }
  }
  const KString verticesId = UniqueId(KString(base) += "-VERTEX");
  xmlNode* vertices = KColladaAddChild(meshElement, "vertices");
  KColladaSetAttribute(vertices, "id", verticesId);
  KColladaAddSharedInput(vertices, "POSITION", positionId.Text(), -1, -1);
  for (const ColladaWriterCornerInput& input : perPoint)
    KColladaAddSharedInput(vertices, input.semantic, input.source.Text(), -1, -1);

  // Material of each polygon (layer 0's material element), -1 for none.
  const int polygonCount = mesh->GetPolygonCount();
  const int materialCount = node->GetMaterialCount();
  KFbxLayer* layer0 = mesh->GetLayer(0);
  KFbxLayerElement* materials = layer0 ? layer0->GetMaterials() : nullptr;
  std::vector<int> polygonMaterial(size_t(std::max(polygonCount, 0)), materialCount > 0 ? 0 : -1);
  if (materials && materialCount > 0) {
    KFbxLayerElementArray& indices = materials->GetIndexArray();
    const int mapping = materials->GetMappingMode();
    for (int p = 0; p < polygonCount; ++p) {
      const int at = mapping == KFbxLayerElement::eByPolygon ? p : 0;
      int index = at < indices.GetCount() ? indices.GetIntAt(at) : 0;
      if (index < 0 || index >= materialCount) index = 0;
      polygonMaterial[size_t(p)] = index;
    }
  }
  std::vector<KString> symbols;
  for (int m = 0; m < materialCount; ++m)
    symbols.push_back(ExportMaterial(node->GetMaterial(m)));

  bool unsupported = false;
  auto cornerIndex = [&](const ColladaWriterCornerInput& input, int polygon, int position) {
    const int at = ColladaWriterElementIndex(mesh, input.element, polygon, position);
    if (at >= 0) return at;
    unsupported = true;
    return 0;
  };
  const int groups = materialCount > 0 ? materialCount : 1;
  for (int group = 0; group < groups; ++group) {
    const int wanted = materialCount > 0 ? group : -1;
    int count = 0;
    std::string vcount, p;
    for (int polygon = 0; polygon < polygonCount; ++polygon) {
      if (polygonMaterial[size_t(polygon)] != wanted) continue;
      const int size = mesh->PolygonSize(polygon);
      if (size < 3) continue;
      auto corner = [&](int position) {
        p += ' ';
        p += std::to_string(mesh->PolygonVertexAt(polygon, position));
        for (const ColladaWriterCornerInput& input : corners) {
          p += ' ';
          p += std::to_string(cornerIndex(input, polygon, position));
        }
      };
      if (mTriangulate) {
        for (int k = 1; k + 1 < size; ++k) {
          corner(0);
          corner(k);
          corner(k + 1);
          ++count;
        }
      } else {
        vcount += std::to_string(size);
        vcount += ' ';
        for (int k = 0; k < size; ++k)
          corner(k);
        ++count;
      }
    }
    if (count == 0 && materialCount > 0) continue;
    xmlNode* primitive = KColladaAddChild(meshElement, mTriangulate ? "triangles" : "polylist");
    KColladaSetAttribute(primitive, "count", count);
    if (wanted >= 0) KColladaSetAttribute(primitive, "material", symbols[size_t(wanted)]);
    KColladaAddSharedInput(primitive, "VERTEX", verticesId.Text(), 0, -1);
    int offset = 1;
    for (const ColladaWriterCornerInput& input : corners)
      KColladaAddSharedInput(primitive, input.semantic, input.source.Text(), offset++, input.set);
    if (!mTriangulate) ColladaWriterText(primitive, "vcount", vcount);
    ColladaWriterText(primitive, "p", p);
  }
  if (unsupported)
    ReportWarning(KString("Layer element mapping not supported (node ") += base + KString("): index 0 written."));

  xmlNode* instance = KColladaAddChild(content, "instance_geometry");
  KColladaSetAttribute(instance, "url", KColladaUrlOf(geometryId));
  if (materialCount > 0) {
    xmlNode* common = KColladaAddChild(KColladaAddChild(instance, "bind_material"), "technique_common");
    for (const KString& symbol : symbols) {
      xmlNode* bind = KColladaAddChild(common, "instance_material");
      KColladaSetAttribute(bind, "symbol", symbol);
      KColladaSetAttribute(bind, "target", KColladaUrlOf(symbol));
    }
  }
  return true;
}

KString KFbxColladaWriter::ExportMaterial(KFbxObject* object) {
  auto known = mMaterialIds.find(object);
  if (known != mMaterialIds.end()) return known->second;
  const KString name(object ? object->GetName() : "");
  const KString id = UniqueId(name.IsEmpty() ? KString("Material") : name);
  mMaterialIds[object] = id;
  const KString effectId = UniqueId(KString(id) += "-fx");
  xmlNode* material = KColladaAddChild(Library(eMaterials), "material");
  KColladaSetAttribute(material, "id", id);
  KColladaSetAttribute(material, "name", name);
  KColladaSetAttribute(KColladaAddChild(material, "instance_effect"), "url", KColladaUrlOf(effectId));

  xmlNode* effect = KColladaAddChild(Library(eEffects), "effect");
  KColladaSetAttribute(effect, "id", effectId);
  KColladaSetAttribute(effect, "name", name);
  xmlNode* technique = KColladaAddChild(KColladaAddChild(effect, "profile_COMMON"), "technique");
  KColladaSetAttribute(technique, "sid", "standard");
  const bool lambert = object && object->Is(KFbxSurfaceLambert::ClassId());
  const bool phong = object && object->Is(KFbxSurfacePhong::ClassId());
  xmlNode* shading = KColladaAddChild(technique, phong ? "phong" : "lambert");
  if (!lambert) {
    ColladaWriterColor(shading, "diffuse", KFbxVector4(0.5, 0.5, 0.5, 1));
    return id;
  }
  auto* surface = static_cast<KFbxSurfaceLambert*>(object);
  auto scaled = [](const KFbxProperty& color, const KFbxProperty& factor) {
    KFbxVector4 value = ColladaWriterGetVector(color);
    const double f = ColladaWriterGetNumber(factor, 1.0);
    return KFbxVector4(value[0] * f, value[1] * f, value[2] * f, 1.0);
  };
  // A colour slot holds the first file texture connected to its colour
  // property instead of the colour.
  auto slot = [&](const char* tag, const KFbxProperty& color, const KFbxProperty& factor) {
    const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
    KFbxObject* texture = color.IsValid() ? color.GetSourceObject(&fileClass, 0) : nullptr;
    if (!texture) {
      ColladaWriterColor(shading, tag, scaled(color, factor));
      return;
    }
    auto* file = static_cast<KFbxFileTexture*>(texture);
    xmlNode* holder = KColladaAddChild(shading, tag);
    xmlNode* element = KColladaAddChild(holder, "texture");
    KColladaSetAttribute(element, "texture", ExportImage(file));
    KColladaSetAttribute(element, "texcoord", "CHANNEL0");
  };
  slot("emission", surface->EmissiveColor, surface->EmissiveFactor);
  slot("ambient", surface->AmbientColor, surface->AmbientFactor);
  slot("diffuse", surface->DiffuseColor, surface->DiffuseFactor);
  if (phong) {
    auto* p = static_cast<KFbxSurfacePhong*>(object);
    slot("specular", p->SpecularColor, p->SpecularFactor);
    ColladaWriterFloat(shading, "shininess", ColladaWriterGetNumber(p->ShininessExponent, 20.0));
  }
  ColladaWriterColor(shading, "transparent", ColladaWriterGetVector(surface->TransparentColor));
  ColladaWriterFloat(shading, "transparency", ColladaWriterGetNumber(surface->TransparencyFactor, 0.0));
  return id;
}

KString KFbxColladaWriter::ExportImage(KFbxFileTexture* texture) {
  auto known = mImageIds.find(texture);
  if (known != mImageIds.end()) return known->second;
  const KString name(texture->GetName());
  KString wanted = name.IsEmpty() ? KString("texture") : name;
  wanted += "-image";
  const KString id = UniqueId(wanted);
  mImageIds[texture] = id;
  xmlNode* image = KColladaAddChild(Library(eImages), "image");
  KColladaSetAttribute(image, "id", id);
  KColladaSetAttribute(image, "name", name);
  ColladaWriterText(image, "init_from", ColladaWriterFileUri(texture->GetFileName()));
  return id;
}

KString KFbxColladaWriter::ExportCamera(KFbxCamera* camera) {
  if (!camera) return KString();
  const KString name(camera->GetName());
  const KString id = UniqueId(name.IsEmpty() ? KString("Camera") : name);
  xmlNode* element = KColladaAddChild(Library(eCameras), "camera");
  KColladaSetAttribute(element, "id", id);
  KColladaSetAttribute(element, "name", name);
  xmlNode* common = KColladaAddChild(KColladaAddChild(element, "optics"), "technique_common");
  xmlNode* perspective = KColladaAddChild(common, "perspective");
  std::string text;
  ColladaWriterNumber(text, ColladaWriterGetNumber(camera->FieldOfView, 40.0));
  ColladaWriterText(perspective, "xfov", text, "xfov");
  const double height = camera->GetAspectHeight();
  text.clear();
  ColladaWriterNumber(text, height > 0 ? camera->GetAspectWidth() / height : 1.0);
  ColladaWriterText(perspective, "aspect_ratio", text);
  text.clear();
  ColladaWriterNumber(text, camera->GetNearPlane());
  ColladaWriterText(perspective, "znear", text, "znear");
  text.clear();
  ColladaWriterNumber(text, camera->GetFarPlane());
  ColladaWriterText(perspective, "zfar", text, "zfar");
  return id;
}

KString KFbxColladaWriter::ExportLight(KFbxLight* light) {
  if (!light) return KString();
  const KString name(light->GetName());
  const KString id = UniqueId(name.IsEmpty() ? KString("Light") : name);
  xmlNode* element = KColladaAddChild(Library(eLights), "light");
  KColladaSetAttribute(element, "id", id);
  KColladaSetAttribute(element, "name", name);
  xmlNode* common = KColladaAddChild(element, "technique_common");
  int32_t type = 0;
  light->LightType.GetValue(&type, eKFbxEnum);
  xmlNode* kind = KColladaAddChild(common, type == eKFbxLightDirectional ? "directional"
                                           : type == eKFbxLightSpot      ? "spot"
                                                                         : "point");
  const KFbxVector4 color = ColladaWriterGetVector(light->Color);
  ColladaWriterText(kind, "color", ColladaWriterVector(color[0], color[1], color[2]), "color");
  if (type == eKFbxLightSpot) {
    std::string text;
    ColladaWriterNumber(text, ColladaWriterGetNumber(light->ConeAngle, 45.0));
    ColladaWriterText(kind, "falloff_angle", text, "falloff_angle");
  }
  return id;
}

void KFbxColladaWriter::ExportSceneAmbient(xmlNode* visualScene, KFbxScene* scene) {
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  if (!global) return;
  const KFbxColor ambient = global->GetAmbientColor();
  if (ambient.mRed == 0 && ambient.mGreen == 0 && ambient.mBlue == 0) return;
  const KString id = UniqueId("SceneAmbient");
  xmlNode* light = KColladaAddChild(Library(eLights), "light");
  KColladaSetAttribute(light, "id", id);
  KColladaSetAttribute(light, "name", id);
  xmlNode* kind = KColladaAddChild(KColladaAddChild(light, "technique_common"), "ambient");
  ColladaWriterText(kind, "color", ColladaWriterVector(ambient.mRed, ambient.mGreen, ambient.mBlue), "color");
  xmlNode* node = KColladaAddChild(visualScene, "node");
  const KString nodeId = UniqueId(KString(id) += "-node");
  KColladaSetAttribute(node, "id", nodeId);
  KColladaSetAttribute(node, "name", id);
  KColladaSetAttribute(KColladaAddChild(node, "instance_light"), "url", KColladaUrlOf(id));
}

namespace {
KFbxWriter* KFbxCreateColladaWriter(KFbxKitManager* manager, KFbxExporter*, int, int index) {
  return KFbxNew<KFbxColladaWriter>(manager, index);
}
}  // namespace

void KFbxColladaWriterInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInColladaWriter, &KFbxCreateColladaWriter); }
