/*
 * Moves textures between two models of a scene: connected to the channel properties of materials,
 * or listed in texture elements on the layers of a geometry. Towards layers, each node's material
 * textures are spread over the layers, and the materials are disconnected only when all nodes are
 * done. Towards materials, each slot (one polygon, or the whole geometry) is read as combinations
 * of a material and its textures, and each distinct combination gets a material of its own. Tables
 * kept in the converter let nodes with equal combinations share the result. Both directions first
 * run CheckLayerElements, and the rest relies on the layout it accepts.
 */
#include "interchange/animation/KFbxMaterialConverter.h"

#include "interchange/animation/KFbxMaterialElements.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Type codes passed to the element arrays along with a pointer to the value: this one goes with
// int32_t entries, the next with object pointers.
constexpr int kMatcvIntType = 10;
constexpr int kMatcvReferenceType = 20;
// Channel c of the material tables corresponds to layer channel type kMatcvFirstChannel + c
// throughout the file.
constexpr int kMatcvFirstChannel = KFbxLayerElement::kFirstChannel;

// The kit's byte hash.
uint32_t MatcvByteHash(const void* data, size_t size) {
  // Bytes are taken as signed, so 0xFF adds -1 modulo 2^32 rather than 255.
  const auto* bytes = static_cast<const int8_t*>(data);
  uint32_t h = 0;
  for (size_t i = 0; i < size; ++i) {
    // Arithmetic wraps in 32 bits. The single byte 1 gives 1025 here, then 9225 after the times 9,
    // 9229 after the shift by 11, and 302425101 at the end. Empty input gives 0.
    h = (h + uint32_t(int32_t(bytes[i]))) * 1025u;
    h ^= h >> 16;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}

}  // namespace

namespace kfbx_matcv {

// Chained table with a fixed bucket count: new entries go to the front of
// their bucket. Iteration follows insertion order, so that what is built
// while iterating does not depend on the addresses the keys hash.
template <typename Key, typename Value> class MatcvHashMap {
public:
  // Entries are allocated one by one and stay at their address until Clear, so a pointer from Find
  // or Insert outlives further insertions.
  struct Entry {
    Entry* next;
    Value value;
    Key key;
  };
  using HashFn = uint32_t (*)(const Key&);
  using EqualFn = bool (*)(const Key&, const Key&);

  // At least one bucket is made even for a count of 0, as for a mesh without polygons; otherwise
  // Bucket would divide by zero.
  MatcvHashMap(int buckets, HashFn hash, EqualFn equal)
      : mHeads(size_t(std::max(1, buckets)), nullptr), mHash(hash), mEqual(equal) {}
  ~MatcvHashMap() { Clear(); }
  // The map owns its entries through raw pointers, so a copy would delete them a second time.
  MatcvHashMap(const MatcvHashMap&) = delete;
  MatcvHashMap& operator=(const MatcvHashMap&) = delete;

  Entry* Find(const Key& key) const {
    for (Entry* e = mHeads[Bucket(key)]; e; e = e->next)
      if (mEqual(e->key, key)) return e;
    return nullptr;
  }
  // Does not look for an equal key. Callers use Find first; a second equal entry would hide the
  // older one from Find while ForEach still visited both.
  Entry* Insert(const Key& key, const Value& value) {
    Entry*& head = mHeads[Bucket(key)];
    // The braces read the old head into next before head is overwritten, which links the new entry
    // in front of the chain.
    head = new Entry{head, value, key};
    mOrder.push_back(head);
    return head;
  }
  void Clear() {
    for (Entry*& head : mHeads)
      while (head) {
        // The link is saved before the entry that holds it is deleted. Objects that keys or values
        // point to are left alone.
        Entry* next = head->next;
        delete head;
        head = next;
      }
    mOrder.clear();
  }
  template <typename Fn> void ForEach(Fn fn) const {
    for (Entry* e : mOrder)
      fn(e->key, e->value);
  }

private:
  size_t Bucket(const Key& key) const { return size_t(mHash(key) % uint32_t(mHeads.size())); }
  std::vector<Entry*> mHeads;
  std::vector<Entry*> mOrder;
  HashFn mHash;
  EqualFn mEqual;
};

}  // namespace kfbx_matcv

namespace {

using kfbx_matcv::MatcvHashMap;

// Copies the fields into a gapless buffer before hashing, because padding bytes inside the struct
// could differ between equal combinations. It must cover no field that operator== ignores, or
// equal combinations could land in different buckets. With 8-byte pointers and 17 channels the
// buffer is 12 + 17 * 12 = 216 bytes.
uint32_t MatcvHashCombination(const KFbxMaterialCombination& c) {
  uint8_t bytes[sizeof(void*) + 4 + KFbxMaterialCombination::kChannels * (sizeof(void*) + 4)];
  size_t n = 0;
  auto put = [&](const void* p, size_t size) {
    std::memcpy(bytes + n, p, size);
    n += size;
  };
  put(&c.material, sizeof(void*));
  put(&c.materialIndex, 4);
  for (auto* texture : c.textures)
    put(&texture, sizeof(void*));
  for (int32_t mode : c.blendModes)
    put(&mode, 4);
  return MatcvByteHash(bytes, n);
}

bool MatcvSameCombination(const KFbxMaterialCombination& a, const KFbxMaterialCombination& b) { return a == b; }

// Keeps the connection order, which matters to MatcvFlatten: a texture's position here is the
// index of its blend mode in the layered texture.
std::vector<KFbxObject*> MatcvTextureSources(const KFbxObject* object) {
  std::vector<KFbxObject*> sources;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  for (int i = 0; i < object->GetSrcObjectCount(&textureClass); ++i)
    sources.push_back(object->GetSrcObject(&textureClass, i));
  return sources;
}

// Hashes the list of sources, not the layered texture's own address, so that separate layered
// textures with the same sources meet in one bucket and MatcvSameLayered can compare them. The
// connections are read at the time of the call, so a layered texture's sources must be final
// before it goes into the table.
uint32_t MatcvHashLayered(KFbxLayeredTexture* const& layered) {
  const std::vector<KFbxObject*> sources = MatcvTextureSources(layered);
  return MatcvByteHash(sources.data(), sources.size() * sizeof(KFbxObject*));
}

bool MatcvSameLayered(KFbxLayeredTexture* const& a, KFbxLayeredTexture* const& b) {
  return a == b || (a && b && a->IsEqual(*b));
}

// Gives an empty name for a null texture or one without the property, so callers need no check of
// their own.
std::string MatcvUVSetName(KFbxObject* texture) {
  if (!texture) return {};
  KFbxProperty uvSet = texture->FindPropertyByName("UVSet", true);
  return uvSet.IsValid() ? std::string(uvSet.GetString().Text()) : std::string();
}

KFbxLayeredTexture* MatcvAsLayered(KFbxObject* object) {
  return object && object->Is(KFbxLayeredTexture::ClassId()) ? static_cast<KFbxLayeredTexture*>(object) : nullptr;
}

bool MatcvIsTexture(KFbxObject* object) {
  return object && (object->Is(KFbxTexture::ClassId()) || object->Is(KFbxLayeredTexture::ClassId()));
}

// Returns -1 for a geometry that is not a mesh, which callers tell apart from a mesh with 0
// polygons by testing for a negative count.
int MatcvPolygonCount(KFbxLayerContainer* geometry) {
  auto* mesh = dynamic_cast<KFbxMesh*>(geometry);
  return mesh ? mesh->GetPolygonCount() : -1;
}

KFbxLayer* MatcvNewLayer(KFbxLayerContainer* geometry) { return geometry->GetLayer(geometry->CreateLayer()); }

}  // namespace

