/*
 * Creates and frees the images of a rendering through one process-wide factory pointer, and
 * manages the number arrays kept for each shot. AllocateImages turns the size, crop and
 * orientation settings into image dimensions, releases the former images and asks the factory for
 * new ones. ReleaseImage and ReleaseMask hand images back to whichever factory is installed at
 * that moment, so the factory must stay installed from allocation until the last release. Reset
 * ties these together and serves both the constructor and the destructor.
 */
#include "imaging/model/CdnRenderData.h"

#include "imaging/model/CdnImageT.h"

#include <new>
#include <utility>

namespace zp {
inline namespace imaging {

namespace {
// Installed once by the program (the layer above makes render images).
CdnRenderImageFactory* g_factory = nullptr;
}  // namespace

void SetRenderImageFactory(CdnRenderImageFactory* factory) { g_factory = factory; }

CdnRenderImageFactory* GetRenderImageFactory() { return g_factory; }

namespace {
class CdnImageRenderFactory : public CdnRenderImageFactory {
public:
  CdnImage* Create(Kind kind, int bits, int width, int height) override {
    switch (kind) {
      case Gray:
        if (bits == 8) return new CdnImageGray8(width, height, 0);
        if (bits == 16) return new CdnImageGray16(width, height, 0);
        break;
      case Colour:
        if (bits == 8) return new CdnImageColor(width, height, 0);
        if (bits == 16) return new CdnImageColor16(width, height, 0);
        break;
      case ColourAlpha:
        if (bits == 8) return new CdnImageRGBA(width, height, 0);
        if (bits == 16) return new CdnImageRGBA16(width, height, 0);
        if (bits == 32) return new CdnImageRGBA32(width, height, 0);
        break;
    }
    return nullptr;
  }
  void Destroy(CdnImage* image) override { delete image; }
};
}  // namespace

CdnRenderImageFactory& GetImageRenderImageFactory() {
  // Built on the first call and kept until the program ends, so its address can be installed
  // without anyone owning it.
  static CdnImageRenderFactory factory;
  return factory;
}

namespace {
constexpr const char* kRenderImageFactoryInstaller = "the image library above the render data installs it";
const CdnSeam kRenderImageFactorySeam = {kRenderImageFactoryHook, kRenderImageFactoryInstaller,
                                         [] { return g_factory != nullptr; }};
}  // namespace

bool CdnCheckImagingHooks(CdnMissingHooks& missing) { return CdnCheckSeams({&kRenderImageFactorySeam}, missing); }

// A derived override of Reset is not reached from here, since virtual calls during construction
// stay in this class. The -1 sizes of the member initialisers become 0.
CstRenderingData::CstRenderingData() { Reset(); }

CstRenderingData::~CstRenderingData() { Reset(); }

void CstRenderingData::Reset() {
  for (int i = 0; i < 3; ++i)
    maps[i].clear();
  items.clear();
  curve.points.clear();
  curve.values.clear();
  curve.spline.Clear();
  memory.FreeAll();
  ReleaseImage();
  ReleaseMask();
  ownsImage = false;
  orientation = 0;
  sfCode = 1;
  rmCode = 0;
  interpolationCode = 2;
  viewportWidth = viewportHeight = 0;
  outputWidth = outputHeight = 0;
  channels = 3;
  bitsPerChannel = 8;
  // The old coordinates stay; AllocateImages ignores them while the flag is false.
  crop.set = false;
  extraRects[0].set = extraRects[1].set = false;
}

void CstRenderingData::ReleaseImage() {
  // An image that is not owned is merely forgotten; the mask has no such flag and counts as owned.
  if (ownsImage && image && g_factory) g_factory->Destroy(image);
  image = nullptr;
  ownsImage = false;
}

void CstRenderingData::ReleaseMask() {
  if (mask && g_factory) g_factory->Destroy(mask);
  mask = nullptr;
}

int CstRenderingData::AllocateImages(bool withMask) {
  // Tested before the releases below, so a refused call keeps the former images.
  if (outputWidth == 0 || outputHeight == 0) return 0;
  int width = outputWidth, height = outputHeight;
  if (crop.set) {
    width = crop.width;
    height = crop.height;
  }
  // A 300 x 200 crop with orientation 1 gives a 200 x 300 image.
  if (orientation == 1 || orientation == 2 || orientation == 4 || orientation == 5) std::swap(width, height);
  ReleaseImage();
  ReleaseMask();
  if (!g_factory) CdnReportMissingHook(kRenderImageFactoryHook, kRenderImageFactoryInstaller);
  if (g_factory) {
    const bool bits8or16 = bitsPerChannel == 8 || bitsPerChannel == 16;
    if (channels == 1 && bits8or16)
      image = g_factory->Create(CdnRenderImageFactory::Gray, bitsPerChannel, width, height);
    else if (channels == 3 && bits8or16)
      image = g_factory->Create(CdnRenderImageFactory::Colour, bitsPerChannel, width, height);
    else if (channels == 4 && (bits8or16 || bitsPerChannel == 32))
      image = g_factory->Create(CdnRenderImageFactory::ColourAlpha, bitsPerChannel, width, height);
    if (withMask && bits8or16) mask = g_factory->Create(CdnRenderImageFactory::Gray, bitsPerChannel, width, height);
  }
  // Set even when no image was made, as with 2 channels or no factory. A result of 1 therefore
  // does not promise an image: check the pointer.
  ownsImage = true;
  return 1;
}

CdnShotRenderRecord::CdnShotRenderRecord(std::int32_t n, bool indexValues) : count(n), values(nullptr) {
  // Must precede the allocation: 2^30 values would already take 4 GiB.
  if (n < 0 || n >= (std::int32_t(1) << 30)) throw std::bad_alloc();
  values = new std::int32_t[n > 0 ? n : 1];
  for (std::int32_t i = 0; i < n; ++i)
    values[i] = indexValues ? i : 0;
}

CdnShotRenderRecord::~CdnShotRenderRecord() { delete[] values; }

void SetShotRenderRecord(CdnShotRenderRecords& map, std::int32_t id, CdnShotRenderRecord* record) {
  auto it = map.find(id);
  if (it != map.end()) {
    // Storing the same pointer again must not delete it, or the map would keep a dangling record.
    if (it->second != record) delete it->second;
    it->second = record;
  } else {
    map.emplace(id, record);
  }
}

void FreeShotRenderRecords(CdnShotRenderRecords& map) {
  for (auto& entry : map)
    delete entry.second;
  map.clear();
}

}  // namespace imaging
}  // namespace zp
