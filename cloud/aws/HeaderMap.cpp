#include "cloud/aws/HeaderMap.h"

#include "cloud/aws/AWSText.h"

#include <sstream>

namespace zp {
inline namespace storage {

namespace aws {

const char* methodText(RequestType type) {
  switch (type) {
    case RequestType::CreateBucket:
    case RequestType::Put: return "PUT";
    case RequestType::ListAllBuckets:
    case RequestType::ListBucket:
    case RequestType::Get:
    case RequestType::BucketLoggingStatus: return "GET";
    case RequestType::DeleteBucket:
    case RequestType::DeleteObject: return "DELETE";
    case RequestType::Head: return "HEAD";
  }
  return "";
}

void HeaderMap::addDateHeader() { addHeader("Date", httpDateNow()); }

curl_slist* HeaderMap::toCurlHeaderList(curl_slist* list) {
  addHeader("Accept", "");
  addHeader("Pragma", "");
  for (const auto& [name, value] : *this) {
    // "Name:" with nothing after it tells libcurl to drop its own header of that name.
    const std::string line = value.empty() ? name + ":" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  return list;
}

namespace {
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string canonicalValue(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != '\n') out += c;
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

bool isSignedHeader(const std::string& lowerName) {
  return lowerName.rfind("x-amz-", 0) == 0 || lowerName == "content-type" || lowerName == "content-md5" ||
         lowerName == "expires" || lowerName == "date";
}
}  // namespace

void HeaderMap::writeCanonicalHeaders(std::ostream& out) const {
  std::map<std::string, std::string> canonical;
  for (auto it = begin(); it != end(); it = upper_bound(it->first)) {
    const std::string lower = lowerAscii(it->first);
    if (!isSignedHeader(lower)) continue;
    std::string joined;
    const auto [from, to] = equal_range(it->first);
    for (auto v = from; v != to; ++v) {
      if (v != from) joined += ',';
      joined += canonicalValue(v->second);
    }
    // Names differing only in case collapse into one entry, values joined.
    auto [slot, inserted] = canonical.emplace(lower, joined);
    if (!inserted) slot->second += "," + joined;
  }
  canonical.emplace("content-type", "");
  canonical.emplace("content-md5", "");
  for (const auto& [name, value] : canonical) {
    if (name.rfind("x-amz-", 0) == 0)
      out << name << ':' << value << '\n';
    else
      out << value << '\n';
  }
}

std::string buildStringToSign(RequestType type, const std::string& bucket, const std::string& key,
                              const HeaderMap& headers, bool acl, bool torrent, bool logging) {
  std::ostringstream out;
  out << methodText(type) << '\n';
  headers.writeCanonicalHeaders(out);
  if (!bucket.empty()) out << '/' << bucket;
  out << '/';
  if (!key.empty()) out << key;
  if (acl)
    out << "?acl";
  else if (torrent)
    out << "?torrent";
  if (logging) out << "?logging";
  return out.str();
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
