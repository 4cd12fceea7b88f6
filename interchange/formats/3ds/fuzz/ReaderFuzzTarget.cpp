// libFuzzer entry point of the whole 3DS reader: the input is written to a
// memory file reached by a path (the toolkit opens files by name) and read
// into a scene twice, with every option on and then without smoothing
// groups, reference node and rescaling.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/fuzz/KitFuzzInputFile.h"
#include "interchange/formats/fuzz/KitFuzzManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KitFuzzInputFile file("3ds-fuzz-input");
  const char* path = file.Fill(data, size);
  static KitFuzzManager kit;
  KFbxKitManager* manager = kit.Get();
  static KFbxIOSettings* const settings = [manager] {
    KFbxIOSettings* made = KFbxIOSettings::Create(manager, "settings");
    manager->GetIOFormatRegistry()->FillReaderIOSettings(made);
    return made;
  }();
  for (bool all : {true, false}) {
    for (const char* option : {"Smoothgroup", "ReferenceNode", "Rescaling"})
      settings->SetBoolOption((std::string("Import|AdvOptGrp|FileFormat|Torvek_Ed|") + option).c_str(), all);
    {
      KFbx3dsReader reader(manager, 0);
      reader.SetIOSettings(settings);
      if (reader.OpenFileByName(path)) reader.ReadDocument(kit.Scene());
      reader.CloseFile();
    }
    kit.Reset();
  }
  CloseAllChunkFiles3ds();
  ClearErrors3ds();
  return 0;
}
