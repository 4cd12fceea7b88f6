// Benchmarks of the kit's base containers and pools, each beside the standard
// library peer it is compared with (printed as its own benchmark in the same run).

#include "interchange/base/memory/KFbxAllocator.h"
#include "interchange/base/memory/KFbxBlockPool.h"
#include "interchange/base/memory/KOrderedSet.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/strings/KStringDictionary.h"
#include "interchange/base/time/KTime.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Compares the kit's containers, pools, time strings and property reads with standard library
// peers where one exists. A pair uses the same workload, so a change to the sizes, keys or counts
// on one side must be made on the other for the ratio to keep its meaning. Containers that are
// being filled are created inside the timed loop, so growth and teardown count; pools and lookup
// tables are set up once outside it. Integer keys travel as pointer values that are compared but
// not dereferenced.
int CompareKeys(const void* a, const void* b) {
  auto x = reinterpret_cast<intptr_t>(a);
  auto y = reinterpret_cast<intptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<intptr_t> Keys(size_t n) {
  std::mt19937_64 random(7);
  std::vector<intptr_t> keys(n);
  // Shifting by 2 leaves 62 bits, so the value fits a signed 64-bit integer, and adding 1 rules
  // out zero, which would become a null pointer in the set.
  for (auto& key : keys)
    key = intptr_t(random() >> 2) + 1;
  return keys;
}

void OrderedSetInsertFind(benchmark::State& state) {
  auto keys = Keys(size_t(state.range(0)));
  for (auto _ : state) {
    KOrderedSet set(&CompareKeys);
    for (intptr_t key : keys)
      set.Insert(reinterpret_cast<void*>(key));
    for (intptr_t key : keys)
      benchmark::DoNotOptimize(set.Find(reinterpret_cast<void*>(key)));
  }
  // One item is an insert plus a find, not a single operation.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OrderedSetInsertFind)->Arg(1000)->Arg(100000);

void PeerStdSetInsertFind(benchmark::State& state) {
  auto keys = Keys(size_t(state.range(0)));
  for (auto _ : state) {
    std::set<intptr_t> set;
    for (intptr_t key : keys)
      set.insert(key);
    for (intptr_t key : keys)
      benchmark::DoNotOptimize(set.find(key));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PeerStdSetInsertFind)->Arg(1000)->Arg(100000);

void PtrArrayAdd(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty with no reserved space, like the vector in the peer, so both pay for growing to
    // the full count.
    KPtrArray<void*> array;
    for (int64_t i = 0; i < state.range(0); ++i)
      array.Add(reinterpret_cast<void*>(i));
    benchmark::DoNotOptimize(array.GetArray());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PtrArrayAdd)->Arg(100000);

void PeerVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<void*> array;
    for (int64_t i = 0; i < state.range(0); ++i)
      array.push_back(reinterpret_cast<void*>(i));
    benchmark::DoNotOptimize(array.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PeerVectorPushBack)->Arg(100000);

void SizeClassPoolChurn(benchmark::State& state) {
  KFbxSizeClassPool pool(1024, 4, 3, 0);
  std::vector<void*> blocks(256);
  for (auto _ : state) {
    // Sizes run from 16 to at most 915 bytes in a scattered order: i = 0 asks for 16, i = 1 for 53
    // and i = 25 for 41. Since 37 and 900 share no factor, the 256 requests all differ in size.
    for (size_t i = 0; i < blocks.size(); ++i)
      blocks[i] = pool.Allocate(16 + (i * 37) % 900);
    for (void* block : blocks)
      pool.Free(block);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()));
}
BENCHMARK(SizeClassPoolChurn);

void BlockPoolChurn(benchmark::State& state) {
  // The benchmark argument, 0 or 1, sets just the last constructor flag, so the two registered
  // runs differ in nothing else.
  KFbxBlockPool pool(64, 256, 0, true, state.range(0) != 0);
  std::vector<void*> blocks(256);
  for (auto _ : state) {
    for (void*& block : blocks)
      block = pool.Allocate();
    // Blocks go back in the order they were handed out, after all 256 have been live together.
    for (void* block : blocks)
      pool.Release(block);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()));
}
BENCHMARK(BlockPoolChurn)->Arg(0)->Arg(1);

void PeerMallocChurn(benchmark::State& state) {
  std::vector<void*> blocks(256);
  for (auto _ : state) {
    // Must stay the same size formula as in SizeClassPoolChurn, or the two results stop being
    // comparable.
    for (size_t i = 0; i < blocks.size(); ++i)
      blocks[i] = std::malloc(16 + (i * 37) % 900);
    for (void* block : blocks)
      std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()));
}
BENCHMARK(PeerMallocChurn);

