/*
 * Keeps two separate lists: the numbered layers and the registry of elements those layers point
 * at. Dropping a layer leaves its elements alive; they end when the registry is emptied, so
 * teardown clears layers first and elements second. Searches walk the layers in ascending number
 * and, for UV elements, the channels within each layer, which makes the lowest layer win.
 * Materials and textures go through an element's arrays or through the attached node, depending on
 * the arguments and the element's reference mode.
 */
#include "interchange/geometry/KFbxLayerContainer.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometryClasses.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <cstring>

namespace {

// The comma expression runs KFbxGeometryInitialize during static initialization of this unit and
// then yields true. The destructor mentions the constant only to mark it as used.
const bool kGeometryClassesInstalled = (KFbxGeometryInitialize(), true);

// Asking for a UV element of a non-channel type answers false here, before ElementAt is reached,
// because ElementAt ignores isUV for types 1-13 and would hand back the plain element.
bool KgeoLayerHas(const KFbxLayer* layer, int type, bool isUV) {
  if (!layer) return false;
  if (isUV && !KFbxLayer::IsChannel(type)) return false;
  return layer->ElementAt(type, isUV) != nullptr;
}

// Layers are appended until `layer` exists; null for a negative number.
KFbxLayer* KgeoEnsureLayer(KFbxLayerContainer& container, int layer) {
  if (layer < 0) return nullptr;
  // Layer numbers have no gaps: with one layer present, a request for layer 3 appends layers 1, 2
  // and 3. If an append fails, the layers already added stay.
  while (container.GetLayerCount() <= layer)
    if (container.CreateLayer() < 0) return nullptr;
  return container.GetLayer(layer);
}

}  // namespace

KFbxClassHandle KFbxLayerContainer::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxLayerContainer); }

KFbxLayerContainer* KFbxLayerContainer::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxLayerContainer>(ClassId(), manager, name);
}

KFbxLayerContainer* KFbxLayerContainer::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxLayerContainer>(ClassId(), container, name);
}

// Covers a container deleted without a call to Destroy. After Destroy both lists are already empty
// and the two calls find nothing to do.
KFbxLayerContainer::~KFbxLayerContainer() {
  (void)kGeometryClassesInstalled;
  RemoveAllLayers();
  DestroyElements();
}

// Expects the layers to be gone already, since their slots are not reset here. The loop has no
// index: it ends because each element's Destroy calls back into UnregisterElement and shortens the
// list. That works only if every registered element has this container as its owner.
void KFbxLayerContainer::DestroyElements() {
  while (mElements.GetCount() > 0) {
    KFbxLayerElement* element = mElements.GetAt(mElements.GetCount() - 1);
    element->Clear();
    element->Destroy();  // leaves the registry
  }
  mElements.Clear();
}

// The base clean-up comes last because the steps before it still need this object and its
// registry.
void KFbxLayerContainer::Destroy(bool recursive, bool dependents) {
  RemoveAllLayers();
  DestroyElements();
  KFbxNodeAttribute::Destroy(recursive, dependents);
}

void KFbxLayerContainer::Copy(const KFbxObject& other) {
  // The class test is what makes the static_cast below valid. Copying from itself or from another
  // class leaves the container unchanged.
  if (&other == this || !IsSameClass(other)) return;
  KFbxNodeAttribute::Copy(other);
  CopyLayers(static_cast<const KFbxLayerContainer&>(other));
}

void KFbxLayerContainer::SetDocument(KFbxDocument* document) {
  KFbxDocument* current = GetDocument();
  // Only two changes get past this line: from no document to one, and from one to none. A direct
  // switch between two documents is ignored. In the second case the textures are left alone and
  // just the base call runs.
  if (current == document || (current && document)) return;
  if (document) {
    for (int l = 0; l < GetLayerCount(); ++l) {
      for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
        KFbxLayerElementTexture* element = GetLayer(l)->GetTextures(c);
        if (!element) continue;
        KFbxLayerElementArray& textures = element->GetDirectArray();
        const int count = textures.GetCount();
        for (int i = 0; i < count; ++i)
          if (KFbxObject* texture = textures.GetReferenceAt(i)) texture->SetDocument(document);
      }
    }
  }
  KFbxNodeAttribute::SetDocument(document);
}

