// libFuzzer entry point of the OBJ reader: the input is written as input.obj
// in a private temporary folder (the reader opens files by name and looks for
// material libraries beside the OBJ) and read into a scene the way an import
// reads it.
#include "interchange/formats/fuzz/KitFuzzManager.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/scene/document/KFbxScene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& ObjFuzzFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    const std::string root = base && *base ? base : "/tmp";
    // A fixed name keeps the paths the reader sees, and so the run, the same
    // from run to run; a folder another process holds gives way to a unique one.
    const std::string fixed = root + "/obj-fuzz";
    if (::mkdir(fixed.c_str(), 0700) == 0) return fixed;
    std::string pattern = root + "/obj-fuzz-XXXXXX";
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
  const std::string path = ObjFuzzFolder() + "/input.obj";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  static KitFuzzManager kit;
  {
    KFbxObjReader reader(kit.Get(), 0);
    if (reader.OpenFileByName(path.c_str())) {
      reader.ReadDocument(kit.Scene());
      reader.CloseFile();
    }
  }
  kit.Reset();
  return 0;
}
