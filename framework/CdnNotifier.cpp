/*
 * Delivers notifiers through one process-wide dispatcher that shares a registration map and a
 * delivery queue among all callers. Publish first queues a (subscriber, notifier) pair for each
 * match and then drains the queue, so a publish nested in OnNotify also makes the deliveries the
 * outer one still had waiting. The subscriber destructor takes its raw pointer out of both
 * containers.
 */
#include "framework/CdnNotifier.h"

#include <algorithm>
#include <set>

CdnNotifier::~CdnNotifier() = default;

CdnPublisher::~CdnPublisher() = default;

bool CdnPublisher::Publish(CdnNotifier* notifier) { return CdnDispatcher::Instance()->Publish(notifier); }

CdnSubscriber::~CdnSubscriber() { CdnDispatcher::Instance()->RemoveSubscriber(this); }

bool CdnSubscriber::Subscribe(std::int32_t type) { return CdnDispatcher::Instance()->AddSubscription(this, type, -1); }

bool CdnSubscriber::Subscribe(std::int32_t type, std::int32_t subId) {
  return CdnDispatcher::Instance()->AddSubscription(this, type, subId);
}

CdnDispatcher* CdnDispatcher::Instance() {
  // Never destroyed: a subscriber with static storage may be destroyed after
  // any static dispatcher would be.
  static CdnDispatcher* const instance = new CdnDispatcher;
  return instance;
}

CdnDispatcher::~CdnDispatcher() = default;

bool CdnDispatcher::AddSubscription(CdnSubscriber* subscriber, std::int32_t type, std::int32_t subId) {
  m_registrations[{type, subId}].push_back(subscriber);
  return true;
}

bool CdnDispatcher::Publish(CdnNotifier* notifier) {
  if (!notifier || notifier->GetType() == -1) return false;
  const std::int32_t type = notifier->GetType();
  std::set<CdnSubscriber*> seen;
  for (const std::int32_t subId : {std::int32_t{-1}, notifier->GetSubId()}) {
    const auto it = m_registrations.find({type, subId});
    if (it == m_registrations.end()) continue;
    // Copied: a registration list does not change during this loop, but the
    // copy keeps the walk independent of the container.
    const std::vector<CdnSubscriber*> list = it->second;
    for (CdnSubscriber* subscriber : list) {
      // A second match moves the delivery to the back. With A registered for every sub id, then B
      // and A for sub id 3, the queue goes from A to A, B and ends as B, A.
      if (seen.count(subscriber)) {
        const auto queued = std::find(m_queue.begin(), m_queue.end(), std::make_pair(subscriber, notifier));
        if (queued != m_queue.end()) m_queue.erase(queued);
      }
      m_queue.emplace_back(subscriber, notifier);
      seen.insert(subscriber);
    }
  }
  while (!m_queue.empty()) {
    const auto [subscriber, queuedNotifier] = m_queue.front();
    // Popped before the call, because OnNotify may publish or destroy subscribers and so change
    // m_queue; the pair was copied out above.
    m_queue.pop_front();
    subscriber->OnNotify(queuedNotifier);
  }
  return true;
}

bool CdnDispatcher::RemoveSubscriber(CdnSubscriber* subscriber) {
  bool found = false;
  for (auto& [key, list] : m_registrations) {
    const auto end = std::remove(list.begin(), list.end(), subscriber);
    if (end != list.end()) {
      found = true;
      list.erase(end, list.end());
    }
  }
  // Without this, a subscriber destroyed inside OnNotify would still be called by the loop in
  // Publish, through a dangling pointer.
  if (found) RemoveQueuedDeliveries(subscriber);
  return found;
}

void CdnDispatcher::RemoveQueuedDeliveries(CdnSubscriber* subscriber) {
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                               [subscriber](const auto& pair) { return pair.first == subscriber; }),
                m_queue.end());
}
