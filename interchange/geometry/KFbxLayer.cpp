/*
 * Manages the elements of one geometry layer in two arrays indexed by type number: mSlots holds
 * the elements of types 1 to 13 and the UV set of each texture channel, mTextures the texture
 * element of each channel. The default UV set sits in two slots, eUV and eDiffuseTextures, and
 * clearing, copying, measuring and streaming all have to allow for that. Clear destroys the
 * elements, and Assign clears first and then rebuilds copies for this layer's owner. WriteContent
 * and ReadContent walk the slots in the same fixed order, so a change to one needs the same change
 * in the other.
 */
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"

#include "interchange/base/files/KFbxStream.h"
#include "interchange/geometry/KFbxContentStream.h"
#include "interchange/geometry/KFbxLayerContainer.h"

namespace {

// Indexed directly by type number, hence the empty entry for 0.
constexpr const char* kElementTypeNames[] = {"",
                                             "LayerElementNormal",
                                             "LayerElementBinormal",
                                             "LayerElementTangent",
                                             "LayerElementMaterial",
                                             "LayerElementPolygonGroup",
                                             "LayerElementUV",
                                             "LayerElementColor",
                                             "LayerElementSmoothing",
                                             "LayerElementVertexCrease",
                                             "LayerElementEdgeCrease",
                                             "LayerElementHole",
                                             "LayerElementUserData",
                                             "LayerElementVisibility"};

struct KgeoChannel {
  const char* name;
  const char* textureElement;
  const char* uvElement;
  EKFbxBuiltInDataType dataType;
};

// KgeoChannelOf finds a row by the channel's distance from kFirstChannel, so the rows must keep
// the order of the channel numbers.
constexpr KgeoChannel kChannels[] = {
    {"Diffuse", "LayerElementTexture", "LayerElementUV", eDTDiffuse},
    {"DiffuseFactor", "LayerElementDiffuseFactorTextures", "LayerElementDiffuseFactorUV", eDTDiffuseFactor},
    {"Emissive", "LayerElementEmissive_Textures", "LayerElementEmissiveUV", eDTEmissive},
    {"EmissiveFactor", "LayerElementEmissiveFactorTextures", "LayerElementEmissiveFactorUV", eDTEmissiveFactor},
    {"Ambient", "LayerElementAmbientTextures", "LayerElementAmbientUV", eDTAmbient},
    {"AmbientFactor", "LayerElementAmbientFactorTextures", "LayerElementAmbientFactorUV", eDTAmbientFactor},
    {"Specular", "LayerElementSpecularTextures", "LayerElementSpecularUV", eDTSpecular},
    {"SpecularFactor", "LayerElementSpecularFactorTextures", "LayerElementSpecularFactorUV", eDTSpecularFactor},
    {"Shininess", "LayerElementShininessTextures", "LayerElementShininessUV", eDTShininess},
    {"NormalMap", "LayerElementNormalMapTextures", "LayerElementNormalMapUV", eDTNormalMap},
    {"Bump", "LayerElementBumpTextures", "LayerElementBumpUV", eDTBump},
    {"Transparent", "LayerElementTransparentTextures", "LayerElementTransparentUV", eDTTransparent},
    {"TransparencyFactor", "LayerElementTransparencyFactorTextures", "LayerElementTransparencyFactorUV",
     eDTTransparencyFactor},
    {"Reflection", "LayerElementReflectionTextures", "LayerElementReflectionUV", eDTReflection},
    {"ReflectionFactor", "LayerElementReflectionFactorTextures", "LayerElementReflectionFactorUV", eDTReflectionFactor},
    {"Displacement", "LayerElementDisplacementTextures", "LayerElementDisplacementUV", eDTDisplacement},
    {"VectorDisplacement", "LayerElementVectorDisplacementTextures", "LayerElementVectorDisplacementUV",
     eDTVectorDisplacement},
};

const KgeoChannel* KgeoChannelOf(int channel) {
  return KFbxLayer::IsChannel(channel) ? &kChannels[channel - KFbxLayerElement::kFirstChannel] : nullptr;
}

// A new element of the same kind as a source element of `type` (1-13 except 6 and 12).
KFbxLayerElement* KgeoCreateOfType(int type, KFbxLayerContainer* owner, const char* name) {
  // UV sets (6) and user data (12) end in null here: MakeElement and Assign handle both before
  // they get this far. The two crease types share one class, and only the slot tells them apart.
  switch (type) {
    case 1: return KFbxLayerElementNormal::Create(owner, name);
    case 2: return KFbxLayerElementBinormal::Create(owner, name);
    case 3: return KFbxLayerElementTangent::Create(owner, name);
    case 4: return KFbxLayerElementMaterial::Create(owner, name);
    case 5: return KFbxLayerElementPolygonGroup::Create(owner, name);
    case 7: return KFbxLayerElementVertexColor::Create(owner, name);
    case 8: return KFbxLayerElementSmoothing::Create(owner, name);
    case 9:
    case 10: return KFbxLayerElementCrease::Create(owner, name);
    case 11: return KFbxLayerElementHole::Create(owner, name);
    case 13: return KFbxLayerElementVisibility::Create(owner, name);
    default: return nullptr;
  }
}

void KgeoDestroyElement(KFbxLayerElement* element) {
  if (!element) return;
  element->Clear();
  element->Destroy();
}

// Reads and drops one element content of a kind this kit cannot rebuild (user data).
bool KgeoSkipElementContent(KFbxStream& stream) {
  // The content has to be read to move the stream on to the next record. A throwaway element
  // without an owner takes it in, and the result is kept until that element is destroyed.
  KFbxLayerElement* scratch = KFbxCreateLayerElement<KFbxLayerElementVisibility>(nullptr, "", eDTLayerElementUserData);
  if (!scratch) return false;
  const bool read = scratch->ReadContent(stream);
  scratch->Destroy();
  return read;
}

}  // namespace

