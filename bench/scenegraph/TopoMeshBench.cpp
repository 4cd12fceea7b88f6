// Half-edge mesh costs, each next to its reference in the same run:
// - record allocation: the block pool (ordered set of blocks with room) next
//   to plain new and to a first-fit pool that scans the blocks from the first
//   for every record (O(blocks) per record);
// - building a 1000 x 1000 grid;
// - deleting half the faces of a grid: one DeleteFace per face (each removal
//   searches its list, O(k n)) next to one DeleteFaces pass (one compaction
//   per list).
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <new>
#include <vector>

using namespace zp;

namespace {

// The pool as first written: blocks scanned in address order for a free record.
class ScanningPool {
public:
  explicit ScanningPool(std::size_t recordSize) : m_size(recordSize) {}
  ~ScanningPool() {
    for (auto& [key, block] : m_blocks) {
      ::operator delete(block.storage);
    }
  }
  void* Allocate() {
    for (auto& [key, block] : m_blocks)
      if (!block.free.empty()) {
        void* p = block.free.back();
        block.free.pop_back();
        ++block.live;
        return p;
      }
    Block block;
    block.storage = static_cast<unsigned char*>(::operator new(m_size* kPerBlock));
    for (int i = kPerBlock - 1; i >= 1; --i)
      block.free.push_back(block.storage + i * m_size);
    block.live = 1;
    unsigned char* first = block.storage;
    m_blocks.emplace(reinterpret_cast<std::uintptr_t>(block.storage + (kPerBlock - 1) * m_size), std::move(block));
    return first;
  }
  void Release(void* pointer) {
    auto it = m_blocks.lower_bound(reinterpret_cast<std::uintptr_t>(pointer));
    Block& block = it->second;
    if (--block.live == 0) {
      ::operator delete(block.storage);
      m_blocks.erase(it);
      return;
    }
    block.free.push_back(static_cast<unsigned char*>(pointer));
  }

private:
  static constexpr int kPerBlock = 1000;
  struct Block {
    unsigned char* storage = nullptr;
    std::vector<unsigned char*> free;
    int live = 0;
  };
  std::size_t m_size;
  std::map<std::uintptr_t, Block> m_blocks;
};

void BM_AllocatePool(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<CdnVertex*> records(n);
  auto round = [&] {
    for (auto& r : records)
      r = new CdnVertex(0, 0, 0);
    for (auto* r : records)
      delete r;
    benchmark::ClobberMemory();
  };
  round();  // the first touch of fresh pages is not the allocator's cost
  for (auto _ : state)
    round();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_AllocatePlainNew(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<CdnVertex*> records(n);
  auto round = [&] {
    for (auto& r : records)
      r = ::new (::operator new(sizeof(CdnVertex))) CdnVertex(0, 0, 0);
    for (auto* r : records) {
      r->~CdnVertex();
      ::operator delete(r);
    }
    benchmark::ClobberMemory();
  };
  round();
  for (auto _ : state)
    round();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_AllocateScanningPool(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<CdnVertex*> records(n);
  for (auto _ : state) {
    ScanningPool pool(sizeof(CdnVertex));
    for (auto& r : records)
      r = ::new (pool.Allocate()) CdnVertex(0, 0, 0);
    for (auto* r : records) {
      r->~CdnVertex();
      pool.Release(r);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_CreateGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto* mesh = new CdnTopoMesh;
    CdnTopoMeshCreator(mesh).CreateGrid(2.0f, n, n);
    benchmark::DoNotOptimize(mesh->faces.data());
    state.PauseTiming();
    delete mesh;
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(n) * n;
}

// Half the faces (every other one in list order), within one deletion pass.
template <bool OnePass> void BM_DeleteHalf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto* mesh = new CdnTopoMesh;
    CdnTopoMeshCreator(mesh).CreateGrid(2.0f, n, n);
    std::vector<CdnFace*> doomed;
    for (std::size_t i = 0; i < mesh->faces.size(); i += 2)
      doomed.push_back(mesh->faces[i]);
    ++mesh->stamp;
    state.ResumeTiming();
    if constexpr (OnePass) {
      mesh->DeleteFaces(doomed);
    } else {
      for (CdnFace* f : doomed)
        mesh->DeleteFace(f);
    }
    state.PauseTiming();
    delete mesh;
    state.ResumeTiming();
  }
  state.counters["faces"] = static_cast<double>(n) * n;
}

}  // namespace

BENCHMARK(BM_AllocatePool)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AllocatePlainNew)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AllocateScanningPool)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CreateGrid)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_DeleteHalf, false)->Arg(100)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_DeleteHalf, true)
    ->Arg(100)
    ->Arg(200)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
