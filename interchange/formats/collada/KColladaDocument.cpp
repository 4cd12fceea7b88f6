/*
 * Supplies the tools for reading and writing COLLADA as libxml2 trees: finding elements and
 * attributes, scanning text into numbers and tokens, and building sources with their arrays and
 * accessors. Lookups return nodes that stay owned by the tree and accept null, so they can be
 * nested without a test at each level; the child and attribute builders tolerate a null parent in
 * the same way. The scanners report where they stopped, and the list readers chain on that
 * pointer. A written source ties its accessor to its array by an id with the suffix "-array", so
 * both sides must build that id alike. A few helpers also turn a node's pivot rotation and need
 * the scene's evaluator for it.
 */
#include "interchange/formats/collada/KColladaDocument.h"

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace {

const xmlChar* DaeXml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* DaeChars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The cast matters: std::isspace has undefined behaviour for negative values, and bytes of UTF-8
// text above 127 are negative where char is signed.
bool DaeIsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool DaeNameIs(const xmlNode* node, const char* tag) {
  return node && node->name && std::strcmp(DaeChars(node->name), tag) == 0;
}

// Powers of ten by repeated squaring.
double DaePowerOfTen(int exponent) {
  // The exponent must not be negative; KColladaParseDouble passes the magnitude and divides
  // instead. For 13, binary 1101, the factors taken are 10, 10^4 and 10^8.
  double result = 1.0, square = 10.0;
  for (unsigned bits = unsigned(exponent); bits; bits >>= 1) {
    if (bits & 1u) result *= square;
    square *= square;
  }
  return result;
}

// Shared loop of KColladaReadValues / KColladaReadTokens.
template <typename T, typename Scan> int DaeAccessorWalk(const char* text, T* out, int capacity, int offset, int count,
                                                         int stride, int lead, int perGroup, int groupWidth,
                                                         const T& fill, Scan scan) {
  // Splits the text into strides, keeps the values at positions offset to offset + count - 1 of
  // each, and writes them in groups padded with fill. With stride 3, offset 0, count 2, lead 0,
  // perGroup 2, groupWidth 4 and fill 1, the text "1 2 3 4 5 6" becomes 1 2 1 1 4 5 1 1. The
  // result counts values taken from the text, here 4, not the padding.
  if (!text || !out || capacity <= 0) return 0;
  if (stride <= 0) stride = 1;
  if (perGroup <= 0) perGroup = 1;
  // Padding after each group. A width no larger than lead plus perGroup makes this zero or
  // negative, and then none is written.
  const int trail = groupWidth - lead - perGroup;
  int k = 0, g = 0, n = 0, written = 0;
  const char* p = text;
  // Refuses to write past the capacity. The walk then ends at once, even in the middle of a group.
  auto put = [&](const T& value) {
    if (written >= capacity) return false;
    out[written++] = value;
    return true;
  };
  while (*p) {
    T value{};
    const char* stop = p;
    const bool scanned = scan(p, value, &stop);
    if (scanned && k >= offset && k < offset + count) {
      if (g == 0)
        for (int i = 0; i < lead; ++i)
          if (!put(fill)) return n;
      if (!put(value)) return n;
      ++n;
      if (++g == perGroup) {
        g = 0;
        for (int i = 0; i < trail; ++i)
          if (!put(fill)) return n;
      }
    }
    // The position advances even when the scan failed, so a number that was consumed but rejected
    // still takes its place in the stride. Trailing white space ends up here too: the scan fails,
    // but its stop pointer has reached the end of the text.
    if (++k == stride) k = 0;
    // A character that starts no value: nothing more can be read.
    if (stop == p) break;
    p = stop;
  }
  return n;
}

}  // namespace

// ---- Element lookup and attributes -------------------------------------------

xmlNode* KColladaFindChild(const xmlNode* parent, const char* tag, const xmlNode* previous) {
  // Passing the previous hit continues the search behind it, which is how callers loop over all
  // children of one tag. The previous node must be a child of the same parent, since only its next
  // siblings are followed.
  if (!parent || !tag) return nullptr;
  for (xmlNode* child = previous ? previous->next : parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && DaeNameIs(child, tag)) return child;
  return nullptr;
}

xmlNode* KColladaFindChildByAttribute(const xmlNode* parent, const char* attribute, const char* value,
                                      const char* defaultValue) {
  // The default stands in for a missing attribute. With a null default, a child lacking the
  // attribute cannot match.
  if (!parent || !attribute || !value) return nullptr;
  for (xmlNode* child = parent->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    xmlChar* text = xmlGetProp(child, DaeXml(attribute));
    const char* compared = text ? DaeChars(text) : defaultValue;
    const bool equal = compared && std::strcmp(compared, value) == 0;
    // xmlGetProp returns a copy owned by the caller. It is freed after the comparison and before
    // either way out, so the text must not be used below this line.
    KColladaSafeFree(text);
    if (equal) return child;
  }
  return nullptr;
}

xmlNode* KColladaFindTechnique(const xmlNode* element, const char* profile) {
  for (xmlNode* child = KColladaFindChild(element, "technique"); child;
       child = KColladaFindChild(element, "technique", child))
    if (KColladaAttributeEquals(child, "profile", profile)) return child;
  return nullptr;
}

// A missing attribute and an empty one both give an empty string; a caller that must tell them
// apart needs another way to ask.
KString KColladaGetAttribute(const xmlNode* element, const char* name) {
  if (!element || !name) return KString();
  xmlChar* text = xmlGetProp(element, DaeXml(name));
  KString value(text ? DaeChars(text) : "");
  KColladaSafeFree(text);
  return value;
}

// A missing attribute equals nothing, not even an empty text.
bool KColladaAttributeEquals(const xmlNode* element, const char* name, const char* text) {
  if (!element || !name || !text) return false;
  xmlChar* value = xmlGetProp(element, DaeXml(name));
  const bool equal = value && std::strcmp(DaeChars(value), text) == 0;
  KColladaSafeFree(value);
  return equal;
}

// The result says whether the attribute exists, not whether its text was a number. A missing
// attribute leaves the value alone, so callers set their default first, as KColladaGetUnitScale
// does with 1.0. Text without digits gives 0.
bool KColladaGetDoubleAttribute(const xmlNode* element, const char* name, double& value) {
  if (!element || !name) return false;
  xmlChar* text = xmlGetProp(element, DaeXml(name));
  if (!text) return false;
  KColladaParseDouble(DaeChars(text), value);
  KColladaSafeFree(text);
  return true;
}

