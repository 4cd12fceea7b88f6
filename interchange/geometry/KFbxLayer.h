#pragma once
// KFbxLayer: one numbered layer of a geometry. It holds at most one layer
// element of each type 1-13 and, per texture channel 14-30, one texture element
// and one UV element. Slot 6 (the layer's UV) mirrors channel 14's UV element.
// A layer only points at its elements; the geometry (the layer's owner)
// registers and destroys them.
//
// Content stream: one record per type 1 to 30 (two per channel, the texture
// element's first): type (int32), present (uint8), then the element's content.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/geometry/KFbxLayerElement.h"

#include <cstddef>

class KFbxLayerContainer;
class KFbxStream;

class KFbxLayer {
public:
  explicit KFbxLayer(KFbxLayerContainer* owner) : mOwner(owner) {}
  // Destroys no element.
  virtual ~KFbxLayer() = default;
  KFbxLayer(const KFbxLayer&) = delete;
  KFbxLayer& operator=(const KFbxLayer&) = delete;
  // Each element counted once.
  virtual size_t MemoryFootprint();

  // Names of the element types 1-13 ("" outside), of a channel's texture and
  // UV elements and of the channel (14-30), and the channel's data type.
  static const char* ElementTypeName(int type);
  static const char* TextureElementName(int channel);
  static const char* UVElementName(int channel);
  static const char* ChannelName(int channel);
  static const KFbxDataType& ChannelDataType(int channel);
  static bool IsChannel(int type) {
    return type >= KFbxLayerElement::kFirstChannel && type <= KFbxLayerElement::kLastChannel;
  }

  KFbxLayerContainer* GetOwner() const { return mOwner; }

  KFbxLayerElementNormal* GetNormals() const { return static_cast<KFbxLayerElementNormal*>(mSlots[1]); }
  void SetNormals(KFbxLayerElementNormal* element) { mSlots[1] = element; }
  KFbxLayerElementBinormal* GetBinormals() const { return static_cast<KFbxLayerElementBinormal*>(mSlots[2]); }
  void SetBinormals(KFbxLayerElementBinormal* element) { mSlots[2] = element; }
  KFbxLayerElementTangent* GetTangents() const { return static_cast<KFbxLayerElementTangent*>(mSlots[3]); }
  void SetTangents(KFbxLayerElementTangent* element) { mSlots[3] = element; }
  KFbxLayerElementMaterial* GetMaterials() const { return static_cast<KFbxLayerElementMaterial*>(mSlots[4]); }
  void SetMaterials(KFbxLayerElementMaterial* element) { mSlots[4] = element; }
  KFbxLayerElementPolygonGroup* GetPolygonGroups() const {
    return static_cast<KFbxLayerElementPolygonGroup*>(mSlots[5]);
  }
  void SetPolygonGroups(KFbxLayerElementPolygonGroup* element) { mSlots[5] = element; }
  KFbxLayerElementVertexColor* GetVertexColors() const { return static_cast<KFbxLayerElementVertexColor*>(mSlots[7]); }
  void SetVertexColors(KFbxLayerElementVertexColor* element) { mSlots[7] = element; }
  KFbxLayerElementSmoothing* GetSmoothing() const { return static_cast<KFbxLayerElementSmoothing*>(mSlots[8]); }
  void SetSmoothing(KFbxLayerElementSmoothing* element) { mSlots[8] = element; }
  KFbxLayerElementCrease* GetVertexCrease() const { return static_cast<KFbxLayerElementCrease*>(mSlots[9]); }
  void SetVertexCrease(KFbxLayerElementCrease* element) { mSlots[9] = element; }
  KFbxLayerElementCrease* GetEdgeCrease() const { return static_cast<KFbxLayerElementCrease*>(mSlots[10]); }
  void SetEdgeCrease(KFbxLayerElementCrease* element) { mSlots[10] = element; }
  KFbxLayerElementHole* GetHole() const { return static_cast<KFbxLayerElementHole*>(mSlots[11]); }
  void SetHole(KFbxLayerElementHole* element) { mSlots[11] = element; }
  KFbxLayerElement* GetUserData() const { return mSlots[12]; }
  void SetUserData(KFbxLayerElement* element) { mSlots[12] = element; }
  KFbxLayerElementVisibility* GetVisibility() const { return static_cast<KFbxLayerElementVisibility*>(mSlots[13]); }
  void SetVisibility(KFbxLayerElementVisibility* element) { mSlots[13] = element; }

  // Null for a type outside 14-30.
  KFbxLayerElementUV* GetUVs(int channel = KFbxLayerElement::eDiffuseTextures) const;
  KFbxLayerElementTexture* GetTextures(int channel) const;
  // Channel 14 also sets slot 6.
  void SetUVs(KFbxLayerElementUV* element, int channel = KFbxLayerElement::eDiffuseTextures);
  // Gives the element the channel's data type.
  void SetTextures(int channel, KFbxLayerElementTexture* element);

  // Types 1-13 the element; 14-30 the UV element (isUV) or the texture element.
  KFbxLayerElement* ElementAt(int type, bool isUV = false) const;
  // The same slots, pointer only (no mirroring, no data type change).
  void PutElement(KFbxLayerElement* element, int type, bool isUV = false);
  // Creates the element with the layer's owner and an empty name and stores
  // it; type 12 answers the slot's content; null for other types.
  KFbxLayerElement* MakeElement(int type, bool isUV = false);

  int CountUVChannels() const;
  void ListUVChannels(KPtrArray<int32_t>& channels) const;
  void ListUVElements(KPtrArray<KFbxLayerElementUV*>& elements) const;

  // Destroys every element the layer holds; all slots become empty.
  void Clear();
  // Copies of the source's elements (the user-data element is cloned).
  void Assign(const KFbxLayer& source);

  bool WriteContent(KFbxStream& stream) const;
  bool ReadContent(KFbxStream& stream);

private:
  KFbxLayerContainer* mOwner;
  KFbxLayerElement* mSlots[KFbxLayerElement::eTypeCount] = {};
  KFbxLayerElementTexture* mTextures[KFbxLayerElement::eTypeCount] = {};
};
