#pragma once
// The COLLADA document layer: the shared helpers of the COLLADA reader and
// writer over a libxml2 element tree. Element lookups and attribute reads,
// locale-independent number scanners, "source" elements read through their
// "accessor" into buffers and layer elements, and the element builders of the
// writer (typed children and attributes, value arrays, complete "source"
// elements with the writer's id conventions).
//
// Every function accepts a null element and then answers null, false or an
// empty result. Text copied out of libxml2 is released with libxml2's own free
// as soon as it has been converted. Nothing here keeps global state.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KString.h"

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class KFbxNode;
class KFbxObject;
class KFbxLayerElement;
class KFbxLayerElementArray;

using KColladaElement = xmlNode;
using KColladaElements = std::vector<xmlNode*>;

// ---- Element lookup and attributes -------------------------------------------
// First element child named tag after previous (from the first child when null).
xmlNode* KColladaFindChild(const xmlNode* parent, const char* tag, const xmlNode* previous = nullptr);
// First element child whose attribute equals value; a child without the
// attribute is compared through defaultValue instead.
xmlNode* KColladaFindChildByAttribute(const xmlNode* parent, const char* attribute, const char* value,
                                      const char* defaultValue = "");
// First "technique" child whose "profile" is profile.
xmlNode* KColladaFindTechnique(const xmlNode* element, const char* profile);
// The attribute's value; empty when the element, the name or the attribute is missing.
KString KColladaGetAttribute(const xmlNode* element, const char* name);
// True when the attribute exists and equals text exactly.
bool KColladaAttributeEquals(const xmlNode* element, const char* name, const char* text);
// False when the element, name or attribute is missing; else the scanned value and true.
bool KColladaGetDoubleAttribute(const xmlNode* element, const char* name, double& value);
bool KColladaGetIntAttribute(const xmlNode* element, const char* name, int& value);
// The tag name; name untouched for a null element.
void KColladaGetElementName(const xmlNode* element, KString& name);
bool KColladaIsElement(const xmlNode* element, const char* tag);
// The "url" ("source") attribute after its first '#'; empty without one.
KString KColladaGetUrlId(const xmlNode* element);
KString KColladaGetSourceId(const xmlNode* element);
// The "target" attribute after its first '#', or all of it without one.
KString KColladaGetTargetPath(const xmlNode* element);
void KColladaCollectChildren(const xmlNode* parent, const char* tag, KColladaElements& out);
// Every node named tag below node, depth first (each child, then its own children).
void KColladaCollectDescendants(const xmlNode* node, const char* tag, KColladaElements& out);
void KColladaCollectChildrenNamedIn(const xmlNode* parent, const std::map<KString, int>& tags, KColladaElements& out);
// The source of the child input of that semantic, looked up by id; null when either is missing.
xmlNode* KColladaFindInputSource(const xmlNode* element, const char* semantic,
                                 const std::map<KString, xmlNode*>& sources);
// Object name = name (or id when the name is empty); a non-empty id goes to
// the object's "COLLADA_ID" string property.
void KColladaSetObjectNameAndId(KFbxObject* object, const KString& name, const KString& id);
// The "COLLADA_ID" of an object; empty when it has none.
KString KColladaGetObjectId(const KFbxObject* object);
// A node post-rotation (Euler XYZ degrees) followed by a turn of angle degrees
// about axis (0 X, 1 Y, 2 Z) in the node's own frame: the COLLADA aim of a
// camera (Y) or of a directional or spot light (X), +90 on writing and -90 on
// reading. The angle is added to that component when this is exact (no
// rotation about a later axis); otherwise the matrices are composed.
KFbxVector4 KColladaTurnPostRotation(const KFbxVector4& post, int axis, double angle);
// What the turn of KColladaTurnKeepingOrigin does in the node's children's
// frame: the node's local transform now, inverted, times the one after the
// turn. The node is left as it was. A node outside a scene answers the
// identity.
KFbxAffineMat44 KColladaTurnChange(KFbxNode* node, int axis, double angle);
// Turns the node's post-rotation (KColladaTurnPostRotation, rotation made
// active) and moves its rotation offset so that its origin stays where it was:
// a camera or light keeps its place when a rotation pivot or a scaling pivot
// or offset would carry it around.
void KColladaTurnKeepingOrigin(KFbxNode* node, int axis, double angle);
// Scale factor = "meter" (1 without element or attribute) x 100, multiplier 1.
void KColladaGetUnitScale(KFbxUnitScale& unit, const xmlNode* unitElement);
// '%' escapes decoded; a malformed escape gives an empty text.
KString KColladaDecodeUrl(const char* text);
// Frees the held element with its subtree and clears the holder.
void KColladaFreeElement(xmlNode*& element);
// Frees a block of the kit's allocator (KFbxFree) when it is not null.
void KFbxSafeFree(void* block);
// text between two double-quote characters (as messages quote values).
KString KColladaQuoted(const KString& text);
// Frees a libxml2 string when it is not null.
void KColladaSafeFree(void* pointer);

