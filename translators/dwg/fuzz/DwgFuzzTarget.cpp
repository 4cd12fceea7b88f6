// libFuzzer entry point of the DWG reader. An input that starts like a
// drawing ("AC10") is read as a drawing of either form; a drawing read whole
// has every object found by its handle. Any other input feeds one record
// decoder directly, past the checksums that guard it in a file: two bytes
// give the record's type, the third its form (odd: AC1024), and the rest is
// read as its data, string and handle streams at once.
#include "translators/dwg/writer/CDwgFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void DwgFuzzRecord(const uint8_t* data, size_t size) {
  if (size < 3) return;
  std::unique_ptr<CDwgObject> object = DwgCreateObject(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
  if (!object) return;
  const CDwgVersion version = (data[2] & 1) ? kDwgAc1024 : kDwgAc1015;
  const std::size_t bits = (size - 3) * 8;
  CDwgBitReader stream(data + 3, size - 3, bits), strings(data + 3, size - 3, bits), handles(data + 3, size - 3, bits);
  CDwgIn in(stream, handles, version, version == kDwgAc1024 ? &strings : nullptr);
  object->Read(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || std::memcmp(data, "AC10", 4) != 0) {
    DwgFuzzRecord(data, size);
    return 0;
  }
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
