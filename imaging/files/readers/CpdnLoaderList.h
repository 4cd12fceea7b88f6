// CpdnLoaderList: the registry of image readers.
//
// It owns one reader per format, asks them in a fixed order whether they
// take a file (from its first 256 bytes) and lets the first that does decode
// it. To add a format, derive its reader from CpdnLoader in a file of its
// own and fill the reader's slot in the table at the top of
// CpdnLoaderList.cpp; the slot order decides which reader wins when several
// would accept a file.
//
// A registry is used by one thread at a time; threads build their own.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

class CpdnLoaderList {
public:
  // Number of reader slots, in order: SGI, PICT, Kesh, PNM, BMP, CIN, PSD,
  // TIFF, JPG, PNG, TGA, HDR. A slot whose reader is not built is empty.
  static constexpr int SlotCount = 12;

  CpdnLoaderList();
  ~CpdnLoaderList();
  CpdnLoaderList(const CpdnLoaderList&) = delete;
  CpdnLoaderList& operator=(const CpdnLoaderList&) = delete;

  // The decoded file, owned by the caller; null for an empty path, a file
  // that cannot be opened, no accepting reader or a failed decode.
  CdnImage* Load(const CdnString& path, CdnImage* into = nullptr);
  // A new raster of the rectangle; null as for Load.
  CdnImage* LoadRegion(const CdnString& path, int x, int y, int width, int height);
  // From the header alone; a record a reader marked known answers at once.
  // GetByteSize and GetSize keep their record known for the file it
  // describes only.
  bool GetInfo(const CdnString& path, CpdnImageInfo* info);
  bool GetByteSize(const CdnString& path, int& byteSize);
  bool GetSize(const CdnString& path, int& width, int& height);

  // Why the last Load, LoadRegion or GetInfo failed, in a few words for the
  // user ("cannot open the file: ...", "not a PNG file", the reader's
  // reason); empty after a success.
  const std::string& GetLastError() const { return lastError; }

  // HasLayerMask of the reader of the last Load that found one.
  bool LastHasLayerMask() const { return lastHasLayerMask; }
  // The reader in a slot, or null when the slot is empty or out of range.
  CpdnLoader* GetLoader(int slot) const;

  // Four bytes, most significant first (readers' helper).
  static int ReadBigEndian32(std::FILE* file);

private:
  struct OpenFile;
  CpdnLoader* OpenAndChoose(const CdnString& path, bool buffered, OpenFile& open);
  void TakeReason(const CpdnLoader& loader);
  bool DescribeInRecord(const CdnString& path);

  std::vector<std::unique_ptr<CpdnLoader>> loaders;  // SlotCount entries, empty slots null
  bool lastHasLayerMask = false;
  std::string lastError;
  CpdnImageInfo info;
  CdnString infoPath;  // the file the record describes
};

}  // namespace imaging
}  // namespace zp
