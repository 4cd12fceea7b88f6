// libFuzzer entry point for one reader of the registry, chosen at compile
// time by DN_FUZZ_READER (its CpdnLoaderList slot). The input is written to a
// memory file reached by a path, since some readers reopen their file by
// name, and handed to the reader the way the registry does: the same
// header, buffering and sequence of calls as CpdnLoaderList, then the
// reader's own extra entry points.
#include "framework/tests/FuzzInputDescriptor.h"
#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/PSDLoader.h"
#include "imaging/files/readers/TIFFLoader.h"
#include "imaging/model/CdnPixel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace zp;

#ifndef DN_FUZZ_READER
#error "DN_FUZZ_READER selects the reader"
#endif

namespace {

constexpr int kSlot = DN_FUZZ_READER;
constexpr int kTiffSlot = 7;
constexpr int kPsdSlot = 6;

// One memory file for the whole run, rewritten for every input.
class MemoryFile {
public:
  MemoryFile() : fd(zp::fuzz::FixedDescriptor(memfd_create("fuzz-input", 0))) {
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path = CdnString::FromUtf8("/proc/self/fd/" + std::to_string(fd));
  }
  void Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
      std::perror("memory file");
      std::abort();
    }
  }
  const CdnString& Path() const { return path; }

private:
  int fd;
  CdnString path;
};

// The file opened and offered to the reader as CpdnLoaderList does.
struct Opened {
  std::unique_ptr<char[]> buffer;
  CdnFilePtr file;
  unsigned char header[256] = {};
};

bool OpenAndAccept(CpdnLoader& reader, const CdnString& path, bool buffered, Opened& open) {
  open.file.reset(OpenImageFile(path, "rb"));
  if (!open.file) return false;
  if (buffered) {
    open.buffer = std::make_unique<char[]>(10240);
    std::setvbuf(open.file.get(), open.buffer.get(), _IOFBF, 10240);
  }
  (void)std::fread(open.header, 1, sizeof open.header, open.file.get());
  return reader.Accept(open.file.get(), open.header, path);
}

// Every row through the line interface of the TIFF reader.
void ReadTiffLines(CpdnLoader& reader, const CdnImage& whole) {
  auto& tiff = static_cast<TIFFLoader&>(reader);
  if (!tiff.BeginLines(0)) return;
  std::unique_ptr<CdnImage> row(NewClearedRaster(whole.GetPixelKind(), whole.GetWidth(), 1));
  for (int y = 0; row && y < whole.GetHeight(); ++y)
    if (!tiff.ReadLine(y, row.get())) break;
  tiff.ReadLine(whole.GetHeight(), row.get());
  tiff.EndLines();
}

void Drive(const CdnString& path) {
  CpdnLoaderList registry;
  CpdnLoader* reader = registry.GetLoader(kSlot);
  if (!reader) std::abort();  // a slot without a reader has no target
  std::unique_ptr<CdnImage> whole;
  {
    Opened open;
    if (!OpenAndAccept(*reader, path, true, open)) return;
    whole.reset(reader->Load(open.file.get(), nullptr));
    reader->HasLayerMask(open.file.get());
  }
  {
    Opened open;
    if (OpenAndAccept(*reader, path, false, open)) {
      std::unique_ptr<CdnImage> region(reader->LoadRegion(open.file.get(), 1, 2, 5, 4));
      if (whole && whole->GetWidth() > 2 && whole->GetHeight() > 2)
        region.reset(reader->LoadRegion(open.file.get(), whole->GetWidth() - 2, whole->GetHeight() - 2, 2, 2));
    }
  }
  {
    Opened open;
    if (OpenAndAccept(*reader, path, true, open)) {
      CpdnImageInfo info;
      reader->GetInfo(open.file.get(), &info);
      int kind = 0;
      reader->GetPixelKind(open.file.get(), kind);
    }
  }
  // Decoding into a raster of the picture's size and kind, and into one
  // that does not match (the reader must leave it alone).
  std::unique_ptr<CdnImage> targets[2];
  if (whole) targets[0].reset(whole->Clone());
  targets[1].reset(NewClearedRaster(PixelColor, 3, 2));
  for (auto& target : targets) {
    if (!target) continue;
    Opened open;
    if (!OpenAndAccept(*reader, path, true, open)) continue;
    CdnImage* into = reader->Load(open.file.get(), target.get());
    if (into && into != target.get()) delete into;
  }
  if (kSlot == kTiffSlot && whole) {
    Opened open;
    if (OpenAndAccept(*reader, path, false, open)) ReadTiffLines(*reader, *whole);
  }
  if (kSlot == kPsdSlot) {
    CdnPSDLoader masks;
    std::unique_ptr<CdnImage> mask(masks.LoadLayerMask(path));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile input;
  input.Fill(data, size);
  Drive(input.Path());
  return 0;
}
