// CsgPhotoTextureCache: uploads the photographs the cameras show into GL
// textures without stalling the view: compressed at once, or allocated empty
// and filled band by band, one band per repaint (UploadNextSlice). One photo
// is in transfer at a time; the camera adopts the finished texture and
// removes the entry (the GL limits come from CdnOpenGLExtention.h).
//
// GUI thread only, with the context the textures live in current.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {

class CsgPhotoTextureCache {
public:
  struct Entry {
    bool compressed = false;
    int shotId = 0;
    std::uint32_t texture = 0;
    // Compressed: the compressed size reported by GL; else pixels uploaded.
    int uploadedSize = 0;
    int bandCount = 0;
    int bandsLeft = 0;
    std::unique_ptr<CdnImage> image;  // the resized photo, until uploaded
  };

  static CsgPhotoTextureCache& Instance();
  // Bands for a width: 1 up to 256 pixels, then doubling per octave to 16
  // at 4096 (and beyond, up to 128; 0 past that).
  static int BandCountForWidth(int width);

  // Null when busy or the shot already has an entry. The image is copied
  // (resized to width x height); the caller keeps its own.
  Entry* StartUpload(int shotId, const CdnImage& image, int width, int height, bool compressed);
  void UploadNextSlice();
  bool IsIdle();
  bool IsUploadComplete(int shotId) const;
  std::uint32_t GetTextureName(int shotId) const;
  int GetUploadedSize(int shotId) const;
  // The GL texture now belongs to the caller; false without entry.
  bool Remove(int shotId);
  void Clear();
  // Clear on the cache when it has been built; nothing otherwise (building
  // it needs a current GL context). The emptied project's uploads go with
  // it, so that a shot of the next project with the same id never takes
  // the photo of the one before.
  static void ClearIfBuilt();

private:
  bool idle = true;
  std::map<int, std::unique_ptr<Entry>> entries;
};

}  // namespace scenegraph
}  // namespace zp
