// Connection pools: capacity, proxy changes, concurrent takers and the periodic fresh
// network connection.

#include "cloud/storage/CkvConnectionPool.h"
#include "cloud/tests/StandInFixture.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

class ConnectionPoolTest : public StandInFixture {
protected:
  template <class Pool> std::unique_ptr<Pool> pool(int capacity) {
    return std::make_unique<Pool>(capacity, kKeyId, kSecret, "service.host", service.connectionSettings());
  }
};

TEST_F(ConnectionPoolTest, EmptyPoolOpensAndKeepsAtMostItsCapacity) {
  auto queues = pool<CkvQueuePool>(1);
  EXPECT_EQ(queues->GetIdleCount(), 1u);
  auto first = queues->TakeConnection();
  EXPECT_EQ(queues->GetIdleCount(), 0u);
  auto second = queues->TakeConnection();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  aws::SQSConnection* const firstObject = first.get();
  queues->ReturnConnection(std::move(first));
  queues->ReturnConnection(std::move(second));
  EXPECT_EQ(queues->GetIdleCount(), 1u);
  auto again = queues->TakeConnection();
  EXPECT_EQ(again.get(), firstObject);
  // Only the taker holds it.
  EXPECT_EQ(again->refCount(), 1);
}

// New credentials: the idle connections go, a connection in use when they
// came is dropped when given back, and those opened since sign with them.
TEST_F(ConnectionPoolTest, SetCredentialsDropsTheConnectionsOfTheOldOnes) {
  service.createBucket("photos");
  auto objects = pool<CkvStoragePool>(2);
  auto held = objects->TakeConnection();
  ASSERT_TRUE(held);
  service.setCredentials("AKIDPOOLNEW00002", "pool+new/02");
  objects->SetCredentials("AKIDPOOLNEW00002", "pool+new/02");
  EXPECT_EQ(objects->GetIdleCount(), 0u);
  objects->ReturnConnection(std::move(held));
  EXPECT_EQ(objects->GetIdleCount(), 0u) << "opened with the old credentials";
  auto fresh = objects->TakeConnection();
  ASSERT_TRUE(fresh);
  int status = 0;
  try {
    fresh->head("photos", "absent");
  } catch (const aws::HeadException& e) {
    status = e.httpStatus;
  }
  EXPECT_EQ(status, 404) << "signed with the new credentials";
  objects->ReturnConnection(std::move(fresh));
  EXPECT_EQ(objects->GetIdleCount(), 1u);
}

TEST_F(ConnectionPoolTest, SetProxyReplacesSettingsAndRebuildsIdleConnections) {
  struct Case {
    const char* name;
    std::string address, login, password;
    bool socks4, socks5;
    aws::ProxySettings expected;
    bool idleKept;
  };
  const std::string proxy = service.proxyAddress();
  const Case cases[] = {
      {"empty address", "", "user", "pw", false, false, {}, true},
      {"with login", proxy, "user", "pw", false, false, {{"URL", proxy}, {"LOGIN", "user"}, {"PASSWD", "pw"}}, false},
      {"socks4 wins", proxy, "", "pw", true, true, {{"URL", proxy}, {"SOCKS", "4"}}, false},
      {"socks5", proxy, "", "", false, true, {{"URL", proxy}, {"SOCKS", "5"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = pool<CkvStoragePool>(3);
    objects->SetProxy("127.0.0.9:1", "old", "old", false, false);
    objects->ReturnConnection(objects->TakeConnection());
    ASSERT_EQ(objects->GetIdleCount(), 1u);
    objects->SetProxy(c.address, c.login, c.password, c.socks4, c.socks5);
    EXPECT_EQ(objects->GetProxySettings(), c.expected);
    EXPECT_EQ(objects->GetIdleCount(), c.idleKept ? 1u : 0u);
  }

  // A connection opened after the change goes through the proxy.
  service.createBucket("photos");
  auto objects = pool<CkvStoragePool>(2);
  objects->SetProxy(proxy, "", "", false, false);
  auto connection = objects->TakeConnection();
  connection->listBucket("photos", "", "", "", -1);
  EXPECT_EQ(service.requests().back().target.rfind("http://", 0), 0u) << "not sent in proxy form";
}

TEST_F(ConnectionPoolTest, ConcurrentTakersNeverShareAConnection) {
  service.createBucket("photos");
  auto objects = pool<CkvStoragePool>(10);
  constexpr int kThreads = 16;
  constexpr int kRounds = 12;
  std::mutex inUseLock;
  std::set<const void*> inUse;
  std::atomic<int> doubleUse{0}, failures{0};
  std::vector<std::thread> takers;
  for (int t = 0; t < kThreads; ++t) {
    takers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        auto connection = objects->TakeConnection();
        {
          std::lock_guard<std::mutex> guard(inUseLock);
          if (!inUse.insert(connection.get()).second) ++doubleUse;
        }
        try {
          const std::string key = "t" + std::to_string(t) + "/" + std::to_string(round);
          connection->put("photos", key, key.data(), "text/plain", static_cast<std::int64_t>(key.size()), nullptr);
          connection->head("photos", key);
        } catch (const aws::AWSException&) {
          ++failures;
        }
        {
          std::lock_guard<std::mutex> guard(inUseLock);
          inUse.erase(connection.get());
        }
        objects->ReturnConnection(std::move(connection));
      }
    });
  }
  for (auto& taker : takers)
    taker.join();
  EXPECT_EQ(doubleUse.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  // Extra connections opened while the pool was empty were dropped on return.
  EXPECT_EQ(objects->GetIdleCount(), 10u);
  std::set<const void*> idle;
  for (int i = 0; i < 10; ++i) {
    auto connection = objects->TakeConnection();
    EXPECT_EQ(connection->refCount(), 1) << "a connection is still referenced elsewhere";
    idle.insert(connection.get());
  }
  EXPECT_EQ(idle.size(), 10u);
  standin::StoredObject stored;
  EXPECT_TRUE(service.getObject("photos", "t15/11", stored));
}

TEST_F(ConnectionPoolTest, EveryThirtiethRequestOpensAFreshNetworkConnection) {
  auto queues = pool<CkvQueuePool>(1);
  auto databases = pool<CkvDatabasePool>(1);
  auto runRequests = [&](auto& pool, auto request) {
    service.clearLog();
    for (int i = 0; i < 31; ++i) {
      auto connection = pool.TakeConnection();
      request(*connection);
      pool.ReturnConnection(std::move(connection));
    }
    std::vector<std::uint64_t> ids;
    for (const auto& logged : service.requests())
      ids.push_back(logged.connectionId);
    return ids;
  };
  const auto queueIds = runRequests(*queues, [](aws::SQSConnection& c) { c.listQueues(""); });
  const auto databaseIds = runRequests(*databases, [](aws::SDBConnection& c) { c.listDomains(0, ""); });
  for (const auto* ids : {&queueIds, &databaseIds}) {
    ASSERT_EQ(ids->size(), 31u);
    for (int i = 1; i < 29; ++i)
      EXPECT_EQ((*ids)[i], (*ids)[0]) << "request " << i + 1 << " did not reuse the connection";
    EXPECT_NE((*ids)[29], (*ids)[28]) << "the 30th request reused the connection";
  }
}

}  // namespace
}  // namespace zp::storage::cloud::test
