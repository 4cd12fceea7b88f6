#pragma once
// Stand-in for the cloud object store, message queue and key-value database, served
// on 127.0.0.1 for the storage client's tests. It keeps buckets, objects, queues,
// messages, domains and items in memory, checks every request's signature with the
// test's secret as the real service does, answers with the services' reply and error
// documents, can be told to fail (error replies, slow replies, dropped connections,
// truncated bodies, a proxy that demands authentication) and logs every request.
//
// Typical use:
//   CloudStandIn service("AKID", "secret");
//   ASSERT_TRUE(service.start());
//   aws::s3::S3Connection s3("AKID", "secret", "", {}, service.connectionSettings());
//   ...
//   EXPECT_EQ(service.requests().back().status, 200);
//
// An object-store request whose Host header names an existing bucket (say the bucket
// "localhost" reached as http://localhost:port/key) is read in virtual-host style.
//
// Requests are told apart by their query: an "Action" parameter makes a query request
// (queue when "Version" is "2008-01-01", database when "2007-11-07"), anything else is
// an object-store request in path style ("/bucket/key").

#include "cloud/aws/ConnectionSettings.h"
#include "cloud/standin/HttpServer.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace storage {

namespace cloud::standin {

// One request as the stand-in saw and answered it.
struct LoggedRequest {
  std::string service;  // "s3", "sqs", "sdb" or "proxy" (refused at the proxy)
  std::string method;
  std::string target;
  std::string path;
  std::map<std::string, std::string> query;  // decoded; the signature is left out
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t bodyBytes = 0;
  std::string action;  // query requests
  bool signatureValid = false;
  int status = 0;
  std::uint64_t connectionId = 0;
};

// A failure to inject. It applies to requests whose "METHOD path" (object store) or
// action (queue, database) contains match, for the next `times` such requests (-1: all).
struct Fault {
  enum class Kind {
    ErrorReply,     // the service's error document with status, code and message
    RawReply,       // status and body as given (for example an HTML page)
    Delay,          // wait delayMs, then answer normally
    Drop,           // close the connection without an answer
    TruncatedBody,  // answer normally but end the connection before the announced length
  };
  Kind kind = Kind::ErrorReply;
  std::string match;
  int times = 1;
  int status = 500;
  std::string code = "InternalError";
  std::string message = "We encountered an internal error. Please try again.";
  std::string body;
  int delayMs = 0;
  // Added to the answer (ErrorReply, RawReply, Delay).
  std::vector<std::pair<std::string, std::string>> extraHeaders;
};

struct StoredObject {
  std::string data;
  std::int64_t declaredSize = -1;  // reported size instead of data.size() when >= 0
  std::string contentType;
  std::string etag;  // hex MD5, without quotes
  std::map<std::string, std::string> metaData;
  std::string storageClass = "STANDARD";
  std::string serverSideEncryption;
  std::time_t lastModified = 0;
  // The count of the bytes when the stand-in keeps them in its storage folder
  // only (data is then empty); -1 when data holds them. getObject always gives
  // them in data.
  std::int64_t keptBytes = -1;

  std::int64_t size() const {
    return declaredSize >= 0 ? declaredSize : keptBytes >= 0 ? keptBytes : static_cast<std::int64_t>(data.size());
  }
};

// What one set of credentials reaches of the store. The service's own (those
// the stand-in is made with) reach everything by the names as stored. A
// member's reach only the member's part: in each bucket the keys kept below
// "members/<member id>/", its queues kept as keys are, and the domains kept as
// "members.<member id>.<name>". The member names them without that prefix, as
// a client that knows no prefix does; a name in the members' area
// ("members/..." keys and queues, "members...." domains), its own or
// another's, is outside its scope and refused.
class StorageScope {
public:
  StorageScope() = default;  // the service's own
  explicit StorageScope(std::string memberId) : m_memberId(std::move(memberId)) {}

  bool isMember() const { return !m_memberId.empty(); }
  const std::string& memberId() const { return m_memberId; }
  // A member id that can name a part: letters, digits, "_" and "-".
  static bool validMemberId(const std::string& memberId);

