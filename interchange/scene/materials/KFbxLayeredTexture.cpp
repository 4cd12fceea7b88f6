/*
 * Keeps a list of blend records parallel to the textures connected as sources, and stores a
 * procedural texture's description as a blob property. ConnectNotify links the two lists: it adds
 * a record when a texture arrives and erases one when a texture is about to leave, so that record
 * i describes source texture i. The procedural texture reaches its blob through StoreBlob and
 * FetchBlob, which check the property first; ConstructProperties has to set it up before a blob
 * can be kept.
 */
#include "interchange/scene/materials/KFbxLayeredTexture.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

KFbxClassHandle KFbxLayeredTexture::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxLayeredTexture); }

KFbxLayeredTexture* KFbxLayeredTexture::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxLayeredTexture>(ClassId(), manager, name);
}

KFbxLayeredTexture* KFbxLayeredTexture::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxLayeredTexture>(ClassId(), container, name);
}

int KFbxLayeredTexture::SourceTextureCount() const {
  // The class filter leaves other sources out, so these indices can be matched with record
  // indices.
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  return GetSrcObjectCount(&textureClass);
}

bool KFbxLayeredTexture::ConnectNotify(const KFbxConnectNotice& notice) {
  // The base result is returned on each path; the upkeep of the records never changes it.
  const bool result = KFbxTexture::ConnectNotify(notice);
  // Only links between root properties, the texture's and this object's own, stand for a layer;
  // connections of other properties leave the records alone.
  if (notice.direction != 0 || !notice.source || !notice.destination || !notice.source->IsRoot() ||
      !(*notice.destination == RootProperty()))
    return result;
  KFbxObject* texture = notice.source->GetOwnerObject();
  if (!texture || texture == this || !texture->Is(KFbxTexture::ClassId())) return result;
  if (notice.kind == KFbxConnectNotice::eConnected) {
    const int count = SourceTextureCount();
    // Records added beforehand with AddLayerInfo are kept: with 2 records, the first texture gives
    // count 1 and nothing is added.
    if (int(mLayers.size()) < count) {
      mLayers.push_back(LayerInfo{});
      mLayers[size_t(count - 1)] = LayerInfo{5, 1.0};
    }
  } else if (notice.kind == KFbxConnectNotice::eDisconnecting) {
    const KFbxClassHandle textureClass = KFbxTexture::ClassId();
    // The texture is still looked up among the sources at this notice, which is how its index is
    // found. Going from the end, a texture listed twice loses its later record.
    for (int i = SourceTextureCount() - 1; i >= 0; --i) {
      if (GetSrcObject(&textureClass, i) != texture) continue;
      if (i < int(mLayers.size())) mLayers.erase(mLayers.begin() + i);
      break;
    }
  }
  return result;
}

bool KFbxLayeredTexture::SetLayerBlendMode(int index, int mode) {
  if (index < 0 || index >= int(mLayers.size()) || mode < 0) return false;
  mLayers[size_t(index)].blendMode = mode;
  return true;
}

bool KFbxLayeredTexture::GetLayerBlendMode(int index, int& mode) const {
  if (index < 0 || index >= int(mLayers.size())) return false;
  mode = mLayers[size_t(index)].blendMode;
  return true;
}

bool KFbxLayeredTexture::SetLayerAlpha(int index, double alpha) {
  // Written as a negated range because comparisons with NaN are false, so NaN is refused as well.
  if (index < 0 || index >= int(mLayers.size()) || !(alpha >= 0.0 && alpha <= 1.0)) return false;
  mLayers[size_t(index)].alpha = alpha;
  return true;
}

bool KFbxLayeredTexture::GetLayerAlpha(int index, double& alpha) const {
  if (index < 0 || index >= int(mLayers.size())) return false;
  alpha = mLayers[size_t(index)].alpha;
  return true;
}

bool KFbxLayeredTexture::RemoveLayerInfo(int index) {
  if (index < 0 || index >= int(mLayers.size())) return false;
  mLayers.erase(mLayers.begin() + index);
  return true;
}

bool KFbxLayeredTexture::IsEqual(const KFbxLayeredTexture& other) const {
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  const int count = SourceTextureCount();
  if (count != other.SourceTextureCount()) return false;
  for (int i = 0; i < count; ++i) {
    // Textures are compared by identity, not content, and records past the texture count are
    // ignored.
    if (GetSrcObject(&textureClass, i) != other.GetSrcObject(&textureClass, i)) return false;
    if (i >= int(mLayers.size()) || i >= int(other.mLayers.size())) return false;
    if (mLayers[size_t(i)].blendMode != other.mLayers[size_t(i)].blendMode) return false;
  }
  return KFbxTexture::IsEqual(other);
}

// ---- Procedural texture ---------------------------------------------------------------

KFbxClassHandle KFbxProceduralTexture::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxProceduralTexture); }

KFbxProceduralTexture* KFbxProceduralTexture::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxProceduralTexture>(ClassId(), manager, name);
}

KFbxProceduralTexture* KFbxProceduralTexture::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxProceduralTexture>(ClassId(), container, name);
}

bool KFbxProceduralTexture::ConstructProperties(bool force) {
  const bool result = KFbxTexture::ConstructProperties(force);
  const KFbxByteBlock empty;
  KFbxInitProperty(BlobProp, this, "BlobProp", KFbxGetBuiltInDataType(eDTBlob), eKFbxBlob, &empty, force, 0);
  return result;
}

void KFbxProceduralTexture::Copy(const KFbxObject& other) {
  // An object of another class leaves this one unchanged.
  if (IsSameClass(other)) KFbxTexture::Copy(other);
}

void KFbxProceduralTexture::Reset() {
  KFbxTexture::Reset();
  ClearBlob();
}

bool KFbxProceduralTexture::StoreBlob(const KFbxByteBlock& blob) {
  return BlobProp.IsValid() && BlobProp.SetValue(&blob, eKFbxBlob);
}

KFbxByteBlock KFbxProceduralTexture::FetchBlob() const {
  KFbxByteBlock blob;
  if (BlobProp.IsValid()) BlobProp.GetValue(&blob, eKFbxBlob);
  return blob;
}

void KFbxProceduralTexture::ClearBlob() {
  if (BlobProp.IsValid()) StoreBlob(KFbxByteBlock());
}

bool KFbxProceduralTexture::IsEqual(const KFbxProceduralTexture& other) const {
  // Two textures without a valid property both fetch an empty blob, so that alone does not make
  // them differ.
  return KFbxTexture::IsEqual(other) && FetchBlob() == other.FetchBlob();
}
