// KFbxScene::DestroyWithContents: the bulk destruction of a scene and of the
// objects that belong to it alone.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/scene/document/KFbxScene.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The root property first, then every property below it.
template <typename Visit> void ForEachContentProperty(const KFbxObject* object, Visit visit) {
  visit(object->RootProperty());
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
    visit(p);
}

int ContentDestinationCount(const KFbxObject* object) {
  int count = 0;
  ForEachContentProperty(object, [&](const KFbxProperty& p) { count += p.GetDstPropertyCount(); });
  return count;
}

// Cuts every destination connection of the object's properties whose owner
// is (cutVisited) or is not (!cutVisited) collected; per property the last
// connection first.
template <typename IsVisited> void CutContentDestinations(KFbxObject* object, bool cutVisited, IsVisited isVisited) {
  ForEachContentProperty(object, [&](KFbxProperty p) {
    for (int i = p.GetDstPropertyCount() - 1; i >= 0; --i) {
      const KFbxProperty destination = p.GetDstProperty(nullptr, i);
      if (isVisited(destination.GetOwnerObject()) == cutVisited) p.DisconnectDstProperty(destination);
    }
  });
}

struct ContentFrame {
  KFbxObject* object;
  std::vector<KFbxObject*> sourceOwners;  // one entry per source connection
  size_t next = 0;
};

}  // namespace

// Objects are collected from [scene, its direct sources]. A source owner met
// while visiting gets a pending count (its destination connections, counted
// when first met) lowered once per meeting; at zero every destination is
// collected and it is visited in turn, so it comes after all of them. The
// walk keeps its own stack: node chains may be as deep as the scene is large.
void KFbxScene::CollectContents(KPtrArray<KFbxObject*>& collected) {
  std::vector<KFbxObject*> start{this};
  const int memberCount = GetSrcObjectCount();
  start.reserve(size_t(memberCount) + 1);
  for (int i = 0; i < memberCount; ++i)
    start.push_back(GetSrcObject(nullptr, i));

  std::unordered_set<const KFbxObject*> visited;
  // Source owners met and not (yet) visited, with their counts, and in the
  // order first met, which the last cut follows: an order of addresses would
  // differ from run to run.
  std::unordered_map<KFbxObject*, int> pending;
  std::vector<KFbxObject*> pendingOrder;
  std::vector<ContentFrame> stack;
  auto enter = [&](KFbxObject* object) {
    pending.erase(object);
    if (!object || !visited.insert(object).second) return;
    collected.Add(object);
    ContentFrame frame{object, {}};
    ForEachContentProperty(object, [&](const KFbxProperty& p) {
      for (int i = 0, n = p.GetSrcPropertyCount(); i < n; ++i)
        if (KFbxObject* owner = p.GetSrcProperty(nullptr, i).GetOwnerObject()) frame.sourceOwners.push_back(owner);
    });
    stack.push_back(std::move(frame));
  };
  for (KFbxObject* object : start) {
    enter(object);
    while (!stack.empty()) {
      ContentFrame& top = stack.back();
      if (top.next == top.sourceOwners.size()) {
        stack.pop_back();
        continue;
      }
      KFbxObject* owner = top.sourceOwners[top.next++];
      auto [entry, fresh] = pending.try_emplace(owner, 0);
      if (fresh) {
        entry->second = ContentDestinationCount(owner);
        pendingOrder.push_back(owner);
      }
      if (--entry->second == 0) enter(owner);
    }
  }

  auto isVisited = [&](const KFbxObject* object) { return object && visited.count(object) > 0; };
  for (KFbxObject* object : start)
    CutContentDestinations(object, false, isVisited);
  // An owner met again after its visit is listed twice: cut once.
  for (KFbxObject* object : pendingOrder)
    if (pending.erase(object) > 0) CutContentDestinations(object, true, isVisited);
}

void KFbxScene::DestroyWithContents() {
  // A manager and its objects are used from one thread, so no lock is taken.
  KFbxKitManager* manager = GetManager();
  if (manager) manager->RemoveObject(this);
  ReleaseSettings();
  ReleaseTimeWarpSets();

  const bool sceneTeardown = KFbxIsSceneTeardown(), bulkTeardown = KFbxIsBulkTeardown();
  KFbxSetSceneTeardown(true);
  KFbxSetBulkTeardown(true);
  KPtrArray<KFbxObject*> collected;
  CollectContents(collected);
  for (int i = 0; i < collected.GetCount(); ++i)
    collected.GetAt(i)->ClearConnections();
  mRootNode = nullptr;
  mEvaluator = nullptr;
  for (int i = 1; i < collected.GetCount(); ++i)
    collected.GetAt(i)->Delete(false, false);
  KFbxDocument::Destroy(true, true);
  KFbxSetBulkTeardown(bulkTeardown);
  KFbxSetSceneTeardown(sceneTeardown);

  this->~KFbxScene();
  KFbxFree(this);
}
