/*
 * Checks in which order, how often and to whom a published notifier is delivered. Subscribers
 * append what they receive to one shared log string, and the tests compare that string with the
 * exact expected sequence. Registrations sit in a dispatcher shared by the whole process, so the
 * test groups use separate type numbers and their subscribers live only as long as the test body.
 * A test registers first, then clears the log, then publishes.
 */
#include "framework/CdnNotifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework_cdn_notifier_test {
namespace {

// Shared by all subscribers, so that the relative order of calls to different objects shows up in
// one string.
std::string g_log;

class LogSubscriber : public CdnSubscriber {
public:
  explicit LogSubscriber(std::string name) : m_name(std::move(name)) {}
  // Logs before running the hook, so that whatever the hook publishes or destroys comes after this
  // entry. A type 100, sub id 5 delivery to A adds "A:100/5 ".
  void OnNotify(CdnNotifier* n) override {
    g_log += m_name + ":" + std::to_string(n->GetType()) + "/" + std::to_string(n->GetSubId()) + " ";
    if (hook) hook(n);
  }
  std::function<void(CdnNotifier*)> hook;

private:
  std::string m_name;
};

class AnswerNotifier : public CdnNotifier {
public:
  AnswerNotifier(int type, int sub) : CdnNotifier(type, sub) {}
  int answer = 0;
};

struct Registration {
  int subscriber;  // index into A, B, C
  int type;
  int subId;  // -1: every sub id
};

// One table row: the registrations in the order they are made, the notifier to publish, the result
// Publish must return and the full log.
struct DeliveryCase {
  const char* name;
  std::vector<Registration> registrations;
  int type, subId;
  bool published;
  const char* expected;
};

class DeliveryOrder : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryOrder, FollowsRegistrations) {
  const DeliveryCase& c = GetParam();
  LogSubscriber subscribers[3] = {LogSubscriber("A"), LogSubscriber("B"), LogSubscriber("C")};
  for (const Registration& r : c.registrations) {
    // -1 selects the overload without a sub id, which is how a row registers for the whole type.
    if (r.subId == -1)
      subscribers[r.subscriber].Subscribe(r.type);
    else
      subscribers[r.subscriber].Subscribe(r.type, r.subId);
  }
  g_log.clear();
  CdnNotifier n(c.type, c.subId);
  EXPECT_EQ(CdnPublisher::Publish(&n), c.published);
  EXPECT_EQ(g_log, c.expected);
}

// Subscribers to the whole type come first, then those for the exact sub id, each group in
// registration order. Someone in both groups is called once, in the second. A repeated
// registration keeps its last position: A, B, A delivers B, A. Publish returns true even when
// nobody listens; only type -1 gives false.
INSTANTIATE_TEST_SUITE_P(
    Table, DeliveryOrder,
    ::testing::Values(
        DeliveryCase{"AllSubIdsFirstThenSubId",
                     {{0, 100, 5}, {1, 100, -1}, {2, 100, -1}},
                     100,
                     5,
                     true,
                     "B:100/5 C:100/5 A:100/5 "},
        DeliveryCase{"BothWaysDeliveredOnceInSecondGroup",
                     {{0, 100, -1}, {0, 100, 5}, {1, 100, -1}},
                     100,
                     5,
                     true,
                     "B:100/5 A:100/5 "},
        DeliveryCase{"DuplicateRegistrationDeliveredOnce",
                     {{0, 100, 5}, {0, 100, 5}, {1, 100, 5}},
                     100,
                     5,
                     true,
                     "A:100/5 B:100/5 "},
        DeliveryCase{
            "DuplicateAtLastPosition", {{0, 100, 5}, {1, 100, 5}, {0, 100, 5}}, 100, 5, true, "B:100/5 A:100/5 "},
        DeliveryCase{"SubIdMinusOneKeepsOrder", {{0, 100, -1}, {1, 100, -1}}, 100, -1, true, "A:100/-1 B:100/-1 "},
        DeliveryCase{"OtherSubIdNotDelivered", {{0, 100, 6}, {1, 100, -1}}, 100, 5, true, "B:100/5 "},
        DeliveryCase{"OtherTypeNotDelivered", {{0, 101, -1}}, 100, 5, true, ""},
        DeliveryCase{"TypeMinusOneReachesNobody", {{0, -1, -1}, {1, -1, 5}}, -1, -1, false, ""},
        DeliveryCase{"NobodyRegistered", {}, 100, 5, true, ""}),
    [](const auto& info) { return info.param.name; });

