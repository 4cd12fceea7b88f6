// The object store of the stand-in: path-style buckets and objects.

#include "cloud/standin/StandInState.h"
#include "cloud/standin/StandInText.h"

#include <charconv>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

void addCommonHeaders(HttpResponse& response, const std::string& requestId) {
  response.headers.emplace_back("x-amz-request-id", requestId);
  response.headers.emplace_back("x-amz-id-2", "standin-" + requestId);
  response.headers.emplace_back("Date", httpDate(std::time(nullptr)));
}

void addObjectHeaders(HttpResponse& response, const StoredObject& object) {
  response.headers.emplace_back("ETag", "\"" + object.etag + "\"");
  response.headers.emplace_back("Last-Modified", httpDate(object.lastModified));
  response.headers.emplace_back("Content-Type", object.contentType);
  for (const auto& [name, value] : object.metaData)
    response.headers.emplace_back("x-amz-meta-" + name, value);
  if (object.storageClass != "STANDARD") response.headers.emplace_back("x-amz-storage-class", object.storageClass);
  if (!object.serverSideEncryption.empty())
    response.headers.emplace_back("x-amz-server-side-encryption", object.serverSideEncryption);
}

}  // namespace

void CloudStandIn::createBucket(const std::string& bucket) {
  std::lock_guard<std::mutex> lock(mutex_);
  buckets_[bucket].created = now();
  storeBucket(bucket);
}

void CloudStandIn::putObject(const std::string& bucket, const std::string& key, const StoredObject& object) {
  std::lock_guard<std::mutex> lock(mutex_);
  StoredObject stored = object;
  stored.keptBytes = -1;
  if (stored.etag.empty()) stored.etag = md5Hex(stored.data);
  if (!stored.lastModified) stored.lastModified = now();
  buckets_[bucket].objects[key] = std::move(stored);
  storeBucket(bucket);
  storeObject(bucket, key);
}

void CloudStandIn::putObject(const std::string& bucket, const std::string& key, const std::string& data) {
  StoredObject object;
  object.data = data;
  putObject(bucket, key, object);
}

bool CloudStandIn::getObject(const std::string& bucket, const std::string& key, StoredObject& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return false;
  const auto o = b->second.objects.find(key);
  if (o == b->second.objects.end()) return false;
  std::string bytes;
  if (!objectData(bucket, key, o->second, bytes)) return false;
  out = o->second;
  out.data = std::move(bytes);
  out.keptBytes = -1;
  return true;
}

std::vector<std::string> CloudStandIn::objectKeys(const std::string& bucket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> keys;
  const auto b = buckets_.find(bucket);
  if (b != buckets_.end())
    for (const auto& entry : b->second.objects)
      keys.push_back(entry.first);
  return keys;
}

bool CloudStandIn::getObject(const StorageScope& scope, const std::string& bucket, const std::string& key,
                             StoredObject& out) const {
  std::string stored;
  return scope.storedKey(key, stored) && getObject(bucket, stored, out);
}

void CloudStandIn::putObject(const StorageScope& scope, const std::string& bucket, const std::string& key,
                             const std::string& data) {
  if (std::string stored; scope.storedKey(key, stored)) putObject(bucket, stored, data);
}

std::vector<std::string> CloudStandIn::objectKeys(const StorageScope& scope, const std::string& bucket) const {
  std::vector<std::string> keys;
  for (const std::string& stored : objectKeys(bucket))
    if (std::string named; scope.namedKey(stored, named)) keys.push_back(std::move(named));
  return keys;
}

void CloudStandIn::setBucketLogging(const std::string& bucket, const std::string& targetBucket,
                                    const std::string& targetPrefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  buckets_[bucket].loggingTargetBucket = targetBucket;
  buckets_[bucket].loggingTargetPrefix = targetPrefix;
}

