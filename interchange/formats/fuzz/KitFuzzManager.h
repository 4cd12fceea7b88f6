#pragma once
// The kit manager of a reader's fuzz target, made once per process: making a
// manager for every input costs more than reading most inputs. Each input is
// read into a scene of its own (Scene); Reset, after every input, destroys
// every object the manager holds but its libraries and the option trees
// (KFbxIOSettings) a target makes once, so that every input meets the same
// manager and a new scene, and nothing of one input reaches the next.
//
// The manager lives until the process ends: destroyed at exit, it would meet
// the kit's own statics, made after it, already gone.

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstdio>
#include <cstdlib>

class KitFuzzManager {
public:
  KitFuzzManager() : mManager(KFbxKitManager::Create()) {
    if (!mManager) {
      std::fputs("the kit manager cannot be made\n", stderr);
      std::abort();
    }
    mKeep.Add(KFbxIOSettings::ClassId().GetRecord());
  }
  KitFuzzManager(const KitFuzzManager&) = delete;
  KitFuzzManager& operator=(const KitFuzzManager&) = delete;

  KFbxKitManager* Get() const { return mManager; }
  // A new empty scene.
  KFbxScene* Scene() const {
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    if (!scene) std::abort();
    return scene;
  }
  void Reset() { mManager->DestroyAllObjects(&mKeep, true); }

private:
  KFbxKitManager* mManager;
  KPtrArray<KFbxClassRecord*> mKeep;
};
