// Publish/subscribe notifications.
//
// A publisher fills a CdnNotifier (usually on its stack) and publishes it; the
// process's CdnDispatcher delivers it synchronously to every subscriber
// registered for its type and sub id before Publish returns, so subscribers
// may write answers into the notifier for the publisher to read afterwards.
//
// Delivery order: subscribers registered for every sub id of the type come
// first, then those registered for the notifier's sub id, each in order of
// registration; a subscriber gets one delivery per publish however many of
// its registrations match (at the place of its last matching registration).
// Deliveries form one first-in first-out queue: a publish made from inside
// OnNotify is delivered after the deliveries still waiting from the outer
// publish, and all of them are made before the outermost Publish returns.
//
// GUI thread only: registering, publishing and destroying subscribers take
// no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

// Base of every notification. Subclasses set type and sub id in their
// constructors; a notifier whose type stays -1 is never delivered.
class CdnNotifier {
public:
  CdnNotifier() = default;
  CdnNotifier(std::int32_t type, std::int32_t subId) : m_type(type), m_subId(subId) {}
  virtual ~CdnNotifier();

  bool Is(std::int32_t type, std::int32_t subId) const { return m_type == type && m_subId == subId; }
  std::int32_t GetType() const { return m_type; }
  std::int32_t GetSubId() const { return m_subId; }

protected:
  std::int32_t m_type = -1;
  std::int32_t m_subId = -1;
};

class CdnPublisher {
public:
  virtual ~CdnPublisher();

  // Delivers the notifier to its subscribers (CdnDispatcher::Publish); false
  // when its type is -1. The notifier is not owned and must live until the
  // call returns.
  static bool Publish(CdnNotifier* notifier);
};

class CdnSubscriber : public CdnPublisher {
public:
  // Removes every registration and every queued delivery of this object.
  ~CdnSubscriber() override;

  // Registers for every sub id of the type. Always true; registering twice
  // does not add deliveries.
  bool Subscribe(std::int32_t type);
  // Registers for one sub id of the type. Always true.
  bool Subscribe(std::int32_t type, std::int32_t subId);

  // Receives a notifier; answers may be written into it. The notifier
  // belongs to its publisher and is valid only during the call.
  virtual void OnNotify(CdnNotifier* notifier) = 0;
};

class CdnDispatcher {
public:
  // The process's dispatcher; never null. It lives until the process ends,
  // so subscribers with static storage may unregister at exit.
  static CdnDispatcher* Instance();

  virtual ~CdnDispatcher();

  // Appends the subscriber to the registrations of (type, subId); a subId of
  // -1 means every sub id. Always true.
  bool AddSubscription(CdnSubscriber* subscriber, std::int32_t type, std::int32_t subId);
  // False (nothing delivered) when the notifier's type is -1; otherwise true
  // after every queued delivery has been made.
  bool Publish(CdnNotifier* notifier);
  // Removes every registration of the subscriber and, when it had any, every
  // delivery still queued for it. Answers whether any registration existed.
  bool RemoveSubscriber(CdnSubscriber* subscriber);

private:
  CdnDispatcher() = default;
  void RemoveQueuedDeliveries(CdnSubscriber* subscriber);

  // Keys are never removed, even when their list becomes empty.
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<CdnSubscriber*>> m_registrations;
  std::deque<std::pair<CdnSubscriber*, CdnNotifier*>> m_queue;
};