KFbxMaterialCombination::KFbxMaterialCombination() {
  // Channels without a texture must hold the same mode everywhere, since hash and comparison read
  // the modes of all channels, textured or not.
  std::fill(std::begin(blendModes), std::end(blendModes), kNoBlendMode);
}

// Textures and materials are compared by address. Equal but separate layered textures therefore
// have to be replaced by one common object before combinations are compared, as
// ConvertAttributeToMaterials does. A field added here belongs in MatcvHashCombination too.
bool KFbxMaterialCombination::operator==(const KFbxMaterialCombination& other) const {
  return material == other.material && materialIndex == other.materialIndex &&
         std::equal(std::begin(textures), std::end(textures), std::begin(other.textures)) &&
         std::equal(std::begin(blendModes), std::end(blendModes), std::begin(other.blendModes));
}

// What the conversion to materials remembers from node to node. combinations gives the material
// built for a combination. For layered the key is the answer: it is the layered texture that
// stands for all equal ones, and the bool carries nothing.
struct KFbxMaterialConverter::Tables {
  Tables()
      : combinations(30, MatcvHashCombination, MatcvSameCombination), layered(30, MatcvHashLayered, MatcvSameLayered) {}
  MatcvHashMap<KFbxMaterialCombination, KFbxObject*> combinations;
  MatcvHashMap<KFbxLayeredTexture*, bool> layered;
  // Materials that took a combination's textures themselves (kept materials).
  std::vector<KFbxObject*> adopted;
  // Materials whose clones took their place on the nodes.
  std::vector<KFbxObject*> replaced;
};

// The order of this list ties layer channels to material properties: entry 9, the normal map,
// belongs to channel type kMatcvFirstChannel + 9. Moving an entry would send textures to another
// property. The list needs kChannels entries, because a shorter one ends in null pointers that the
// channel loops would use as property names. A channel out of range gives null.
const char* KFbxMaterialConverter::ChannelProperty(int channel) {
  static const char* const kProperties[kChannels] = {KFbxSurfaceMaterial::sDiffuse,
                                                     KFbxSurfaceMaterial::sDiffuseFactor,
                                                     KFbxSurfaceMaterial::sEmissive,
                                                     KFbxSurfaceMaterial::sEmissiveFactor,
                                                     KFbxSurfaceMaterial::sAmbient,
                                                     KFbxSurfaceMaterial::sAmbientFactor,
                                                     KFbxSurfaceMaterial::sSpecular,
                                                     KFbxSurfaceMaterial::sSpecularFactor,
                                                     KFbxSurfaceMaterial::sShininess,
                                                     KFbxSurfaceMaterial::sNormalMap,
                                                     KFbxSurfaceMaterial::sBump,
                                                     KFbxSurfaceMaterial::sTransparentColor,
                                                     KFbxSurfaceMaterial::sTransparencyFactor,
                                                     KFbxSurfaceMaterial::sReflection,
                                                     KFbxSurfaceMaterial::sReflectionFactor,
                                                     KFbxSurfaceMaterial::sDisplacementColor,
                                                     KFbxSurfaceMaterial::sVectorDisplacementColor};
  return channel >= 0 && channel < kChannels ? kProperties[channel] : nullptr;
}

// The default material may be null; GetSlotMaterial then creates one when a slot first needs it.
KFbxMaterialConverter::KFbxMaterialConverter(KFbxKitManager* manager, KFbxObject* defaultMaterial)
    : mManager(manager), mDefaultMaterial(defaultMaterial), mTables(std::make_unique<Tables>()) {}

// Defined here because Tables is an incomplete type outside this file and its owner must see the
// full type to destroy it.
KFbxMaterialConverter::~KFbxMaterialConverter() = default;

// ---- queries on layers ----

KFbxObject* KFbxMaterialConverter::GetSlotMaterial(int slot, KFbxLayer* layer, KFbxNode* node,
                                                   const std::vector<KFbxObject*>* nodeMaterials) {
  // Returns null when the layer has no material element. ConvertAttributeToMaterials takes that as
  // the sign of a layer whose textures belong to the material below it.
  KFbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
  if (!element || !node) return nullptr;
  // With nodeMaterials given, the index is looked up in that snapshot with a range check, and the
  // node is not asked again for each slot.
  auto materialAt = [&](int index) -> KFbxObject* {
    if (!nodeMaterials) return node->GetMaterial(index);
    return index >= 0 && size_t(index) < nodeMaterials->size() ? (*nodeMaterials)[size_t(index)] : nullptr;
  };
  // In direct mode the slot number itself is the material index; in index-to-direct mode the index
  // array supplies it.
  if (element->GetReferenceMode() == KFbxLayerElement::eDirect) return materialAt(slot);
  if (element->GetReferenceMode() != KFbxLayerElement::eIndexToDirect) return nullptr;
  const int index = element->GetIndexArray().GetIntAt(slot);
  if (index != -1) return materialAt(index);
  // An index of -1 means no material assigned. The default is created once and kept, so that all
  // such slots get the same pointer and their combinations can compare equal. Without a manager
  // the result stays null.
  if (!mDefaultMaterial && mManager) mDefaultMaterial = KFbxSurfaceMaterial::Create(mManager, "DefaultMaterial");
  return mDefaultMaterial;
}

// Follows the same two reference modes as GetSlotMaterial but leaves the index unresolved. -1
// stands both for a missing element and for a slot without a material.
int KFbxMaterialConverter::GetSlotMaterialIndex(int slot, KFbxLayer* layer, bool) const {
  KFbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
  if (!element) return -1;
  if (element->GetReferenceMode() == KFbxLayerElement::eIndexToDirect) return element->GetIndexArray().GetIntAt(slot);
  return element->GetReferenceMode() == KFbxLayerElement::eDirect ? slot : -1;
}

