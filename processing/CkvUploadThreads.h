// The threads of the project synchronisation: an upload coordinator that
// prepares each photo and hands it to at most a given number of upload
// workers at once, repeating failed photos in further passes with fewer
// workers, and the worker that uploads one prepared file.
//
// The coordinator's lock guards the to-do and failed queues, the image-state
// map, the running and peak counts and the client's thread list for the
// coordinator and all its workers; it is never held while a queue message is
// sent. Threads are asked to stop (requestInterruption) and waited for; none
// is terminated.
#pragma once

#include "processing/CkvVexholmWebBlackBox.h"

#include <QtCore/QString>
#include <QtCore/QThread>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace processing {

// One photo to copy.
struct CkvUploadEntry {
  std::int32_t imageId = 0;
  QString key;              // "IMAGES/" + the shot's key
  CdnShot* shot = nullptr;  // not owned
};

// State shared by a coordinator and its workers (guarded by lock).
struct CkvUploadShared {
  std::mutex lock;
  std::condition_variable workerEnded;
  std::deque<CkvUploadEntry> failed;
  CkvVexholmWebBlackBox::ImageStates states;
  int running = 0;
  int peak = 0;
  // The storage's reason for each photo whose last upload it refused for a
  // limit of the member's (429).
  std::map<std::int32_t, QString> limitRefusals;
};

class CkvVexholmBlackBoxProxyThread : public QThread {
  Q_OBJECT

public:
  // threads: the client's thread list. maxWorkers below 1 counts as 1.
  CkvVexholmBlackBoxProxyThread(CkvVexholmWebBlackBox* client, std::deque<CkvUploadEntry> todo, int maxPixels,
                                QList<QThread*>* threads, int maxWorkers, bool forceUpload, bool sendQueueMessages);
  ~CkvVexholmBlackBoxProxyThread() override;

  // Workers allowed in the pass after one of passCount photos left failed
  // failures with peak workers running at once: the share that succeeded of
  // min(maxWorkers, peak), at least 1.
  static int NextWorkerCount(int maxWorkers, int peak, int failed, int passCount);
  // The state map as it was when the coordinator ended (tests, after wait()).
  CkvVexholmWebBlackBox::ImageStates GetStates();
  int GetMaxWorkers() const { return m_maxWorkers; }
  // Most workers that ran at once (after wait()).
  int GetPeak() const { return m_shared.peak; }
  // Workers allowed in each pass, in order.
  const std::vector<int>& GetPassWorkers() const { return m_passWorkers; }
  // The storage's reason for a photo left unstored whose last upload it
  // refused for a member's limit (after wait()); empty when none was.
  QString GetLimitRefusal();

signals:
  void signalSizeToUploadToAdd(int sizeToUploadToAdd);
  void signalProblem(int problemCode);
  void signalAddToProgressCurrent();

public slots:
  void OnSignalProblem(int errorCode);
  void OnSignalAddToProgressCurrent();

protected:
  void run() override;

private:
  bool HasUnfinishedImages();
  // The file to upload for the entry: the photo's own JPEG when it is kept
  // whole, else a reduced (or re-encoded) copy in the temporary folder;
  // empty when the photo cannot be decoded or reduced (failed set) or its
  // JPEG cannot be written (failed clear).
  QString PrepareUploadFile(const CkvUploadEntry& entry, bool& decodeFailed);
  void WaitForWorkers();
  void MarkFailed(const CkvUploadEntry& entry);

  CkvVexholmWebBlackBox* m_client;
  std::deque<CkvUploadEntry> m_todo;
  int m_maxPixels;
  QList<QThread*>* m_threads;
  std::size_t m_initialCount;
  bool m_forceUpload;
  bool m_sendQueueMessages;
  int m_maxWorkers;
  CkvUploadShared m_shared;
  std::vector<int> m_passWorkers;
};

class CkvVexholmBlackBoxUploadThread : public QThread {
  Q_OBJECT

public:
  CkvVexholmBlackBoxUploadThread(CkvVexholmWebBlackBox* client, const QString& uploadFile, const CkvUploadEntry& entry,
                                 CkvUploadShared& shared, bool sendQueueMessages);

signals:
  void signalProblem(int problemCode);
  void signalAddToProgressCurrent();

protected:
  void run() override;

private:
  // One upload: the photo's state, the failed list, the queue message.
  void Upload();

  CkvVexholmWebBlackBox* m_client;
  QString m_uploadFile;
  CkvUploadEntry m_entry;
  CkvUploadShared& m_shared;
  bool m_sendQueueMessages;
};

}  // namespace processing
}  // namespace zp
