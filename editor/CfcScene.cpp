/*
 * Creates, shares and deletes the materials the editor draws with, and keeps the scene graph's
 * pointers to them valid. CreateMaterials registers each material in the database and then points
 * the inherited default, locator, camera and manipulator slots at the scene's own ones.
 * DeleteMaterials undoes both before freeing anything, so neither the database nor those slots
 * keep a dangling pointer. ForgetStaleMaterials clears a slot whose material the database no
 * longer holds, and UseOwnMaterials fills the slots again.
 */
#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "editor/CfcPhotoNavMaterial.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/drawing/CsgTexture.h"

#include <set>

namespace zp {
inline namespace editor {

CfcScene::CfcScene(CdnProject* project) : CsgScene(project) { SubscribeNotifications(); }

// The sky's display list lives in the views' shared context, which is gone
// with the views before the scene: it is not deleted here.
CfcScene::~CfcScene() { DeleteMaterials(); }

void CfcScene::SetSplatDrawer(std::unique_ptr<CsgSplatDraw> drawer) {
  m_splatDrawer = std::move(drawer);
  // GetCompactMesh returns its cached mesh before it looks at the drawer, so a mesh left here
  // would still be handed out while a drawer exists.
  m_compactMesh = nullptr;
}

bool CfcScene::CreateMaterials() {
  CdnDatabase* db = GetDatabase();
  // The selection material stands for the whole set: non-null means the set was made.
  // DeleteMaterials nulls it, after which the set can be made again.
  if (!db || m_selectionMaterial) return false;
  // Application-owned: emptying the database does not delete them (bit 0)
  // and saving leaves them out (bit 1).
  const auto add = [db](auto* material) {
    material->SetFlag(FlagRemovedOnEmpty, false);
    material->SetFlag(FlagSaved, false);
    db->AddMaterial(material, false);
    return material;
  };
  m_selectionMaterial = add(new CsgSelectionMaterial);
  m_wireframeMaterial = add(new CsgWireframeMaterial);
  m_guidingLinesMaterial = add(new CsgGuidingLinesMaterial);
  m_toolMaterial = add(new CsgToolMaterial);
  m_defaultMaterial = add(new CsgDefaultMaterial);
  m_manipulatorMaterial = add(new CsgManipulatorMaterial);
  m_photoNavMaterial = add(new CfcPhotoNavMaterial);
  m_faceNormalsMaterial = add(new CsgFaceNormalsMaterial);
  m_cameraMaterial = add(new CsgCameraMaterial);
  m_locatorMaterial = add(new CsgLocatorMaterial);
  UseOwnMaterials();
  InvalidateAll();
  return true;
}

void CfcScene::DeleteMaterials() {
  CdnDatabase* db = GetDatabase();
  // The database must not keep a pointer to a deleted material: its next
  // empty would read it.
  const auto drop = [this, db](auto*& material) {
    if (!material) return;
    // The entry is removed only if the id still leads to this very object; another material that
    // now has the same id stays in the database.
    if (db && db->GetMaterial(material->GetId()) == material) db->RemoveMaterial(material->GetId(), false);
    if (defaultMaterial == material) defaultMaterial = nullptr;
    if (locatorMaterial == material) locatorMaterial = nullptr;
    if (cameraMaterial == material) cameraMaterial = nullptr;
    if (manipulatorMaterial == material) manipulatorMaterial = nullptr;
    delete material;
    material = nullptr;
  };
  drop(m_defaultMaterial);
  drop(m_selectionMaterial);
  drop(m_wireframeMaterial);
  drop(m_manipulatorMaterial);
  drop(m_locatorMaterial);
  drop(m_photoNavMaterial);
  drop(m_cameraMaterial);
  drop(m_toolMaterial);
  drop(m_guidingLinesMaterial);
  drop(m_faceNormalsMaterial);
}

CsgMaterial* CfcScene::GetSelectionMaterial() { return m_selectionMaterial; }
CsgMaterial* CfcScene::GetManipulatorMaterial() { return m_manipulatorMaterial; }
CsgMaterial* CfcScene::GetFaceNormalsMaterial() const { return m_faceNormalsMaterial; }
CsgMaterial* CfcScene::GetWireframeMaterial() const { return m_wireframeMaterial; }
CsgMaterial* CfcScene::GetToolMaterial() const { return m_toolMaterial; }
CsgMaterial* CfcScene::GetGuidingLinesMaterial() const { return m_guidingLinesMaterial; }

void CfcScene::UseOwnMaterials() {
  // Before CreateMaterials has run there is nothing to offer, and the slots keep what they hold
  // rather than becoming null.
  if (!m_defaultMaterial) return;
  defaultMaterial = m_defaultMaterial;
  locatorMaterial = m_locatorMaterial;
  cameraMaterial = m_cameraMaterial;
  manipulatorMaterial = m_manipulatorMaterial;
}

void CfcScene::MarkFileTexturesStale() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* texture = dynamic_cast<CsgFileTexture*>(it.Current())) texture->SetReloadNeeded(true);
}

void CfcScene::SetMessage(const QString& text, int fade) {
  m_message = text;
  m_messageFade = fade;
}

// A kept pointer may name a material that is already deleted, so it is only compared by address
// with those present and never dereferenced. Without a database the set is empty and all four
// slots become null.
void CfcScene::ForgetStaleMaterials() {
  CdnDatabase* db = GetDatabase();
  std::set<const CdnMaterial*> present;
  if (db)
    for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
      present.insert(it.Current());
  for (CsgMaterial** kept : {&defaultMaterial, &locatorMaterial, &cameraMaterial, &manipulatorMaterial})
    if (*kept && !present.count(*kept)) *kept = nullptr;
}

}  // namespace editor
}  // namespace zp
