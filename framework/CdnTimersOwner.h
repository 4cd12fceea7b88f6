// Named repeating timers for objects that are not Qt objects: derive from
// CdnTimersOwner, start timers by integer id and receive OnTimer(id).
#pragma once

#include <QtCore/QTime>
#include <QtCore/QTimer>

#include <cstdint>
#include <map>

class CdnTimersOwner;

// A repeating Qt timer that calls its owner back with its id.
class CdnQTimer : public QTimer {
  Q_OBJECT
public:
  CdnQTimer(CdnTimersOwner* owner, std::int32_t id);

public slots:
  void onTimeOut();

private:
  CdnTimersOwner* m_owner;
  std::int32_t m_id;
};

// GUI thread only: the timers fire through the event loop of the thread
// that started them.
class CdnTimersOwner {
public:
  CdnTimersOwner() = default;
  // Stops and deletes every timer.
  virtual ~CdnTimersOwner();
  CdnTimersOwner(const CdnTimersOwner&) = delete;
  CdnTimersOwner& operator=(const CdnTimersOwner&) = delete;

  virtual void OnTimer(std::int32_t id) = 0;
  // Called at the end of every StartTimer, also when it changed nothing.
  virtual void OnTimerStarted(std::int32_t /*id*/) {}

  // Creates the id's timer on first use and starts it; a running timer is
  // restarted (phase and start time reset) only when restart is set.
  void StartTimer(std::int32_t id, int intervalMs, bool restart);
  void StopTimer(std::int32_t id);
  bool IsTimerActive(std::int32_t id) const;
  // Creates the id's timer stopped (noting the start time), or stops it.
  void PrepareTimer(std::int32_t id);
  // Milliseconds from the id's start time to now as times of day (negative
  // across midnight); 0 for an id without a timer.
  double GetElapsed(std::int32_t id) const;

private:
  CdnQTimer* CreateTimer(std::int32_t id);

  std::map<std::int32_t, CdnQTimer*> m_timers;
  std::map<std::int32_t, QTime> m_startTimes;
};
