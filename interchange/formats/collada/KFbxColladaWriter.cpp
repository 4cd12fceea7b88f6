/*
 * Turns a scene into a COLLADA 1.4.1 document, built as a libxml2 tree and saved through an output
 * file that is put in place only once the whole text is out. WriteDocument drives it: options are
 * read, keepers record the caller's scene, PrepareScene adapts that scene in place, BuildDocument
 * makes the tree, and the scene and per-document state are then put back. Exporters append to
 * library elements held in mLibraries and share maps from scene objects to ids, so materials,
 * images and morph targets are written once and referred to afterwards. Node ids are assigned
 * before nodes are written because skins refer to them, and animations follow the nodes because
 * their channels aim at ids and sids recorded there.
 */
#include "interchange/formats/collada/KFbxColladaWriter.h"

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/formats/collada/KColladaParamScope.h"
#include "interchange/formats/obj/KFbxWriterPolygons.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/formats/obj/KFbxWriterSceneKeeper.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxDisplayLayer.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <libxml/xmlsave.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <system_error>
#include <vector>
#include <unistd.h>

// WriteDocument looks these paths up in the IO settings. Without a settings object, or for an
// option that is not set, it works with triangulation on, one matrix per node and 30.0 frames per
// second.
const char* const KFbxColladaWriter::kTriangulateOption = "Export|AdvOptGrp|Collada|Triangulate";
const char* const KFbxColladaWriter::kSingleMatrixOption = "Export|AdvOptGrp|Collada|SingleMatrix";
const char* const KFbxColladaWriter::kFrameRateOption = "Export|AdvOptGrp|Collada|FrameRate";

namespace {

// BuildDocument declares it on the root without a prefix, so the unprefixed elements of the saved
// file belong to this namespace.
const char* const kColladaNamespace = "http://www.collada.org/2005/11/COLLADASchema";

// The code points of text: valid UTF-8 sequences as they stand, every other
// byte as the Latin-1 character of that value (names read from files of a
// single-byte code page).
std::vector<uint32_t> ColladaWriterCodePoints(const std::string& text) {
  // Each round of the loop consumes at least one byte and pushes exactly one point, so the byte
  // count is an upper bound for the reservation.
  std::vector<uint32_t> points;
  points.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE2
    // >> 4 is 14, so three. A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up gives 0,
    // which marks it as no lead byte at all.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    // Takes the payload bits of the lead byte. For length 0 the value means nothing, but valid is
    // false then and the byte itself is used instead.
    uint32_t point = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    // A sequence cut off by the end of the text is refused here, so the loop below does not read
    // past the last byte.
    bool valid = length > 0 && i + size_t(length) <= text.size();
    // Continuation bytes must look like 10xxxxxx and add six bits each: C3 A9 gives 0x03 << 6 |
    // 0x29 = 0xE9. The loop stops at the first byte that does not fit.
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
      valid = (next >> 6) == 2;
      point = point << 6 | (next & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by length. It refuses overlong forms:
    // C0 AF decodes to 0x2F, which is below 0x80 and so may not take two bytes. Surrogates and
    // values above 0x10FFFF are refused in the same test.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && point >= kLeast[length] && point <= 0x10FFFF && !(point >= 0xD800 && point < 0xE000);
    // XML 1.0 allows only tab, line feed and carriage return below 0x20, so a well-formed control
    // character such as 0x01 takes the other branch too.
    if (valid && (point >= 0x20 || point == 0x09 || point == 0x0A || point == 0x0D)) {
      points.push_back(point);
      i += size_t(length);
    } else {
      // Only one byte is consumed on failure, so the bytes after it get their own chance. In E9 61
      // the first byte announces three bytes that are not there: it becomes U+00E9, and 61 is then
      // read as "a". A control byte becomes the replacement character U+FFFD.
      points.push_back(byte >= 0x20 ? byte : uint32_t(0xFFFD));
      ++i;
    }
  }
  return points;
}

// Inverse of the decoding above: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC. It makes no checks of
// its own and expects points up to 0x10FFFF that are not surrogates, which is what
// ColladaWriterCodePoints yields.
void ColladaWriterAppendUtf8(std::string& out, uint32_t point) {
  if (point < 0x80) {
    out += char(point);
  } else if (point < 0x800) {
    out += char(0xC0 | point >> 6);
    out += char(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += char(0xE0 | point >> 12);
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
  } else {
    out += char(0xF0 | point >> 18);
    out += char(0x80 | (point >> 12 & 0x3F));
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
  }
}

// Text as valid UTF-8 of characters XML allows (see ColladaWriterCodePoints).
std::string ColladaWriterUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (uint32_t point : ColladaWriterCodePoints(text))
    ColladaWriterAppendUtf8(out, point);
  return out;
}

// Text as an XML non-colonised name, which COLLADA's ids, sids, names and
// symbols must be: letters (ASCII, Latin-1 and Latin Extended-A, CJK),
// digits, ".", "-" and "_", not starting with a digit, "." or "-"; every
// other character becomes "_", and "_" goes before a bad first character.
std::string ColladaWriterNCName(const std::string& text) {
  // Works on code points rather than bytes, so one refused character gives one "_" however many
  // bytes it had. "1st bone" becomes "_1st_bone": the space is replaced and the leading digit gets
  // a "_" in front.
  std::string out;
  out.reserve(text.size());
  for (uint32_t point : ColladaWriterCodePoints(text)) {
    const bool ascii = (point >= 'a' && point <= 'z') || (point >= 'A' && point <= 'Z') ||
                       (point >= '0' && point <= '9') || point == '.' || point == '-' || point == '_';
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit in the middle of the
    // Latin-1 letters without being letters.
    const bool letter =
        (point >= 0xC0 && point <= 0x17F && point != 0xD7 && point != 0xF7) || (point >= 0x4E00 && point <= 0x9FA5);
    if (ascii || letter)
      ColladaWriterAppendUtf8(out, point);
    else
      out += '_';
  }
  // Looking at the first byte is enough: the characters that may not start a name are ASCII, and
  // an accepted letter beyond ASCII starts with a byte above them. An empty text becomes "_", so
  // the result has at least one character.
  if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out[0] == '.' || out[0] == '-') out.insert(0, 1, '_');
  return out;
}

// Makes the document's texts valid for the schema: every attribute value
// and text valid UTF-8, and the attributes of name type (and the names of
// Name_array lists) non-colonised names. Ids are made such when chosen, so
// the references to them stay as they are.
void ColladaWriterValidTexts(xmlNode* element) {
  // "id", "url", "source" and "target" are left out on purpose of the rule: they hold ids already
  // made valid by UniqueId, or references with characters such as "#" and "/" that the name
  // conversion would turn into "_".
  static const std::set<std::string> kNameAttributes = {"name", "sid", "symbol", "material", "texture", "texcoord"};
  // Walks the siblings of element in a loop and goes down through recursion, so the depth of
  // recursion is the depth of the tree and not the number of nodes.
  for (; element; element = element->next) {
    if (element->type == XML_TEXT_NODE && element->content) {
      const std::string text = reinterpret_cast<const char*>(element->content);
      const std::string valid = ColladaWriterUtf8(text);
      // The content is replaced only when the conversion changed something; most texts here are
      // numbers and stay untouched.
      if (valid != text) xmlNodeSetContent(element, BAD_CAST valid.c_str());
      continue;
    }
    if (element->type != XML_ELEMENT_NODE) continue;
    const std::string tag = reinterpret_cast<const char*>(element->name);
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
      // libxml2 returns a copy that must be freed with xmlFree, and null for an attribute without
      // a value. The null is read as an empty text, which becomes "_" for a name attribute and
      // stays empty for others.
      xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
      const std::string text = value ? reinterpret_cast<const char*>(value) : "";
      xmlFree(value);
      const std::string name = reinterpret_cast<const char*>(attribute->name);
      // On other elements "semantic" holds keywords such as VERTEX or TEXCOORD, so only the one of
      // "bind_vertex_input" goes through the name conversion.
      const bool ncName = kNameAttributes.count(name) || (tag == "bind_vertex_input" && name == "semantic");
      const std::string valid = ncName ? ColladaWriterNCName(text) : ColladaWriterUtf8(text);
      // xmlSetProp gives the attribute already there a new value instead of adding a second one,
      // so the walk along the attribute list goes on unharmed.
      if (valid != text) xmlSetProp(element, attribute->name, BAD_CAST valid.c_str());
    }
    ColladaWriterValidTexts(element->children);
  }
}

// Numbers of the writer's own elements: no "-0.000000".
void ColladaWriterNumber(std::string& out, double value) {
  // The text may already hold earlier numbers; the new one is appended and only the end of the
  // text is looked at afterwards.
  KColladaAppendNumber(out, value);
  // "-0.000000" is nine characters long. A tiny value such as -0.0000002 is printed that way and
  // loses its sign, while "-10.000000" ends in "10.000000" and does not match.
  if (out.size() >= 9 && out.compare(out.size() - 9, 9, "-0.000000") == 0) out.erase(out.size() - 9, 1);
}

// 16 numbers of a kit matrix in COLLADA's row-major order (transposed).
std::string ColladaWriterMatrix(const KFbxAffineMat44& matrix) {
  // Kit matrices hold the translation in row 3, COLLADA wants it in the last column. For a pure
  // translation (5, 6, 7), k = 3 reads Get(3, 0) = 5, so the text becomes "1 0 0 5 0 1 0 6 0 0 1 7
  // 0 0 0 1", each number with its six decimals.
  std::string text;
  for (int k = 0; k < 16; ++k) {
    if (k) text += ' ';
    ColladaWriterNumber(text, matrix.Get(k % 4, k / 4));
  }
  return text;
}

// A value as the writer's numbers give it: no "-0.000000".
double ColladaWriterValue(double value) { return value > -0.0000005 && value <= 0 ? 0.0 : value; }

// A "source" of 4x4 matrices (one "float4x4" param) in COLLADA order.
void ColladaWriterMatrixSource(xmlNode* parent, const KString& id, const std::vector<KFbxAffineMat44>& matrices) {
  // Works on a copy because the tiny negative values are replaced by 0 before the numbers are
  // formatted by KColladaAddAffineMatrixSource, which does not go through ColladaWriterNumber. The
  // caller's matrices stay exact.
  std::vector<KFbxAffineMat44> written(matrices);
  for (KFbxAffineMat44& matrix : written)
    for (int k = 0; k < 16; ++k)
      matrix.SetElement(k / 4, k % 4, ColladaWriterValue(matrix.Get(k / 4, k % 4)));
  KColladaAddAffineMatrixSource(parent, id, written.data(), int(written.size()));
}
// A "sampler" over the (semantic, source id) inputs and its "channel" to target.
void ColladaWriterSampler(xmlNode* animation, const KString& samplerId,
                          std::initializer_list<std::pair<const char*, KString>> inputs, const KString& target) {
  // The sampler is added before its channel, and the caller has to have added the sources to the
  // same "animation" already: that is the order the schema asks of the three.
  xmlNode* sampler = KColladaAddChild(animation, "sampler");
  KColladaSetAttribute(sampler, "id", samplerId);
  // Inputs of a sampler have neither offset nor set, hence -1 for both. Real offsets are used
  // where several index lists are interleaved, as in the primitives and in "vertex_weights".
  for (const auto& [semantic, id] : inputs)
    KColladaAddSharedInput(sampler, semantic, id.Text(), -1, -1);
  xmlNode* channel = KColladaAddChild(animation, "channel");
  // The channel names its sampler by URL, whereas target is a plain path of the form id/sid.member
  // without a leading "#".
  KColladaSetAttribute(channel, "source", KColladaUrlOf(samplerId));
  KColladaSetAttribute(channel, "target", target);
}

// The three numbers are separated by single spaces with none at either end, so callers can append
// a fourth one: the alpha of a colour or the angle of a "rotate".
std::string ColladaWriterVector(double x, double y, double z) {
  std::string text;
  ColladaWriterNumber(text, x);
  text += ' ';
  ColladaWriterNumber(text, y);
  text += ' ';
  ColladaWriterNumber(text, z);
  return text;
}

// A property that is not valid gives (0, 0, 0). The fourth component is 0 in each case, so it must
// not be read as an alpha or a homogeneous weight.
KFbxVector4 ColladaWriterGetVector(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  if (property.IsValid()) property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 0.0);
}

// The fallback also serves as the initial value passed to GetValue, so a property that is not
// valid returns it unchanged.
double ColladaWriterGetNumber(const KFbxProperty& property, double fallback) {
  double value = fallback;
  if (property.IsValid()) property.GetValue(&value, eKFbxNumber);
  return value;
}

// The tolerance is one unit of the last decimal the writer prints. The fourth component is not
// looked at. Transform elements that pass this test are left out, unless the property behind them
// has keys.
bool ColladaWriterIsZero(const KFbxVector4& v) {
  return std::fabs(v[0]) < 1e-6 && std::fabs(v[1]) < 1e-6 && std::fabs(v[2]) < 1e-6;
}

// Counterpart of the zero test for scalings, whose neutral value is 1 in each axis rather than 0.
bool ColladaWriterIsUnit(const KFbxVector4& v) {
  return std::fabs(v[0] - 1) < 1e-6 && std::fabs(v[1] - 1) < 1e-6 && std::fabs(v[2] - 1) < 1e-6;
}

// The sid is what animation channels address after the id, for example "Lamp/color.R", so a sid
// given here has to match the member names used in ExportNodeChannels.
xmlNode* ColladaWriterText(xmlNode* parent, const char* tag, const std::string& text, const char* sid = nullptr) {
  xmlNode* element = KColladaAddChild(parent, tag, text.c_str());
  if (sid) KColladaSetAttribute(element, "sid", sid);
  return element;
}

// Gives a slot such as diffuse a nested "color" whose sid is the slot's own name. The alpha is
// fixed at 1 and the fourth component of color is ignored. The holder is returned so that the
// caller can set attributes on it, as is done with "opaque".
xmlNode* ColladaWriterColor(xmlNode* parent, const char* tag, const KFbxVector4& color) {
  xmlNode* holder = KColladaAddChild(parent, tag);
  std::string text = ColladaWriterVector(color[0], color[1], color[2]) + " 1.000000";
  ColladaWriterText(holder, "color", text, tag);
  return holder;
}

// Same layout as ColladaWriterColor, with a "float" inside the slot and the slot's name as its
// sid.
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
  // About ten characters for a number with six decimals and its separator; larger numbers only
  // make the string grow.
  text.reserve(values.size() * 10);
  for (size_t i = 0; i < values.size(); ++i) {
    // Each row starts on a new line, the first one included. The stride is a divisor here and
    // further down, so it must be positive, and params has to hold that many names.
    text += (i % size_t(stride) == 0) ? '\n' : ' ';
    ColladaWriterNumber(text, values[i]);
  }
  KString arrayId(id);
  arrayId += "-array";
  xmlNode* array = ColladaWriterText(source, "float_array", text);
  KColladaSetAttribute(array, "id", arrayId);
  // The array counts single numbers, the accessor below counts rows: four points with stride 3
  // give 12 here and 4 there.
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

// "init_from" text of a file name: an absolute path (a drive "C|" or "C:"
// included) becomes a "file://" URI, a relative one a relative reference;
// every character outside the unreserved set and "/" ":" is %-escaped.
std::string ColladaWriterFileUri(const char* fileName) {
  // A null file name is treated as an empty one and gives an empty text.
  std::string path = fileName ? fileName : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  // The cast matters because isalpha is undefined for negative values, which a plain char can hold
  // for bytes above 0x7F.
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
    // A "%" already in the name is escaped as "%25", so the text is taken as a plain file name and
    // not as one that is escaped already. Other characters are escaped byte by byte, two
    // hexadecimal digits for each.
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

// The layer's texture coordinates: its diffuse UV element, else the first
// UV element of another texture channel (the texture conversion moves a UV
// set to the channel of the first texture that names it).
KFbxLayerElementUV* ColladaWriterLayerUVs(KFbxLayer* layer) {
  // The lowest channel with a UV element wins. A layer without one gives null, which
  // ExportLayerSource takes as nothing to write.
  for (int channel = KFbxLayerElement::kFirstChannel; channel <= KFbxLayerElement::kLastChannel; ++channel)
    if (KFbxLayerElementUV* uvs = layer->GetUVs(channel)) return uvs;
  return nullptr;
}

// The direct-array index of a layer element at a polygon corner; -1 for a
// mapping without one or an index outside the arrays.
int ColladaWriterElementIndex(KFbxMesh* mesh, KFbxLayerElement* element, int polygon, int position) {
  // Two steps: the mapping mode turns the corner into an entry number, then a reference mode other
  // than direct sends that entry through the index array. ExportPrimitives falls back to the
  // control point index when -1 comes back.
  int at = -1;
  switch (element->GetMappingMode()) {
    case KFbxLayerElement::eByControlPoint: at = mesh->PolygonVertexAt(polygon, position); break;
    // Per-corner data is laid out polygon after polygon: corner 2 of a polygon that starts at 8 is
    // entry 10.
    case KFbxLayerElement::eByPolygonVertex: at = mesh->PolygonStart(polygon) + position; break;
    case KFbxLayerElement::eByPolygon: at = polygon; break;
    case KFbxLayerElement::eAllSame: at = 0; break;
    default: return -1;
  }
  // For entry 10 of an indexed element the value found is the content of indices[10]. The range
  // check comes first because the index array may be shorter than the number of corners.
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) {
    KFbxLayerElementArray& indices = element->GetIndexArray();
    if (at < 0 || at >= indices.GetCount()) return -1;
    at = indices.GetIntAt(at);
  }
  // The index array can hold -1 or a number beyond the data, so the result is checked against the
  // direct array as well before it reaches the document.
  return at >= 0 && at < element->GetDirectArray().GetCount() ? at : -1;
}

