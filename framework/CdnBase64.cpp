/*
 * Converts bytes to Base64 text and back, three bytes to four digits. Both directions rest on one
 * digit string, from which the reverse table is built at compile time, so they cannot disagree.
 */
#include "framework/CdnBase64.h"

#include <array>
#include <utility>

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 128> MakeValues() {
  std::array<signed char, 128> t{};
  // 0 is the value of "A", so non-digits need -1.
  for (auto& v : t)
    v = -1;
  for (int i = 0; i < 64; ++i)
    t[static_cast<std::size_t>(kDigits[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kValues = MakeValues();

}  // namespace

char CdnBase64Digit(unsigned value) { return kDigits[value & 63u]; }

int CdnBase64Value(char32_t c) { return c < 128 ? kValues[c] : -1; }

std::string CdnBase64Encode(const void* bytes, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (std::size_t i = 0; i < length; i += 3) {
    // Missing bytes count as 0 and their digits become "=". "Hi" (0x48 0x69) gives 18, 6, 36 and
    // padding: "SGk=".
    const unsigned b0 = p[i];
    const unsigned b1 = i + 1 < length ? p[i + 1] : 0;
    const unsigned b2 = i + 2 < length ? p[i + 2] : 0;
    out += kDigits[b0 >> 2];
    out += kDigits[((b0 & 3) << 4) | (b1 >> 4)];
    out += i + 1 < length ? kDigits[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out += i + 2 < length ? kDigits[b2 & 63] : '=';
  }
  return out;
}

bool CdnBase64Decode(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  // Counts at most two; a third "=" fails below as a non-digit.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  std::string decoded;
  decoded.reserve(text.size() / 4 * 3);
  unsigned accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int v = CdnBase64Value(static_cast<unsigned char>(text[i]));
    if (v < 0) return false;
    accumulator = (accumulator << 6) | static_cast<unsigned>(v);
    bits += 6;
    // Leftover bits are dropped: three digits give 18 bits, hence two bytes and 2 spare bits.
    if (bits >= 8) {
      bits -= 8;
      decoded += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  out = std::move(decoded);
  return true;
}
