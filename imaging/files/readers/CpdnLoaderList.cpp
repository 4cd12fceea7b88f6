/*
 * Opens a picture file, reads its first bytes and offers them to the readers in slot order; the
 * first to accept does the work. Load, LoadRegion and GetInfo share that path through
 * OpenAndChoose, which resets lastError. GetByteSize and GetSize answer from one cached record
 * tied to the path that filled it. A reader may keep state from Accept, as HDRLoader keeps the
 * name, so it must be chosen anew before each decode.
 */
#include "imaging/files/readers/CpdnLoaderList.h"

#include "framework/CdnByteOrder.h"
#include "imaging/files/readers/BMPLoader.h"
#include "imaging/files/readers/CINLoader.h"
#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/readers/HDRLoader.h"
#include "imaging/files/readers/JPGLoader.h"
#include "imaging/files/readers/KeshLoader.h"
#include "imaging/files/readers/PICTLoader.h"
#include "imaging/files/readers/PNMLoader.h"
#include "imaging/files/readers/PNGLoader.h"
#include "imaging/files/readers/PSDLoader.h"
#include "imaging/files/readers/SGILoader.h"
#include "imaging/files/readers/TGALoader.h"
#include "imaging/files/readers/TIFFLoader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace zp {
inline namespace imaging {

namespace {

using LoaderFactory = std::unique_ptr<CpdnLoader> (*)();

// Each instance is a plain function, so kSlots can be a constexpr table and no reader exists until
// a registry is constructed.
template <class T> std::unique_ptr<CpdnLoader> Make() { return std::make_unique<T>(); }

// The readers in the order they are asked; an empty factory leaves the slot
// empty until that format's reader exists.
constexpr LoaderFactory kSlots[CpdnLoaderList::SlotCount] = {
    Make<SGILoader>,   // SGILoader
    Make<PICTLoader>,  // PICTLoader
    Make<KeshLoader>,  // KeshLoader
    Make<PNMLoader>,   // PNMLoader
    Make<BMPLoader>,   // BMPLoader
    Make<CINLoader>,   // CINLoader
    Make<PSDLoader>,   // PSDLoader
    Make<TIFFLoader>,  // TIFFLoader
    Make<JPGLoader>,   // JPGLoader
    Make<PNGLoader>,   // PNGLoader
    Make<TGALoader>,   // TGALoader
    Make<HDRLoader>,   // HDRLoader
};

constexpr std::size_t kHeaderBytes = 256;

// The format a file's extension promises, for the message when no reader
// takes its contents; null for other extensions.
const char* FormatOfName(const CdnString& path) {
  const std::string name = path.ToUtf8();
  const std::size_t dot = name.find_last_of('.');
  // A slash after the last dot means the dot belongs to a directory: "a.b/photo" has no extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return nullptr;
  std::string ext = name.substr(dot + 1);
  // tolower is undefined for negative values other than EOF, so UTF-8 bytes above 127 pass through
  // unsigned char first.
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* ext;
    const char* format;
  } kFormats[] = {{"png", "PNG"},  {"jpg", "JPEG"},  {"jpeg", "JPEG"},     {"bmp", "BMP"},      {"tga", "TGA"},
                  {"tif", "TIFF"}, {"tiff", "TIFF"}, {"psd", "Photoshop"}, {"hdr", "Radiance"}, {"pnm", "PNM"},
                  {"ppm", "PNM"},  {"pgm", "PNM"},   {"sgi", "SGI"},       {"rgb", "SGI"},      {"cin", "Cineon"},
                  {"pic", "PICT"}, {"pict", "PICT"}};
  for (const auto& f : kFormats)
    if (ext == f.ext) return f.format;
  return nullptr;
}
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
    if (kSlots[i]) loaders[static_cast<std::size_t>(i)] = kSlots[i]();
}

CpdnLoaderList::~CpdnLoaderList() = default;

CpdnLoader* CpdnLoaderList::GetLoader(int slot) const {
  // The range is tested before the cast, which would turn -1 into a huge index.
  return slot >= 0 && slot < SlotCount ? loaders[static_cast<std::size_t>(slot)].get() : nullptr;
}

