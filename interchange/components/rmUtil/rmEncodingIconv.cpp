// Platform layer of the text conversions: iconv between UTF-8, UTF-16 and the
// locale's codeset (nl_langinfo), mbrtowc/wctob for the lossy forms.
#include "interchange/components/rmUtil/rmEncoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

namespace {

// Naming the byte order keeps iconv from writing or expecting a byte order mark, which would
// otherwise count as a character. It must match the host's order because the bytes are copied
// straight to and from char16_t.
const char* rmUtf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

// Converts the whole input or nothing.
std::optional<std::string> rmIconvAll(const char* to, const char* from, const char* in, size_t inBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Four output bytes per input byte plus 8 leave ample room in one call: a single byte becomes at
  // most one 2-byte UTF-16 unit here, and a 2-byte unit at most 3 bytes of UTF-8.
  std::string out(inBytes * 4 + 8, '\0');
  char* src = const_cast<char*>(in);
  size_t srcLeft = inBytes;
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // The call without input writes any closing shift sequence a stateful codeset needs. It is
  // skipped after a failure, whose result is carried on instead.
  const size_t flushed = rc == static_cast<size_t>(-1) ? rc : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || flushed == static_cast<size_t>(-1) || srcLeft != 0) return std::nullopt;
  // Cuts the unused tail: "ab" to UTF-16 starts with 16 bytes, leaves 12 and keeps 4.
  out.resize(out.size() - dstLeft);
  return out;
}

// The codeset is that of the locale the program has set. An empty answer falls back to the C
// library's name for plain ASCII, so iconv_open gets a usable name.
const char* rmLocaleCodeset() {
  const char* cs = nl_langinfo(CODESET);
  return cs && *cs ? cs : "ANSI_X3.4-1968";
}

std::optional<std::u16string> rmBytesToWide(const char* from, const char* in, size_t n) {
  // Empty text is a success with no characters, kept apart from nullopt, which means that the
  // conversion failed.
  if (n == 0) return std::u16string();
  auto out = rmIconvAll(rmUtf16Name(), from, in, n);
  if (!out) return std::nullopt;
  std::u16string w(out->size() / 2, u'\0');
  std::memcpy(w.data(), out->data(), w.size() * 2);
  return w;
}

std::optional<std::string> rmWideToBytes(const char* to, const char16_t* in, size_t n) {
  if (n == 0) return std::string();
  return rmIconvAll(to, rmUtf16Name(), reinterpret_cast<const char*>(in), n * 2);
}

}  // namespace

// Counts UTF-16 units, so a surrogate pair counts as two; null counts as empty.
long rmWideLength(const char16_t* text) {
  long n = 0;
  if (text)
    while (text[n])
      ++n;
  return n;
}

int rmUtf8MarkLength(const char* bytes, long count) {
  if (!bytes || (count != -1 && count < 3)) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  // The tests stop at the first zero byte, so a short zero-terminated text is not read past its
  // end.
  if (count == -1 && (!b[0] || !b[1] || !b[2])) return 0;
  return b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
}

long rmUtf8ToWide(const char* bytes, long count, char16_t* dest, long capacity, bool keepMark) {
  if (!bytes) return 0;
  if (count < 0) count = static_cast<long>(std::strlen(bytes));
  if (!keepMark) {
    // The mark leaves both the pointer and the count: EF BB BF 41 42 goes on as two bytes.
    const int mark = rmUtf8MarkLength(bytes, count);
    bytes += mark;
    count -= mark;
  }
  auto w = rmBytesToWide("UTF-8", bytes, static_cast<size_t>(count));
  if (!w) return 0;
  const long n = static_cast<long>(w->size());
  if (!dest) return n;
  // A capacity equal to the length is enough, since no terminator is written. The locale
  // conversions below need one more.
  if (capacity < n) return 0;
  std::memcpy(dest, w->data(), w->size() * 2);
  return n;
}

