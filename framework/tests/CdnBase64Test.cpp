#include "framework/CdnBase64.h"
#include "framework/CdnByteOrder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  const std::string samples[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)};
  const char* const encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AP8Q"};
  for (std::size_t i = 0; i < std::size(samples); ++i) {
    EXPECT_EQ(CdnBase64Encode(samples[i]), encoded[i]);
    std::string back = "stale";
    ASSERT_TRUE(CdnBase64Decode(encoded[i], back)) << encoded[i];
    EXPECT_EQ(back, samples[i]);
  }
  // 60 bytes encode on one line, without breaks.
  EXPECT_EQ(CdnBase64Encode(std::string(60, 'x')).find('\n'), std::string::npos);
}

TEST(Base64, RejectsWhatIsNotPaddedBase64) {
  for (const char* text : {"abc", "Zg=", "Z===", "=Zg=", "Zg=a", "Zm 9", "Zm9\n", "Zm9-", "Zm9\xc3"}) {
    std::string out = "stale";
    EXPECT_FALSE(CdnBase64Decode(text, out)) << text;
    EXPECT_TRUE(out.empty()) << text;
  }
}

TEST(Base64, DigitTablesAgree) {
  for (unsigned v = 0; v < 64; ++v)
    EXPECT_EQ(CdnBase64Value(static_cast<unsigned char>(CdnBase64Digit(v))), int(v));
  for (char32_t c : {U'=', U'-', U'_', U' ', U'\n', U'\u00e9', U'\U0001F600'})
    EXPECT_EQ(CdnBase64Value(c), -1);
}

TEST(ByteOrder, ReadsAndStoresBothOrders) {
  const std::uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(Be16(bytes), 0x1234);
  EXPECT_EQ(Le16(bytes), 0x3412);
  EXPECT_EQ(Be32(bytes), 0x12345678u);
  EXPECT_EQ(Le32(bytes), 0x78563412u);
  std::uint8_t out[4] = {};
  PutBe32(out, 0xA1B2C3D4u);
  EXPECT_EQ(Be32(out), 0xA1B2C3D4u);
  PutLe32(out, 0xA1B2C3D4u);
  EXPECT_EQ(Le32(out), 0xA1B2C3D4u);
  EXPECT_EQ(out[0], 0xD4);
  static_assert(CdnFourCC("JPEG") == 0x4A504547u);
  static_assert(CdnFourCCLe('R', 'I', 'F', 'F') == 0x46464952u);
  const std::uint8_t riff[4] = {'R', 'I', 'F', 'F'};
  EXPECT_EQ(Le32(riff), CdnFourCCLe('R', 'I', 'F', 'F'));
  EXPECT_EQ(Be32(riff), CdnFourCC("RIFF"));
}

}  // namespace