// The triangles of a polygon as corner positions, three each: a fan from the
// first corner for a convex polygon, else the kit's planar polygon
// triangulator (KFbxTriangulatePolygon). points is scratch space.
void ColladaWriterFanOrTriangulate(KFbxMesh* mesh, int polygon, int size, std::vector<int>& out,
                                   std::vector<KFbxVector4>& points) {
  // The caller hands in the same points and out vectors for each polygon, which spares an
  // allocation per polygon in large meshes.
  points.clear();
  const KFbxVector4* controlPoints = mesh->GetControlPoints();
  // Points are gathered only for more than three corners; a triangle is convex by nature and goes
  // straight to the fan.
  for (int k = 0; k < size && size > 3; ++k)
    points.push_back(controlPoints[mesh->PolygonVertexAt(polygon, k)]);
  bool convex = true;
  if (size > 3) {
    double normal[3] = {0, 0, 0};
    // Newell's sum over the edges gives a normal of twice the polygon's area, also for concave
    // outlines, where the cross product at a single corner could point the wrong way. The unit
    // square (0,0), (1,0), (1,1), (0,1) gives (0, 0, 2).
    for (int k = 0; k < size; ++k) {
      const KFbxVector4 &p = points[size_t(k)], &q = points[size_t((k + 1) % size)];
      normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
      normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
      normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    // At each corner the cross product of the two edges meeting there must not oppose the normal.
    // In the unit square the corner at (1,0) gives 1 * 2 = 2. A corner on a straight line gives 0
    // and still counts as convex; the first negative value ends the search.
    for (int k = 0; k < size && convex; ++k) {
      const KFbxVector4 &a = points[size_t(k)], &b = points[size_t((k + 1) % size)],
                        &c = points[size_t((k + 2) % size)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
      convex = (u[1] * v[2] - u[2] * v[1]) * normal[0] + (u[2] * v[0] - u[0] * v[2]) * normal[1] +
                   (u[0] * v[1] - u[1] * v[0]) * normal[2] >=
               0.0;
    }
  }
  // The caller does not empty out between polygons and reads the whole of it as the triangles of
  // this one. The entries are corner positions within the polygon, not control point indices.
  if (convex)
    KFbxFanPolygon(size, out);
  else
    KFbxTriangulatePolygon(points, out);
}

}  // namespace

// Tells whether a property has keys in the current layer; a negative channel asks for any of them.
// One key is enough here, while ColladaWriterKeyedCurve wants two before a channel is written.
// Without a layer nothing counts as animated, so PrepareScene has to set mLayer first.
bool KFbxColladaWriter::IsAnimated(KFbxProperty& property, int channel) const {
  if (!mLayer || !property.IsValid()) return false;
  KFbxAnimCurveNode* curves = property.GetCurveNode(mLayer);
  if (!curves) return false;
  const int count = int(curves->GetChannelsCount());
  // For channel 1 of 3 the loop runs over i = 1 alone. A channel number at or beyond the count
  // gives an empty range and so the answer false.
  for (int i = channel < 0 ? 0 : channel; i < (channel < 0 ? count : std::min(channel + 1, count)); ++i)
    if (KFbxAnimCurve* curve = curves->GetCurve(i))
      if (curve->GetKeyCount() > 0) return true;
  return false;
}

KFbxColladaWriter::KFbxColladaWriter(KFbxKitManager* manager, int writerId) : KFbxWriter(manager, writerId) {}

// An output that was opened but not committed is abandoned, and libraries left from an interrupted
// build are freed.
KFbxColladaWriter::~KFbxColladaWriter() {
  CloseOutput();
  Reset();
}

// Keeps the text once in mMessages however often it comes up, but passes it to NoticeWriteProblem
// on each call. It does not touch mStatus, so reporting an error does not by itself stop the
// document from being saved.
void KFbxColladaWriter::ReportError(const KString& text) {
  KString line("ERROR: ");
  line += text;
  if (mMessageSet.insert(line).second) mMessages.push_back(line);
  NoticeWriteProblem(line.Text());
}

// Differs from ReportError in the prefix alone: warnings share the same list, the same duplicate
// check and the same notice.
void KFbxColladaWriter::ReportWarning(const KString& text) {
  KString line("Warning: ");
  line += text;
  if (mMessageSet.insert(line).second) mMessages.push_back(line);
  NoticeWriteProblem(line.Text());
}

// Must succeed before WriteDocument is called. An output still open is dropped first, and parent
// directories are created when the name has any. On failure the error is set and mOpen stays
// false, as CloseOutput left it.
bool KFbxColladaWriter::OpenOutput(const char* fileName) {
  CloseOutput();
  if (fileName && *fileName) {
    // With the error code the directory creation does not throw. The code is not looked at: if the
    // directory could not be made, creating the file below fails too and gives the reason.
    std::error_code error;
    const std::filesystem::path path(fileName);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // The name is kept because WriteDocument needs it to create the output again for a further
    // document, and as the text of a save error that has no reason of its own.
    if (mOut.CreateAtPath(fileName)) {
      mFileName = fileName;
      mOpen = true;
      return true;
    }
    GetError().SetLastErrorWithText(eFileNotOpened, mOut.GetFailure().c_str());
    return false;
  }
  GetError().SetLastError(eFileNotOpened);
  return false;
}

// Gives up what has not been committed; a finished document has been committed by WriteDocument
// before this is called. The result is true in each case, so it tells nothing about whether a
// document was saved.
bool KFbxColladaWriter::CloseOutput() {
  mOut.Abandon();
  mOpen = false;
  mFileName.clear();
  return true;
}

// Drops what belongs to one document: libraries, ids and the maps keyed by scene objects. The
// messages stay, so that they can be read after the write, and the exchanged surfaces are left to
// RestoreSurfaces, which needs to undo them rather than forget them.
void KFbxColladaWriter::Reset() {
  // Frees only libraries that are not attached to a tree. BuildDocument sets the pointers to null
  // when it hands the elements to the root, which keeps them from being freed twice.
  for (xmlNode*& library : mLibraries)
    KColladaFreeElement(library);
  mIds.clear();
  mWrittenMaterials.clear();
  mMaterialIds.clear();
  mImageIds.clear();
  mShadingElements.clear();
  mTargetIds.clear();
  mPendingTargets.clear();
  mNodeIds.clear();
  mAttributeIds.clear();
  mMorphWeightSources.clear();
  mAimCompensations.clear();
  mMatrixNodes.clear();
  mStatus = true;
}

// Makes the library element on first use. The tags are indexed by ELibrary, so both lists must
// stay in the same order, and that order is also the one in which BuildDocument attaches the
// libraries. The element has no parent until then and is owned by mLibraries.
xmlNode* KFbxColladaWriter::Library(ELibrary library) {
  static const char* const kTags[eLibraryCount] = {
      "library_images",     "library_materials", "library_effects", "library_geometries",   "library_controllers",
      "library_animations", "library_lights",    "library_cameras", "library_visual_scenes"};
  if (!mLibraries[library]) mLibraries[library] = xmlNewNode(nullptr, BAD_CAST kTags[library]);
  return mLibraries[library];
}

// The name conversion is done here and not left to ColladaWriterValidTexts, because references are
// built from the returned text and must match the id letter by letter. An empty wish becomes "id".
KString KFbxColladaWriter::UniqueId(const KString& wantedText) {
  const KString wanted = wantedText.IsEmpty() ? KString("id") : KString(ColladaWriterNCName(wantedText.Text()).c_str());
  KString id = wanted;
  // With "Cube" taken the next one gets "Cube-1", then "Cube-2". The suffix is put on the wished
  // text anew in each round, and a name that happens to be "Cube-1" already is stepped over, since
  // each candidate is looked up again.
  for (int n = 1; mIds.count(id); ++n) {
    id = wanted;
    id += "-";
    id += KString(n);
  }
  mIds.insert(id);
  return id;
}

namespace {

// The kit's texture conversion moves the textures of the materials' channels
// into the geometries' layer texture elements and then disconnects them from
// every material. A texture it moved belongs to its material ("UseMaterial"),
// so that it reaches that material's effect and not a material of its own. A
// texture that did not reach the layers of every node using its material (a
// node whose layer elements the conversion refuses, or a material on no mesh)
// is connected to the material again: nothing is lost,
// and the material's effect writes it from the channel.
void ColladaWriterConvertTextures(KFbxScene* scene) {
  // One connection of a texture to a material's channel, recorded before the conversion breaks it.
  // The parts are what has to turn up in the layers; the texture itself is what gets connected
  // again.
  struct ColladaWriterChannelTexture {
    KFbxObject* material;
    int channel;
    KFbxObject* texture;
    std::vector<std::pair<KFbxObject*, int>> parts;  // the texture, or a layered texture's textures
  };
  std::vector<ColladaWriterChannelTexture> links;
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId(), textureClass = KFbxTexture::ClassId();
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId(), nodeClass = KFbxNode::ClassId();
  // This pass has to be finished before the converter runs, because afterwards the channels no
  // longer tell which texture they had.
  for (int i = 0; i < scene->GetSrcObjectCount(&materialClass); ++i) {
    KFbxObject* material = scene->GetSrcObject(&materialClass, i);
    for (int c = 0; material && c < KFbxMaterialConverter::kChannels; ++c) {
      const KFbxProperty property = material->FindPropertyByName(KFbxMaterialConverter::ChannelProperty(c), true);
      if (!property.IsValid()) continue;
      for (int k = 0; k < property.CountSourceObjects(&textureClass); ++k) {
        ColladaWriterChannelTexture link{material, c, property.GetSourceObject(&textureClass, k), {}};
        // A layered texture is not expected in the layers as such, but through the textures it is
        // made of, so those are what the check below looks for.
        if (link.texture->Is(layeredClass))
          KFbxMaterialConverter::FlattenLayeredTexture(link.parts, static_cast<KFbxLayeredTexture*>(link.texture));
        else
          link.parts.emplace_back(link.texture, 0);
        for (const auto& part : link.parts)
          if (part.first && part.first->Is(KFbxFileTexture::ClassId())) {
            const bool useMaterial = true;
            // ExportLayerTextures reads this flag: when it is set the texture goes to the
            // materials assigned to the polygons, otherwise it gets a material made for it.
            static_cast<KFbxFileTexture*>(part.first)->UseMaterial.SetValue(&useMaterial, eKFbxBool);
          }
        links.push_back(std::move(link));
      }
    }
  }
  // From here on the channels are expected to be empty and the layers to hold the textures.
  KFbxMaterialConverter converter(scene->GetManager());
  converter.AssignTexturesToLayers(scene);
  for (const ColladaWriterChannelTexture& link : links) {
    // The layer element types of the texture channels follow one another, so the channel number is
    // an offset from the first one.
    const int channelType = KFbxLayerElement::kFirstChannel + link.channel;
    bool moved = true;
    int users = 0;
    // All nodes using the material are checked until one fails. With two meshes of which one was
    // refused, moved ends up false and the texture is connected again for both.
    for (int n = 0; n < link.material->GetDstObjectCount(&nodeClass) && moved; ++n) {
      auto* node = static_cast<KFbxNode*>(link.material->GetDstObject(&nodeClass, n));
      auto* geometry = node ? dynamic_cast<KFbxLayerContainer*>(node->GetGeometry()) : nullptr;
      // Nodes whose attribute carries no layers do not count as users. When no user is left the
      // texture cannot have reached any layer, which is why users == 0 also leads to the
      // reconnection.
      if (!geometry) continue;
      ++users;
      for (const auto& part : link.parts) {
        bool found = false;
        for (int l = 0; l < geometry->GetLayerCount() && !found; ++l) {
          KFbxLayerElementTexture* element =
              geometry->GetLayer(l) ? geometry->GetLayer(l)->GetTextures(channelType) : nullptr;
          // Find takes the address of the value to compare, so the pointer is copied into a
          // variable of the plain base type first.
          KFbxObject* texture = part.first;
          found = element && element->GetDirectArray().Find(&texture) >= 0;
        }
        // Each part has to be found in some layer of this geometry, not necessarily the same layer
        // for all parts.
        moved = moved && found;
      }
    }
    // The texture may then be present twice, in the channel and in the layers of the meshes that
    // took it. ExportEffect writes it from the channel, and AddTextureToMaterial skips the second
    // one because the slot already names the same sampler.
    if (!moved || users == 0) KFbxMaterialConverter::ConnectChannelTexture(link.material, link.texture, link.channel);
  }
}

}  // namespace

// Adapts the scene in place in an order that matters: names, then turns of cameras and lights,
// then the bake, then the textures, then the take. Afterwards mStack and mLayer are what the
// exporters read curves from. The keepers in WriteDocument must be in place before this runs.
bool KFbxColladaWriter::PrepareScene(KFbxDocument* document) {
  if (!document || !document->Is(KFbxScene::ClassId())) return false;
  KFbxScene* scene = static_cast<KFbxScene*>(document);
  // Names are settled first because ids, sids and the joint names of skins are made from them
  // later.
  KFbxSceneRenamer(scene).RenameFor(17);
  KFbxNode* root = scene->GetRootNode();
  // The turns go into post-rotations, so they have to be there before the bake below folds those
  // into the transforms.
  PrepareNodes(root);
  // One matrix per node has no room for pivots, pre- and post-rotations or
  // geometric transforms: they go into the transform curves (resampled at
  // the frame rate), the static values and the control points.
  if (mSingleMatrix && root) root->BakePivotsIntoAnimation(mFrameRate, nullptr, true, false);
  ColladaWriterConvertTextures(scene);

  // The current take: the stack named by "ActiveAnimStackName", else the
  // first; a scene without stack gets an empty one.
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
  const KString current = scene->ActiveAnimStackName.GetString();
  KFbxObject* stack = nullptr;
  // The first stack of the wanted name ends the search. If none matches, for instance because the
  // name is empty, the first stack of the scene is taken.
  for (int i = 0; i < scene->GetSrcObjectCount(&stackClass) && !stack; ++i)
    if (KFbxObject* candidate = scene->GetSrcObject(&stackClass, i))
      if (current == KString(candidate->GetName())) stack = candidate;
  if (!stack) stack = scene->GetSrcObject(&stackClass, 0);
  if (!stack) {
    // With a stack and a layer present, the sampling code has objects to ask even though no curves
    // exist; IsAnimated then answers false throughout.
    KFbxAnimStack* dummy = KFbxAnimStack::Create(scene, "dummy");
    KFbxAnimLayer* dummyLayer = KFbxAnimLayer::Create(scene, "dummyL");
    if (dummy && dummyLayer) dummy->AddMember(dummyLayer);
    stack = dummy;
  }
  mStack = stack;
  // Curves written key by key come from the first layer alone. Transforms written as sampled
  // matrices come from the evaluator, which is set to the whole stack below.
  mLayer = stack ? static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0)) : nullptr;
  // The sampled transforms are those of the current take.
  if (KFbxAnimEvaluator* evaluator = stack ? scene->GetEvaluator() : nullptr) evaluator->SetCurrentStack(stack);
  return true;
}

namespace {

// Marks a node whose post-rotation already carries the COLLADA aim, so that
// writing the same scene again does not turn it a second time.
const char* const kColladaAimProperty = "COLLADA_AIM";

// Turns the node by 90 degrees about axis in its own frame through its
// post-rotation. The turn must reach the evaluated transform (the "matrix"
// and the sampled animation) as it reaches the rotate stack, so a node whose
// pivot rotations are switched off gets them on; the pre-rotation,
// post-rotation and rotation order it held were ignored then and are reset
// first, which leaves its transform as it was.
void ColladaWriterAim(KFbxNode* node, int axis) {
  // The property's presence is the mark; its value is not read. A scene that comes in already
  // turned is left as it is.
  if (node->FindPropertyByName(kColladaAimProperty).IsValid()) return;
  // The resets come before the activation: once rotation is active the old pre- and post-rotation
  // would start to count and the node would move.
  if (!node->GetRotationActive() || node->GetRotationSpaceForLimitOnly(0)) {
    node->SetPreRotation(0, KFbxVector4(0, 0, 0));
    node->SetPostRotation(0, KFbxVector4(0, 0, 0));
    node->SetRotationOrder(0, 0);
    node->SetRotationSpaceForLimitOnly(0, false);
    node->SetRotationActive(true);
  }
  // Only now, with an active rotation, does a change of the post-rotation reach the evaluated
  // transform.
  KColladaTurnKeepingOrigin(node, axis, 90.0);
  const bool marked = true;
  KFbxProperty mark = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTBool), kColladaAimProperty, "");
  if (mark.IsValid()) mark.SetValue(&marked, eKFbxBool);
}

// The control points, shape points and first-layer normals of the
// geometries a single-matrix bake moves (those under a geometric
// transform), put back when the keeper goes.
class ColladaWriterGeometryKeeper {
public:
  // Copies have to be made before PrepareScene runs. The walk uses its own stack instead of
  // recursion. A geometry shared by two nodes with geometric terms is kept twice with the same
  // values, since both copies are taken before the bake, so putting it back twice does no harm.
  explicit ColladaWriterGeometryKeeper(KFbxNode* root) {
    std::vector<KFbxNode*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
      KFbxNode* node = pending.back();
      pending.pop_back();
      for (int i = 0; i < node->GetChildCount(); ++i)
        pending.push_back(node->GetChild(i));
      KFbxNodeAttribute* attribute = node->GetGeometry();
      // Geometries of nodes whose geometric transform is neutral are not copied, which saves
      // memory on scenes where most meshes have none.
      if (!attribute || !attribute->Is(KFbxGeometry::ClassId()) || !HasGeometricTerms(node)) continue;
      auto* geometry = static_cast<KFbxGeometry*>(attribute);
      Kept kept{node, geometry, geometry->HasPivot(), geometry->GetPivotMatrix(), Points(*geometry), {}, {}};
      for (int s = 0; s < geometry->CountShapes(); ++s)
        kept.shapes.push_back(Points(*geometry->ShapeAt(s)));
      // Normals are copied from the direct array alone; the index array does not change with the
      // transform.
      if (KFbxLayerElementNormal* normals = geometry->GetLayer(0) ? geometry->GetLayer(0)->GetNormals() : nullptr) {
        KFbxLayerElementArray& direct = normals->GetDirectArray();
        for (int i = 0; i < direct.GetCount(); ++i) {
          KFbxVector4 normal;
          direct.GetAt(i, &normal);
          kept.normals.push_back(normal);
        }
      }
      mKept.push_back(std::move(kept));
    }
  }
  // The write may have replaced a mesh by its triangles (the same control
  // points): the node's geometry now gets the points back; the shapes,
  // normals and pivot only while it is the geometry kept.
  ~ColladaWriterGeometryKeeper() {
    // Runs when WriteDocument returns, after RestoreSurfaces has put patches and nurbs back on
    // their nodes, so GetGeometry gives the surface again and not the mesh that stood in for it.
    for (Kept& kept : mKept) {
      KFbxNodeAttribute* attribute = kept.node->GetGeometry();
      if (!attribute || !attribute->Is(KFbxGeometry::ClassId())) continue;
      auto* geometry = static_cast<KFbxGeometry*>(attribute);
      // The number of control points decides whether the kept points fit what the node holds now;
      // with another count nothing is written.
      if (geometry->ControlPointCount() == int(kept.points.size())) Restore(*geometry, kept.points);
      // The pointers are only compared. From here on shapes, normals and pivot are touched, which
      // make sense on the same object alone.
      if (geometry != kept.geometry) continue;
      for (int s = 0; s < geometry->CountShapes() && size_t(s) < kept.shapes.size(); ++s)
        Restore(*geometry->ShapeAt(s), kept.shapes[size_t(s)]);
      if (KFbxLayerElementNormal* normals = geometry->GetLayer(0) ? geometry->GetLayer(0)->GetNormals() : nullptr) {
        KFbxLayerElementArray& direct = normals->GetDirectArray();
        // Values are put back one by one, and only when the array still has as many entries as
        // were copied.
        if (direct.GetCount() == int(kept.normals.size()))
          for (int i = 0; i < direct.GetCount(); ++i)
            direct.SetAt(i, &kept.normals[size_t(i)], 15);
      }
      // A geometry that had no pivot and still has none is left alone, so that it is not given one
      // by this call.
      if (kept.hadPivot || geometry->HasPivot()) geometry->SetPivotMatrix(kept.pivot);
    }
  }
  // A copy of the keeper would put the geometries back a second time when it goes, so copying is
  // ruled out.
  ColladaWriterGeometryKeeper(const ColladaWriterGeometryKeeper&) = delete;
  ColladaWriterGeometryKeeper& operator=(const ColladaWriterGeometryKeeper&) = delete;

private:
  // What is needed to undo the bake for one node. The vectors own their values; node and geometry
  // are borrowed from the scene.
  struct Kept {
    KFbxNode* node;
    KFbxGeometry* geometry;  // compared only: the write may have deleted it
    bool hadPivot;
    KFbxAffineMat44 pivot;
    std::vector<KFbxVector4> points;
    std::vector<std::vector<KFbxVector4>> shapes;
    std::vector<KFbxVector4> normals;
  };
  // Looks at both pivot sets, and compares exactly: even a tiny geometric offset makes the bake
  // move points, so the geometry is worth keeping. The neutral value is 1 for scaling and 0 for
  // the other two.
  static bool HasGeometricTerms(KFbxNode* node) {
    for (int set = 0; set < 2; ++set)
      for (int slot :
           {KFbxPivotSet::eGeometricTranslation, KFbxPivotSet::eGeometricRotation, KFbxPivotSet::eGeometricScaling}) {
        const KFbxVector4& v = node->GetPivotVector(set, slot);
        const double neutral = slot == KFbxPivotSet::eGeometricScaling ? 1.0 : 0.0;
        if (v[0] != neutral || v[1] != neutral || v[2] != neutral) return true;
      }
    return false;
  }
  // Written as a template because meshes and shapes give their points through the same two calls.
  // A geometry without point data yields an empty vector.
  template <class G> static std::vector<KFbxVector4> Points(const G& geometry) {
    const KFbxVector4* data = geometry.ControlPointData();
    return data ? std::vector<KFbxVector4>(data, data + geometry.ControlPointCount()) : std::vector<KFbxVector4>();
  }
  // Bounded by both counts, so a geometry that shrank or grew is filled only as far as both sides
  // reach, and one without data is skipped.
  template <class G> static void Restore(G& geometry, const std::vector<KFbxVector4>& points) {
    KFbxVector4* data = geometry.ControlPointData();
    for (int i = 0; data && i < geometry.ControlPointCount() && size_t(i) < points.size(); ++i)
      data[i] = points[size_t(i)];
  }
  std::vector<Kept> mKept;
};

// The nodes below node (and node) that carry the turn's mark.
void ColladaWriterCollectAimed(KFbxNode* node, std::vector<KFbxNode*>& out) {
  // A null node is accepted, so the root node can be passed without a check. WriteDocument calls
  // this before and after the work to tell new marks from those that were there.
  if (!node) return;
  if (node->FindPropertyByName(kColladaAimProperty).IsValid()) out.push_back(node);
  for (int i = 0; i < node->GetChildCount(); ++i)
    ColladaWriterCollectAimed(node->GetChild(i), out);
}

}  // namespace

