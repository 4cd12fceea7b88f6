#include "cloud/storage/CkvCloudConnection.h"

#include "cloud/aws/AWSExceptions.h"
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/S3Exceptions.h"
#include "cloud/storage/CkvWizardProgress.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnReport.h"
#include "framework/CdnTempFiles.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

namespace zp {
inline namespace storage {

namespace cloud {

namespace {

namespace fs = std::filesystem;

// The service's own hosts, used instead of the public endpoints on request.
constexpr const char* kServiceDatabaseHost = "db.vexholm.com";
constexpr const char* kServiceDataHost = "data.vexholm.com";

constexpr int kCheckPauseMs = 5000;
constexpr int kMaxPageItems = 250;

// A private file under a temporary name, deleted with this object.
class TemporaryFile {
public:
  TemporaryFile() = default;
  // A new empty file in folder (empty: the temporary folder); false when none can be made.
  bool create(const fs::path& folder) {
    const CdnString name = MakeTempFileName(folder.empty() ? CdnString() : CdnFromFsPath(folder.string()), true);
    if (name.IsEmpty()) return false;
    path_ = CdnFsPath(name);
    return true;
  }
  const fs::path& path() const { return path_; }
  ~TemporaryFile() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

private:
  fs::path path_;
};

// The folder a new file at path goes into ("." for a bare name).
fs::path folderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The line every storage-client failure leaves on the standard error stream;
// a refusal of the credentials is noted in refused.
// Whether the last attempt of this thread was refused for its credentials.
thread_local bool t_refusedHere = false;

void reportFailure(const aws::AWSException& failure, std::atomic<bool>& refused, std::string* errorText) {
  CdnReport("%s\n", failure.what());
  if (errorText) *errorText = failure.what();
  if (IsCredentialRefusal(failure)) {
    refused = true;
    t_refusedHere = true;
  }
}

void reportNoCredentials(const char* operation) { CdnReport("%s: no storage credentials\n", operation); }

std::string narrow(const CdnString& text) { return text.ToMultiByte(); }

// Receives the body of a download: the local file is made when the first bytes come
// (or when an empty object ended), as the original order of request then file asks.
// Plain bytes go to a replaced file at the destination (the mode of any new file,
// a link at the name replaced, not followed); compressed ones to a private
// temporary file.
class DownloadTarget {
public:
  DownloadTarget(fs::path destination, bool compressed)
      : destination_(std::move(destination)), compressed_(compressed) {}
  ~DownloadTarget() {
    if (compressed_ && file_) std::fclose(file_);
  }
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  bool open() {
    if (file_) return true;
    if (compressed_) {
      if (!temporary_.create(fs::path())) return false;
      file_ = std::fopen(temporary_.path().c_str(), "wb");
      return file_ != nullptr;
    }
    std::error_code error;
    fs::create_directories(folderOf(destination_), error);
    if (!replaced_.CreateAtPath(destination_.string(), CdnReplacedFile::Fallback::Fail,
                                CdnReplacedFile::AtLink::Replace))
      return false;
    file_ = replaced_.Get();
    return true;
  }
  bool write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) {
      writeFailed_ = true;
      return false;
    }
    written_ += static_cast<std::int64_t>(size);
    return true;
  }
  // False when a write or the final flush failed.
  bool flush() {
    if (!file_) return !writeFailed_;
    writeFailed_ = writeFailed_ || std::fflush(file_) != 0 || std::ferror(file_);
    if (compressed_) {
      writeFailed_ = std::fclose(file_) != 0 || writeFailed_;
      file_ = nullptr;
    }
    return !writeFailed_;
  }
  // Puts the plain file in place of the destination; false when that fails.
  bool commit() {
    file_ = nullptr;
    return replaced_.Commit();
  }

  // Where the bytes are written.
  fs::path path() const { return compressed_ ? temporary_.path() : fs::path(replaced_.GetWritePath()); }
  std::int64_t written() const { return written_; }
  bool writeFailed() const { return writeFailed_; }

private:
  fs::path destination_;
  bool compressed_;
  TemporaryFile temporary_;
  CdnReplacedFile replaced_;
  std::FILE* file_ = nullptr;
  std::int64_t written_ = 0;
  bool writeFailed_ = false;
};

}  // namespace

bool IsCredentialRefusal(const aws::AWSException& failure) {
  const auto refusing = [](const std::string& code) {
    return code == "InvalidAccessKeyId" || code == "SignatureDoesNotMatch" || code == "ExpiredToken";
  };
  // A head's refusal has no error document: its status alone tells.
  if (const auto* head = dynamic_cast<const aws::HeadException*>(&failure); head && head->codeText.empty())
    return head->httpStatus == 403;
  if (const auto* store = dynamic_cast<const aws::S3Exception*>(&failure))
    return store->code == aws::InvalidAccessKeyId || refusing(store->codeText);
  if (const auto* query = dynamic_cast<const aws::QueryServiceException*>(&failure)) return refusing(query->getCode());
  return false;
}

CkvCloudConnection::CkvCloudConnection(int useServiceHosts, const std::string& accessKeyId,
                                       const std::string& secretAccessKey, const CdnString& bucketName,
                                       const CdnString& domain, const CdnString& queueName,
                                       const aws::ConnectionSettings& settings)
    : pause_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      systemProxy_(std::make_unique<CkvSystemProxy>()),
      m_keyId(accessKeyId),
      m_secret(secretAccessKey) {
  // Queue URLs must name the host the queue connections reach.
  if (settings.endpoint.isSet())
    queueHost = settings.endpoint.host +
                (settings.endpoint.port > 0 ? ":" + std::to_string(settings.endpoint.port) : std::string());
  else
    queueHost = aws::sqs::SQSConnection::kDefaultHost;
  databaseHost = useServiceHosts ? kServiceDatabaseHost : aws::sdb::SDBConnection::kDefaultHost;
  storageHost = useServiceHosts ? kServiceDataHost : aws::s3::S3Connection::kDefaultHost;

  if (!accessKeyId.empty() && !secretAccessKey.empty()) {
    aws::AWSConnectionFactory::getInstance();
    storagePool = std::make_unique<CkvStoragePool>(10, accessKeyId, secretAccessKey, storageHost, settings);
    queuePool = std::make_unique<CkvQueuePool>(1, accessKeyId, secretAccessKey, queueHost, settings);
    databasePool = std::make_unique<CkvDatabasePool>(1, accessKeyId, secretAccessKey, databaseHost, settings);
  }
  if (!bucketName.IsEmpty()) bucket = narrow(bucketName);
  if (!domain.IsEmpty()) defaultDomain = narrow(domain);
  if (!queueName.IsEmpty()) {
    queueUrl = MakeQueueUrl(queueName);
    OpenQueue(queueUrl, queueName);
  }
}

int CkvCloudConnection::DetectProxy(int mode, const CdnString& server, const CdnString& login,
                                    const CdnString& password) {
  std::string bypassList;
  std::string proxyText = narrow(server);
  std::string proxy;
  bool socks4 = false, socks5 = false;
  switch (mode) {
    case 1:
    case 2: {
      std::string proxyList;
      CkvProxyConfig config;
      if (systemProxy_->ReadUserConfig(config)) {
        if (!config.autoConfigUrl.empty()) proxyText = config.autoConfigUrl;
        if (!config.proxyList.empty()) proxyList = config.proxyList;
        if (!config.bypassList.empty()) bypassList = config.bypassList;
      }
      systemProxy_->DiscoverProxyForUrl("http://" + storageHost, proxyText, proxyList, bypassList);
      proxy = ProxyFromProxyList(proxyList);
      break;
    }
    case 3: proxy = proxyText; break;
    case 4:
      proxy = proxyText;
      socks4 = true;
      break;
    case 5:
      proxy = proxyText;
      socks5 = true;
      break;
    default: return 0;
  }
  const std::string user = narrow(login);
  const std::string secret = narrow(password);
  auto apply = [&](auto* pool) {
    if (pool && bypassList.find(pool->GetHost()) == std::string::npos)
      pool->SetProxy(proxy, user, secret, socks4, socks5);
  };
  apply(storagePool.get());
  apply(queuePool.get());
  apply(databasePool.get());
  return 0;
}

std::string CkvCloudConnection::MakeQueueUrl(const CdnString& queueName) const {
  return "http://" + queueHost + "/" + narrow(queueName);
}

bool CkvCloudConnection::SendMessage(const std::string& message, const CdnString& queueName) {
  const std::string target = queueName.IsEmpty() ? queueUrl : MakeQueueUrl(queueName);
  if (target.find(MakeQueueUrl(CdnString("none"))) != std::string::npos) return true;
  if (!queuePool) {
    reportNoCredentials("SendMessage");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = queuePool->TakeConnection();
      connection->sendMessage(target, message, false);
      queuePool->ReturnConnection(std::move(connection));
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

bool CkvCloudConnection::OpenQueue(const std::string& url, const CdnString& queueName) {
  if (!queuePool) {
    reportNoCredentials("OpenQueue");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = queuePool->TakeConnection();
      auto listing = connection->listQueues(narrow(queueName));
      listing->open();
      bool listed = false;
      std::string listedUrl;
      while (!listed && listing->next(listedUrl)) {
        std::cout << "   Queue Name: " << listedUrl << '\n';
        listed = listedUrl == url;
      }
      listing.reset();
      queuePool->ReturnConnection(std::move(connection));
      if (!listed) CreateQueue(queueName);
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

bool CkvCloudConnection::CreateQueue(const CdnString& name) {
  if (!queuePool) {
    reportNoCredentials("CreateQueue");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = queuePool->TakeConnection();
      connection->createQueue(narrow(name), -1);
      queuePool->ReturnConnection(std::move(connection));
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

std::int64_t CkvCloudConnection::GetRemoteFileSize(const std::string& key) {
  if (!storagePool) {
    reportNoCredentials("GetRemoteFileSize");
    return -1;
  }
  return Renewing([&]() -> std::int64_t {
    try {
      auto connection = storagePool->TakeConnection();
      std::int64_t size = -1;
      {
        auto listing = connection->listBucket(bucket, key, std::string(), std::string(), -1);
        listing->open();
        aws::ObjectInfo object;
        while (listing->next(object)) {
          if (object.key == key) {
            size = object.size;
            break;
          }
        }
        listing->close();
      }
      storagePool->ReturnConnection(std::move(connection));
      return size;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return -1;
    }
  });
}

bool CkvCloudConnection::DeleteFile(const std::string& key) {
  if (key.empty()) return true;
  if (!storagePool) {
    reportNoCredentials("DeleteFile");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = storagePool->TakeConnection();
      connection->deleteObject(bucket, key);
      storagePool->ReturnConnection(std::move(connection));
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

bool CkvCloudConnection::ObjectExists(const std::string& key, bool) {
  if (!storagePool) {
    reportNoCredentials("ObjectExists");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = storagePool->TakeConnection();
      bool stored = true;
      try {
        connection->head(bucket, key);
      } catch (const aws::HeadException& e) {
        if (e.code != aws::NotFound) throw;
        stored = false;
      }
      storagePool->ReturnConnection(std::move(connection));
      return stored;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

CkvTransferResult CkvCloudConnection::DownloadFile(const std::string& key, const CdnString& localPath,
                                                   std::string* errorText, bool gzip) {
  if (!storagePool) {
    reportNoCredentials("DownloadFile");
    return kTransferFailed;
  }
  return Renewing([&] { return DownloadOnce(key, localPath, errorText, gzip); });
}

CkvTransferResult CkvCloudConnection::DownloadOnce(const std::string& key, const CdnString& localPath,
                                                   std::string* errorText, bool gzip) {
  const bool discard = localPath.IsEmpty();
  const fs::path finalPath = discard ? fs::path() : fs::path(CdnFsPath(localPath));
  DownloadTarget target(finalPath, gzip);
  bool cannotCreate = false;
  const aws::s3::S3Connection::BodySink sink = [&](const char* data, std::size_t size,
                                                   const aws::s3::GetResponse& reply) {
    if (discard) return true;
    if (!target.open()) {
      cannotCreate = true;
      return false;
    }
    if (!target.write(data, size)) return false;
    ReportDownloadProgress(target.written(), static_cast<std::uint32_t>(reply.contentLength));
    return true;
  };

  std::int64_t announced = -1;
  try {
    auto connection = storagePool->TakeConnection();
    {
      auto reply = connection->getInto(bucket, key, sink);
      announced = reply->getContentLength();
    }
    storagePool->ReturnConnection(std::move(connection));
  } catch (const aws::AWSException& e) {
    if (cannotCreate) return kTransferLocalFileError;
    if (target.writeFailed()) {
      CdnReport("cannot write %s\n", target.path().string().c_str());
      if (errorText) *errorText = "cannot write " + target.path().string();
      return kTransferFailed;
    }
    reportFailure(e, m_credentialsRefused, errorText);
    return std::string(e.what()) == "AUTH NEEDED" ? kTransferProxyAuthNeeded : kTransferFailed;
  }
  if (discard) return kTransferDone;

  // An empty object wrote nothing: its file is made now.
  if (!target.open()) return kTransferLocalFileError;
  auto fail = [&](const std::string& text) {
    CdnReport("%s\n", text.c_str());
    if (errorText) *errorText = text;
    return kTransferFailed;
  };
  if (!target.flush()) return fail("cannot write " + target.path().string());
  if (announced > 0 && target.written() != announced) return fail("incomplete download of " + key);

  if (!gzip) return target.commit() ? kTransferDone : kTransferLocalFileError;

  // The unpacked document replaces the local file only when it is whole.
  std::error_code ignored;
  fs::create_directories(folderOf(finalPath), ignored);
  if (!GzipDecompressFile(CdnFromFsPath(target.path().string()), localPath)) return fail("cannot decompress " + key);
  return kTransferDone;
}

CkvTransferResult CkvCloudConnection::UploadFile(const CdnString& localPath, const std::string& key,
                                                 std::string* errorText, CkvFileRecord* record, bool gzip, bool binary,
                                                 bool reducedRedundancy, int retries, bool verify, bool encrypt,
                                                 CkvStorageRefusal* refusal) {
  if (refusal) *refusal = CkvStorageRefusal();
  fs::path sourcePath = CdnFsPath(localPath);
  TemporaryFile compressed;
  if (gzip) {
    // A file that cannot be read must not go up as an empty archive.
    if (!CanOpenFile(localPath) || !compressed.create(fs::path()) ||
        !GzipCompressFile(localPath, CdnFromFsPath(compressed.path().string()))) {
      CdnReport("file not found or accessible: %s\n", narrow(localPath).c_str());
      return kTransferLocalFileError;
    }
    sourcePath = compressed.path();
    binary = true;
  }
  std::ifstream source(sourcePath, std::ios::binary);
  if (!source) {
    CdnReport("file not found or accessible: %s\n", narrow(localPath).c_str());
    return kTransferLocalFileError;
  }
  if (!storagePool) {
    reportNoCredentials("UploadFile");
    return kTransferFailed;
  }

  std::error_code sizeError;
  const auto measured = fs::file_size(sourcePath, sizeError);
  const std::int64_t size = sizeError ? 0 : static_cast<std::int64_t>(measured);
  const std::string objectKey = key.empty() ? narrow(localPath) : key;
  aws::S3Connection::Metadata headers;
  if (reducedRedundancy) headers["x-amz-storage-class"] = "REDUCED_REDUNDANCY";
  if (encrypt) headers["x-amz-server-side-encryption"] = "AES256";
  const std::string contentType = binary ? "application/octet-stream" : "text/plain";

  bool done = false;
  const auto attempt = [&]() -> CkvTransferResult {
    try {
      auto connection = storagePool->TakeConnection();
      for (int left = retries; left >= 0; --left) {
        connection->put(bucket, objectKey, source, contentType, headers.empty() ? nullptr : &headers, -1);
        if (!verify) {
          done = true;
          break;
        }
        // The object may take a moment to be listed: look twice, pausing after a miss.
        std::int64_t found = -1;
        bool paused = false;
        for (int check = 0; check < 2; ++check) {
          found = GetRemoteFileSize(objectKey);
          if (found > 0) break;
          pause_(kCheckPauseMs);
          paused = true;
        }
        if (found == size) {
          done = true;
          break;
        }
        if (!paused) pause_(kCheckPauseMs);
      }
      storagePool->ReturnConnection(std::move(connection));
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, errorText);
      if (const auto* store = dynamic_cast<const aws::S3Exception*>(&e); store && refusal)
        *refusal = CkvStorageRefusal{store->httpStatus, store->reason};
      return kTransferFailed;
    }
    return kTransferDone;
  };
  if (Renewing(attempt) != kTransferDone) return kTransferFailed;
  if (refusal) *refusal = CkvStorageRefusal();
  if (!done) return kTransferFailed;
  if (record) {
    record->filesize = static_cast<std::uint32_t>(size);
    record->key = key;
    PutFileRecord(*record);
  }
  return kTransferDone;
}

bool CkvCloudConnection::PutFileRecord(const CkvFileRecord&) { return true; }

bool CkvCloudConnection::Select(SelectResults& results, const std::string& expression,
                                const aws::sdb::AttributeNames& attributeNames, int maximum, const std::string& domain,
                                std::string* nextToken) {
  if (!databasePool) {
    reportNoCredentials("Select");
    return false;
  }
  const std::string& target = domain.empty() ? defaultDomain : domain;
  const std::int64_t startSize = static_cast<std::int64_t>(results.size());
  const std::string firstToken = nextToken ? *nextToken : std::string();
  return Renewing([&] {
    std::string token = firstToken;
    try {
      auto connection = databasePool->TakeConnection();
      for (;;) {
        std::int64_t pageSize = startSize + maximum - static_cast<std::int64_t>(results.size());
        if (pageSize > kMaxPageItems || pageSize < 0) pageSize = kMaxPageItems;
        auto page =
            connection->queryWithAttributes(target, expression, attributeNames, static_cast<int>(pageSize), token);
        page->open();
        aws::sdb::QueryItem item;
        while (page->next(item))
          for (const auto& attribute : item.attributes)
            results[item.name][attribute.name] = attribute.value;
        token = page->getNextToken();
        if (nextToken) *nextToken = token;
        if (token.empty() || static_cast<std::int64_t>(results.size()) - startSize == maximum) break;
      }
      databasePool->ReturnConnection(std::move(connection));
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

bool CkvCloudConnection::DeleteItem(const std::string& itemName, const aws::sdb::AttributeList* attributes,
                                    const std::string& domain) {
  if (!databasePool) {
    reportNoCredentials("DeleteItem");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = databasePool->TakeConnection();
      connection->deleteAttributes(domain.empty() ? defaultDomain : domain, itemName,
                                   attributes ? *attributes : aws::sdb::AttributeList());
      databasePool->ReturnConnection(std::move(connection));
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

bool CkvCloudConnection::PutItem(const std::string& itemName, const aws::sdb::AttributeList& attributes,
                                 const std::string& domain, bool) {
  if (!databasePool) {
    reportNoCredentials("PutItem");
    return false;
  }
  return Renewing([&] {
    try {
      auto connection = databasePool->TakeConnection();
      connection->putAttributes(domain.empty() ? defaultDomain : domain, itemName, attributes);
      databasePool->ReturnConnection(std::move(connection));
      return true;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, nullptr);
      return false;
    }
  });
}

void CkvCloudConnection::SetRenewal(Renewal renewal, std::thread::id thread) {
  const std::lock_guard<std::mutex> hold(m_renewLock);
  m_renewal = std::move(renewal);
  m_renewalThread = thread;
}

template <class Attempt> auto CkvCloudConnection::Renewing(const Attempt& attempt) -> decltype(attempt()) {
  const std::uint64_t generation = m_generation;
  t_refusedHere = false;
  auto result = attempt();
  if (!t_refusedHere) return result;
  t_refusedHere = false;
  // Made once more with the new credentials; refused again, it fails.
  if (!RenewAfterRefusal(generation)) {
    t_refusedHere = true;
    return result;
  }
  return attempt();
}

bool CkvCloudConnection::RenewAfterRefusal(std::uint64_t generation) {
  std::unique_lock<std::mutex> hold(m_renewLock);
  const bool here = std::this_thread::get_id() == m_renewalThread;
  // Another thread's request was refused too and is renewing: its answer
  // serves this one as well.
  if (m_renewing && !here) m_renewEnded.wait(hold, [this] { return !m_renewing; });
  if (m_generation != generation) return true;
  // Asked once for the refused credentials, only on the renewal's thread,
  // never from within the renewal itself.
  if (!m_renewal || m_renewing || !here || m_askedGeneration == generation) return false;
  m_askedGeneration = generation;
  m_renewing = true;
  const Renewal renewal = m_renewal;
  hold.unlock();
  std::string keyId, secret;
  const bool given = renewal(keyId, secret);
  hold.lock();
  m_renewing = false;
  const bool renewed = given && !keyId.empty() && !secret.empty() && (keyId != m_keyId || secret != m_secret);
  if (renewed) {
    storagePool->SetCredentials(keyId, secret);
    queuePool->SetCredentials(keyId, secret);
    databasePool->SetCredentials(keyId, secret);
    m_keyId = keyId;
    m_secret = secret;
    ++m_generation;
    m_credentialsRefused = false;
  }
  m_renewEnded.notify_all();
  return renewed;
}

namespace {
std::mutex& AttributeWriteWatchLock() {
  static std::mutex lock;
  return lock;
}
CkvCloudConnection::AttributeWriteWatch& AttributeWriteWatchSlot() {
  static CkvCloudConnection::AttributeWriteWatch watch;
  return watch;
}
}  // namespace

void CkvCloudConnection::SetAttributeWriteWatch(AttributeWriteWatch watch) {
  std::lock_guard<std::mutex> hold(AttributeWriteWatchLock());
  AttributeWriteWatchSlot() = std::move(watch);
}

bool CkvCloudConnection::PutItemAttributes(const std::string& itemName, const std::string& attributeName,
                                           const std::string& value, bool, const std::string& domain) {
  std::lock_guard<std::mutex> hold(AttributeWriteWatchLock());
  if (const AttributeWriteWatch& watch = AttributeWriteWatchSlot()) watch(domain, itemName, attributeName, value);
  return true;
}

bool CkvCloudConnection::Query(SelectResults& results, const std::string& expression, bool, const std::string& domain,
                               int maximum) {
  return Select(results, expression, {}, maximum, domain);
}

bool CkvCloudConnection::GetItemAttribute(const std::string&, const std::string&, std::string& value,
                                          const std::string&) {
  value.clear();
  return true;
}

bool CkvCloudConnection::GetItemAttributes(const std::string&, const std::string&, std::map<std::string, std::string>&,
                                           const std::string&) {
  return true;
}

int CkvCloudConnection::TestAccess(std::string& errorText) {
  if (!storagePool) {
    reportNoCredentials("TestAccess");
    errorText = "no storage credentials";
    return 1;
  }
  // One listing of at most one key of the bucket: the store answers it only
  // to signed requests it accepts, through the proxy in use.
  return Renewing([&]() -> int {
    try {
      auto connection = storagePool->TakeConnection();
      {
        auto listing = connection->listBucket(bucket, std::string(), std::string(), std::string(), 1);
        listing->open();
        aws::ObjectInfo object;
        listing->next(object);
        listing->close();
      }
      storagePool->ReturnConnection(std::move(connection));
      return 0;
    } catch (const aws::AWSException& e) {
      reportFailure(e, m_credentialsRefused, &errorText);
      return std::string(e.what()) == "AUTH NEEDED" ? 2 : 1;
    }
  });
}

}  // namespace cloud

}  // namespace storage
}  // namespace zp
