/*
 * Saves, reloads, creates and deletes file textures and the materials that carry them. A call
 * starts from a material, mapping group or texture id, checks by cast or lookup that its target
 * exists, then hands undoable changes to the scene-graph kernel or to an action. SaveTextureImage
 * records each path it wrote in a process-wide set and DeleteTextureFile consults that set, so a
 * file can be removed only after it was saved in the same run.
 */
#include "kernel/texture/CdnTextureKernel.h"

#include "database/elements/CdnDatabase.h"
#include "imaging/model/CdnImage.h"
#include "kernel/texture/CtxTextureActions.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <set>

namespace zp {
inline namespace kernels {

namespace {

// A null material gives null, so callers may pass in the result of a failed cast, as
// ReloadChangedTextures does.
CsgFileTexture* TextureKernelFileTexture(CsgMaterial* material) {
  auto* textured = dynamic_cast<CsgTexturableColorMaterial*>(material);
  return textured ? dynamic_cast<CsgFileTexture*>(textured->GetTexturableColor().GetTexture()) : nullptr;
}

QString TextureKernelQString(const CdnString& text) {
  const std::u16string& s = text.Text();
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The texture files this process wrote, by absolute path: the only ones it
// removes again (a file of the user's that only bears a material's name
// stays).
std::set<QString>& WrittenTextureFiles() {
  static std::set<QString> written;
  return written;
}

}  // namespace

CdnTextureKernel::CdnTextureKernel() = default;

CdnTextureKernel::~CdnTextureKernel() = default;

CdnString CdnTextureKernel::GetTextureFileName(CsgMaterial* material) {
  return m_sceneKernel ? m_sceneKernel->GetTextureSnapshotPath(material) : CdnString();
}

// The parent folder is made canonical, not the file, so a texture not yet on disk can still pass.
// With working folder /w, /w/a.png passes, while /w/sub/a.png and /w/../x/a.png fail because their
// parents are /w/sub and /x.
bool CdnTextureKernel::IsInWorkingFolder(const CdnString& path) const {
  const CdnPreferences* preferences = GetPreferences();
  if (!preferences || path.IsEmpty()) return false;
  const QString folder = TextureKernelQString(preferences->GetWorkingDir());
  if (folder.isEmpty()) return false;
  const QFileInfo file(TextureKernelQString(path));
  const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
  const QString working = QFileInfo(folder).canonicalFilePath();
  // canonicalFilePath gives an empty string for a folder that does not exist; without the first
  // test two missing folders would compare equal. A link is refused even when it lies directly in
  // the folder.
  return !working.isEmpty() && parent == working && !file.isSymLink();
}

void CdnTextureKernel::ReloadTexture(CsgMaterial* material) {
  CsgFileTexture* texture = TextureKernelFileTexture(material);
  if (!texture) return;
  DoAction(new CtxReloadTextureAction(material));
  texture->SetExported(false);
}

void CdnTextureKernel::ReplaceTextureImage(std::int32_t textureId, CdnImage* image) {
  CdnDatabase* db = GetDatabase();
  auto* texture = db ? dynamic_cast<CsgFileTexture*>(db->GetEntity(textureId)) : nullptr;
  // The action is built from the owning material, so a texture without an owner cannot be changed.
  // The image already belongs to this call and is freed before returning.
  if (!texture || !texture->GetOwner()) {
    delete image;
    return;
  }
  DoAction(new CtxReplaceTextureImageAction(texture->GetOwner(), image));
  texture->SetExported(false);
}

bool CdnTextureKernel::ReloadChangedTextures() {
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  bool changed = false;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
    if (CsgFileTexture* texture = TextureKernelFileTexture(dynamic_cast<CsgMaterial*>(it.Current()));
        texture && texture->IsReloadNeeded())
      changed = true;
  return changed;
}

void CdnTextureKernel::DeleteTextureFile(CsgMaterial* material) {
  if (!TextureKernelFileTexture(material)) return;
  const CdnString path = GetTextureFileName(material);
  // Names come from project files: only a file directly in the working
  // folder is ever removed.
  if (!IsInWorkingFolder(path)) return;
  const QString file = QFileInfo(TextureKernelQString(path)).absoluteFilePath();
  // erase returns the number of entries removed, so 0 means this process did not write the file. A
  // second call stops here until the texture is saved again.
  if (WrittenTextureFiles().erase(file) == 0) return;
  QFile::remove(file);
}

bool CdnTextureKernel::SaveTextureImage(CsgMaterial* material) {
  CsgFileTexture* texture = TextureKernelFileTexture(material);
  if (!texture) return false;
  const CdnString path = GetTextureFileName(material);
  // SaveImage takes no path, so the name has to be set first. The texture keeps it, and a later
  // reload reads from it.
  texture->SetFileName(path);
  const bool written = texture->SaveImage();
  texture->SetExported(false);
  // Stored in the same absolute form that DeleteTextureFile looks up; another spelling of the path
  // would not match.
  if (written) WrittenTextureFiles().insert(QFileInfo(TextureKernelQString(path)).absoluteFilePath());
  return written;
}

std::int32_t CdnTextureKernel::CreateTextureForMappingGroup(std::int32_t groupId, CdnImage* image) {
  CdnDatabase* db = GetDatabase();
  CsgMaterialMgr materials(db);
  CsgMappingGroup* group = db && m_sceneKernel ? materials.GetMappingGroup(groupId) : nullptr;
  if (!group) {
    delete image;
    return -1;
  }
  auto* mesh = dynamic_cast<CsgMesh*>(db->GetEntity(group->GetMeshId()));

  auto* texture = new CsgFileTexture(image);
  m_sceneKernel->AddObject(texture, false, false);
  auto* material = new CsgTexturableColorMaterial;
  material->SetTexture(texture);
  // The file name is made from the material's name, so this comes before SaveTextureImage. A group
  // called Wall gives Wall_TX.
  material->SetName(group->GetName() + CdnString(u"_TX"));
  const std::int32_t materialId = m_sceneKernel->AddMaterial(material);
  SaveTextureImage(material);

  CsgMappingGroup changed(*group);
  changed.SetMaterialId(materialId);
  m_sceneKernel->ChangeMappingGroup(*group, changed, groupId);

  if (mesh) mesh->InvalidateCaches();
  material->SetFacesChanged(true);
  return materialId;
}

void CdnTextureKernel::DeleteAllTextureFiles() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
    if (auto* material = dynamic_cast<CsgTexturableColorMaterial*>(it.Current())) DeleteTextureFile(material);
}

void CdnTextureKernel::FindUnusedMaterials(CdnCollection<CsgMaterial*>& out) {
  CdnDatabase* db = GetDatabase();
  if (!db || !m_sceneKernel || !m_sceneKernel->GetScene()) return;
  CsgKernelScene_Itf* scene = m_sceneKernel->GetScene();
  const std::vector<CdnEntity*> meshes = m_sceneKernel->CollectMeshes();
  CsgMaterialMgr groups(db);
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next()) {
    auto* material = dynamic_cast<CsgTexturableColorMaterial*>(it.Current());
    if (!material) continue;
    std::vector<std::int32_t> ids;
    groups.CollectMappingGroupIdsOfMaterial(material, ids);
    // A face names its mapping group as owner, so the material's group ids are matched against
    // face owners. With groups 7 and 9, one face owned by 9 makes the material used. Groups
    // without faces do not count, and a material with no group is unused.
    const std::set<std::int32_t> owners(ids.begin(), ids.end());
    bool used = false;
    for (CdnEntity* mesh : meshes) {
      CdnTopoMesh* topo = scene->GetTopoMesh(mesh);
      if (!topo) continue;
      for (CdnFace* face : topo->faces)
        if (owners.count(face->GetOwner())) {
          used = true;
          break;
        }
      if (used) break;
    }
    if (!used) out.Append(material);
  }
}

void CdnTextureKernel::DeleteMaterials(const CdnCollection<CsgMaterial*>& materials) {
  CdnDatabase* db = GetDatabase();
  if (!db || !m_sceneKernel) return;
  CsgMaterialMgr groups(db);
  BeginActionGroup(CdnString(QCoreApplication::translate("dnTextureKernel", "Delete Materials")));
  for (CsgMaterial* material : materials.Values()) {
    // The groups let go of the material before it is deleted, so none is left pointing at a
    // removed id; -1 stands for no material. The list is a local copy, so changes made in the loop
    // do not alter it.
    const CdnCollection<CsgMappingGroup*> users = groups.GetMappingGroupsOfMaterial(material->GetId());
    for (CsgMappingGroup* group : users.Values()) {
      CsgMappingGroup cleared(*group);
      cleared.SetMaterialId(-1);
      cleared.SetMode(0);
      m_sceneKernel->ChangeMappingGroup(*group, cleared, group->GetId());
    }
    // The texture is reached through the material, so it has to go first.
    if (CsgFileTexture* texture = TextureKernelFileTexture(material)) m_sceneKernel->DeleteObject(texture->GetId());
    m_sceneKernel->DeleteMaterial(material->GetId());
  }
  EndActionGroup();
}

bool CdnTextureKernel::DeleteUnusedMaterials() {
  CdnCollection<CsgMaterial*> unused;
  FindUnusedMaterials(unused);
  // Returning here avoids opening an undo group with nothing in it.
  if (unused.Count() == 0) return false;
  DeleteMaterials(unused);
  return true;
}

}  // namespace kernels
}  // namespace zp