void StringDictionaryFind(benchmark::State& state) {
  KStringDictionary dictionary(64);
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i)
    keys.push_back("Key" + std::to_string(i * 7919 % 2000));
  for (const auto& key : keys)
    dictionary.Add(key.c_str(), nullptr);
  for (auto _ : state)
    for (const auto& key : keys)
      benchmark::DoNotOptimize(dictionary.Find(key.c_str()));
  state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(StringDictionaryFind);

void PeerStdMapFind(benchmark::State& state) {
  std::map<std::string, void*> dictionary;
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i)
    keys.push_back("Key" + std::to_string(i * 7919 % 2000));
  for (const auto& key : keys)
    dictionary[key] = nullptr;
  for (auto _ : state)
    for (const auto& key : keys)
      benchmark::DoNotOptimize(dictionary.find(key));
  state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(PeerStdMapFind);

void TimeStringRoundTrip(benchmark::State& state) {
  char text[KTime::kTimeStringSize];
  KTime time;
  time.SetTime(1, 2, 3, 4, 0, KTime::NTSC_DropFrame);
  for (auto _ : state) {
    // Formatting and parsing must use the same mode and format, or the text would be read back
    // under different rules. The source time isn't changed, so each pass does the same work.
    time.GetTimeString(text, sizeof(text), 6, KTime::NTSC_DropFrame, KTime::eTimeCode);
    KTime back;
    back.SetTimeString(text, KTime::NTSC_DropFrame, KTime::eTimeCode);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(TimeStringRoundTrip);
// Reading values an object inherits from its class page (one lookup walks two
// pages), beside a plain hash map of doubles as the floor.
void PropertyReadThroughClassPage(benchmark::State& state) {
  KFbxPropertyStore* classPage = KFbxPropertyStore::CreateType("Class", 0);
  std::vector<int> ids;
  // All 64 properties share one name, so the returned ids are what tells them apart, and the reads
  // below go by id.
  for (int i = 0; i < 64; ++i)
    ids.push_back(classPage->AddProperty(0, "p", eKFbxNumber));
  // No value is set on the derived object, so a read can't be answered from its own data and has
  // to go on to the class page.
  KFbxPropertyStore* object = KFbxPropertyStore::CreateDerived(classPage);
  double value = 0.0;
  for (auto _ : state)
    for (int id : ids)
      benchmark::DoNotOptimize(object->GetValue(id, &value, eKFbxNumber));
  state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
  // The derived object is released before the page it was created from.
  object->Release();
  classPage->Release();
}
BENCHMARK(PropertyReadThroughClassPage);

void PeerHashMapRead(benchmark::State& state) {
  std::unordered_map<int, double> values;
  // Keys 1 to 64 are all present, which is why the timed loop can use the result of find without
  // comparing it with end().
  for (int i = 0; i < 64; ++i)
    values[i + 1] = 0.0;
  double value = 0.0;
  for (auto _ : state)
    for (int id = 1; id <= 64; ++id)
      benchmark::DoNotOptimize(value = values.find(id)->second);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(PeerHashMapRead);
}  // namespace