void KFbxColladaWriter::PrepareNodes(KFbxNode* node) {
  if (!node) return;
  // Done for both pivot sets and for each node on the way down, whether or not the node has an
  // attribute.
  node->SetPivotState(0, 0);
  node->SetPivotState(1, 0);
  if (KFbxNodeAttribute* attribute = node->GetNodeAttribute()) {
    // The axis stays -1 for nodes that need no turn. COLLADA cameras and directional and spot
    // lights point along their local negative Z, hence the turn about Y for cameras and about X
    // for those lights. A point light shines evenly in all directions and keeps its axes.
    const int type = attribute->GetAttributeType();
    int axis = -1;
    if (type == eKFbxCamera) axis = 1;
    if (type == eKFbxLight) {
      int32_t lightType = 0;
      static_cast<KFbxLight*>(attribute)->LightType.GetValue(&lightType, eKFbxEnum);
      if (lightType == eKFbxLightDirectional || lightType == eKFbxLightSpot) axis = 0;
    }
    if (axis >= 0) {
      ColladaWriterAim(node, axis);
      // What undoes the turn in the children's frame: children keep their
      // kit places in programs that multiply the document's transforms.
      if (node->GetChildCount() > 0) mAimCompensations[node] = KColladaTurnChange(node, axis, -90.0);
    }
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    PrepareNodes(node->GetChild(i));
}

// Returns true only when the whole document was written and put in place. The early checks set an
// error and leave the scene untouched. After them the scene is changed for the time of the write
// and given back by the keepers, RestoreSurfaces and the removal of new marks.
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
  // State may be left over when the same writer is used for several documents. Ids in particular
  // must start afresh, or names would get suffixes for no reason.
  Reset();
  mMessages.clear();
  mMessageSet.clear();
  KFbxIOSettings* settings = GetIOSettings();
  // The three options decide how the scene is prepared as well as how it is written, so they must
  // be read before the keepers and PrepareScene.
  mTriangulate = settings ? settings->GetBoolOption(kTriangulateOption, true) : true;
  mSingleMatrix = settings ? settings->GetBoolOption(kSingleMatrixOption, true) : true;
  mFrameRate = settings ? settings->GetDoubleOption(kFrameRateOption, 30.0) : 30.0;
  // The option's default rate stands for the scene's own: a 24 fps scene is
  // sampled on its frames. Another rate given is used as it is.
  if (mFrameRate == 30.0)
    if (KFbxGlobalSettings* global = scene->GetGlobalSettings()) {
      const int timeMode = global->GetTimeMode();
      const double sceneRate = timeMode == 14 ? global->GetCustomFrameRate() : KTime::GetFrameRate(timeMode);
      if (sceneRate > 0.0) mFrameRate = sceneRate;
    }
  // Written as a negation so that NaN is caught too: it is neither greater than 0 nor less or
  // equal. SampleTimes divides by the rate and needs it positive.
  if (!(mFrameRate > 0.0)) {
    ReportWarning("Invalid frame rate: 30 frames per second are used.");
    mFrameRate = 30.0;
  }
  // The preparation renames nodes, turns cameras and lights, bakes pivots,
  // moves the materials' textures into the layers and may add a stack; the
  // layer textures' own materials join their nodes and surfaces show their
  // triangles (RestoreSurfaces): the caller's scene is given back as it was.
  KFbxWriterSceneKeeper keeper(scene, scene->GetRootNode());
  // Names and shading have to be recorded now, because the renamer and the texture conversion in
  // PrepareScene change both.
  keeper.KeepNames();
  keeper.KeepShading();
  // Declared after the other keeper and so destroyed before it: geometry goes back first, then the
  // rest of the scene. Without the single-matrix option there is no bake, and a null root makes
  // this keeper hold nothing.
  const ColladaWriterGeometryKeeper geometryKeeper(mSingleMatrix ? scene->GetRootNode() : nullptr);
  // Nodes marked before this call belong to an earlier turn that is still in the scene; their mark
  // must survive the removal at the end.
  std::vector<KFbxNode*> turned;
  ColladaWriterCollectAimed(scene->GetRootNode(), turned);
  PrepareScene(scene);

  // The tree belongs to this function from here on. A null root or a cleared mStatus skips saving,
  // and the rest of the function still puts the scene back.
  xmlNode* root = BuildDocument(scene);
  bool saved = false;
  if (root && mStatus) {
    xmlDoc* xml = xmlNewDoc(BAD_CAST "1.0");
    if (xml) {
      // The document takes over the tree, so the pointer is cleared; otherwise the xmlFreeNode
      // further down would free it a second time.
      xmlDocSetRootElement(xml, root);
      root = nullptr;
      // The replaced file of OpenOutput, or a new one for a further document.
      if (mOut.Get() || mOut.CreateAtPath(mFileName)) {
        // The libxml2 buffer hands its bytes to mOut through the callback, which answers with the
        // size taken or -1. No close callback is given, so closing the buffer leaves mOut open and
        // the commit remains a separate step.
        xmlOutputBuffer* output = xmlOutputBufferCreateIO(
            [](void* file, const char* bytes, int size) {
              return static_cast<CdnReplacedFile*>(file)->Write(bytes, size_t(size)) ? size : -1;
            },
            nullptr, &mOut, nullptr);
        // libxml2 closes and frees the output buffer here, whether saving worked or not, so there
        // is nothing to release afterwards. A negative result means failure.
        saved = output && xmlSaveFormatFileTo(output, xml, "utf-8", 1) >= 0;
        // Placed only when the whole document went out.
        saved = saved && mOut.Commit();
        // After a failed save or commit the partial output is dropped, so no half-written document
        // takes the place of a file.
        if (!saved) mOut.Abandon();
      }
      xmlFreeDoc(xml);
    }
    if (!saved) {
      // The reason given by the output is preferred; the file name stands in when there is none,
      // for instance when the text could not be produced at all.
      const std::string failure = mOut.GetFailure().empty() ? mFileName : mOut.GetFailure();
      ReportError(KString("Could not save the document to ") += failure.c_str());
      GetError().SetLastErrorWithText(eFileNotCreated, failure.c_str());
    }
  }
  // Reached with a tree only when it was not handed to a document, because building or creating
  // the document failed.
  if (root) xmlFreeNode(root);
  RestoreSurfaces();
  // Every library now belongs to the freed document (or was freed with root).
  for (xmlNode*& library : mLibraries)
    library = nullptr;
  // The maps are keyed by pointers to scene objects and some hold pointers into the freed tree, so
  // they must not outlive this call.
  Reset();
  mLayer = nullptr;
  mStack = nullptr;
  // The turn's mark goes with the turn.
  std::vector<KFbxNode*> marked;
  // Compared with the list taken at the start: only marks set during this call are removed. The
  // turn itself is undone by the scene keeper when the function returns.
  ColladaWriterCollectAimed(scene->GetRootNode(), marked);
  for (KFbxNode* node : marked)
    if (std::find(turned.begin(), turned.end(), node) == turned.end())
      node->FindPropertyByName(kColladaAimProperty).Destroy();
  return saved;
}

// Returns a tree owned by the caller and not yet part of an xmlDoc. The order of the steps carries
// the references: node ids, nodes with their content, queued morph targets, ambient light,
// animations, and only then the libraries.
xmlNode* KFbxColladaWriter::BuildDocument(KFbxScene* scene) {
  xmlNode* root = xmlNewNode(nullptr, BAD_CAST "COLLADA");
  if (!root) {
    mStatus = false;
    return nullptr;
  }
  // A null prefix makes it the default namespace of the document.
  xmlNs* ns = xmlNewNs(root, BAD_CAST kColladaNamespace, nullptr);
  xmlSetNs(root, ns);
  KColladaSetAttribute(root, "version", "1.4.1");
  ExportAsset(root, scene);

  // An unnamed scene is called "Scene", both as the name and as the wish for the id.
  const KString sceneName = KString(scene->GetName()).IsEmpty() ? KString("Scene") : KString(scene->GetName());
  xmlNode* visualScene = KColladaAddChild(Library(eVisualScenes), "visual_scene");
  const KString sceneId = UniqueId(sceneName);
  KColladaSetAttribute(visualScene, "id", sceneId);
  KColladaSetAttribute(visualScene, "name", sceneName);
  // Ids first: a skin names its joints' roots before their nodes are written.
  if (KFbxNode* rootNode = scene->GetRootNode()) {
    // The scene's root node itself is not written; its children become the top nodes of the visual
    // scene.
    for (int i = 0; i < rootNode->GetChildCount(); ++i)
      AssignNodeIds(rootNode->GetChild(i));
    for (int i = 0; i < rootNode->GetChildCount(); ++i)
      ExportNodeRecursive(visualScene, rootNode->GetChild(i));
  }
  // Runs after the node walk, when the queue of morph targets is complete, and before the
  // libraries are attached to the root.
  ExportTargetGeometries();
  // Adds a node to the visual scene, so it has to come before the "extra" below: the schema puts
  // nodes first there.
  ExportSceneAmbient(visualScene, scene);
  // Needs the finished node walk: ids of cameras and lights, morph weight sources and the set of
  // nodes written as a matrix are recorded during it.
  if (KFbxNode* rootNode = scene->GetRootNode())
    for (int i = 0; i < rootNode->GetChildCount(); ++i)
      ExportAnimation(rootNode->GetChild(i));
  // The scene's own frame rate and default timeline span.
  xmlNode* extra = KColladaAddChild(visualScene, "extra");
  xmlNode* technique = KColladaAddChild(extra, "technique");
  KColladaSetAttribute(technique, "profile", "TORVEK3D");
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  const int timeMode = global ? global->GetTimeMode() : 0;
  std::string number;
  // Time mode 14 takes the custom rate from the settings, the others a rate from the table of the
  // kit. Without global settings timeMode is 0, so the null pointer is not followed.
  ColladaWriterNumber(number, timeMode == 14 ? global->GetCustomFrameRate() : KTime::GetFrameRate(timeMode));
  ColladaWriterText(technique, "frame_rate", number);
  technique = KColladaAddChild(extra, "technique");
  KColladaSetAttribute(technique, "profile", "FCOLLADA");
  // Without global settings the span keeps the values it is constructed with.
  KTimeInterval span;
  if (global) global->GetTimelineDefaultTimeSpan(span);
  number.clear();
  ColladaWriterNumber(number, span.GetStart().GetSeconds());
  ColladaWriterText(technique, "start_time", number);
  number.clear();
  ColladaWriterNumber(number, span.GetStop().GetSeconds());
  ColladaWriterText(technique, "end_time", number);

  // Libraries in the fixed order, then "scene"; a library left without
  // content is not written (the schema wants at least one item).
  for (xmlNode*& library : mLibraries)
    if (library) {
      // A library can end up empty: ExportAnimation removes the "animation" of a node whose curves
      // are too short, and library_animations may then hold nothing.
      bool filled = false;
      for (xmlNode* child = library->children; child && !filled; child = child->next)
        filled = child->type == XML_ELEMENT_NODE;
      if (filled)
        xmlAddChild(root, library);
      else
        xmlFreeNode(library);
      // Ownership has gone to the root or the element is freed, so Reset must not find it here.
      library = nullptr;
    }
  xmlNode* sceneElement = KColladaAddChild(root, "scene");
  xmlNode* instance = KColladaAddChild(sceneElement, "instance_visual_scene");
  KColladaSetAttribute(instance, "url", KColladaUrlOf(sceneId));
  // One pass at the very end covers the whole tree, libraries included, because they hang below
  // the root by now.
  ColladaWriterValidTexts(root);
  return root;
}

// The children of "asset" follow the order of the schema: contributor, created, keywords,
// modified, revision, subject, title, unit, up_axis. That is why the document info is asked for at
// three separate places instead of once.
void KFbxColladaWriter::ExportAsset(xmlNode* root, KFbxScene* scene) {
  xmlNode* asset = KColladaAddChild(root, "asset");
  xmlNode* contributor = KColladaAddChild(asset, "contributor");
  const KFbxDocumentInfo* info = scene->GetDocumentInfo();
  if (info) {
    KColladaAddChild(contributor, "author", info->mAuthor);
    KColladaAddChild(contributor, "authoring_tool", "FBX COLLADA exporter");
    KColladaAddChild(contributor, "comments", info->mComment);
  }
  const std::time_t now = std::time(nullptr);
  // gmtime_r fills the caller's own structure and gives UTC, which the "Z" at the end of the stamp
  // states. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  KColladaAddChild(asset, "created", stamp);
  if (info) KColladaAddChild(asset, "keywords", info->mKeywords);
  // The same stamp is used for both times, since the document is made in this moment.
  KColladaAddChild(asset, "modified", stamp);
  if (info) {
    KColladaAddChild(asset, "revision", info->mRevision);
    KColladaAddChild(asset, "subject", info->mSubject);
    KColladaAddChild(asset, "title", info->mTitle);
  }
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  xmlNode* unit = KColladaAddChild(asset, "unit");
  std::string meter;
  // The kit's scale factor counts centimetres per unit, COLLADA wants metres: a factor of 1 gives
  // 0.01, and 2.54 gives 0.0254.
  ColladaWriterNumber(meter, global ? global->GetSystemUnit().scaleFactor / 100.0 : 0.01);
  KColladaSetAttribute(unit, "meter", meter.c_str());
  KColladaSetAttribute(unit, "name", "centimeter");
  int sign = 1;
  // The axis number is 1 for X, 2 for Y and 3 for Z, with Y as the default without settings; sign
  // receives the direction. Warnings are the only effect of a negative or left-handed system here:
  // coordinates are written as they are.
  const int up = global ? global->GetAxisSystem().GetUpVector(sign) : 2;
  if (sign < 0) ReportWarning("Invalid direction for up-axis: exporter should convert scene.");
  if (global && global->GetAxisSystem().IsLeftHanded())
    ReportWarning("Axis system is Left Handed: exporter should convert scene.");
  KColladaAddChild(asset, "up_axis", up == 1 ? "X_UP" : up == 3 ? "Z_UP" : "Y_UP");
}

// Chooses the id on the first call and returns the same one afterwards, so that skins, nodes and
// channels agree. A "COLLADA_ID" property takes precedence over the name, but it too goes through
// UniqueId and may get a suffix.
const KString& KFbxColladaWriter::NodeId(KFbxNode* node) {
  auto known = mNodeIds.find(node);
  if (known != mNodeIds.end()) return known->second;
  KFbxProperty idProperty = node->FindPropertyByName("COLLADA_ID");
  return mNodeIds[node] = UniqueId(idProperty.IsValid() ? idProperty.GetString() : KString(node->GetName()));
}

// Parents are visited before their children and siblings in order, so of several nodes with the
// same name the first in that order gets the name without a suffix.
void KFbxColladaWriter::AssignNodeIds(KFbxNode* node) {
  NodeId(node);
  for (int i = 0; i < node->GetChildCount(); ++i)
    AssignNodeIds(node->GetChild(i));
}

// Writes one node, its transforms, its content and then its children. A node that cannot be
// created is reported and its whole subtree is left out; a failing content costs only that
// content.
void KFbxColladaWriter::ExportNodeRecursive(xmlNode* parent, KFbxNode* node) {
  xmlNode* element = KColladaAddChild(parent, "node");
  if (!element) {
    ReportError(KString("Could not export node ") += node->GetName());
    return;
  }
  const KString name(node->GetName());
  const KString id = NodeId(node);
  KColladaSetAttribute(element, "name", name);
  KColladaSetAttribute(element, "id", id);
  const KFbxClassHandle layerClass = KFbxDisplayLayer::ClassId();
  // The attribute is a list of names separated by white space: white space
  // in the layer's name becomes "_", so that it reads back as one layer.
  if (KFbxObject* layer = node->GetDstObject(&layerClass, 0)) {
    // Only the first display layer of the node is looked at, and the change is made on a copy of
    // its name.
    std::string layerName = layer->GetName();
    for (char& c : layerName)
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
    KColladaSetAttribute(element, "layer", layerName.c_str());
  }
  // The sid is the node's name and not its id, because ExportSkin lists joints by name.
  // ColladaWriterValidTexts later applies the same name conversion that ExportSkin uses for its
  // list, so the two texts still match.
  KColladaSetAttribute(element, "sid", name);
  // Transforms come before any content, as the schema orders the children of "node".
  ExportTransforms(element, node);

  KFbxVector4 t, r, s;
  // These three vectors are the geometric translation, rotation and scaling. They move the node's
  // attribute alone and must not reach its children.
  node->GetPivotVector6(0, t);
  node->GetPivotVector7(0, r);
  node->GetPivotVector8(0, s);
  xmlNode* content = element;
  if (!ColladaWriterIsZero(t) || !ColladaWriterIsZero(r) || !ColladaWriterIsUnit(s)) {
    // The content goes into an extra inner node that carries the geometric transform. Child nodes
    // are added to the outer element further down, so they do not inherit it.
    content = KColladaAddChild(element, "node");
    const KString pivotId = UniqueId(KString(name) += "-Pivot");
    KColladaSetAttribute(content, "id", pivotId);
    KColladaSetAttribute(content, "name", KString(name) += "-Pivot");
    ColladaWriterText(content, "translate", ColladaWriterVector(t[0], t[1], t[2]));
    // The exact axis and angle of the X-then-Y-then-Z Euler rotation: the
    // product of the three axis quaternions qz * qy * qx.
    const double d2r = M_PI / 180.0;
    // Half angles, as quaternions need them. For r = (90, 0, 0) both cx and sx are about 0.7071
    // and the rest is 1 or 0, which gives w = x = 0.7071 and y = z = 0.
    const double cx = std::cos(r[0] * d2r / 2), sx = std::sin(r[0] * d2r / 2);
    const double cy = std::cos(r[1] * d2r / 2), sy = std::sin(r[1] * d2r / 2);
    const double cz = std::cos(r[2] * d2r / 2), sz = std::sin(r[2] * d2r / 2);
    const double w = cz * cy * cx + sz * sy * sx;
    const double x = cz * cy * sx - sz * sy * cx;
    const double y = cz * sy * cx + sz * cy * sx;
    const double z = sz * cy * cx - cz * sy * sx;
    // The length of the vector part is the sine of half the angle. In the example it is 0.7071, so
    // the angle is 2 * atan2(0.7071, 0.7071) = 90 degrees about (1, 0, 0). atan2 stays accurate
    // for small angles, where an arc cosine of w would not.
    const double length = std::sqrt(x * x + y * y + z * z);
    const double angle = 2.0 * std::atan2(length, w) / d2r;
    // Below the threshold there is no direction to normalise, and the division would give NaN, so
    // zeros are written for axis and angle.
    std::string text =
        length > 1e-12 ? ColladaWriterVector(x / length, y / length, z / length) : ColladaWriterVector(0, 0, 0);
    text += ' ';
    ColladaWriterNumber(text, length > 1e-12 ? angle : 0.0);
    ColladaWriterText(content, "rotate", text);
    // Comes last, so that the scaling is applied to the content first, then the rotation, then the
    // translation.
    if (!ColladaWriterIsUnit(s)) ColladaWriterText(content, "scale", ColladaWriterVector(s[0], s[1], s[2]));
  }
  // A failing content is reported and the write goes on with the next node.
  const bool contentOk = ExportNodeAttribute(content, node);
  // mStatus is left alone, so the document is still saved with the other nodes in it.
  if (!contentOk) ReportError(KString("Could not export the content of node ") += name);
  // The children go below the outer element even when an inner node holds the content.
  for (int i = 0; i < node->GetChildCount(); ++i)
    ExportNodeRecursive(element, node->GetChild(i));
  if (contentOk) {
    // Comes after the child nodes because the schema wants "extra" at the end of a node. It is
    // left out when the content failed.
    xmlNode* extra = KColladaAddChild(element, "extra");
    xmlNode* technique = KColladaAddChild(extra, "technique");
    KColladaSetAttribute(technique, "profile", "FCOLLADA");
    std::string visibility;
    ColladaWriterNumber(visibility, node->GetVisibilityValue());
    ColladaWriterText(technique, "visibility", visibility);
  }
}

