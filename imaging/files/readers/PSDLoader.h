// PSDLoader: the registry's reader of Photoshop documents (versions 1 and
// 2, 8 or 16 bits per channel, raw or run-length). A document of exactly one
// layer gives that layer's colour; any other gives the composite (1, 3 or 4
// channels; the colour mode is not consulted). CdnPSDLoader reads the user
// mask of a one-layer document as an inverted grey raster.
//
// Sizes read from the file are checked before anything is allocated; data
// that end early fail the read.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

#include <map>
#include <memory>

namespace zp {
inline namespace imaging {

class CPhotoshopInfo {
public:
  virtual ~CPhotoshopInfo() = default;
  int width = -1, height = -1, layerCount = 0, channels = -1, depth = 0;
  int layerSectionLength = 0;
  bool large = false;
};

class CPhotoshopLayerInfo {
public:
  virtual ~CPhotoshopLayerInfo() = default;
  int top = 0, left = 0, bottom = 0, right = 0;
  int maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
  int maskDefaultColor = 0;
  int channelCount = 0;
  // Position in the record -> (channel id -> data length).
  std::map<int, std::map<int, std::int64_t>> channels;
};

class PSDLoader : public CpdnLoader {
public:
  PSDLoader();
  ~PSDLoader() override;
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  bool HasLayerMask(std::FILE* file) override;

  int GetWidth() const { return info ? info->width : -1; }
  int GetHeight() const { return info ? info->height : -1; }
  int GetChannelCount() const { return info ? info->channels : -1; }

  // Shared with CdnPSDLoader.
  bool ReadHeader(std::FILE* file);
  int CountLayers();
  bool ReadLayerRecords();
  bool SkipToComposite();
  CdnImage* DecodeComposite(CdnImage* into);
  CdnImage* LoadLayerMask();

private:
  CdnImage* LoadLayerColour(CdnImage* into);

  std::FILE* stream = nullptr;
  std::map<int, std::unique_ptr<CPhotoshopLayerInfo>> layers;
  int currentLayer = 0;
  std::unique_ptr<CPhotoshopInfo> info;
  std::int64_t layerSectionFieldEnd = 0;  // just after the layer section length
};

class CdnPSDLoader {
public:
  CdnPSDLoader();
  virtual ~CdnPSDLoader();
  // The user mask of the one layer of the file at path, inverted, at
  // document size (8- or 16-bit grey); null when there is none.
  CdnImage* LoadLayerMask(const CdnString& path);

private:
  std::unique_ptr<PSDLoader> loader;
};

}  // namespace imaging
}  // namespace zp
