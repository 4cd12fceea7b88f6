// libFuzzer entry point of the cache file readers: the input is read as a
// PC2 point cache, as a description document, as a cache data file and as
// the one data file of a cache whose channels are read through the frame
// buffers and by array length.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/tests/FuzzInputDescriptor.h"
#include "interchange/components/rmCache/KFbxPointCacheFile.h"
#include "interchange/components/rmCache/rmCacheDescription.h"
#include "interchange/components/rmCache/rmCacheFileAccessor.h"
#include "interchange/components/rmCache/rmCacheFileIffIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Created on the first call and reused by later ones, which saves making a memory file for each
  // input.
  static const int fd = zp::fuzz::FixedDescriptor(memfd_create("cache-fuzz-input", 0));
  if (fd < 0) std::abort();
  // Emptied first, since a shorter input would otherwise keep the tail of the one before it.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  // The readers take a path, and this one opens the memory file by name without touching the disk.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  {
    KFbxPointCacheFile pc2;
    if (pc2.OpenPath(path.c_str(), false)) {
      int points = pc2.PointCount();
      // Sized from the header, which is sound because OpenPath succeeds only when the file holds
      // the samples it declares.
      std::vector<float> buffer(static_cast<size_t>(points) * 3);
      for (int i = 0; i < pc2.SampleCount() && i < 4; ++i)
        pc2.ReadSample(i, buffer.data(), points);
    }
  }
  {
    rmCacheDescription description(path);
    description.load();
  }
  {
    rmCacheFileIffIO io(rmCacheFileIOBase::kRead);
    if (io.open(path)) {
      // The limit on groups keeps the time for one input bounded.
      for (int groups = 0; groups < 8 && io.findNextChannelGroup(); ++groups) {
        int32_t time = 0;
        io.readTime(time);
        std::string name;
        if (io.readChannelName(name)) {
          const int32_t count = io.readSize();
          // The count comes from the input, so it is capped before it sizes a buffer: 65535
          // vectors need under 800 KB.
          if (count > 0 && count < (1 << 16)) {
            std::vector<float> xyz(static_cast<size_t>(count) * 3);
            io.readFloatVectorArray(xyz.data(), count);
          }
        }
        if (io.leaveChannelGroup() != 0) break;
      }
      int32_t found = 0;
      io.seekToTime(250, found);
    }
  }
  {
    auto* cache = new rmCacheFileAccessor;
    cache->setLayout(kRmCacheOneFile);
    int a = 0, b = 0;
    cache->addChannel("a", "", kRmCacheFloatVectorArray, a);
    cache->addChannel("b", "", kRmCacheDoubleArray, b);
    // The channels and times are set by hand, so the reads below do not depend on the input being
    // a valid description.
    for (int32_t t : {0, 250, 500}) {
      cache->channel(a)->addSampleTime(t);
      cache->channel(b)->addSampleTime(t);
    }
    auto io = std::make_unique<rmCacheFileIffIO>(rmCacheFileIOBase::kRead);
    io->open(path);
    cache->setIo(std::move(io));
    cache->setBuffered(true);
    int32_t length = 0, count = 0;
    cache->arrayLengthAt(a, 250, length);
    // Twelve floats are four vectors, matching the capacity of 4 passed to readAt.
    std::vector<float> xyz(12);
    std::vector<double> values(4);
    // 125 lies between two sample times, so the request has no sample of its own.
    for (int32_t t : {0, 250, 125}) {
      cache->readAt(a, t, 4, xyz.data(), count);
      cache->readAt(b, t, 4, values.data(), count);
    }
    cache->release();
  }
  return 0;
}