// Same contract as the double version: a missing attribute keeps the caller's value.
// KColladaSourceReader relies on this for count, stride and offset.
bool KColladaGetIntAttribute(const xmlNode* element, const char* name, int& value) {
  if (!element || !name) return false;
  xmlChar* text = xmlGetProp(element, DaeXml(name));
  if (!text) return false;
  KColladaParseInt(DaeChars(text), value);
  KColladaSafeFree(text);
  return true;
}

void KColladaGetElementName(const xmlNode* element, KString& name) {
  if (element) name = element->name ? DaeChars(element->name) : "";
}

bool KColladaIsElement(const xmlNode* element, const char* tag) { return DaeNameIs(element, tag); }

namespace {
// Gives the part behind the first '#': "scene.dae#body" becomes "body". Without a '#' the flag
// decides. A channel target such as "node/translate.X" is a path and is returned whole, while for
// "url" and "source" the result is empty.
KString DaeAfterHash(const xmlNode* element, const char* attribute, bool wholeWithoutHash) {
  const KString value = KColladaGetAttribute(element, attribute);
  const int hash = value.FindChar('#');
  if (hash < 0) return wholeWithoutHash ? value : KString();
  return value.Mid(hash + 1);
}
}  // namespace

KString KColladaGetUrlId(const xmlNode* element) { return DaeAfterHash(element, "url", false); }
KString KColladaGetSourceId(const xmlNode* element) { return DaeAfterHash(element, "source", false); }
KString KColladaGetTargetPath(const xmlNode* element) { return DaeAfterHash(element, "target", true); }

void KColladaCollectChildren(const xmlNode* parent, const char* tag, KColladaElements& out) {
  for (xmlNode* child = KColladaFindChild(parent, tag); child; child = KColladaFindChild(parent, tag, child))
    out.push_back(child);
}

void KColladaCollectDescendants(const xmlNode* node, const char* tag, KColladaElements& out) {
  if (!node || !tag) return;
  // Iterative depth-first walk: a deep document cannot exhaust the stack.
  std::vector<xmlNode*> pending;
  // Children are pushed from last to first, so the stack hands them out in document order. The
  // start node itself is not tested.
  for (xmlNode* child = node->last; child; child = child->prev)
    pending.push_back(child);
  while (!pending.empty()) {
    xmlNode* current = pending.back();
    pending.pop_back();
    if (DaeNameIs(current, tag)) out.push_back(current);
    if (current->type == XML_ELEMENT_NODE)
      for (xmlNode* child = current->last; child; child = child->prev)
        pending.push_back(child);
  }
}

// One pass over the children keeps the hits in document order even when several tags are wanted.
// Only the map's keys matter here; the numbers are not looked at.
void KColladaCollectChildrenNamedIn(const xmlNode* parent, const std::map<KString, int>& tags, KColladaElements& out) {
  if (!parent) return;
  for (xmlNode* child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && child->name && tags.count(KString(DaeChars(child->name))))
      out.push_back(child);
}

// Goes from the input with this semantic to its source id and from there to the element. The map
// must be keyed by plain ids without '#'. A missing input, a reference without an id and an id
// absent from the map all end in null.
xmlNode* KColladaFindInputSource(const xmlNode* element, const char* semantic,
                                 const std::map<KString, xmlNode*>& sources) {
  const xmlNode* input = KColladaFindChildByAttribute(element, "semantic", semantic, "");
  if (!input) return nullptr;
  const KString id = KColladaGetSourceId(input);
  if (id.IsEmpty()) return nullptr;
  const auto found = sources.find(id);
  return found == sources.end() ? nullptr : found->second;
}

// The id serves as the name when there is none. It is also stored in a property of the object,
// which KColladaGetObjectId reads back, so the property name must stay the same in both. An empty
// id creates no property.
void KColladaSetObjectNameAndId(KFbxObject* object, const KString& name, const KString& id) {
  if (!object) return;
  object->SetName(name.IsEmpty() ? id.Text() : name.Text());
  if (id.IsEmpty()) return;
  KFbxProperty property = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTKString), "COLLADA_ID", "");
  if (property.IsValid()) property.SetValue(&id, eKFbxString);
}

KString KColladaGetObjectId(const KFbxObject* object) {
  if (!object) return KString();
  const KFbxProperty property = object->FindProperty("COLLADA_ID");
  return property.IsValid() ? property.Get<KString>(eKFbxString) : KString();
}

// Adds a turn about one axis to a post-rotation given as X, Y, Z angles. While the angles of the
// later axes are zero, the turn simply adds up: (10, 20, 0) turned by 90 about axis 1 is (10, 110,
// 0). Turning the same rotation about axis 0 needs the matrix route, because the 20 about Y lies
// in between. For axis 2 no later axis exists, so the sum is exact. The axis must be 0, 1 or 2.
KFbxVector4 KColladaTurnPostRotation(const KFbxVector4& post, int axis, double angle) {
  KFbxVector4 result = post;
  bool exact = true;
  for (int later = axis + 1; later < 3; ++later)
    exact = exact && post[later] == 0.0;
  if (exact) {
    result[axis] += angle;
    return result;
  }
  // Row-vector layout: the kit applies the post-rotation transposed, so the
  // turn in the node's frame multiplies the post-rotation matrix on the right.
  double turnAngles[3] = {0.0, 0.0, 0.0};
  turnAngles[axis] = angle;
  double matrix[4][4], turn[4][4], angles[3];
  KFbxMakeRotationMatrix(matrix, post.mData);
  KFbxMakeRotationMatrix(turn, turnAngles);
  KFbxMatrixMultiply3x3(matrix, matrix, turn);
  KFbxMatrixToEuler(angles, matrix);
  // Only the three angles are replaced; the fourth component keeps what came in with the
  // post-rotation.
  for (int c = 0; c < 3; ++c)
    result[c] = angles[c];
  return result;
}

namespace {
// The node's local transform evaluated afresh (forced, so that it reflects
// pivots just set); the identity outside a scene.
KFbxAffineMat44 DaeFreshLocal(KFbxNode* node) {
  // The node must not be null; both callers test it first. Outside a scene, two evaluations both
  // give the identity, so KColladaTurnKeepingOrigin finds no shift and leaves the offset as it
  // was.
  auto* scene = dynamic_cast<KFbxScene*>(node->GetScene());
  KFbxAnimEvaluator* evaluator = scene ? scene->GetEvaluator() : nullptr;
  return evaluator ? KFbxAffineMat44(evaluator->GetNodeLocalTransform(node, KTime(KTime::kInfinite), 0, false, true))
                   : KFbxAffineMat44();
}
}  // namespace

