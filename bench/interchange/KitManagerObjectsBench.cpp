// Objects created and destroyed through the kit manager, removed in one
// removal batch and one by one, at 10,000, 30,000 and 100,000 objects; the
// fitted complexity (BigO, RMS) shows whether both stay linear. The reference
// is the same number of heap objects made and freed with new and delete.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct KitBenchManager {
  KitBenchManager() : manager(KFbxKitManager::Create()) {}
  ~KitBenchManager() { manager->Destroy(); }
  KFbxKitManager* manager;
};

void ManagerObjects(benchmark::State& state, bool batch) {
  KitBenchManager holder;
  const int count = int(state.range(0));
  std::vector<KFbxObject*> objects(size_t(count), nullptr);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i)
      objects[size_t(i)] = KFbxObject::Create(holder.manager, "object");
    if (batch) holder.manager->BeginObjectRemovalBatch();
    for (int i = count - 1; i >= 0; --i)  // the worst order for a list search
      objects[size_t(i)]->Delete();
    if (batch) holder.manager->EndObjectRemovalBatch();
    benchmark::DoNotOptimize(holder.manager->GetObjectCount());
  }
  state.SetComplexityN(count);
}

void ManagerObjectsBatch(benchmark::State& state) { ManagerObjects(state, true); }
void ManagerObjectsOneByOne(benchmark::State& state) { ManagerObjects(state, false); }

struct KitBenchPlain {
  virtual ~KitBenchPlain() = default;
  char name[64] = "object";
};

void ReferenceNewDelete(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<KitBenchPlain*> objects(size_t(count), nullptr);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i)
      objects[size_t(i)] = new KitBenchPlain;
    for (int i = count - 1; i >= 0; --i)
      delete objects[size_t(i)];
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(count);
}

}  // namespace

BENCHMARK(ManagerObjectsBatch)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(ManagerObjectsOneByOne)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceNewDelete)->Arg(10000)->Arg(30000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);