namespace {

// The compensation of a turned parent: a "rotate" when it is a rotation (the
// usual case), else a "matrix".
void ColladaWriterAimInverse(xmlNode* element, const KFbxAffineMat44& c) {
  // Column-vector form: m[r][k] = c(k, r).
  auto m = [&c](int r, int k) { return c.Get(k, r); };
  // A rotation has no translation part, which sits in row 3 of the kit's matrix. The tolerance is
  // tight because the matrix is meant to be an exact turn.
  bool rotation = std::fabs(c.Get(3, 0)) < 1e-9 && std::fabs(c.Get(3, 1)) < 1e-9 && std::fabs(c.Get(3, 2)) < 1e-9;
  for (int i = 0; i < 3 && rotation; ++i)
    for (int j = 0; j < 3 && rotation; ++j) {
      // Dot products of the columns: 1 with themselves and 0 with each other means that the matrix
      // neither scales nor shears.
      const double dot = m(0, i) * m(0, j) + m(1, i) * m(1, j) + m(2, i) * m(2, j);
      rotation = std::fabs(dot - (i == j ? 1.0 : 0.0)) < 1e-9;
    }
  // The differences across the diagonal are the axis times twice the sine of the angle. For a turn
  // of -90 degrees about X they are (-2, 0, 0), so the length is 2.
  const double x = m(2, 1) - m(1, 2), y = m(0, 2) - m(2, 0), z = m(1, 0) - m(0, 1);
  const double length = std::sqrt(x * x + y * y + z * z);
  if (rotation && length > 1e-6) {
    // Half the length is the sine and (trace - 1) / 2 the cosine. In the example the trace is 1,
    // so atan2(1, 0) gives 90 degrees and the text reads "-1 0 0 90".
    const double angle = std::atan2(length / 2.0, (m(0, 0) + m(1, 1) + m(2, 2) - 1.0) / 2.0) * 180.0 / M_PI;
    std::string text = ColladaWriterVector(x / length, y / length, z / length);
    text += ' ';
    ColladaWriterNumber(text, angle);
    ColladaWriterText(element, "rotate", text, kColladaAimInverseSid);
  } else if (!rotation || m(0, 0) + m(1, 1) + m(2, 2) < 2.0) {
    // Reached for a matrix that is not a rotation, and for a half turn: there the differences
    // vanish and give no axis, while the trace is -1 and so below 2. An identity has trace 3 and
    // writes nothing.
    ColladaWriterText(element, "matrix", ColladaWriterMatrix(c), kColladaAimInverseSid);
  }
}

// The inheritance of a node: 0 "RrSs", 1 "RSrs" (the plain product), 2 "Rrs".
int ColladaWriterInheritType(const KFbxNode* node) {
  int type = 0;
  node->GetTransformInheritType(type);
  return type;
}

// The linear part of a global transform is a rotation times one scale factor
// (times one when unit is set).
bool ColladaWriterUniform(const KFbxAffineMat44& global, bool unit) {
  // Dot products of the rows of the linear part. For a rotation times a single factor s this is s
  // * s on the diagonal and 0 elsewhere. Scaling by (2, 2, 2) gives 4, 4, 4 and passes; scaling by
  // (1, 1, 2) gives 1, 1, 4 and does not.
  double gram[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      gram[i][j] = global.Get(i, 0) * global.Get(j, 0) + global.Get(i, 1) * global.Get(j, 1) +
                   global.Get(i, 2) * global.Get(j, 2);
  // Despite its name this is the square of the factor. With unit set the diagonal has to be 1
  // itself, so a uniform scaling by 2 is refused as well.
  const double scale = unit ? 1.0 : (gram[0][0] + gram[1][1] + gram[2][2]) / 3.0;
  // Relative for large scalings, absolute at 1e-9 for those below 1.
  const double tolerance = 1e-9 * std::max(1.0, scale);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(gram[i][j] - (i == j ? scale : 0.0)) > tolerance) return false;
  return true;
}

}  // namespace

std::vector<KTime> KFbxColladaWriter::SampleTimes(const std::vector<KFbxNode*>& nodes) {
  // Starts as a reversed interval, from the latest to the earliest time, so that the first real
  // span replaces both ends. If no node has keys, start stays after stop and the result is empty.
  KTime start(KTime::kInfinite), stop(KTime::kMinusInfinite + 1);
  for (KFbxNode* node : nodes) {
    KTimeInterval span(KTime(KTime::kInfinite), KTime(KTime::kMinusInfinite + 1));
    node->GetAnimationInterval(span, mStack);
    start = std::min(start, span.GetStart());
    stop = std::max(stop, span.GetStop());
  }
  std::vector<KTime> times;
  KTime period;
  period.SetSeconds(1.0 / mFrameRate);
  // The grid starts at the first key, not at time 0. A period that rounds to zero would make the
  // loop endless, so it is tested as well. At 24 frames per second, keys at 0 and 0.1 seconds give
  // 0, 0.0417 and 0.0833, and the line below adds 0.1.
  for (KTime t = start; t <= stop && period > KTime(); t += period)
    times.push_back(t);
  // The last key's time ends the animation even off the sampling grid.
  if (!times.empty() && times.back() < stop) times.push_back(stop);
  return times;
}

std::vector<KTime> KFbxColladaWriter::MatrixFrames(KFbxNode* node) {
  // Collects the nodes whose keys can change this node's local matrix. An empty result tells the
  // callers that the matrix is constant and needs no animation.
  std::vector<KFbxNode*> sources;
  if (IsAnimated(node->LclTranslation) || IsAnimated(node->LclRotation) || IsAnimated(node->LclScaling))
    sources.push_back(node);
  // The kit's other inheritances follow a non-uniform scaling above the node.
  if (!InheritsAsProduct(node))
    for (KFbxNode* above = node->GetParent(); above; above = above->GetParent())
      if (IsAnimated(above->LclScaling)) sources.push_back(above);
  // The frames cover the span from the earliest to the latest key of all collected nodes, so a
  // short animation on the node does not cut off a longer one above it.
  return sources.empty() ? std::vector<KTime>() : SampleTimes(sources);
}

// Tells whether multiplying the local transforms down the tree, as COLLADA readers do, gives the
// same result as the kit's inheritance. If not, the node has to be written as a matrix instead of
// a stack of transforms.
bool KFbxColladaWriter::InheritsAsProduct(KFbxNode* node) {
  const int type = ColladaWriterInheritType(node);
  KFbxNode* parent = node->GetParent();
  // Type 1 is the plain product by definition, and a node without a parent has nothing to inherit.
  if (type == 1 || !parent) return true;
  // A uniform scaling commutes with the child's rotation, so the order in which the two are
  // applied does not matter. Type 2 leaves the parent's scaling out, which equals the product only
  // when that scaling is 1.
  if (!ColladaWriterUniform(parent->EvaluateGlobalTransform(), type == 2)) return false;
  // The static check is not enough when a scaling above is animated: it may be uniform at one time
  // and not at another. One sampled frame that fails settles it.
  for (KFbxNode* above = parent; above; above = above->GetParent())
    if (IsAnimated(above->LclScaling))
      for (const KTime& t : SampleTimes({above}))
        if (!ColladaWriterUniform(parent->EvaluateGlobalTransform(t), type == 2)) return false;
  return true;
}

// Null when the parent was not turned. The pointer leads into mAimCompensations and holds until
// Reset empties that map.
const KFbxAffineMat44* KFbxColladaWriter::AimCompensation(KFbxNode* node) const {
  const auto turned = mAimCompensations.find(node->GetParent());
  return turned != mAimCompensations.end() ? &turned->second : nullptr;
}

void KFbxColladaWriter::ExportTransforms(xmlNode* element, KFbxNode* node) {
  // A child of a turned camera or light undoes the turn: inside its one
  // "matrix" (other programs take a node's matrix alone), else as the first
  // element of its stack.
  const KFbxAffineMat44* aim = AimCompensation(node);
  // The decision is recorded because ExportAnimation and ExportNodeChannels must come to the same
  // one: a node written as a matrix can only be animated through its "matrix" sid.
  if (!mSingleMatrix && !InheritsAsProduct(node)) mMatrixNodes.insert(node);
  if (mSingleMatrix || mMatrixNodes.count(node)) {
    // The compensation stands on the left, the parent's side, so it cancels the turn before the
    // child's own transform applies. ExportNodeChannels uses the same product for its sampled
    // matrices.
    const KFbxAffineMat44& local = node->EvaluateLocalTransform();
    ColladaWriterText(element, "matrix", ColladaWriterMatrix(aim ? *aim * local : local), "matrix");
    return;
  }
  // Placed as the outermost element, which corresponds to the left factor in the matrix case.
  if (aim) ColladaWriterAimInverse(element, *aim);
  auto translate = [&](const KFbxVector4& v, const char* sid) {
    ColladaWriterText(element, "translate", ColladaWriterVector(v[0], v[1], v[2]), sid);
  };
  // Each rotation is about a single axis, which lets a channel address its ANGLE on its own.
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
  // The kit applies pre- and post-rotation and the rotation order only to an
  // active rotation that is more than limits (else Euler XYZ alone).
  const bool limitsOnly = !node->GetRotationActive() || node->GetRotationSpaceForLimitOnly(0);
  // From here down the order of the elements is the order of multiplication, outermost first, and
  // must not change. Neutral elements are left out, but a property with keys is written even when
  // its value is neutral, because a channel needs an element with the sid to aim at.
  if (!ColladaWriterIsZero(translation) || IsAnimated(node->LclTranslation)) translate(translation, "translate");
  if (!ColladaWriterIsZero(rotationOffset)) translate(rotationOffset, "rotatePivotTranslation");
  if (!ColladaWriterIsZero(rotationPivot)) translate(rotationPivot, "rotatePivot");
  static const char* const kJoint[3] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
  static const char* const kPost[3] = {"post-rotationX", "post-rotationY", "post-rotationZ"};
  static const char* const kRotate[3] = {"rotateX", "rotateY", "rotateZ"};
  // Written Z, Y, X, so that X is applied first, as in an XYZ Euler rotation.
  if (!limitsOnly)
    for (int axis = 2; axis >= 0; --axis)
      if (std::fabs(pre[axis]) >= 1e-6) rotate(axis, pre[axis], kJoint[axis]);
  int order = 0;
  // Left at 0 otherwise, so an order set on the node is ignored just as the kit ignores it.
  if (!limitsOnly) node->GetRotationOrder(0, order);
  // Each row lists the axes as they are written, outermost first, which is the reverse of the
  // order in which they apply. Row 0 writes Z, Y, X, so X turns first; row 1 writes Y, Z, X and so
  // applies X, then Z, then Y.
  static const int kAxes[6][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
  // An order outside the six rows falls back to the first one.
  const int* axes = kAxes[(order >= 0 && order < 6) ? order : 0];
  // For an order other than the default the three rotations are written even when they are zero,
  // so the order remains visible in the document. With the default order, axes that are zero and
  // have no keys are left out.
  for (int i = 0; i < 3; ++i)
    if ((order > 0 && order < 6) || std::fabs(rotation[axes[i]]) >= 1e-6 || IsAnimated(node->LclRotation, axes[i]))
      rotate(axes[i], rotation[axes[i]], kRotate[axes[i]]);
  // The kit applies the inverse of the post-rotation: its rotations in the
  // reverse order (X, Y, Z) with negated angles.
  if (!limitsOnly)
    for (int axis = 0; axis < 3; ++axis)
      if (std::fabs(post[axis]) >= 1e-6) rotate(axis, -post[axis], kPost[axis]);
  // Takes back the pivot after the rotations. With a pivot of (0, 5, 0) the stack reads translate
  // 0 5 0, the rotations, translate 0 -5 0, so the turn happens about that point.
  if (!ColladaWriterIsZero(rotationPivot))
    translate(KFbxVector4(-rotationPivot[0], -rotationPivot[1], -rotationPivot[2], 0), "rotatePivotInverse");
  // The scaling has an offset and a pivot pair of its own, inside the rotation part. Moving any of
  // it outwards would make the rotation turn about another point.
  if (!ColladaWriterIsZero(scalingOffset)) translate(scalingOffset, "scalePivotTranslation");
  if (!ColladaWriterIsZero(scalingPivot)) translate(scalingPivot, "scalePivot");
  if (!ColladaWriterIsUnit(scaling) || IsAnimated(node->LclScaling))
    ColladaWriterText(element, "scale", ColladaWriterVector(scaling[0], scaling[1], scaling[2]), "scale");
  if (!ColladaWriterIsZero(scalingPivot))
    translate(KFbxVector4(-scalingPivot[0], -scalingPivot[1], -scalingPivot[2], 0), "scalePivotInverse");
}

// Writes what the node carries into content and returns false only when something that should have
// been written could not be. Kinds that COLLADA does not know give a warning and count as success,
// since the transforms are saved all the same.
bool KFbxColladaWriter::ExportNodeAttribute(xmlNode* content, KFbxNode* node) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (!attribute) return true;
  KString lose("Node ");
  lose += node->GetName();
  lose += " will lose its geometric information. The node transforms will be saved.";
  switch (attribute->GetAttributeType()) {
    case eKFbxNull: ReportWarning(KString("Null not supported by COLLADA. ") += lose); return true;
    case eKFbxMarker: ReportWarning(KString("Marker not supported by COLLADA. ") += lose); return true;
    // A joint has no library entry; the type attribute is its whole content.
    case eKFbxSkeleton: KColladaSetAttribute(content, "type", "JOINT"); return true;
    case eKFbxMesh: return ExportGeometry(content, node, static_cast<KFbxMesh*>(attribute));
    case eKFbxNurb:
    case eKFbxPatch: {
      ReportWarning((KString("Nurbs and Patches not supported by COLLADA. Node ") += node->GetName()) +=
                    " will be triangulated.");
      // This also replaces the attribute on each node that uses the surface. Those nodes then
      // arrive here as meshes and are not converted again, and ExportAnimation finds the mesh with
      // its blend shapes.
      KFbxMesh* mesh = TriangulateSurface(node);
      if (!mesh) {
        ReportError(KString("Could not get mesh for node ") += node->GetName());
        return false;
      }
      return ExportGeometry(content, node, mesh);
    }
    case eKFbxCamera: {
      // The returned id is recorded in mAttributeIds as well, where the animation export looks it
      // up. An empty one means that nothing was written.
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

// Converts a patch or nurbs surface to a mesh and puts that mesh on the nodes for the rest of the
// write. Null means that the conversion failed and nothing was changed. RestoreSurfaces undoes the
// exchange and deletes the mesh.
KFbxMesh* KFbxColladaWriter::TriangulateSurface(KFbxNode* node) {
  KFbxNodeAttribute* surface = node->GetNodeAttribute();
  KFbxGeometryConversion conversion(GetManager());
  KFbxMesh* mesh = nullptr;
  if (surface->GetAttributeType() == eKFbxPatch) mesh = conversion.PatchToMesh(static_cast<KFbxPatch*>(surface));
  if (surface->GetAttributeType() == eKFbxNurb) mesh = conversion.NurbToMesh(static_cast<KFbxNurb*>(surface));
  if (!mesh) return nullptr;
  // The curves of the blend shapes have to be copied too, otherwise the morph weights of the new
  // mesh would have no animation to export.
  conversion.CopyBlendShapeAnimation(node->GetScene(), static_cast<KFbxGeometry*>(surface), mesh);
  mSurfaceMeshes.push_back(mesh);
  // The users are gathered before any attribute is replaced, because replacing one changes the
  // list of nodes the surface reports.
  std::vector<KFbxNode*> users;
  for (int k = 0; k < surface->GetNodeCount(); ++k)
    if (KFbxNode* user = surface->GetNode(k)) users.push_back(user);
  if (users.empty()) users.push_back(node);
  for (KFbxNode* user : users) {
    // The pair is stored before the exchange, in the order in which the exchanges happen.
    mSurfaces.emplace_back(user, surface);
    user->SetNodeAttribute(mesh);
  }
  return mesh;
}

// Undoes TriangulateSurface in two stages: the surfaces go back on their nodes first, and only
// then are the meshes and what was made with them deleted, so no node points to a deleted mesh in
// between.
void KFbxColladaWriter::RestoreSurfaces() {
  // Goes backwards, so that a node exchanged more than once ends with the attribute it had at the
  // very first exchange.
  for (auto it = mSurfaces.rbegin(); it != mSurfaces.rend(); ++it)
    it->first->SetNodeAttribute(it->second);
  mSurfaces.clear();
  KFbxObject* owner = nullptr;
  // Objects are only listed during the walk and deleted at the end. Deleting them on the way would
  // pull skins, channels and layers from under the loops. Parts are listed before the object that
  // holds them.
  std::vector<KFbxObject*> made;
  for (KFbxMesh* mesh : mSurfaceMeshes) {
    // The scene is needed to reach the animation stacks and layers; the meshes converted in one
    // write share it.
    if (!owner) owner = mesh->GetScene();
    for (int d = 0; d < mesh->GetDeformerCount(0); ++d) {
      KFbxObject* deformer = mesh->GetDeformer(d, 0);
      if (!deformer) continue;
      if (auto* skin = dynamic_cast<KFbxSkin*>(deformer))
        for (int c = 0; c < skin->GetClusterCount(); ++c)
          made.push_back(skin->GetCluster(c));
      if (auto* shape = dynamic_cast<KFbxBlendShape*>(deformer))
        for (int c = 0; c < shape->GetChannelCount(); ++c)
          if (KFbxBlendShapeChannel* channel = shape->GetChannel(c)) {
            for (int t = 0; t < channel->GetTargetShapeCount(); ++t)
              made.push_back(channel->GetTargetShape(t));
            // The curves copied onto the channel in every layer.
            const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
            for (int s = 0; owner && s < owner->GetSrcObjectCount(&stackClass); ++s) {
              KFbxObject* stack = owner->GetSrcObject(&stackClass, s);
              for (int a = 0; stack && a < stack->GetSrcObjectCount(&layerClass); ++a) {
                auto* layer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, a));
                KFbxAnimCurveNode* curves = layer ? channel->DeformPercent.GetCurveNode(layer, false) : nullptr;
                for (int i = 0; curves && i < int(curves->GetChannelsCount()); ++i)
                  if (KFbxAnimCurve* curve = curves->GetCurve(i, 0)) made.push_back(curve);
                if (curves) made.push_back(curves);
              }
            }
            made.push_back(channel);
          }
      made.push_back(deformer);
    }
    made.push_back(mesh);
  }
  mSurfaceMeshes.clear();
  // Null entries can come from a skin or channel with an unset cluster or shape.
  for (KFbxObject* object : made)
    if (object) object->Delete();
}

// Writes the geometry, its controllers and the instance that places them in the node. Ids are
// reserved before the elements that refer to them are written, because references go both to
// things already written and to things still to come.
bool KFbxColladaWriter::ExportGeometry(xmlNode* content, KFbxNode* node, KFbxMesh* mesh) {
  const KString base(node->GetName());
  const KString geometryId = UniqueId(KString(base) += "-lib");
  // Layer textures first: the materials they create join the node's list.
  if (!ExportLayerTextures(node, mesh)) return false;
  // Filled with the material ids of the node in node order, by way of ExportPrimitives. They serve
  // as symbols in the primitives and in the binding below.
  std::vector<KString> symbols;
  if (!ExportMeshElement(geometryId, base, mesh, node, nullptr, &symbols)) return false;

  // Skin first, then morph; the instance names the outermost controller.
  int clusters = 0, targets = 0;
  // The two counts decide which controllers are made at all; a skin without clusters or a blend
  // shape without targets gives none.
  for (int i = 0; i < mesh->GetDeformerCount(KFbxDeformer::eSkin); ++i)
    clusters += static_cast<KFbxSkin*>(mesh->GetDeformer(i, KFbxDeformer::eSkin))->GetClusterCount();
  for (int i = 0; i < mesh->GetDeformerCount(KFbxDeformer::eBlendShape); ++i) {
    auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(i, KFbxDeformer::eBlendShape));
    for (int c = 0; c < blendShape->GetChannelCount(); ++c)
      if (KFbxBlendShapeChannel* channel = blendShape->GetChannel(c)) targets += channel->GetTargetShapeCount();
  }
  // Both ids are fixed here because the skin names the morph as its source before the morph is
  // written.
  const KString morphId = targets > 0 ? UniqueId(KString(base) += "-lib-morph") : KString();
  const KString skinId = clusters > 0 ? UniqueId(KString(base) += "Controller") : KString();
  // With both present the chain runs from the instance to the skin, from there to the morph and on
  // to the geometry. For a node "Body" these are "BodyController", "Body-lib-morph" and
  // "Body-lib". Without a morph the skin names the geometry directly.
  if (clusters > 0) ExportSkin(skinId, base, mesh, KColladaUrlOf(targets > 0 ? morphId : geometryId));
  if (targets > 0) ExportMorph(morphId, mesh, geometryId);

  xmlNode* instance = nullptr;
  if (clusters > 0 || targets > 0) {
    instance = KColladaAddChild(content, "instance_controller");
    KColladaSetAttribute(instance, "url", KColladaUrlOf(clusters > 0 ? skinId : morphId));
    // The top nodes holding the joints: readers resolve joint sids below them.
    std::vector<KFbxNode*> roots;
    for (int i = 0; i < mesh->GetDeformerCount(KFbxDeformer::eSkin); ++i) {
      auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(i, KFbxDeformer::eSkin));
      for (int c = 0; c < skin->GetClusterCount(); ++c) {
        KFbxNode* top = skin->GetCluster(c) ? skin->GetCluster(c)->GetLink() : nullptr;
        // Climbs until the parent is the scene's root, which is not written and has no id in the
        // document.
        while (top && top->GetParent() && top->GetParent()->GetParent())
          top = top->GetParent();
        // Many joints share one top node, so each root is listed only once.
        if (top && std::find(roots.begin(), roots.end(), top) == roots.end()) roots.push_back(top);
      }
    }
    for (KFbxNode* root : roots)
      KColladaAddChild(instance, "skeleton", KColladaUrlOf(NodeId(root)));
  } else {
    instance = KColladaAddChild(content, "instance_geometry");
    KColladaSetAttribute(instance, "url", KColladaUrlOf(geometryId));
  }
  if (!symbols.empty()) {
    // Comes after the skeletons, as the schema orders the children of a controller instance.
    xmlNode* common = KColladaAddChild(KColladaAddChild(instance, "bind_material"), "technique_common");
    for (const KString& symbol : symbols) {
      xmlNode* bind = KColladaAddChild(common, "instance_material");
      // Symbol and target are made from the same material id. The primitives carry that id in
      // "material", which is how a reader gets from a group of triangles to its material.
      KColladaSetAttribute(bind, "symbol", symbol);
      KColladaSetAttribute(bind, "target", KColladaUrlOf(symbol));
    }
  }
  return true;
}