// Measures what KColladaTurnKeepingOrigin would do to the local transform and leaves the node as
// it was. The turn is really applied, evaluated and taken back, so each setting that function
// changes has to be saved here: post-rotation, rotation offset and the active flag. The result is
// the matrix that, multiplied onto the current transform from the right, gives the turned one.
KFbxAffineMat44 KColladaTurnChange(KFbxNode* node, int axis, double angle) {
  if (!node) return KFbxAffineMat44();
  const KFbxVector4 post = node->GetPivotVector3(0), offset = node->GetPivotVector0(0);
  const bool active = node->GetRotationActive();
  const KFbxAffineMat44 now = DaeFreshLocal(node);
  KColladaTurnKeepingOrigin(node, axis, angle);
  const KFbxAffineMat44 turned = DaeFreshLocal(node);
  node->SetPostRotation(0, post);
  node->SetRotationOffset(0, offset);
  node->SetRotationActive(active);
  // Evaluates once more with the old pivots, so that the evaluator does not go on holding the
  // turned transform.
  DaeFreshLocal(node);
  return now.Inverse() * turned;
}

// Turns the node about an axis through its post-rotation while its local origin stays in place.
// The translation is measured before and after the turn, and the difference goes into the rotation
// offset: an x that moved from 5 to 7 lowers the offset's x by 2.
void KColladaTurnKeepingOrigin(KFbxNode* node, int axis, double angle) {
  if (!node) return;
  const KFbxVector4 before = DaeFreshLocal(node).GetTranslation();
  // Comes before the second measurement, because the kit ignores post-rotation and rotation offset
  // on a node whose rotation is not active.
  node->SetRotationActive(true);
  node->SetPostRotation(0, KColladaTurnPostRotation(node->GetPivotVector3(0), axis, angle));
  const KFbxVector4 after = DaeFreshLocal(node).GetTranslation();
  // The rotation offset is a plain translation of the local transform.
  const KFbxVector4 offset = node->GetPivotVector0(0);
  node->SetRotationOffset(0, KFbxVector4(offset[0] + before[0] - after[0], offset[1] + before[1] - after[1],
                                         offset[2] + before[2] - after[2]));
  DaeFreshLocal(node);
}

void KColladaGetUnitScale(KFbxUnitScale& unit, const xmlNode* unitElement) {
  double meter = 1.0;
  KColladaGetDoubleAttribute(unitElement, "meter", meter);
  unit.scaleFactor = meter * 100.0;
  unit.multiplier = 1.0;
}

// Replaces each %XX by the byte it stands for: in "a%20b" the digits give 2 * 16 + 0 = 32, a
// space. A '+' is kept as it is. One malformed escape makes the whole result empty.
KString KColladaDecodeUrl(const char* text) {
  if (!text) return KString();
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') {
      decoded += *p;
      continue;
    }
    // Tested in this order so that p[2] is not looked at when the text already ends at p[1].
    if (!p[1] || !p[2]) return KString();
    const int high = hex(p[1]), low = hex(p[2]);
    if (high < 0 || low < 0) return KString();
    decoded += char(high * 16 + low);
    p += 2;
  }
  return KString(decoded.c_str(), int(decoded.size()));
}

void KFbxSafeFree(void* block) {
  if (block) KFbxFree(block);
}

// xmlFreeNode does not detach a node, so it is unlinked first; otherwise the parent and siblings
// would keep pointing at freed memory. The caller's pointer is cleared because it is passed by
// reference.
void KColladaFreeElement(xmlNode*& element) {
  if (!element) return;
  xmlUnlinkNode(element);
  xmlFreeNode(element);
  element = nullptr;
}

KString KColladaQuoted(const KString& text) {
  KString quoted("\"");
  quoted += text;
  quoted += "\"";
  return quoted;
}

// For memory that libxml2 allocated, such as the results of xmlGetProp and xmlNodeGetContent.
// Blocks from the kit's allocator go to KFbxSafeFree instead; the two must not be swapped.
void KColladaSafeFree(void* pointer) {
  if (pointer) xmlFree(pointer);
}

// ---- Text content ----------------------------------------------------------------

KColladaElementText::KColladaElementText(const xmlNode* element) {
  if (!element) return;
  // libxml2 returns a new string that joins the text of the element and all its descendants. This
  // object owns it and frees it in the destructor, so pointers into the text must not outlive the
  // object.
  xmlChar* content = xmlNodeGetContent(element);
  mText = reinterpret_cast<char*>(content);
  mCursor = mText;
}

KColladaElementText::~KColladaElementText() { KColladaSafeFree(mText); }

// The token keeps its old value when the element is null or holds nothing but white space.
void KColladaGetContentToken(const xmlNode* element, KString& token) {
  if (!element) return;
  const KColladaElementText text(element);
  if (text.GetText()) KColladaParseToken(text.GetText(), token);
}

void KColladaGetContentDouble3(const xmlNode* element, double* values) {
  if (!element) return;
  const KColladaElementText text(element);
  if (text.GetText()) KColladaParseDouble3(text.GetText(), values);
}

void KColladaGetContentDouble4(const xmlNode* element, double* values) {
  if (!element) return;
  const KColladaElementText text(element);
  if (text.GetText()) KColladaParseDouble4(text.GetText(), values);
}

void KColladaGetContentVector(const xmlNode* element, KFbxVector4& vector) {
  if (!element) return;
  const KColladaElementText text(element);
  if (text.GetText()) KColladaParseVector(text.GetText(), vector);
}

void KColladaGetContentMatrix(const xmlNode* element, KFbxAffineMat44& matrix) {
  if (!element) return;
  const KColladaElementText text(element);
  if (text.GetText()) KColladaParseMatrix(text.GetText(), matrix);
}

bool KColladaGetContentDouble(const xmlNode* element, double& value) {
  if (!element) return false;
  const KColladaElementText text(element);
  return text.GetText() && KColladaParseDouble(text.GetText(), value);
}

// ---- Scanners ----------------------------------------------------------------------

