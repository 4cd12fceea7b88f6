/*
 * Measures a stream's lines in blocks and publishes a line buffer length, at least 1026, through a
 * process-wide atomic that each call overwrites.
 */
#include "interchange/formats/obj/KFbxObjLineScan.h"

#include "interchange/base/files/KFbxStream.h"

#include <cstdint>

std::atomic<int> KFbxLineBufferLength{1024};

int KFbxScanLongestLine(KFbxStream* stream) {
  int longest = 1024;
  if (!stream) return KFbxLineBufferLength = longest + 2;
  const int64_t position = stream->Tell();
  constexpr int kBlock = 1024;
  char block[kBlock];
  bool continued = false;
  int64_t length = 0;
  stream->Seek(0, 0);
  for (;;) {
    const size_t got = stream->Read(block, kBlock);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (c != '\r' && c != '\n') {
        ++length;
        if (c == '\\') continued = true;
        continue;
      }
      if (continued && (i + 1 == got || block[i + 1] == '\n')) {
        ++length;
        continue;
      }
      continued = false;
      // Capped so that adding 2 below cannot overflow int.
      if (length > longest) longest = length > INT32_MAX - 2 ? INT32_MAX - 2 : int(length);
      length = 0;
    }
    if (stream->AtEnd()) break;
  }
  // Puts the stream back where the caller had it, since the scan started by rewinding to the
  // beginning.
  stream->Seek(0, position);
  return KFbxLineBufferLength = longest + 2;
}
