#include "cloud/aws/AWSText.h"

#include "framework/CdnBase64.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <clocale>
#include <locale.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zp {
inline namespace storage {

namespace aws {

namespace {
const char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (isAsciiAlnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string curlEscape(std::string_view text) {
  if (text.empty()) return {};
  // The handle argument of curl_easy_escape is unused since libcurl 7.82.
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string base64Encode(const void* bytes, std::size_t length) { return CdnBase64Encode(bytes, length); }

bool base64Decode(std::string_view text, std::string& out) { return CdnBase64Decode(text, out); }

std::string signHmacSha1(std::string_view secret, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &digestLength);
  return base64Encode(digest, digestLength);
}

std::int64_t parseTime(const std::string& text, const char* format) {
  // Day and month names are English whatever the user's locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  std::tm fields{};
  const char* parsed = strptime(text.c_str(), format, &fields);
  uselocale(previous);
  if (!parsed) return 0;
  // Reply times are GMT; mktime would read them in the user's time zone.
  std::int64_t seconds = static_cast<std::int64_t>(timegm(&fields));
  for (const char* zone : {"GMT", "UTC"}) {
    const std::size_t at = text.find(zone);
    if (at != std::string::npos && at + 3 < text.size())
      seconds -= static_cast<std::int64_t>(std::atoi(text.c_str() + at + 3)) * 3600;
  }
  return seconds;
}

std::int64_t parseInt64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t value = 0;
  const char* begin = text.data() + i;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (end == begin || ec != std::errc()) return 0;
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

void parseDouble(std::string_view text, double& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (ec == std::errc() && end != text.data() + i) out = value;
}

std::string httpDate(std::time_t when) {
  // Built by hand: strftime's %a and %b follow the user's locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  gmtime_r(&when, &t);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string httpDateNow() { return httpDate(std::time(nullptr)); }

std::string isoTimestampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &t);
  return buffer;
}

std::string buildQueryString(const std::map<std::string, std::string>* parameters) {
  std::string out;
  if (!parameters) return out;
  for (const auto& [key, value] : *parameters) {
    out += out.empty() ? '?' : '&';
    out += key;
    if (!value.empty()) {
      out += '=';
      out += value;
    }
  }
  return out;
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
