#pragma once
// Stand-ins of the scene classes the library and processor code knows by
// their registered names (lights, materials, textures, nodes, meshes,
// implementations, binding tables, scenes), a resolver for the manager's
// external-reference table that looks in one folder, and a fixture that
// installs both before its manager starts.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/files/KFbxPath.h"

#include <gtest/gtest.h>

#include <string>

inline void KitStandInProperty(KFbxObject* object, EKFbxBuiltInDataType type, const char* name) {
  KFbxProperty::Create(object->RootProperty(), KFbxGetBuiltInDataType(type), name);
}

template <EKFbxKernelClass Row> class KitStandIn : public KFbxObject {
public:
  KitStandIn(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
  KFbxClassHandle GetClassId() const override { return KFbxKernelClassId(Row); }
  bool ConstructProperties(bool firstOfClass) override {
    KFbxObject::ConstructProperties(firstOfClass);
    switch (Row) {
      case eKFbxClass_KFbxFileTexture: KitStandInProperty(this, eDTXRefUrl, "FileName"); break;
      case eKFbxClass_KFbxSurfacePhong: KitStandInProperty(this, eDTKString, "Diffuse"); break;
      case eKFbxClass_KFbxNode: KitStandInProperty(this, eDTKString, "Tint"); break;
      case eKFbxClass_KFbxImplementation:
        for (const char* name : {"RenderAPI", "RenderAPIVersion", "ShaderLanguage", "ShaderLanguageVersion"})
          KitStandInProperty(this, eDTKString, name);
        break;
      case eKFbxClass_KFbxBindingTable: KitStandInProperty(this, eDTKString, "DescAbsoluteURL"); break;
      default: break;
    }
    return true;
  }
};

// The folder relative references resolve in (absolute ones resolve to
// themselves when they exist).
inline std::string& KitXRefFolder() {
  static std::string folder;
  return folder;
}

inline KFbxXRefManager* KitXRefCreate() { return reinterpret_cast<KFbxXRefManager*>(&KitXRefFolder()); }
inline void KitXRefDestroy(KFbxXRefManager*) {}
inline bool KitXRefResolve(const KFbxXRefManager*, const char* path, KFbxDocument*, KString& out) {
  const KString full = KFbxIsRelativePath(path) ? KFbxGetFullPath(KitXRefFolder().c_str(), path) : KString(path);
  if (!KFbxFileExists(full.Text())) return false;
  out = full;
  return true;
}
inline bool KitXRefFindFile(const KFbxXRefManager*, const char* name, const char* extension, KFbxDocument*,
                            KString& out) {
  KFbxDirectoryScanner scanner;
  for (bool more = scanner.Open(KitXRefFolder().c_str()); more; more = scanner.Next()) {
    const std::string entry = scanner.GetName();
    if (!scanner.IsFolder() && entry.rfind(name, 0) == 0 && KFbxGetExtension(entry.c_str()) == extension) {
      out = KFbxGetFullPath(KitXRefFolder().c_str(), entry.c_str());
      return true;
    }
  }
  return false;
}

// Installs (or, with remove, takes back) the stand-ins' create functions.
template <EKFbxKernelClass... Rows> struct KitStandInRows {
  static void Install(bool remove) {
    (KFbxSetKernelCreateFunction(Rows, remove ? nullptr : &KFbxCreateObjectOf<KitStandIn<Rows>>), ...);
  }
};
using KitShadingRows =
    KitStandInRows<eKFbxClass_KFbxLight, eKFbxClass_KFbxSurfacePhong, eKFbxClass_KFbxFileTexture, eKFbxClass_KFbxNode,
                   eKFbxClass_KFbxMesh, eKFbxClass_KFbxImplementation, eKFbxClass_KFbxBindingTable,
                   eKFbxClass_KFbxScene, eKFbxClass_KFbxGlobalSettings, eKFbxClass_KFbxSwatchScene, eKFbxClass_KFbxSkin,
                   eKFbxClass_KFbxCluster, eKFbxClass_KFbxConstraintAim, eKFbxClass_KFbxGeometryWeightedMap>;

class KitShadingFixture : public ::testing::Test {
protected:
  void SetUp() override {
    KitShadingRows::Install(false);
    static const KFbxXRefHooks hooks = {&KitXRefCreate, &KitXRefDestroy, &KitXRefResolve, &KitXRefFindFile};
    KFbxSetXRefHooks(&hooks);
    manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
  }

  void TearDown() override {
    manager->Destroy();
    KFbxSetXRefHooks(nullptr);
    KitShadingRows::Install(true);
    KitXRefFolder().clear();
  }

  KFbxObject* Make(EKFbxKernelClass row, const char* name, KFbxObject* container = nullptr) {
    return manager->CreateObject(KFbxKernelClassId(row), name, container);
  }
  static void SetText(KFbxObject* object, const char* property, const std::string& text) {
    KFbxProperty found = object->FindPropertyByName(property);
    KString value(text.c_str());
    found.SetValue(&value, eKFbxString);
  }
  static std::string Text(const KFbxObject* object, const char* property) {
    return object->FindPropertyByName(property).GetString().Text();
  }

  KFbxKitManager* manager = nullptr;
};
