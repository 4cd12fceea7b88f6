// File utilities of the interactive layer: free disk space, fresh temporary
// folders, folder-tree removal and display conversion of framework images.
#pragma once

#include "framework/CdnString.h"

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <cstdint>

class CdnImage;

// Whether the volume holding the path (the nearest existing folder of it)
// has at least `megabytes` free, counting free bytes / 1000000 (integer
// division). A volume that cannot be asked counts as having nothing free.
bool HasFreeDiskSpace(const CdnString& path, double megabytes);
// Free bytes of the volume holding the nearest existing folder of the path;
// 0 when unknown.
std::uint64_t GetFreeDiskBytes(const CdnString& path);
// The free-space decision alone: free / 1000000 (integer) >= megabytes.
bool IsEnoughFreeSpace(std::uint64_t freeBytes, double megabytes);

// A new folder named after a fresh temporary file name ("dnXXXXXX.tmp" made
// "dnXXXXXXtmp"), in the application temporary folder when the flag is set,
// else in the temporary folder; its path, empty when it cannot be made.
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
QImage ImageToQImage(const CdnImage* image);
