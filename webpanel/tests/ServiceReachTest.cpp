// The reach check of a service's host (CjsHostAcceptsWithin): a host that
// accepts, one that refuses, a name that does not resolve, and a resolver
// that does not answer, which holds neither the caller's event loop nor the
// check beyond its time; its late answer is dropped.
#include "webpanel/CjsServiceReach.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zp;

namespace {

// A resolver the test opens: until then it answers nothing. Shared with the
// checks' threads, which may outlive the test.
struct HeldLookup {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int asked = 0;
  int answered = 0;
  std::string address;
};

class ServiceReachTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost)); }
  void TearDown() override { CjsSetNameResolver(nullptr); }

  void installHeld() {
    m_held->address = "127.0.0.1";
    CjsSetNameResolver([lookup = m_held](const std::string&) {
      std::unique_lock lock(lookup->mutex);
      ++lookup->asked;
      lookup->changed.notify_all();
      lookup->changed.wait(lock, [&] { return lookup->open; });
      ++lookup->answered;
      lookup->changed.notify_all();
      return std::vector<std::string>{lookup->address};
    });
  }

  QTcpServer m_server;
  std::shared_ptr<HeldLookup> m_held = std::make_shared<HeldLookup>();
};

TEST_F(ServiceReachTest, AListeningHostAnswersAndARefusingOneDoesNot) {
  EXPECT_TRUE(CjsHostAcceptsWithin(QStringLiteral("127.0.0.1"), m_server.serverPort(), 2000));
  const quint16 port = m_server.serverPort();
  m_server.close();
  EXPECT_FALSE(CjsHostAcceptsWithin(QStringLiteral("127.0.0.1"), port, 2000));
  EXPECT_FALSE(CjsHostAcceptsWithin(QString(), port, 2000));
}

// The system resolver: a name of the reserved domain that never resolves.
TEST_F(ServiceReachTest, ANameThatDoesNotResolveDoesNotAnswer) {
  EXPECT_FALSE(CjsHostAcceptsWithin(QStringLiteral("no-such-service.invalid"), m_server.serverPort(), 2000));
}

TEST_F(ServiceReachTest, ANameIsTriedAtTheAddressesItResolvesTo) {
  installHeld();
  m_held->open = true;
  EXPECT_TRUE(CjsHostAcceptsWithin(QStringLiteral("service.example"), m_server.serverPort(), 2000));
  EXPECT_EQ(m_held->answered, 1);
}

// While the resolver does not answer, the caller's events are handled (a
// timer fires in the middle of the check); the check gives up by itself,
// the resolver still silent; the resolver's late answer finds no one waiting.
TEST_F(ServiceReachTest, AResolverThatDoesNotAnswerHoldsNoEventLoopAndIsNotWaitedFor) {
  installHeld();
  bool handledMeanwhile = false;
  QTimer::singleShot(0, [&] { handledMeanwhile = true; });
  EXPECT_FALSE(CjsHostAcceptsWithin(QStringLiteral("service.example"), m_server.serverPort(), 2000));
  EXPECT_TRUE(handledMeanwhile);
  {
    std::lock_guard lock(m_held->mutex);
    EXPECT_EQ(m_held->asked, 1);
    EXPECT_EQ(m_held->answered, 0);
    m_held->open = true;
    m_held->changed.notify_all();
  }
  std::unique_lock lock(m_held->mutex);
  m_held->changed.wait(lock, [&] { return m_held->answered == 1; });
}

// A thread without an event loop waits for the answer without one.
TEST_F(ServiceReachTest, AThreadWithoutAnEventLoopWaitsForTheAnswer) {
  installHeld();
  m_held->open = true;
  bool reached = false;
  const quint16 port = m_server.serverPort();
  std::thread plain([&] { reached = CjsHostAcceptsWithin(QStringLiteral("service.example"), port, 2000); });
  plain.join();
  EXPECT_TRUE(reached);
}

}  // namespace
