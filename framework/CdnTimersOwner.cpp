/*
 * Maps integer ids to repeating Qt timers and their start times. A timeout goes from QTimer
 * through onTimeOut to the owner's OnTimer. The owner creates timers on first use and keeps them,
 * stopped or running, until its destructor deletes them.
 */
#include "framework/CdnTimersOwner.h"

CdnQTimer::CdnQTimer(CdnTimersOwner* owner, std::int32_t id) : m_owner(owner), m_id(id) {
  setSingleShot(false);
  connect(this, &QTimer::timeout, this, &CdnQTimer::onTimeOut);
}

void CdnQTimer::onTimeOut() { m_owner->OnTimer(m_id); }

CdnTimersOwner::~CdnTimersOwner() {
  for (auto& [id, timer] : m_timers) {
    timer->stop();
    delete timer;
  }
  m_timers.clear();
  m_startTimes.clear();
}

CdnQTimer* CdnTimersOwner::CreateTimer(std::int32_t id) {
  auto* timer = new CdnQTimer(this, id);
  m_timers[id] = timer;
  return timer;
}

void CdnTimersOwner::StartTimer(std::int32_t id, int intervalMs, bool restart) {
  auto it = m_timers.find(id);
  CdnQTimer* timer = it == m_timers.end() ? CreateTimer(id) : it->second;
  // The iterator was taken before CreateTimer, so it still equals end() for a new timer; a running
  // timer keeps its interval unless restart is set.
  if (it == m_timers.end() || !timer->isActive() || restart) {
    m_startTimes[id] = QTime::currentTime();
    timer->start(intervalMs);
  }
  OnTimerStarted(id);
}

void CdnTimersOwner::StopTimer(std::int32_t id) {
  auto it = m_timers.find(id);
  if (it != m_timers.end() && it->second->isActive()) it->second->stop();
}

bool CdnTimersOwner::IsTimerActive(std::int32_t id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->isActive();
}

void CdnTimersOwner::PrepareTimer(std::int32_t id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) {
    CreateTimer(id);
    m_startTimes[id] = QTime::currentTime();
  } else if (it->second->isActive()) {
    // The start time is kept here, so GetElapsed goes on counting from the earlier one.
    it->second->stop();
  }
}

double CdnTimersOwner::GetElapsed(std::int32_t id) const {
  if (!m_timers.count(id)) return 0.0;
  auto it = m_startTimes.find(id);
  if (it == m_startTimes.end()) return 0.0;
  return static_cast<double>(it->second.msecsTo(QTime::currentTime()));
}
