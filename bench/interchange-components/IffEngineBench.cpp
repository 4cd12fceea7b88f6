// IFF throughput: FOR4 groups of 64 KB data chunks, 1 GB in all, written and
// read on a seekable file and on a pipe (sequential, terminated chunks),
// each beside one fwrite/fread pass over the same number of bytes. The
// counters give MB/s; compare a run with its floor of the same kind.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "interchange/components/iff/IffEngine.h"

namespace {

// Times 1 GB moved through the IFF engine and, as floors, through raw calls. The file and pipe
// runs share iffBenchWrite and iffBenchRead, and open and close their handles inside the timed
// loop. The file runs and their floors use one path, and the fread floor reads what an earlier
// write run left there, so a write run must come first. The pipe runs need a second thread at the
// other end, since a pipe holds little data and a lone thread would block.
constexpr int64_t kIffBenchChunk = 64 * 1024;
constexpr int64_t kIffBenchTotal = int64_t{1} << 30;
constexpr int kIffBenchPerGroup = 256;  // 16 MB groups

std::string iffBenchPath() {
  const char* d = std::getenv("TMPDIR");
  return std::string(d && *d ? d : "/tmp") + "/iff-bench.mc";
}

// unknown selects the chunk form: begun with size -1, filled and then ended, as the pipe runs need
// it, or written by one call that gives the size up front.
void iffBenchWrite(KessinFile* f, const std::vector<char>& block, bool unknown) {
  const int32_t data = iffTag('D', 'A', 'T', 'A');
  // done advances in the inner loop alone. 1 GB makes 16,384 chunks, so the 64 groups of 256 all
  // come out full.
  for (int64_t done = 0; done < kIffBenchTotal;) {
    iffBeginGroup(f, iffTag('F', 'O', 'R', '4'), iffTag('C', 'A', 'C', 'H'));
    for (int k = 0; k < kIffBenchPerGroup && done < kIffBenchTotal; ++k, done += kIffBenchChunk) {
      if (unknown) {
        iffBeginChunk(f, data, -1);
        iffWriteBytes(f, block.data(), kIffBenchChunk);
        iffEndChunk(f);
      } else {
        iffWriteChunk(f, data, kIffBenchChunk, block.data());
      }
    }
    iffEndGroup(f);
  }
}

// A nonzero answer ends each loop: the inner one after the last chunk of a group, the outer one
// after the last group. block must hold kIffBenchChunk bytes, the amount asked for whatever size
// the header gave.
int64_t iffBenchRead(KessinFile* f, std::vector<char>& block) {
  int64_t total = 0;
  int32_t tag, type, size;
  while (iffEnterGroup(f, &tag, &type) == 0) {
    while (iffReadChunkHeader(f, &tag, &size) == 0) {
      total += iffReadBytes(f, block.data(), kIffBenchChunk);
      iffEndReadChunk(f);
    }
    iffLeaveGroup(f);
  }
  return total;
}

void IffWriteFile(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk, 'x');
  for (auto _ : state) {
    KessinFile* f = kessinOpen(iffBenchPath().c_str(), "w");
    iffBenchWrite(f, block, false);
    kessinClose(f);
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

void FwriteFloor(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk, 'x');
  for (auto _ : state) {
    std::FILE* f = std::fopen(iffBenchPath().c_str(), "wb");
    for (int64_t done = 0; done < kIffBenchTotal; done += kIffBenchChunk)
      std::fwrite(block.data(), 1, block.size(), f);
    // fsync covers only what has left the stdio buffer, so the flush must come first.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

void IffReadFile(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk);
  {
    // Written and closed before the timed loop, so this run has its own input and the time covers
    // reading alone.
    KessinFile* f = kessinOpen(iffBenchPath().c_str(), "w");
    iffBenchWrite(f, block, false);
    kessinClose(f);
  }
  for (auto _ : state) {
    KessinFile* f = kessinOpen(iffBenchPath().c_str(), "r");
    benchmark::DoNotOptimize(iffBenchRead(f, block));
    kessinClose(f);
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

void FreadFloor(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk);
  for (auto _ : state) {
    std::FILE* f = std::fopen(iffBenchPath().c_str(), "rb");
    while (std::fread(block.data(), 1, block.size(), f) == block.size()) {}
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

// Sequential: the engine writes into a pipe drained by a thread; then reads
// a pipe fed by a thread. The floor moves the same bytes through a pipe.
void iffBenchDrain(int fd) {
  std::vector<char> sink(kIffBenchChunk);
  while (::read(fd, sink.data(), sink.size()) > 0) {}
  ::close(fd);
}

void IffWritePipe(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk, 'x');
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    std::thread drain(iffBenchDrain, fds[0]);
    KessinFile* f = kessinOpenDescriptor(fds[1], "w", true, "pipe");
    iffBenchWrite(f, block, true);
    // Must precede the join: the read in the drain thread answers 0, and the thread ends, only
    // once the write end is closed.
    kessinClose(f);
    drain.join();
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

void IffReadPipe(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk, 'x');
  for (auto _ : state) {
    int in[2];
    if (::pipe(in) != 0) state.SkipWithError("pipe");
    // A writer thread produces the stream form; this thread reads it back.
    std::thread writer([&] {
      KessinFile* w = kessinOpenDescriptor(in[1], "w", true, "pipe");
      // The writer needs a block of its own because the other thread is reading into the outer one
      // at the same time.
      std::vector<char> local(kIffBenchChunk, 'x');
      iffBenchWrite(w, local, true);
      kessinClose(w);
    });
    KessinFile* r = kessinOpenDescriptor(in[0], "r", true, "pipe");
    benchmark::DoNotOptimize(iffBenchRead(r, block));
    kessinClose(r);
    writer.join();
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

void PipeFloor(benchmark::State& state) {
  std::vector<char> block(kIffBenchChunk, 'x');
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    std::thread drain(iffBenchDrain, fds[0]);
    for (int64_t done = 0; done < kIffBenchTotal;) {
      // write may take fewer bytes than it was given, so done grows by what it returned.
      const ssize_t n = ::write(fds[1], block.data(), block.size());
      if (n <= 0) break;
      done += n;
    }
    ::close(fds[1]);
    drain.join();
  }
  state.SetBytesProcessed(state.iterations() * kIffBenchTotal);
}

}  // namespace

// Throughput is based on real time; the CPU time of the benchmark thread would leave out waiting
// on the disk and the work of the helper threads.
BENCHMARK(FwriteFloor)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(IffWriteFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(FreadFloor)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(IffReadFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(PipeFloor)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(IffWritePipe)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(IffReadPipe)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
