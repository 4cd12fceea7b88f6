#include "imaging/files/CpdnLoaderList.h"

#include "imaging/files/BMPLoader.h"
#include "imaging/files/CINLoader.h"
#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/HDRLoader.h"
#include "imaging/files/JPGLoader.h"
#include "imaging/files/KeshLoader.h"
#include "imaging/files/PICTLoader.h"
#include "imaging/files/PNMLoader.h"
#include "imaging/files/PNGLoader.h"
#include "imaging/files/PSDLoader.h"
#include "imaging/files/SGILoader.h"
#include "imaging/files/TGALoader.h"
#include "imaging/files/TIFFLoader.h"

#include <cstring>

namespace {

using LoaderFactory = std::unique_ptr<CpdnLoader> (*)();

template <class T>
std::unique_ptr<CpdnLoader> Make() {
  return std::make_unique<T>();
}

// The readers in the order they are asked; an empty factory leaves the slot
// empty until that format's reader exists.
constexpr LoaderFactory kSlots[CpdnLoaderList::SlotCount] = {
    Make<SGILoader>,  // SGILoader
    Make<PICTLoader>, // PICTLoader
    Make<KeshLoader>, // KeshLoader
    Make<PNMLoader>,  // PNMLoader
    Make<BMPLoader>,  // BMPLoader
    Make<CINLoader>,  // CINLoader
    Make<PSDLoader>,  // PSDLoader
    Make<TIFFLoader>, // TIFFLoader
    Make<JPGLoader>,  // JPGLoader
    Make<PNGLoader>,  // PNGLoader
    Make<TGALoader>,  // TGALoader
    Make<HDRLoader>,  // HDRLoader
};

constexpr std::size_t kHeaderBytes = 256;
constexpr std::size_t kStreamBuffer = 10240;

}  // namespace

struct CpdnLoaderList::OpenFile {
  std::unique_ptr<char[]> buffer;  // declared first: outlives the stream
  CdnFilePtr file;
  unsigned char header[kHeaderBytes] = {};
};

CpdnLoaderList::CpdnLoaderList() {
  loaders.resize(SlotCount);
  for (int i = 0; i < SlotCount; ++i)
    if (kSlots[i])
      loaders[static_cast<std::size_t>(i)] = kSlots[i]();
}

CpdnLoaderList::~CpdnLoaderList() = default;

CpdnLoader* CpdnLoaderList::GetLoader(int slot) const {
  return slot >= 0 && slot < SlotCount ? loaders[static_cast<std::size_t>(slot)].get() : nullptr;
}

CpdnLoader* CpdnLoaderList::OpenAndChoose(const CdnString& path, bool buffered, OpenFile& open) {
  open.file.reset(OpenImageFile(path, "rb"));
  if (!open.file)
    return nullptr;
  if (buffered) {
    open.buffer = std::make_unique<char[]>(kStreamBuffer);
    std::setvbuf(open.file.get(), open.buffer.get(), _IOFBF, kStreamBuffer);
  }
  const std::size_t got = std::fread(open.header, 1, kHeaderBytes, open.file.get());
  (void)got;  // the rest of the header stays zero
  for (const auto& loader : loaders)
    if (loader && loader->Accept(open.file.get(), open.header, path))
      return loader.get();
  return nullptr;
}

CdnImage* CpdnLoaderList::Load(const CdnString& path, CdnImage* into) {
  OpenFile open;
  CpdnLoader* loader = OpenAndChoose(path, true, open);
  if (!loader)
    return nullptr;
  CdnImage* image = loader->Load(open.file.get(), into);
  lastHasLayerMask = loader->HasLayerMask(open.file.get());
  return image;
}

CdnImage* CpdnLoaderList::LoadRegion(const CdnString& path, int x, int y, int width,
                                     int height) {
  OpenFile open;
  CpdnLoader* loader = OpenAndChoose(path, false, open);
  return loader ? loader->LoadRegion(open.file.get(), x, y, width, height) : nullptr;
}

bool CpdnLoaderList::GetInfo(const CdnString& path, CpdnImageInfo* record) {
  if (record->known)
    return true;
  OpenFile open;
  CpdnLoader* loader = OpenAndChoose(path, true, open);
  return loader && loader->GetInfo(open.file.get(), record);
}

bool CpdnLoaderList::GetByteSize(const CdnString& path, int& byteSize) {
  if (!GetInfo(path, &info))
    return false;
  byteSize = info.byteSize;
  return true;
}

bool CpdnLoaderList::GetSize(const CdnString& path, int& width, int& height) {
  if (!GetInfo(path, &info))
    return false;
  width = info.width;
  height = info.height;
  return true;
}

int CpdnLoaderList::ReadBigEndian32(std::FILE* file) {
  unsigned char b[4] = {};
  if (std::fread(b, 4, 1, file) != 1)
    return 0;
  return static_cast<int>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                          (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]});
}
