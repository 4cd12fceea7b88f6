#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "scenegraph/drawing/CsgMaterial.h"

#include <set>

CfcScene::CfcScene(CdnProject* project) : CsgScene(project) {
  // A loaded or emptied project gets its materials back.
  Subscribe(1000000, 0);
  Subscribe(1000000, 1);
  Subscribe(1000000, 5);
}

CfcScene::~CfcScene() = default;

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

void CfcScene::OnNotify(CdnNotifier* notifier) {
  // Any change of the database may move what the bounds cover.
  m_contentChanged = true;
  // Emptying or loading the database deleted its materials: the scene must
  // not reach them through the pointers it kept.
  if (notifier && notifier->GetType() == 1000000) {
    if (notifier->GetSubId() == 5) {
      // They are about to go: found again at the next binding.
      defaultMaterial = locatorMaterial = cameraMaterial = manipulatorMaterial = nullptr;
    } else if (notifier->GetSubId() == 0 || notifier->GetSubId() == 1) {
      ForgetStaleMaterials();
    }
  }
  CsgScene::OnNotify(notifier);
  if (notifier && notifier->GetType() == 1000000 && (notifier->GetSubId() == 0 || notifier->GetSubId() == 1))
    CreateMaterials();
}
