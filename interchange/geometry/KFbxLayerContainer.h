#pragma once
// KFbxLayerContainer: the node attribute that owns numbered layers and every
// layer element created for it (the element registry). Geometry classes
// derive from it. Layer numbers and element types are those of KFbxLayer;
// getters answer null or -1 for layers and types out of range.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

class KFbxStream;

class KFbxLayerContainer : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxLayerContainer* Create(KFbxKitManager* manager, const char* name);
  static KFbxLayerContainer* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  int GetAttributeType() const override { return eKFbxUnidentified; }

  KFbxLayerContainer(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}
  ~KFbxLayerContainer() override;

  // RemoveAllLayers, destroys every registered element, then the object's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // Object copy, then CopyLayers (same class only).
  void Copy(const KFbxObject& other) override;
  // Gives the textures of the layers' texture elements the document first.
  void SetDocument(KFbxDocument* document) override;
  // Once attached to a node, empty material arrays fill from its materials.
  bool ConnectNotify(const KFbxConnectNotice& notice) override;

  int GetLayerCount() const { return mLayers.GetCount(); }
  int GetLayerCount(int type, bool isUV = false) const;
  KFbxLayer* GetLayer(int index) const;
  int CreateLayer();
  int GetLayerIndexOfType(int n, int type, bool isUV = false) const;
  KFbxLayer* GetLayerOfType(int n, int type, bool isUV = false) const {
    return GetLayer(GetLayerIndexOfType(n, type, isUV));
  }
  int GetTypeIndexOfLayer(int layer, int type, bool isUV = false) const;

  // An element of `type` in every layer lacking one (channel types: UV
  // elements); the last one created, or one in a new layer. Null for type 12.
  KFbxLayerElement* CreateElementOfType(int type);
  KFbxLayerElementNormal* CreateElementNormal() { return static_cast<KFbxLayerElementNormal*>(CreateElementOfType(1)); }
  KFbxLayerElementBinormal* CreateElementBinormal() {
    return static_cast<KFbxLayerElementBinormal*>(CreateElementOfType(2));
  }
  KFbxLayerElementTangent* CreateElementTangent() {
    return static_cast<KFbxLayerElementTangent*>(CreateElementOfType(3));
  }
  KFbxLayerElementMaterial* CreateElementMaterial() {
    return static_cast<KFbxLayerElementMaterial*>(CreateElementOfType(4));
  }
  KFbxLayerElementPolygonGroup* CreateElementPolygonGroup() {
    return static_cast<KFbxLayerElementPolygonGroup*>(CreateElementOfType(5));
  }
  KFbxLayerElementVertexColor* CreateElementVertexColor() {
    return static_cast<KFbxLayerElementVertexColor*>(CreateElementOfType(7));
  }
  KFbxLayerElementSmoothing* CreateElementSmoothing() {
    return static_cast<KFbxLayerElementSmoothing*>(CreateElementOfType(8));
  }
  KFbxLayerElementCrease* CreateElementVertexCrease() {
    return static_cast<KFbxLayerElementCrease*>(CreateElementOfType(9));
  }
  KFbxLayerElementCrease* CreateElementEdgeCrease() {
    return static_cast<KFbxLayerElementCrease*>(CreateElementOfType(10));
  }
  KFbxLayerElementHole* CreateElementHole() { return static_cast<KFbxLayerElementHole*>(CreateElementOfType(11)); }
  KFbxLayerElement* CreateElementUserData() { return CreateElementOfType(12); }
  KFbxLayerElementVisibility* CreateElementVisibility() {
    return static_cast<KFbxLayerElementVisibility*>(CreateElementOfType(13));
  }
  // Empties the slot of the first layer holding element as its `type`; the
  // element is not destroyed.
  bool RemoveElementOfType(int type, KFbxLayerElement* element);
  KFbxLayerElement* GetElementOfType(int type, int n = 0) const;
  int CountElementsOfType(int type) const { return GetLayerCount(type, false); }

  // UV elements over layers, then channels 14-30.
  KFbxLayerElementUV* AddUVElement(const char* name);
  bool RemoveUVElement(KFbxLayerElementUV* element);
  KFbxLayerElementUV* GetUVElement(int n) const;
  int CountUVElements() const;
  KFbxLayerElementUV* FindUVElement(const char* name) const;

  // Without onLayer: to the node (given, else the first attached); with it:
  // to the layer's material element. The index, -1 when already there.
  int AddMaterial(KFbxObject* material, int layer = 0, KFbxObject* node = nullptr, bool onLayer = false);
  // The materials of the node given, else of the first node using this
  // container: count (0), index by name (-1) and material (null) without node.
  int GetMaterialCount(KFbxObject* node = nullptr) const;
  int GetMaterialIndex(const char* name, KFbxObject* node = nullptr) const;
  KFbxObject* GetMaterial(int index, KFbxObject* node = nullptr) const;
  int AddTexture(KFbxObject* texture, int layer = 0, int channel = KFbxLayerElement::eDiffuseTextures);
  KFbxObject* GetTexture(int textureIndex, int layer = 0, int channel = KFbxLayerElement::eDiffuseTextures) const;
  int FindTextureIndex(const char* name, int layer = 0, int channel = KFbxLayerElement::eDiffuseTextures) const;
  int GetTextureCount(int layer = 0, int channel = KFbxLayerElement::eDiffuseTextures) const;
  bool ConvertMaterialsToIndexToDirect(int layer);

  void CopyLayers(const KFbxLayerContainer& source);
  // Destroys the layers, last first; their elements stay registered.
  void RemoveAllLayers();
  void RegisterElement(KFbxLayerElement* element);
  void UnregisterElement(KFbxLayerElement* element);
  int GetRegisteredElementCount() const { return mElements.GetCount(); }

protected:
  void DestroyElements();

private:
  KFbxNode* MaterialNode(KFbxObject* node) const;
  KPtrArray<KFbxLayer*> mLayers;
  KPtrArray<KFbxLayerElement*> mElements;
};