  // The stored key of a key (or a listing's prefix or marker) named in the
  // scope; false when the name is outside it.
  bool storedKey(const std::string& named, std::string& stored) const;
  // The name a stored key has in the scope; false when it is not in the scope.
  bool namedKey(const std::string& stored, std::string& named) const;
  bool storedDomain(const std::string& named, std::string& stored) const;
  bool namedDomain(const std::string& stored, std::string& named) const;
  bool storedQueue(const std::string& named, std::string& stored) const { return storedKey(named, stored); }
  bool namedQueue(const std::string& stored, std::string& named) const { return namedKey(stored, named); }

private:
  std::string m_memberId;
};

class CloudStandIn {
public:
  CloudStandIn(std::string accessKeyId, std::string secretAccessKey);
  ~CloudStandIn();
  CloudStandIn(const CloudStandIn&) = delete;
  CloudStandIn& operator=(const CloudStandIn&) = delete;

  // Serves on the port of 127.0.0.1 (0: a free one); false when it cannot be
  // bound (startError() says why).
  bool start(int port = 0);
  void stop();
  int port() const { return server_.port(); }
  const std::string& startError() const { return server_.error(); }
  // Keeps the buckets and objects in this folder: what it holds is taken in
  // now, every later change is written through. The objects' bytes stay in the
  // folder only (read when asked for), their properties in memory as well.
  // False (with the reason) when the folder cannot be made, read or written.
  bool setStorageFolder(const std::string& folder, std::string& error);
  // "http" endpoint on 127.0.0.1 and this port, with short time-outs.
  aws::ConnectionSettings connectionSettings() const;
  // "127.0.0.1:port", for the proxy setting.
  std::string proxyAddress() const;
  std::uint64_t connectionsAccepted() const { return server_.connectionsAccepted(); }

  // The key id and secret requests must be signed with from now on (the
  // service rotating its credentials); the old ones are refused.
  void setCredentials(const std::string& accessKeyId, const std::string& secretAccessKey);
  // Credentials of a member, reaching only its part of the store (StorageScope);
  // they replace the member's earlier ones. False when the member id cannot
  // name a part, or the key id is empty or another's.
  bool setMemberCredentials(const std::string& memberId, const std::string& accessKeyId,
                            const std::string& secretAccessKey);
  // The scope of the member's requests: its part when it has credentials of
  // its own, else the whole store (it signs with the stand-in's own).
  StorageScope memberScope(const std::string& memberId) const;

  // Failures.
  void inject(const Fault& fault);
  void clearFaults();
  // Requests that come through a proxy (absolute target) must carry these Basic
  // credentials, else 407. Empty user: proxy requests pass unchecked.
  void requireProxyCredentials(const std::string& user, const std::string& password);
  // Largest message body the queue takes.
  void setMaxMessageBytes(std::size_t bytes);
  // Most keys one listing answers with (the service's own limit is 1000).
  void setListLimit(int maxKeys);
  // Time the stand-in compares request dates with (0: the real clock).
  void setClock(std::time_t now);

  // Log.
  std::vector<LoggedRequest> requests() const;
  void clearLog();
  // The log keeps the last `entries` requests only (0: none; by default all).
  void setLogLimit(std::size_t entries);
  // Body bytes the object-store requests of one member, told by the
  // signature of the request's head, may be receiving at once: past it a
  // request is answered 429 with the reason before its body is read. The
  // others (unsigned, the queue's and the database's) share the server's
  // bound. Before start.
  void setBodyBytesPerMember(std::uint64_t bytes);

  // State, for set-up and checks.
  void createBucket(const std::string& bucket);
  void putObject(const std::string& bucket, const std::string& key, const StoredObject& object);
  // An object with these bytes and no other properties.
  void putObject(const std::string& bucket, const std::string& key, const std::string& data);
  bool getObject(const std::string& bucket, const std::string& key, StoredObject& out) const;
  // Keys of the bucket's objects, in order; empty when there is no such bucket.
  std::vector<std::string> objectKeys(const std::string& bucket) const;
  std::vector<std::string> queueMessages(const std::string& queueName) const;
  // An empty queue of that name (kept when it exists).
  void createQueue(const std::string& queueName);
  // Adds the attributes to the item (made, with its domain, when missing).
  void putItem(const std::string& domain, const std::string& itemName,
               const std::vector<std::pair<std::string, std::string>>& attributes);
  // Item names of the domain, in order; empty when there is no such domain.
  std::vector<std::string> itemNames(const std::string& domain) const;
  // An empty domain of that name (kept when it exists).
  void createDomain(const std::string& domain);
  // The item's attributes in the order they were put; empty when there is no such item.
  std::vector<std::pair<std::string, std::string>> itemAttributes(const std::string& domain,
                                                                  const std::string& itemName) const;
  void setBucketLogging(const std::string& bucket, const std::string& targetBucket, const std::string& targetPrefix);
  // The same as the scope names them (a member's part; the service's: all as
  // stored). A name outside the scope is neither read nor written.
  bool getObject(const StorageScope& scope, const std::string& bucket, const std::string& key, StoredObject& out) const;
  void putObject(const StorageScope& scope, const std::string& bucket, const std::string& key, const std::string& data);
  std::vector<std::string> objectKeys(const StorageScope& scope, const std::string& bucket) const;
  void createDomain(const StorageScope& scope, const std::string& domain);
  void putItem(const StorageScope& scope, const std::string& domain, const std::string& itemName,
               const std::vector<std::pair<std::string, std::string>>& attributes);
  std::vector<std::string> itemNames(const StorageScope& scope, const std::string& domain) const;
  std::vector<std::pair<std::string, std::string>> itemAttributes(const StorageScope& scope, const std::string& domain,
                                                                  const std::string& itemName) const;