const char* KFbxLayer::ElementTypeName(int type) { return type >= 1 && type <= 13 ? kElementTypeNames[type] : ""; }
const char* KFbxLayer::TextureElementName(int channel) {
  const KgeoChannel* c = KgeoChannelOf(channel);
  return c ? c->textureElement : "";
}
const char* KFbxLayer::UVElementName(int channel) {
  const KgeoChannel* c = KgeoChannelOf(channel);
  return c ? c->uvElement : "";
}
const char* KFbxLayer::ChannelName(int channel) {
  const KgeoChannel* c = KgeoChannelOf(channel);
  return c ? c->name : "";
}
const KFbxDataType& KFbxLayer::ChannelDataType(int channel) {
  const KgeoChannel* c = KgeoChannelOf(channel);
  // A number that is no channel gives the undefined layer element type, so the reference is valid
  // in either case.
  return KFbxGetBuiltInDataType(c ? c->dataType : eDTLayerElementUndefined);
}

KFbxLayerElementUV* KFbxLayer::GetUVs(int channel) const {
  return IsChannel(channel) ? static_cast<KFbxLayerElementUV*>(mSlots[channel]) : nullptr;
}

KFbxLayerElementTexture* KFbxLayer::GetTextures(int channel) const {
  return IsChannel(channel) ? mTextures[channel] : nullptr;
}

void KFbxLayer::SetUVs(KFbxLayerElementUV* element, int channel) {
  if (!IsChannel(channel)) return;
  mSlots[channel] = element;
  // Keeps the default UV set reachable under both numbers, also when null is passed to remove it.
  // The element that was there before is not destroyed.
  if (channel == KFbxLayerElement::eDiffuseTextures) mSlots[KFbxLayerElement::eUV] = element;
}

void KFbxLayer::SetTextures(int channel, KFbxLayerElementTexture* element) {
  if (!IsChannel(channel)) return;
  mTextures[channel] = element;
  // The data type follows the channel, so an element moved to another channel takes on that
  // channel's type.
  if (element) element->SetDataType(ChannelDataType(channel));
}

KFbxLayerElement* KFbxLayer::ElementAt(int type, bool isUV) const {
  if (type >= 1 && type <= 13) return mSlots[type];
  if (IsChannel(type)) return isUV ? mSlots[type] : mTextures[type];
  return nullptr;
}

void KFbxLayer::PutElement(KFbxLayerElement* element, int type, bool isUV) {
  if (type >= 1 && type <= 13)
    mSlots[type] = element;
  else if (IsChannel(type) && isUV)
    mSlots[type] = element;
  else if (IsChannel(type))
    mTextures[type] = static_cast<KFbxLayerElementTexture*>(element);
}

KFbxLayerElement* KFbxLayer::MakeElement(int type, bool isUV) {
  // User data cannot be created from a type number alone, so the answer is the element already
  // present, or null.
  if (type == KFbxLayerElement::eUserData) return mSlots[type];
  if (type == KFbxLayerElement::eUV || (IsChannel(type) && isUV)) {
    KFbxLayerElementUV* uv = KFbxLayerElementUV::Create(mOwner, "");
    // A request for eUV is turned into one for the diffuse channel, whose SetUVs call fills both
    // slots with the new element.
    if (uv) SetUVs(uv, type == KFbxLayerElement::eUV ? int(KFbxLayerElement::eDiffuseTextures) : type);
    return uv;
  }
  if (IsChannel(type)) {
    KFbxLayerElementTexture* texture = KFbxLayerElementTexture::Create(mOwner, "");
    if (texture) mTextures[type] = texture;
    return texture;
  }
  KFbxLayerElement* element = KgeoCreateOfType(type, mOwner, "");
  if (element) mSlots[type] = element;
  return element;
}

int KFbxLayer::CountUVChannels() const {
  int count = 0;
  // Only channel slots are visited, so the default UV set counts once although eUV holds it too.
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
    if (mSlots[c]) ++count;
  return count;
}

void KFbxLayer::ListUVChannels(KPtrArray<int32_t>& channels) const {
  channels.Clear();
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
    if (mSlots[c]) channels.Add(c);
}

void KFbxLayer::ListUVElements(KPtrArray<KFbxLayerElementUV*>& elements) const {
  elements.Clear();
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
    if (mSlots[c]) elements.Add(static_cast<KFbxLayerElementUV*>(mSlots[c]));
}

