// libFuzzer entry point of the document readers, chosen by DN_FUZZ_READER:
// 0 the scene document reader (.dnml), 1 the translator description reader
// (.dnio). The input is read from memory as a whole file.
#include "documents/descriptions/CdnioDocument.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"

#include <cstddef>
#include <cstdint>

using namespace zp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if DN_FUZZ_READER == 0
  CdnmlDocument document;
  CdnmlParser parser;
#else
  CdnioDocument document;
  CdnioParser parser;
#endif
  parser.ParseMemory(data, size, &document);
  return 0;
}
