// A database with the scene graph's content and material manager installed,
// as the tests that load and save scene documents use it.
#pragma once

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseLinks.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/nodes/CsgSceneContent.h"

namespace scene_test {

// Stands for the kernel's shot factory, without which the loader reads
// neither shots nor free cameras.
class PlainShots : public zp::CdnCreateShotHandler {
public:
  zp::CdnShot* CreateShot() override { return new zp::CdnShot; }
};

// The mesh reader is the one given: the scene graph's or a stand-in.
struct SceneTestDatabase {
  zp::CsgSceneContent content;
  PlainShots shots;
  zp::CdnDatabase db{true};
  zp::CsgMaterialMgr manager{&db};
  explicit SceneTestDatabase(zp::CdnMeshReader reader) {
    db.SetSceneContent(&content);
    db.SetSceneLink(&manager);
    db.SetMeshReader(reader);
    db.SetCreateShotHandler(&shots);
    db.SetApplicationName(CdnString(u"Test"));
  }
};

}  // namespace scene_test
