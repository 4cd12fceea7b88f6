/*
 * Formats numbers with to_chars and parses them with digit loops or from_chars, so the program's
 * locale plays no part. The print functions format into a local buffer and hand it to Finish,
 * which copies what fits. The parsers skip white space, take one optional sign and ignore whatever
 * follows the number.
 */
#include "interchange/base/strings/KTextNumbers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {
// Answers the full length even when the copy is cut, as snprintf does. With size 4, "12345" is
// stored as "123" and the answer is 5; with size 0, out is not touched.
size_t Finish(char* out, size_t size, const char* text, size_t length) {
  if (size == 0) return length;
  size_t copied = std::min(length, size - 1);
  std::memcpy(out, text, copied);
  out[copied] = 0;
  return length;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipSpace(const char* text) {
  while (*text && IsSpace(*text))
    ++text;
  return text;
}
}  // namespace

size_t KFbxPrintInt(char* out, size_t size, long long value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return Finish(out, size, buffer, size_t(result.ptr - buffer));
}

size_t KFbxPrintFixed(char* out, size_t size, double value) {
  // Holds the longest fixed text: a sign, 309 digits, the point and 6 decimals make 317
  // characters.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return Finish(out, size, "", 0);
  return Finish(out, size, buffer, size_t(result.ptr - buffer));
}

size_t KFbxPrintGeneral(char* out, size_t size, double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
  if (result.ec != std::errc()) return Finish(out, size, "", 0);
  return Finish(out, size, buffer, size_t(result.ptr - buffer));
}

bool KFbxParseInt64(const char* text, int64_t& value) {
  value = 0;
  if (!text) return false;
  const char* p = SkipSpace(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  // Accumulate negatively so that the most negative value is reachable.
  int64_t accumulated = 0;
  const int64_t lowest = std::numeric_limits<int64_t>::min();
  bool saturated = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    // Tests before multiplying whether accumulated * 10 - digit would fall below lowest. Division
    // truncates toward zero, so after -922337203685477580 a digit 8 still passes and gives exactly
    // lowest, while a 9 saturates.
    if (accumulated < (lowest + digit) / 10) {
      saturated = true;
      continue;
    }
    accumulated = accumulated * 10 - digit;
  }
  if (saturated)
    value = negative ? lowest : std::numeric_limits<int64_t>::max();
  else if (negative)
    value = accumulated;
  else
    value = accumulated == lowest ? std::numeric_limits<int64_t>::max() : -accumulated;
  return true;
}

int64_t KFbxParseInt64(const char* text) {
  int64_t value = 0;
  KFbxParseInt64(text, value);
  return value;
}

int KFbxParseInt(const char* text) {
  int64_t value = KFbxParseInt64(text);
  return int(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool KFbxParseUInt64(const char* text, uint64_t& value) {
  // On failure value keeps what the caller put there, whereas KFbxParseInt64 sets it to 0 first.
  if (!text) return false;
  const char* p = SkipSpace(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  uint64_t accumulated = 0;
  bool saturated = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint64_t digit = uint64_t(*p - '0');
    if (accumulated > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      saturated = true;
    else
      accumulated = accumulated * 10 + digit;
  }
  if (saturated) accumulated = std::numeric_limits<uint64_t>::max();
  value = negative ? uint64_t(0) - accumulated : accumulated;
  return true;
}

double KFbxParseDouble(const char* text) {
  if (!text) return 0.0;
  const char* p = SkipSpace(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // from_chars accepts a minus sign of its own, so without this test "+-5" would be read as -5.
  if (*p == '+' || *p == '-') return 0.0;
  double value = 0.0;
  auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched on overflow; atof answers infinity or 0.
    bool tiny = false;
    for (const char* q = p; q < result.ptr; ++q)
      if (*q == 'e' || *q == 'E') {
        // The sign of the exponent tells the two cases apart: 1e999 becomes infinity and 1e-999
        // becomes 0.
        tiny = q[1] == '-';
        break;
      }
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}
