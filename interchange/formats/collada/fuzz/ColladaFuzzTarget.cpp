// libFuzzer entry point of the COLLADA reader: the input is written to a
// memory file reached by a path (the reader opens files by name) and read
// into a scene.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/fuzz/KitFuzzInputFile.h"
#include "interchange/formats/fuzz/KitFuzzManager.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KitFuzzInputFile file("collada-fuzz-input");
  const char* path = file.Fill(data, size);
  static KitFuzzManager kit;
  {
    KFbxColladaReader reader(kit.Get(), 0);
    if (reader.OpenFileByName(path)) reader.ReadDocument(kit.Scene());
    reader.CloseFile();
  }
  kit.Reset();
  return 0;
}