CpdnLoader* CpdnLoaderList::OpenAndChoose(const CdnString& path, bool buffered, OpenFile& open) {
  lastError.clear();
  std::string reason;
  open.file.reset(OpenImageFile(path, "rb", &reason));
  if (!open.file) {
    lastError = "cannot open the file";
    if (!reason.empty()) lastError += ": " + reason;
    return nullptr;
  }
  if (buffered) {
    open.buffer = std::make_unique<char[]>(kStreamBuffer);
    // setvbuf must precede the first read, and the stream uses this memory until it is closed.
    std::setvbuf(open.file.get(), open.buffer.get(), _IOFBF, kStreamBuffer);
  }
  // With an item size of 1, got counts bytes. A short read is no failure here: a 10-byte file is
  // still offered to the readers, with zeros from header[10] on.
  const std::size_t got = std::fread(open.header, 1, kHeaderBytes, open.file.get());
  // The rest of the header stays zero.
  for (const auto& loader : loaders)
    if (loader && loader->Accept(open.file.get(), open.header, path)) {
      // Readers live as long as the registry, so without this TakeReason could report a reason
      // left by an earlier file.
      loader->ClearLastError();
      return loader.get();
    }
  if (got == 0) {
    lastError = "empty file";
    return nullptr;
  }
  // The extension only words the message: an unrecognised "photo.PNG" gives "not a PNG file",
  // while "photo.xyz" gets the general text.
  const char* format = FormatOfName(path);
  lastError = format ? std::string("not a ") + format + " file" : "not an image file of a known format";
  return nullptr;
}

// After a reader's failure: its reason, or a general one.
void CpdnLoaderList::TakeReason(const CpdnLoader& loader) {
  // A reader may fail without recording anything, as HDRLoader::GetInfo does; the general text
  // covers that.
  lastError = loader.GetLastError().empty() ? "damaged or unsupported file" : loader.GetLastError();
}

CdnImage* CpdnLoaderList::Load(const CdnString& path, CdnImage* into) {
  OpenFile open;
  CpdnLoader* loader = OpenAndChoose(path, true, open);
  if (!loader) return nullptr;
  CdnImage* image = loader->Load(open.file.get(), into);
  if (!image) TakeReason(*loader);
  // Asked after a failed decode too, while open still holds the file. When no reader accepts, the
  // previous answer stays.
  lastHasLayerMask = loader->HasLayerMask(open.file.get());
  return image;
}

CdnImage* CpdnLoaderList::LoadRegion(const CdnString& path, int x, int y, int width, int height) {
  OpenFile open;
  CpdnLoader* loader = OpenAndChoose(path, false, open);
  if (!loader) return nullptr;
  CdnImage* image = loader->LoadRegion(open.file.get(), x, y, width, height);
  if (!image) TakeReason(*loader);
  return image;
}

bool CpdnLoaderList::GetInfo(const CdnString& path, CpdnImageInfo* record) {
  if (record->known) return true;
  OpenFile open;
  CpdnLoader* loader = OpenAndChoose(path, true, open);
  if (!loader) return false;
  if (loader->GetInfo(open.file.get(), record)) return true;
  TakeReason(*loader);
  return false;
}

// The registry's record answers for the file it was filled from only: another
// file is described from its own header.
bool CpdnLoaderList::DescribeInRecord(const CdnString& path) {
  // GetInfo answers from a known record without comparing paths, so one filled from another file
  // must be reset first. JPGLoader never sets known, so its headers are read again on each call;
  // HDRLoader sets it, so GetSize after GetByteSize on the same path opens nothing.
  if (info.known && infoPath != path) info = CpdnImageInfo();
  if (!GetInfo(path, &info)) return false;
  // Stored only after success; infoPath is consulted only while info.known is set.
  infoPath = path;
  return true;
}

bool CpdnLoaderList::GetByteSize(const CdnString& path, int& byteSize) {
  // On failure the caller's variable keeps its value.
  if (!DescribeInRecord(path)) return false;
  byteSize = info.byteSize;
  return true;
}

bool CpdnLoaderList::GetSize(const CdnString& path, int& width, int& height) {
  if (!DescribeInRecord(path)) return false;
  width = info.width;
  height = info.height;
  return true;
}

int CpdnLoaderList::ReadBigEndian32(std::FILE* file) {
  unsigned char b[4] = {};
  // Reads one 4-byte item from the current position, so a partial read counts as failure. Bytes 00
  // 00 01 02 give 258; a result of 0 may be a stored zero or the end of the file.
  if (std::fread(b, 4, 1, file) != 1) return 0;
  return static_cast<int>(Be32(b));
}

}  // namespace imaging
}  // namespace zp
