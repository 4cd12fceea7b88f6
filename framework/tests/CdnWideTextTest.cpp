/*
 * Feeds CdnWideTextAsUtf8 byte strings through in-memory files and compares the UTF-8 it hands
 * back. Units builds the input from code units, Decoded writes it to a descriptor and turns the
 * answer into an optional string, and ReadRest drains the returned descriptor. A table covers byte
 * orders, surrogates and input left undecoded. The other tests cover input of several megabytes
 * and the file position; the latter calls the decoder directly because it needs the input
 * descriptor afterwards.
 */
#include "framework/CdnWideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The text of the file open at fd from its position on.
std::string ReadRest(int fd) {
  std::string text;
  char block[4096];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
    text.append(block, std::size_t(n));
  return text;
}

// What the decoder makes of bytes: the UTF-8 text, or none when the file is
// to be read as it is.
std::optional<std::string> Decoded(const std::string& bytes) {
  const int in = ::memfd_create("wide-text-test", MFD_CLOEXEC);
  EXPECT_GE(in, 0);
  EXPECT_EQ(::write(in, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // The write has left the position at the end of the file, so a decoder that read on from there
  // would see nothing.
  const int out = CdnWideTextAsUtf8(in);
  ::close(in);
  // A negative result becomes nullopt, which differs from a decoded but empty text: a mark alone
  // gives "", an empty file gives nullopt. The input is already closed here, so out must be a
  // descriptor of its own.
  if (out < 0) return std::nullopt;
  std::string text = ReadRest(out);
  ::close(out);
  return text;
}

// Code units of `bytes` bytes each, in either order.
std::string Units(std::initializer_list<char32_t> units, int bytes, bool big) {
  std::string out;
  // With two bytes per unit, 0xFEFF gives FE FF when big (shifts 8, then 0) and FF FE otherwise.
  // Values are not checked, which lets the table build lone surrogates.
  for (char32_t c : units)
    for (int k = 0; k < bytes; ++k)
      out += char((c >> (8 * (big ? bytes - 1 - k : k))) & 0xFF);
  return out;
}

TEST(WideText, DecodesByTheMarkOrTheFirstCharacter) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;
  } cases[] = {
      {"UTF-16LE with a mark", Units({0xFEFF, 'v', ' ', '1', '\n'}, 2, false), "v 1\n"},
      {"UTF-16BE with a mark", Units({0xFEFF, 'v', ' ', '1', '\n'}, 2, true), "v 1\n"},
      {"UTF-16LE without a mark", Units({'v', ' ', '1', '\n'}, 2, false), "v 1\n"},
      {"UTF-16BE without a mark", Units({'v', ' ', '1', '\n'}, 2, true), "v 1\n"},
      {"UTF-32LE with a mark", Units({0xFEFF, 'v', 0xE9}, 4, false), "v\xC3\xA9"},
      {"UTF-32BE with a mark", Units({0xFEFF, 'v', 0x20AC}, 4, true), "v\xE2\x82\xAC"},
      {"UTF-32LE without a mark", Units({'v', 0x1F600}, 4, false), "v\xF0\x9F\x98\x80"},
      {"UTF-32BE without a mark", Units({'v', 0x1F600}, 4, true), "v\xF0\x9F\x98\x80"},
      {"a mark alone", Units({0xFEFF}, 2, false), ""},
      {"a mark after the first is text", Units({0xFEFF, 'a', 0xFEFF}, 2, true), "a\xEF\xBB\xBF"},
      {"characters past ASCII", Units({'#', 0xE9, 0x20AC}, 2, false), "#\xC3\xA9\xE2\x82\xAC"},
      {"a surrogate pair", Units({'#', 0xD83D, 0xDE00}, 2, true), "#\xF0\x9F\x98\x80"},
      {"a cut UTF-16 code unit is left out", Units({0xFEFF, 'v', '1'}, 2, false) + "2", "v1"},
      {"a cut UTF-32 code unit is left out", Units({0xFEFF, 'v'}, 4, true) + std::string("\0\0", 2), "v"},
      {"a high surrogate before a character", Units({'#', 0xD83D, 'a'}, 2, false), "#" + bad + "a"},
      {"a high surrogate before another", Units({'#', 0xD83D, 0xD83D, 0xDE00}, 2, false),
       "#" + bad + "\xF0\x9F\x98\x80"},
      {"a high surrogate at the end", Units({'#', 0xD83D}, 2, true), "#" + bad},
      {"a high surrogate before a cut unit", Units({'#', 0xD83D}, 2, false) + "\xDE", "#" + bad},
      {"a low surrogate alone", Units({'#', 0xDE00, 'a'}, 2, false), "#" + bad + "a"},
      {"a surrogate in UTF-32", Units({0xFEFF, 0xD83D, 0xDE00}, 4, false), bad + bad},
      {"a value past U+10FFFF", Units({'#', 0x110000}, 4, false), "#" + bad},
      {"UTF-8 text", "v 1 2 3\n", std::nullopt},
      {"UTF-8 text with its mark", "\xEF\xBB\xBFv 1\n", std::nullopt},
      {"an empty file", "", std::nullopt},
      {"one byte", "v", std::nullopt},
      {"zero bytes beside a character past ASCII", Units({0xE9, 'v'}, 2, false), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decoded(c.bytes), c.text);
  }
}

// Text longer than the decoder's blocks: its surrogate pairs, each on a
// multiple of four bytes past a two-byte mark, are cut by every block end
// of a power of two.
TEST(WideText, JoinsPairsAndUnitsAcrossReads) {
  constexpr std::size_t kPairs = 700000;  // 2.8 MB
  std::string bytes = Units({0xFEFF}, 2, false), expected;
  const std::string pair = Units({0xD83D, 0xDE00}, 2, false);
  for (std::size_t k = 0; k < kPairs; ++k) {
    // Pair k starts at byte 2 + 4k. Pair 1023 starts at 4094, so a 4096-byte block ends between
    // its high and low surrogate, and the decoder has to carry the high one over.
    bytes += pair;
    expected += "\xF0\x9F\x98\x80";
  }
  const std::optional<std::string> text = Decoded(bytes);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), expected.size());
  // Compared with == inside EXPECT_TRUE so that a failure prints one offset and not two strings of
  // 2.8 MB.
  EXPECT_TRUE(*text == expected) << "first difference at byte "
                                 << std::mismatch(text->begin(), text->end(), expected.begin(), expected.end()).first -
                                        text->begin();
}

// The file is read whole whatever its position, which is left as it was.
TEST(WideText, ReadsFromTheStartWhereverTheFileStands) {
  const std::string bytes = Units({0xFEFF, 'a', 'b'}, 2, true);
  const int in = ::memfd_create("wide-text-test", MFD_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_EQ(::write(in, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // The bytes are FE FF 00 61 00 62, so position 3 lies inside the unit for 'a', past the mark.
  // Decoding from there could not give "ab".
  ASSERT_EQ(::lseek(in, 3, SEEK_SET), 3);
  const int out = CdnWideTextAsUtf8(in);
  ASSERT_GE(out, 0);
  // ReadRest does not rewind, so this also checks that the returned descriptor stands at the start
  // of the text.
  EXPECT_EQ(ReadRest(out), "ab");
  EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 3);
  ::close(out);
  ::close(in);
}

}  // namespace
