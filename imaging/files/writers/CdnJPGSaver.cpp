#include "imaging/files/CdnJPGSaver.h"

#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/CdnJpegCodec.h"
#include "imaging/model/CdnPixelConversion.h"

#include <memory>

bool CdnJPGSaver::Save(const CdnImage* image, const CdnString& path) {
  if (!image)
    return false;
  std::unique_ptr<CdnImage> converted;
  try {
    switch (image->GetPixelKind()) {
      case PixelRGBA:
      case PixelColor16:
      case PixelRGBA16:
      case PixelRGBA32:
        converted.reset(MakeConvertedImage(PixelColor, *image));
        break;
      case PixelGray16:
        converted.reset(MakeConvertedImage(PixelGray8, *image));
        break;
      default:
        break;
    }
  } catch (CdnImage::EException) {
    return false;
  }
  const CdnImage* source = converted ? converted.get() : image;
  const int kind = source->GetPixelKind();

  CdnFilePtr file(OpenImageFile(path, "wb"));
  if (!file)
    return false;
  CdnJpegEncodeSettings settings{};
  settings.width = static_cast<unsigned>(source->GetWidth());
  settings.height = static_cast<unsigned>(source->GetHeight());
  settings.components = kind == PixelColor ? 3 : 1;
  settings.quality = quality;
  settings.progressive = progressive;
  settings.optimize = optimize;
  settings.smoothing = smoothing;
  // Other kinds hand over no rows, which the encoder reports as a failure.
  const bool writable = kind == PixelColor || kind == PixelGray8;
  return cdn_jpeg_encode(file.get(), &settings, writable ? source->GetRowTable() : nullptr) != 0;
}
