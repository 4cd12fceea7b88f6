// UTF-16 and UTF-32 OBJ text decoded to UTF-8, as the translators' reader
// decodes it.
#include "converters/ObjWideText.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace converters {

namespace {

// UTF-16 and UTF-32 text (with a byte order mark, or without one as its
// first character shows) as the reader decodes it; none for other text.
enum class ObjWidth { Bytes, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The byte order marks are tested before the bare patterns, and UTF-32LE before UTF-16LE, because
// the bytes FF FE 00 00 also begin with the UTF-16LE mark FF FE.
ObjWidth ObjWidthOf(const unsigned char* b, std::size_t size) {
  // Past the end this gives 0x100, which equals no byte, so a short input fails the comparisons
  // instead of being read beyond its size.
  const auto at = [&](std::size_t i) { return i < size ? unsigned(b[i]) : 0x100u; };
  if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return ObjWidth::Utf32Be;
  if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return ObjWidth::Utf32Le;
  if (at(0) == 0xFE && at(1) == 0xFF) return ObjWidth::Utf16Be;
  if (at(0) == 0xFF && at(1) == 0xFE) return ObjWidth::Utf16Le;
  if (size >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) > 0 && at(3) < 0x80) return ObjWidth::Utf32Be;
  if (size >= 4 && at(0) > 0 && at(0) < 0x80 && at(1) == 0 && at(2) == 0 && at(3) == 0) return ObjWidth::Utf32Le;
  // Exactly one of the two bytes is zero and the other is ASCII: "v" as 76 00 gives Utf16Le, as 00
  // 76 Utf16Be. 76 00 00 00 has already been taken as UTF-32LE above.
  if (size >= 2 && (at(0) == 0) != (at(1) == 0) && (at(0) | at(1)) < 0x80)
    return at(0) == 0 ? ObjWidth::Utf16Be : ObjWidth::Utf16Le;
  return ObjWidth::Bytes;
}

// Surrogates and values past 0x10FFFF become U+FFFD, as UTF-8 has no form for them. For example,
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void ObjAppendUtf8(std::string& out, std::uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  } else {
    out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
  }
}

}  // namespace

int ObjTextAsBytes(int fd) {
  unsigned char head[4] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  const ObjWidth width = ObjWidthOf(head, got > 0 ? std::size_t(got) : 0);
  if (width == ObjWidth::Bytes) return -1;
  const int out = ::memfd_create("obj-text", MFD_CLOEXEC);
  if (out < 0) return -1;
  const bool wide32 = width == ObjWidth::Utf32Le || width == ObjWidth::Utf32Be;
  const bool big = width == ObjWidth::Utf16Be || width == ObjWidth::Utf32Be;
  const std::size_t unit = wide32 ? 4 : 2;
  std::vector<unsigned char> block(std::size_t(1) << 20);
  // `carry` keeps the bytes of a unit that a read cut in two, until the next read completes it.
  std::string text, carry;
  std::uint32_t high = 0;  // a high surrogate waiting for its pair
  bool first = true, ok = true;
  for (off_t offset = 0; ok;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    offset += n;
    carry.append(reinterpret_cast<const char*>(block.data()), std::size_t(n));
    text.clear();
    std::size_t i = 0;
    for (; i + unit <= carry.size(); i += unit) {
      const auto b = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(carry[i + k])); };
      std::uint32_t c = wide32 ? (big ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0))
                               : (big ? b(0) << 8 | b(1) : b(1) << 8 | b(0));
      // Only the first unit can be the mark; a later 0xFEFF is kept as a character.
      if (first && c == 0xFEFF) {
        first = false;
        continue;
      }
      first = false;
      // A pair joins into one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      // Zero can mean "none waiting" because a high surrogate is at least 0xD800.
      if (!wide32 && high) {
        if (c >= 0xDC00 && c < 0xE000) {
          ObjAppendUtf8(text, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
          high = 0;
          continue;
        }
        // The waiting surrogate had no pair. `c` is not consumed here: it goes on to be handled
        // below and may itself be a new high surrogate.
        ObjAppendUtf8(text, 0xFFFD);
        high = 0;
      }
      if (!wide32 && c >= 0xD800 && c < 0xDC00) {
        // `high` outlives the block, so a pair split between two reads is still joined.
        high = c;
        continue;
      }
      ObjAppendUtf8(text, c);
    }
    carry.erase(0, i);
    ok = ::write(out, text.data(), text.size()) == ssize_t(text.size());
  }
  // The text ended on a high surrogate, which no later unit can complete.
  if (high && ok) {
    text.clear();
    ObjAppendUtf8(text, 0xFFFD);
    ok = ::write(out, text.data(), text.size()) == ssize_t(text.size());
  }
  // The writes left the offset at the end, so it is set back for the caller to read from the
  // start.
  if (!ok || ::lseek(out, 0, SEEK_SET) != 0) {
    ::close(out);
    return -1;
  }
  return out;
}


}  // namespace converters