bool KColladaParseDouble(const char* text, double& value, const char** stop) {
  // Reads one number after optional white space, without the C library, so the process locale has
  // no influence. All digits go into one mantissa while the exponent counts the decimal places:
  // "-12.5e1" gives mantissa 125 and exponent -1 + 1 = 0, hence -125.
  if (!text) {
    value = 0.0;
    if (stop) *stop = text;
    return false;
  }
  const char* p = text;
  while (*p && DaeIsSpace(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double mantissa = 0.0;
  int digits = 0, exponent = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    mantissa = mantissa * 10.0 + (*p - '0');
  // Documents written under a comma-decimal locale ("0,010000"): a comma
  // between digits is their decimal point. A list never holds one, its
  // numbers are separated by white space.
  const bool commaPoint = *p == ',' && digits > 0 && p[1] >= '0' && p[1] <= '9';
  if (*p == '.' || commaPoint) {
    ++p;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
      mantissa = mantissa * 10.0 + (*p - '0');
      // The floor keeps an endless fraction from overflowing the counter; such an exponent is far
      // out of range already.
      if (exponent > -100000) --exponent;
    }
  }
  // Reached for words and for the end of the text. Any white space or sign before this point has
  // been passed over, so the stop pointer may have moved although no number was found.
  if (digits == 0) {
    value = 0.0;
    if (stop) *stop = p;
    return false;
  }
  if (negative) mantissa = -mantissa;
  // The letter is consumed even when no digits follow, so "2e" reads as 2.
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negativeExponent = false;
    if (*p == '+' || *p == '-') negativeExponent = *p++ == '-';
    int written = 0;
    // Saturated: any exponent this large is out of range anyway.
    for (; *p >= '0' && *p <= '9'; ++p)
      if (written < 100000) written = written * 10 + (*p - '0');
    exponent += negativeExponent ? -written : written;
  }
  // Set before the range test, so a number that gets rejected is still passed over and a list
  // reader can go on behind it.
  if (stop) *stop = p;
  if (exponent < -1021 || exponent > 1024) {
    value = std::numeric_limits<double>::infinity();
    return false;
  }
  // Dividing by a power of ten is more exact than multiplying by its inverse: 125 / 10 is rounded
  // once, whereas 0.1 already carries an error of its own. Powers up to 10^22 are exact in a
  // double.
  value = exponent < 0 ? mantissa / DaePowerOfTen(-exponent) : mantissa * DaePowerOfTen(exponent);
  return true;
}

