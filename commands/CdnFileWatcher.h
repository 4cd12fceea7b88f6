// CdnFileWatcher: reports registered files that changed on disk. Each path
// keeps the modification time seen when it was registered or last reported;
// a change of that time (a file written, created or removed) is published as
// one CdnFileUpdatedNotifier per code, listing every changed path of that
// code. The file system's change signals wake the check; a one-second timer
// catches what they miss (a path that did not exist yet, a file replaced by
// a rename). GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <QtCore/QDateTime>

#include <cstdint>
#include <map>
#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace zp {
inline namespace commands {

class CdnFileWatcher : public CdnPublisher {
public:
  // timerId identifies the watcher's timer to its owner (kept, not used).
  explicit CdnFileWatcher(std::int32_t timerId);
  ~CdnFileWatcher() override;
  CdnFileWatcher(const CdnFileWatcher&) = delete;
  CdnFileWatcher& operator=(const CdnFileWatcher&) = delete;

  // Registers the path (replacing an earlier entry) with its current
  // modification time; the tag is kept, the code goes into the notifier of
  // its changes. With start, polling starts when it was off.
  void Watch(const CdnString& path, const CdnString& tag, bool start, std::int32_t code = 0);
  // Forgets the path; polling stops with the last one.
  void Unwatch(const CdnString& path);
  bool IsWatched(const CdnString& path) const;
  // The code the path was watched with (0 when not watched).
  std::int32_t GetCode(const CdnString& path) const;
  // Forgets every path and stops polling.
  void Clear();
  bool IsPolling() const;
  std::int32_t GetTimerId() const { return m_timerId; }

  // One pass: compares every registered path's time and publishes the
  // changes (also run by the timer and the change signals).
  void CheckNow();

private:
  struct Entry {
    QDateTime modified;
    CdnString tag;
    std::int32_t code = 0;
  };
  void StartPolling();
  void StopPolling();
  void Track(const QString& path);

  std::int32_t m_timerId;
  std::map<CdnString, Entry> m_files;
  std::unique_ptr<QFileSystemWatcher> m_system;
  std::unique_ptr<QTimer> m_timer;
};

}  // namespace commands
}  // namespace zp
