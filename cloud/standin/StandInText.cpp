#include "cloud/standin/StandInText.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zp {
inline namespace storage {

namespace cloud::standin {

std::string xmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::map<std::string, std::string> parseQuery(std::string_view rawQuery) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= rawQuery.size() && !rawQuery.empty()) {
    std::size_t end = rawQuery.find('&', start);
    if (end == std::string_view::npos) end = rawQuery.size();
    const std::string_view pair = rawQuery.substr(start, end - start);
    if (!pair.empty()) {
      const auto equals = pair.find('=');
      out.emplace(percentDecode(pair.substr(0, equals)),
                  equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1)));
    }
    start = end + 1;
  }
  return out;
}

std::string base64(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool unbase64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  out.resize(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  std::size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return true;
}

std::string hmacSha1Base64(std::string_view key, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  return base64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

namespace {
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::string httpDate(std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string isoTime(std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

bool parseHttpDate(const std::string& text, std::time_t& out) {
  char day[4] = {}, month[4] = {}, zone[4] = {};
  std::tm t{};
  if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", day, &t.tm_mday, month, &t.tm_year, &t.tm_hour,
                  &t.tm_min, &t.tm_sec, zone) != 8 ||
      std::strcmp(zone, "GMT") != 0)
    return false;
  t.tm_mon = -1;
  for (int m = 0; m < 12; ++m)
    if (std::strcmp(month, kMonths[m]) == 0) t.tm_mon = m;
  if (t.tm_mon < 0) return false;
  t.tm_year -= 1900;
  out = timegm(&t);
  return true;
}

bool parseIsoTime(const std::string& text, std::time_t& out) {
  std::tm t{};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec) != 6)
    return false;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  out = timegm(&t);
  return true;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string objectStoreErrorDocument(const std::string& code, const std::string& message,
                                     const std::string& requestId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + xmlEscape(code) + "</Code><Message>" +
         xmlEscape(message) + "</Message><RequestId>" + requestId + "</RequestId><HostId>standin-" + requestId +
         "</HostId></Error>";
}

std::string queueErrorDocument(const std::string& code, const std::string& message, const std::string& requestId) {
  return "<?xml version=\"1.0\"?>\n<ErrorResponse><Error><Type>Sender</Type><Code>" + xmlEscape(code) +
         "</Code><Message>" + xmlEscape(message) + "</Message><Detail/></Error><RequestID>" + requestId +
         "</RequestID></ErrorResponse>";
}

std::string databaseErrorDocument(const std::string& code, const std::string& message, const std::string& requestId) {
  return "<?xml version=\"1.0\"?>\n<Response><Errors><Error><Code>" + xmlEscape(code) + "</Code><Message>" +
         xmlEscape(message) + "</Message><BoxUsage>0.0000219907</BoxUsage></Error></Errors><RequestID>" + requestId +
         "</RequestID></Response>";
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

bool replaceFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
