#include "scenegraph/cameras/CsgPhotoLoader.h"

#include "framework/CdnCacheManager.h"
#include "framework/CdnThreadCreator.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImage.h"

namespace zp {
inline namespace scenegraph {

bool CsgImageLoaderTask::Execute() {
  if (!Decode() && !cancelled.load()) failed.store(true);
  finished.store(true);
  return true;
}

bool CsgImageLoaderTask::Decode() {
  if (cancelled.load()) return false;
  CpdnLoaderList loaders;
  // A reader that cannot tell the size from the header (PNG) still decodes;
  // room is made only for a known size.
  int bytes = 0;
  CdnCacheManager& cache = GetCacheManager();
  if (loaders.GetByteSize(path, bytes) && bytes > 0) cache.MakeRoom(bytes);
  if (cancelled.load()) return false;
  CdnImage* decoded = loaders.Load(path);
  if (!decoded) return false;
  if (cancelled.load()) {
    delete decoded;
    return false;
  }
  const int id = cache.Add(decoded);
  // Locked before anyone can see it, so that it cannot be evicted first.
  if (id < 0 || !cache.LockId(id)) return false;
  cacheId.store(id);
  holdsLock.store(true);
  // Cancelled meanwhile (the shot went, or the loader was cleared): no one
  // will release the photo. Either this check or the canceller sees the lock.
  if (cancelled.load()) {
    if (TakeLock()) cache.UnlockId(id);
    return false;
  }
  image.store(decoded);
  return true;
}

CsgPhotoLoader& CsgPhotoLoader::GetInstance() {
  static CsgPhotoLoader loader;
  return loader;
}

CsgPhotoLoader::CsgPhotoLoader() = default;

CsgPhotoLoader::~CsgPhotoLoader() { CancelAll(); }

int CsgPhotoLoader::GetThumbnail(int shotId) const {
  auto it = thumbnails.find(shotId);
  return it == thumbnails.end() ? 0 : it->second;
}

bool CsgPhotoLoader::RequestImage(int shotId, const CdnString& path) {
  if (IsImageReady(shotId)) return false;
  if (const auto it = tasks.find(shotId); it != tasks.end() && it->second->HasFailed() && it->second->GetPath() == path)
    return false;
  auto task = std::make_unique<CsgImageLoaderTask>(shotId, path);
  if (!taskManager) {
    threads = std::make_unique<CdnThreadCreator>();
    taskManager = std::make_unique<CdnTaskManager>(threads.get());
  }
  if (taskManager->IsDone()) retired.clear();
  taskManager->AddTask(task.get());
  auto it = tasks.find(shotId);
  if (it != tasks.end()) {
    it->second->Cancel();
    retired.push_back(std::move(it->second));
  }
  tasks[shotId] = std::move(task);
  taskManager->Start(nullptr, -1, true);
  return true;
}

CdnImage* CsgPhotoLoader::CachedImageOf(int shotId) {
  auto it = tasks.find(shotId);
  if (it == tasks.end()) return nullptr;
  CsgImageLoaderTask& task = *it->second;
  CdnImage* image = task.GetImage();
  if (!image) return nullptr;
  // A successful LockId proves the image is still cached (ids are never reused).
  CdnCacheManager& cache = GetCacheManager();
  if (cache.LockId(task.GetCacheId())) {
    cache.UnlockId(task.GetCacheId());
    return image;
  }
  // The worker may still be finishing the task (it reports back after
  // Execute): keep it until the manager is idle.
  if (taskManager && !taskManager->IsDone()) retired.push_back(std::move(it->second));
  tasks.erase(it);
  return nullptr;
}

bool CsgPhotoLoader::IsImageReady(int shotId) { return CachedImageOf(shotId) != nullptr; }

CdnImage* CsgPhotoLoader::GetImage(int shotId) { return CachedImageOf(shotId); }

void CsgPhotoLoader::Unlock(CsgImageLoaderTask& task) {
  if (task.TakeLock()) GetCacheManager().UnlockId(task.GetCacheId());
}

void CsgPhotoLoader::ReleaseImage(int shotId) {
  auto it = tasks.find(shotId);
  if (it != tasks.end()) Unlock(*it->second);
}

bool CsgPhotoLoader::HasFailed(int shotId) const {
  const auto it = tasks.find(shotId);
  return it != tasks.end() && it->second->HasFailed();
}

bool CsgPhotoLoader::IsAnyLoading() const {
  for (const auto& [id, task] : tasks)
    if (!task->IsFinished()) return true;
  return false;
}

void CsgPhotoLoader::CancelAll() {
  for (auto& [id, task] : tasks)
    task->Cancel();
  if (taskManager) taskManager->WaitUntilDone();
  retired.clear();
  for (auto& [id, task] : tasks)
    Unlock(*task);
}

void CsgPhotoLoader::Forget(int shotId) {
  auto it = tasks.find(shotId);
  if (it == tasks.end()) return;
  it->second->Cancel();
  Unlock(*it->second);
  if (taskManager && !taskManager->IsDone()) retired.push_back(std::move(it->second));
  tasks.erase(it);
}

void CsgPhotoLoader::Clear() {
  thumbnails.clear();
  if (taskManager) taskManager->WaitUntilDone();
  retired.clear();
  for (auto& [id, task] : tasks)
    Unlock(*task);
  tasks.clear();
}

}  // namespace scenegraph
}  // namespace zp
