/*
 * Uploads a set of photos to the storage in passes, from a background thread that starts one
 * worker thread per photo. The proxy thread takes entries from its queue, skips those already
 * stored, prepares a file for the others and hands each to a worker as soon as a slot is free.
 * Workers report through one shared, mutex-guarded block: a state per image, the failed entries,
 * limit refusals and the running count. After a pass its failures become the next queue, usually
 * with fewer workers, until each photo is uploaded or given up, or the run is stopped.
 */
#include "processing/CkvUploadThreads.h"

#include "processing/CkvPhotoPreparation.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "framework/CdnTempFiles.h"
#include "imaging/camera/CdnCameraInfo.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/model/CdnExtractor.h"
#include "imaging/model/CdnImage.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zp {
inline namespace processing {

namespace {
// An image's state counts its failed passes from 0; at this value it is given up.
constexpr std::int32_t kUploadGivenUp = 3;
constexpr int kMaxPlainTries = 10;
constexpr int kUploadRetries = 3;
constexpr int kReduceAttempts = 100;

// -1 means uploaded and 3 or more given up; 0, 1 and 2 are failures that may still be tried again.
bool IsFinishedState(std::int32_t state) { return state == -1 || state >= kUploadGivenUp; }

// A JPEG file whose path is plain ASCII goes up as it is.
bool IsPlainJpegPath(const QString& path) {
  const QString tail = path.right(4).toLower();
  // The two encodings agree only for ASCII: "é" takes two bytes in UTF-8 and one in Latin-1, so a
  // path holding it is refused here and the photo is written to a temporary copy instead.
  return (tail == QLatin1String(".jpg") || tail == QLatin1String("jpeg")) && path.toUtf8() == path.toLatin1();
}
}  // namespace

// m_initialCount is read from m_todo because the parameter has been moved from by then, so m_todo
// has to stay declared before it in the class. At least one worker is kept: with zero, the wait
// for a free slot in run() could not end.
CkvVexholmBlackBoxProxyThread::CkvVexholmBlackBoxProxyThread(CkvVexholmWebBlackBox* client,
                                                             std::deque<CkvUploadEntry> todo, int maxPixels,
                                                             QList<QThread*>* threads, int maxWorkers, bool forceUpload,
                                                             bool sendQueueMessages)
    : m_client(client),
      m_todo(std::move(todo)),
      m_maxPixels(maxPixels),
      m_threads(threads),
      m_initialCount(m_todo.size()),
      m_forceUpload(forceUpload),
      m_sendQueueMessages(sendQueueMessages),
      m_maxWorkers(std::max(1, maxWorkers)) {}

// Interruption is checked between photos and between reduction attempts, not inside an upload, so
// this may block until the uploads under way return. The wait is needed because the workers use
// m_shared, which dies with this object.
CkvVexholmBlackBoxProxyThread::~CkvVexholmBlackBoxProxyThread() {
  requestInterruption();
  wait();
}

// Scales the workers really reached by the share of photos that succeeded. With a maximum of 8, a
// peak of 6 and 3 failures out of 12, 0.75 * 6 = 4.5 gives 4; if all fail the result is 1. With a
// failure and more than one worker the result is below the old maximum, so repeated retuning comes
// down to 1.
int CkvVexholmBlackBoxProxyThread::NextWorkerCount(int maxWorkers, int peak, int failed, int passCount) {
  if (passCount <= 0) return std::max(1, maxWorkers);
  const double succeeded = 1.0 - static_cast<double>(failed) / static_cast<double>(passCount);
  const int workers = static_cast<int>(std::floor(succeeded * std::min(maxWorkers, peak)));
  return std::max(1, workers);
}

CkvVexholmWebBlackBox::ImageStates CkvVexholmBlackBoxProxyThread::GetStates() {
  const std::lock_guard<std::mutex> hold(m_shared.lock);
  return m_shared.states;
}

// A refusal stays recorded when a later pass uploads the image, so those whose state is -1 are
// passed over. Empty means that no refusal still stands.
QString CkvVexholmBlackBoxProxyThread::GetLimitRefusal() {
  const std::lock_guard<std::mutex> hold(m_shared.lock);
  for (const auto& [id, reason] : m_shared.limitRefusals) {
    const auto state = m_shared.states.find(id);
    if (state == m_shared.states.end() || state->second != -1) return reason;
  }
  return QString();
}

void CkvVexholmBlackBoxProxyThread::OnSignalProblem(int errorCode) { emit signalProblem(errorCode); }

void CkvVexholmBlackBoxProxyThread::OnSignalAddToProgressCurrent() { emit signalAddToProgressCurrent(); }

// An image gets a state only once it was tried, so untried ones count as unfinished. The
// comparison needs a distinct imageId for each entry, as two entries sharing one would fill a
// single state.
bool CkvVexholmBlackBoxProxyThread::HasUnfinishedImages() {
  const std::lock_guard<std::mutex> hold(m_shared.lock);
  const auto finished = static_cast<std::size_t>(std::count_if(
      m_shared.states.begin(), m_shared.states.end(), [](const auto& entry) { return IsFinishedState(entry.second); }));
  return finished != m_initialCount;
}

// For a photo that fails before any worker exists. It leaves the same traces as a failed upload, a
// raised state and a place in the next pass, but does not touch the running count.
void CkvVexholmBlackBoxProxyThread::MarkFailed(const CkvUploadEntry& entry) {
  const std::lock_guard<std::mutex> hold(m_shared.lock);
  ++m_shared.states[entry.imageId];
  m_shared.failed.push_back(entry);
}

// An empty result has two meanings. With decodeFailed set, this photo alone failed and may be
// retried; without it, the temporary copy could not be named or written, and run() abandons the
// upload.
QString CkvVexholmBlackBoxProxyThread::PrepareUploadFile(const CkvUploadEntry& entry, bool& decodeFailed) {
  decodeFailed = false;
  if (!entry.shot) {
    decodeFailed = true;
    return QString();
  }
  const QString own = ShotPhotoFile(entry.shot);
  // The extractor's rule: the photo is kept whole up to 1.25 times the
  // budget; a JPEG of a plain path kept whole goes up as it is, undecoded.
  const CdnExtractor extractor(m_maxPixels);
  int width = 0, height = 0;
  const bool reduce = m_maxPixels > 0;
  const std::int32_t knownWidth = entry.shot->GetWidth(), knownHeight = entry.shot->GetHeight();
  // A photo of unknown size does not count as whole when a budget is set: it is decoded first, and
  // may still go up as its own file if the extractor hands back the same image.
  const bool whole = !reduce || (knownWidth > 0 && knownHeight > 0 &&
                                 extractor.ComputeScale(knownWidth, knownHeight, width, height) <= 1.0);
  if (whole && IsPlainJpegPath(own)) return own;

  CdnImage* image = entry.shot->GetImage(-1);
  if (!image) {
    decodeFailed = true;
    return QString();
  }
  CdnCacheManager& cache = GetCacheManager();
  const bool locked = cache.Lock(image);
  CdnImage* reduced = image;
  bool isNew = false;
  if (reduce) {
    // A reduction that cannot get its memory is tried again after a pause.
    reduced = nullptr;
    // With 100 attempts and 99 pauses of 100 ms this gives up after about ten seconds of waiting.
    // An interruption also leaves reduced null, which is then reported as a decoding failure.
    for (int attempt = 0; attempt < kReduceAttempts && !reduced && !isInterruptionRequested(); ++attempt) {
      if (attempt > 0) QThread::msleep(100);
      reduced = extractor.PrepareImage(image, true, isNew);
    }
  }
  if (!reduced) {
    if (locked) cache.Unlock(image);
    decodeFailed = true;
    return QString();
  }
  QString output;
  if (reduced == image && IsPlainJpegPath(own)) {
    output = own;
  } else {
    const CdnString name = MakeTempFileName(CdnString(), false);
    if (!name.IsEmpty()) {
      output = name.ToQString() + QStringLiteral(".jpg");
      CdnJPGSaver saver;
      saver.SetQuality(85);
      if (!saver.Save(reduced, CdnString(output))) output.clear();
    }
    // The copy keeps the photo's metadata (camera, focal length,
    // orientation); a source without any leaves the copy as written.
    if (!output.isEmpty()) CopyExifHeader(CdnString(own), CdnString(output));
  }
  // Only an image the extractor created is deleted; otherwise reduced is the shot's own image. The
  // unlock comes last since the source has to stay in the cache until the copy is written.
  if (isNew) delete reduced;
  if (locked) cache.Unlock(image);
  return output;
}

void CkvVexholmBlackBoxProxyThread::WaitForWorkers() {
  std::unique_lock<std::mutex> hold(m_shared.lock);
  m_shared.workerEnded.wait(hold, [this]() { return m_shared.running == 0; });
}

void CkvVexholmBlackBoxProxyThread::run() {
  m_shared.running = 0;
  m_shared.peak = 0;
  int tries = 0;
  bool retuned = false;
  bool abandoned = false;
  // Without a connection the lookup for stored photos is skipped and each goes to UploadImage.
  cloud::CkvCloudConnection* storage = m_client->GetStorageConnection();
  // A pass that follows a change of worker count runs whatever tries says. Photos still queued
  // have failed in each earlier pass, so with distinct ids they all reach state 3 in the third one
  // and HasUnfinishedImages ends the loop.
  while (!m_todo.empty() && (retuned || tries < kMaxPlainTries) && HasUnfinishedImages() &&
         !isInterruptionRequested()) {
    {
      const std::lock_guard<std::mutex> hold(m_shared.lock);
      m_shared.failed.clear();
    }
    std::printf("MaxThread %d, Try #%d\n", m_maxWorkers, tries);
    const int passCount = static_cast<int>(m_todo.size());
    std::printf("%d images to upload ... \n", passCount);
    m_passWorkers.push_back(m_maxWorkers);
    std::vector<CkvVexholmBlackBoxUploadThread*> workers;

    while (!isInterruptionRequested()) {
      CkvUploadEntry entry;
      {
        const std::lock_guard<std::mutex> hold(m_shared.lock);
        if (m_todo.empty()) break;
        entry = m_todo.front();
        m_todo.pop_front();
      }
      std::printf("Uploading Image '%s', Id = '%i'\n",
                  entry.shot ? ShotPhotoFile(entry.shot).toLocal8Bit().constData() : "", entry.imageId);
      if (!m_forceUpload && storage && storage->ObjectExists(CkvVexholmWebBlackBox::ToStdString(entry.key))) {
        std::printf("Image '%d' already uploaded ...\n", entry.imageId);
        cloud::CkvFileRecord record;
        record.projectID = m_client->m_projectId.toStdString();
        record.type = "image";
        record.userID = m_client->m_userId.toStdString();
        record.key = entry.key.toStdString();
        record.extraAttributes["pos"] = std::to_string(entry.imageId);
        m_client->AddAncestorAttribute(record);
        storage->PutFileRecord(record);
        // The states are copied under the lock and sent after its release, so workers are not held
        // up by the message.
        CkvVexholmWebBlackBox::ImageStates copy;
        {
          const std::lock_guard<std::mutex> hold(m_shared.lock);
          m_shared.states[entry.imageId] = -1;
          copy = m_shared.states;
        }
        if (m_sendQueueMessages) m_client->SendQueueMessage(copy, false);
        // Two signals stand for the two steps skipped here, preparing the file and uploading it.
        emit signalAddToProgressCurrent();
        emit signalAddToProgressCurrent();
        continue;
      }

      // A file prepared by an earlier pass or synchronisation goes again
      // while it exists.
      QString uploadFile = entry.shot ? entry.shot->GetUploadFile().ToQString() : QString();
      if (uploadFile.isEmpty() || !QFileInfo::exists(uploadFile)) {
        bool decodeFailed = false;
        uploadFile = PrepareUploadFile(entry, decodeFailed);
        if (uploadFile.isEmpty()) {
          if (decodeFailed) {
            MarkFailed(entry);
            continue;
          }
          // Unlike a decoding failure, this stops the whole run: photos still queued are not
          // tried, though workers already started are waited for.
          emit signalProblem(6);
          abandoned = true;
          break;
        }
        // The shot is not null here, as PrepareUploadFile returns an empty path without one.
        // Keeping the path on the shot lets the next pass reuse the file.
        entry.shot->SetUploadFile(CdnString(uploadFile));
        emit signalAddToProgressCurrent();
      }

      auto* worker = new CkvVexholmBlackBoxUploadThread(m_client, uploadFile, entry, m_shared, m_sendQueueMessages);
      // Workers emit from their own threads, so Qt queues these calls to the thread this object
      // lives in, and the slots pass them on from there.
      connect(worker, &CkvVexholmBlackBoxUploadThread::signalProblem, this,
              &CkvVexholmBlackBoxProxyThread::OnSignalProblem);
      connect(worker, &CkvVexholmBlackBoxUploadThread::signalAddToProgressCurrent, this,
              &CkvVexholmBlackBoxProxyThread::OnSignalAddToProgressCurrent);
      {
        std::unique_lock<std::mutex> hold(m_shared.lock);
        m_shared.workerEnded.wait(hold, [this]() { return m_shared.running < m_maxWorkers; });
        // The slot is taken before the thread starts; counted later, WaitForWorkers could see zero
        // while a worker was about to run.
        ++m_shared.running;
        m_shared.peak = std::max(m_shared.peak, m_shared.running);
        if (m_threads) m_threads->append(worker);
      }
      workers.push_back(worker);
      worker->start(QThread::InheritPriority);
    }
    WaitForWorkers();
    // A worker gives its slot back while still inside run(), so a zero count does not mean the
    // threads have ended. They must have before being deleted below.
    for (CkvVexholmBlackBoxUploadThread* worker : workers)
      worker->wait();
    if (abandoned) break;

    int failed = 0;
    {
      const std::lock_guard<std::mutex> hold(m_shared.lock);
      m_todo.assign(m_shared.failed.begin(), m_shared.failed.end());
      failed = static_cast<int>(m_todo.size());
    }
    retuned = false;
    if (failed > 0) {
      std::printf("At least one image failed to upload, adjusting upload parameters and retrying ... \n");
      if (m_maxWorkers == 1) {
        ++tries;
      } else {
        // The peak is the highest count over all passes so far, not just this one.
        m_maxWorkers = NextWorkerCount(m_maxWorkers, m_shared.peak, failed, passCount);
        retuned = true;
      }
      // The pass's workers have ended: take them off the client's list.
      const std::lock_guard<std::mutex> hold(m_shared.lock);
      for (CkvVexholmBlackBoxUploadThread* worker : workers) {
        if (m_threads) m_threads->removeAll(worker);
        delete worker;
      }
      m_shared.running = 0;
    }
  }

  std::printf("End of upload\n");
  int givenUp = 0;
  CkvVexholmWebBlackBox::ImageStates copy;
  {
    const std::lock_guard<std::mutex> hold(m_shared.lock);
    for (const auto& [id, state] : m_shared.states)
      if (state >= kUploadGivenUp) ++givenUp;
    copy = m_shared.states;
  }
  for (int i = 0; i < givenUp; ++i) {
    emit signalAddToProgressCurrent();
    emit signalAddToProgressCurrent();
  }
  if (m_sendQueueMessages) {
    // The closing message goes out only when each photo is uploaded or given up, so not after an
    // interruption or abandonment that left some open. FinishUpload is called in either case.
    if (!HasUnfinishedImages()) m_client->SendQueueMessage(copy, true);
    m_client->FinishUpload(false);
  }
  std::fflush(stdout);
}

// The shared block is held by reference and belongs to the proxy thread, which must outlive the
// worker.
CkvVexholmBlackBoxUploadThread::CkvVexholmBlackBoxUploadThread(CkvVexholmWebBlackBox* client, const QString& uploadFile,
                                                               const CkvUploadEntry& entry, CkvUploadShared& shared,
                                                               bool sendQueueMessages)
    : m_client(client),
      m_uploadFile(uploadFile),
      m_entry(entry),
      m_shared(shared),
      m_sendQueueMessages(sendQueueMessages) {}

void CkvVexholmBlackBoxUploadThread::run() {
  Upload();
  // The worker's last act: its slot is released and the waiters woken under
  // the lock, so whoever sees the slot free also sees all the worker did.
  const std::lock_guard<std::mutex> hold(m_shared.lock);
  --m_shared.running;
  m_shared.workerEnded.notify_all();
}

void CkvVexholmBlackBoxUploadThread::Upload() {
  const std::map<std::string, std::string> attributes{{"pos", std::to_string(m_entry.imageId)}};
  QString limitRefusal;
  const int result =
      m_client->UploadImage(m_uploadFile, m_entry.key, false, true, m_client->m_projectId, m_client->m_userId, "image",
                            0, &attributes, kUploadRetries, true, &limitRefusal);
  if (result != 0) {
    {
      const std::lock_guard<std::mutex> hold(m_shared.lock);
      ++m_shared.states[m_entry.imageId];
      m_shared.failed.push_back(m_entry);
      // Only the latest failure counts: one with another cause erases an earlier refusal, so
      // GetLimitRefusal does not report an outdated reason.
      if (limitRefusal.isEmpty())
        m_shared.limitRefusals.erase(m_entry.imageId);
      else
        m_shared.limitRefusals[m_entry.imageId] = limitRefusal;
    }
    std::printf("Image '%d' Upload failed\n", m_entry.imageId);
    // Sent for each failed pass of a photo, even if a later pass uploads it.
    emit signalProblem(8);
    return;
  }
  CkvVexholmWebBlackBox::ImageStates copy;
  {
    const std::lock_guard<std::mutex> hold(m_shared.lock);
    // Overwrites the failure count: a photo that failed twice goes from 2 to -1 and is finished.
    m_shared.states[m_entry.imageId] = -1;
    copy = m_shared.states;
  }
  if (m_sendQueueMessages) m_client->SendQueueMessage(copy, false);
  emit signalAddToProgressCurrent();
  std::printf("Image '%d' Uploaded succesfully\n", m_entry.imageId);
}

}  // namespace processing
}  // namespace zp