// ---- Text content ----------------------------------------------------------------
// An owned copy of an element's text content with a read cursor.
class KColladaElementText {
public:
  explicit KColladaElementText(const xmlNode* element);
  virtual ~KColladaElementText();
  KColladaElementText(const KColladaElementText&) = delete;
  KColladaElementText& operator=(const KColladaElementText&) = delete;
  const char* GetText() const { return mText; }
  const char*& Cursor() { return mCursor; }

protected:
  char* mText = nullptr;
  const char* mCursor = nullptr;
};

void KColladaGetContentToken(const xmlNode* element, KString& token);
void KColladaGetContentDouble3(const xmlNode* element, double* values);
void KColladaGetContentDouble4(const xmlNode* element, double* values);
void KColladaGetContentVector(const xmlNode* element, KFbxVector4& vector);
void KColladaGetContentMatrix(const xmlNode* element, KFbxAffineMat44& matrix);
// The content's first number (value untouched without an element); false without one.
bool KColladaGetContentDouble(const xmlNode* element, double& value);

// ---- Scanners (stop: where scanning stopped, optional) ----------------------------
bool KColladaParseDouble(const char* text, double& value, const char** stop = nullptr);
bool KColladaParseInt(const char* text, int& value, const char** stop = nullptr);
bool KColladaParseToken(const char* text, KString& token, const char** stop = nullptr);
bool KColladaParseDouble3(const char* text, double* values, const char** stop = nullptr);
bool KColladaParseDouble4(const char* text, double* values, const char** stop = nullptr);
bool KColladaParseVector(const char* text, KFbxVector4& vector, const char** stop = nullptr);
bool KColladaParseMatrix(const char* text, KFbxAffineMat44& matrix, const char** stop = nullptr);
// Every integer of a text (stops at the first character that starts none).
std::vector<int> KColladaParseInts(const char* text);
// The first white-space delimited word of an element's text that is not one
// whole number as KColladaParseDouble reads it (at most 61 bytes of it);
// false when every word is a number.
bool KColladaFindNonNumber(const xmlNode* element, KString& word);

// Accessor walk: each row of stride numbers contributes its components
// offset .. offset+count-1; each group of perGroup taken numbers is widened to
// groupWidth slots with lead copies of fill before and the rest after. Writes
// at most capacity items and stops at a character where the scan cannot
// advance. Returns the number of values stored (fill not counted).
int KColladaReadValues(const char* text, double* out, int capacity, int offset, int count, int stride, int lead,
                       int perGroup, int groupWidth, double fill);
int KColladaReadTokens(const char* text, KString* out, int capacity, int offset, int count, int stride, int lead,
                       int perGroup, int groupWidth, const char* fill);

// ---- Sources ----------------------------------------------------------------------
// The value array text of one "source" element and its accessor's count,
// stride and offset. double reads "float_array"; KString reads "Name_array",
// else "IDREF_array". Without "technique_common"/"accessor" the reader is empty.
template <typename T> class KColladaSourceReader : public KColladaElementText {
public:
  explicit KColladaSourceReader(const xmlNode* source);
  int GetCount() const { return mCount; }
  int GetStride() const { return mStride; }
  int GetOffset() const { return mOffset; }
  // The count cut to the rows the array text can hold (each value takes at
  // least one character and a separator): what a buffer may be sized from.
  int GetBoundedCount() const {
    if (mCount <= 0 || !mText) return 0;
    const long long stride = mStride > 0 ? mStride : 1;
    const long long room = (long long)(std::char_traits<char>::length(mText) / 2 + 1) / stride + 1;
    return int(mCount < room ? mCount : room);
  }
  // Runs the accessor walk from the start of the array text into out (capacity
  // items); 0 for a null buffer.
  int Read(T* out, int capacity, int offset, int count, int stride, int lead, int perGroup, int groupWidth,
           const T& fill) const {
    if constexpr (std::is_same_v<T, double>)
      return KColladaReadValues(mText, out, capacity, offset, count, stride, lead, perGroup, groupWidth, fill);
    else
      return KColladaReadTokens(mText, out, capacity, offset, count, stride, lead, perGroup, groupWidth, fill.Text());
  }

private:
  int mCount = 0, mStride = 1, mOffset = 0;
};

// Fill a layer element ("ByPolygonVertex", "IndexToDirect") from a source,
// components values per item (UV: 2 doubles, colour and vector: 4 with 1.0
// after the read components). Return the element's index array.
KFbxLayerElementArray* KColladaReadUVElement(KFbxLayerElement* element, const xmlNode* source, int components);
KFbxLayerElementArray* KColladaReadColorElement(KFbxLayerElement* element, const xmlNode* source, int components);
KFbxLayerElementArray* KColladaReadVectorElement(KFbxLayerElement* element, const xmlNode* source, int components);
// (layer element type, components) of an input semantic; untouched for others.
void KColladaGetLayerTypeOfSemantic(int& type, int& components, const char* semantic);

