// CfcThumbnailDecoder: decodes photo thumbnails on worker threads for the
// thumbnail strip. The GUI thread hands it what to read (file names, taken
// from the shot while it is safe to touch); a worker reads the thumbnail
// store's PNG when it exists, else decodes the photo and reduces it so that
// its longer side is 256 pixels, writing it as the store's PNG. Results are collected on the GUI thread by
// a timer that runs while decodes are pending, and each collection calls
// the arrival hook (the strip repaints). The workers never touch the
// database, the thumbnail store or the object cache.
//
// One decode per shot: a request for a shot already queued, running or
// decoded with the same identity does nothing; a new identity (the shot's
// photo changed) replaces the request and the older result is dropped when
// it arrives, as are the results of forgotten shots. Destroying the decoder
// drops its queued decodes and waits for the one a worker has begun, so
// that no decode of it runs once it is gone (nor at the program's end).
// The object itself is used on the GUI thread only; the workers are
// process-wide.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QTimer;

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace editor {

class CfcThumbnailDecoder {
public:
  // What a worker reads.
  struct Source {
    CdnString thumbnailFile;  // the store's PNG of the photo, read when it exists
    CdnString photoFile;      // else this frame file, decoded and reduced
    unsigned pixelKinds = 0;  // the pixel kinds the shot's sequence accepts
    int deinterlace = 0;      // the shot's deinterlace mode (1 even rows, 2 odd rows)
  };

  explicit CfcThumbnailDecoder(std::function<void()> onArrival);
  ~CfcThumbnailDecoder();
  CfcThumbnailDecoder(const CfcThumbnailDecoder&) = delete;
  CfcThumbnailDecoder& operator=(const CfcThumbnailDecoder&) = delete;

  // Whether a decode of this identity (the photo and frame) was asked for
  // the shot and is not forgotten.
  bool IsRequested(int shotId, const CdnString& identity) const;
  // Queues the decode unless IsRequested; a request of another identity is
  // replaced.
  void Request(int shotId, const CdnString& identity, const Source& source);
  // True once the shot's decode arrived (with or without an image).
  bool IsDone(int shotId) const;
  // The arrived image, once (null before arrival, after a failed decode or
  // once taken); fromPhoto tells whether it was made from the photo rather
  // than read from the store's PNG.
  std::unique_ptr<CdnImage> TakeImage(int shotId, bool* fromPhoto);
  // Drops queued decodes of shots not in visible and every request of shots
  // not in listed (decodes already running finish and are dropped).
  void Retain(const std::set<int>& visible, const std::set<int>& listed);
  void Forget(int shotId);
  void ForgetAll();
  // Requests not yet arrived, or decodes of this decoder still running.
  bool HasPending() const;
  // Moves the arrived results in (the timer's work); true when one of them
  // belonged to a current request.
  bool Collect();

  // The image reduced so that its longer side is 256 pixels (filter 3); a
  // new raster owned by the caller, null on failure.
  static CdnImage* Reduce(const CdnImage& image);
  // What a worker does: the store's PNG when it can be read, else the photo
  // converted, deinterlaced and reduced, and then written as that PNG (so
  // that the photo is decoded at full size once); null when neither gives
  // an image.
  static std::unique_ptr<CdnImage> Decode(const Source& source, bool* fromPhoto);
  // Called on the worker before each decode with the shot id (tests hold a
  // decode there); empty to remove.
  static void SetDecodeHook(std::function<void(int shotId)> hook);

  // The results of one decoder as the workers hand them over.
  struct Channel;

private:
  struct Entry {
    std::uint64_t serial = 0;
    CdnString identity;
    bool done = false;
    bool fromPhoto = false;
    std::unique_ptr<CdnImage> image;
  };
  void Cancel(const Entry& entry);
  void StartTimer();

  std::function<void()> m_onArrival;
  std::shared_ptr<Channel> m_channel;
  std::map<int, Entry> m_entries;
  std::uint64_t m_nextSerial = 1;
  std::unique_ptr<QTimer> m_timer;
};

}  // namespace editor
}  // namespace zp