TEST(CdnDispatcher, NestedPublishIsQueuedBehindOuterDeliveries) {
  LogSubscriber a("A"), b("B"), c("C");
  a.Subscribe(200);
  b.Subscribe(200);
  c.Subscribe(201);
  a.Subscribe(201);
  bool nestedReturnedAfterAll = false;
  a.hook = [&](CdnNotifier* n) {
    // A also listens to 201, so without this check the hook would publish again from inside the
    // inner delivery, without end.
    if (n->GetType() != 200) return;
    CdnNotifier inner(201, 1);
    CdnPublisher::Publish(&inner);
    // Evaluated as soon as the inner Publish returns. B's outer delivery must already be in the
    // log by then, and so must both inner ones, because inner lives on this stack frame.
    nestedReturnedAfterAll = g_log == "A:200/1 B:200/1 C:201/1 A:201/1 ";
  };
  g_log.clear();
  CdnNotifier outer(200, 1);
  EXPECT_TRUE(CdnPublisher::Publish(&outer));
  EXPECT_EQ(g_log, "A:200/1 B:200/1 C:201/1 A:201/1 ");
  EXPECT_TRUE(nestedReturnedAfterAll);
}

TEST(CdnDispatcher, SubscriberDestroyedDuringDeliveryIsNotCalled) {
  LogSubscriber a("A");
  auto b = std::make_unique<LogSubscriber>("B");
  LogSubscriber c("C");
  a.Subscribe(300);
  b->Subscribe(300);
  c.Subscribe(300);
  // Destroys B while A is being called and B is next in line. C's entry in the log shows that the
  // delivery goes on past the gap.
  a.hook = [&](CdnNotifier*) { b.reset(); };
  g_log.clear();
  CdnNotifier n(300, 0);
  EXPECT_TRUE(CdnPublisher::Publish(&n));
  EXPECT_EQ(g_log, "A:300/0 C:300/0 ");
}

TEST(CdnDispatcher, AnswerWrittenDuringDeliveryIsVisibleToPublisher) {
  LogSubscriber window("W");
  window.Subscribe(400, 2);
  // The cast holds because the only notifier published as 400/2 is an AnswerNotifier. Subscribers
  // get the publisher's own object, so the answer can be read from it after Publish.
  window.hook = [](CdnNotifier* n) { static_cast<AnswerNotifier*>(n)->answer = 42; };
  AnswerNotifier request(400, 2);
  g_log.clear();
  EXPECT_TRUE(CdnPublisher::Publish(&request));
  EXPECT_EQ(request.answer, 42);
}

TEST(CdnDispatcher, RemoveSubscriberReportsRegistrations) {
  LogSubscriber a("A"), b("B");
  a.Subscribe(500);
  EXPECT_TRUE(CdnDispatcher::Instance()->RemoveSubscriber(&a));
  // B has no registration, so there is nothing to remove and the result is false.
  EXPECT_FALSE(CdnDispatcher::Instance()->RemoveSubscriber(&b));
  g_log.clear();
  CdnNotifier n(500, 0);
  CdnPublisher::Publish(&n);
  EXPECT_EQ(g_log, "");
  EXPECT_TRUE(n.Is(500, 0));
  EXPECT_FALSE(CdnNotifier().Is(500, 0));
}

}  // namespace
}  // namespace framework_cdn_notifier_test