// Stops at the first character that is not a digit, so "12.5" gives 12 with the stop pointer at
// ".5". Without digits the value becomes 0 and the result is false.
bool KColladaParseInt(const char* text, int& value, const char** stop) {
  const char* p = text ? text : "";
  while (*p && DaeIsSpace(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulated in unsigned arithmetic: an overlong number wraps instead of
  // overflowing a signed int.
  unsigned accumulated = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    accumulated = accumulated * 10u + unsigned(*p - '0');
  // For null text the scan ran over a local empty string; the caller gets null back rather than a
  // pointer into that string.
  if (stop) *stop = text ? p : text;
  if (digits == 0) {
    value = 0;
    return false;
  }
  // The sign is applied before the conversion, which lets the smallest int through: for
  // "-2147483648" the unsigned value 2147483648 is its own negative and converts to that int.
  value = int(negative ? 0u - accumulated : accumulated);
  return true;
}

// A token is a run of characters without white space. On failure the token is left alone, unlike
// the number scanners, which store 0.
bool KColladaParseToken(const char* text, KString& token, const char** stop) {
  const char* p = text ? text : "";
  while (*p && DaeIsSpace(*p))
    ++p;
  const char* begin = p;
  while (*p && !DaeIsSpace(*p))
    ++p;
  if (stop) *stop = text ? p : text;
  if (p == begin) return false;
  token = KString(begin, int(p - begin));
  return true;
}

namespace {
// Values are stored as they are read. When the text runs out early, the ones before it are set,
// the failing one has been overwritten by the scanner, and those behind it keep their old
// contents.
bool DaeParseDoubles(const char* text, double* values, int n, const char** stop) {
  const char* p = text;
  for (int i = 0; i < n; ++i)
    if (!KColladaParseDouble(p, values[i], &p)) {
      if (stop) *stop = p;
      return false;
    }
  if (stop) *stop = p;
  return true;
}
}  // namespace

bool KColladaParseDouble3(const char* text, double* values, const char** stop) {
  return DaeParseDoubles(text, values, 3, stop);
}

bool KColladaParseDouble4(const char* text, double* values, const char** stop) {
  return DaeParseDoubles(text, values, 4, stop);
}

bool KColladaParseVector(const char* text, KFbxVector4& vector, const char** stop) {
  if (!DaeParseDoubles(text, vector.Buffer(), 3, stop)) return false;
  // The fourth component is set on success only; after a failure it keeps its old value, though
  // earlier components may already have changed.
  vector[3] = 1.0;
  return true;
}

bool KColladaParseMatrix(const char* text, KFbxAffineMat44& matrix, const char** stop) {
  const char* p = text;
  // The indices are swapped on purpose: COLLADA lists rows with the translation in the last
  // column, the kit holds it in the last row. Number 3, the x translation, goes to (3, 0). The
  // failing entry is stored as well before the function returns.
  for (int k = 0; k < 16; ++k) {
    double value = 0.0;
    const bool scanned = KColladaParseDouble(p, value, &p);
    matrix.SetElement(k % 4, k / 4, value);
    if (!scanned) {
      if (stop) *stop = p;
      return false;
    }
  }
  if (stop) *stop = p;
  return true;
}

// Ends at the first thing that is not an integer, so "1 2 x 3" gives 1 and 2. Null text gives an
// empty list.
std::vector<int> KColladaParseInts(const char* text) {
  std::vector<int> values;
  const char* p = text;
  int value = 0;
  while (p && KColladaParseInt(p, value, &p))
    values.push_back(value);
  return values;
}

namespace {
// Whether [begin, end) is a number KColladaParseDouble reads whole: a sign,
// digits with a decimal point (a comma between digits), an exponent.
bool DaeIsWholeNumber(const char* begin, const char* end) {
  // Follows the same grammar as KColladaParseDouble step by step; a change to the accepted forms
  // has to be made in both. Only the form is tested, not the range.
  const char* p = begin;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  int digits = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    ++digits;
  if (p < end && (*p == '.' || (*p == ',' && digits > 0 && p + 1 < end && p[1] >= '0' && p[1] <= '9'))) {
    ++p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      ++digits;
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    while (p < end && *p >= '0' && *p <= '9')
      ++p;
  }
  // Anything left over makes it a word: in "1.2.3" the scan stops at the second point.
  return p == end;
}
}  // namespace

bool KColladaFindNonNumber(const xmlNode* element, KString& word) {
  if (!element) return false;
  // Looks at text and CDATA directly inside the element; text of nested elements is not examined.
  // An element with no words at all has nothing to report and gives false.
  for (const xmlNode* child = element->children; child; child = child->next) {
    if ((child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) || !child->content) continue;
    // The white space of DaeIsSpace, without a call per character.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* p = reinterpret_cast<const char*>(child->content);
    for (;;) {
      while (space(*p))
        ++p;
      if (!*p) break;
      const char* begin = p;
      while (*p && !space(*p))
        ++p;
      if (!DaeIsWholeNumber(begin, p)) {
        // At most 61 bytes of the word are copied, so a long run of text without white space does
        // not end up in the caller's string whole.
        word = KString(begin, int(std::min<ptrdiff_t>(p - begin, 61)));
        return true;
      }
    }
  }
  return false;
}

int KColladaReadValues(const char* text, double* out, int capacity, int offset, int count, int stride, int lead,
                       int perGroup, int groupWidth, double fill) {
  return DaeAccessorWalk<double>(
      text, out, capacity, offset, count, stride, lead, perGroup, groupWidth, fill,
      [](const char* p, double& value, const char** stop) { return KColladaParseDouble(p, value, stop); });
}

int KColladaReadTokens(const char* text, KString* out, int capacity, int offset, int count, int stride, int lead,
                       int perGroup, int groupWidth, const char* fill) {
  const KString filler(fill ? fill : "");
  return DaeAccessorWalk<KString>(
      text, out, capacity, offset, count, stride, lead, perGroup, groupWidth, filler,
      [](const char* p, KString& value, const char** stop) { return KColladaParseToken(p, value, stop); });
}

// ---- Sources ----------------------------------------------------------------------

template <typename T> KColladaSourceReader<T>::KColladaSourceReader(const xmlNode* source)
    : KColladaElementText(nullptr) {
  // Count, stride and offset live on the accessor, the numbers in a sibling array element. Without
  // an accessor the constructor returns before loading text. Attributes that are absent leave the
  // members at their initial values.
  const xmlNode* accessor = KColladaFindChild(KColladaFindChild(source, "technique_common"), "accessor");
  if (!accessor) return;
  KColladaGetIntAttribute(accessor, "count", mCount);
  KColladaGetIntAttribute(accessor, "stride", mStride);
  KColladaGetIntAttribute(accessor, "offset", mOffset);
  const xmlNode* array = nullptr;
  // Chosen at compile time: numbers come from "float_array", strings from "Name_array" or, failing
  // that, from "IDREF_array".
  if constexpr (std::is_same_v<T, double>)
    array = KColladaFindChild(source, "float_array");
  else {
    array = KColladaFindChild(source, "Name_array");
    if (!array) array = KColladaFindChild(source, "IDREF_array");
  }
  if (!array) return;
  // The base class was given no element because the content of the whole source would mix in its
  // other children. The array's text is loaded here instead, and the base destructor frees it.
  mText = reinterpret_cast<char*>(xmlNodeGetContent(array));
  mCursor = mText;
}

// The constructor template is defined in this file, so the types that other files may use have to
// be instantiated here.
template class KColladaSourceReader<double>;
template class KColladaSourceReader<KString>;

namespace {
// Fills the element's direct array from the source and returns its index array, still to be filled
// by the caller. The modes set below fit that use: one index per polygon corner, pointing into the
// direct items.
KFbxLayerElementArray* DaeReadLayerElement(KFbxLayerElement* element, const xmlNode* source, int components,
                                           int width) {
  if (!element || !element->HasArrays()) return nullptr;
  const KColladaSourceReader<double> reader(source);
  element->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  KFbxLayerElementArray& direct = element->GetDirectArray();
  // The bounded count, not the raw attribute, sizes the array, so a document cannot ask for more
  // items than its text could hold.
  const int count = reader.GetBoundedCount();
  direct.SetCount(count);
  if (count > 0) {
    void* buffer = direct.AcquireBuffer(KFbxLayerElementArray::eWriteLock, direct.GetType());
    if (buffer) {
      double* values = static_cast<double*>(buffer);
      const int itemDoubles = direct.GetBufferElementSize() / int(sizeof(double));
      // Items are widened to the element's own width (2 for UVs, 4 otherwise).
      if (itemDoubles == width) {
        // All slots start at zero, then each group of components is padded with 1.0 up to the
        // width. A colour 0.2 0.4 0.6 with 3 components and width 4 is stored as 0.2 0.4 0.6 1.0.
        // Items the text does not reach stay zero.
        const int slots = count * width;
        std::fill(values, values + slots, 0.0);
        reader.Read(values, slots, 0, components, reader.GetStride(), 0, components, width, 1.0);
      }
      // Sits outside the width test so that the write lock is given back even when nothing was
      // copied.
      direct.ReturnBuffer(buffer, direct.GetType());
    }
  }
  return &element->GetIndexArray();
}
}  // namespace

KFbxLayerElementArray* KColladaReadUVElement(KFbxLayerElement* element, const xmlNode* source, int components) {
  return DaeReadLayerElement(element, source, components, 2);
}

KFbxLayerElementArray* KColladaReadColorElement(KFbxLayerElement* element, const xmlNode* source, int components) {
  return DaeReadLayerElement(element, source, components, 4);
}

KFbxLayerElementArray* KColladaReadVectorElement(KFbxLayerElement* element, const xmlNode* source, int components) {
  return DaeReadLayerElement(element, source, components, 4);
}

// Both results keep the caller's values for an unknown or null semantic, so they must be set
// beforehand. "UV" and "TEXCOORD" lead to the same layer type, and colours are taken as 3
// components.
void KColladaGetLayerTypeOfSemantic(int& type, int& components, const char* semantic) {
  if (!semantic) return;
  struct Row {
    const char* semantic;
    int type, components;
  };
  static const Row kRows[] = {{"NORMAL", KFbxLayerElement::eNormal, 3},
                              {"COLOR", KFbxLayerElement::eVertexColor, 3},
                              {"UV", KFbxLayerElement::eUV, 2},
                              {"TEXCOORD", KFbxLayerElement::eUV, 2},
                              {"TEXTANGENT", KFbxLayerElement::eTangent, 3},
                              {"TEXBINORMAL", KFbxLayerElement::eBinormal, 3}};
  for (const Row& row : kRows)
    if (std::strcmp(row.semantic, semantic) == 0) {
      type = row.type;
      components = row.components;
      return;
    }
}

// ---- Element building ---------------------------------------------------------------

void KColladaAppendNumber(std::string& out, double value) {
  // Not-a-number and infinity would be written as words, which KColladaParseDouble cannot read
  // back, so they become 0.
  if (!std::isfinite(value)) value = 0.0;
  // Large enough for any finite double in fixed notation: a sign, up to 309 digits, the point and
  // 6 decimals make 317 characters. std::to_chars does not consult the locale, so the decimal
  // point is a point everywhere. Six decimals also mean that 0.0000004 is written as "0.000000".
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

KString KColladaNumberText(double value) {
  std::string text;
  KColladaAppendNumber(text, value);
  return KString(text.c_str());
}

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag) { return KColladaAddChild(parent, tag, nullptr); }

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, const char* value) {
  if (!parent || !tag) return nullptr;
  // xmlNewTextChild escapes characters such as '&' and '<' in the value, which xmlNewChild would
  // expect to be escaped already. With a null namespace the child takes over its parent's. The
  // tree owns the new node.
  return xmlNewTextChild(parent, nullptr, DaeXml(tag), value ? DaeXml(value) : nullptr);
}

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, const KString& value) {
  return KColladaAddChild(parent, tag, value.Text());
}

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, double value) {
  return KColladaAddChild(parent, tag, KColladaNumberText(value));
}

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, float value) {
  return KColladaAddChild(parent, tag, KColladaNumberText(double(value)));
}

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, int value) {
  // The longest int, "-2147483648", takes 11 characters and the terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return KColladaAddChild(parent, tag, buffer);
}

xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, const KFbxAffineMat44& value) {
  KString text;
  // Writes the entries in the kit's own row order. KColladaMatrixText is the variant that swaps
  // rows and columns.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      if (row || column) text += " ";
      text += KColladaNumberText(value.Get(row, column));
    }
  return KColladaAddChild(parent, tag, text);
}

xmlAttr* KColladaSetAttribute(xmlNode* element, const KString& name, const char* value) {
  // Accepting null lets builders pass on the result of a failed KColladaAddChild without testing
  // it. An attribute that already exists is overwritten by xmlSetProp.
  if (!element || name.IsEmpty()) return nullptr;
  return xmlSetProp(element, DaeXml(name.Text()), DaeXml(value ? value : ""));
}

xmlAttr* KColladaSetAttribute(xmlNode* element, const KString& name, const KString& value) {
  return KColladaSetAttribute(element, name, value.Text());
}

xmlAttr* KColladaSetAttribute(xmlNode* element, const KString& name, int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return KColladaSetAttribute(element, name, buffer);
}

const char* KColladaArrayElementName(const char* type) {
  if (!type) return "array";
  if (!std::strcmp(type, "float")) return "float_array";
  if (!std::strcmp(type, "name")) return "Name_array";
  if (!std::strcmp(type, "int")) return "int_array";
  if (!std::strcmp(type, "bool")) return "bool_array";
  if (!std::strcmp(type, "IDREF")) return "IDREF_array";
  return "array";
}

xmlNode* KColladaAddArray(xmlNode* parent, const char* type, const KString& text, const KString& id, int count) {
  const char* tag = KColladaArrayElementName(type);
  xmlNode* array = KColladaAddChild(parent, tag, text);
  if (!array) return nullptr;
  // The generic tag no longer tells the kind of data, so the type is kept as an attribute.
  if (!std::strcmp(tag, "array")) KColladaSetAttribute(array, "type", type ? type : "");
  KColladaSetAttribute(array, "id", id);
  KColladaSetAttribute(array, "count", count);
  return array;
}

// Adds a single "param" whatever the stride, which suits types that cover a whole item, such as
// "float4x4" with stride 16. A stride of 1 is COLLADA's default and is left out.
xmlNode* KColladaAddAccessor(xmlNode* parent, const KString& sourceUrl, int count, int stride, const char* paramName,
                             const char* paramType) {
  xmlNode* accessor = KColladaAddChild(parent, "accessor");
  if (!accessor) return nullptr;
  KColladaSetAttribute(accessor, "source", sourceUrl);
  KColladaSetAttribute(accessor, "count", count);
  if (stride != 1) KColladaSetAttribute(accessor, "stride", stride);
  xmlNode* param = KColladaAddChild(accessor, "param");
  if (paramName && *paramName) KColladaSetAttribute(param, "name", paramName);
  KColladaSetAttribute(param, "type", paramType);
  return accessor;
}

namespace {
// Adds one named "param" per component and takes the stride from their number. The return value is
// the "technique_common" element, not the accessor.
xmlNode* DaeAddNamedAccessor(xmlNode* parent, const KString& arrayUrl, int count, const char* const* names, int n,
                             const char* type) {
  xmlNode* common = KColladaAddChild(parent, "technique_common");
  xmlNode* accessor = KColladaAddChild(common, "accessor");
  if (!accessor) return common;
  KColladaSetAttribute(accessor, "source", arrayUrl);
  KColladaSetAttribute(accessor, "count", count);
  KColladaSetAttribute(accessor, "stride", n);
  for (int i = 0; i < n; ++i) {
    xmlNode* param = KColladaAddChild(accessor, "param");
    KColladaSetAttribute(param, "name", names[i]);
    KColladaSetAttribute(param, "type", type);
  }
  return common;
}
}  // namespace

xmlNode* KColladaAddXYZAccessor(xmlNode* parent, const KString& arrayUrl, int count) {
  static const char* const kNames[] = {"X", "Y", "Z"};
  return DaeAddNamedAccessor(parent, arrayUrl, count, kNames, 3, "float");
}

xmlNode* KColladaAddSTAccessor(xmlNode* parent, const KString& arrayUrl, int count) {
  static const char* const kNames[] = {"S", "T"};
  return DaeAddNamedAccessor(parent, arrayUrl, count, kNames, 2, "float");
}

// Here -1 means that "offset" or "set" is not written. The source id is passed without '#', which
// is added below.
xmlNode* KColladaAddSharedInput(xmlNode* parent, const char* semantic, const char* sourceId, int offset, int set) {
  xmlNode* input = KColladaAddChild(parent, "input");
  if (!input) return nullptr;
  KColladaSetAttribute(input, "semantic", semantic);
  if (offset != -1) KColladaSetAttribute(input, "offset", offset);
  if (set != -1) KColladaSetAttribute(input, "set", set);
  if (sourceId) KColladaSetAttribute(input, "source", KColladaUrlOf(sourceId));
  return input;
}