// One per-corner input of a mesh layer element: its source id and the direct
// index of each polygon corner (by polygon vertex order).
struct KColladaCornerInput {
  // Borrowed from the mesh or the shape, which must stay alive until the primitives are written.
  KFbxLayerElement* element = nullptr;
  KString source;
  // Points to a string literal given by the Normal, UV or Color exporter, so it needs no owner.
  const char* semantic = "";
  // The layer number for texture coordinates and colours; -1 for normals, which are not numbered.
  int set = -1;
};

xmlNode* KFbxColladaWriter::ExportMeshElement(const KString& geometryId, const KString& base, KFbxMesh* mesh,
                                              KFbxNode* node, const KFbxShape* shape,
                                              std::vector<KString>* symbolsOut) {
  // Used for the meshes of nodes and for morph targets. A target comes with a shape and without a
  // node, which leaves out materials and the polygon group warning.
  xmlNode* geometry = KColladaAddChild(Library(eGeometries), "geometry");
  KColladaSetAttribute(geometry, "id", geometryId);
  KColladaSetAttribute(geometry, "name", KString(base) += "Mesh");
  ExportMesh(geometry, base, mesh, node, shape, symbolsOut);
  return geometry;
}

xmlNode* KFbxColladaWriter::ExportMesh(xmlNode* geometry, const KString& base, KFbxMesh* mesh, KFbxNode* node,
                                       const KFbxShape* shape, std::vector<KString>* symbolsOut) {
  // The children of "mesh" have a fixed order in the schema: sources, then "vertices", then
  // primitives. The helpers are called in that order, and each hands on the ids that the next one
  // refers to.
  xmlNode* meshElement = KColladaAddChild(geometry, "mesh");
  const KString positionId = ExportPositions(meshElement, mesh, shape, base);
  // Layer sources; by-control-point elements go to "vertices", the others
  // become per-corner inputs.
  std::vector<KColladaCornerInput> corners;
  // Filled in step with the sources: one list for the inputs of "vertices", one for those that
  // need an index at each corner.
  std::vector<KColladaCornerInput> perPoint;
  ExportLayerElements(meshElement, mesh, node, shape, base, corners, perPoint);
  const KString verticesId = ExportVertices(meshElement, positionId, perPoint, base);
  // The ids of the materials come back from here because it is the primitives that cause the
  // materials to be written.
  const std::vector<KString> symbols = ExportPrimitives(meshElement, mesh, node, corners, verticesId);
  if (symbolsOut) *symbolsOut = symbols;
  return meshElement;
}

KString KFbxColladaWriter::ExportPositions(xmlNode* meshElement, KFbxMesh* mesh, const KFbxShape* shape,
                                           const KString& base) {
  // A morph target's positions replace the base mesh's where it has them.
  const int pointCount = mesh->GetControlPointsCount();
  // The number of points comes from the base mesh, so a target has as many positions as the mesh,
  // whatever the size of the shape.
  const KFbxVector4* points = mesh->GetControlPoints();
  const int shapeCount = shape ? shape->GetControlPointsCount() : 0;
  const KFbxVector4* shapePoints = shape ? shape->GetControlPoints() : nullptr;
  static const char* const kXYZ[3] = {"X", "Y", "Z"};
  std::vector<double> values;
  values.reserve(size_t(pointCount) * 3);
  for (int i = 0; i < pointCount; ++i) {
    // A shape with 6 points on a mesh of 8 supplies points 0 to 5; 6 and 7 keep the positions of
    // the base mesh.
    const KFbxVector4& point = i < shapeCount ? shapePoints[i] : points[i];
    values.insert(values.end(), {point[0], point[1], point[2]});
  }
  const KString positionId = UniqueId(KString(base) += "-POSITION");
  ColladaWriterSource(meshElement, positionId, values, 3, kXYZ);
  return positionId;
}

void KFbxColladaWriter::ExportLayerElements(xmlNode* meshElement, KFbxMesh* mesh, KFbxNode* node,
                                            const KFbxShape* shape, const KString& base,
                                            std::vector<KColladaCornerInput>& corners,
                                            std::vector<KColladaCornerInput>& perPoint) {
  // Empty layer slots are skipped without renumbering, so the number in the source ids and input
  // sets remains the layer's own.
  for (int i = 0; i < mesh->GetLayerCount(); ++i) {
    KFbxLayer* layer = mesh->GetLayer(i);
    if (!layer) continue;
    // Targets come without a node, so the warning does not come up again for each of them.
    if (layer->GetPolygonGroups() && node)
      ReportWarning((KString("Polygon groups are not supported (node ") += base) += ")");
    // A shape has normals of its own for the first layer at most; the further layers take those of
    // the base mesh.
    KFbxLayerElement* normals = i == 0 && shape && shape->GetLayer(0) && shape->GetLayer(0)->GetNormals()
                                    ? shape->GetLayer(0)->GetNormals()
                                    : layer->GetNormals();
    // The results are not needed: false only says that the layer has no such element. The order of
    // the three calls sets the order of the inputs and with it the offsets in the primitives.
    ExportNormalSource(meshElement, normals, base, i, corners, perPoint);
    ExportUVSource(meshElement, ColladaWriterLayerUVs(layer), base, i, corners, perPoint);
    ExportColorSource(meshElement, layer->GetVertexColors(), base, i, corners, perPoint);
  }
}

bool KFbxColladaWriter::ExportNormalSource(xmlNode* meshElement, KFbxLayerElement* element, const KString& base,
                                           int layer, std::vector<KColladaCornerInput>& corners,
                                           std::vector<KColladaCornerInput>& perPoint) {
  // The width passed on is what ExportLayerSource tells the kinds apart by: 3 for normals, 2 for
  // texture coordinates, 4 for colours.
  return ExportLayerSource(meshElement, element, "-Normal", "NORMAL", 3, base, layer, corners, perPoint);
}

bool KFbxColladaWriter::ExportUVSource(xmlNode* meshElement, KFbxLayerElement* element, const KString& base, int layer,
                                       std::vector<KColladaCornerInput>& corners,
                                       std::vector<KColladaCornerInput>& perPoint) {
  return ExportLayerSource(meshElement, element, "-UV", "TEXCOORD", 2, base, layer, corners, perPoint);
}

bool KFbxColladaWriter::ExportColorSource(xmlNode* meshElement, KFbxLayerElement* element, const KString& base,
                                          int layer, std::vector<KColladaCornerInput>& corners,
                                          std::vector<KColladaCornerInput>& perPoint) {
  return ExportLayerSource(meshElement, element, "-VERTEX_COLOR", "COLOR", 4, base, layer, corners, perPoint);
}

// Writes the direct array of a layer element as a source and files an input for it. The index
// array is not written here; ExportPrimitives resolves it corner by corner. False means there was
// nothing to write, and no id is used up then.
bool KFbxColladaWriter::ExportLayerSource(xmlNode* meshElement, KFbxLayerElement* element, const char* suffix,
                                          const char* semantic, int width, const KString& base, int layer,
                                          std::vector<KColladaCornerInput>& corners,
                                          std::vector<KColladaCornerInput>& perPoint) {
  static const char* const kXYZ[3] = {"X", "Y", "Z"};
  static const char* const kST[2] = {"S", "T"};
  if (!element || !element->HasArrays()) return false;
  KFbxLayerElementArray& direct = element->GetDirectArray();
  std::vector<double> values;
  // The array as it is held, else converted item by item.
  std::vector<KFbxVector4> fours;
  std::vector<KFbxVector2> twos;
  // An array that already holds the expected vectors is copied in one go: type 15 is read as
  // KFbxVector4 and type 13 as KFbxVector2. Other contents go through the converting getters item
  // by item, which is slower but gives the same layout.
  if (width != 2 && direct.GetType() == 15 && direct.CopyTo(fours)) {
    for (const KFbxVector4& v : fours)
      values.insert(values.end(), v.mData, v.mData + width);
  } else if (width == 2 && direct.GetType() == 13 && direct.CopyTo(twos)) {
    for (const KFbxVector2& v : twos)
      values.insert(values.end(), {v[0], v[1]});
  } else {
    for (int k = 0; k < direct.GetCount(); ++k) {
      if (width != 2) {
        const KFbxVector4 v = direct.GetVector4Copy(k);
        values.insert(values.end(), v.mData, v.mData + width);
      } else {
        const KFbxVector2 v = direct.GetVector2Copy(k);
        values.insert(values.end(), {v[0], v[1]});
      }
    }
  }
  KColladaCornerInput input;
  input.element = element;
  // The layer number makes the ids differ within a mesh: the normals of layer 0 on "Cube" become
  // "Cube-Normal0".
  input.source = UniqueId((KString(base) += suffix) += KString(layer));
  input.semantic = semantic;
  input.set = width == 3 ? -1 : layer;
  if (width == 4) {
    // Colours go through a helper that formats the numbers itself, so tiny negatives are replaced
    // by 0 beforehand, as is done for matrices.
    std::vector<KFbxVector4> colours(values.size() / 4);
    for (size_t k = 0; k < colours.size(); ++k)
      colours[k] = KFbxVector4(ColladaWriterValue(values[4 * k]), ColladaWriterValue(values[4 * k + 1]),
                               ColladaWriterValue(values[4 * k + 2]), ColladaWriterValue(values[4 * k + 3]));
    KColladaAddColorSource(meshElement, input.source, colours.data(), int(colours.size()));
  } else {
    ColladaWriterSource(meshElement, input.source, values, width, width == 3 ? kXYZ : kST);
  }
  const int mapping = element->GetMappingMode();
  // Inputs of "vertices" share the index of the position. That fits only data with one direct
  // entry per control point; an element with an index array, even one mapped by control point,
  // needs an index of its own in each corner.
  if (mapping == KFbxLayerElement::eByControlPoint && element->GetReferenceMode() == KFbxLayerElement::eDirect)
    perPoint.push_back(input);
  else
    corners.push_back(input);
  return true;
}

KString KFbxColladaWriter::ExportVertices(xmlNode* meshElement, const KString& positionId,
                                          const std::vector<KColladaCornerInput>& perPoint, const KString& base) {
  // This id is what the "VERTEX" input of each primitive names. Through it one index per corner
  // leads to the position and to the per-point elements collected before.
  const KString verticesId = UniqueId(KString(base) += "-VERTEX");
  xmlNode* vertices = KColladaAddChild(meshElement, "vertices");
  KColladaSetAttribute(vertices, "id", verticesId);
  KColladaAddSharedInput(vertices, "POSITION", positionId.Text(), -1, -1);
  for (const KColladaCornerInput& input : perPoint)
    KColladaAddSharedInput(vertices, input.semantic, input.source.Text(), -1, -1);
  return verticesId;
}

std::vector<KString> KFbxColladaWriter::ExportPrimitives(xmlNode* meshElement, KFbxMesh* mesh, KFbxNode* node,
                                                         const std::vector<KColladaCornerInput>& corners,
                                                         const KString& verticesId) {
  // Material of each polygon (layer 0's material element), -1 for none.
  const int polygonCount = mesh->GetPolygonCount();
  // Without a node, as for morph targets, there are no materials: polygons then carry -1 and form
  // a single group.
  const int materialCount = node ? node->GetMaterialCount() : 0;
  KFbxLayer* layer0 = mesh->GetLayer(0);
  KFbxLayerElement* materials = layer0 ? layer0->GetMaterials() : nullptr;
  // When the node has materials, polygons belong to the first one until the material element says
  // otherwise.
  std::vector<int> polygonMaterial(size_t(std::max(polygonCount, 0)), materialCount > 0 ? 0 : -1);
  if (materials && materialCount > 0) {
    KFbxLayerElementArray& indices = materials->GetIndexArray();
    const int mapping = materials->GetMappingMode();
    for (int p = 0; p < polygonCount; ++p) {
      // Any mapping other than by polygon is read as one material for the whole mesh, taken from
      // entry 0.
      const int at = mapping == KFbxLayerElement::eByPolygon ? p : 0;
      int index = at < indices.GetCount() ? indices.GetIntAt(at) : 0;
      // An index outside the node's list falls back to the first material. With two materials, an
      // index of 5 becomes 0, so the polygon is still written.
      if (index < 0 || index >= materialCount) index = 0;
      polygonMaterial[size_t(p)] = index;
    }
  }
  std::vector<KString> symbols;
  // Each material of the node is exported, also one that no polygon uses, so that the symbols can
  // be addressed by the material's number.
  for (int m = 0; m < materialCount; ++m)
    symbols.push_back(ExportMaterial(node->GetMaterial(m)));

  // A value the element cannot give: the control point index in its place,
  // with a warning naming the kind of element and its mapping.
  std::set<std::pair<std::string, int>> warned;
  // Gives the index an input contributes at a corner. The fallback keeps the count of numbers per
  // corner right: leaving one out would shift the remaining indices of the element.
  auto cornerIndex = [&](const KColladaCornerInput& input, int polygon, int position) {
    const int at = ColladaWriterElementIndex(mesh, input.element, polygon, position);
    if (at >= 0) return at;
    const std::string semantic = input.semantic;
    const int mapping = input.element->GetMappingMode();
    // The pair goes into a set, so a mesh with thousands of affected corners gives one warning per
    // kind and mapping.
    if (warned.emplace(semantic, mapping).second) {
      const char* kind = semantic == "NORMAL" ? "normals" : semantic == "COLOR" ? "vertex colors" : "UVs";
      ReportWarning((KString("layer element type not supported for ") += kind) += (KString(": ") += KString(mapping)));
    }
    return mesh->PolygonVertexAt(polygon, position);
  };
  // Reused for each polygon and refilled by ColladaWriterFanOrTriangulate.
  std::vector<int> triangleCorners;
  std::vector<KFbxVector4> cornerPoints;
  // One primitive element per material, or a single one when the node has none. Each group runs
  // through the polygons again and picks out its own.
  const int groups = materialCount > 0 ? materialCount : 1;
  for (int group = 0; group < groups; ++group) {
    const int wanted = materialCount > 0 ? group : -1;
    int count = 0;
    std::string vcount, p;
    for (int polygon = 0; polygon < polygonCount; ++polygon) {
      if (polygonMaterial[size_t(polygon)] != wanted) continue;
      const int size = mesh->PolygonSize(polygon);
      // Points and edges are no faces and are left out in both modes, so they count neither in
      // "count" nor in "vcount".
      if (size < 3) continue;
      // Writes the interleaved indices of one corner: the control point first, then one number per
      // corner input. With normals and texture coordinates a corner takes three numbers, for
      // example " 4 12 7". The order has to match the offsets given to the inputs below.
      auto corner = [&](int position) {
        p += ' ';
        p += std::to_string(mesh->PolygonVertexAt(polygon, position));
        for (const KColladaCornerInput& input : corners) {
          p += ' ';
          p += std::to_string(cornerIndex(input, polygon, position));
        }
      };
      if (mTriangulate) {
        // A fan from the first corner, unless the polygon is concave: the
        // kit's planar polygon triangulator then.
        ColladaWriterFanOrTriangulate(mesh, polygon, size, triangleCorners, cornerPoints);
        // Three positions make one triangle, and count goes up per triangle: a quad adds 2, a
        // pentagon 3.
        for (size_t k = 0; k + 2 < triangleCorners.size(); k += 3) {
          corner(triangleCorners[k]);
          corner(triangleCorners[k + 1]);
          corner(triangleCorners[k + 2]);
          ++count;
        }
      } else {
        // A "polylist" needs the number of corners of each polygon, since its index list has no
        // separators.
        vcount += std::to_string(size);
        vcount += ' ';
        for (int k = 0; k < size; ++k)
          corner(k);
        ++count;
      }
    }
    // A material without polygons gets no element. Without materials the element is written even
    // when it is empty.
    if (count == 0 && materialCount > 0) continue;
    xmlNode* primitive = KColladaAddChild(meshElement, mTriangulate ? "triangles" : "polylist");
    KColladaSetAttribute(primitive, "count", count);
    if (wanted >= 0) KColladaSetAttribute(primitive, "material", symbols[size_t(wanted)]);
    KColladaAddSharedInput(primitive, "VERTEX", verticesId.Text(), 0, -1);
    // Offset 0 belongs to VERTEX; the others follow in the order of corners, the same order in
    // which the corner lambda writes their indices.
    int offset = 1;
    for (const KColladaCornerInput& input : corners)
      KColladaAddSharedInput(primitive, input.semantic, input.source.Text(), offset++, input.set);
    // "vcount" has to stand before "p" in the schema, and only the "polylist" has it.
    if (!mTriangulate) ColladaWriterText(primitive, "vcount", vcount);
    ColladaWriterText(primitive, "p", p);
  }

  return symbols;
}