// Overwrites every channel of the combination, so a reused one keeps nothing from an earlier slot.
// The blend mode comes from the element and is thus the same for all its slots.
void KFbxMaterialConverter::GetSlotTextures(int slot, KFbxLayer* layer, KFbxMaterialCombination& combination) const {
  for (int c = 0; c < kChannels; ++c) {
    combination.textures[c] = nullptr;
    combination.blendModes[c] = KFbxMaterialCombination::kNoBlendMode;
    KFbxLayerElementTexture* element = layer ? layer->GetTextures(kMatcvFirstChannel + c) : nullptr;
    if (!element) continue;
    int entry = -1;
    if (element->GetReferenceMode() == KFbxLayerElement::eDirect)
      entry = slot;
    else if (element->GetReferenceMode() == KFbxLayerElement::eIndexToDirect)
      entry = element->GetIndexArray().GetIntAt(slot);
    // An unassigned slot leaves the channel at null and kNoBlendMode, exactly like a layer without
    // the element, so the two cases compare equal.
    if (entry < 0) continue;
    combination.textures[c] = element->GetDirectArray().GetReferenceAt(entry);
    combination.blendModes[c] = element->GetBlendMode();
  }
}

// Tells whether texture elements exist, not whether they assign anything: one whose indices are
// all -1 still counts.
bool KFbxMaterialConverter::HasTextureElements(KFbxLayerContainer* geometry) {
  if (!geometry) return false;
  for (int l = 0; l < geometry->GetLayerCount(); ++l)
    for (int c = 0; c < kChannels; ++c)
      if (geometry->GetLayer(l)->GetTextures(kMatcvFirstChannel + c)) return true;
  return false;
}

bool KFbxMaterialConverter::HasByPolygonElements(KFbxLayerContainer* geometry) {
  if (!geometry) return false;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    if (layer->GetMaterials() && layer->GetMaterials()->GetMappingMode() == KFbxLayerElement::eByPolygon) return true;
    for (int c = 0; c < kChannels; ++c) {
      KFbxLayerElementTexture* element = layer->GetTextures(kMatcvFirstChannel + c);
      if (element && element->GetMappingMode() == KFbxLayerElement::eByPolygon) return true;
    }
  }
  return false;
}

// Accepts only the layout the conversions can index: a material element on layer 0 and on no other
// layer, index-to-direct references, and mapping by polygon or all-same. It is more than a test,
// since it also lengthens texture index arrays that are too short. A geometry without layers
// passes.
bool KFbxMaterialConverter::CheckLayerElements(KFbxNode* node, KFbxLayerContainer* geometry) {
  if (!node || !geometry) return false;
  const int polygons = MatcvPolygonCount(geometry);
  const int materialCount = node->GetMaterialCount();
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    KFbxLayerElementMaterial* materials = layer->GetMaterials();
    // On layer 0 this rejects a missing material element, and on each further layer a present one.
    if ((l != 0) == (materials != nullptr)) return false;
    if (materials) {
      if (!materials->HasArrays() || materials->GetReferenceMode() != KFbxLayerElement::eIndexToDirect) return false;
      KFbxLayerElementArray& indices = materials->GetIndexArray();
      const int count = indices.GetCount();
      if (materials->GetMappingMode() == KFbxLayerElement::eByPolygon) {
        // There may be more indices than polygons, and the extra ones are checked as well. Fewer
        // are refused here, while for textures further down the gap is filled.
        if (polygons < 0 || count < polygons) return false;
      } else if (materials->GetMappingMode() != KFbxLayerElement::eAllSame || count < 1) {
        // An all-same material element must have an entry 0, the one read for the whole geometry.
        return false;
      }
      // Runs of one index (a material per polygon) are checked once.
      int checked = -1;
      // With two materials and indices 0, 0, 1, -1, 1 the node is asked once for each material:
      // the -1 is passed over without changing checked, so the last 1 still matches.
      for (int k = 0; k < count; ++k) {
        const int index = indices.GetIntAt(k);
        if (index >= materialCount) return false;
        if (index == -1 || index == checked) continue;
        KFbxObject* material = node->GetMaterial(index);
        if (!material || !material->Is(KFbxSurfaceMaterial::ClassId())) return false;
        checked = index;
      }
    }
    for (int c = 0; c < kChannels; ++c) {
      KFbxLayerElementTexture* textures = layer->GetTextures(kMatcvFirstChannel + c);
      if (!textures) continue;
      if (!textures->HasArrays() || textures->GetReferenceMode() != KFbxLayerElement::eIndexToDirect) return false;
      KFbxLayerElementArray& indices = textures->GetIndexArray();
      if (textures->GetMappingMode() == KFbxLayerElement::eByPolygon) {
        if (polygons < 0) return false;
        const int32_t none = -1;
        // Polygons beyond the end of the array become untextured: 3 indices for 5 polygons get two
        // entries of -1. Later steps can then read an index for each polygon. A failed Add ends
        // the loop, which would otherwise not finish.
        while (indices.GetCount() < polygons)
          if (indices.Add(&none, kMatcvIntType) < 0) return false;
      } else if (textures->GetMappingMode() != KFbxLayerElement::eAllSame) {
        return false;
      }
      KFbxLayerElementArray& direct = textures->GetDirectArray();
      const int directCount = direct.GetCount();
      int checked = -1;
      for (int k = 0; k < indices.GetCount(); ++k) {
        const int index = indices.GetIntAt(k);
        if (index >= directCount) return false;
        if (index == -1 || index == checked) continue;
        // A null entry in the direct array is refused here too, but only if some index uses it.
        if (!MatcvIsTexture(direct.GetReferenceAt(index))) return false;
        checked = index;
      }
    }
  }
  return true;
}

// Brings all-same elements to one index per polygon, so that a single slot number can address
// every element when at least one of them is by polygon. An all-same index of 2 on a mesh with 3
// polygons becomes 2, 2, 2. Geometries that are not meshes are left as they are.
void KFbxMaterialConverter::ExpandToByPolygon(KFbxLayerContainer* geometry) {
  const int polygons = MatcvPolygonCount(geometry);
  if (polygons < 0) return;
  auto expand = [polygons](KFbxLayerElement* element) {
    if (!element || element->GetMappingMode() != KFbxLayerElement::eAllSame) return;
    KFbxLayerElementArray& indices = element->GetIndexArray();
    // Copied out before the resize, since a mesh with 0 polygons leaves no entry to read
    // afterwards.
    const int32_t value = indices.GetIntAt(0);
    indices.SetCount(polygons);
    for (int p = 0; p < polygons; ++p)
      indices.SetAt(p, &value, kMatcvIntType);
    element->SetMappingMode(KFbxLayerElement::eByPolygon);
  };
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    expand(layer->GetMaterials());
    for (int c = 0; c < kChannels; ++c)
      expand(layer->GetTextures(kMatcvFirstChannel + c));
  }
}

