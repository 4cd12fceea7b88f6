// libFuzzer entry over the 3DS record decoders (built with clang and run as
// a test by interchange/formats/3ds/fuzz/).
#include <cstdlib>
#include <string>

#include "interchange/formats/3ds/toolkit/fuzz/ChunkRecordFuzz3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tds3-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? pattern : std::string(base && *base ? base : "/tmp");
  }();
  tds_fuzz::DecodeOneRecord3ds(data, size, dir);
  return 0;
}
