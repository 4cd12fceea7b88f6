#include "cloud/aws/S3Connection.h"

#include "cloud/aws/AWSText.h"
#include "cloud/aws/CallingFormat.h"
#include "cloud/aws/CurlStreamBuffer.h"
#include "cloud/aws/S3ReplyHandlers.h"
#include "framework/CdnReport.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace zp {
inline namespace storage {

namespace aws::s3 {

namespace {
std::size_t readNothing(char*, std::size_t, std::size_t, void*) { return 0; }

// Each entry as "x-amz-meta-" + name.
HeaderMap metadataHeaders(const S3Connection::Metadata* metadata) {
  HeaderMap headers;
  if (metadata)
    for (const auto& [name, value] : *metadata)
      headers.addHeader("x-amz-meta-" + name, value);
  return headers;
}

// Where the body of a get with a sink goes.
struct SinkTarget {
  S3ParseContext* context;
  GetResponse* reply;
  const S3Connection::BodySink* sink;
};
}  // namespace

S3Connection::S3Connection(const std::string& accessKeyId_, const std::string& secretAccessKey_,
                           const std::string& host_, const ProxySettings& proxy, const ConnectionSettings& settings)
    : AWSConnection(accessKeyId_, secretAccessKey_, host_.empty() ? kDefaultHost : host_, -1, true, proxy, settings),
      settings_(settings) {
  if (curlHandle) {
    curl_easy_setopt(curlHandle, CURLOPT_HEADERFUNCTION, &S3Connection::onHeaderLine);
    curl_easy_setopt(curlHandle, CURLOPT_ERRORBUFFER, errorBuffer.get());
    curl_easy_setopt(curlHandle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  }
}

void S3Connection::setupMethod(RequestType type) {
  CURL* h = curlHandle;
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &readNothing);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &S3Connection::onBodyData);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 0L);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  switch (type) {
    case RequestType::CreateBucket:
    case RequestType::Put:
      if (type == RequestType::Put) curl_easy_setopt(h, CURLOPT_READFUNCTION, &S3Connection::readPutSource);
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(h, CURLOPT_HTTPGET, 0L);
      curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
      break;
    case RequestType::ListAllBuckets:
    case RequestType::ListBucket:
    case RequestType::Get:
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      break;
    case RequestType::DeleteBucket:
    case RequestType::DeleteObject:
      curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    case RequestType::Head:
      // NOBODY makes libcurl expect no body after the announced length.
      curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      break;
    case RequestType::BucketLoggingStatus:
      curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
      break;
  }
}

