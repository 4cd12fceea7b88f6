#include "editor/CfcThumbnailDecoder.h"

#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnDeinterlace.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnPixelConversion.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace zp {
inline namespace editor {

// The results of one decoder's decodes, guarded by the pool's mutex.
struct CfcThumbnailDecoder::Channel {
  struct Outcome {
    std::uint64_t serial;
    int shotId;
    std::unique_ptr<CdnImage> image;
    bool fromPhoto;
  };
  std::vector<Outcome> arrived;
  int running = 0;
  // Decodes begun on a worker and not ended; the destructor waits for them.
  int decoding = 0;
  bool alive = true;
};

namespace {

constexpr int kThumbDecodeThreads = 2;
constexpr int kThumbCollectMs = 8;

struct ThumbDecodeTask {
  std::shared_ptr<CfcThumbnailDecoder::Channel> channel;
  std::uint64_t serial;
  int shotId;
  CfcThumbnailDecoder::Source source;
};

// The process-wide workers and their queue; one mutex guards the queue, the
// channels and the hook.
class ThumbDecodePool {
public:
  ~ThumbDecodePool() { Stop(); }
  // Ends the workers, a decode already begun first; later tasks are not run.
  void Stop() {
    std::vector<std::thread> ending;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
      ending.swap(threads);
    }
    wake.notify_all();
    for (std::thread& t : ending)
      t.join();
  }
  void Submit(ThumbDecodeTask task) {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      if (threads.empty())
        for (int i = 0; i < kThumbDecodeThreads; ++i)
          threads.emplace_back([this] { Run(); });
      queue.push_back(std::move(task));
    }
    wake.notify_one();
  }
  // Removes a queued task; false when it is not queued (running or done).
  bool Withdraw(const CfcThumbnailDecoder::Channel* channel, std::uint64_t serial) {
    std::lock_guard lock(mutex);
    return WithdrawLocked(channel, serial);
  }
  bool WithdrawLocked(const CfcThumbnailDecoder::Channel* channel, std::uint64_t serial) {
    const auto it = std::find_if(queue.begin(), queue.end(), [&](const ThumbDecodeTask& t) {
      return t.channel.get() == channel && t.serial == serial;
    });
    if (it == queue.end()) return false;
    queue.erase(it);
    return true;
  }
  void WithdrawAll(const CfcThumbnailDecoder::Channel* channel) {
    std::lock_guard lock(mutex);
    WithdrawAllLocked(channel);
  }
  void WithdrawAllLocked(const CfcThumbnailDecoder::Channel* channel) {
    std::erase_if(queue, [&](const ThumbDecodeTask& t) { return t.channel.get() == channel; });
  }

  std::mutex mutex;
  // Told when a channel's last decode has ended.
  std::condition_variable decoded;
  std::function<void(int)> hook;

private:
  void Run() {
    for (;;) {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      ThumbDecodeTask task = std::move(queue.front());
      queue.pop_front();
      ++task.channel->running;
      const std::function<void(int)> onDecode = hook;
      if (onDecode) {
        lock.unlock();
        onDecode(task.shotId);
        lock.lock();
      }
      // A decoder gone before its decode began gets none.
      const bool wanted = task.channel->alive;
      if (wanted) ++task.channel->decoding;
      lock.unlock();
      bool fromPhoto = false;
      std::unique_ptr<CdnImage> image = wanted ? CfcThumbnailDecoder::Decode(task.source, &fromPhoto) : nullptr;
      lock.lock();
      --task.channel->running;
      if (wanted && --task.channel->decoding == 0) decoded.notify_all();
      if (task.channel->alive) task.channel->arrived.push_back({task.serial, task.shotId, std::move(image), fromPhoto});
      // A dead channel's image is freed here, with the task, before the lock
      // is let go.
    }
  }

  std::condition_variable wake;
  std::deque<ThumbDecodeTask> queue;
  std::vector<std::thread> threads;
  bool stopping = false;
};

// The workers end with the application object, before any of the
// process's statics (the thumbnail store's names, the readers) are
// destroyed: a decoder the program never deletes may still be decoding then.
ThumbDecodePool& ThumbPool() {
  static ThumbDecodePool pool;
  static const bool stopsWithTheApplication = [] {
    qAddPostRoutine([] { ThumbPool().Stop(); });
    return true;
  }();
  (void)stopsWithTheApplication;
  return pool;
}

}  // namespace

CfcThumbnailDecoder::CfcThumbnailDecoder(std::function<void()> onArrival)
    : m_onArrival(std::move(onArrival)), m_channel(std::make_shared<Channel>()) {}

CfcThumbnailDecoder::~CfcThumbnailDecoder() {
  // A decode already begun is waited for: the workers outlive the decoders,
  // and one still decoding when the program ends would use what the end
  // destroys first (the thumbnail store's names, the readers).
  ThumbDecodePool& pool = ThumbPool();
  std::unique_lock lock(pool.mutex);
  m_channel->alive = false;
  m_channel->arrived.clear();
  pool.WithdrawAllLocked(m_channel.get());
  pool.decoded.wait(lock, [this] { return m_channel->decoding == 0; });
}

bool CfcThumbnailDecoder::IsRequested(int shotId, const CdnString& identity) const {
  const auto it = m_entries.find(shotId);
  return it != m_entries.end() && it->second.identity == identity;
}