size_t KFbxLayer::MemoryFootprint() {
  size_t total = sizeof(*this);
  KPtrArray<KFbxLayerElement*> counted;
  auto count = [&](KFbxLayerElement* element) {
    // Elements already seen are skipped: the default UV set turns up under eUV and again under
    // eDiffuseTextures, but its size is added once.
    if (!element || counted.Find(element) >= 0) return;
    counted.Add(element);
    total += element->MemoryFootprint();
  };
  for (int t = 1; t < KFbxLayerElement::eTypeCount; ++t) {
    count(mSlots[t]);
    count(mTextures[t]);
  }
  return total;
}

void KFbxLayer::Clear() {
  for (int t = 1; t < KFbxLayerElement::eTypeCount; ++t) {
    // The eUV slot is only emptied, because its element is destroyed through the diffuse channel;
    // destroying it here as well would do so twice.
    if (t != KFbxLayerElement::eUV) KgeoDestroyElement(mSlots[t]);
    KgeoDestroyElement(mTextures[t]);
    mSlots[t] = nullptr;
    mTextures[t] = nullptr;
  }
}

void KFbxLayer::Assign(const KFbxLayer& source) {
  // Without this test, assigning a layer to itself would clear the very elements to be copied.
  if (&source == this) return;
  Clear();
  for (int t = 1; t <= 13; ++t) {
    KFbxLayerElement* from = source.mSlots[t];
    // Skipped because the UV loop below copies the same element through the diffuse channel.
    if (!from || t == KFbxLayerElement::eUV) continue;
    if (t == KFbxLayerElement::eUserData) {
      // User data needs its own Clone, as KgeoCreateOfType has no case for it; the name is then
      // set separately.
      KFbxLayerElementUserData* clone =
          KFbxLayerElementUserData::Clone(mOwner, static_cast<const KFbxLayerElementUserData&>(*from));
      if (clone) clone->SetName(from->GetName());
      mSlots[t] = clone;
      continue;
    }
    KFbxLayerElement* copy = KgeoCreateOfType(t, mOwner, from->GetName());
    if (!copy) continue;
    copy->Assign(*from);
    mSlots[t] = copy;
  }
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c) {
    if (KFbxLayerElementTexture* from = source.mTextures[c]) {
      if (KFbxLayerElementTexture* copy = KFbxLayerElementTexture::Create(mOwner, from->GetName())) {
        copy->Assign(*from);
        copy->SetBlendMode(from->GetBlendMode());
        copy->SetAlpha(from->GetAlpha());
        mTextures[c] = copy;
      }
    }
    if (KFbxLayerElement* from = source.mSlots[c]) {
      if (KFbxLayerElementUV* copy = KFbxLayerElementUV::Create(mOwner, from->GetName())) {
        copy->Assign(*from);
        mSlots[c] = copy;
      }
    }
  }
  // Both slots must point to the same copy again, or both be null when the source has no diffuse
  // UV set.
  mSlots[KFbxLayerElement::eUV] = mSlots[KFbxLayerElement::eDiffuseTextures];
}

bool KFbxLayer::WriteContent(KFbxStream& stream) const {
  // A record is the type number, a byte 0 or 1 for presence, and the content if present. Empty
  // slots are written too, which lets the reader expect a fixed sequence.
  auto record = [&stream](int type, KFbxLayerElement* element) {
    return KFbxWriteInt32(stream, type) && KFbxWriteUInt8(stream, element ? 1 : 0) &&
           (!element || element->WriteContent(stream));
  };
  for (int t = 1; t <= 13; ++t)
    if (!record(t, mSlots[t])) return false;
  // The texture record of a channel comes before its UV record, and both carry the same number;
  // only the order tells them apart. The default UV set is written twice, as type 6 and with the
  // diffuse channel.
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
    if (!record(c, mTextures[c]) || !record(c, mSlots[c])) return false;
  return true;
}

bool KFbxLayer::ReadContent(KFbxStream& stream) {
  auto record = [&stream, this](int type, bool isUV) {
    int32_t stored = 0;
    uint8_t present = 0;
    if (!KFbxReadInt32(stream, stored) || !KFbxReadUInt8(stream, present)) return false;
    // A type number other than the expected one means that the stream is out of step, and reading
    // stops.
    if (stored != type) return false;
    // A record marked as absent leaves an element that this layer already holds in place.
    if (present != 1) return true;
    if (type == KFbxLayerElement::eUserData && !mSlots[type]) return KgeoSkipElementContent(stream);
    KFbxLayerElement* element = ElementAt(type, isUV);
    // An existing element is filled again rather than replaced. The type 6 record creates the
    // default UV set in both slots, so the later diffuse UV record finds that element and reads
    // into it once more.
    if (!element) element = MakeElement(type, isUV);
    return element && element->ReadContent(stream);
  };
  for (int t = 1; t <= 13; ++t)
    if (!record(t, false)) return false;
  for (int c = KFbxLayerElement::kFirstChannel; c <= KFbxLayerElement::kLastChannel; ++c)
    if (!record(c, false) || !record(c, true)) return false;
  return true;
}
