// CdnTextureKernel: the textured materials of the project. Turns an image
// into a file texture and a textured material for a mapping group, saves and
// deletes texture image files, reloads textures, and deletes materials (the
// unused ones or a given list) together with their textures.
//
// It registers no item ids; the editor calls it directly. Every undoable
// change goes through the scene-graph kernel's operations; the reload
// action and the "Delete Materials" group go through this part's own
// sub-kernel base.
//
// Texture files live in the working folder (the WorkingDir preference) under
// the material's name reduced to one file-name component
// (CsgKernel::GetTextureSnapshotPath). Files are written and deleted only
// there: a name that would lead elsewhere is never deleted. Writing and
// deleting files is not part of any undo step. GUI thread only.
#pragma once

#include "database/elements/CdnCollection.h"
#include "kernel/base/CdnSubKernel.h"

#include <cstdint>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {
class CsgMaterial;
}  // namespace scenegraph
inline namespace scenegraph_kernel {
class CsgKernel;
}  // namespace scenegraph_kernel
inline namespace kernels {

class CdnTextureKernel : public CdnSubKernel {
public:
  CdnTextureKernel();
  ~CdnTextureKernel() override;

  // Set by the application kernel after construction (not owned).
  void SetSceneKernel(CsgKernel* scene) { m_sceneKernel = scene; }
  CsgKernel* GetSceneKernel() const { return m_sceneKernel; }

  // No item ids: nothing to register, nothing to answer.
  void RegisterIds() override {}
  bool CanCommitItem(std::int32_t) override { return true; }

  // Submits a "Reload Texture" step (the texture's file read again) for a
  // material with a file texture, then clears the texture's saved flag.
  void ReloadTexture(CsgMaterial* material);
  // Submits a "Replace Texture Image" step giving the file texture of that
  // id the image (owned from here on; deleted when there is no such
  // texture, then nothing is done) and clears its saved flag. The image
  // comes from the texture's own file: the file is not written.
  void ReplaceTextureImage(std::int32_t textureId, CdnImage* image);
  // True when at least one file texture's image changed since its GL copy
  // was made (its reload flag): each is uploaded again at its next draw.
  bool ReloadChangedTextures();
  // Deletes the material's texture file in the working folder (material
  // with a file texture only); a failure is ignored.
  void DeleteTextureFile(CsgMaterial* material);
  // Writes the texture image under the material's texture file name; false
  // without a file texture or when the write fails.
  bool SaveTextureImage(CsgMaterial* material);
  // A file texture of the image (owned from here on) and a textured
  // material named after the group with "_TX", the group pointed at it
  // (undoable), the image written; the new material's id, or -1 (image
  // deleted, nothing created) when the group does not exist. The caller
  // wraps the call in its own undo group.
  std::int32_t CreateTextureForMappingGroup(std::int32_t groupId, CdnImage* image);
  // The texture files of every textured material; no undo, materials stay.
  void DeleteAllTextureFiles();
  // Appends every textured colour material no face of any mesh uses.
  void FindUnusedMaterials(CdnCollection<CsgMaterial*>& out);
  // One undo step "Delete Materials": their mapping groups lose them, their
  // file textures and the materials go. Files stay on disk.
  void DeleteMaterials(const CdnCollection<CsgMaterial*>& materials);
  // DeleteMaterials of the unused ones; false when there was none.
  bool DeleteUnusedMaterials();

  // The material's texture file: the working folder, "/", one file-name
  // component made of the material's name, ".png" or ".exr" (float image).
  CdnString GetTextureFileName(CsgMaterial* material);
  // True when path is a file directly inside the working folder.
  bool IsInWorkingFolder(const CdnString& path) const;

private:
  CsgKernel* m_sceneKernel = nullptr;
};

}  // namespace kernels
}  // namespace zp