void CfcThumbnailDecoder::Request(int shotId, const CdnString& identity, const Source& source) {
  if (IsRequested(shotId, identity)) return;
  Forget(shotId);
  Entry& entry = m_entries[shotId];
  entry.serial = m_nextSerial++;
  entry.identity = identity;
  ThumbPool().Submit({m_channel, entry.serial, shotId, source});
  StartTimer();
}

bool CfcThumbnailDecoder::IsDone(int shotId) const {
  const auto it = m_entries.find(shotId);
  return it != m_entries.end() && it->second.done;
}

std::unique_ptr<CdnImage> CfcThumbnailDecoder::TakeImage(int shotId, bool* fromPhoto) {
  const auto it = m_entries.find(shotId);
  if (it == m_entries.end() || !it->second.done) return nullptr;
  if (fromPhoto) *fromPhoto = it->second.fromPhoto;
  return std::move(it->second.image);
}

void CfcThumbnailDecoder::Cancel(const Entry& entry) {
  if (!entry.done) ThumbPool().Withdraw(m_channel.get(), entry.serial);
}

void CfcThumbnailDecoder::Retain(const std::set<int>& visible, const std::set<int>& listed) {
  ThumbDecodePool& pool = ThumbPool();
  std::erase_if(m_entries, [&](const auto& e) {
    const auto& [id, entry] = e;
    if (!listed.count(id)) {
      Cancel(entry);
      return true;
    }
    // Off screen and not started yet: asked again when it shows.
    return !entry.done && !visible.count(id) && pool.Withdraw(m_channel.get(), entry.serial);
  });
}

void CfcThumbnailDecoder::Forget(int shotId) {
  const auto it = m_entries.find(shotId);
  if (it == m_entries.end()) return;
  Cancel(it->second);
  m_entries.erase(it);
}

void CfcThumbnailDecoder::ForgetAll() {
  ThumbPool().WithdrawAll(m_channel.get());
  m_entries.clear();
}

bool CfcThumbnailDecoder::HasPending() const {
  for (const auto& [id, entry] : m_entries)
    if (!entry.done) return true;
  ThumbDecodePool& pool = ThumbPool();
  std::lock_guard lock(pool.mutex);
  return m_channel->running > 0 || !m_channel->arrived.empty();
}

bool CfcThumbnailDecoder::Collect() {
  std::vector<Channel::Outcome> arrived;
  {
    ThumbDecodePool& pool = ThumbPool();
    std::lock_guard lock(pool.mutex);
    arrived.swap(m_channel->arrived);
  }
  bool any = false;
  for (Channel::Outcome& outcome : arrived) {
    const auto it = m_entries.find(outcome.shotId);
    // A forgotten or replaced request: the result is stale.
    if (it == m_entries.end() || it->second.serial != outcome.serial || it->second.done) continue;
    it->second.done = true;
    it->second.fromPhoto = outcome.fromPhoto;
    it->second.image = std::move(outcome.image);
    any = true;
  }
  if (m_timer && !HasPending()) m_timer->stop();
  if (any && m_onArrival) m_onArrival();
  return any;
}

void CfcThumbnailDecoder::StartTimer() {
  // Without an application's event loop Collect is called by the owner.
  if (!QCoreApplication::instance()) return;
  if (!m_timer) {
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kThumbCollectMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Collect(); });
  }
  if (!m_timer->isActive()) m_timer->start();
}

CdnImage* CfcThumbnailDecoder::Reduce(const CdnImage& image) {
  const int width = image.GetWidth(), height = image.GetHeight();
  if (width <= 0 || height <= 0) return nullptr;
  const double r = double(width) / height;
  // A photo far wider or taller than square keeps at least one pixel across.
  const int w = r >= 1 ? 256 : std::max(1, int(256 * r)), h = r >= 1 ? std::max(1, int(256 / r)) : 256;
  return image.Resample(0, 0, width, height, w, h, 3, nullptr);
}

std::unique_ptr<CdnImage> CfcThumbnailDecoder::Decode(const Source& source, bool* fromPhoto) {
  if (fromPhoto) *fromPhoto = false;
  CpdnLoaderList loaders;
  try {
    if (!source.thumbnailFile.IsEmpty() && QFileInfo::exists(source.thumbnailFile.ToQString()))
      if (CdnImage* stored = loaders.Load(source.thumbnailFile)) return std::unique_ptr<CdnImage>(stored);
    if (source.photoFile.IsEmpty()) return nullptr;
    std::unique_ptr<CdnImage> whole(loaders.Load(source.photoFile));
    if (!whole) return nullptr;
    // The conversion deletes the raster it replaces; when it throws, whole
    // still owns the unchanged one.
    CdnImage* converted = whole.get();
    ConvertTo(converted, source.pixelKinds);
    if (converted != whole.get()) {
      (void)whole.release();
      whole.reset(converted);
    }
    if (source.deinterlace == 1 || source.deinterlace == 2) Deinterlace(whole.get(), source.deinterlace == 1);
    std::unique_ptr<CdnImage> small(Reduce(*whole));
    if (!small) return nullptr;
    if (fromPhoto) *fromPhoto = true;
    if (!source.thumbnailFile.IsEmpty()) CdnThumbnailStore::WriteFile(*small, source.thumbnailFile);
    return small;
  } catch (CdnImage::EException) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CfcThumbnailDecoder::SetDecodeHook(std::function<void(int shotId)> hook) {
  ThumbDecodePool& pool = ThumbPool();
  std::lock_guard lock(pool.mutex);
  pool.hook = std::move(hook);
}

}  // namespace editor
}  // namespace zp
