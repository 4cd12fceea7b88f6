/*
 * Makes and clears folders on disk and turns framework images into QImages for display. The image
 * conversion asks CdnImageServices for the size, pixel kind and rows, has unfamiliar kinds turned
 * into 8-bit colour first, and sends float channels through the display curve. The functions share
 * no state of their own. They report failure differently: an empty string, true, or a null QImage.
 */
#include "framework/qt/CdnFileUtilities.h"

#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnImageServices.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

CdnString MakeTempFolder(bool inApplicationFolder) {
  const CdnString file = MakeTempFileName(inApplicationFolder ? GetTempDirectory(true) : CdnString(), false);
  if (file.IsEmpty()) return CdnString();
  // Only the name's own suffix: the folders above may hold ".tmp" too.
  const QString name = file.ToQString();
  if (!name.endsWith(QStringLiteral(".tmp"))) return CdnString();
  QFile::remove(name);
  // Cutting the four characters of ".tmp" and adding "tmp" turns "dn12.tmp" into "dn12tmp".
  const QString folder = name.chopped(4) + QStringLiteral("tmp");
  if (!QDir().mkpath(folder)) return CdnString();
  return CdnString(folder);
}

bool RemoveDirectoryTree(const QDir& dir) {
  if (!dir.exists()) return false;
  bool failed = false;
  // Hidden and system entries must be listed too: one left behind would make the rmdir below fail.
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    // isDir follows links, so without the link test the recursion would empty the folder a link
    // points to.
    if (entry.isDir() && !entry.isSymLink()) {
      // A failure deeper down must not be hidden by later successes.
      failed |= RemoveDirectoryTree(QDir(entry.filePath()));
    } else if (!QFile::remove(entry.filePath())) {
      // QFile::remove on a link removes the link itself.
      failed = true;
    }
  }
  if (!QDir().rmdir(dir.absolutePath())) return true;
  return failed;
}

int DisplayCurveChannel(float value) {
  const double v = value < 0.0f ? 0.0 : static_cast<double>(value);
  // The result is cut, not rounded: 0.18 gives 84 and 1.0 gives 184. Values above about 2.04 reach
  // the upper limit of 255.
  const double mapped = 84.66 * std::pow(5.5555 * v, 0.454545);
  return static_cast<int>(std::clamp(mapped, 0.0, 255.0));
}

namespace {
// Blue, green and red of one pixel of a kind read directly.
void ReadPixel(int kind, const std::uint8_t* p, int x, int& b, int& g, int& r) {
  switch (kind) {
    case 4:
      p += x * 4;
      b = p[0], g = p[1], r = p[2];
      break;
    case 16:
      p += x * 6;
      // Takes the second byte of each two-byte sample, the high one in little-endian order: 0xABCD
      // becomes 0xAB.
      b = p[1], g = p[3], r = p[5];
      break;
    case 32:
      p += x * 8;
      b = p[1], g = p[3], r = p[5];
      break;
    case 128: {
      float f[3];
      // Copying avoids reading floats through a byte pointer that may not be aligned for them. The
      // fourth float of the pixel is left out.
      std::memcpy(f, p + x * 16, sizeof f);
      b = DisplayCurveChannel(f[0]), g = DisplayCurveChannel(f[1]), r = DisplayCurveChannel(f[2]);
      break;
    }
    default:  // 2
      p += x * 3;
      b = p[0], g = p[1], r = p[2];
      break;
  }
}
}  // namespace

QImage ImageToQImage(const zp::CdnImage* image) {
  const CdnImageServices* services = CdnImageServices::Get();
  if (!image || !services) return QImage();
  const int width = services->GetWidth(*image), height = services->GetHeight(*image);
  QImage result(width, height, QImage::Format_RGB32);
  if (result.isNull()) return result;
  int kind = services->GetPixelKind(*image);
  const zp::CdnImage* source = image;
  zp::CdnImage* converted = nullptr;
  if (kind != 2 && kind != 4 && kind != 16 && kind != 32 && kind != 128) {
    converted = services->ToColour8(*image);
    if (!converted) return QImage();
    source = converted;
    // From here the rows come from the converted copy, so they must be read as three bytes per
    // pixel.
    kind = 2;
  }
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
    const std::uint8_t* row = services->GetRow(*source, y);
    if (!line || !row) continue;
    for (int x = 0; x < width; ++x) {
      int b = 0, g = 0, r = 0;
      ReadPixel(kind, row, x, b, g, r);
      line[x] = qRgb(r, g, b);
    }
  }
  // The copy belongs to this function, and its rows were needed until the loop ended; the caller's
  // image is never deleted here.
  if (converted) services->Delete(converted);
  return result;
}
