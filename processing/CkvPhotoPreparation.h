// Photo preparation for the upload: a JPEG copy reduced to a pixel budget, and
// the content identifiers that name stored photos.
#pragma once

#include "framework/CdnString.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace processing {

// Writes a bilinear copy of image scaled by sqrt(budget / (w x h)) as a JPEG
// (quality 85) at folder/<file name part of sourceFile>, replacing a file of
// that name. Empty when there is no image, the budget is 0 or less, the photo
// fits the budget (scale >= 1) or the write failed; width and height receive
// the copy's size once it is computed.
QString ResizePhotoToJpeg(CdnImage* image, const QString& sourceFile, const QString& folder, int maxPixels, int& width,
                          int& height);

// The photo's own file: frame 0 of the shot's image sequence, else its image file.
QString ShotPhotoFile(CdnShot* shot);

// The text in pieces of n characters joined by "/" (none at either end).
QString InsertPathSlashes(const QString& text, int n);

// The 28-character digest identifier of the bytes.
QString MakeContentId(const QByteArray& bytes);
// Of a whole file's bytes; an unreadable file gives the identifier of no bytes.
QString MakeFileContentId(const CdnString& path);

}  // namespace processing
}  // namespace zp