bool KFbxLayerContainer::ConnectNotify(const KFbxConnectNotice& notice) {
  const bool result = KFbxNodeAttribute::ConnectNotify(notice);
  if (notice.kind != KFbxConnectNotice::eConnected || !notice.source || !notice.destination) return result;
  const KFbxProperty root = RootProperty();
  // Either end of the connection may be this object's root property, so the far end is picked by
  // elimination. It is null when neither end is that root, as with a connection between ordinary
  // properties.
  const KFbxProperty* other = *notice.source == root        ? notice.destination
                              : *notice.destination == root ? notice.source
                                                            : nullptr;
  if (!other || !other->IsRoot()) return result;
  KFbxObject* owner = other->GetOwnerObject();
  if (!owner || !owner->Is(KFbxNode::ClassId())) return result;
  for (int l = 0; l < GetLayerCount(); ++l) {
    KFbxLayerElementMaterial* materials = GetLayer(l)->GetMaterials();
    // The returned count is not used; asking for it is what makes an empty material array fill
    // from the node that was just connected. Elements in eIndex mode are passed over.
    if (materials && materials->GetReferenceMode() != KFbxLayerElement::eIndex) materials->GetDirectArray().GetCount();
  }
  return result;
}

// Counts layers, not elements: for a channel type, the texture element and the UV element are
// counted by separate calls with isUV false or true.
int KFbxLayerContainer::GetLayerCount(int type, bool isUV) const {
  int count = 0;
  for (int l = 0; l < GetLayerCount(); ++l)
    if (KgeoLayerHas(mLayers[l], type, isUV)) ++count;
  return count;
}

KFbxLayer* KFbxLayerContainer::GetLayer(int index) const {
  return index >= 0 && index < mLayers.GetCount() ? mLayers[index] : nullptr;
}

// Answers -1 when the layer cannot be allocated or stored. GetLayer turns -1 into null, so callers
// can write GetLayer(CreateLayer()) and test once.
int KFbxLayerContainer::CreateLayer() {
  KFbxLayer* layer = KFbxNew<KFbxLayer>(this);
  if (!layer) return -1;
  const int index = mLayers.Add(layer);
  if (index < 0) KFbxDelete(layer);
  return index;
}

// The number n is a zero-based rank among the layers that hold the type. With normals in layers 0
// and 2, n = 1 passes layer 0, lowering n to 0, skips layer 1 and answers 2. The decrement runs
// only on a match because && stops early.
int KFbxLayerContainer::GetLayerIndexOfType(int n, int type, bool isUV) const {
  if (n < 0) return -1;
  for (int l = 0; l < GetLayerCount(); ++l)
    if (KgeoLayerHas(mLayers[l], type, isUV) && n-- == 0) return l;
  return -1;
}

// The inverse of GetLayerIndexOfType: with normals in layers 0 and 2, layer 2 has rank 1 and layer
// 1 answers -1.
int KFbxLayerContainer::GetTypeIndexOfLayer(int layer, int type, bool isUV) const {
  if (!KgeoLayerHas(GetLayer(layer), type, isUV)) return -1;
  int rank = 0;
  for (int l = 0; l < layer; ++l)
    if (KgeoLayerHas(mLayers[l], type, isUV)) ++rank;
  return rank;
}

// Passing isUV as true matters for channel types alone. If layer 1 of three already has normals,
// layers 0 and 2 each get an element and layer 2's is returned. A new layer is appended only when
// the loop created nothing.
KFbxLayerElement* KFbxLayerContainer::CreateElementOfType(int type) {
  KFbxLayerElement* last = nullptr;
  bool created = false;
  for (int l = 0; l < GetLayerCount(); ++l) {
    KFbxLayer* layer = mLayers[l];
    if (layer->ElementAt(type, true)) continue;
    if (KFbxLayerElement* element = layer->MakeElement(type, true)) {
      last = element;
      created = true;
    }
  }
  if (created) return last;
  KFbxLayer* layer = GetLayer(CreateLayer());
  return layer ? layer->MakeElement(type, true) : nullptr;
}

