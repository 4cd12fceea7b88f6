/*
 * Converts bytes to padded Base64 text and back, with helpers for strings, integers and booleans.
 * The encoding helpers lay their value out as bytes and pass through KFbxEncodeBytes to
 * KFbxBase64Encode, while decoding runs from KFbxDecodeString through KFbxDecodeBytes to
 * KFbxBase64Decode. The two core functions work in buffers of the caller and return the number of
 * units written, 0 for nothing to do or -1 for an error.
 */
#include "interchange/base/strings/KFbxBase64.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the position of c in kBase64Alphabet, or -1 for other characters. White space and '=' are
// among those.
int Base64DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int KFbxBase64Encode(const void* bytes, int n, char* out, int capacity) {
  if (!bytes) return n == 0 ? 0 : -1;
  if (n < 1) return 0;
  // The bound is never below the length written, 4 characters for each started group of three: n =
  // 4 needs 8 and the formula gives 8, n = 3 needs 4 and it gives 6. The 64-bit arithmetic keeps 4
  // * n from overflowing. No terminating zero is written.
  if (!out || capacity <= 3 || int64_t(capacity) < (4 * int64_t(n) + 8) / 3) return -1;
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  int written = 0;
  int i = 0;
  // Full groups of three bytes.
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    out[written] = kBase64Alphabet[v >> 18];
    out[written + 1] = kBase64Alphabet[(v >> 12) & 63];
    out[written + 2] = kBase64Alphabet[(v >> 6) & 63];
    out[written + 3] = kBase64Alphabet[v & 63];
    written += 4;
  }
  // A last group of one or two bytes, filled up with zeros and padded.
  if (i < n) {
    // The single byte 0x4D gives the indices 19 and 16 and two pads, "TQ==". Two bytes give three
    // characters and one pad.
    const int group = n - i;
    const uint32_t v = uint32_t(in[i]) << 16 | (group > 1 ? uint32_t(in[i + 1]) << 8 : 0u);
    out[written++] = kBase64Alphabet[v >> 18];
    out[written++] = kBase64Alphabet[(v >> 12) & 63];
    out[written++] = group > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out[written++] = '=';
  }
  return written;
}

int KFbxBase64EncodeToString(const void* bytes, int n, KString& out) {
  int64_t size = n > 0 ? (4 * int64_t(n) + 8) / 3 : 0;
  if (size < 4) size = 4;
  std::string work(size_t(size), '\0');
  int result = KFbxBase64Encode(bytes, n, work.data(), int(size));
  // Both an error and empty input clear out; only the result tells them apart.
  if (result > 0)
    out = KString(work.data(), result);
  else
    out.Clear();
  return result;
}

int KFbxBase64Decode(const char* text, int n, void* out, int capacity) {
  if (n < 1) return 0;
  // The capacity is tested against the unpadded size, so "TQ==" needs room for 3 bytes although it
  // yields 1.
  if (!text || n % 4 != 0 || capacity < n / 4 * 3 || !out) return -1;
  unsigned char* bytes = static_cast<unsigned char*>(out);
  int written = 0;
  int values[4];
  int group = 0;
  for (int i = 0; i < n; ++i) {
    // The first '=' ends the input, and what follows it is not looked at.
    if (text[i] == '=') break;
    int v = Base64DecodeChar(text[i]);
    // Groups decoded before the bad character have already been written to out.
    if (v < 0) return -1;
    values[group++] = v;
    if (group == 4) {
      // Four 6-bit values make three bytes; the casts drop the bits that belong to the preceding
      // byte.
      bytes[written++] = (unsigned char)((values[0] << 2) | (values[1] >> 4));
      bytes[written++] = (unsigned char)((values[1] << 4) | (values[2] >> 2));
      bytes[written++] = (unsigned char)((values[2] << 6) | values[3]);
      group = 0;
    }
  }
  if (group > 0) {
    for (int k = group; k < 4; ++k)
      values[k] = 0;
    unsigned char b[3] = {(unsigned char)((values[0] << 2) | (values[1] >> 4)),
                          (unsigned char)((values[1] << 4) | (values[2] >> 2)),
                          (unsigned char)((values[2] << 6) | values[3])};
    // A partial group yields one byte less than it has characters: "TQ" gives 1, three characters
    // give 2, and a single one gives none.
    for (int k = 0; k < group - 1; ++k)
      bytes[written++] = b[k];
  }
  return written;
}

int KFbxBase64DecodeText(const char* text, void* out, int capacity) {
  return KFbxBase64Decode(text, text ? int(std::strlen(text)) : 0, out, capacity);
}

KString KFbxEncodeBytes(const void* bytes, int n) {
  KString text;
  KFbxBase64EncodeToString(bytes, n, text);
  return text;
}

KString KFbxEncodeString(const KString& value) {
  // The text and its terminating zero byte.
  return KFbxEncodeBytes(value.Text(), value.GetLen() + 1);
}

KString KFbxEncodeInt(int32_t value) {
  // Lowest byte first, whatever the byte order of the machine: 1 is encoded as "AQAAAA==". The
  // unsigned cast makes the shifts of a negative value fill with zeros.
  unsigned char bytes[4];
  for (int k = 0; k < 4; ++k)
    bytes[k] = static_cast<unsigned char>(uint32_t(value) >> (8 * k));
  return KFbxEncodeBytes(bytes, 4);
}

KString KFbxEncodeInt64(int64_t value) {
  unsigned char bytes[8];
  for (int k = 0; k < 8; ++k)
    bytes[k] = static_cast<unsigned char>(uint64_t(value) >> (8 * k));
  return KFbxEncodeBytes(bytes, 8);
}

KString KFbxEncodeBool(bool value) {
  unsigned char byte = value ? 1 : 0;
  return KFbxEncodeBytes(&byte, 1);
}

int KFbxDecodeBytes(const char* text, unsigned char** out, int* length) {
  if (out) *out = nullptr;
  if (length) *length = -1;
  const int n = text ? int(std::strlen(text)) : 0;
  // Decoded data is shorter than its text, so n + 1 bytes are enough, and the size is never zero.
  auto* buffer = static_cast<unsigned char*>(KFbxAllocate(size_t(n) + 1));
  if (!buffer) return -1;
  int decoded = KFbxBase64DecodeText(text, buffer, n + 1);
  // The caller owns the buffer and must release it with KFbxFree, even when decoding returned -1.
  // Without out, only the count is wanted and the buffer is freed here.
  if (out)
    *out = buffer;
  else
    KFbxFree(buffer);
  if (length) *length = decoded;
  return decoded;
}

int KFbxDecodeString(const char* text, KString& out) {
  unsigned char* bytes = nullptr;
  int decoded = KFbxDecodeBytes(text, &bytes, nullptr);
  if (decoded > 0) {
    // The decoded bytes taken as zero-terminated text.
    size_t length = strnlen(reinterpret_cast<const char*>(bytes), size_t(decoded));
    out = KString(reinterpret_cast<const char*>(bytes), int(length));
  } else {
    out.Clear();
  }
  KFbxFree(bytes);
  // This counts decoded bytes, including a terminating zero: "TQA=" returns 2 while out holds the
  // one character "M".
  return decoded;
}