void S3Connection::makeRequest(const std::string& bucket, RequestType type, S3ParseContext& context,
                               const std::map<std::string, std::string>* query, HeaderMap* callerHeaders,
                               const std::string& escapedKey, PutSource* putSource, const BodySink* sink) {
  if (!curlHandle) throw AWSConnectionException("no transport handle");
  const CallingFormat& format = bucket == host ? CallingFormat::getHostInstance() : CallingFormat::getRegularInstance();
  const std::string url = format.getUrl(isSecure, host, port, bucket, escapedKey, query);
  curl_easy_setopt(curlHandle, CURLOPT_URL, url.c_str());
  setupMethod(type);
  curl_easy_setopt(curlHandle, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(curlHandle, CURLOPT_HEADERDATA, &context);

  HeaderMap ownHeaders;
  HeaderMap& headers = callerHeaders ? *callerHeaders : ownHeaders;
  headers.addDateHeader();
  if (putSource) {
    curl_easy_setopt(curlHandle, CURLOPT_READDATA, putSource);
    headers.addHeader("Content-Type", putSource->contentType);
    curl_easy_setopt(curlHandle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(putSource->size));
    headers.addHeader("Transfer-Encoding", "");
    headers.addHeader("Expect", "");
  } else {
    curl_easy_setopt(curlHandle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(curlHandle, CURLOPT_INFILESIZE, 0L);
  }

  const std::string stringToSign =
      buildStringToSign(type, bucket, escapedKey, headers, false, false, type == RequestType::BucketLoggingStatus);
  headers.addHeader("Authorization", "AWS " + accessKeyId + ":" + signHmacSha1(secretAccessKey, stringToSign));
  curl_slist* headerLines = headers.toCurlHeaderList(nullptr);
  curl_easy_setopt(curlHandle, CURLOPT_HTTPHEADER, headerLines);
  if (countRequest()) curl_easy_setopt(curlHandle, CURLOPT_FRESH_CONNECT, 1L);

  errorBuffer[0] = '\0';
  CURLcode code;
  auto* getReply = dynamic_cast<GetResponse*>(context.reply);
  if (getReply && sink) {
    SinkTarget target{&context, getReply, sink};
    curl_easy_setopt(curlHandle, CURLOPT_WRITEFUNCTION, &S3Connection::onSinkData);
    curl_easy_setopt(curlHandle, CURLOPT_WRITEDATA, &target);
    getReply->inputStream = std::make_unique<std::istream>(nullptr);
    code = curl_easy_perform(curlHandle);
    if (!getReply->isSuccessful) context.parse(nullptr, 0, true);
  } else if (getReply) {
    getReply->streamBuffer = std::make_unique<CurlStreamBuffer>(curlHandle);
    getReply->inputStream = std::make_unique<std::istream>(getReply->streamBuffer.get());
    code = getReply->streamBuffer->performTransfer();
    if (!getReply->isSuccessful) {
      char block[1024];
      std::istream& in = *getReply->inputStream;
      while (in.read(block, sizeof block) || in.gcount() > 0)
        context.parse(block, static_cast<int>(in.gcount()), false);
      context.parse(nullptr, 0, true);
    }
  } else {
    code = curl_easy_perform(curlHandle);
    if (!context.reply->isSuccessful) context.parse(nullptr, 0, true);
  }
  curl_easy_setopt(curlHandle, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headerLines);

  // A head answer announces a length but carries no body: a short body is expected there only.
  if (code == CURLE_OK || (code == CURLE_PARTIAL_FILE && type == RequestType::Head)) return;
  // A refusal answered before the body was sent whole: the connection may
  // break under the rest of the body, yet the service's answer came.
  if (type == RequestType::Put && !context.reply->isSuccessful && context.reply->error.httpStatus >= 400 &&
      (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR)) {
    CdnReport("[S3Connection::makeRequest] refused with %d before the body was sent\n",
              context.reply->error.httpStatus);
    return;
  }
  CdnReport("[S3Connection::makeRequest] Response CURLCode is: %d\n", static_cast<int>(code));
  throw AWSConnectionException(errorBuffer[0] ? std::string(errorBuffer.get()) : curl_easy_strerror(code));
}

void S3Connection::makeBucketRequest(const std::string& bucket, RequestType type, S3ParseContext& context,
                                     const std::map<std::string, std::string>* query, HeaderMap* headers) {
  makeRequest(bucket, type, context, query, headers, std::string(), nullptr);
}

std::size_t S3Connection::onHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
  const std::size_t length = size * count;
  readHeaderLine(*static_cast<S3ParseContext*>(context)->reply, std::string_view(data, length));
  return length;
}

std::size_t S3Connection::onBodyData(char* data, std::size_t size, std::size_t count, void* context) {
  const std::size_t length = size * count;
  static_cast<S3ParseContext*>(context)->parse(data, static_cast<int>(length), false);
  return length;
}

std::size_t S3Connection::readPutSource(char* buffer, std::size_t size, std::size_t count, void* sourcePointer) {
  auto* source = static_cast<PutSource*>(sourcePointer);
  const std::size_t wanted = size * count;
  if (source->stream) {
    source->stream->read(buffer, static_cast<std::streamsize>(wanted));
    const auto got = source->stream->gcount();
    if (got == 0 && source->stream->bad()) return CURL_READFUNC_ABORT;
    return static_cast<std::size_t>(got);
  }
  if (source->data) {
    const std::int64_t left = std::max<std::int64_t>(0, source->size - source->position);
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(wanted)));
    std::memcpy(buffer, source->data + source->position, n);
    source->position += static_cast<std::int64_t>(n);
    return n;
  }
  return 0;
}

std::size_t S3Connection::onSinkData(char* data, std::size_t size, std::size_t count, void* targetPointer) {
  const std::size_t length = size * count;
  auto* target = static_cast<SinkTarget*>(targetPointer);
  // The status line came first: an error reply's body is its error document.
  if (!target->reply->isSuccessful) {
    target->context->parse(data, static_cast<int>(length), false);
    return length;
  }
  return (*target->sink)(data, length, *target->reply) ? length : 0;
}

