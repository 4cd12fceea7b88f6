#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include <set>

CfcScene::CfcScene(CdnProject* project) : CsgScene(project) { SubscribeNotifications(); }

CfcScene::~CfcScene() = default;

void CfcScene::SetSplatDrawer(std::unique_ptr<CsgSplatDraw> drawer) {
  m_splatDrawer = std::move(drawer);
  m_compactMesh = nullptr;
}

bool CfcScene::CreateMaterials() {
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  ForgetStaleMaterials();
  bool hasDefault = false, hasLocator = false, hasCamera = false, hasManipulator = false;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next()) {
    CdnMaterial* m = it.Current();
    hasDefault = hasDefault || dynamic_cast<CsgDefaultMaterial*>(m);
    hasLocator = hasLocator || dynamic_cast<CsgLocatorMaterial*>(m);
    hasCamera = hasCamera || dynamic_cast<CsgCameraMaterial*>(m);
    hasManipulator = hasManipulator || dynamic_cast<CsgManipulatorMaterial*>(m);
  }
  bool added = false;
  const auto add = [&](bool present, CsgMaterial* material) {
    if (present) {
      delete material;
      return;
    }
    db->AddMaterial(material, false);
    added = true;
  };
  add(hasDefault, new CsgDefaultMaterial);
  add(hasLocator, new CsgLocatorMaterial);
  add(hasCamera, new CsgCameraMaterial);
  add(hasManipulator, new CsgManipulatorMaterial);
  if (added) InvalidateAll();
  return added;
}

void CfcScene::SetMessage(const QString& text, int fade) {
  m_message = text;
  m_messageFade = fade;
}

void CfcScene::ForgetStaleMaterials() {
  CdnDatabase* db = GetDatabase();
  std::set<const CdnMaterial*> present;
  if (db)
    for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
      present.insert(it.Current());
  for (CsgMaterial** kept : {&defaultMaterial, &locatorMaterial, &cameraMaterial, &manipulatorMaterial})
    if (*kept && !present.count(*kept)) *kept = nullptr;
}