// ---- Element building ---------------------------------------------------------------
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag);
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, const KString& value);
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, const char* value);
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, double value);
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, float value);
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, int value);
xmlNode* KColladaAddChild(xmlNode* parent, const char* tag, const KFbxAffineMat44& value);
xmlAttr* KColladaSetAttribute(xmlNode* element, const KString& name, const char* value);
xmlAttr* KColladaSetAttribute(xmlNode* element, const KString& name, const KString& value);
xmlAttr* KColladaSetAttribute(xmlNode* element, const KString& name, int value);
// "float" -> "float_array", "name" -> "Name_array", "int", "bool", "IDREF" alike; others "array".
const char* KColladaArrayElementName(const char* type);
xmlNode* KColladaAddArray(xmlNode* parent, const char* type, const KString& text, const KString& id, int count);
xmlNode* KColladaAddAccessor(xmlNode* parent, const KString& sourceUrl, int count, int stride, const char* paramName,
                             const char* paramType);
xmlNode* KColladaAddXYZAccessor(xmlNode* parent, const KString& arrayUrl, int count);
xmlNode* KColladaAddSTAccessor(xmlNode* parent, const KString& arrayUrl, int count);
xmlNode* KColladaAddSharedInput(xmlNode* parent, const char* semantic, const char* sourceId, int offset, int set);
xmlNode* KColladaAddFloatValue(xmlNode* parent, const char* name, double value);
xmlNode* KColladaAddColorValue(xmlNode* parent, const char* name, const KFbxVector4& color);
void KColladaMatrixText(KString& out, const KFbxAffineMat44& matrix);
KString KColladaUrlOf(const KString& id);
// "%f" text of a number in the C locale; infinities and NaN are written as 0.
KString KColladaNumberText(double value);
void KColladaAppendNumber(std::string& out, double value);

// Array texts (each starts with a line break) and their array elements.
xmlNode* KColladaAddDoubleArray(xmlNode* parent, const KString& id, const double* values, int count);
xmlNode* KColladaAddNameArray(xmlNode* parent, const KString& id, const KString* names, int count);
xmlNode* KColladaAddVector3Array(xmlNode* parent, const KString& id, const KFbxVector4* items, int count);
xmlNode* KColladaAddVector2Array(xmlNode* parent, const KString& id, const KFbxVector2* items, int count);
// Four values an item, one item a line.
xmlNode* KColladaAddColorArray(xmlNode* parent, const KString& id, const KFbxVector4* items, int count);
// Complete "source" elements; the array id is id + "-array".
xmlNode* KColladaAddVector3Source(xmlNode* parent, const KString& id, const KFbxVector4* items, int count);
xmlNode* KColladaAddVector2Source(xmlNode* parent, const KString& id, const KFbxVector2* items, int count);
xmlNode* KColladaAddDoubleSource(xmlNode* parent, const KString& id, const double* values, int count, int stride);
// RGBA items: accessor stride 4, params "R", "G", "B", "A" of type "double".
xmlNode* KColladaAddColorSource(xmlNode* parent, const KString& id, const KFbxVector4* items, int count);
// The values in rows of as many as there are names, one "float" param per
// name (no names: one unnamed param, stride 1); under "technique_common"
// when common, else under the writer's own "technique" profile.
xmlNode* KColladaAddFloatSource(xmlNode* parent, const KString& id, const KString* names, int nameCount,
                                const double* values, int valueCount, bool common);
// Names, one unnamed param of the given type, with the technique choice above.
xmlNode* KColladaAddNameSource(xmlNode* parent, const KString& id, const KString* names, int count,
                               const char* paramType, bool common);
// 4x4 matrices, one "float4x4" param: kit matrices transposed into COLLADA
// order, or plain matrices whose rows are copied as stored (already in it).
xmlNode* KColladaAddAffineMatrixSource(xmlNode* parent, const KString& id, const KFbxAffineMat44* matrices, int count);
xmlNode* KColladaAddMatrixSource(xmlNode* parent, const KString& id, const KFbxMat44* matrices, int count);
// count empty texts; null when memory runs out.
std::unique_ptr<KString[]> KColladaNewStringArray(int count);
// The first "param" of a source's "technique_common" accessor; null without one.
xmlNode* KColladaFirstParam(const xmlNode* source);
// Names ("Name_array", params of type "name").
xmlNode* KColladaAddStringSource(xmlNode* parent, const KString& id, const KString* values, int count, int stride);
// References to element ids ("IDREF_array", params of type "IDREF"), as a
// morph's MORPH_TARGET source must be for other programs to find its targets.
xmlNode* KColladaAddIdrefSource(xmlNode* parent, const KString& id, const KString* ids, int count, int stride);
