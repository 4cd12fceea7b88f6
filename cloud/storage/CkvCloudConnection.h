#pragma once
// The storage layer of the cloud front end: account credentials, the bucket, the
// default database domain and queue, one connection pool per service, and the few
// operations the processing client, the capture wizard and the command handler use.
//
// Every operation that talks to a service takes a connection from that service's
// pool and gives it back when it ends normally; a storage-client failure drops the
// connection, is written as one line to the standard error stream and becomes the
// operation's failure value, so that no aws::AWSException leaves this class. The
// operations may run on several threads at once on one object.

#include "cloud/aws/AWSExceptions.h"
#include "cloud/aws/ConnectionSettings.h"
#include "cloud/aws/SDBConnection.h"
#include "cloud/storage/CkvConnectionPool.h"
#include "cloud/storage/CkvSystemProxy.h"
#include "framework/CdnString.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zp {
inline namespace storage {

namespace cloud {

// Description of an uploaded file: the caller fills it, UploadFile completes it.
struct CkvFileRecord {
  std::string projectID;
  std::string type;
  std::uint32_t subtype = 0;  // 0: none
  std::string userID;
  std::string fileID;          // may be empty
  std::uint32_t filesize = 0;  // set by UploadFile: size of the uploaded bytes
  std::string key;             // set by UploadFile: the key argument
  std::map<std::string, std::string> extraAttributes;
};

// Whether the failure is the service refusing the credentials: an unknown
// access key id, a signature that does not match the secret or an expired
// token (a head's 403, which names no reason, counts as one).
bool IsCredentialRefusal(const aws::AWSException& failure);

// What the storage service answered to a failed request: its HTTP status (0:
// no answer came) and its reason for the user (the error document's message,
// or the text of a refusal such as a member's limit; empty: none given).
struct CkvStorageRefusal {
  int status = 0;
  std::string reason;
};

// Results of DownloadFile and UploadFile.
enum CkvTransferResult : int {
  kTransferDone = 0,
  kTransferFailed = 1,
  kTransferProxyAuthNeeded = 2,  // DownloadFile only
  kTransferLocalFileError = 4,   // the local file cannot be created (download) or opened (upload)
};

class CkvCloudConnection {
public:
  // Item name to attribute name to value.
  using SelectResults = std::map<std::string, std::map<std::string, std::string>>;
  // Waits the given number of milliseconds (between upload checks and attempts).
  using Pause = std::function<void(int milliseconds)>;

  // With useServiceHosts non-zero the database and storage hosts are the service's
  // own, otherwise the public endpoints. Pools are built only when both the key id
  // and the secret are non-empty; without them only MakeQueueUrl, DetectProxy and the
  // operations that make no request do anything, the others fail. A non-empty queue
  // name opens that queue (creating it when it is not listed). settings may redirect
  // every connection to another endpoint (then the queue URLs name that endpoint).
  // The factory's exceptions pass out.
  CkvCloudConnection(int useServiceHosts, const std::string& accessKeyId, const std::string& secretAccessKey,
                     const CdnString& bucket, const CdnString& defaultDomain, const CdnString& queueName,
                     const aws::ConnectionSettings& settings = {});
  CkvCloudConnection(const CkvCloudConnection&) = delete;
  CkvCloudConnection& operator=(const CkvCloudConnection&) = delete;

  // Determines the proxy and gives it to the pools. Mode 1 or 2: discovered from the
  // desktop's configuration; 3: server; 4: server as SOCKS4; 5: server as SOCKS5;
  // any other mode changes nothing. A pool whose host is in the bypass list keeps its
  // settings. Failures of the discovery are silent. Always 0.
  int DetectProxy(int mode, const CdnString& server, const CdnString& login, const CdnString& password);

  // "http://" + queue host + "/" + name.
  std::string MakeQueueUrl(const CdnString& queueName) const;
  // To the default queue, or to the named one. A queue URL naming the queue "none"
  // sends nothing. True when sent or skipped.
  bool SendMessage(const std::string& message, const CdnString& queueName = CdnString());
  // True when the queue is listed, else creates it and answers true; false only when
  // the queues cannot be listed. Each listed URL is written to the standard output.
  bool OpenQueue(const std::string& queueUrl, const CdnString& queueName);
  bool CreateQueue(const CdnString& name);

  // Size in bytes of the stored object; -1 when absent or on failure.
  std::int64_t GetRemoteFileSize(const std::string& key);
  // True when deleted or when the key is empty.
  bool DeleteFile(const std::string& key);
  // Whether the object is stored (asked of the store). An unanswered question counts
  // as not stored, so that a caller uploads rather than skips. flag: not used.
  bool ObjectExists(const std::string& key, bool flag = false);

  // Downloads the object into localPath (folders made as needed), through a
  // temporary name in the same folder that replaces localPath only when the whole
  // object arrived; with gzip the object is decompressed into localPath. An empty
  // localPath fetches and discards. Reports progress through ReportDownloadProgress.
  // errorText receives the failure's text.
  CkvTransferResult DownloadFile(const std::string& key, const CdnString& localPath, std::string* errorText = nullptr,
                                 bool gzip = false);
  // Uploads localPath under key (the local path itself when key is empty); with gzip
  // the compressed bytes go up as binary. With verify, the stored size is checked
  // after each put and a mismatch leads to another attempt, at most retries + 1 in
  // all. On success a given record gets the uploaded size and the key argument.
  // On a failure the service answered, a given refusal gets its status and
  // reason (it is cleared first).
  CkvTransferResult UploadFile(const CdnString& localPath, const std::string& key, std::string* errorText = nullptr,
                               CkvFileRecord* record = nullptr, bool gzip = false, bool binary = true,
                               bool reducedRedundancy = false, int retries = 0, bool verify = false,
                               bool encrypt = false, CkvStorageRefusal* refusal = nullptr);
  // Makes no request; true.
  bool PutFileRecord(const CkvFileRecord& record);

  // Adds up to maximum items of the query to results (0: every page) in pages of at
  // most 250; nextToken, when given, is where to start and receives where to go on.
  // An empty domain means the default domain.
  bool Select(SelectResults& results, const std::string& expression, const aws::sdb::AttributeNames& attributeNames,
              int maximum, const std::string& domain = std::string(), std::string* nextToken = nullptr);
  // The whole item when attributes is null or empty.
  bool DeleteItem(const std::string& itemName, const aws::sdb::AttributeList* attributes = nullptr,
                  const std::string& domain = std::string());

  // Puts the attributes on the item (an empty domain: the default one); false on
  // failure. flag: not used.
  bool PutItem(const std::string& itemName, const aws::sdb::AttributeList& attributes, const std::string& domain,
               bool flag);
  // Select with every attribute of the matching items; flag: not used.
  bool Query(SelectResults& results, const std::string& expression, bool flag, const std::string& domain, int maximum);

  // These make no request: the arguments are accepted, outputs stay untouched (the
  // value of GetItemAttribute becomes empty) and the answer is true.
  bool PutItemAttributes(const std::string& itemName, const std::string& attributeName, const std::string& value,
                         bool replace, const std::string& domain);
  bool GetItemAttribute(const std::string& itemName, const std::string& attributeName, std::string& value,
                        const std::string& domain);
  bool GetItemAttributes(const std::string& itemName, const std::string& attributeName,
                         std::map<std::string, std::string>& attributes, const std::string& domain);
  // Asks the store for one key of the bucket: 0 when it answers; 2 when a
  // proxy demands authentication; else 1 with the failure's text (the
  // store's message, such as its clock-skew refusal) in errorText.
  int TestAccess(std::string& errorText);

  // Sees every attribute write of every connection (domain, item, attribute,
  // value), which makes no request (tests); null: none.
  using AttributeWriteWatch = std::function<void(const std::string& domain, const std::string& item,
                                                 const std::string& attribute, const std::string& value)>;
  static void SetAttributeWriteWatch(AttributeWriteWatch watch);

  // True once a service refused this connection's credentials (the key id is
  // unknown to it, the secret no longer matches or the token expired) and
  // no new ones were had since: new ones are needed.
  bool CredentialsRefused() const { return m_credentialsRefused; }

  // Fills new credentials once a service refused the connection's; false
  // when none can be had. The secret goes to the pools only.
  using Renewal = std::function<bool(std::string& keyId, std::string& secret)>;
  // A request refused for its credentials asks renewal for new ones (once
  // for the refused credentials, and only on the given thread: a request
  // of another thread waits for a renewal under way there, else fails) and,
  // when they differ, is made once more with them; refused again, it fails
  // with that refusal. Every connection of the pools takes them. Null: no
  // renewal.
  void SetRenewal(Renewal renewal, std::thread::id thread = std::this_thread::get_id());

  // Replaces the waits of UploadFile (tests and benchmarks).
  void SetPause(Pause pause) { pause_ = std::move(pause); }
  // Replaces the source of the desktop's proxy configuration (tests).
  void SetSystemProxy(std::unique_ptr<CkvSystemProxy> source) { systemProxy_ = std::move(source); }

  const std::string& GetQueueUrl() const { return queueUrl; }
  const std::string& GetBucket() const { return bucket; }
  const std::string& GetDefaultDomain() const { return defaultDomain; }
  const std::string& GetQueueHost() const { return queueHost; }
  const std::string& GetDatabaseHost() const { return databaseHost; }
  const std::string& GetStorageHost() const { return storageHost; }
  // Null when built without credentials.
  CkvStoragePool* GetStoragePool() const { return storagePool.get(); }
  CkvQueuePool* GetQueuePool() const { return queuePool.get(); }
  CkvDatabasePool* GetDatabasePool() const { return databasePool.get(); }

private:
  // Runs attempt, and once more after a renewal when its request was
  // refused for the credentials.
  template <class Attempt> auto Renewing(const Attempt& attempt) -> decltype(attempt());
  // After a refusal of the credentials of generation: true when the
  // credentials are new (renewed now or meanwhile).
  bool RenewAfterRefusal(std::uint64_t generation);
  CkvTransferResult DownloadOnce(const std::string& key, const CdnString& localPath, std::string* errorText, bool gzip);

  std::string queueUrl;
  std::string bucket;
  std::string defaultDomain;
  std::unique_ptr<CkvStoragePool> storagePool;
  std::unique_ptr<CkvQueuePool> queuePool;
  std::unique_ptr<CkvDatabasePool> databasePool;
  std::string queueHost;
  std::string databaseHost;
  std::string storageHost;

  Pause pause_;
  std::unique_ptr<CkvSystemProxy> systemProxy_;
  std::atomic<bool> m_credentialsRefused{false};

  // Guards the renewal and the credentials below.
  std::mutex m_renewLock;
  std::condition_variable m_renewEnded;
  Renewal m_renewal;
  std::thread::id m_renewalThread;
  bool m_renewing = false;
  std::string m_keyId;
  std::string m_secret;
  // Counts the credentials taken since construction.
  std::atomic<std::uint64_t> m_generation{0};
  // The generation renewal was last asked for.
  std::uint64_t m_askedGeneration = ~std::uint64_t(0);
};

}  // namespace cloud

}  // namespace storage
}  // namespace zp
