// libFuzzer entry point of the DXF reader: the input is written to a memory
// file reached by a path (the reader opens files by name) and read into a
// scene once per object derivation (by layer, by entity, by block).
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/fuzz/KitFuzzInputFile.h"
#include "interchange/formats/fuzz/KitFuzzManager.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KitFuzzInputFile file("dxf-fuzz-input");
  const char* path = file.Fill(data, size);
  static KitFuzzManager kit;
  KFbxKitManager* manager = kit.Get();
  static KFbxIOSettings* const settings = [manager] {
    KFbxIOSettings* made = KFbxIOSettings::Create(manager, "settings");
    manager->GetIOFormatRegistry()->FillReaderIOSettings(made);
    return made;
  }();
  for (int derivation = 0; derivation < 3; ++derivation) {
    settings->SetEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
    {
      KFbxDxfReader reader(manager, 0);
      reader.SetIOSettings(settings);
      if (!reader.OpenFileByName(path)) std::abort();
      reader.ReadDocument(kit.Scene());
    }
    kit.Reset();
  }
  return 0;
}
