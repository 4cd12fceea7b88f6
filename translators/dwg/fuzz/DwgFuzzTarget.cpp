// libFuzzer entry point of the DWG reader: the input is read as a drawing of
// either form; a drawing read whole has every object found by its handle.
#include "translators/dwg/writer/CDwgFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDwgFile file;
  std::string error;
  if (!file.Read(data, size, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (const auto& object : file.objects)
    if (file.Find(object->handle) != object.get()) std::abort();
  return 0;
}