bool KFbxLayerContainer::RemoveElementOfType(int type, KFbxLayerElement* element) {
  if (!element) return false;
  for (int l = 0; l < GetLayerCount(); ++l) {
    KFbxLayer* layer = mLayers[l];
    // For a channel type the UV element is compared first; if it is not the one sought, isUV
    // becomes false and the next line compares the texture element.
    const bool isUV = KFbxLayer::IsChannel(type) && layer->ElementAt(type, true) == element;
    if (layer->ElementAt(type, isUV) != element) continue;
    // UV elements are removed through SetUVs, because PutElement does no mirroring and would clear
    // only one of slot 6 and the diffuse channel. Type eUV is therefore translated to the diffuse
    // channel.
    if (isUV || type == KFbxLayerElement::eUV) {
      layer->SetUVs(nullptr, type == KFbxLayerElement::eUV ? int(KFbxLayerElement::eDiffuseTextures) : type);
    } else {
      layer->PutElement(nullptr, type, false);
    }
    return true;
  }
  return false;
}

// For channel types this answers texture elements, whereas CreateElementOfType makes UV elements
// for the same type numbers.
KFbxLayerElement* KFbxLayerContainer::GetElementOfType(int type, int n) const {
  KFbxLayer* layer = GetLayerOfType(n, type, false);
  return layer ? layer->ElementAt(type, false) : nullptr;
}

// Refuses a null name or one already carried by any UV element. Only the diffuse channel is
// filled: every layer lacking a UV element there gets one, but the name goes to the last one
// created, and the others keep the empty name from MakeElement.
KFbxLayerElementUV* KFbxLayerContainer::AddUVElement(const char* name) {
  if (!name || FindUVElement(name)) return nullptr;
  KFbxLayerElementUV* last = nullptr;
  for (int l = 0; l < GetLayerCount(); ++l) {
    KFbxLayer* layer = mLayers[l];
    if (layer->GetUVs(KFbxLayerElement::eDiffuseTextures)) continue;
    if (auto* uv = static_cast<KFbxLayerElementUV*>(layer->MakeElement(KFbxLayerElement::eDiffuseTextures, true)))
      last = uv;
  }
  if (!last) {
    KFbxLayer* layer = GetLayer(CreateLayer());
    if (layer) last = static_cast<KFbxLayerElementUV*>(layer->MakeElement(KFbxLayerElement::eDiffuseTextures, true));
  }
  if (last) last->SetName(name);
  return last;
}

// Empties the first slot found and stops. The element stays in the registry, so the container
// still destroys it later.
bool KFbxLayerContainer::RemoveUVElement(KFbxLayerElementUV* element) {
  if (!element) return false;
  for (int l = 0; l < GetLayerCount(); ++l) {
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
      if (mLayers[l]->GetUVs(c) == element) {
        mLayers[l]->SetUVs(nullptr, c);
        return true;
      }
    }
  }
  return false;
}

// The number n runs on across layers: with two UV elements in layer 0 and one in layer 1, n = 2
// gives the one in layer 1.
KFbxLayerElementUV* KFbxLayerContainer::GetUVElement(int n) const {
  if (n < 0) return nullptr;
  for (int l = 0; l < GetLayerCount(); ++l)
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
      if (KFbxLayerElementUV* uv = mLayers[l]->GetUVs(c); uv && n-- == 0) return uv;
  return nullptr;
}

int KFbxLayerContainer::CountUVElements() const {
  int count = 0;
  for (int l = 0; l < GetLayerCount(); ++l)
    count += mLayers[l]->CountUVChannels();
  return count;
}

KFbxLayerElementUV* KFbxLayerContainer::FindUVElement(const char* name) const {
  if (!name) return nullptr;
  for (int l = 0; l < GetLayerCount(); ++l)
    for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
      if (KFbxLayerElementUV* uv = mLayers[l]->GetUVs(c); uv && std::strcmp(uv->GetName(), name) == 0) return uv;
  return nullptr;
}