template <class Exception, class Record> std::unique_ptr<Record> S3Connection::finish(std::unique_ptr<Record> reply) {
  if (!reply->isSuccessful) throw Exception(reply->error);
  return reply;
}

std::unique_ptr<CreateBucketResponse> S3Connection::createBucket(const std::string& bucket) {
  auto reply = std::make_unique<CreateBucketResponse>(bucket);
  S3ParseContext context(reply.get(), kErrorDocument);
  makeBucketRequest(bucket, RequestType::CreateBucket, context, nullptr, nullptr);
  return finish<CreateBucketException>(std::move(reply));
}

std::unique_ptr<ListAllBucketsResponse> S3Connection::listAllBuckets() {
  auto reply = std::make_unique<ListAllBucketsResponse>();
  S3ParseContext context(reply.get(), kBucketList);
  makeBucketRequest(std::string(), RequestType::ListAllBuckets, context, nullptr, nullptr);
  return finish<ListAllBucketsException>(std::move(reply));
}

std::unique_ptr<DeleteBucketResponse> S3Connection::deleteBucket(const std::string& bucket, const HeaderMap* headers) {
  auto reply = std::make_unique<DeleteBucketResponse>(bucket);
  S3ParseContext context(reply.get(), kErrorDocument);
  HeaderMap copy = headers ? *headers : HeaderMap();
  makeBucketRequest(bucket, RequestType::DeleteBucket, context, nullptr, &copy);
  return finish<DeleteBucketException>(std::move(reply));
}

std::unique_ptr<ListBucketResponse> S3Connection::listBucket(const std::string& bucket, const std::string& prefix,
                                                             const std::string& marker, std::int32_t maxKeys) {
  return listBucket(bucket, prefix, marker, std::string(), maxKeys);
}

std::unique_ptr<ListBucketResponse> S3Connection::listBucket(const std::string& bucket, const std::string& prefix,
                                                             const std::string& marker, const std::string& delimiter,
                                                             std::int32_t maxKeys) {
  auto reply = std::make_unique<ListBucketResponse>(bucket, prefix, marker, maxKeys);
  S3ParseContext context(reply.get(), kObjectList);
  std::map<std::string, std::string> query;
  if (!prefix.empty()) query["prefix"] = curlEscape(prefix);
  if (!marker.empty()) query["marker"] = curlEscape(marker);
  if (!delimiter.empty()) query["delimiter"] = curlEscape(delimiter);
  if (maxKeys != -1) query["max-keys"] = std::to_string(maxKeys);
  makeBucketRequest(bucket, RequestType::ListBucket, context, &query, nullptr);
  return finish<ListBucketException>(std::move(reply));
}

std::unique_ptr<PutResponse> S3Connection::putSource(const std::string& bucket, const std::string& key,
                                                     PutSource& source, HeaderMap& headers) {
  auto reply = std::make_unique<PutResponse>(bucket);
  S3ParseContext context(reply.get(), kErrorDocument);
  makeRequest(bucket, RequestType::Put, context, nullptr, &headers, curlEscape(key), &source);
  return finish<PutException>(std::move(reply));
}

std::unique_ptr<PutResponse> S3Connection::put(const std::string& bucket, const std::string& key, const char* data,
                                               const std::string& contentType, const Metadata* metadata,
                                               std::int64_t size) {
  PutSource source;
  source.contentType = contentType;
  source.data = data;
  source.size = size < 0 ? 0 : size;
  HeaderMap headers = metadataHeaders(metadata);
  return putSource(bucket, key, source, headers);
}

std::unique_ptr<PutResponse> S3Connection::put(const std::string& bucket, const std::string& key, std::istream& stream,
                                               const std::string& contentType, const Metadata* extraHeaders,
                                               std::int64_t size) {
  PutSource source;
  source.contentType = contentType;
  source.stream = &stream;
  source.size = size;
  if (size == -1) {
    stream.clear();
    stream.seekg(0, std::ios::beg);
    const std::streamoff begin = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    source.size = (begin < 0 || end < begin) ? 0 : static_cast<std::int64_t>(end - begin);
  }
  HeaderMap headers;
  if (extraHeaders)
    for (const auto& [name, value] : *extraHeaders)
      headers.addHeader(name.find("x-amz") != std::string::npos ? name : "x-amz-meta-" + name, value);
  return putSource(bucket, key, source, headers);
}