void KFbxColladaWriter::ExportSkin(const KString& controllerId, const KString& base, KFbxMesh* mesh,
                                   const KString& sourceUrl) {
  // The skin holds its bind shape matrix, three sources, the joints and the weights per vertex, in
  // this order. sourceUrl is either the geometry or the morph that comes before the skin.
  xmlNode* controller = KColladaAddChild(Library(eControllers), "controller");
  KColladaSetAttribute(controller, "id", controllerId);
  xmlNode* skin = KColladaAddChild(controller, "skin");
  KColladaSetAttribute(skin, "source", sourceUrl);

  // Clusters with a link in skin and cluster order: each is one joint, its
  // position in this list is the joint index of its influences.
  std::vector<KFbxCluster*> clusters;
  bool modeWarned = false, missingWarned = false;
  const int skins = mesh->GetDeformerCount(KFbxDeformer::eSkin);
  for (int s = 0; s < skins; ++s) {
    auto* kitSkin = static_cast<KFbxSkin*>(mesh->GetDeformer(s, KFbxDeformer::eSkin));
    for (int c = 0; c < kitSkin->GetClusterCount(); ++c) {
      KFbxCluster* cluster = kitSkin->GetCluster(c);
      KFbxNode* link = cluster ? cluster->GetLink() : nullptr;
      // A cluster without a link has no joint to name. It is skipped before it gets a number, so
      // the joint indices stay without gaps.
      if (!link) {
        if (!missingWarned && !modeWarned) ReportWarning(KString("Not able to export all links for mesh ") += base);
        missingWarned = true;
        continue;
      }
      const int mode = cluster->GetLinkMode();
      // The modes are not told apart in the document: the weights are written in the same way and
      // the warning is the only difference.
      if (mode != KFbxCluster::eNormalize && mode != KFbxCluster::eTotal1) {
        ReportWarning((KString("link ") += link->GetName()) +=
                      "'s mode is not supported. It will be treated as mode eTOTAL1.");
        modeWarned = true;
      }
      clusters.push_back(cluster);
    }
  }

  // COLLADA has a single bind shape matrix per skin, so that of the first cluster stands for all
  // of them.
  ColladaWriterText(skin, "bind_shape_matrix",
                    ColladaWriterMatrix(clusters.empty() ? KFbxAffineMat44() : clusters.front()->GetTransformMatrix()));

  const KString jointsId = UniqueId(KString(controllerId) += "-Joints");
  const KString matricesId = UniqueId(KString(controllerId) += "-Matrices");
  const KString weightsId = UniqueId(KString(controllerId) += "-Weights");
  std::vector<KString> names;
  std::vector<KFbxAffineMat44> matrices;
  for (KFbxCluster* cluster : clusters) {
    // Joints are found by sid below the skeleton roots. The sid is the node's name after the same
    // conversion, so the two lists of names have to be made alike.
    names.emplace_back(ColladaWriterNCName(cluster->GetLink()->GetName()).c_str());
    // Turns the link's transform at bind time into the matrix that takes a vertex from bind space
    // into the joint's space.
    matrices.push_back(cluster->GetTransformLinkMatrix().Inverse());
  }
  KColladaAddStringSource(skin, jointsId, names.data(), int(names.size()), 1);
  ColladaWriterMatrixSource(skin, matricesId, matrices);

  // Influences per control point in joint order (a cluster's first entry of
  // the point counts). Every control point has a "vcount" entry, 0 when
  // nothing moves it, so that entries stay aligned with the vertices.
  const int pointCount = mesh->GetControlPointsCount();
  std::vector<std::vector<std::pair<int, double>>> influences(size_t(std::max(pointCount, 0)));
  // Remembers for each point the last joint that was entered. If cluster 2 lists point 7 twice,
  // the second entry finds 2 there and is skipped. The vector need not be reset between clusters,
  // since the joint number changes.
  std::vector<int> seenBy(influences.size(), -1);
  for (size_t joint = 0; joint < clusters.size(); ++joint) {
    const KFbxCluster* cluster = clusters[joint];
    const int* indices = cluster->GetControlPointIndices();
    const double* weights = cluster->GetControlPointWeights();
    // A cluster without an index array moves nothing; one without weights counts with weight 0.
    for (int k = 0; indices && k < cluster->GetControlPointIndexCount(); ++k) {
      const int point = indices[k];
      if (point < 0 || point >= pointCount || seenBy[size_t(point)] == int(joint)) continue;
      seenBy[size_t(point)] = int(joint);
      influences[size_t(point)].emplace_back(int(joint), weights ? weights[k] : 0.0);
    }
  }
  // Entry 0 is a fixed weight of 1, so the weights of the influences start at index 1.
  std::vector<double> weightList(1, 1.0);
  std::string vcount, v;
  for (const auto& point : influences) {
    if (!vcount.empty()) vcount += ' ';
    vcount += std::to_string(point.size());
    for (const auto& [joint, weight] : point) {
      // Goes through float on purpose of the output: the value written is the one that single
      // precision holds.
      weightList.push_back(double(float(weight)));
      if (!v.empty()) v += ' ';
      // Pairs of joint and weight index, matching the offsets 0 and 1 below. If the first point is
      // moved by joint 0 with 0.25 and by joint 3 with 0.75, "vcount" starts with 2 and "v" with
      // "0 1 3 2".
      v += std::to_string(joint);
      v += ' ';
      v += std::to_string(weightList.size() - 1);
    }
  }
  KColladaAddDoubleSource(skin, weightsId, weightList.data(), int(weightList.size()), 1);

  xmlNode* joints = KColladaAddChild(skin, "joints");
  KColladaAddSharedInput(joints, "JOINT", jointsId.Text(), -1, -1);
  KColladaAddSharedInput(joints, "INV_BIND_MATRIX", matricesId.Text(), -1, -1);
  xmlNode* vertexWeights = KColladaAddChild(skin, "vertex_weights");
  // Must equal the number of entries in "vcount", which has one for each control point.
  KColladaSetAttribute(vertexWeights, "count", pointCount);
  KColladaAddSharedInput(vertexWeights, "JOINT", jointsId.Text(), 0, -1);
  KColladaAddSharedInput(vertexWeights, "WEIGHT", weightsId.Text(), 1, -1);
  ColladaWriterText(vertexWeights, "vcount", vcount);
  ColladaWriterText(vertexWeights, "v", v);
}

void KFbxColladaWriter::ExportMorph(const KString& controllerId, KFbxMesh* mesh, const KString& geometryId) {
  // The targets are named here but their geometries are only queued; ExportTargetGeometries writes
  // them once the nodes are done. Targets and weights are two parallel lists with one entry per
  // channel.
  xmlNode* controller = KColladaAddChild(Library(eControllers), "controller");
  KColladaSetAttribute(controller, "id", controllerId);
  xmlNode* morph = KColladaAddChild(controller, "morph");
  KColladaSetAttribute(morph, "source", KColladaUrlOf(geometryId));
  KColladaSetAttribute(morph, "method", "RELATIVE");
  std::vector<KString> targets;
  std::vector<double> weights;
  for (int i = 0; i < mesh->GetDeformerCount(KFbxDeformer::eBlendShape); ++i) {
    auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(i, KFbxDeformer::eBlendShape));
    for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
      KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
      // Only the first target shape of a channel is written. ExportNodeChannels counts the
      // channels in the same way to find the number of a weight, so the conditions for skipping a
      // channel have to stay alike in both places.
      KFbxShape* shape = channel && channel->GetTargetShapeCount() > 0 ? channel->GetTargetShape(0) : nullptr;
      if (!shape) continue;
      // One geometry per target shape, its id reserved now so that the
      // morph and the geometry written after the visual scene agree.
      auto known = mTargetIds.find(shape);
      // A shape met before keeps its id and is not queued again, but it still gets an entry in
      // this morph's lists.
      if (known == mTargetIds.end()) {
        const KString name(shape->GetName());
        const KString id = UniqueId(KString(name.IsEmpty() ? KString("Target") : name) += "-lib");
        known = mTargetIds.emplace(shape, id).first;
        mPendingTargets.push_back({id, mesh, shape});
      }
      targets.push_back(known->second);
      // The kit holds percent and COLLADA a fraction: 50 becomes 0.5. The animation of the weights
      // divides by the same 100.
      weights.push_back(KFbxGeometry::GetChannelDeformPercent(channel) / 100.0);
    }
  }
  const KString targetsId = UniqueId(KString(controllerId) += "-targets");
  const KString weightsId = UniqueId(KString(controllerId) += "-weights");
  // The channels of the animation aim at this source, which is why its id is remembered by mesh.
  mMorphWeightSources[mesh] = weightsId;
  KColladaAddIdrefSource(morph, targetsId, targets.data(), int(targets.size()), 1);
  xmlNode* weightSource = KColladaAddDoubleSource(morph, weightsId, weights.data(), int(weights.size()), 1);
  // The helper names the parameter by itself; readers look for WEIGHT here.
  if (xmlNode* param = KColladaFirstParam(weightSource)) KColladaSetAttribute(param, "name", "WEIGHT");
  xmlNode* targetsElement = KColladaAddChild(morph, "targets");
  KColladaAddSharedInput(targetsElement, "MORPH_TARGET", targetsId.Text(), -1, -1);
  KColladaAddSharedInput(targetsElement, "MORPH_WEIGHT", weightsId.Text(), -1, -1);
}

void KFbxColladaWriter::ExportTargetGeometries() {
  if (mPendingTargets.empty()) return;
  // Read directly and not through Library(), which would create it: targets exist only for meshes
  // already written, so the library should be there.
  xmlNode* library = mLibraries[eGeometries];
  if (!library) {
    ReportError("Could not find geometry library");
    mPendingTargets.clear();
    return;
  }
  // The queue does not grow during this loop, because a target goes no further than its mesh
  // element and cannot queue targets of its own.
  for (const PendingTarget& target : mPendingTargets)
    // A target already in the library is written once.
    if (!KColladaFindChildByAttribute(library, "id", target.id.Text(), ""))
      ExportTargetGeometry(target.mesh, target.shape, target.id);
  mPendingTargets.clear();
}

xmlNode* KFbxColladaWriter::ExportTargetGeometry(KFbxMesh* mesh, const KFbxShape* shape, const KString& id) {
  // Source ids are built from the part before "-lib": the target "Smile-lib" gets
  // "Smile-POSITION". If two targets come to the same base, UniqueId keeps their source ids apart.
  KString base = id;
  const int lib = base.Find("-lib");
  if (lib >= 0) base = base.Left(lib);
  xmlNode* geometry = ExportMeshElement(id, base, mesh, nullptr, shape, nullptr);
  // Named as the shape, which a reader gives the morph's channel.
  const KString shapeName(shape->GetName());
  // Replaces the name ending in "Mesh" that ExportMeshElement gave; an unnamed shape keeps that
  // one.
  if (geometry && !shapeName.IsEmpty()) KColladaSetAttribute(geometry, "name", shapeName);
  return geometry;
}

namespace {
// The kit material's CgFX implementation (null for any other).
KFbxImplementation* ColladaWriterCgfx(KFbxObject* implementation) {
  if (!implementation || !implementation->Is(KFbxImplementation::ClassId())) return nullptr;
  auto* cgfx = static_cast<KFbxImplementation*>(implementation);
  return cgfx->ShaderLanguage.GetString() == "CGFX" ? cgfx : nullptr;
}
}  // namespace

// Writes a material and its effect on the first call and returns the known id afterwards, so nodes
// and textures can ask for it freely. A null object is accepted and becomes a material called
// "Material" with default shading.
KString KFbxColladaWriter::ExportMaterial(KFbxObject* object) {
  auto known = mMaterialIds.find(object);
  if (known != mMaterialIds.end()) return known->second;
  const KString name(object ? object->GetName() : "");
  const KString id = UniqueId(name.IsEmpty() ? KString("Material") : name);
  // Entered in the map before the effect is written, because AddTextureToMaterial reads it later
  // to name the effect in its messages.
  mMaterialIds[object] = id;
  const KString effectId = UniqueId(KString(id) += "-fx");
  xmlNode* material = KColladaAddChild(Library(eMaterials), "material");
  KColladaSetAttribute(material, "id", id);
  KColladaSetAttribute(material, "name", name);
  xmlNode* instance = KColladaAddChild(material, "instance_effect");
  KColladaSetAttribute(instance, "url", KColladaUrlOf(effectId));
  // CgFX parameters: one setparam per entry of the root binding table.
  KFbxImplementation* cgfx = object ? ColladaWriterCgfx(object->GetImplementation(0)) : nullptr;
  // Without a CgFX implementation or without a root table the loop is skipped and the instance
  // stays plain.
  if (KFbxBindingTable* table = cgfx ? cgfx->GetRootTable() : nullptr)
    for (int i = 0; i < table->CountEntries(); ++i) {
      const KFbxBindingTableEntry& entry = table->EntryAt(i);
      xmlNode* setParam = KColladaAddChild(instance, "setparam");
      // The table's destination is the name of the shader parameter; its source is the name of the
      // property on the material that supplies the value.
      KColladaSetAttribute(setParam, "ref", entry.GetDestination());
      ExportParamValue(object->FindProperty(entry.GetSource()), setParam);
    }
  ExportEffect(object, effectId);
  return id;
}

// Takes the materials from the first node that uses the attribute. Materials written before are
// not repeated, since ExportMaterial answers from its map. False means that the attribute is null
// or has no node.
bool KFbxColladaWriter::ExportMaterials(KFbxNodeAttribute* attribute, int count) {
  KFbxNode* node = attribute ? attribute->GetNode(0) : nullptr;
  if (!node) return false;
  for (int m = 0; m < count; ++m)
    ExportMaterial(node->GetMaterial(m));
  return true;
}

// Writes the effect in one of three ways: from the typed properties of a lambert or phong
// material, as a reference to a CgFX file, or from properties found by name. The shading element
// is recorded at the end, so that textures of the layers can be added to it later.
xmlNode* KFbxColladaWriter::ExportEffect(KFbxObject* object, const KString& effectId) {
  const KString name(object ? object->GetName() : "");
  xmlNode* effect = KColladaAddChild(Library(eEffects), "effect");
  KColladaSetAttribute(effect, "id", effectId);
  KColladaSetAttribute(effect, "name", name);
  xmlNode* technique = KColladaAddChild(KColladaAddChild(effect, "profile_COMMON"), "technique");
  KColladaSetAttribute(technique, "sid", "standard");
  // A phong material also answers as lambert, which is why the lambert branch asks for phong
  // inside. Only the specular and reflection slots differ.
  const bool lambert = object && object->Is(KFbxSurfaceLambert::ClassId());
  const bool phong = object && object->Is(KFbxSurfacePhong::ClassId());
  // A colour slot holds the first file texture connected to its colour
  // property instead of the colour.
  xmlNode* shading = nullptr;
  // Takes shading by reference, since the element is created only in the branches below; it has to
  // be set before the first call. The holder comes back so that attributes can be put on it.
  auto color = [&](const char* tag, const KFbxVector4& value, const KFbxProperty& property) {
    const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
    KFbxObject* texture = property.IsValid() ? property.GetSourceObject(&fileClass, 0) : nullptr;
    if (!texture) return ColladaWriterColor(shading, tag, value);
    auto* file = static_cast<KFbxFileTexture*>(texture);
    xmlNode* holder = KColladaAddChild(shading, tag);
    // The parent of the technique is the profile, where ExportTexture puts the surface and sampler
    // parameters. Set 0 stands for the first layer's coordinates.
    xmlAddChild(holder, ExportTexture(technique->parent, file, ExportImage(file), 0));
    return holder;
  };
  // A material with an "Opacity" of its own (another program's alpha, its
  // "TransparentColor" then the base colour) gets a white transparent of
  // weight 1 - opacity, which every reader takes as that opacity.
  auto ownOpacity = [&]() {
    // False tells the caller to write the kit's own colour and factor instead; true means that
    // both transparency slots are done.
    double opacity = 1.0;
    if (!object || !object->FindPropertyByName("Opacity").IsValid() || !KFbxMaterialOpacity(object, opacity))
      return false;
    const KFbxProperty colour = object->FindPropertyByName(KFbxSurfaceMaterial::sTransparentColor);
    KColladaSetAttribute(color("transparent", KFbxVector4(1, 1, 1, 1), colour), "opaque", "RGB_ZERO");
    // An opacity of 0.25 gives a transparency of 0.75 over a white colour. If a texture is
    // connected to the transparent colour it takes the place of the white.
    ColladaWriterFloat(shading, "transparency", 1.0 - opacity);
    return true;
  };
  // COLLADA has no separate factor for these colours, so it is multiplied in. A factor property
  // that is not valid counts as 1.
  auto scaled = [](const KFbxProperty& property, const KFbxProperty& factor) {
    const KFbxVector4 value = ColladaWriterGetVector(property);
    const double f = ColladaWriterGetNumber(factor, 1.0);
    return KFbxVector4(value[0] * f, value[1] * f, value[2] * f, 1.0);
  };
  if (lambert) {
    auto* surface = static_cast<KFbxSurfaceLambert*>(object);
    // The slots are added in the order of the schema, from emission to transparency.
    // AddTextureToMaterial relies on that order when it puts a slot between others.
    shading = KColladaAddChild(technique, phong ? "phong" : "lambert");
    color("emission", scaled(surface->EmissiveColor, surface->EmissiveFactor), surface->EmissiveColor);
    color("ambient", scaled(surface->AmbientColor, surface->AmbientFactor), surface->AmbientColor);
    color("diffuse", scaled(surface->DiffuseColor, surface->DiffuseFactor), surface->DiffuseColor);
    if (phong) {
      auto* p = static_cast<KFbxSurfacePhong*>(object);
      color("specular", scaled(p->SpecularColor, p->SpecularFactor), p->SpecularColor);
      ColladaWriterFloat(shading, "shininess", ColladaWriterGetNumber(p->ShininessExponent, 20.0));
      color("reflective", ColladaWriterGetVector(p->ReflectionColor), p->ReflectionColor);
      ColladaWriterFloat(shading, "reflectivity", ColladaWriterGetNumber(p->ReflectionFactor, 0.0));
    }
    // RGB_ZERO: colour times factor is the transparency, as the kit holds it.
    // The colour's largest component goes into the factor (a grey becomes
    // white): readers that take only the factor as 1 - alpha read the same
    // transparency, and a zero product is written as a factor of 0. A
    // texture in the slot keeps the factor.
    if (!ownOpacity()) {
      // A colour of (0.5, 0.5, 0.5) with a factor of 0.8 is written as (1, 1, 1) with 0.4: the
      // product is 0.4 before and after.
      KFbxVector4 transparent = ColladaWriterGetVector(surface->TransparentColor);
      double factor = ColladaWriterGetNumber(surface->TransparencyFactor, 0.0);
      const double largest = std::max({transparent[0], transparent[1], transparent[2]});
      const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
      // With a texture in the slot the colour is not written at all, so moving its largest
      // component into the factor would change the result.
      const bool textured = surface->TransparentColor.GetSourceObject(&fileClass, 0) != nullptr;
      if (!textured && largest > 0.0 && factor != 0.0) {
        for (int i = 0; i < 3; ++i)
          transparent[i] /= largest;
        factor *= largest;
      } else if (!textured) {
        // Reached for a black colour or a factor of 0. Nothing is transparent then, and this also
        // keeps the division above from meeting a zero.
        factor = 0.0;
      }
      KColladaSetAttribute(color("transparent", transparent, surface->TransparentColor), "opaque", "RGB_ZERO");
      ColladaWriterFloat(shading, "transparency", factor);
    }
  } else {
    // Other materials by their "ShadingModel" and properties found by name.
    const KString model = object ? object->FindPropertyByName("ShadingModel").GetString() : KString();
    // Only asked for when the material is not one of the typed classes.
    KFbxImplementation* main = object ? ColladaWriterCgfx(object->GetMainImplementation()) : nullptr;
    // The comparison is exact and in lower case; any other model name leads to the CgFX branch or
    // to "phong".
    const bool constant = model == "constant", blinn = model == "blinn";
    if (!constant && !blinn && main) {
      // The common profile must hold some shading, so an empty "constant" stands there for readers
      // that do not load the shader file.
      KColladaAddChild(technique, "constant");
      KFbxBindingTable* table = main->GetRootTable();
      // The absolute address is preferred and the relative one used when it is empty.
      KString url = table ? table->DescAbsoluteURL.GetString() : KString();
      if (url.IsEmpty() && table) url = table->DescRelativeURL.GetString();
      const std::string path(url.Text());
      // A dot counts as the start of an extension only behind the last slash: "fx/metal.cgfx"
      // gives "cgfx", while "fx.v2/metal" has none.
      const size_t dot = path.rfind('.'), slash = path.find_last_of("/\\");
      const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
      xmlNode* extra = KColladaAddChild(effect, "extra");
      KColladaSetAttribute(extra, "type", "import");
      xmlNode* fx = KColladaAddChild(extra, "technique");
      KColladaSetAttribute(fx, "profile", "NVIDIA_FXCOMPOSER");
      xmlNode* import = KColladaAddChild(fx, "import");
      KColladaSetAttribute(import, "url", url);
      KColladaSetAttribute(import, "compiler_options", "");
      KColladaSetAttribute(import, "profile", hasExtension ? path.substr(dot + 1).c_str() : "");
      // The null entry says that the effect exists but takes no textures: AddTextureToMaterial
      // then warns and goes on, where an unknown material would be an error.
      mShadingElements[object] = nullptr;
      return effect;
    }
    // Blinn and constant keep their own element; whatever else comes here is written as phong.
    shading = KColladaAddChild(technique, constant ? "constant" : blinn ? "blinn" : "phong");
    auto property = [&](const char* propertyName) {
      return object ? object->FindPropertyByName(propertyName) : KFbxProperty();
    };
    // Always writes the slot. If the colour is not there but the factor is, the factor becomes a
    // grey: 0.3 gives (0.3, 0.3, 0.3). If neither is there the slot is black.
    auto colorSlot = [&](const char* tag, const char* colorName, const char* factorName) {
      const KFbxProperty value = property(colorName), factor = property(factorName);
      const double f = factor.IsValid() ? ColladaWriterGetNumber(factor, 1.0) : 1.0;
      if (value.IsValid()) return color(tag, scaled(value, factor), value);
      const double only = factor.IsValid() ? f : 0.0;
      return color(tag, KFbxVector4(only, only, only, 1.0), value);
    };
    // Writes nothing when the property does not exist, in contrast to colorSlot.
    auto optionalColor = [&](const char* tag, const char* colorName) {
      const KFbxProperty value = property(colorName);
      if (value.IsValid()) color(tag, ColladaWriterGetVector(value), value);
    };
    auto optionalFloat = [&](const char* tag, const char* propertyName) {
      const KFbxProperty value = property(propertyName);
      if (value.IsValid()) ColladaWriterFloat(shading, tag, ColladaWriterGetNumber(value, 0.0));
    };
    colorSlot("emission", "EmissiveColor", "EmissiveFactor");
    // COLLADA's "constant" shading has no ambient, diffuse, specular or shininess, so these are
    // left out for it.
    if (!constant) {
      colorSlot("ambient", "AmbientColor", "AmbientFactor");
      colorSlot("diffuse", "DiffuseColor", "DiffuseFactor");
      colorSlot("specular", "SpecularColor", "SpecularFactor");
      optionalFloat("shininess", "ShininessExponent");
      optionalColor("reflective", "ReflectionColor");
    }
    optionalFloat("reflectivity", "ReflectionFactor");
    if (!ownOpacity()) {
      optionalColor("transparent", "TransparentColor");
      optionalFloat("transparency", "TransparencyFactor");
    }
  }
  // The pointer leads into the tree under construction and is valid only while the document is
  // being built.
  mShadingElements[object] = shading;
  return effect;
}

