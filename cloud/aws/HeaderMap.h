#pragma once
// Request headers of one object-store request and the texts signed from them.

#include <curl/curl.h>

#include <map>
#include <ostream>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

// Object-store request kinds; the number decides the HTTP method and the transport settings.
enum class RequestType : int {
  CreateBucket = 0,
  ListAllBuckets = 1,
  ListBucket = 2,
  DeleteBucket = 3,
  Put = 4,
  Get = 5,
  DeleteObject = 6,
  Head = 7,
  BucketLoggingStatus = 8,
};

// "PUT", "GET", "DELETE" or "HEAD"; "" for a number outside the table.
const char* methodText(RequestType type);

// Headers of one request: names as given (no case change), duplicates kept side by side,
// ordered by the exact bytes of the name.
class HeaderMap : public std::multimap<std::string, std::string> {
public:
  void addHeader(const std::string& name, const std::string& value) { emplace(name, value); }
  // "Date" = now in UTC as an HTTP date.
  void addDateHeader();
  // Adds "Accept" and "Pragma" with empty values (which drops libcurl's own), then
  // appends "name: value" per entry to list. The caller frees the list.
  curl_slist* toCurlHeaderList(curl_slist* list);
  // The signed header block: content-md5, content-type, date/expires values and
  // x-amz-* lines, in order of the lower-cased name.
  void writeCanonicalHeaders(std::ostream& out) const;
};

// The object-store string to sign: method, canonical headers, then the resource
// ("/" + bucket when given, "/", the already escaped key) with "?acl", "?torrent"
// or "?logging" as flagged.
std::string buildStringToSign(RequestType type, const std::string& bucket, const std::string& key,
                              const HeaderMap& headers, bool acl, bool torrent, bool logging);

}  // namespace aws

}  // namespace storage
}  // namespace zp
