// Loads each file named on the command line through the image registry, the
// way the client loads a photo, and keeps nothing: one side of a paired
// process timing beside a reference decoder, for example
//   farm-bench --vs 'djpeg -outfile /dev/null big.jpg' -- imaging_load_once big.jpg
// Exit status 1 and the reader's reason when a file does not load.
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"

#include <cstdio>
#include <memory>

using namespace zp;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE...\n", argv[0]);
    return 2;
  }
  CpdnLoaderList registry;
  for (int i = 1; i < argc; ++i) {
    std::unique_ptr<CdnImage> image(registry.Load(CdnString::FromUtf8(argv[i])));
    if (!image) {
      std::fprintf(stderr, "%s: %s\n", argv[i], registry.GetLastError().c_str());
      return 1;
    }
  }
  return 0;
}