std::unique_ptr<GetResponse> S3Connection::getWith(const std::string& bucket, const std::string& key,
                                                   HeaderMap& headers, const BodySink* sink) {
  auto reply = std::make_unique<GetResponse>(bucket, key);
  S3ParseContext context(reply.get(), kErrorDocument);
  makeRequest(bucket, RequestType::Get, context, nullptr, &headers, curlEscape(key), nullptr, sink);
  return finish<GetException>(std::move(reply));
}

std::unique_ptr<GetResponse> S3Connection::get(const std::string& bucket, const std::string& key,
                                               const Metadata* metadata) {
  HeaderMap headers = metadataHeaders(metadata);
  return getWith(bucket, key, headers);
}

std::unique_ptr<GetResponse> S3Connection::getInto(const std::string& bucket, const std::string& key,
                                                   const BodySink& sink, const Metadata* metadata) {
  HeaderMap headers = metadataHeaders(metadata);
  return getWith(bucket, key, headers, &sink);
}

std::unique_ptr<GetResponse> S3Connection::get(const std::string& bucket, const std::string& key,
                                               const std::string& etag) {
  HeaderMap headers;
  headers.addHeader("If-None-Match", etag);
  return getWith(bucket, key, headers);
}

std::unique_ptr<HeadResponse> S3Connection::head(const std::string& bucket, const std::string& key) {
  auto reply = std::make_unique<HeadResponse>(bucket);
  S3ParseContext context(reply.get(), kErrorDocument);
  makeRequest(bucket, RequestType::Head, context, nullptr, nullptr, curlEscape(key), nullptr);
  return finish<HeadException>(std::move(reply));
}

std::unique_ptr<DeleteResponse> S3Connection::deleteObject(const std::string& bucket, const std::string& key) {
  auto reply = std::make_unique<DeleteResponse>(bucket, key);
  S3ParseContext context(reply.get(), kErrorDocument);
  makeRequest(bucket, RequestType::DeleteObject, context, nullptr, nullptr, curlEscape(key), nullptr);
  return finish<DeleteException>(std::move(reply));
}

std::unique_ptr<DeleteAllResponse> S3Connection::deleteAll(const std::string& bucket, const std::string& prefix) {
  auto reply = std::make_unique<DeleteAllResponse>(bucket, prefix);
  std::string marker;
  try {
    for (;;) {
      auto listing = listBucket(bucket, prefix, marker, -1);
      listing->open();
      ObjectInfo object;
      while (listing->next(object)) {
        deleteObject(bucket, object.key);
        marker = object.key;
      }
      if (!listing->isTruncated) break;
    }
  } catch (const ListBucketException& e) {
    throw DeleteAllException(e.code, e.message, e.requestId, e.hostId);
  } catch (const DeleteException& e) {
    throw DeleteAllException(e.code, e.message, e.requestId, e.hostId);
  }
  return reply;
}

std::unique_ptr<BucketLoggingStatusResponse> S3Connection::bucketLoggingStatus(const std::string& bucket) {
  auto reply = std::make_unique<BucketLoggingStatusResponse>(bucket);
  S3ParseContext context(reply.get(), kLoggingStatus);
  const std::map<std::string, std::string> query{{"logging", ""}};
  makeBucketRequest(bucket, RequestType::BucketLoggingStatus, context, &query, nullptr);
  return finish<BucketLoggingStatusException>(std::move(reply));
}

std::string S3Connection::getSignedUrl(const std::string& bucket, const std::string& key, std::int64_t expires) const {
  const std::string expiresText = std::to_string(expires);
  HeaderMap headers;
  headers.addHeader("Expires", expiresText);
  const std::string stringToSign = buildStringToSign(RequestType::Get, bucket, key, headers, false, false, false);
  const std::string signature = percentEncode(signHmacSha1(secretAccessKey, stringToSign));
  // HTTPS: the URL is a bearer capability until it expires.
  std::string base;
  if (settings_.endpoint.isSet())
    base = CallingFormat::getRegularInstance().getUrl(isSecure, host, port, bucket, key, nullptr);
  else
    base = "https://" + bucket + "." + kDefaultHost + "/" + key;
  return base + "?AWSAccessKeyId=" + accessKeyId + "&Expires=" + expiresText + "&Signature=" + signature;
}

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
