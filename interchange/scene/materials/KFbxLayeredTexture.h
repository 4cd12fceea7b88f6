#pragma once
// KFbxProceduralTexture: a texture whose generated image is described by an
// opaque byte blob in its property "BlobProp".
// KFbxLayeredTexture: a texture that stacks the textures connected to it as
// sources. Each source texture has a layer record (blend mode, alpha), kept in
// step with the connections: a newly connected texture gets blend mode 5 and
// alpha 1, a disconnected one loses its record.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <vector>

class KFbxLayeredTexture : public KFbxTexture {
public:
  static KFbxClassHandle ClassId();
  static KFbxLayeredTexture* Create(KFbxKitManager* manager, const char* name);
  static KFbxLayeredTexture* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxLayeredTexture(KFbxKitManager* manager, const char* name) : KFbxTexture(manager, name) {}

  bool ConnectNotify(const KFbxConnectNotice& notice) override;

  // False for an index outside the records or a negative mode.
  bool SetLayerBlendMode(int index, int mode);
  bool GetLayerBlendMode(int index, int& mode) const;
  // False for an index outside the records or an alpha outside 0 to 1 (NaN too).
  bool SetLayerAlpha(int index, double alpha);
  bool GetLayerAlpha(int index, double& alpha) const;
  // Appends a record (readers fill the records before the textures connect).
  void AddLayerInfo(int blendMode, double alpha) { mLayers.push_back(LayerInfo{blendMode, alpha}); }
  // Removes record `index` (later ones move down); the connections stay.
  bool RemoveLayerInfo(int index);
  int GetLayerInfoCount() const { return int(mLayers.size()); }
  // Same source textures in the same order with equal blend modes (alphas
  // are not compared), then the texture comparison.
  bool IsEqual(const KFbxLayeredTexture& other) const;
  using KFbxTexture::IsEqual;

private:
  struct LayerInfo {
    int32_t blendMode = 0;
    double alpha = 0;
  };
  int SourceTextureCount() const;
  std::vector<LayerInfo> mLayers;
};

class KFbxProceduralTexture : public KFbxTexture {
public:
  static KFbxClassHandle ClassId();
  static KFbxProceduralTexture* Create(KFbxKitManager* manager, const char* name);
  static KFbxProceduralTexture* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxProceduralTexture(KFbxKitManager* manager, const char* name) : KFbxTexture(manager, name) {}

  // The texture properties, then "BlobProp" (Blob, empty by default).
  bool ConstructProperties(bool force) override;
  // The texture copy (same class only).
  void Copy(const KFbxObject& other) override;
  // The texture reset, then an empty blob.
  void Reset() override;

  // False when "BlobProp" is not valid.
  bool StoreBlob(const KFbxByteBlock& blob);
  // The empty blob when "BlobProp" is not valid.
  KFbxByteBlock FetchBlob() const;
  void ClearBlob();
  // The texture comparison, then equal blob bytes.
  bool IsEqual(const KFbxProceduralTexture& other) const;
  using KFbxTexture::IsEqual;

  KFbxProperty BlobProp;
};
