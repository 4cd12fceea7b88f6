// libFuzzer entry over the 3DS record decoders (built with clang and run as
// a test by interchange/formats/3ds/fuzz/).
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "interchange/formats/3ds/toolkit/fuzz/ChunkRecordFuzz3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fixed name keeps the inputs' paths, and so the fuzzer's runs, the
  // same from run to run; a folder another process holds gives way to a
  // unique one.
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base && *base ? base : "/tmp";
    std::string fixed = root + "/tds3-fuzz";
    if (mkdir(fixed.c_str(), 0700) == 0) return fixed;
    std::string pattern = root + "/tds3-fuzz-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : root;
  }();
  tds_fuzz::DecodeOneRecord3ds(data, size, dir);
  return 0;
}
