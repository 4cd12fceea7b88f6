#include "cloud/aws/AWSQueryConnection.h"

#include "cloud/aws/AWSText.h"

namespace zp {
inline namespace storage {

namespace aws {

AWSQueryConnection::AWSQueryConnection(const std::string& accessKeyId_, const std::string& secretAccessKey_,
                                       const std::string& host_, std::string version_, int port_, bool secure,
                                       const ProxySettings& proxy, const ConnectionSettings& settings)
    : AWSConnection(accessKeyId_, secretAccessKey_, host_, port_, secure, proxy, settings),
      version(std::move(version_)) {
  headers = curl_slist_append(nullptr, "Content-Type: text/plain");
  if (curlHandle) {
    curl_easy_setopt(curlHandle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curlHandle, CURLOPT_WRITEFUNCTION, &AWSQueryConnection::onBody);
    curl_easy_setopt(curlHandle, CURLOPT_ERRORBUFFER, errorBuffer.get());
    curl_easy_setopt(curlHandle, CURLOPT_HTTPGET, 1L);
  }
}

AWSQueryConnection::~AWSQueryConnection() {
  if (curlHandle) {
    // The handle goes with the base; it must not keep pointing at freed lists.
    curl_easy_setopt(curlHandle, CURLOPT_HTTPHEADER, nullptr);
  }
  curl_slist_free_all(headers);
}

std::size_t AWSQueryConnection::onBody(char* data, std::size_t size, std::size_t count, void* handler) {
  const std::size_t length = size * count;
  static_cast<QueryCallBack*>(handler)->parse(data, static_cast<int>(length), false);
  return length;
}

std::string AWSQueryConnection::serviceUrl() const {
  std::string url = (isSecure ? "https://" : "http://") + host;
  if (port > 0) url.append(":").append(std::to_string(port));
  return url;
}

void AWSQueryConnection::sendQuery(const std::string& action, QueryParameters& params, QueryCallBack& handler) {
  sendQueryTo(serviceUrl(), action, params, handler);
}

void AWSQueryConnection::sendQueryOnPath(const std::string& path, const std::string& action, QueryParameters& params,
                                         QueryCallBack& handler) {
  sendQueryTo(serviceUrl() + "/" + path, action, params, handler);
}

void AWSQueryConnection::addCommonParameters(QueryParameters& params, const std::string& action) const {
  params.emplace("AWSAccessKeyId", accessKeyId);
  params.emplace("Version", version);
  params.emplace("SignatureVersion", "1");
  params.emplace("Timestamp", isoTimestampNow());
  params.emplace("Action", action);
}

void AWSQueryConnection::copyTransferSizes(const QueryCallBack& handler, QueryReplyBase& record) const {
  record.requestLength = handler.requestLength;
  record.bytesReceived = handler.bytesReceived;
}

std::string AWSQueryConnection::signedQuery(const QueryParameters& params, std::string* textToSignOut) const {
  std::string query;
  std::string textToSign;
  for (const auto& [key, value] : params) {
    query += query.empty() ? "/?" : "&";
    query += key;
    query += '=';
    query += curlEscape(value);
    textToSign += key;
    textToSign += value;
  }
  query += "&Signature=" + curlEscape(signHmacSha1(secretAccessKey, textToSign));
  if (textToSignOut) *textToSignOut = std::move(textToSign);
  return query;
}

namespace {
// Host (without port) and path of a URL: "http://h:1/q" -> ("h", "/q").
bool splitUrl(const std::string& url, std::string& hostName, std::string& path) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const auto pathStart = url.find('/', scheme + 3);
  std::string authority =
      url.substr(scheme + 3, pathStart == std::string::npos ? std::string::npos : pathStart - scheme - 3);
  if (authority.find('@') != std::string::npos) return false;
  hostName = authority.substr(0, authority.rfind(':') == std::string::npos ? authority.size() : authority.rfind(':'));
  path = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  return true;
}
}  // namespace

void AWSQueryConnection::sendQueryTo(const std::string& url, const std::string& action, QueryParameters& params,
                                     QueryCallBack& handler) {
  // A queue URL comes from a reply or the caller. The signed request goes only to this
  // connection's host, and over this connection's scheme and port (no downgrade to
  // plain HTTP because the URL says "http://").
  std::string urlHost, path;
  if (!curlHandle || !splitUrl(url, urlHost, path) || urlHost != host) {
    handler.replyOk = false;
    handler.error.code = handler.error.message =
        curlHandle ? "Refused to send a signed request to " + url : "no transport handle";
    handler.error.requestId.clear();
    return;
  }
  const std::string target = serviceUrl() + path;

  addCommonParameters(params, action);
  handler.startParser();
  const std::string requestUrl = target + signedQuery(params);
  curl_easy_setopt(curlHandle, CURLOPT_URL, requestUrl.c_str());
  curl_easy_setopt(curlHandle, CURLOPT_WRITEDATA, &handler);
  if (countRequest()) curl_easy_setopt(curlHandle, CURLOPT_FRESH_CONNECT, 1L);
  errorBuffer[0] = '\0';
  const CURLcode code = curl_easy_perform(curlHandle);
  curl_easy_setopt(curlHandle, CURLOPT_FRESH_CONNECT, 0L);

  if (code != CURLE_OK) {
    handler.replyOk = false;
    handler.error.code = handler.error.message =
        errorBuffer[0] ? std::string(errorBuffer.get()) : std::string(curl_easy_strerror(code));
    handler.error.requestId.clear();
  } else if (handler.replyOk) {
    long status = 0;
    curl_easy_getinfo(curlHandle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
      handler.replyOk = false;
      handler.error.code = handler.error.message = "Errorneous HTTP status code " + std::to_string(status);
      handler.error.requestId.clear();
    }
  }
  handler.parse(nullptr, 0, true);
  curl_off_t downloaded = 0;
  curl_easy_getinfo(curlHandle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
  handler.bytesReceived = static_cast<double>(downloaded);
  handler.requestLength = static_cast<double>(requestUrl.size());
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
