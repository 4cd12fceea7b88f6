/*
 * Converts NUL-terminated text between UTF-8 and UTF-16 one code point at a time: a decoder
 * advances the input pointer and the result is written in the other form. The public routines set
 * *out to null first, so it stays null when the input is null or the allocation fails. The helpers
 * write without a bounds check, so the block size chosen beforehand must cover the whole result.
 * Between ANSI and UTF-8 the bytes are copied as they are.
 */
#include "interchange/base/strings/KTextConversion.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8; advances p. Bad sequences (overlong,
// surrogates, beyond U+10FFFF, truncated) consume one byte and give U+FFFD.
char32_t DecodeUtf8(const unsigned char*& p) {
  unsigned char lead = *p;
  if (lead < 0x80) {
    ++p;
    return lead;
  }
  int extra = 0;
  char32_t code = 0;
  // Smallest code point that needs this many bytes. A lower result is an overlong form: C0 80
  // decodes to 0, below its minimum of 0x80.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++p;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    // A NUL fails this test too, so a sequence cut off by the end of the text is not read past the
    // terminator.
    if ((p[i] & 0xC0) != 0x80) {
      ++p;
      return kReplacement;
    }
    // Each step appends six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++p;
    return kReplacement;
  }
  p += extra + 1;
  return code;
}

// Decodes one code point from UTF-16; a lone surrogate gives U+FFFD.
char32_t DecodeUtf16(const char16_t*& p) {
  char32_t unit = *p++;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // This may be the terminating zero. It is no low surrogate, so it is not consumed and the
    // caller's loop stops on it.
    char32_t low = *p;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++p;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return kReplacement;
  return unit;
}

size_t Utf8Length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

char* EncodeUtf8(char32_t code, char* out) {
  if (code < 0x80) {
    *out++ = char(code);
  } else if (code < 0x800) {
    *out++ = char(0xC0 | (code >> 6));
    *out++ = char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = char(0xE0 | (code >> 12));
    *out++ = char(0x80 | ((code >> 6) & 0x3F));
    *out++ = char(0x80 | (code & 0x3F));
  } else {
    *out++ = char(0xF0 | (code >> 18));
    *out++ = char(0x80 | ((code >> 12) & 0x3F));
    *out++ = char(0x80 | ((code >> 6) & 0x3F));
    *out++ = char(0x80 | (code & 0x3F));
  }
  return out;
}

// Every UTF-8 byte yields at most one UTF-16 unit, so n + 1 units always suffice.
void Utf8ToWide(const char* in, char16_t** out) {
  if (!out) return;
  *out = nullptr;
  if (!in) return;
  size_t n = std::strlen(in);
  auto* wide = static_cast<char16_t*>(KFbxAllocate(2 * n + 2));
  if (!wide) return;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char16_t* w = wide;
  while (*p) {
    char32_t code = DecodeUtf8(p);
    if (code >= 0x10000) {
      code -= 0x10000;
      *w++ = char16_t(0xD800 + (code >> 10));
      *w++ = char16_t(0xDC00 + (code & 0x3FF));
    } else {
      *w++ = char16_t(code);
    }
  }
  *w = 0;
  *out = wide;
}

size_t WideToUtf8Size(const char16_t* in) {
  // Starts at 1 to count the terminating NUL.
  size_t bytes = 1;
  for (const char16_t* p = in; *p;)
    bytes += Utf8Length(DecodeUtf16(p));
  return bytes;
}

void WideToUtf8(const char16_t* in, char** out, size_t blockSize) {
  auto* text = static_cast<char*>(KFbxAllocate(blockSize));
  if (!text) return;
  char* o = text;
  for (const char16_t* p = in; *p;)
    o = EncodeUtf8(DecodeUtf16(p), o);
  *o = 0;
  *out = text;
}

void CopyText(const char* in, char** out, size_t blockSize) {
  auto* text = static_cast<char*>(KFbxAllocate(blockSize));
  if (!text) return;
  std::memcpy(text, in, std::strlen(in) + 1);
  *out = text;
}
}  // namespace

int KWideLength(const char16_t* text) {
  int length = 0;
  if (text)
    while (text[length])
      ++length;
  return length;
}

void KConvertUtf8ToWide(const char* in, char16_t** out) { Utf8ToWide(in, out); }

void KConvertAnsiToWide(const char* in, char16_t** out) { Utf8ToWide(in, out); }

void KConvertWideToUtf8(const char16_t* in, char** out) {
  if (!out) return;
  *out = nullptr;
  if (!in) return;
  // A unit never takes more than 4 bytes, so 8 x n + 8 always holds the text.
  WideToUtf8(in, out, 8 * size_t(KWideLength(in)) + 8);
}

void KConvertWideToAnsi(const char16_t* in, char** out) {
  if (!out) return;
  *out = nullptr;
  if (!in) return;
  size_t block = 2 * size_t(KWideLength(in)) + 2;
  // Two units of U+20AC make a block of 6 bytes but need 3 + 3 + 1 = 7, so the larger figure is
  // taken.
  size_t needed = WideToUtf8Size(in);
  WideToUtf8(in, out, needed > block ? needed : block);
}

void KConvertAnsiToUtf8(const char* in, char** out) {
  if (!out) return;
  *out = nullptr;
  if (in) CopyText(in, out, std::strlen(in) + 1);
}

void KConvertUtf8ToAnsi(const char* in, char** out) {
  if (!out) return;
  *out = nullptr;
  if (in) CopyText(in, out, std::strlen(in) + 1);
}
