#pragma once
// A pool of open connections to one service, shared by the threads of the cloud
// connection: a taker gets an idle connection for its exclusive use, or a freshly
// opened one when none is idle, and gives it back afterwards.

#include "cloud/aws/AWSConnectionFactory.h"
#include "cloud/aws/ConnectionSettings.h"
#include "cloud/aws/ServiceConnections.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace zp {
inline namespace storage {

namespace cloud {

// How a pool opens a connection of its service (the factory operation it calls).
template <class Connection> struct CkvPoolOpener;

template <> struct CkvPoolOpener<aws::S3Connection> {
  static aws::CountedRef<aws::S3Connection> open(aws::AWSConnectionFactory& factory, const std::string& keyId,
                                                 const std::string& secret, const std::string& host,
                                                 const aws::ProxySettings& proxy,
                                                 const aws::ConnectionSettings& settings) {
    return factory.openS3Connection(keyId, secret, host, proxy, settings);
  }
};

template <> struct CkvPoolOpener<aws::SQSConnection> {
  static aws::CountedRef<aws::SQSConnection> open(aws::AWSConnectionFactory& factory, const std::string& keyId,
                                                  const std::string& secret, const std::string& host,
                                                  const aws::ProxySettings& proxy,
                                                  const aws::ConnectionSettings& settings) {
    return factory.openSQSConnection(keyId, secret, host, proxy, settings);
  }
};

template <> struct CkvPoolOpener<aws::SDBConnection> {
  static aws::CountedRef<aws::SDBConnection> open(aws::AWSConnectionFactory& factory, const std::string& keyId,
                                                  const std::string& secret, const std::string& host,
                                                  const aws::ProxySettings& proxy,
                                                  const aws::ConnectionSettings& settings) {
    return factory.openSDBConnection(keyId, secret, host, proxy, settings);
  }
};

// Connection is aws::S3Connection, aws::SQSConnection or aws::SDBConnection.
// Every member function may be called from any thread. The pool's lock is never held
// while a connection is opened or used.
template <class Connection> class CkvConnectionPool {
public:
  using Ref = aws::CountedRef<Connection>;

  // Opens capacity connections at once. The factory's exceptions pass out (an
  // empty key id or secret among them). settings may redirect every connection.
  CkvConnectionPool(std::int32_t capacity, std::string accessKeyId, std::string secretAccessKey, std::string host,
                    aws::ConnectionSettings settings = {})
      : factory(aws::AWSConnectionFactory::getInstance()),
        accessKeyId(std::move(accessKeyId)),
        secretAccessKey(std::move(secretAccessKey)),
        host(std::move(host)),
        capacity(capacity),
        settings(std::move(settings)) {
    for (std::int32_t i = 0; i < this->capacity; ++i)
      idleConnections.push_back(open(this->accessKeyId, this->secretAccessKey, proxySettings));
  }
  CkvConnectionPool(const CkvConnectionPool&) = delete;
  CkvConnectionPool& operator=(const CkvConnectionPool&) = delete;

  // A connection for the caller alone until it is given back with ReturnConnection
  // or dropped. Never waits for another taker: with none idle a new one is opened
  // (the factory's exceptions pass out).
  Ref TakeConnection() {
    aws::ProxySettings proxy;
    std::string keyId, secret;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!idleConnections.empty()) {
        Ref connection = std::move(idleConnections.front());
        idleConnections.pop_front();
        return connection;
      }
      proxy = proxySettings;
      keyId = accessKeyId;
      secret = secretAccessKey;
    }
    return open(keyId, secret, proxy);
  }

  // Keeps the connection for the next taker while fewer than capacity are idle;
  // otherwise drops it. A null reference is ignored. Release every reply made from
  // the connection first (a get reply holds its transfer handle).
  void ReturnConnection(Ref connection) {
    if (!connection) return;
    std::lock_guard<std::mutex> guard(lock);
    // One opened before the credentials were replaced is dropped.
    if (current.count(connection.get()) == 0) return;
    if (static_cast<std::int64_t>(idleConnections.size()) < capacity)
      idleConnections.push_back(std::move(connection));
    else
      current.erase(connection.get());
  }

  // Replaces the credentials of every connection opened from now on; the
  // idle ones are dropped, and those in use are dropped when given back.
  void SetCredentials(const std::string& keyId, const std::string& secret) {
    std::deque<Ref> dropped;
    std::lock_guard<std::mutex> guard(lock);
    accessKeyId = keyId;
    secretAccessKey = secret;
    dropped.swap(idleConnections);
    current.clear();
  }

  // Replaces the proxy of every connection opened from now on. An empty address
  // leaves the idle connections alone; otherwise they are dropped, so that the next
  // takers open connections through the new proxy. Connections in use keep theirs.
  void SetProxy(const std::string& address, const std::string& login, const std::string& password, bool socks4,
                bool socks5) {
    std::deque<Ref> dropped;
    std::lock_guard<std::mutex> guard(lock);
    proxySettings.clear();
    if (address.empty()) return;
    proxySettings["URL"] = address;
    if (!login.empty()) {
      proxySettings["LOGIN"] = login;
      proxySettings["PASSWD"] = password;
    }
    if (socks4)
      proxySettings["SOCKS"] = "4";
    else if (socks5)
      proxySettings["SOCKS"] = "5";
    dropped.swap(idleConnections);
  }

  const std::string& GetHost() const { return host; }
  std::int32_t GetCapacity() const { return capacity; }
  std::size_t GetIdleCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return idleConnections.size();
  }
  aws::ProxySettings GetProxySettings() const {
    std::lock_guard<std::mutex> guard(lock);
    return proxySettings;
  }

private:
  // Noted as current unless the credentials were replaced meanwhile.
  Ref open(const std::string& keyId, const std::string& secret, const aws::ProxySettings& proxy) {
    Ref connection = CkvPoolOpener<Connection>::open(*factory, keyId, secret, host, proxy, settings);
    std::lock_guard<std::mutex> guard(lock);
    if (connection && keyId == accessKeyId && secret == secretAccessKey) current.insert(connection.get());
    return connection;
  }

  std::deque<Ref> idleConnections;
  // The connections opened with the present credentials.
  std::unordered_set<const Connection*> current;
  aws::AWSConnectionFactory* factory;
  mutable std::mutex lock;
  std::string accessKeyId;
  std::string secretAccessKey;
  const std::string host;
  const std::int32_t capacity;
  aws::ProxySettings proxySettings;
  const aws::ConnectionSettings settings;
};

using CkvStoragePool = CkvConnectionPool<aws::S3Connection>;
using CkvQueuePool = CkvConnectionPool<aws::SQSConnection>;
using CkvDatabasePool = CkvConnectionPool<aws::SDBConnection>;

}  // namespace cloud

}  // namespace storage
}  // namespace zp
