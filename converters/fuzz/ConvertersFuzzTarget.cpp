// libFuzzer entry point of one of MeshToPoints' readers, chosen by
// DN_FUZZ_READER: 0 the OBJ mesh reader, 1 the LAS reader (every point read),
// 2 the JPEG texture decoder. The readers open files by name: the input is
// written to a private temporary folder first.
#include "converters/CJpegTexture.h"
#include "converters/CLasReader.h"
#include "converters/CObjMesh.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& FuzzFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base && *base ? base : "/tmp";
    // A fixed name keeps the paths the reader sees, and so the run, the same
    // from run to run; a folder another process holds gives way to a unique one.
    const std::string fixed = root + "/converters-fuzz";
    if (::mkdir(fixed.c_str(), 0700) == 0) return fixed;
    std::string pattern = root + "/converters-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"/input.obj", "/input.las", "/input.jpg"};
  const std::string path = FuzzFolder() + kNames[DN_FUZZ_READER];
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();

  std::string error;
#if DN_FUZZ_READER == 0
  converters::CObjMesh mesh;
  mesh.Read(path, nullptr, error);
#elif DN_FUZZ_READER == 1
  converters::CLasReader reader;
  if (reader.Open(path)) {
    converters::CLasPointRecord point;
    while (reader.ReadPoint(point)) {}
  }
#else
  converters::CJpegTexture texture;
  texture.Decode(path, nullptr, error);
#endif
  return 0;
}