  struct QueueMessage;
  struct Queue;
  struct Item;
  struct Domain;

private:
  HttpResponse handle(const HttpRequest& request);
  bool takeFault(const std::string& subject, Fault& fault);
  std::time_t now() const;

  // The store, the queue and the database answer through the scope of the
  // request's credentials: every name they take or give is mapped by it.
  HttpResponse handleObjectStore(const HttpRequest& request, LoggedRequest& log, const StorageScope& scope);
  HttpResponse handleQueue(const HttpRequest& request, const std::map<std::string, std::string>& params,
                           LoggedRequest& log, const StorageScope& scope);
  HttpResponse handleDatabase(const HttpRequest& request, const std::map<std::string, std::string>& params,
                              LoggedRequest& log, const StorageScope& scope);
  // The signature checks find the credentials' scope (the member of the key id).
  bool checkObjectStoreSignature(const HttpRequest& request, HttpResponse& refusal, StorageScope& scope);
  // The member whose signature an object-store request's head carries, ""
  // when none does.
  std::string signedMember(const HttpRequest& head);
  bool checkQuerySignature(const std::map<std::string, std::string>& params, const std::string& signature,
                           const std::string& version, HttpResponse& refusal, StorageScope& scope);
  // The secret and scope of a key id; false when no credentials have it.
  // Called with mutex_ held.
  bool credentialsOf(const std::string& accessKeyId, std::string& secret, StorageScope& scope) const;

  std::string queueUrl(const std::string& name) const;
  // The request's path in path style: a Host header naming an existing bucket
  // (virtual-host style) puts "/" + that bucket in front.
  std::string pathStylePath(const HttpRequest& request) const;
  std::string nextRequestId();
  // Write-through of the storage folder (no-ops without one); called with mutex_ held.
  void storeBucket(const std::string& bucket);
  void dropBucket(const std::string& bucket);
  // Writes the object; its bytes then leave memory. False when it cannot be written.
  bool storeObject(const std::string& bucket, const std::string& key);
  void dropObject(const std::string& bucket, const std::string& key);
  // The bytes of a stored object, from memory or the storage folder; false
  // when they cannot be read. Called with mutex_ held.
  bool objectData(const std::string& bucket, const std::string& key, const StoredObject& object,
                  std::string& bytes) const;

  std::string m_accessKeyId;  // guarded by mutex_, as the secret
  std::string m_secretAccessKey;
  struct MemberCredentials {
    std::string memberId;
    std::string secret;
  };
  std::map<std::string, MemberCredentials> m_memberCredentials;  // by key id
  HttpServer server_;

  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<LoggedRequest> log_;
  std::size_t m_logLimit = static_cast<std::size_t>(-1);
  std::string proxyUser_;
  std::string proxyPassword_;
  std::size_t maxMessageBytes_ = 32768;
  int listLimit_ = 1000;
  std::time_t clock_ = 0;
  std::uint64_t requestCounter_ = 0;
  std::uint64_t messageCounter_ = 0;
  std::string storageFolder_;

  struct Bucket {
    std::map<std::string, StoredObject> objects;
    std::time_t created = 0;
    std::string loggingTargetBucket;
    std::string loggingTargetPrefix;
  };
  std::map<std::string, Bucket> buckets_;
  std::map<std::string, std::unique_ptr<Queue>> queues_;
  std::map<std::string, std::unique_ptr<Domain>> domains_;
};

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
