/*
 * Moves resized photos into GL textures, one entry per shot id, either whole and compressed or in
 * horizontal bands. StartUpload creates the texture and its entry, UploadNextSlice then sends one
 * band per call, and the entry counts as complete when no bands are left. The idle flag admits one
 * transfer at a time: StartUpload lowers it, and only IsIdle or Clear raises it again. A caller
 * therefore has to poll IsIdle after the last band before another photo is accepted.
 */
#include "scenegraph/drawing/CsgPhotoTextureCache.h"

#include "scenegraph/drawing/CdnOpenGLExtention.h"

#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPixel.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

namespace zp {
inline namespace scenegraph {

namespace {
CsgPhotoTextureCache* s_builtCache = nullptr;
}  // namespace

// The static local runs the lambda once, at the first call. The pointer is also stored in
// s_builtCache so that ClearIfBuilt can tell whether a cache exists without creating one.
CsgPhotoTextureCache& CsgPhotoTextureCache::Instance() {
  static CsgPhotoTextureCache* cache = [] {
    CdnOpenGLExtention::Instance();
    // Kept until exit without a destructor: GL names must not be touched
    // after the contexts are gone.
    s_builtCache = new CsgPhotoTextureCache;
    return s_builtCache;
  }();
  return *cache;
}

void CsgPhotoTextureCache::ClearIfBuilt() {
  if (s_builtCache) s_builtCache->Clear();
}

int CsgPhotoTextureCache::BandCountForWidth(int width) {
  static const int kBands[9] = {1, 2, 4, 8, 16, 32, 64, 128, 0};
  // Worked example: width 3000 gives log2 of about 11.55, less 8 is 3.55, cut to 3, so 8 bands.
  // Widths below 256 go negative and are clamped to 1 band.
  int k = width > 0 ? int(std::log2(double(width)) - 8.0) : 0;
  if (k < 0) k = 0;
  if (k > 8) k = 8;
  return kBands[k];
}

CsgPhotoTextureCache::Entry* CsgPhotoTextureCache::StartUpload(int shotId, const CdnImage& image, int width, int height,
                                                               bool compressed) {
  if (!idle || entries.count(shotId) || width <= 0 || height <= 0) return nullptr;
  auto entry = std::make_unique<Entry>();
  entry->compressed = compressed;
  entry->shotId = shotId;
  // Three bytes a pixel stored blue, green, red, as GL_BGR reads them; the
  // texture's first row is the photo's bottom row.
  std::unique_ptr<CdnImage> rgb;
  if (image.GetPixelKind() == PixelColor)
    rgb.reset(image.Resize(width, height, 0, nullptr));
  else {
    CdnImageT<CdnColor> converted(image);
    rgb.reset(converted.Resize(width, height, 0, nullptr));
  }
  // Tested before idle is lowered and before a texture name is made, so a failed resize leaves the
  // cache ready for the next photo.
  if (!rgb) return nullptr;
  idle = false;
  GLuint name = 0;
  glGenTextures(1, &name);
  entry->texture = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Only level 0 is ever filled; GL's default minifying filter expects mipmaps and would treat the
  // texture as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  if (compressed) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * 3 * std::size_t(height));
    for (int y = 0; y < height; ++y)
      std::memcpy(&pixels[std::size_t(y) * width * 3], rgb->GetRow(height - 1 - y), std::size_t(width) * 3);
    // Rows are packed without padding. At width 5 a row has 15 bytes, and the default alignment of
    // 4 would make GL step 16 and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_ARB, width, height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                 pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // No bands are left, so IsUploadComplete is true at once and UploadNextSlice passes this entry
    // over.
    entry->bandCount = entry->bandsLeft = 0;
    // GL may decline to compress; uploadedSize then stays 0.
    GLint isCompressed = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &isCompressed);
    if (isCompressed == 1) {
      GLint size = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
      entry->uploadedSize = size;
    }
  } else {
    // The null pointer reserves storage only; the bands fill it later from entry->image.
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, nullptr);
    entry->bandCount = entry->bandsLeft = BandCountForWidth(width);
    entry->image = std::move(rgb);
  }
  Entry* raw = entry.get();
  entries[shotId] = std::move(entry);
  return raw;
}

void CsgPhotoTextureCache::UploadNextSlice() {
  for (auto& [id, entry] : entries) {
    if (entry->bandsLeft == 0 || !entry->image) continue;
    glBindTexture(GL_TEXTURE_2D, entry->texture);
    const CdnImage& image = *entry->image;
    const int width = image.GetWidth(), height = image.GetHeight();
    const int band = entry->bandCount - entry->bandsLeft;
    // With height 1000 and 16 bands, rows is 62; the last band starts at row 930 and takes 70. A
    // photo lower than its band count has rows 0 and goes up entirely in the last band.
    const int rows = height / entry->bandCount;
    const int y = rows * band;
    // The last band also takes the rows the division left over, so that no
    // row of the texture keeps its undefined allocation.
    const int count = entry->bandsLeft == 1 ? height - y : rows;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int r = 0; r < count; ++r)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y + r, width, 1, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                      image.GetRow(height - 1 - (y + r)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    entry->uploadedSize += count * width;
    if (--entry->bandsLeft == 0) entry->image.reset();
    // Stops after one band, so a single call costs a bounded amount of time.
    return;
  }
}

// More than a getter: it recomputes the flag that StartUpload tests.
bool CsgPhotoTextureCache::IsIdle() {
  bool none = true;
  for (auto& [id, entry] : entries)
    if (entry->bandsLeft != 0) none = false;
  idle = none;
  return idle;
}

bool CsgPhotoTextureCache::IsUploadComplete(int shotId) const {
  auto it = entries.find(shotId);
  return it != entries.end() && it->second->bandsLeft == 0;
}

std::uint32_t CsgPhotoTextureCache::GetTextureName(int shotId) const {
  auto it = entries.find(shotId);
  return it == entries.end() ? 0 : it->second->texture;
}

int CsgPhotoTextureCache::GetUploadedSize(int shotId) const {
  auto it = entries.find(shotId);
  return it == entries.end() ? 0 : it->second->uploadedSize;
}

bool CsgPhotoTextureCache::Remove(int shotId) { return entries.erase(shotId) != 0; }

void CsgPhotoTextureCache::Clear() {
  entries.clear();
  // Set directly, so a new upload can start without a call to IsIdle first.
  idle = true;
}

}  // namespace scenegraph
}  // namespace zp