int KFbxLayerContainer::AddMaterial(KFbxObject* material, int layer, KFbxObject* node, bool onLayer) {
  if (!material) return -1;
  if (!onLayer) {
    // The node route ignores the layer number, and the index returned is the node's own.
    KFbxObject* target = node ? node : GetNode(0);
    if (!target || !target->Is(KFbxNode::ClassId())) return -1;
    return static_cast<KFbxNode*>(target)->AddMaterial(material);
  }
  KFbxLayer* target = KgeoEnsureLayer(*this, layer);
  if (!target) return -1;
  KFbxLayerElementMaterial* element = target->GetMaterials();
  if (!element) {
    // Registered so that the container frees it; its array is not bound to a node.
    element = KFbxLayerElementMaterial::Create(nullptr, "");
    if (!element) return -1;
    element->SetRegistryOwner(this);
    target->SetMaterials(element);
  }
  KFbxLayerElementArray& materials = element->GetDirectArray();
  // A material already present answers -1, unlike AddTexture, which answers the existing index.
  if (materials.Find(&material) >= 0) return -1;
  // One material can cover everything under eAllSame, but a second cannot, so the mapping becomes
  // eByPolygon just before the second is added. The first material leaves the mode as it was.
  if (element->GetMappingMode() == KFbxLayerElement::eAllSame && materials.GetCount() > 0)
    element->SetMappingMode(KFbxLayerElement::eByPolygon);
  if (KFbxObject* scene = GetScene()) static_cast<KFbxScene*>(scene)->AddMaterial(material);
  return materials.Add(&material, 20);
}

// The fallback to the first attached node applies only to a null argument. A given object that is
// not a node yields null, and the three queries below then answer 0, -1 or null.
KFbxNode* KFbxLayerContainer::MaterialNode(KFbxObject* node) const {
  KFbxObject* target = node ? node : GetNode(0);
  return target && target->Is(KFbxNode::ClassId()) ? static_cast<KFbxNode*>(target) : nullptr;
}

int KFbxLayerContainer::GetMaterialCount(KFbxObject* node) const {
  const KFbxNode* target = MaterialNode(node);
  return target ? target->GetMaterialCount() : 0;
}

int KFbxLayerContainer::GetMaterialIndex(const char* name, KFbxObject* node) const {
  const KFbxNode* target = MaterialNode(node);
  return target && name ? target->GetMaterialIndex(name) : -1;
}

KFbxObject* KFbxLayerContainer::GetMaterial(int index, KFbxObject* node) const {
  const KFbxNode* target = MaterialNode(node);
  return target ? target->GetMaterial(index) : nullptr;
}

int KFbxLayerContainer::AddTexture(KFbxObject* texture, int layer, int channel) {
  // Both arguments are checked before KgeoEnsureLayer, so a refused call leaves no new layers
  // behind.
  if (!texture || !KFbxLayer::IsChannel(channel)) return -1;
  KFbxLayer* target = KgeoEnsureLayer(*this, layer);
  if (!target) return -1;
  KFbxLayerElementTexture* element = target->GetTextures(channel);
  if (!element) {
    element = KFbxLayerElementTexture::Create(this, "");
    if (!element) return -1;
    target->SetTextures(channel, element);
  }
  KFbxLayerElementArray& textures = element->GetDirectArray();
  // Adding the same texture twice gives the same index twice, and the second call does not reach
  // the scene.
  const int found = textures.Find(&texture);
  if (found >= 0) return found;
  if (KFbxObject* scene = GetScene()) static_cast<KFbxScene*>(scene)->AddTexture(texture);
  return textures.Add(&texture, 20);
}

KFbxObject* KFbxLayerContainer::GetTexture(int textureIndex, int layer, int channel) const {
  KFbxLayer* target = GetLayer(layer);
  KFbxLayerElementTexture* element = target ? target->GetTextures(channel) : nullptr;
  if (!element) return nullptr;
  // In eIndex mode the textures are not read from the direct array; the index counts the
  // KFbxTexture objects connected to the first node.
  if (element->GetReferenceMode() == KFbxLayerElement::eIndex) {
    KFbxNode* node = GetNode(0);
    const KFbxClassHandle textureClass = KFbxTexture::ClassId();
    return node && textureIndex >= 0 ? node->GetSrcObject(&textureClass, textureIndex) : nullptr;
  }
  return element->GetDirectArray().GetReferenceAt(textureIndex);
}