// The number sits in a "float" child whose "sid" repeats the holder's tag, so an animation channel
// can address it. The holder is returned, not the number.
xmlNode* KColladaAddFloatValue(xmlNode* parent, const char* name, double value) {
  xmlNode* holder = KColladaAddChild(parent, name);
  xmlNode* number = KColladaAddChild(holder, "float", value);
  KColladaSetAttribute(number, "sid", name);
  return holder;
}

xmlNode* KColladaAddColorValue(xmlNode* parent, const char* name, const KFbxVector4& color) {
  xmlNode* holder = KColladaAddChild(parent, name);
  KString text = KColladaNumberText(color[0]);
  // Alpha is written as 1.0; the colour's fourth component is not used.
  for (double value : {color[1], color[2], 1.0}) {
    text += "  ";
    text += KColladaNumberText(value);
  }
  xmlNode* element = KColladaAddChild(holder, "color", text);
  KColladaSetAttribute(element, "sid", name);
  return holder;
}

void KColladaMatrixText(KString& out, const KFbxAffineMat44& matrix) {
  out = "";
  // The outer loop runs over columns, so the matrix is written transposed, the order
  // KColladaParseMatrix reads. The x translation at (3, 0) becomes the fourth number.
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      out += KColladaNumberText(matrix.Get(row, column));
      out += (column == 3 && row == 3) ? "\n" : " ";
    }
}

KString KColladaUrlOf(const KString& id) {
  KString url("#");
  url += id;
  return url;
}

xmlNode* KColladaAddDoubleArray(xmlNode* parent, const KString& id, const double* values, int count) {
  KString text("\n");
  for (int i = 0; i < count && values; ++i) {
    // A line break after every 16 numbers puts one 4x4 matrix on each line when DaeAddMatrixSource
    // calls this.
    if (i > 0) text += (i % 16 == 0) ? "\n" : " ";
    text += KColladaNumberText(values[i]);
  }
  return KColladaAddArray(parent, "float", text, id, values ? count : 0);
}

xmlNode* KColladaAddNameArray(xmlNode* parent, const KString& id, const KString* names, int count) {
  KString text;
  int total = 0;
  for (int i = 0; i < count && names; ++i) {
    total += names[i].GetLen();
    // The sum covers the names' own lengths, without separators, and restarts at zero when a line
    // is broken. With names of 30 characters the third would reach 90, so it opens a new line.
    // Names must not contain white space, since KColladaParseToken would split them.
    if (total > 70) {
      text += "\n";
      total = 0;
    } else {
      text += " ";
    }
    text += names[i];
  }
  return KColladaAddArray(parent, "name", text, id, names ? count : 0);
}

xmlNode* KColladaAddVector3Array(xmlNode* parent, const KString& id, const KFbxVector4* items, int count) {
  KString text("\n");
  for (int i = 0; i < count && items; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (c) text += " ";
      text += KColladaNumberText(items[i][c]);
    }
    text += "\n";
  }
  // The array's count is in numbers, the accessor's in items: 4 vectors give 12 here and 4 in
  // KColladaAddXYZAccessor. The fourth component of each vector is not written.
  return KColladaAddArray(parent, "float", text, id, items ? 3 * count : 0);
}

xmlNode* KColladaAddVector2Array(xmlNode* parent, const KString& id, const KFbxVector2* items, int count) {
  KString text("\n");
  for (int i = 0; i < count && items; ++i) {
    text += KColladaNumberText(items[i][0]);
    text += " ";
    text += KColladaNumberText(items[i][1]);
    text += "\n";
  }
  return KColladaAddArray(parent, "float", text, id, items ? 2 * count : 0);
}

xmlNode* KColladaAddColorArray(xmlNode* parent, const KString& id, const KFbxVector4* items, int count) {
  KString text("\n");
  for (int i = 0; i < count && items; ++i) {
    for (int c = 0; c < 4; ++c) {
      if (c) text += " ";
      text += KColladaNumberText(items[i][c]);
    }
    text += "\n";
  }
  return KColladaAddArray(parent, "float", text, id, items ? 4 * count : 0);
}

namespace {
// Single place where the array's id is formed. The array gets this id and the accessor refers to
// it, so every source builder has to go through here for the link to hold.
KString DaeArrayId(const KString& id) {
  KString arrayId = id;
  arrayId += "-array";
  return arrayId;
}

xmlNode* DaeAddSourceElement(xmlNode* parent, const KString& id) {
  xmlNode* source = KColladaAddChild(parent, "source");
  if (source && !id.IsEmpty()) KColladaSetAttribute(source, "id", id);
  return source;
}
}  // namespace

xmlNode* KColladaAddVector3Source(xmlNode* parent, const KString& id, const KFbxVector4* items, int count) {
  xmlNode* source = DaeAddSourceElement(parent, id);
  if (!source) return nullptr;
  KColladaAddVector3Array(source, DaeArrayId(id), items, count);
  KColladaAddXYZAccessor(source, KColladaUrlOf(DaeArrayId(id)), count);
  return source;
}

xmlNode* KColladaAddVector2Source(xmlNode* parent, const KString& id, const KFbxVector2* items, int count) {
  xmlNode* source = DaeAddSourceElement(parent, id);
  if (!source) return nullptr;
  KColladaAddVector2Array(source, DaeArrayId(id), items, count);
  KColladaAddSTAccessor(source, KColladaUrlOf(DaeArrayId(id)), count);
  return source;
}

namespace {
// Shared by the number, name and IDREF sources; the functor turns one value into text. For 3 items
// of stride 2 the array's count is 6, the accessor's 3, and two "param" elements follow. They get
// a type but no name; KColladaAnimationSampler::Write names the first one afterwards. Null values
// give no source at all.
template <typename T, typename Text> xmlNode* DaeAddFlatSource(xmlNode* parent, const KString& id, const T* values,
                                                               int count, int stride, const char* arrayTag,
                                                               const char* paramType, Text text) {
  if (!parent || !values) return nullptr;
  if (stride <= 0) stride = 1;
  xmlNode* source = KColladaAddChild(parent, "source");
  KColladaSetAttribute(source, "id", id);
  KString joined;
  // The product is formed in 64 bits, so the loop bound does not overflow for a large count times
  // stride.
  const long long total = (long long)count * stride;
  for (long long i = 0; i < total; ++i) {
    if (i) joined += " ";
    joined += text(values[i]);
  }
  xmlNode* array = KColladaAddChild(source, arrayTag, joined);
  KColladaSetAttribute(array, "id", DaeArrayId(id));
  KColladaSetAttribute(array, "count", int(total));
  xmlNode* accessor = KColladaAddChild(KColladaAddChild(source, "technique_common"), "accessor");
  KColladaSetAttribute(accessor, "source", KColladaUrlOf(DaeArrayId(id)));
  KColladaSetAttribute(accessor, "count", count);
  KColladaSetAttribute(accessor, "stride", stride);
  for (int i = 0; i < stride; ++i)
    KColladaSetAttribute(KColladaAddChild(accessor, "param"), "type", paramType);
  return source;
}
}  // namespace