// While textures sit on layers, their UVs are found by layer and channel; on a material only the
// name in the texture's UVSet property makes the link. This therefore runs before the textures
// leave the layers, and all names are settled in the first pass before the second copies them.
void KFbxMaterialConverter::NameUVSets(KFbxLayerContainer* geometry) {
  if (!geometry) return;
  int counter = 0;
  for (int l = 0; l < geometry->GetLayerCount(); ++l)
    for (int c = 0; c < kChannels; ++c) {
      KFbxLayerElementUV* uvs = geometry->GetLayer(l)->GetUVs(kMatcvFirstChannel + c);
      // Only unnamed sets use up a number. A set attached to several channels is named at its
      // first appearance and skipped afterwards.
      if (uvs && !*uvs->GetName()) uvs->SetName(("UVSet" + std::to_string(counter++)).c_str());
    }
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    for (int c = 0; c < kChannels; ++c) {
      KFbxLayerElementTexture* textures = layer->GetTextures(kMatcvFirstChannel + c);
      if (!textures) continue;
      KFbxLayerElementUV* uvs = layer->GetUVs(kMatcvFirstChannel + c);
      // A channel without UVs of its own uses those of the first channel on the same layer.
      if (!uvs) uvs = layer->GetUVs(kMatcvFirstChannel);
      if (!uvs) continue;
      const KString name(uvs->GetName());
      KFbxLayerElementArray& direct = textures->GetDirectArray();
      for (int k = 0; k < direct.GetCount(); ++k) {
        KFbxObject* texture = direct.GetReferenceAt(k);
        if (!texture) continue;
        KFbxProperty uvSet = texture->FindPropertyByName("UVSet", true);
        if (uvSet.IsValid()) uvSet.SetValue(&name, eKFbxString);
      }
    }
  }
}

namespace {

// Layered textures being flattened, outermost first: a layered texture that
// contains itself further down is not entered again.
void MatcvFlatten(std::vector<std::pair<KFbxObject*, int>>& textures, KFbxLayeredTexture* layered,
                  std::vector<KFbxLayeredTexture*>& open) {
  // open holds just the path from the outermost texture to this one, and each call removes itself
  // at the end. The same layered texture may thus appear twice side by side, but not inside
  // itself.
  if (!layered || std::find(open.begin(), open.end(), layered) != open.end()) return;
  open.push_back(layered);
  const std::vector<KFbxObject*> sources = MatcvTextureSources(layered);
  for (size_t k = 0; k < sources.size(); ++k) {
    // The textures of an inner layered texture take its place in the list: a, M, d with M holding
    // b, c gives a, b, c, d. The counter k still follows the outer sources, so d is looked up with
    // index 2.
    if (KFbxLayeredTexture* inner = MatcvAsLayered(sources[k])) {
      MatcvFlatten(textures, inner, open);
      continue;
    }
    // Used when the layered texture has no mode for the index. NodeTexturesToLayers gives the same
    // value to a texture that is not layered.
    int mode = 5;
    textures.emplace_back(sources[k], layered->GetLayerBlendMode(int(k), mode)
                                          ? KFbxMaterialConverter::ToLayerTextureBlendMode(mode)
                                          : 5);
  }
  open.pop_back();
}

}  // namespace

// Appends to textures without clearing it, and leaves it unchanged for a null layered texture.
void KFbxMaterialConverter::FlattenLayeredTexture(std::vector<std::pair<KFbxObject*, int>>& textures,
                                                  KFbxLayeredTexture* layered) {
  std::vector<KFbxLayeredTexture*> open;
  MatcvFlatten(textures, layered, open);
}

// Connects to the channel property if the material has it; the scene connection below is made
// either way.
void KFbxMaterialConverter::ConnectChannelTexture(KFbxObject* material, KFbxObject* texture, int channel) {
  if (!material || !texture || !ChannelProperty(channel)) return;
  KFbxProperty property = material->FindPropertyByName(ChannelProperty(channel), true);
  if (property.IsValid()) property.ConnectSourceObject(texture);
  const KFbxClassHandle sceneClass = KFbxScene::ClassId();
  // Layered textures made during merging are created from the manager alone and have no scene yet,
  // so they join the material's scene here. A texture already connected to a scene is not
  // connected again.
  if (texture->GetDstObjectCount(&sceneClass) == 0)
    if (KFbxObject* scene = material->GetScene()) scene->ConnectSrcObject(texture);
}

// Returns the position of the first set whose name matches the texture's UVSet property, or -1.
// NodeTexturesToLayers stores that position, so the list must not be reordered afterwards.
int KFbxMaterialConverter::FindUVSetByName(const std::vector<std::pair<KFbxLayerElementUV*, bool>>& uvSets,
                                           KFbxObject* texture) {
  const std::string name = MatcvUVSetName(texture);
  for (size_t i = 0; i < uvSets.size(); ++i)
    if (uvSets[i].first && name == uvSets[i].first->GetName()) return int(i);
  return -1;
}

KFbxLayer* KFbxMaterialConverter::FindLayerForTexture(KFbxObject* texture, int channelType, int blendMode,
                                                      KFbxLayerContainer* geometry, int slot, int firstLayer) {
  return geometry ? FindLayerForUVSet(MatcvUVSetName(texture), channelType, blendMode, geometry, slot, firstLayer)
                  : nullptr;
}

// Searches upwards from firstLayer for a layer that can take the texture at this slot, and appends
// a new layer when none can. Two diffuse textures of one slot with the same UV set and mode thus
// end on different layers: the first fills the slot's entry on one layer, and the second finds it
// taken and goes on.
KFbxLayer* KFbxMaterialConverter::FindLayerForUVSet(const std::string& uvSet, int channelType, int blendMode,
                                                    KFbxLayerContainer* geometry, int slot, int firstLayer) {
  if (!geometry) return nullptr;
  for (int l = std::max(0, firstLayer); l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    KFbxLayerElementUV* uvs = layer->GetUVs(channelType);
    // A layer has room for one UV set per channel, so a set with another name rules it out. A
    // layer without one is still open to any.
    if (uvs && uvSet != uvs->GetName()) continue;
    KFbxLayerElementTexture* textures = layer->GetTextures(channelType);
    if (!textures) return layer;
    // An element has a single blend mode for all slots, so a free entry is usable only if the mode
    // matches too.
    if (textures->GetIndexArray().GetIntAt(slot) == -1 && textures->GetBlendMode() == blendMode) return layer;
  }
  return MatcvNewLayer(geometry);
}

// Fills each entry with -1, the mark by which FindLayerForUVSet recognises a free slot. A count of
// 3 gives by-polygon mapping with -1, -1, -1, and a count of 1 gives all-same mapping with a
// single -1.
void KFbxMaterialConverter::InitTextureElement(KFbxLayerElementTexture* element, int slotCount, int blendMode) {
  if (!element) return;
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  element->SetMappingMode(slotCount < 2 ? KFbxLayerElement::eAllSame : KFbxLayerElement::eByPolygon);
  KFbxLayerElementArray& indices = element->GetIndexArray();
  indices.SetCount(std::max(0, slotCount));
  const int32_t none = -1;
  for (int s = 0; s < slotCount; ++s)
    indices.SetAt(s, &none, kMatcvIntType);
  element->SetBlendMode(blendMode);
}

// ---- material model to layer model ----