void KFbxColladaWriter::ExportParamValue(const KFbxProperty& property, xmlNode* parent) {
  if (!property.IsValid()) return;
  const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
  // A connected file texture takes precedence over the property's own value.
  if (KFbxObject* texture = property.GetSourceObject(&fileClass, 0)) {
    xmlNode* surface = KColladaAddChild(parent, "surface");
    KColladaSetAttribute(surface, "type", "2D");
    KColladaAddChild(surface, "init_from", ExportImage(static_cast<KFbxFileTexture*>(texture)));
    return;
  }
  // The kind is told by the name of the data type, which comes in two spellings for some of them.
  // A type not listed here writes no value.
  const KString type = property.GetDataType().GetName();
  std::string text;
  if (type == "int" || type == "Integer") {
    int32_t value = 0;
    property.GetValue(&value, eKFbxInteger);
    KColladaAddChild(parent, "int", int(value));
  } else if (type == "Vector3D" || type == "Vector") {
    const KFbxVector4 value = ColladaWriterGetVector(property);
    ColladaWriterText(parent, "float3", ColladaWriterVector(value[0], value[1], value[2]));
  } else if (type == "float" || type == "Float") {
    float value = 0;
    property.GetValue(&value, eKFbxFloat);
    ColladaWriterNumber(text, value);
    ColladaWriterText(parent, "float", text);
  } else if (type == "Matrix Transformation") {
    KFbxMat44 value;
    property.GetValue(value.Data(), eKFbxMatrix);
    for (int k = 0; k < 16; ++k) {
      if (k) text += ' ';
      ColladaWriterNumber(text, value.Data()[k]);
    }
    ColladaWriterText(parent, "float4x4", text);
  } else if (type == "KString") {
    KColladaAddChild(parent, "string", property.GetString());
  }
}

xmlNode* KFbxColladaWriter::ExportTexture(xmlNode* profile, KFbxFileTexture* texture, const KString& imageId, int set) {
  // The image through a surface and a sampler of the effect's profile, once
  // per image: readers look "texture" up among the profile's newparams.
  const KString surfaceSid = KString(imageId) += "-surface", samplerSid = KString(imageId) += "-sampler";
  // The sampler's sid is looked for among the children of the profile, so a second slot with the
  // same image shares the parameters. Without a profile there is no place for them, and the
  // texture names the image itself.
  if (profile && !KColladaFindChildByAttribute(profile, "sid", samplerSid.Text(), "")) {
    xmlNode* surfaceParam = xmlNewNode(nullptr, BAD_CAST "newparam");
    KColladaSetAttribute(surfaceParam, "sid", surfaceSid);
    xmlNode* surface = KColladaAddChild(surfaceParam, "surface");
    KColladaSetAttribute(surface, "type", "2D");
    // The chain a reader follows runs from the texture to the sampler, to the surface and on to
    // the image.
    KColladaAddChild(surface, "init_from", imageId);
    xmlNode* samplerParam = xmlNewNode(nullptr, BAD_CAST "newparam");
    KColladaSetAttribute(samplerParam, "sid", samplerSid);
    KColladaAddChild(KColladaAddChild(samplerParam, "sampler2D"), "source", surfaceSid);
    // Parameters must stand before the technique in the profile. Each call inserts directly in
    // front of it, so the surface ends up before the sampler that names it.
    if (xmlNode* technique = KColladaFindChild(profile, "technique")) {
      xmlAddPrevSibling(technique, surfaceParam);
      xmlAddPrevSibling(technique, samplerParam);
    } else {
      xmlAddChild(profile, surfaceParam);
      xmlAddChild(profile, samplerParam);
    }
  }
  // Has no parent yet: the caller has to attach it, and both callers put it into a slot right
  // away.
  xmlNode* element = xmlNewNode(nullptr, BAD_CAST "texture");
  KColladaSetAttribute(element, "texture", profile ? samplerSid : imageId);
  // The set number is that of the mesh layer the texture came from, or 0 for one taken from a
  // material's channel.
  KColladaSetAttribute(element, "texcoord", KString("CHANNEL") += KString(set));
  xmlNode* technique = KColladaAddChild(KColladaAddChild(element, "extra"), "technique");
  KColladaSetAttribute(technique, "profile", "ELMIRA");
  // Starts at 0 for the case that a property gives no value. Only a wrap mode of 1 is written as
  // "FALSE", and only a blend mode of 0 as "NONE".
  int32_t wrapU = 0, wrapV = 0, blend = 0;
  texture->WrapModeU.GetValue(&wrapU, eKFbxEnum);
  texture->WrapModeV.GetValue(&wrapV, eKFbxEnum);
  texture->CurrentTextureBlendMode.GetValue(&blend, eKFbxEnum);
  ColladaWriterText(technique, "wrapU", wrapU == 1 ? "FALSE" : "TRUE", (KString("wrapU") += KString(set)).Text());
  ColladaWriterText(technique, "wrapV", wrapV == 1 ? "FALSE" : "TRUE", (KString("wrapV") += KString(set)).Text());
  ColladaWriterText(technique, "blend_mode", blend == 0 ? "NONE" : "ADD");
  return element;
}

// The number is the effect slot of the second column in ExportLayerTextures, not the number of a
// layer element type. Anything outside 0 to 5 gives "INVALID".
KString KFbxColladaChannelName(int channel) {
  static const char* const kNames[6] = {"ambient", "diffuse", "emission", "reflective", "specular", "transparent"};
  return KString(channel >= 0 && channel < 6 ? kNames[channel] : "INVALID");
}

// Puts a texture into a slot of an effect already written, so ExportMaterial must have been called
// for the material. False is returned only when the material has no effect; an effect that cannot
// hold textures gives a warning and true.
bool KFbxColladaWriter::AddTextureToMaterial(KFbxObject* material, KFbxFileTexture* texture, int set, int channel) {
  const KString slotName = KFbxColladaChannelName(channel);
  const KString imageId = ExportImage(texture);
  const KString tail = (KString(". Could not export texture ") += imageId) += ".";
  const auto found = mShadingElements.find(material);
  // Built again from the material's id for the messages; for an unknown material only the ending
  // is left.
  const KString effectId = (mMaterialIds.count(material) ? mMaterialIds[material] : KString()) += "-fx";
  if (found == mShadingElements.end()) {
    ReportError((KString("could not find library effect #") += effectId) += tail);
    return false;
  }
  xmlNode* shading = found->second;
  // Null stands for a CgFX material. A "constant" has no slots for most of the channels.
  if (!shading || KColladaIsElement(shading, "constant")) {
    ReportWarning((KString("Could not find phong node in library effect #") += effectId) += tail);
    return true;
  }
  // A new slot goes where the schema orders it among the others.
  static const char* const kOrder[] = {"emission",   "ambient",      "diffuse",     "specular",    "shininess",
                                       "reflective", "reflectivity", "transparent", "transparency"};
  // Position of a slot in the schema's order; an element that is not a slot ranks behind all of
  // them.
  auto rank = [](const xmlNode* element) {
    for (int i = 0; i < 9; ++i)
      if (KColladaIsElement(element, kOrder[i])) return i;
    return 9;
  };
  xmlNode* slot = KColladaFindChild(shading, slotName.Text());
  if (!slot) {
    slot = xmlNewNode(nullptr, BAD_CAST slotName.Text());
    const int wanted = rank(slot);
    xmlNode* before = nullptr;
    // Finds the first slot that has to come later. For "diffuse" (2) among emission (0), ambient
    // (1) and specular (3) that is specular. Text nodes have no rank and are passed over.
    for (xmlNode* child = shading->children; child && !before; child = child->next)
      if (child->type == XML_ELEMENT_NODE && rank(child) > wanted) before = child;
    if (before)
      xmlAddPrevSibling(before, slot);
    else
      xmlAddChild(shading, slot);
  }
  const KString samplerSid = KString(imageId) += "-sampler";
  // The same image can come from several layers, from many polygons or from the material's own
  // channel. Comparing the sampler's sid keeps it to one entry per slot.
  for (xmlNode* existing = KColladaFindChild(slot, "texture"); existing;
       existing = KColladaFindChild(slot, "texture", existing))
    if (KColladaGetAttribute(existing, "texture") == samplerSid) return true;
  xmlNode* technique = shading->parent;
  xmlAddChild(slot, ExportTexture(technique ? technique->parent : nullptr, texture, imageId, set));
  // A slot holds either a colour or a texture, so the colour written by ExportEffect goes once a
  // texture is in.
  if (xmlNode* color = KColladaFindChild(slot, "color")) {
    // xmlFreeNode does not take the element out of its parent, so it has to be unlinked first.
    xmlUnlinkNode(color);
    xmlFreeNode(color);
  }
  return true;
}

// Sends each texture of the mesh's layers to the effects of the materials it belongs to, or to a
// material made for it. It runs before the primitives, since new materials join the node's list.
// False stops the export of the geometry.
bool KFbxColladaWriter::ExportLayerTextures(KFbxNode* node, KFbxMesh* mesh) {
  // Texture channel (layer element type) and effect slot, in slot order.
  static const int kChannels[6][2] = {{18, 0}, {14, 1}, {16, 2}, {27, 3}, {20, 4}, {25, 5}};
  KFbxObject* owner = mesh->GetScene();
  KFbxScene* scene = owner && owner->Is(KFbxScene::ClassId()) ? static_cast<KFbxScene*>(owner) : nullptr;
  const KString nodePart = node ? (KString(" for node ") += node->GetName()) : KString();
  // Kept across the layers on purpose of the lookup: a layer without materials of its own goes on
  // with the last ones seen.
  KFbxLayerElement* materials = nullptr;
  for (int j = 0; j < mesh->GetLayerCount(); ++j) {
    KFbxLayer* layer = mesh->GetLayer(j);
    if (!layer) continue;
    // A layer without material element uses the nearest earlier one's.
    if (layer->GetMaterials()) materials = layer->GetMaterials();
    for (const auto& [type, channel] : kChannels) {
      KFbxLayerElementTexture* element = layer->GetTextures(type);
      if (!element) continue;
      // In this mode the indices refer to the scene's list of textures, so each texture of the
      // scene is a candidate and polygons decide further down. In the other modes the element's
      // direct array holds them.
      const bool all = element->GetReferenceMode() == KFbxLayerElement::eIndex;
      const int candidates = all ? (scene ? scene->GetTextureCount() : 0) : element->GetDirectArray().GetCount();
      for (int g = 0; g < candidates; ++g) {
        KFbxObject* object = all ? scene->GetTexture(g) : element->GetDirectArray().GetReferenceAt(g);
        // Anything but a file texture has no image to write. It is reported and the next candidate
        // is tried.
        if (!object || !object->Is(KFbxFileTexture::ClassId())) {
          ReportWarning((((((KString("Could not find texture ") += KString(g)) += " of layer ") += KString(j)) +=
                          " in mesh") += nodePart) += ".");
          continue;
        }
        auto* texture = static_cast<KFbxFileTexture*>(object);
        // Written here so that the image is in the document even when no material takes the
        // texture.
        ExportImage(texture);
        std::vector<KFbxObject*> list;
        bool useMaterial = false;
        // ColladaWriterConvertTextures sets this flag on textures that came from a material's
        // channel; others keep what they had.
        texture->UseMaterial.GetValue(&useMaterial, eKFbxBool);
        if (!useMaterial || !materials) {
          // The texture's own material, connected to the node once.
          const KString name = ((KString(texture->GetName()) += "-") += KFbxColladaChannelName(channel)) += "-Material";
          KFbxObject* material = nullptr;
          // A material of that name made for an earlier layer is found on the node and used again.
          // The name holds texture and slot, for example "Wood-diffuse-Material".
          const int at = node ? node->GetMaterialIndex(name.Text()) : -1;
          if (at >= 0) material = node->GetMaterial(at);
          if (!material) {
            material = KFbxSurfaceLambert::Create(GetManager(), name.Text());
            // On the node it becomes part of the list that ExportPrimitives walks, and so gets a
            // symbol and a binding.
            if (node && material) node->AddMaterial(material);
          }
          if (material) list.push_back(material);
        } else {
          KFbxLayerElementArray& indices = materials->GetIndexArray();
          // Turns an entry number into a material. Direct mode takes the number itself, the others
          // look it up first. In index mode a node without materials falls back to the scene's
          // list. A number out of range gives null, which the callers skip.
          auto materialAt = [&](int entry) -> KFbxObject* {
            const int mode = materials->GetReferenceMode();
            int index = entry;
            if (mode != KFbxLayerElement::eDirect) index = entry < indices.GetCount() ? indices.GetIntAt(entry) : -1;
            if (mode == KFbxLayerElement::eIndex && (!node || node->GetMaterialCount() == 0))
              return scene && index >= 0 && index < scene->GetMaterialCount() ? scene->GetMaterial(index) : nullptr;
            return node && index >= 0 && index < node->GetMaterialCount() ? node->GetMaterial(index) : nullptr;
          };
          const int textureMapping = element->GetMappingMode(), materialMapping = materials->GetMappingMode();
          // If either side is the same everywhere, entry 0 of the materials is enough and no
          // polygon needs to be looked at.
          if (textureMapping == KFbxLayerElement::eAllSame || materialMapping == KFbxLayerElement::eAllSame) {
            if (KFbxObject* material = materialAt(0)) list.push_back(material);
          } else if (materialMapping == KFbxLayerElement::eByPolygon) {
            // Collects the materials of the polygons that show texture g. With texture indices 0,
            // 0, 1, 1 and materials 0, 1, 1, 1, texture 0 reaches materials 0 and 1 and texture 1
            // only material 1.
            KFbxLayerElementArray& textureIndices = element->GetIndexArray();
            const bool direct = element->GetReferenceMode() == KFbxLayerElement::eDirect;
            for (int l = 0; l < mesh->GetPolygonCount(); ++l) {
              // Direct mode has no index to compare, so each polygon passes there.
              if (!direct && (l >= textureIndices.GetCount() || textureIndices.GetIntAt(l) != g)) continue;
              KFbxObject* material = materialAt(l);
              if (material && std::find(list.begin(), list.end(), material) == list.end()) list.push_back(material);
            }
          } else {
            ReportWarning(KString("Mapping mode not supported for textures: ") += KString(textureMapping));
            // A node with materials goes on without this texture; one without any fails, because
            // nothing could take it.
            if (!node || node->GetMaterialCount() == 0) {
              ReportError((((((KString("Could not find a material to export the texture ") += KString(g)) +=
                              " of layer ") += KString(j)) += " in mesh") += nodePart) += ".");
              return false;
            }
          }
        }
        for (KFbxObject* material : list) {
          // Makes sure that the effect exists before a texture is added to it; for a material
          // already written it changes nothing.
          ExportMaterial(material);
          if (!AddTextureToMaterial(material, texture, j, channel)) return false;
        }
      }
    }
  }
  return true;
}

// Keyed by the texture object, so a texture used in several slots gives one image, while two
// texture objects with the same file give two. The texture must not be null.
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
  // The file name goes through the URI conversion, since "init_from" holds a reference and not a
  // path.
  ColladaWriterText(image, "init_from", ColladaWriterFileUri(texture->GetFileName()));
  return id;
}

// Returns an empty text for a null camera, which the caller takes as a failure. The sids given to
// the numbers here are the members that ExportNodeChannels aims at, so both have to change
// together.
KString KFbxColladaWriter::ExportCamera(KFbxCamera* camera) {
  if (!camera) return KString();
  const KString name(camera->GetName());
  const KString id = UniqueId(name.IsEmpty() ? KString("Camera") : name);
  // The animation export finds the camera's id here by its attribute.
  mAttributeIds[camera] = id;
  xmlNode* element = KColladaAddChild(Library(eCameras), "camera");
  KColladaSetAttribute(element, "id", id);
  KColladaSetAttribute(element, "name", name);
  xmlNode* optics = KColladaAddChild(element, "optics");
  xmlNode* common = KColladaAddChild(optics, "technique_common");
  int32_t projectionType = eKFbxProjectionPerspective;
  camera->ProjectionType.GetValue(&projectionType, eKFbxEnum);
  const bool ortho = projectionType == eKFbxProjectionOrthogonal;
  xmlNode* projection = KColladaAddChild(common, ortho ? "orthographic" : "perspective");
  // Takes projection by reference: further down the variable is set to another element, and the
  // same lambda then writes there.
  auto number = [&](const char* tag, double value, const char* sid) {
    std::string text;
    ColladaWriterNumber(text, value);
    ColladaWriterText(projection, tag, text, sid);
  };
  // The schema allows "aspect_ratio" after one field of view only.
  bool aspect = true;
  if (ortho) {
    // An orthographic camera gives its size through the zoom alone and has no field of view.
    number("xmag", ColladaWriterGetNumber(camera->OrthoZoom, 1.0), "xmag");
  } else {
    switch (camera->GetApertureMode()) {
      case eKFbxApertureHorizAndVert:
        // With both angles given the aspect ratio follows from them, so it is left out.
        number("xfov", ColladaWriterGetNumber(camera->FieldOfViewX, 40.0), "xfov");
        number("yfov", ColladaWriterGetNumber(camera->FieldOfViewY, 40.0), "yfov");
        aspect = false;
        break;
      case eKFbxApertureHorizontal: number("xfov", ColladaWriterGetNumber(camera->FieldOfView, 40.0), "xfov"); break;
      case eKFbxApertureVertical: number("yfov", ColladaWriterGetNumber(camera->FieldOfView, 40.0), "yfov"); break;
      case eKFbxApertureFocalLength:
        // The focal length is turned into an angle with the camera's own conversion, the same one
        // that ConvertFocalLengthCurve applies to its keys.
        number("xfov", camera->ComputeFieldOfView(ColladaWriterGetNumber(camera->FocalLength, 0.0)), "xfov");
        break;
      default:
        // Without a mode the field of view itself keeps the element valid.
        ReportWarning(KString("Warning: unknown camera aperture mode for camera: ") += name);
        number("xfov", ColladaWriterGetNumber(camera->FieldOfView, 40.0), "xfov");
        break;
    }
  }
  const double height = camera->GetApertureHeight();
  // Guards against a height of 0 with a square picture.
  if (aspect) number("aspect_ratio", height > 0 ? camera->GetApertureWidth() / height : 1.0, nullptr);
  number("znear", camera->GetNearPlane(), "znear");
  number("zfar", camera->GetFarPlane(), "zfar");
  // Apertures in centimetres, cut after five decimals.
  xmlNode* technique = KColladaAddChild(optics, "technique");
  KColladaSetAttribute(technique, "profile", "FCOLLADA");
  // From here on number() writes into this technique instead of the projection.
  projection = technique;
  // The kit holds apertures in inches. 0.7351 inches are 1.867154 centimetres; times 100000 and
  // cut this is 186715, so 1.86715 is written.
  number("vertical_aperture", std::floor(camera->GetApertureHeight() * 2.54 * 100000.0) / 100000.0, nullptr);
  number("horizontal_aperture", std::floor(camera->GetApertureWidth() * 2.54 * 100000.0) / 100000.0, nullptr);
  number("lens_squeeze", camera->GetSqueezeRatio(), nullptr);
  return id;
}

KString KFbxColladaWriter::ExportLight(KFbxLight* light) {
  if (!light) return KString();
  int32_t type = 0;
  light->LightType.GetValue(&type, eKFbxEnum);
  // Checked before an id is taken or an element made, so an unknown kind leaves no trace in the
  // library.
  if (type != eKFbxLightPoint && type != eKFbxLightDirectional && type != eKFbxLightSpot) {
    ReportError(KString("Unknown light type: ") += KString(int(type)));
    return KString();
  }
  const KString name(light->GetName());
  const KString id = UniqueId(name.IsEmpty() ? KString("Light") : name);
  // Needed by the channels for colour, intensity and angle.
  mAttributeIds[light] = id;
  xmlNode* element = KColladaAddChild(Library(eLights), "light");
  KColladaSetAttribute(element, "id", id);
  KColladaSetAttribute(element, "name", name);
  xmlNode* common = KColladaAddChild(element, "technique_common");
  xmlNode* kind = KColladaAddChild(common, type == eKFbxLightDirectional ? "directional"
                                           : type == eKFbxLightSpot      ? "spot"
                                                                         : "point");
  const KFbxVector4 color = ColladaWriterGetVector(light->Color);
  ColladaWriterText(kind, "color", ColladaWriterVector(color[0], color[1], color[2]), "color");
  if (type == eKFbxLightSpot) {
    std::string text;
    // The element is called "falloff_angle" but its sid is "angle", and the sid is what the
    // animation aims at.
    ColladaWriterNumber(text, ColladaWriterGetNumber(light->ConeAngle, 45.0));
    ColladaWriterText(kind, "falloff_angle", text, "angle");
  }
  xmlNode* technique = KColladaAddChild(element, "technique");
  KColladaSetAttribute(technique, "profile", "ELMIRA");
  std::string intensity;
  // The kit's 100 is full strength and becomes 1.0; 150 gives 1.5. The animated intensity is
  // divided by the same 100.
  ColladaWriterNumber(intensity, ColladaWriterGetNumber(light->Intensity, 100.0) / 100.0);
  ColladaWriterText(technique, "intensity", intensity, "intensity");
  return id;
}

