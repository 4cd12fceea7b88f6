/*
 * Writes a raster as JPEG in three steps: reduce it to 8-bit colour or grey if needed, check it,
 * then encode into a file that replaces the target on commit.
 */
#include "imaging/files/writers/CdnJPGSaver.h"

#include "framework/CdnReplacedFile.h"
#include "imaging/files/CdnJpegCodec.h"
#include "imaging/model/CdnPixelConversion.h"

#include <memory>

namespace zp {
inline namespace imaging {

bool CdnJPGSaver::Save(const CdnImage* image, const CdnString& path) {
  ClearFailure();
  if (!image) return false;
  // Declared at this level because source, and the row table handed to the encoder, may point into
  // it until encoding ends.
  std::unique_ptr<CdnImage> converted;
  try {
    switch (image->GetPixelKind()) {
      case PixelRGBA:
      case PixelColor16:
      case PixelRGBA16:
      case PixelRGBA32: converted.reset(MakeConvertedImage(PixelColor, *image)); break;
      case PixelGray16: converted.reset(MakeConvertedImage(PixelGray8, *image)); break;
      default: break;
    }
  } catch (CdnImage::EException) {
    return false;
  }
  const CdnImage* source = converted ? converted.get() : image;
  const int kind = source->GetPixelKind();
  // Only 8-bit grey and colour reach the encoder; anything else (float grey,
  // tiles) is refused before a file is created.
  if ((kind != PixelColor && kind != PixelGray8) || source->GetWidth() < 1 || source->GetHeight() < 1) return false;

  CdnReplacedFile out;
  if (!out.Create(path)) return FailedWriting(out);
  // The braces zero any setting that is not assigned below.
  CdnJpegEncodeSettings settings{};
  settings.width = static_cast<unsigned>(source->GetWidth());
  settings.height = static_cast<unsigned>(source->GetHeight());
  settings.components = kind == PixelColor ? 3 : 1;
  settings.quality = quality;
  settings.progressive = progressive;
  settings.optimize = optimize;
  settings.smoothing = smoothing;
  // Commit runs only after the encoder reports success; a failure of either ends in FailedWriting,
  // which records the reason and returns false.
  return (cdn_jpeg_encode(out.Get(), &settings, source->GetRowTable()) != 0 && out.Commit()) || FailedWriting(out);
}

}  // namespace imaging
}  // namespace zp
