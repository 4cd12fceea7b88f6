#include "cloud/aws/TransportLibraries.h"

#include "cloud/aws/AWSExceptions.h"

#include <curl/curl.h>
#include <libxml/parser.h>

#include <mutex>

namespace zp {
inline namespace storage {

namespace aws {

namespace {
// libcurl and OpenSSL are initialised once per process.
std::mutex gMutex;
bool gInitialized = false;
}  // namespace

void initializeTransportLibraries() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gInitialized) return;
  const CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
  if (code != CURLE_OK) throw AWSConnectionException(curl_easy_strerror(code));
  xmlCheckVersion(20627);  // 2.6.27 or later
  xmlInitParser();
  gInitialized = true;
}

void shutDownTransportLibraries() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gInitialized) return;
  xmlCleanupParser();
  curl_global_cleanup();
  gInitialized = false;
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