void KFbxColladaWriter::ExportSceneAmbient(xmlNode* visualScene, KFbxScene* scene) {
  KFbxGlobalSettings* global = scene->GetGlobalSettings();
  if (!global) return;
  const KFbxColor ambient = global->GetAmbientColor();
  // Black ambient light adds nothing, so neither a light nor a node is written for it.
  if (ambient.mRed == 0 && ambient.mGreen == 0 && ambient.mBlue == 0) return;
  // COLLADA has no ambient setting for a scene, only ambient lights, so one is made and instanced.
  const KString id = UniqueId("SceneAmbient");
  xmlNode* light = KColladaAddChild(Library(eLights), "light");
  KColladaSetAttribute(light, "id", id);
  KColladaSetAttribute(light, "name", id);
  xmlNode* kind = KColladaAddChild(KColladaAddChild(light, "technique_common"), "ambient");
  ColladaWriterText(kind, "color", ColladaWriterVector(ambient.mRed, ambient.mGreen, ambient.mBlue));
  // A node of no name or id that only instances the light.
  xmlNode* node = KColladaAddChild(visualScene, "node");
  KColladaSetAttribute(KColladaAddChild(node, "instance_light"), "url", KColladaUrlOf(id));
}

// ---- Animation ------------------------------------------------------------------------

bool KFbxColladaWriter::HasKeys(const KFbxObject* object) const {
  // Looks at the object's properties one after the other and stops at the first with a key. Null
  // is accepted, so a node without an attribute can be asked as well.
  if (!object || !mLayer) return false;
  for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
       property = object->GetNextProperty(property))
    if (IsAnimated(property)) return true;
  return false;
}

bool KFbxColladaWriter::ExportAnimation(KFbxNode* node) {
  if (!node) return true;
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  // A node written as a matrix can move without keys of its own, namely through a scaling above
  // it, so MatrixFrames is asked in addition. It comes last because it is the most costly test.
  bool animated = HasKeys(node) || HasKeys(attribute) ||
                  ((mSingleMatrix || mMatrixNodes.count(node)) && !MatrixFrames(node).empty());
  // Morph weights live on the blend-shape channels of the mesh.
  if (!animated && attribute && attribute->GetAttributeType() == eKFbxMesh) {
    // The weights are properties of the channels and not of the mesh, so HasKeys on the attribute
    // does not see them.
    auto* mesh = static_cast<KFbxMesh*>(attribute);
    for (int i = 0; !animated && i < mesh->GetDeformerCount(KFbxDeformer::eBlendShape); ++i) {
      auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(i, KFbxDeformer::eBlendShape));
      for (int c = 0; !animated && c < blendShape->GetChannelCount(); ++c)
        animated = HasKeys(blendShape->GetChannel(c));
    }
  }
  if (animated) {
    const KString name(node->GetName());
    xmlNode* element = KColladaAddChild(Library(eAnimations), "animation");
    KColladaSetAttribute(element, "id", UniqueId(KString(name) += "-anim"));
    KColladaSetAttribute(element, "name", name);
    // Fills the node's "animation" with one nested "animation" per channel.
    ExportNodeChannels(node, element);
    // An empty "animation" is not valid COLLADA: a node whose curves all
    // have fewer than two keys leaves nothing.
    if (!KColladaFindChild(element, "animation")) {
      // Unlinking comes first, since xmlFreeNode leaves the parent's list as it is. The id taken
      // for the element stays reserved.
      xmlUnlinkNode(element);
      xmlFreeNode(element);
    }
  }
  // Goes down the tree also below nodes without keys. The result is kept in mStatus, which decides
  // in WriteDocument whether the document is saved.
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (!(mStatus = ExportAnimation(node->GetChild(i)))) return false;
  return true;
}

namespace {
// A curve of the property in the layer with at least two keys; null otherwise.
KFbxAnimCurve* ColladaWriterKeyedCurve(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel) {
  // A single key describes a constant, for which no channel is written. Scalar properties pass
  // null as the channel, vectors "X", "Y" or "Z".
  KFbxAnimCurve* curve = KColladaGetChannelCurve(property, layer, channel, false);
  return curve && curve->GetKeyCount() >= 2 ? curve : nullptr;
}

}  // namespace

// Writes the channels of the node's transform, its visibility and its attribute. The transform
// takes one of two ways, sampled matrices or one sampler per curve, and must follow the choice
// that ExportTransforms made for the node.
bool KFbxColladaWriter::ExportNodeChannels(KFbxNode* node, xmlNode* element) {
  // The expression yields a temporary, whose life the const reference extends to the end of the
  // function. The node's name stands in when no id was assigned.
  const KString& nodeId = mNodeIds.count(node) ? mNodeIds[node] : KString(node->GetName());
  if (mSingleMatrix || mMatrixNodes.count(node)) {
    if (const std::vector<KTime> frames = MatrixFrames(node); !frames.empty()) {
      std::vector<double> times;
      std::vector<KString> interpolations;
      std::vector<KFbxAffineMat44> matrices;
      KFbxNode* parent = node->GetParent();
      const KFbxAffineMat44* aim = AimCompensation(node);
      // Times, interpolations and matrices get one entry per frame, so the three sources below
      // have the same count.
      for (const KTime& t : frames) {
        times.push_back(t.GetSeconds());
        interpolations.emplace_back("LINEAR");
        const KFbxAffineMat44 global = node->EvaluateGlobalTransform(t);
        // The local matrix is worked out from the two global ones and not from the node's own
        // values. Multiplied with the parent's again, as a reader does, it gives the kit's global
        // transform for any kind of inheritance.
        const KFbxAffineMat44 local = parent ? parent->EvaluateGlobalTransform(t).Inverse() * global : global;
        // The same product as in ExportTransforms, so the animated matrix fits the static one.
        matrices.push_back(aim ? *aim * local : local);
      }
      if (!times.empty()) {
        xmlNode* animation = KColladaAddChild(element, "animation");
        // Each source and the sampler get an id from the node's id and a suffix, and the target
        // ends in "/matrix", the sid that ExportTransforms gave.
        const KString inputId = UniqueId(KString(nodeId) += "-Matrix-animation-input");
        const KString outputId = UniqueId(KString(nodeId) += "-Matrix-animation-output-transform");
        const KString interpolationId = UniqueId(KString(nodeId) += "-Interpolations");
        const KString samplerId = UniqueId(KString(nodeId) += "-Matrix-animation-transform");
        xmlNode* input = KColladaAddDoubleSource(animation, inputId, times.data(), int(times.size()), 1);
        if (xmlNode* param = KColladaFirstParam(input)) KColladaSetAttribute(param, "name", "TIME");
        ColladaWriterMatrixSource(animation, outputId, matrices);
        KColladaAddStringSource(animation, interpolationId, interpolations.data(), int(interpolations.size()), 1);
        ColladaWriterSampler(animation, samplerId,
                             {{"INPUT", inputId}, {"OUTPUT", outputId}, {"INTERPOLATION", interpolationId}},
                             KString(nodeId) += "/matrix");
      }
    }
  } else {
    // One row per curve: the property, its channel in the kit and the member of the node the
    // channel aims at.
    struct Row {
      KFbxProperty* property;
      const char* component;
      const char* member;
    };
    // The part before the dot is a sid of ExportTransforms. That function writes the element
    // whenever the property has keys, also for neutral values, so the targets exist.
    const Row rows[9] = {{&node->LclTranslation, "X", "translate.X"}, {&node->LclTranslation, "Y", "translate.Y"},
                         {&node->LclTranslation, "Z", "translate.Z"}, {&node->LclRotation, "X", "rotateX.ANGLE"},
                         {&node->LclRotation, "Y", "rotateY.ANGLE"},  {&node->LclRotation, "Z", "rotateZ.ANGLE"},
                         {&node->LclScaling, "X", "scale.X"},         {&node->LclScaling, "Y", "scale.Y"},
                         {&node->LclScaling, "Z", "scale.Z"}};
    for (const Row& row : rows)
      if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(*row.property, mLayer, row.component)) {
        KColladaAnimationSampler sampler;
        sampler.FromCurve(curve, 1.0);
        sampler.Write(element, nodeId, row.member);
      }
  }
  // Written for both kinds of transform, since visibility is no part of the matrix.
  if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(node->Visibility, mLayer, nullptr))
    ExportCurve(element, curve, nodeId, "visibility", "", 1.0, KString(nodeId) += "/visibility");

  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (!attribute) return true;
  // Cameras and lights are found here once they have been written. For an attribute without an
  // entry the id stays empty and the cases below write nothing for it.
  const auto known = mAttributeIds.find(attribute);
  const KString attributeId = known != mAttributeIds.end() ? known->second : KString();
  auto attributeTarget = [&](const char* member) { return (KString(attributeId) += "/") += member; };
  switch (attribute->GetAttributeType()) {
    case eKFbxLight: {
      if (attributeId.IsEmpty()) break;
      auto* light = static_cast<KFbxLight*>(attribute);
      // The kit names the channels of a colour X, Y and Z, COLLADA names its members R, G and B; a
      // target reads like "Lamp/color.R".
      static const char* const kColor[3][2] = {{"X", "R"}, {"Y", "G"}, {"Z", "B"}};
      for (const auto& channel : kColor)
        if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(light->Color, mLayer, channel[0]))
          ExportCurve(element, curve, attributeId, "color", channel[1], 1.0,
                      (attributeTarget("color") += ".") += channel[1]);
      // The divisor matches the static intensity in ExportLight.
      if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(light->Intensity, mLayer, nullptr))
        ExportCurve(element, curve, attributeId, "intensity", "", 100.0, attributeTarget("intensity"));
      if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(light->ConeAngle, mLayer, nullptr))
        ExportCurve(element, curve, attributeId, "angle", "", 1.0, attributeTarget("angle"));
      break;
    }
    case eKFbxCamera: {
      auto* camera = static_cast<KFbxCamera*>(attribute);
      int32_t projectionType = eKFbxProjectionPerspective;
      camera->ProjectionType.GetValue(&projectionType, eKFbxEnum);
      // An orthographic camera has no "xfov" or "yfov" element to aim at.
      if (attributeId.IsEmpty() || projectionType != eKFbxProjectionPerspective) break;
      auto fov = [&](KFbxProperty& property, const char* member) {
        if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(property, mLayer, nullptr))
          ExportCurve(element, curve, attributeId, member, "", 1.0, attributeTarget(member));
      };
      // Follows the same modes as ExportCamera, so that a channel exists only for the angle that
      // was written there.
      switch (camera->GetApertureMode()) {
        case eKFbxApertureVertical: fov(camera->FieldOfView, "yfov"); break;
        case eKFbxApertureHorizontal: fov(camera->FieldOfView, "xfov"); break;
        case eKFbxApertureHorizAndVert:
          fov(camera->FieldOfViewX, "xfov");
          fov(camera->FieldOfViewY, "yfov");
          break;
        case eKFbxApertureFocalLength:
          if (KFbxAnimCurve* focal = ColladaWriterKeyedCurve(camera->FocalLength, mLayer, nullptr)) {
            // A curve made only for this call. It holds angles in place of focal lengths, is
            // exported like any other and then deleted.
            KFbxAnimCurve* converted = KFbxAnimCurve::Create(GetManager(), "tmpFOV");
            if (!converted) break;
            ConvertFocalLengthCurve(converted, focal, camera);
            ReportWarning("Camera Focal Length converted to Field Of View");
            // The camera element holds the converted angle as "xfov".
            ExportCurve(element, converted, attributeId, "xfov", "", 1.0, attributeTarget("xfov"));
            converted->Delete();
          }
          break;
        default: break;
      }
      break;
    }
    case eKFbxMesh: {
      auto* mesh = static_cast<KFbxMesh*>(attribute);
      // No entry means that the mesh was written without a morph controller, so there are no
      // weights to aim at.
      const auto source = mMorphWeightSources.find(mesh);
      if (source == mMorphWeightSources.end()) break;
      // The k-th weight of the morph's weight source, k counting the
      // channels that have a target, as the morph controller lists them.
      int k = 0;
      for (int i = 0; i < mesh->GetDeformerCount(KFbxDeformer::eBlendShape); ++i) {
        auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(i, KFbxDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetChannelCount(); ++c) {
          KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
          if (!channel || channel->GetTargetShapeCount() == 0) continue;
          if (KFbxAnimCurve* curve = ColladaWriterKeyedCurve(channel->DeformPercent, mLayer, nullptr)) {
            // Made from blend shape and channel numbers, so the ids of the sources differ even
            // when channels have the same name.
            const KString component = ((KString("Weight_") += KString(i)) += "_") += KString(c);
            ExportCurve(element, curve, source->second, "morph-weights", component.Text(), 100.0,
                        ((KString(source->second) += "(") += KString(k)) += ")");
          }
          // Counts channels without curves as well, because the target is a position in the weight
          // source. If only the second of two channels has keys, its target ends in "(1)".
          ++k;
        }
      }
      break;
    }
    default: break;
  }
  return true;
}

// Writes a curve as five sources, a sampler and a channel. Values and tangents are divided by
// scale, times are not. The curve must have keys; callers get it from ColladaWriterKeyedCurve or
// build it from such a curve.
void KFbxColladaWriter::ExportCurve(xmlNode* parent, KFbxAnimCurve* curve, const KString& base, const char* member,
                                    const char* component, double scale, const KString& target) {
  const int n = curve->GetKeyCount();
  const size_t count = static_cast<size_t>(n);
  // The tangents start at 0, and the first key's incoming and the last key's outgoing one remain
  // so, as there is no neighbour on that side.
  std::vector<double> times(count), outputs(count), inTangents(count), outTangents(count);
  std::vector<KString> interpolations;
  // All times are read first because a tangent needs the time of the key after it.
  for (int k = 0; k < n; ++k)
    times[size_t(k)] = curve->GetKeyTime(k).GetSeconds();
  for (int k = 0; k < n; ++k) {
    outputs[size_t(k)] = curve->GetKeyValue(k) / scale;
    // Slope times weight times the interval gives the height of the handle over the key, not its
    // absolute position. A slope of 3 with weight 1/3 over 2 seconds gives 2. The scale applies
    // because the values were divided by it as well.
    if (k > 0)
      inTangents[size_t(k)] = double(curve->GetKeyLeftSlope(k)) * curve->GetKeyLeftWeight(k) *
                              (times[size_t(k)] - times[size_t(k - 1)]) / scale;
    if (k + 1 < n)
      outTangents[size_t(k)] = double(curve->GetKeyRightSlope(k)) * curve->GetKeyRightWeight(k) *
                               (times[size_t(k + 1)] - times[size_t(k)]) / scale;
    const uint32_t interpolation = curve->GetKeyInterpolation(k);
    if (interpolation == KFCURVE_INTERPOLATION_CONSTANT)
      interpolations.emplace_back("STEP");
    else if (interpolation == KFCURVE_INTERPOLATION_LINEAR)
      interpolations.emplace_back("LINEAR");
    else if (interpolation == KFCURVE_INTERPOLATION_CUBIC)
      interpolations.emplace_back("BEZIER");
  }
  xmlNode* animation = KColladaAddChild(parent, "animation");
  // Ids have the form base-member-suffix plus component, for example
  // "Lamp-color-animation-inputR".
  const KString stem = ((KString(base) += "-") += member);
  // Each call reserves a new id, so the results are stored and used again rather than asked for
  // twice.
  auto id = [&](const char* suffix) { return UniqueId((KString(stem) += suffix) += component); };
  const KString inputId = id("-animation-input"), outputId = id("-animation-output");
  const KString inId = id("-animation-intan"), outId = id("-animation-outtan");
  const KString interpolationId = id("-animation-interpolation"), samplerId = id("-animation");
  // The parameter is renamed only when there is a name to give; for scalar curves the component is
  // empty and the helper's own name stays.
  auto floats = [&](const KString& sourceId, const std::vector<double>& values, const char* paramName) {
    xmlNode* source = KColladaAddDoubleSource(animation, sourceId, values.data(), int(values.size()), 1);
    if (xmlNode* param = KColladaFirstParam(source); param && paramName && *paramName)
      KColladaSetAttribute(param, "name", paramName);
  };
  floats(inputId, times, "TIME");
  floats(outputId, outputs, component);
  floats(inId, inTangents, component);
  floats(outId, outTangents, component);
  KColladaAddStringSource(animation, interpolationId, interpolations.data(), int(interpolations.size()), 1);
  // The order of the inputs is free, as they are told apart by their semantic.
  ColladaWriterSampler(animation, samplerId,
                       {{"INPUT", inputId},
                        {"OUTPUT", outputId},
                        {"IN_TANGENT", inId},
                        {"OUT_TANGENT", outId},
                        {"INTERPOLATION", interpolationId}},
                       target);
}

// Fills an empty curve with the angles that belong to the keys of a focal length curve. Times and
// interpolation are taken over, values are converted, and slopes are converted where they are set
// by hand. Between keys the result is an approximation, because the conversion is not linear.
void KFbxColladaWriter::ConvertFocalLengthCurve(KFbxAnimCurve* target, KFbxAnimCurve* focal, KFbxCamera* camera) {
  auto fov = [camera](double focalLength) { return camera->ComputeFieldOfView(focalLength); };
  KFCurve* from = focal->GetKFCurve();
  // The value a curve has without regard to its keys is converted too.
  if (KFCurve* to = target->GetKFCurve(); from && to) to->SetValue(float(fov(from->GetValue())));
  const int n = focal->GetKeyCount();
  for (int i = 0; i < n; ++i) {
    const KTime time = focal->GetKeyTime(i);
    int index = 0;
    target->KeyAdd(time, &index);
    // The position is looked up again by time, since slopes and values below are set by index; the
    // last key is the starting assumption.
    index = target->GetKeyCount() - 1;
    for (int k = 0; k < target->GetKeyCount(); ++k)
      if (target->GetKeyTime(k) == time) index = k;
    const double value = focal->GetKeyValue(i);
    target->SetKeyValue(index, float(fov(value)));
    target->SetKeyInterpolation(index, focal->GetKeyInterpolation(i));
    // Other keys get no slopes of their own here; for them value and interpolation are enough.
    if (focal->GetKeyInterpolation(i) != KFCURVE_INTERPOLATION_CUBIC || !(focal->GetKeyTangentMode(i) & 0x400))
      continue;
    // Derivatives through the conversion, from the tangent handles.
    if (i + 1 < n) {
      // h is the length in seconds of the handle to the right. With 50 at the key, a slope of 10
      // and h = 0.5 the handle ends at 55, and the new slope is (fov(55) - fov(50)) / 0.5: the
      // line through the converted ends of the handle.
      const double d = (focal->GetKeyTime(i + 1) - time).GetSeconds();
      const double h = focal->GetKeyRightWeight(i) * d, slope = focal->GetKeyRightSlope(i);
      // A handle of no length gives no direction, and the division would fail, so the slope is
      // left as it is.
      if (h != 0.0) target->SetKeyRightSlope(index, float((fov(value + slope * h) - fov(value)) / h));
    }
    if (i > 0) {
      // The mirror image for the incoming side: the handle ends before the key, so the far point
      // is value - slope * h and is subtracted. The first key has no such side.
      const double d = (time - focal->GetKeyTime(i - 1)).GetSeconds();
      const double h = focal->GetKeyLeftWeight(i) * d, slope = focal->GetKeyLeftSlope(i);
      if (h != 0.0) target->SetKeyLeftSlope(index, float((fov(value) - fov(value - slope * h)) / h));
    }
  }
}

namespace {
// The signature is fixed by the table of writers; only the manager and the writer's index are
// used. KFbxNew allocates the writer, and the caller takes it over.
KFbxWriter* KFbxCreateColladaWriter(KFbxKitManager* manager, KFbxExporter*, int, int index) {
  return KFbxNew<KFbxColladaWriter>(manager, index);
}
}  // namespace

// Enters the factory in the table of built-in writers under the COLLADA entry. It has to run
// before a writer for this format is asked for.
void KFbxColladaWriterInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInColladaWriter, &KFbxCreateColladaWriter); }