bool KFbxMaterialConverter::AssignTexturesToLayers(KFbxScene* scene) {
  if (!scene) return false;
  bool ok = true;
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&nodeClass); ++i) {
    auto* node = static_cast<KFbxNode*>(scene->GetSrcObject(&nodeClass, i));
    // The call stands before ok so that it runs even after an earlier node has failed.
    if (node && node->GetGeometry()) ok = NodeTexturesToLayers(node) && ok;
  }
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  // Disconnecting waits until the node loop has ended, because several nodes may share a material
  // and each reads its textures from these connections.
  for (int i = 0; i < scene->GetSrcObjectCount(&materialClass); ++i) {
    KFbxObject* material = scene->GetSrcObject(&materialClass, i);
    if (!material) continue;
    for (int c = 0; c < kChannels; ++c) {
      KFbxProperty property = material->FindPropertyByName(ChannelProperty(c), true);
      if (!property.IsValid()) continue;
      property.DisconnectAllSrcObject(&textureClass);
      property.DisconnectAllSrcObject(&layeredClass);
    }
  }
  KFbxRebuildMaterialDirectArrays(scene);
  return ok;
}

namespace {

// Textures reach the layers through the geometry's material element: a
// textured node whose geometry has none gets one material for all of it, so
// that its textures are kept rather than dropped.
void MatcvGiveMaterialElement(KFbxNode* node, KFbxLayerContainer* geometry) {
  // A material element on any layer is reason enough to leave the geometry alone, even if
  // CheckLayerElements refuses it later.
  for (int l = 0; l < geometry->GetLayerCount(); ++l)
    if (geometry->GetLayer(l)->GetMaterials()) return;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  bool textured = false;
  for (int m = 0; m < node->GetMaterialCount() && !textured; ++m) {
    KFbxObject* material = node->GetMaterial(m);
    for (int c = 0; material && c < KFbxMaterialConverter::kChannels && !textured; ++c) {
      KFbxProperty property = material->FindPropertyByName(KFbxMaterialConverter::ChannelProperty(c), true);
      textured = property.IsValid() &&
                 (property.CountSourceObjects(&textureClass) > 0 || property.CountSourceObjects(&layeredClass) > 0);
    }
  }
  if (!textured) return;
  if (geometry->GetLayerCount() == 0) geometry->CreateLayer();
  KFbxLayer* first = geometry->GetLayer(0);
  KFbxLayerElementMaterial* element = first ? KFbxLayerElementMaterial::Create(geometry, "") : nullptr;
  if (!element) return;
  element->SetMappingMode(KFbxLayerElement::eAllSame);
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  // Index 0 exists on the node, since the textures found above belong to one of its materials.
  // That lets the new element pass CheckLayerElements.
  const int32_t index = 0;
  element->GetIndexArray().Add(&index, kMatcvIntType);
  first->SetMaterials(element);
}

}  // namespace

// Returns true also when there is nothing to move, and false only for a missing geometry or a
// layout that cannot be converted.
bool KFbxMaterialConverter::NodeTexturesToLayers(KFbxNode* node) {
  auto* geometry = node ? dynamic_cast<KFbxLayerContainer*>(node->GetGeometry()) : nullptr;
  if (!geometry) return false;
  // Content that is not loaded is brought in before the layers are examined.
  if (KFbxNodeAttribute* attribute = node->GetNodeAttribute())
    if (!attribute->IsContentLoaded() && attribute->GetPeripheral()) attribute->LoadContent();
  MatcvGiveMaterialElement(node, geometry);
  if (!CheckLayerElements(node, geometry)) return false;

  KFbxLayerElementMaterial* materials = nullptr;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
    if (!element) continue;
    if (materials) return false;
    materials = element;
  }
  if (!materials) return true;
  // A geometry that already has texture elements keeps them; nothing from the materials is merged
  // in.
  if (HasTextureElements(geometry)) return true;

  // All first-channel UV sets are taken off their layers, since a set left in place would make
  // FindLayerForUVSet pass over that layer for textures using another set. The flag records
  // whether the original has found a new place. Until then this list is what still refers to it,
  // so every set must be put back below.
  std::vector<std::pair<KFbxLayerElementUV*, bool>> uvSets;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    if (KFbxLayerElementUV* uvs = layer->GetUVs(kMatcvFirstChannel)) {
      uvSets.emplace_back(uvs, false);
      layer->SetUVs(nullptr, kMatcvFirstChannel);
    }
  }

  const int polygons = MatcvPolygonCount(geometry);
  // One slot per polygon if the materials vary by polygon, otherwise a single slot for the whole
  // geometry.
  const int slots = polygons >= 0 && materials->GetMappingMode() == KFbxLayerElement::eByPolygon ? polygons : 1;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  // A material's textures by channel, with their blend modes and UV sets,
  // gathered once per material index: the same few materials serve every
  // polygon, and gathering walks their channels' properties and connections.
  struct ChannelTexture {
    int channelType;
    KFbxObject* texture;
    int blendMode;
    // Position in uvSets, or -1 when no set has the texture's name.
    int uvSet;
    std::string uvSetName;
  };
  std::unordered_map<int, std::vector<ChannelTexture>> gathered;
  auto texturesOf = [&](int index) -> const std::vector<ChannelTexture>& {
    // The empty list is entered before anything is gathered, so a missing or untextured material
    // is also looked up only once. References to the lists stay valid when the map grows.
    const auto [it, added] = gathered.try_emplace(index);
    if (!added) return it->second;
    KFbxObject* material = node->GetMaterial(index);
    if (!material) return it->second;
    for (int c = 0; c < kChannels; ++c) {
      KFbxProperty property = material->FindPropertyByName(ChannelProperty(c), true);
      if (!property.IsValid()) continue;
      std::vector<std::pair<KFbxObject*, int>> textures;
      // A layered texture takes precedence over plain ones, and only the first of either kind is
      // used for a channel.
      if (property.CountSourceObjects(&layeredClass) > 0)
        FlattenLayeredTexture(textures, static_cast<KFbxLayeredTexture*>(property.GetSourceObject(&layeredClass, 0)));
      else if (KFbxObject* texture = property.GetSourceObject(&textureClass, 0))
        textures.emplace_back(texture, 5);
      for (auto& [texture, blendMode] : textures)
        it->second.push_back(
            {kMatcvFirstChannel + c, texture, blendMode, FindUVSetByName(uvSets, texture), MatcvUVSetName(texture)});
    }
    return it->second;
  };
  for (int s = 0; s < slots; ++s) {
    const int index = materials->GetIndexArray().GetIntAt(s);
    if (index == -1) continue;
    for (const ChannelTexture& entry : texturesOf(index)) {
      KFbxObject* texture = entry.texture;
      const int channelType = entry.channelType, blendMode = entry.blendMode, u = entry.uvSet;
      KFbxLayer* layer = FindLayerForUVSet(entry.uvSetName, channelType, blendMode, geometry, s, 0);
      if (!layer) continue;
      // If the layer already has UVs for the channel they carry the right name, because
      // FindLayerForUVSet passes over all others.
      if (u >= 0 && !layer->GetUVs(channelType)) {
        // The first use takes the original set; later uses get a copy, so one UV element does not
        // end up in several places.
        if (!uvSets[size_t(u)].second) {
          layer->SetUVs(uvSets[size_t(u)].first, channelType);
          uvSets[size_t(u)].second = true;
        } else if (KFbxLayerElementUV* copy =
                       KFbxLayerElementUV::Create(geometry, uvSets[size_t(u)].first->GetName())) {
          copy->Assign(*uvSets[size_t(u)].first);
          layer->SetUVs(copy, channelType);
        }
      }
      KFbxLayerElementTexture* element = layer->GetTextures(channelType);
      if (!element) {
        element = KFbxLayerElementTexture::Create(geometry, "");
        if (!element) continue;
        layer->SetTextures(channelType, element);
        // Marks all slots free. Only the current one is filled below, which leaves the others open
        // to textures of later polygons.
        InitTextureElement(element, slots, blendMode);
      }
      KFbxLayerElementArray& direct = element->GetDirectArray();
      // Each texture is listed once and shared through its position: three polygons with the same
      // texture in a new element give one direct entry and the indices 0, 0, 0.
      int32_t position = direct.Find(&texture);
      if (position < 0) position = direct.Add(&texture, kMatcvReferenceType);
      element->GetIndexArray().SetAt(s, &position, kMatcvIntType);
    }
  }

  // UV sets that no texture asked for go back to the first layer with a free first channel, or to
  // a new layer, so they are not lost.
  for (auto& [uvs, used] : uvSets) {
    if (used) continue;
    KFbxLayer* target = nullptr;
    for (int l = 0; l < geometry->GetLayerCount() && !target; ++l)
      if (!geometry->GetLayer(l)->GetUVs(kMatcvFirstChannel)) target = geometry->GetLayer(l);
    if (!target) target = MatcvNewLayer(geometry);
    if (target) target->SetUVs(uvs, kMatcvFirstChannel);
  }

  // Indices in the material element count the node's materials, so the list follows the node's
  // order without leaving out any entry.
  std::vector<KFbxObject*> nodeMaterials;
  for (int i = 0; i < node->GetMaterialCount(); ++i)
    nodeMaterials.push_back(node->GetMaterial(i));
  KFbxSetMaterialReferences(materials->GetDirectArray(), nodeMaterials);
  return true;
}

