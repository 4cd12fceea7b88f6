// Byte order of file and wire formats: unsigned values read from and stored
// into byte buffers, big-endian (most significant byte first) or
// little-endian, and four-character codes.
#pragma once

#include <bit>
#include <cstdint>

constexpr std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
constexpr std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
constexpr std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
constexpr std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
constexpr std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (std::uint64_t{Le32(p + 4)} << 32); }
// An IEEE 754 double stored little-endian.
constexpr double LeF64(const std::uint8_t* p) { return std::bit_cast<double>(Le64(p)); }
constexpr void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
constexpr void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void PutBe32(std::uint8_t* p, std::uint32_t v) {
  PutBe16(p, v >> 16);
  PutBe16(p + 2, v);
}
constexpr void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}
constexpr void PutLe64(std::uint8_t* p, std::uint64_t v) {
  PutLe32(p, static_cast<std::uint32_t>(v));
  PutLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
constexpr void PutLeF64(std::uint8_t* p, double v) { PutLe64(p, std::bit_cast<std::uint64_t>(v)); }

// A four-character code as a number with the first character in the most
// significant byte ('JPEG' is 0x4A504547): the file types and the chunk tags
// of big-endian formats.
constexpr std::uint32_t CdnFourCC(const char (&code)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(code[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(code[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(code[2])} << 8) | std::uint32_t{static_cast<unsigned char>(code[3])};
}
// The same code as little-endian formats (RIFF, AVI) store it: the first
// character in the least significant byte.
constexpr std::uint32_t CdnFourCCLe(char a, char b, char c, char d) {
  return std::uint32_t{static_cast<unsigned char>(a)} | (std::uint32_t{static_cast<unsigned char>(b)} << 8) |
         (std::uint32_t{static_cast<unsigned char>(c)} << 16) | (std::uint32_t{static_cast<unsigned char>(d)} << 24);
}