long rmWideToUtf8(const char16_t* text, long count, char* dest, long capacity) {
  if (!text) return 0;
  if (count < 0) count = rmWideLength(text);
  // The result is counted in bytes: the single unit U+00E9 needs a capacity of 2.
  auto b = rmWideToBytes("UTF-8", text, static_cast<size_t>(count));
  if (!b) return 0;
  const long n = static_cast<long>(b->size());
  if (!dest) return n;
  if (capacity < n) return 0;
  std::memcpy(dest, b->data(), b->size());
  return n;
}

long rmLocaleToWideLossy(const char* text, long capacity, long count, char16_t* dest) {
  if (!dest || capacity <= 0) return 0;
  // One place is kept for the terminator: capacity 4 with count 10 converts at most 3 characters.
  const long limit = std::min(count, capacity - 1);
  std::mbstate_t state{};
  long n = 0;
  const char* p = text;
  size_t left = text ? std::strlen(text) : 0;
  while (n < limit && left > 0) {
    wchar_t wc = 0;
    const size_t used = std::mbrtowc(&wc, p, left, &state);
    if (used == 0) break;
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      // After an error the shift state can't be relied on, so it is reset; stepping one byte on
      // lets decoding pick up at the next valid character.
      state = std::mbstate_t{};
      dest[n++] = u'?';
      ++p;
      --left;
      continue;
    }
    if (static_cast<unsigned long>(wc) > 0xFFFF) {
      // A surrogate pair is written whole or not at all, so the text never ends in half a
      // character.
      if (n + 2 > limit) break;
      // U+1F600 gives v = F600, hence D800 + 3D = D83D and DC00 + 200 = DE00.
      const unsigned long v = static_cast<unsigned long>(wc) - 0x10000;
      dest[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
      dest[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      dest[n++] = static_cast<char16_t>(wc);
    }
    p += used;
    left -= used;
  }
  dest[n] = 0;
  return n;
}

// The loop doesn't stop at a zero, so count must not exceed the text's length.
long rmWideToLocaleLossy(long count, char* dest, const char16_t* text, long capacity) {
  if (!dest || capacity <= 0) return 0;
  const long limit = std::min(count, capacity - 1);
  long n = 0;
  for (; n < limit; ++n) {
    const int b = std::wctob(static_cast<wint_t>(text[n]));
    dest[n] = b == EOF ? '?' : static_cast<char>(b);
  }
  dest[n] = 0;
  return n;
}

long rmLocaleToWide(const char* text, long count, char16_t* dest, long capacity) {
  if (!text) return 0;
  const size_t bytes = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  auto w = rmBytesToWide(rmLocaleCodeset(), text, bytes);
  const long length = w ? static_cast<long>(w->size()) : count;
  if (length < 0) return 0;
  if (!dest) return length;
  if (capacity <= length) return 0;
  if (w) {
    std::memcpy(dest, w->data(), w->size() * 2);
    dest[length] = 0;
    return length;
  }
  // The lossy form measures its input with strlen, while a counted text need not be terminated;
  // the copy supplies the zero byte.
  const std::string copy(text, bytes);
  rmLocaleToWideLossy(copy.c_str(), capacity, length, dest);
  return length;
}

long rmWideToLocale(const char16_t* text, char* dest, long capacity, bool* exact) {
  bool ok = true;
  const long wlen = rmWideLength(text);
  auto b = rmWideToBytes(rmLocaleCodeset(), text, static_cast<size_t>(wlen));
  long length = 0;
  if (b) {
    length = static_cast<long>(b->size());
  } else {
    // The lossy form writes one byte per UTF-16 unit, so the wide length is also the byte length.
    length = wlen;
    ok = false;
  }
  // Set before the destination is looked at, so a call that only asks for the length learns it
  // too.
  if (exact) *exact = ok;
  if (!dest) return length;
  if (capacity <= length) return 0;
  if (b) {
    std::memcpy(dest, b->data(), b->size());
    dest[length] = 0;
    return length;
  }
  rmWideToLocaleLossy(length, dest, text, capacity);
  return length;
}

// As with mbstowcs, invalid input gives the largest size_t, and a result equal to capacity means
// no terminator was written.
size_t rmMultiByteToWide(wchar_t* dest, const char* text, size_t capacity) {
  return std::mbstowcs(dest, text, capacity);
}