xmlNode* KColladaAddDoubleSource(xmlNode* parent, const KString& id, const double* values, int count, int stride) {
  return DaeAddFlatSource(parent, id, values, count, stride, "float_array", "float",
                          [](double value) { return KColladaNumberText(value); });
}

xmlNode* KColladaAddStringSource(xmlNode* parent, const KString& id, const KString* values, int count, int stride) {
  return DaeAddFlatSource(parent, id, values, count, stride, "Name_array", "name",
                          [](const KString& value) { return value; });
}

xmlNode* KColladaAddIdrefSource(xmlNode* parent, const KString& id, const KString* ids, int count, int stride) {
  return DaeAddFlatSource(parent, id, ids, count, stride, "IDREF_array", "IDREF",
                          [](const KString& value) { return value; });
}

xmlNode* KColladaAddColorSource(xmlNode* parent, const KString& id, const KFbxVector4* items, int count) {
  static const char* const kNames[] = {"R", "G", "B", "A"};
  xmlNode* source = DaeAddSourceElement(parent, id);
  if (!source) return nullptr;
  KColladaAddColorArray(source, DaeArrayId(id), items, count);
  DaeAddNamedAccessor(source, KColladaUrlOf(DaeArrayId(id)), count, kNames, 4, "double");
  return source;
}

namespace {
// "technique_common", or the writer's own profile.
xmlNode* DaeAddTechnique(xmlNode* source, bool common) {
  // KColladaSourceReader looks for the accessor under "technique_common" only, so a source written
  // with the other choice is not read back through it.
  if (common) return KColladaAddChild(source, "technique_common");
  xmlNode* technique = KColladaAddChild(source, "technique");
  KColladaSetAttribute(technique, "profile", "ELMIRA");
  return technique;
}
}  // namespace

xmlNode* KColladaAddFloatSource(xmlNode* parent, const KString& id, const KString* names, int nameCount,
                                const double* values, int valueCount, bool common) {
  xmlNode* source = DaeAddSourceElement(parent, id);
  if (!source) return nullptr;
  if (!names) nameCount = 0;
  KColladaAddDoubleArray(source, DaeArrayId(id), values, valueCount);
  // One name per component sets the stride, and without names it is 1. For 12 values and 3 names
  // the accessor's count is 12 / 3 = 4. The division drops an incomplete last item, although its
  // numbers are still in the array.
  const int stride = std::max(1, nameCount);
  xmlNode* accessor = KColladaAddChild(DaeAddTechnique(source, common), "accessor");
  KColladaSetAttribute(accessor, "source", KColladaUrlOf(DaeArrayId(id)));
  KColladaSetAttribute(accessor, "count", values ? valueCount / stride : 0);
  if (stride != 1) KColladaSetAttribute(accessor, "stride", stride);
  for (int i = 0; i < stride; ++i) {
    xmlNode* param = KColladaAddChild(accessor, "param");
    if (nameCount > 0) KColladaSetAttribute(param, "name", names[i]);
    KColladaSetAttribute(param, "type", "float");
  }
  return source;
}

xmlNode* KColladaAddNameSource(xmlNode* parent, const KString& id, const KString* names, int count,
                               const char* paramType, bool common) {
  xmlNode* source = DaeAddSourceElement(parent, id);
  if (!source) return nullptr;
  KColladaAddNameArray(source, DaeArrayId(id), names, count);
  KColladaAddAccessor(DaeAddTechnique(source, common), KColladaUrlOf(DaeArrayId(id)), names ? count : 0, 1, nullptr,
                      paramType);
  return source;
}

namespace {
// get(k, row, column): entry (row, column) of matrix k in COLLADA order.
template <typename Get> xmlNode* DaeAddMatrixSource(xmlNode* parent, const KString& id, int count, Get get) {
  // Collects the entries through the callback, so both matrix classes share one layout and each
  // caller decides whether to swap indices. A negative count gives a source with no matrices.
  xmlNode* source = DaeAddSourceElement(parent, id);
  if (!source) return nullptr;
  std::vector<double> values;
  values.reserve(size_t(std::max(0, count)) * 16);
  for (int k = 0; k < count; ++k)
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        values.push_back(get(k, row, column));
  KColladaAddDoubleArray(source, DaeArrayId(id), values.data(), int(values.size()));
  KColladaAddAccessor(KColladaAddChild(source, "technique_common"), KColladaUrlOf(DaeArrayId(id)), std::max(0, count),
                      16, nullptr, "float4x4");
  return source;
}
}  // namespace

xmlNode* KColladaAddAffineMatrixSource(xmlNode* parent, const KString& id, const KFbxAffineMat44* matrices, int count) {
  if (!matrices) count = 0;
  // Row and column are swapped, because this class holds the translation in the last row and
  // COLLADA wants it in the last column. KColladaParseMatrix does the opposite on reading.
  return DaeAddMatrixSource(parent, id, count,
                            [&](int k, int row, int column) { return matrices[k].Get(column, row); });
}

xmlNode* KColladaAddMatrixSource(xmlNode* parent, const KString& id, const KFbxMat44* matrices, int count) {
  if (!matrices) count = 0;
  // No swap here: the entries are written as they stand, so these matrices must already be in
  // COLLADA's order.
  return DaeAddMatrixSource(parent, id, count,
                            [&](int k, int row, int column) { return matrices[k].Get(row, column); });
}

// When the memory cannot be had, the result is an empty pointer instead of an exception, so
// callers must test it. A negative count is treated as zero.
std::unique_ptr<KString[]> KColladaNewStringArray(int count) {
  return std::unique_ptr<KString[]>(new (std::nothrow) KString[size_t(std::max(0, count))]);
}

// Any missing level, including a null source, ends in null, since KColladaFindChild passes null
// through.
xmlNode* KColladaFirstParam(const xmlNode* source) {
  return KColladaFindChild(KColladaFindChild(KColladaFindChild(source, "technique_common"), "accessor"), "param");
}
