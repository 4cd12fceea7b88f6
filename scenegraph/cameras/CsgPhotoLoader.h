// CsgPhotoLoader: the process-wide background loader of shot photographs.
// A camera asks for a shot's photo (RequestImage); a CsgImageLoaderTask
// decodes it on a worker thread into an image added to and locked in the
// framework's memory cache; the camera polls (IsImageReady, GetImage), uploads
// it and lets go of the lock (ReleaseImage). The thumbnail view registers a
// small texture per shot here.
//
// Threads: Run executes on a worker; everything else on the GUI thread. The
// cancelled flag and the decoded image (pointer and cache id) are shared
// through atomics, and the GUI thread reaches the image only through the
// cache id, which proves the image is still cached.
#pragma once

#include "framework/CdnString.h"
#include "framework/CdnTaskManager.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class CdnThreadCreator;

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {

class CsgImageLoaderTask : public IdnTaskIdentifier {
public:
  CsgImageLoaderTask(int key, const CdnString& path) : key(key), path(path) {}
  // Decodes unless cancelled between steps; always true.
  bool Execute() override;
  // Execute has returned: with an image, or failed, or cancelled.
  bool IsFinished() const { return finished.load(); }
  // The photo could not be read or decoded.
  bool HasFailed() const { return failed.load(); }
  const CdnString& GetPath() const { return path; }
  void Cancel() { cancelled.store(true); }
  bool IsCancelled() const { return cancelled.load(); }
  int GetKey() const { return key; }
  // Null until decoded and cached.
  CdnImage* GetImage() const { return image.load(); }
  int GetCacheId() const { return cacheId.load(); }
  // Whether this task still holds its cache lock.
  bool HoldsLock() const { return holdsLock.load(); }
  // Takes the cache lock over from the task: true once, for the one caller
  // that must unlock it (the worker of a task cancelled while it locked, or
  // the GUI thread).
  bool TakeLock() { return holdsLock.exchange(false); }

private:
  bool Decode();

  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};
  int key;
  std::atomic<CdnImage*> image{nullptr};
  std::atomic<int> cacheId{-1};
  std::atomic<bool> holdsLock{false};
  CdnString path;
};

class CsgPhotoLoader {
public:
  static CsgPhotoLoader& GetInstance();
  CsgPhotoLoader();
  // Cancels and waits for pending loads.
  ~CsgPhotoLoader();

  void SetThumbnail(int shotId, int textureId) { thumbnails[shotId] = textureId; }
  // The thumbnail view released the shot's texture.
  void ForgetThumbnail(int shotId) { thumbnails.erase(shotId); }
  bool HasThumbnail(int shotId) const { return thumbnails.count(shotId) != 0; }
  int GetThumbnail(int shotId) const;
  // False when the image is already ready, or when the last load of the
  // same path failed; otherwise starts a new load.
  bool RequestImage(int shotId, const CdnString& path);
  bool IsImageReady(int shotId);
  // The last load of the shot's photo could not read it.
  bool HasFailed(int shotId) const;
  CdnImage* GetImage(int shotId);
  void ReleaseImage(int shotId);
  // Some load has not ended yet (a failed or cancelled one has).
  bool IsAnyLoading() const;
  void CancelAll();
  // Cancels the shot's load and lets go of its photo: the shot's camera left
  // the scene. A photo still being decoded is not kept locked either.
  void Forget(int shotId);
  // Forgets every thumbnail and load; no photo stays locked.
  void Clear();

private:
  // The task's image when it is still cached; drops an evicted task.
  CdnImage* CachedImageOf(int shotId);
  // Unlocks the task's photo when it still holds the lock.
  static void Unlock(CsgImageLoaderTask& task);

  std::map<int, int> thumbnails;
  std::map<int, std::unique_ptr<CsgImageLoaderTask>> tasks;
  // Tasks replaced while they may still be running, freed once idle.
  std::vector<std::unique_ptr<CsgImageLoaderTask>> retired;
  std::unique_ptr<CdnThreadCreator> threads;
  std::unique_ptr<CdnTaskManager> taskManager;
};

}  // namespace scenegraph
}  // namespace zp
