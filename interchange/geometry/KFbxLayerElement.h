#pragma once
// Layer elements: one kind of per-geometry data (normals, UVs, colours,
// materials, textures, smoothing ...) with its values (the direct array), an
// optional index array into them, a mapping mode (what each value belongs to)
// and a reference mode (how values are addressed). Elements are created for a
// geometry (their owner, a KFbxLayerContainer) which registers them and
// destroys them with itself; layers only point at them.
//
// Content stream (WriteContent / ReadContent), little-endian: direct count
// (int32), the raw values, index count (int32), the indices (int32 each),
// mapping mode, reference mode, name length (int32) and the name bytes.
// Object references are process-local: they are written as zero and read back
// as null.

#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/strings/KString.h"
#include "interchange/geometry/KFbxLayerElementArray.h"

#include <cstddef>
#include <cstdint>

class KFbxLayerContainer;
class KFbxStream;

class KFbxLayerElement {
public:
  enum EMappingMode { eNone = 0, eByControlPoint = 1, eByPolygonVertex = 2, eByPolygon = 3, eByEdge = 4, eAllSame = 5 };
  enum EReferenceMode { eDirect = 0, eIndex = 1, eIndexToDirect = 2 };
  // Layer element types; 14 to 30 are the texture channels.
  enum ELayerElementType {
    eUnknown = 0,
    eNormal = 1,
    eBinormal = 2,
    eTangent = 3,
    eMaterial = 4,
    ePolygonGroup = 5,
    eUV = 6,
    eVertexColor = 7,
    eSmoothing = 8,
    eVertexCrease = 9,
    eEdgeCrease = 10,
    eHole = 11,
    eUserData = 12,
    eVisibility = 13,
    eDiffuseTextures = 14,
    eVectorDisplacementTextures = 30,
    eTypeCount = 31
  };
  static constexpr int kFirstChannel = 14;
  static constexpr int kLastChannel = 30;

  // Words the readers and writers use for the two modes ("" outside the range).
  static const char* MappingModeWord(int mode);
  static const char* ReferenceModeWord(int mode);

  // Empties both arrays; true when at least one Clear succeeded.
  virtual bool Clear();
  // Destroys the arrays; does not leave the owner's registry (see Destroy).
  virtual ~KFbxLayerElement();
  // Leaves the previous owner's registry and joins the new one's.
  virtual void SetOwner(KFbxLayerContainer* owner);
  virtual size_t MemoryFootprint();
  virtual bool WriteContent(KFbxStream& stream);
  virtual bool ReadContent(KFbxStream& stream);
  // Direct array of the data type's base type, index array of "Integer".
  virtual bool AllocateArrays();

  // Leaves the owner's registry, destructs and frees the element.
  void Destroy();

  int GetMappingMode() const { return mMappingMode; }
  void SetMappingMode(int mode) { mMappingMode = mode; }
  int GetReferenceMode() const { return mReferenceMode; }
  void SetReferenceMode(int mode) { mReferenceMode = mode; }
  const char* GetName() const { return mName.Text(); }
  void SetName(const char* name) { mName = name ? name : ""; }
  const KFbxDataType& GetDataType() const { return *mDataType; }
  void SetDataType(const KFbxDataType& type) { mDataType = &type; }
  KFbxLayerContainer* GetOwner() const { return mOwner; }
  KFbxLayerElementArray& GetDirectArray() const { return *mDirect; }
  KFbxLayerElementArray& GetIndexArray() const { return *mIndex; }
  bool HasArrays() const { return mDirect && mIndex; }

  // Direct array when the source's reference mode is 0 or 2, index array when
  // 1 or 2, then both modes; name and owner stay.
  void Assign(KFbxLayerElement& other);

protected:
  KFbxLayerElement();
  KFbxLayerElement(const KFbxLayerElement&) = delete;
  KFbxLayerElement& operator=(const KFbxLayerElement&) = delete;

  int32_t mMappingMode = eNone;
  int32_t mReferenceMode = eDirect;
  KString mName;
  const KFbxDataType* mDataType;
  KFbxLayerContainer* mOwner = nullptr;
  KFbxLayerElementArray* mDirect = nullptr;
  KFbxLayerElementArray* mIndex = nullptr;
};

#define KFBX_LAYER_ELEMENT_CLASS(Class)                                \
  class Class : public KFbxLayerElement {                              \
  public:                                                              \
    static Class* Create(KFbxLayerContainer* owner, const char* name); \
  }

KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementNormal);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementBinormal);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementTangent);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementPolygonGroup);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementUV);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementVertexColor);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementSmoothing);
// Serves both vertex crease and edge crease.
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementCrease);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementHole);
KFBX_LAYER_ELEMENT_CLASS(KFbxLayerElementVisibility);
#undef KFBX_LAYER_ELEMENT_CLASS

// Materials: the direct array mirrors the materials of the owner's first node.
class KFbxLayerElementMaterial : public KFbxLayerElement {
public:
  static KFbxLayerElementMaterial* Create(KFbxLayerContainer* owner, const char* name);
  void SetOwner(KFbxLayerContainer* owner) override { SetOwner(owner, 0); }
  // Binds the direct array to the owner's node 0 (the instance is not used:
  // the array always follows the first node the owner is attached to).
  virtual void SetOwner(KFbxLayerContainer* owner, int instance);
  virtual void SetInstance(int instance) { SetOwner(mOwner, instance); }
  // Joins the owner's registry without binding the direct array to a node.
  void SetRegistryOwner(KFbxLayerContainer* owner) { KFbxLayerElement::SetOwner(owner); }
  bool AllocateArrays() override;
};

class KFbxLayerElementTexture : public KFbxLayerElement {
public:
  static KFbxLayerElementTexture* Create(KFbxLayerContainer* owner, const char* name);
  KFbxLayerElementTexture() { mReferenceMode = eIndexToDirect; }
  size_t MemoryFootprint() override { return KFbxLayerElement::MemoryFootprint() + 12; }
  int GetBlendMode() const { return mBlendMode; }
  void SetBlendMode(int mode) { mBlendMode = mode; }
  double GetAlpha() const { return mAlpha; }
  void SetAlpha(double alpha) { mAlpha = alpha; }

private:
  int32_t mBlendMode = 0;
  double mAlpha = 1.0;
};

// Creates an element of the concrete class T for owner with the data type of
// a built-in row (the creators above use it); null when allocation fails.
template <typename T> T* KFbxCreateLayerElement(KFbxLayerContainer* owner, const char* name, int dataTypeRow);

// Re-expresses an element's index array for another mapping mode: the only
// conversion is by polygon (3) to by polygon vertex (2) on a mesh's element.
// 0 for a null element or index array (or an owner that is not a mesh), -1
// for direct reference or an unsupported pair, 1 when done or nothing to do.
int RemapIndexArray(KFbxLayerElement* element, int mapping, KFbxLayerElementArray* indexArray);