// Searches the direct array whatever the reference mode. Null entries are skipped but still take
// up a position, so the result is valid as an array index.
int KFbxLayerContainer::FindTextureIndex(const char* name, int layer, int channel) const {
  KFbxLayer* target = GetLayer(layer);
  KFbxLayerElementTexture* element = target ? target->GetTextures(channel) : nullptr;
  if (!element || !name) return -1;
  KFbxLayerElementArray& textures = element->GetDirectArray();
  const int count = textures.GetCount();
  for (int i = 0; i < count; ++i) {
    KFbxObject* texture = textures.GetReferenceAt(i);
    if (texture && std::strcmp(texture->GetName(), name) == 0) return i;
  }
  return -1;
}

int KFbxLayerContainer::GetTextureCount(int layer, int channel) const {
  KFbxLayer* target = GetLayer(layer);
  KFbxLayerElementTexture* element = target ? target->GetTextures(channel) : nullptr;
  if (!element) return 0;
  if (element->GetReferenceMode() != KFbxLayerElement::eIndex) {
    const int count = element->GetDirectArray().GetCount();
    // GetCount can be negative, which is reported as no textures.
    return count > 0 ? count : 0;
  }
  KFbxNode* node = GetNode(0);
  if (!node) return 0;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const int connected = node->GetSrcObjectCount(&textureClass);
  KFbxLayerElementArray& indices = element->GetIndexArray();
  // In eIndex mode the answer is the number of different index values, capped by the textures
  // connected to the node. Indices 0, 0, 2, 1 hold three values; with two textures connected the
  // result is 2.
  KPtrArray<int32_t> distinct;
  const int count = indices.GetCount();
  for (int i = 0; i < count; ++i) {
    const int32_t value = indices.GetIntAt(i);
    if (distinct.Find(value) < 0) distinct.Add(value);
  }
  return distinct.GetCount() < connected ? distinct.GetCount() : connected;
}

// Works only from eDirect; any other mode, a missing layer or a missing element answers false and
// changes nothing. The new index array is the identity, 0, 1, 2 for three materials, so each
// position still leads to the same material.
bool KFbxLayerContainer::ConvertMaterialsToIndexToDirect(int layer) {
  KFbxLayer* target = GetLayer(layer);
  KFbxLayerElementMaterial* element = target ? target->GetMaterials() : nullptr;
  if (!element || element->GetReferenceMode() != KFbxLayerElement::eDirect) return false;
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int count = element->GetDirectArray().GetCount();
  KFbxLayerElementArray& indices = element->GetIndexArray();
  indices.Resize(count > 0 ? count : 0);
  for (int32_t i = 0; i < count; ++i)
    indices.SetAt(i, &i, 10);
  return true;
}

void KFbxLayerContainer::CopyLayers(const KFbxLayerContainer& source) {
  // Without this test a self-copy would remove the very layers it is about to read.
  if (&source == this) return;
  // The elements of the removed layers remain registered until the container is destroyed, so
  // repeated copies make the registry grow.
  RemoveAllLayers();
  for (int l = 0; l < source.GetLayerCount(); ++l) {
    KFbxLayer* layer = GetLayer(CreateLayer());
    // Running out of memory ends the copy early, with the layers copied so far in place.
    if (!layer) return;
    layer->Assign(*source.GetLayer(l));
  }
}

void KFbxLayerContainer::RemoveAllLayers() {
  while (mLayers.GetCount() > 0)
    KFbxDelete(mLayers.RemoveLast());
  mLayers.Clear();
}

void KFbxLayerContainer::RegisterElement(KFbxLayerElement* element) {
  // An element is listed at most once, so setting the same owner again cannot cause a double
  // destruction.
  if (element && mElements.Find(element) < 0) mElements.Add(element);
}

void KFbxLayerContainer::UnregisterElement(KFbxLayerElement* element) { mElements.RemoveItem(element); }