// ---- layer model to material model ----

bool KFbxMaterialConverter::AssignTexturesToMaterials(KFbxScene* scene) {
  // The tables hold bare pointers into the scene converted last, so they are emptied before
  // anything else, even when the new scene is null.
  mTables->combinations.Clear();
  mTables->layered.Clear();
  mTables->adopted.clear();
  mTables->replaced.clear();
  if (!scene) return false;
  KFbxNormalizeMaterialElements(scene);
  bool ok = true;
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&nodeClass); ++i) {
    auto* node = static_cast<KFbxNode*>(scene->GetSrcObject(&nodeClass, i));
    if (node && node->GetGeometry()) ok = NodeLayersToMaterials(node) && ok;
  }
  // A material that its clones replaced everywhere would stay in the scene
  // connected to nothing, and a writer would write it beside its clone.
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  // Runs after all nodes, since a material replaced on one node may still be in use on another.
  for (KFbxObject* material : mTables->replaced) {
    // Connections to documents do not count as use; a connection to a property or to any other
    // object does.
    bool used = material->RootProperty().CountDstPlainProperties() > 0;
    for (int d = 0; d < material->GetDstObjectCount() && !used; ++d) {
      KFbxObject* destination = material->GetDstObject(nullptr, d);
      used = destination && !destination->Is(documentClass);
    }
    if (!used) material->Delete();
  }
  // The list may now contain pointers to deleted materials.
  mTables->replaced.clear();
  return ok;
}

bool KFbxMaterialConverter::NodeLayersToMaterials(KFbxNode* node) {
  if (!node || !node->GetGeometry()) return false;
  for (int a = 0; a < node->GetNodeAttributeCount(); ++a) {
    KFbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
    // Subdivision attributes are passed over, and so are attributes that have no layers.
    if (!attribute || attribute->GetAttributeType() == eKFbxSubdiv) continue;
    auto* geometry = dynamic_cast<KFbxLayerContainer*>(attribute);
    if (!geometry) continue;
    const int outcome = ConvertAttributeToMaterials(node, geometry);
    // 1 goes on to the next attribute. 0, for a geometry without texture elements, ends the node
    // as a success, and -1 ends it as a failure.
    if (outcome <= 0) return outcome == 0;
  }
  return true;
}

// Decides whether a combination may use the original material instead of a clone. That is possible
// only in kept-materials mode, and for one combination per material.
bool KFbxMaterialConverter::AdoptsMaterial(KFbxObject* material) const {
  if (!mKeepSourceMaterials || !material) return false;
  // The texture test below is not enough: a material adopted for a combination without textures
  // still looks free, and a second combination would then change it for the first one's polygons.
  if (std::find(mTables->adopted.begin(), mTables->adopted.end(), material) != mTables->adopted.end()) return false;
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  for (int c = 0; c < kChannels; ++c) {
    KFbxProperty property = material->FindPropertyByName(ChannelProperty(c), true);
    if (property.IsValid() &&
        (property.CountSourceObjects(&textureClass) > 0 || property.CountSourceObjects(&layeredClass) > 0))
      return false;
  }
  return true;
}

