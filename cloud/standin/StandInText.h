#pragma once
// Text helpers of the stand-in service. Written apart from the client's own so that a
// fault in the client's encoding or signing is not mirrored by the stand-in.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

namespace zp {
inline namespace storage {

namespace cloud::standin {

std::string xmlEscape(std::string_view text);
std::string percentDecode(std::string_view text);
// Decoded "k=v&k2=v2" pairs; the first of equal keys wins.
std::map<std::string, std::string> parseQuery(std::string_view rawQuery);
std::string base64(std::string_view bytes);
bool unbase64(std::string_view text, std::string& out);
std::string hmacSha1Base64(std::string_view key, std::string_view text);
std::string md5Hex(std::string_view bytes);
std::string httpDate(std::time_t when);
std::string isoTime(std::time_t when);
// "Sun, 06 Nov 1994 08:49:37 GMT" -> seconds; false when malformed.
bool parseHttpDate(const std::string& text, std::time_t& out);
// "1994-11-06T08:49:37Z" -> seconds; false when malformed.
bool parseIsoTime(const std::string& text, std::time_t& out);
std::string lower(std::string text);

// Files of the stand-ins' data folders: the whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes);
// Writes the bytes beside the file and renames them over it, so that the file
// is either the old one or the whole new one.
bool replaceFile(const std::string& path, const std::string& bytes);

// Error documents of the three services.
std::string objectStoreErrorDocument(const std::string& code, const std::string& message, const std::string& requestId);
std::string queueErrorDocument(const std::string& code, const std::string& message, const std::string& requestId);
std::string databaseErrorDocument(const std::string& code, const std::string& message, const std::string& requestId);

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
