#pragma once
// Text functions of the storage client: base64, the two URL escapes, signing,
// time and number parsing, query strings.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

namespace zp {
inline namespace storage {

namespace aws {

// Standard base64 (framework/CdnBase64.h) on one line with "=" padding; the
// text's length is the length written.
std::string base64Encode(const void* bytes, std::size_t length);
// Decodes padded standard base64 into out; false, with out empty, for text that
// is not base64.
bool base64Decode(std::string_view text, std::string& out);

// Letters and digits are kept; every other byte becomes "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text);

// libcurl's URL escape: every byte but A-Z a-z 0-9 - . _ ~ is percent-encoded.
std::string curlEscape(std::string_view text);

// Inverse of the percent encodings above ("+" is kept as is).
std::string percentDecode(std::string_view text);

// HMAC-SHA1 of the text keyed with the secret, in base64: the signature of every request.
std::string signHmacSha1(std::string_view secret, std::string_view text);

// Seconds since 1970 of a time text read with a strptime format. The fields are
// taken as GMT; a "GMT" or "UTC" followed by a signed hour offset (GMT+2) is
// corrected by that many hours. Returns 0 when the text does not match.
std::int64_t parseTime(const std::string& text, const char* format);

// Decimal text to 64 bits: leading blanks skipped, optional sign, stops at the first
// non-digit; 0 without a number.
std::int64_t parseInt64(std::string_view text);

// One floating-point number in the C locale; out is left unchanged without one.
void parseDouble(std::string_view text, double& out);

// "Date" header text of now: "%a, %d %b %Y %H:%M:%S GMT" in English.
std::string httpDateNow();
std::string httpDate(std::time_t when);

// "%Y-%m-%dT%H:%M:%SZ" of now in UTC.
std::string isoTimestampNow();

// "?k1=v1&k2&k3=v3" in map order; a key with an empty value is written alone.
// Nothing is escaped here. An absent or empty map gives "".
std::string buildQueryString(const std::map<std::string, std::string>* parameters);

}  // namespace aws

}  // namespace storage
}  // namespace zp