HttpResponse CloudStandIn::handleObjectStore(const HttpRequest& request, LoggedRequest&, const StorageScope& scope) {
  const std::string requestId = nextRequestId();
  const auto query = parseQuery(request.rawQuery);
  auto fail = [&](int status, const std::string& code, const std::string& message) {
    HttpResponse response = makeErrorReply("s3", status, code, message, requestId);
    response.headOnly = request.method == "HEAD";
    return response;
  };

  // "/bucket/key": the key is everything after the second slash, decoded.
  const std::string path = pathStylePath(request);
  const auto slash = path.find('/', 1);
  const std::string bucketName =
      percentDecode(path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1));
  const std::string namedKey = slash == std::string::npos ? std::string() : percentDecode(path.substr(slash + 1));
  // The scope maps every name here: below, key is the stored key. A member
  // reaches its own keys only, and nothing of the buckets themselves but the
  // listing of its keys.
  auto refuse = [&] { return fail(403, "AccessDenied", "Access Denied"); };
  std::string key;
  if (!namedKey.empty() && !scope.storedKey(namedKey, key)) return refuse();
  if (scope.isMember() && key.empty() && (request.method != "GET" || bucketName.empty() || query.count("logging")))
    return refuse();

  HttpResponse response;
  addCommonHeaders(response, requestId);

  if (bucketName.empty()) {
    if (request.method != "GET")
      return fail(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListAllMyBucketsResult "
        "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Owner><ID>standin-owner</ID>"
        "<DisplayName>Stand-in Owner</DisplayName></Owner><Buckets>";
    for (const auto& [name, bucket] : buckets_)
      xml += "<Bucket><Name>" + xmlEscape(name) + "</Name><CreationDate>" + isoTime(bucket.created) +
             "</CreationDate></Bucket>";
    xml += "</Buckets></ListAllMyBucketsResult>";
    response.body = std::move(xml);
    response.headers.emplace_back("Content-Type", "application/xml");
    return response;
  }

  auto bucket = buckets_.find(bucketName);
  if (key.empty()) {
    if (request.method == "PUT") {
      if (bucket != buckets_.end())
        return fail(409, "BucketAlreadyExists", "The requested bucket name is not available.");
      buckets_[bucketName].created = now();
      storeBucket(bucketName);
      response.headers.emplace_back("Location", "/" + bucketName);
      return response;
    }
    if (bucket == buckets_.end()) return fail(404, "NoSuchBucket", "The specified bucket does not exist");
    if (request.method == "DELETE") {
      if (!bucket->second.objects.empty())
        return fail(409, "BucketNotEmpty", "The bucket you tried to delete is not empty");
      buckets_.erase(bucket);
      dropBucket(bucketName);
      response.status = 204;
      return response;
    }
    if (request.method != "GET")
      return fail(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
    if (query.count("logging")) {
      std::string xml =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BucketLoggingStatus "
          "xmlns=\"http://doc.s3.amazonaws.com/2006-03-01\">";
      if (!bucket->second.loggingTargetBucket.empty())
        xml += "<LoggingEnabled><TargetBucket>" + xmlEscape(bucket->second.loggingTargetBucket) +
               "</TargetBucket><TargetPrefix>" + xmlEscape(bucket->second.loggingTargetPrefix) +
               "</TargetPrefix></LoggingEnabled>";
      xml += "</BucketLoggingStatus>";
      response.body = std::move(xml);
      return response;
    }
    // Listing: keys after the marker that start with the prefix; keys with the
    // delimiter after the prefix roll up into common prefixes.
    auto param = [&](const char* name) { return query.count(name) ? query.at(name) : std::string(); };
    const std::string namedPrefix = param("prefix"), namedMarker = param("marker"), delimiter = param("delimiter");
    std::string prefix, marker;
    if (!scope.storedKey(namedPrefix, prefix) || (!namedMarker.empty() && !scope.storedKey(namedMarker, marker)))
      return refuse();
    int maxKeys = listLimit_;
    if (query.count("max-keys")) {
      const std::string text = query.at("max-keys");
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), maxKeys);
      if (ec != std::errc() || end != text.data() + text.size() || maxKeys < 0)
        return fail(400, "InvalidArgument", "Provided max-keys not an integer or within integer range");
      maxKeys = std::min(maxKeys, listLimit_);
    }
    std::string contents, prefixes;
    std::string lastCommon;
    int count = 0;
    bool truncated = false;
    for (auto it = bucket->second.objects.upper_bound(marker); it != bucket->second.objects.end(); ++it) {
      std::string name;
      if (it->first.compare(0, prefix.size(), prefix) != 0 || !scope.namedKey(it->first, name)) continue;
      std::string common;
      if (!delimiter.empty()) {
        const auto at = name.find(delimiter, namedPrefix.size());
        if (at != std::string::npos) common = name.substr(0, at + delimiter.size());
      }
      if (!common.empty() && common == lastCommon) continue;
      if (count == maxKeys) {
        truncated = true;
        break;
      }
      ++count;
      if (!common.empty()) {
        lastCommon = common;
        prefixes += "<CommonPrefixes><Prefix>" + xmlEscape(common) + "</Prefix></CommonPrefixes>";
      } else {
        const StoredObject& object = it->second;
        contents += "<Contents><Key>" + xmlEscape(name) + "</Key><LastModified>" + isoTime(object.lastModified) +
                    "</LastModified><ETag>&quot;" + object.etag + "&quot;</ETag><Size>" +
                    std::to_string(object.size()) + "</Size><StorageClass>" + object.storageClass +
                    "</StorageClass></Contents>";
      }
    }
    response.body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
        "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>" +
        xmlEscape(bucketName) + "</Name><Prefix>" + xmlEscape(namedPrefix) + "</Prefix><Marker>" +
        xmlEscape(namedMarker) + "</Marker><MaxKeys>" + std::to_string(maxKeys) + "</MaxKeys>" +
        (delimiter.empty() ? "" : "<Delimiter>" + xmlEscape(delimiter) + "</Delimiter>") + "<IsTruncated>" +
        (truncated ? "true" : "false") + "</IsTruncated>" + contents + prefixes + "</ListBucketResult>";
    response.headers.emplace_back("Content-Type", "application/xml");
    return response;
  }

  if (bucket == buckets_.end()) return fail(404, "NoSuchBucket", "The specified bucket does not exist");
  auto& objects = bucket->second.objects;
  if (request.method == "PUT") {
    if (!request.hasHeader("Content-Length"))
      return fail(411, "MissingContentLength", "You must provide the Content-Length HTTP header.");
    StoredObject object;
    object.data = request.body;
    object.contentType = request.header("Content-Type");
    object.etag = md5Hex(object.data);
    object.lastModified = now();
    for (const auto& [name, value] : request.headers) {
      const std::string lowered = lower(name);
      if (lowered.rfind("x-amz-meta-", 0) == 0) object.metaData.emplace(lowered.substr(11), value);
    }
    if (request.hasHeader("x-amz-storage-class")) {
      object.storageClass = request.header("x-amz-storage-class");
      if (object.storageClass != "STANDARD" && object.storageClass != "REDUCED_REDUNDANCY")
        return fail(400, "InvalidStorageClass", "The storage class you specified is not valid");
    }
    if (request.hasHeader("x-amz-server-side-encryption")) {
      object.serverSideEncryption = request.header("x-amz-server-side-encryption");
      if (object.serverSideEncryption != "AES256")
        return fail(400, "InvalidArgument", "The encryption method specified is not supported");
      response.headers.emplace_back("x-amz-server-side-encryption", "AES256");
    }
    response.headers.emplace_back("ETag", "\"" + object.etag + "\"");
    objects[key] = std::move(object);
    storeObject(bucketName, key);
    return response;
  }
  if (request.method == "DELETE") {
    objects.erase(key);
    dropObject(bucketName, key);
    response.status = 204;
    return response;
  }
  if (request.method != "GET" && request.method != "HEAD")
    return fail(405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
  const auto object = objects.find(key);
  if (object == objects.end()) return fail(404, "NoSuchKey", "The specified key does not exist.");
  const std::string ifNoneMatch = request.header("If-None-Match");
  if (!ifNoneMatch.empty() &&
      (ifNoneMatch == object->second.etag || ifNoneMatch == "\"" + object->second.etag + "\"")) {
    response.status = 304;
    response.headers.emplace_back("ETag", "\"" + object->second.etag + "\"");
    return response;
  }
  addObjectHeaders(response, object->second);
  if (request.method == "HEAD") {
    // The announced length is the object's size, also when it is only declared.
    response.headOnly = true;
    response.headers.emplace_back("Content-Length", std::to_string(object->second.size()));
    return response;
  }
  if (!objectData(bucketName, key, object->second, response.body))
    return fail(500, "InternalError", "We encountered an internal error. Please try again.");
  return response;
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
