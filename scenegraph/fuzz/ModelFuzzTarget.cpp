// libFuzzer entry point for the downloaded model's readers, chosen at
// compile time by DN_FUZZ_READER (0: OBJ, 1: MTL). The input is
// written to a memory file reached by a path (the readers open files by
// name); the OBJ target then runs the writers over what was read, into
// /dev/null, so that every index the reader let through is used.
#include "framework/tests/FuzzInputDescriptor.h"
#include "scenegraph/meshes/CsgObjModel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zp;

#ifndef DN_FUZZ_READER
#error "DN_FUZZ_READER selects the reader"
#endif

namespace {

class ModelFuzzFile {
public:
  ModelFuzzFile() : fd(zp::fuzz::FixedDescriptor(memfd_create("model-fuzz-input", 0))) {
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  }
  std::string path;

private:
  int fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ModelFuzzFile file;
  file.Fill(data, size);
  CsgObjModel model;
  model.folder = "/nonexistent-model-folder/";
#if DN_FUZZ_READER == 0
  if (model.loadObj(file.path, false)) {
    model.modified = 1;
    model.saveObj("/dev/null", nullptr);
    model.saveObjMerged("/dev/null", nullptr, true);
  }
#else
  model.loadMat(file.path);
  model.modified = 1;
  model.saveMat("/dev/null", false, true, 0);
#endif
  return 0;
}
