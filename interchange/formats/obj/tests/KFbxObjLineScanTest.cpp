/*
 * Checks the longest-line scan on streams in memory: the length it returns, and that it leaves the
 * stream where it started.
 */
#include "interchange/formats/obj/KFbxObjLineScan.h"

#include "interchange/base/files/KFbxStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineScanCase {
  const char* name;
  std::string bytes;
  int expected;
};

int ScanOf(std::string bytes, int64_t start = 0) {
  KFbxStream stream;
  EXPECT_TRUE(stream.OpenMemory(bytes.data(), bytes.size(), false));
  stream.Seek(0, start);
  const int longest = KFbxScanLongestLine(&stream);
  EXPECT_EQ(stream.Tell(), start);
  return longest;
}

TEST(KFbxObjLineScan, LongestLineCases) {
  const std::string longLine(3000, 'x');
  // Each result is the longest line plus 2, but at least 1026. An LF after a backslash joins lines
  // without counting the backslash (1100 + 1 + 2), a CR LF does not join (1500 + 2 + 2), and a
  // last line without LF is not counted.
  const LineScanCase cases[] = {
      {"empty stream", "", 1026},
      {"short lines", "v 1 2 3\nv 4 5 6\n", 1026},
      {"exactly 1024 bytes", std::string(1024, 'a') + "\n", 1026},
      {"3000 bytes over several blocks", "a\n" + longLine + "\nb\n", 3002},
      {"unterminated last line", "a\n" + longLine, 1026},
      {"continued line counts the CR", std::string(1500, 'c') + "\\\r\n" + std::string(10, 'd') + "\n", 1500 + 2 + 2},
      {"continued over LF joins", std::string(1100, 'e') + "\\\n" + "f\n", 1101 + 2},
  };
  for (const LineScanCase& c : cases)
    EXPECT_EQ(ScanOf(c.bytes), c.expected) << c.name;
}

TEST(KFbxObjLineScan, PositionKeptAndRepeatable) {
  std::string bytes(200, 'a');
  bytes[150] = '\n';
  // Only 50 bytes lie between offset 100 and the LF, so the minimum comes back.
  EXPECT_EQ(ScanOf(bytes, 100), 1026);
  EXPECT_EQ(ScanOf(bytes, 100), 1026);
}

}  // namespace
