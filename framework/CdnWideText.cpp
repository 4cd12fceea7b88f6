/*
 * Recognises UTF-16 and UTF-32 text by its first four bytes and re-encodes it as UTF-8 into an
 * anonymous in-memory file. The input is read in blocks of up to 1 MiB at explicit offsets; each
 * block is decoded unit by unit and written out before the next read. A failed read or write
 * closes the output, so a caller never receives a partly converted text.
 */
#include "framework/CdnWideText.h"

#include "framework/CdnByteOrder.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class WideTextWidth { Bytes, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The width of a text by its first bytes: a byte order mark (UTF-32's
// before UTF-16's, which begins it), or zero bytes beside an ASCII first
// character.
WideTextWidth WideTextWidthOf(const unsigned char* b, std::size_t size) {
  // Past the end this yields 0x100, which no byte can equal, so a short file fails the tests
  // instead of matching on missing bytes.
  const auto at = [&](std::size_t i) { return i < size ? unsigned(b[i]) : 0x100u; };
  if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return WideTextWidth::Utf32Be;
  if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return WideTextWidth::Utf32Le;
  if (at(0) == 0xFE && at(1) == 0xFF) return WideTextWidth::Utf16Be;
  if (at(0) == 0xFF && at(1) == 0xFE) return WideTextWidth::Utf16Le;
  if (size >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) > 0 && at(3) < 0x80) return WideTextWidth::Utf32Be;
  if (size >= 4 && at(0) > 0 && at(0) < 0x80 && at(1) == 0 && at(2) == 0 && at(3) == 0) return WideTextWidth::Utf32Le;
  // Exactly one of the two bytes is zero: 41 00 is little endian, 00 41 big endian.
  if (size >= 2 && (at(0) == 0) != (at(1) == 0) && (at(0) | at(1)) < 0x80)
    return at(0) == 0 ? WideTextWidth::Utf16Be : WideTextWidth::Utf16Le;
  return WideTextWidth::Bytes;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // U+00E9 gives C3 A9: its upper bits (3) go into C0, its low six bits (0x29) into 0x80.
    out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  } else {
    out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  }
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A partial write resumes at `done`; a return of 0 counts as failure, since retrying it could
    // loop forever.
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

int CdnWideTextAsUtf8(int fd) {
  unsigned char head[4] = {};
  ssize_t got;
  do
    got = ::pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  // An empty or unreadable file gets size 0 and so counts as Bytes, which ends in -1.
  const WideTextWidth width = WideTextWidthOf(head, got > 0 ? std::size_t(got) : 0);
  if (width == WideTextWidth::Bytes) return -1;
  const int out = ::memfd_create("wide-text", MFD_CLOEXEC);
  if (out < 0) return -1;
  const bool wide32 = width == WideTextWidth::Utf32Le || width == WideTextWidth::Utf32Be;
  const bool big = width == WideTextWidth::Utf16Be || width == WideTextWidth::Utf32Be;
  const std::size_t unit = wide32 ? 4 : 2;
  std::vector<std::uint8_t> block(std::size_t(1) << 20);
  // The bytes of a code unit cut by the end of a block, and a high
  // surrogate waiting for its pair, carried over to the next block.
  std::vector<std::uint8_t> carry;
  std::uint32_t high = 0;
  std::string text;
  bool first = true, ok = true;
  for (off_t offset = 0; ok;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    // A read error is no end of the text: nothing decoded is handed on.
    if (n < 0) ok = false;
    if (n <= 0) break;
    offset += n;
    carry.insert(carry.end(), block.begin(), block.begin() + n);
    text.clear();
    std::size_t i = 0;
    for (; i + unit <= carry.size(); i += unit) {
      const std::uint8_t* p = carry.data() + i;
      const std::uint32_t c = wide32 ? (big ? Be32(p) : Le32(p)) : (big ? Be16(p) : Le16(p));
      // Only the very first unit is dropped as a mark; a later U+FEFF stays in the text.
      if (first && c == 0xFEFF) {
        first = false;
        continue;
      }
      first = false;
      if (!wide32 && high) {
        if (c >= 0xDC00 && c < 0xE000) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          AppendUtf8(text, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
          high = 0;
          continue;
        }
        // The waiting half has no partner and becomes U+FFFD; c is still handled below, where it
        // may itself start a pair.
        AppendUtf8(text, 0xFFFD);
        high = 0;
      }
      if (!wide32 && c >= 0xD800 && c < 0xDC00) {
        high = c;
        continue;
      }
      AppendUtf8(text, c);
    }
    // Fewer than `unit` bytes remain, as pread may return a count that is no multiple of it; they
    // lead the next block.
    carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(i));
    ok = WriteAll(out, text);
  }
  if (high && ok) {
    text.clear();
    AppendUtf8(text, 0xFFFD);
    ok = WriteAll(out, text);
  }
  if (!ok || ::lseek(out, 0, SEEK_SET) != 0) {
    ::close(out);
    return -1;
  }
  return out;
}
