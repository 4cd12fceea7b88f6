// File utilities of the interactive layer: fresh temporary folders,
// folder-tree removal and display conversion of framework images (free disk
// space is in framework/CdnDiskSpace.h).
#pragma once

#include "framework/CdnDiskSpace.h"
#include "framework/CdnString.h"

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <cstdint>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
}  // namespace zp

// A new folder named after a fresh temporary file name ("dnXXXXXX.tmp" made
// "dnXXXXXXtmp"), in the application temporary folder when the flag is set,
// else in the temporary folder; its path, empty when it cannot be made. It
// is removed with its name (RemoveTempName, RemoveProcessTempNames).
CdnString MakeTempFolder(bool inApplicationFolder);

// Removes the folder and everything in it. Symbolic links are removed as
// links: nothing they point to is touched. Answers false when everything
// went (also when the folder does not exist), true when something stayed.
bool RemoveDirectoryTree(const QDir& dir);

// Display curve of a floating-point channel (0 to 255).
int DisplayCurveChannel(float value);
// A new 32-bit RGB image of the framework image's pixels (see
// CdnImageServices for how the pixels are reached); a null QImage without
// image services or without an image.
QImage ImageToQImage(const zp::CdnImage* image);