// Returns -1 if the layout cannot be converted, 0 if there are no texture elements, and 1 after a
// conversion. In the last case the node's materials have been replaced and the texture elements
// are gone.
int KFbxMaterialConverter::ConvertAttributeToMaterials(KFbxNode* node, KFbxLayerContainer* geometry) {
  // A default material for textured geometry without materials.
  bool anyMaterialElement = false;
  for (int l = 0; l < geometry->GetLayerCount(); ++l)
    anyMaterialElement = anyMaterialElement || geometry->GetLayer(l)->GetMaterials();
  if ((!anyMaterialElement || node->GetMaterialCount() == 0) && HasTextureElements(geometry)) {
    const std::string name = std::string(node->GetName()) + "Mat";
    // A kept material serves instead: the element names the node's first.
    const bool useFirst = mKeepSourceMaterials && node->GetMaterialCount() > 0;
    KFbxSurfacePhong* phong = !useFirst && mManager ? KFbxSurfacePhong::Create(mManager, name.c_str()) : nullptr;
    if ((phong || useFirst) && geometry->GetLayer(0)) {
      KFbxLayer* layer0 = geometry->GetLayer(0);
      KFbxLayerElementMaterial* element = layer0->GetMaterials();
      if (!element && (element = KFbxLayerElementMaterial::Create(geometry, ""))) layer0->SetMaterials(element);
      // An element that was already there is reset as well: this point is reached with one only if
      // the node had no materials, so its indices referred to nothing.
      if (element) {
        element->SetMappingMode(KFbxLayerElement::eAllSame);
        element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
        if (phong && !node->RootProperty().IsConnectedToObject(phong)) node->AddMaterial(phong);
        KFbxLayerElementArray& indices = element->GetIndexArray();
        const int32_t zero = 0;
        indices.SetCount(1);
        indices.SetAt(0, &zero, kMatcvIntType);
      }
    }
  }

  // Comes after the default material, because a layer 0 without a material element is refused.
  if (!CheckLayerElements(node, geometry)) return -1;
  if (!HasTextureElements(geometry)) return 0;
  const bool byPolygon = HasByPolygonElements(geometry);
  NameUVSets(geometry);
  int slots = 1;
  if (byPolygon) {
    slots = MatcvPolygonCount(geometry);
    if (slots < 0) return -1;
    // From here each texture and material element can be read and written at any slot below slots.
    ExpandToByPolygon(geometry);
  }

  // Per slot: the combinations of its layers, merged down onto the layer
  // holding the material; each combination's value goes into the material
  // element at the slot.
  MatcvHashMap<KFbxMaterialCombination, int> local(slots, MatcvHashCombination, MatcvSameCombination);
  // Kept-materials mode: a material index already taken by a combination
  // with other textures gets a further index, so per-polygon textures stay.
  std::vector<int> takenIndices;
  // Further indices start after the node's own. With two materials, the first extra one is 2.
  int nextIndex = node->GetMaterialCount();
  int layeredCounter = 0;
  // Layered textures made in this call. Only these may be extended or deleted.
  std::vector<KFbxObject*> createdLayered;
  const int layerCount = geometry->GetLayerCount();
  // The node's materials, asked for once: the slots below do not change them.
  std::vector<KFbxObject*> nodeMaterials;
  for (int i = 0; i < node->GetMaterialCount(); ++i)
    nodeMaterials.push_back(node->GetMaterial(i));
  // What a slot reads: its material and texture indices on every layer. A
  // slot reading the same indices as the one before it, which merged no
  // textures into a layered one, finds every combination already known and
  // writes the same values: those writes are repeated without building the
  // combinations again (a per-polygon element is mostly runs of one entry).
  std::vector<KFbxLayerElementArray*> slotSources;
  for (int i = 0; i < layerCount; ++i) {
    KFbxLayer* layer = geometry->GetLayer(i);
    if (KFbxLayerElementMaterial* element = layer->GetMaterials()) slotSources.push_back(&element->GetIndexArray());
    for (int c = 0; c < kChannels; ++c)
      if (KFbxLayerElementTexture* element = layer->GetTextures(kMatcvFirstChannel + c))
        slotSources.push_back(&element->GetIndexArray());
  }
  std::vector<int32_t> slotKey(slotSources.size()), previousKey(slotSources.size());
  std::vector<std::pair<KFbxLayerElementMaterial*, int32_t>> slotWrites;
  // Stays false until one slot has been worked out in full: previousKey starts as zeros and could
  // match a real first slot whose indices are all 0.
  bool repeatable = false;
  for (int s = 0; s < slots; ++s) {
    for (size_t k = 0; k < slotSources.size(); ++k)
      slotKey[k] = slotSources[k]->GetIntAt(s);
    if (repeatable && slotKey == previousKey) {
      for (auto& [element, value] : slotWrites)
        if (element) element->GetIndexArray().SetAt(s, &value, kMatcvIntType);
      continue;
    }
    // Both vectors have the same size, so the swap only exchanges buffers; slotKey is refilled for
    // the next slot.
    previousKey.swap(slotKey);
    slotWrites.clear();
    bool merged = false;
    std::vector<std::pair<KFbxMaterialCombination, int>> combinations;
    for (int i = 0; i < layerCount; ++i) {
      KFbxLayer* layer = geometry->GetLayer(i);
      KFbxMaterialCombination combination;
      combination.material = GetSlotMaterial(s, layer, node, &nodeMaterials);
      combination.materialIndex = GetSlotMaterialIndex(s, layer);
      GetSlotTextures(s, layer, combination);
      // A layer with a material opens a new combination, and the layers without one after it add
      // their textures to that.
      if (combination.material) {
        combinations.emplace_back(combination, i);
        continue;
      }
      if (combinations.empty()) continue;
      // The reference stays valid because nothing is added to combinations while this layer is
      // merged.
      KFbxMaterialCombination& last = combinations.back().first;
      for (int c = 0; c < kChannels; ++c) {
        KFbxObject* texture = combination.textures[c];
        if (!texture) continue;
        KFbxObject*& stored = last.textures[c];
        // A free channel takes texture and mode as they are. Stacking is needed only when a second
        // texture meets the same channel.
        if (!stored) {
          stored = texture;
          last.blendModes[c] = combination.blendModes[c];
          continue;
        }
        merged = true;
        if (KFbxLayeredTexture* layered = MatcvAsLayered(stored);
            layered && std::find(createdLayered.begin(), createdLayered.end(), stored) != createdLayered.end()) {
          // A layered texture of this merge takes the further layer; one read
          // from the file is shared and is stacked into a new one instead.
          layered->ConnectSrcObject(texture);
          // Connecting comes first, so that the last layer info is that of the new texture. With a
          // and b already stacked, c becomes the third source and its mode goes to index 2.
          layered->SetLayerBlendMode(layered->GetLayerInfoCount() - 1,
                                     ToLayeredTextureBlendMode(combination.blendModes[c]));
        } else {
          const std::string name = "NewLayeredTexture" + std::to_string(layeredCounter++);
          KFbxLayeredTexture* created = mManager ? KFbxLayeredTexture::Create(mManager, name.c_str()) : nullptr;
          if (!created) continue;
          createdLayered.push_back(created);
          created->ConnectSrcObject(stored);
          created->ConnectSrcObject(texture);
          created->SetLayerBlendMode(0, ToLayeredTextureBlendMode(last.blendModes[c]));
          created->SetLayerBlendMode(1, ToLayeredTextureBlendMode(combination.blendModes[c]));
          // Both modes have just been stored in the layered texture, so the channel's own is
          // cleared. Left in place, it could make combinations with the same stack compare
          // unequal.
          stored = created;
          last.blendModes[c] = KFbxMaterialCombination::kNoBlendMode;
        }
      }
    }

    // Equal layered textures are reduced to the one entered first. This has to happen before the
    // search in local, because combinations compare textures by address and equal stacks would
    // otherwise count as different.
    std::vector<KFbxObject*> duplicates;
    for (auto& entry : combinations) {
      KFbxMaterialCombination& combination = entry.first;
      for (int c = 0; c < kChannels; ++c) {
        KFbxLayeredTexture* layered = MatcvAsLayered(combination.textures[c]);
        if (!layered) continue;
        auto* known = mTables->layered.Find(layered);
        if (!known) {
          mTables->layered.Insert(layered, true);
        } else if (known->key != layered) {
          // Only layered textures made here are destroyed: one read from the
          // file may still be referenced by other geometries.
          if (std::find(createdLayered.begin(), createdLayered.end(), layered) != createdLayered.end() &&
              std::find(duplicates.begin(), duplicates.end(), layered) == duplicates.end())
            duplicates.push_back(layered);
          combination.textures[c] = known->key;
          combination.blendModes[c] = KFbxMaterialCombination::kNoBlendMode;
        }
      }
    }
    for (auto& [combination, layerIndex] : combinations) {
      auto* known = local.Find(combination);
      int value = known ? known->value : combination.materialIndex;
      if (!known) {
        // With two materials on the node, material 0 with texture a keeps index 0, and material 0
        // with texture b gets index 2. Negative values pass unchanged, so an unassigned slot stays
        // at -1.
        if (mKeepSourceMaterials && value >= 0) {
          if (std::find(takenIndices.begin(), takenIndices.end(), value) != takenIndices.end())
            value = nextIndex++;
          else
            takenIndices.push_back(value);
        }
        local.Insert(combination, value);
      }
      KFbxLayerElementMaterial* element = geometry->GetLayer(layerIndex)->GetMaterials();
      // Slots with the same combination get the same value, so the element now selects
      // combinations and no longer just source materials.
      if (element) element->GetIndexArray().SetAt(s, &value, kMatcvIntType);
      slotWrites.emplace_back(element, value);
    }
    repeatable = !merged && duplicates.empty();
    for (KFbxObject* duplicate : duplicates) {
      // Removed from the list before deletion, so that a later object at the same address is not
      // mistaken for one made here. The combinations already point to the kept texture.
      createdLayered.erase(std::find(createdLayered.begin(), createdLayered.end(), duplicate));
      duplicate->Delete();
    }
  }

  // The node's materials become the materials built for the combinations.
  KFbxLayer* layer0 = geometry->GetLayer(0);
  KFbxLayerElementMaterial* materials = layer0 ? layer0->GetMaterials() : nullptr;
  if (materials) {
    // Further indices of the kept-materials mode follow the node's own.
    const int count = std::max(node->GetMaterialCount(), nextIndex);
    // count is taken before this call, which empties the node's list.
    node->RemoveAllMaterials();
    // Holds the material for each index value. An index that no combination uses stays null.
    std::vector<KFbxObject*> places(size_t(std::max(0, count)), nullptr);
    KFbxObject* container = node->GetScene();
    local.ForEach([&](const KFbxMaterialCombination& combination, int value) {
      KFbxObject* material = nullptr;
      // An equal combination from an earlier geometry supplies its material, so both share it. The
      // material index is part of the key and must match too.
      if (auto* known = mTables->combinations.Find(combination)) {
        material = known->value;
      } else if (combination.material && AdoptsMaterial(combination.material)) {
        material = combination.material;
        mTables->adopted.push_back(material);
        for (int c = 0; c < kChannels; ++c)
          if (combination.textures[c]) ConnectChannelTexture(material, combination.textures[c], c);
        mTables->combinations.Insert(combination, material);
      } else if (combination.material) {
        material = combination.material->Clone(0, container);
        // Each original is noted once. AssignTexturesToMaterials later deletes those that nothing
        // uses any more.
        if (material && std::find(mTables->replaced.begin(), mTables->replaced.end(), combination.material) ==
                            mTables->replaced.end())
          mTables->replaced.push_back(combination.material);
        if (material)
          for (int c = 0; c < kChannels; ++c)
            if (combination.textures[c]) ConnectChannelTexture(material, combination.textures[c], c);
        // A failed clone is entered as null, so it is not tried again for the same combination.
        mTables->combinations.Insert(combination, material);
      }
      // Combinations of the default material have the value -1 and get no place on the node.
      if (material && value >= 0 && value < count) places[size_t(value)] = material;
    });
    KFbxLayerElementArray& indices = materials->GetIndexArray();
    // Unused indices are dropped, so the later materials move down and their indices are
    // rewritten. With places null, A, B, A goes to position 0 and 1 becomes 0, then B goes to 1
    // and 2 becomes 1. Ascending order is needed: in the other direction B's new 1 would be
    // changed to 0 along with A's.
    for (int i = 0; i < count; ++i) {
      KFbxObject* material = places[size_t(i)];
      if (!material) continue;
      int32_t j = node->AddMaterial(material);
      if (j < 0) j = int32_t(std::find(places.begin(), places.end(), material) - places.begin());
      if (j == i) continue;
      for (int k = 0; k < indices.GetCount(); ++k)
        if (indices.GetIntAt(k) == i) indices.SetAt(k, &j, kMatcvIntType);
    }
  }

  // Textures now live on the materials.
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  // One element may be attached to several channels or layers. It is detached from each of them
  // but destroyed once.
  std::vector<KFbxLayerElement*> destroyed;
  for (int l = 0; l < geometry->GetLayerCount(); ++l) {
    KFbxLayer* layer = geometry->GetLayer(l);
    for (int c = 0; c < kChannels; ++c) {
      KFbxLayerElementTexture* element = layer->GetTextures(kMatcvFirstChannel + c);
      if (!element) continue;
      layer->SetTextures(kMatcvFirstChannel + c, nullptr);
      if (std::find(destroyed.begin(), destroyed.end(), element) != destroyed.end()) continue;
      destroyed.push_back(element);
      element->Destroy();
    }
  }
  // Removes textures connected to the node itself; those on its materials are untouched.
  node->RootProperty().DisconnectAllSrcObject(&textureClass);
  // The count is fixed because the loop appends layers, and these hold only first-channel UVs that
  // need no move.
  const int layersBefore = geometry->GetLayerCount();
  for (int l = 0; l < layersBefore; ++l) {
    for (int c = 1; c < kChannels; ++c) {
      KFbxLayer* layer = geometry->GetLayer(l);
      KFbxLayerElementUV* uvs = layer->GetUVs(kMatcvFirstChannel + c);
      if (!uvs) continue;
      // UV sets of the other channels move to the first channel, on a new layer if that place is
      // taken. Textures still find them, as NameUVSets has written the set's name into each
      // texture's UVSet property. A layer with UVs on channels 0 and 9 keeps the first and passes
      // the second to a new layer.
      KFbxLayer* target = layer->GetUVs(kMatcvFirstChannel) ? MatcvNewLayer(geometry) : layer;
      if (!target) continue;
      layer->SetUVs(nullptr, kMatcvFirstChannel + c);
      target->SetUVs(uvs, kMatcvFirstChannel);
    }
  }
  // The references in the material elements date from before the node's list was rebuilt, so they
  // are set to an empty list.
  for (int l = 0; l < geometry->GetLayerCount(); ++l)
    if (KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials())
      KFbxSetMaterialReferences(element->GetDirectArray(), {});
  return 1;
}
