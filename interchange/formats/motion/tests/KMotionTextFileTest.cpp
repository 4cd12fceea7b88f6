#include "interchange/formats/motion/KMotionTextFile.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

class HashTextFile : public KMotionTextFile {
public:
  HashTextFile() : KMotionTextFile("Test", " \t\r\n", "#", true, true) {}
};

std::string gMotionLastMessage;
void MotionCollect(const char* message) { gMotionLastMessage = message; }

// Each case: file text; what the first delivered line must start with ("" for none).
struct LineCase {
  const char* name;
  std::string text;
  std::string firstLine;
  int lineNumber;
};

TEST(KMotionTextFileTest, DeliversMeaningfulLines) {
  const LineCase cases[] = {
      {"blank and comment lines only", "\n   \n# note\n\t# x\n\n", "", 5},
      {"blanks then comment is skipped", "   # comment text\nDATA 1\n", "DATA 1", 2},
      {"word then hash is delivered", "word # tail\n", "word # tail", 1},
      {"last line without line feed", "\n\nEND", "END", 3},
      {"long line", std::string(25000, 'a') + "\nnext\n", std::string(25000, 'a'), 1},
      {"long line without line feed filling the buffer", std::string(10239, 'b'), std::string(10239, 'b'), 1},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionTempFile file(c.text);
    HashTextFile text;
    const bool opened = text.Open(file.Path(), "r");
    ASSERT_TRUE(opened);
    EXPECT_EQ(text.AtEnd(), c.firstLine.empty());
    EXPECT_EQ(std::string(text.GetCursor()), c.firstLine);
    EXPECT_EQ(text.GetLineNumber(), c.lineNumber);
  }
}

TEST(KMotionTextFileTest, KeywordsAndScanners) {
  MotionTempFile file("Frame Time: 0.25\nJOINTS x\n-inf\n-inf 2\nINF -inf\nabcde fg\n1.5e1 ,\n12abc\n");
  HashTextFile text;
  ASSERT_TRUE(text.Open(file.Path(), "r"));
  KMotionKeyword table[] = {{"Frames:", 0}, {"Frame Time:", 0}, {"", 0}};
  EXPECT_EQ(text.MatchKeyword(table), 1);
  EXPECT_EQ(table[1].hits, 1);
  double value = 0.0;
  ASSERT_TRUE(text.ReadDouble(value, 2.0));
  EXPECT_EQ(value, 0.5);

  ASSERT_TRUE(text.NextLine());
  KMotionKeyword joint[] = {{"JOINT", 0}, {"", 0}};
  EXPECT_EQ(text.FindKeyword(joint), 0);
  EXPECT_EQ(joint[0].hits, 0);
  EXPECT_EQ(text.MatchKeyword(joint), 0);
  EXPECT_EQ(std::string(text.GetCursor()), "S x");

  ASSERT_TRUE(text.NextLine());
  ASSERT_TRUE(text.ReadDouble(value, 10.0));
  EXPECT_TRUE(std::isinf(value) && value < 0);

  ASSERT_TRUE(text.NextLine());
  EXPECT_FALSE(text.ReadDouble(value, 1.0));
  EXPECT_EQ(std::string(text.GetCursor()), "-inf 2");

  ASSERT_TRUE(text.NextLine());
  double pair[2] = {0, 0};
  ASSERT_TRUE(text.ReadDoublePair(pair, 1.0));
  EXPECT_TRUE(std::isinf(pair[0]) && pair[0] > 0);
  EXPECT_TRUE(std::isinf(pair[1]) && pair[1] < 0);

  ASSERT_TRUE(text.NextLine());
  char token[4];
  ASSERT_TRUE(text.ReadToken(token, 3));
  EXPECT_EQ(std::string(token), "abc");
  EXPECT_EQ(std::string(text.GetCursor()), "de fg");

  ASSERT_TRUE(text.NextLine());
  ASSERT_TRUE(text.ReadDouble(value, 1.0));
  EXPECT_EQ(value, 15.0);
  EXPECT_FALSE(text.ReadDouble(value, 1.0));

  ASSERT_TRUE(text.NextLine());
  int number = 0;
  ASSERT_TRUE(text.ReadInt(number));
  EXPECT_EQ(number, 12);
  EXPECT_FALSE(text.ReadInt(number));
  EXPECT_FALSE(text.NextLine());
  EXPECT_TRUE(text.AtEnd());
}

TEST(KMotionTextFileTest, NumbersIgnoreTheProcessLocale) {
  const char* german = setlocale(LC_NUMERIC, "de_DE.UTF-8");
  MotionTempFile in("2.5 1e-3 7\n");
  MotionTempFile out("");
  {
    HashTextFile text;
    ASSERT_TRUE(text.Open(in.Path(), "r"));
    double v[3];
    ASSERT_TRUE(text.ReadVector(v, 1.0));
    EXPECT_EQ(v[0], 2.5);
    EXPECT_EQ(v[1], 0.001);
    EXPECT_EQ(v[2], 7.0);
    HashTextFile writer;
    ASSERT_TRUE(writer.Open(out.Path(), "w"));
    writer.Print(2, "%g %lf\n", 0.25, 1.5);
    writer.Close();
  }
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(out.Read(), "    0.25 1.500000\n");
  if (!german) GTEST_LOG_(INFO) << "de_DE locale missing: checked in the C locale only";
}

TEST(KMotionTextFileTest, MessagesArePrefixedAndCut) {
  MotionTempFile file("line\n");
  HashTextFile text;
  ASSERT_TRUE(text.Open(file.Path(), "r"));
  EXPECT_TRUE(text.ReportError("%s", "nobody listens"));
  text.SetErrorCallback(MotionCollect);
  text.SetWarningCallback(MotionCollect);
  EXPECT_FALSE(text.ReportWarning("value %d", 7));
  EXPECT_EQ(gMotionLastMessage, "Test read warning (line 1): value 7");
  const std::string longText(3000, 'x');
  EXPECT_TRUE(text.ReportError("%s", longText.c_str()));
  EXPECT_EQ(gMotionLastMessage.size(), 1023u);
  EXPECT_EQ(gMotionLastMessage.rfind("Test read error (line 1): ", 0), 0u);
}

TEST(KMotionTextFileTest, ReadFailuresNameTheLine) {
  MotionTempFile file("# head\nfirst 1\n  odd \"text\"\x01 and more than forty characters of it\n");
  HashTextFile text;
  ASSERT_TRUE(text.Open(file.Path(), "r"));
  ASSERT_TRUE(text.NextLine());
  // Nothing kept: the current line, quoted and escaped, cut at 40 characters.
  EXPECT_EQ(text.DescribeReadFailure(),
            "unexpected text at line 3: \"odd \\x22text\\x22\\x01 and more than forty...\"");
  // The first fault stays; a message of ReportError loses its capital.
  EXPECT_TRUE(text.ReportError("Bad value %d\n", 4));
  EXPECT_FALSE(text.Fault("later"));
  EXPECT_EQ(text.DescribeReadFailure(), "bad value 4, at line 3");
  // A rewind starts over; a fault past the last line says where the file ends.
  ASSERT_TRUE(text.Rewind());
  EXPECT_TRUE(text.NextLine());
  EXPECT_FALSE(text.NextLine());
  EXPECT_EQ(text.DescribeReadFailure("the body"), "the file ends after line 3, inside the body");
  EXPECT_FALSE(text.Fault("NAME expected"));
  EXPECT_EQ(text.DescribeReadFailure(), "NAME expected (the file ends after line 3)");

  for (const char* empty : {"", "\n  \n# only a comment\n"}) {
    MotionTempFile blank(empty);
    ASSERT_TRUE(text.Open(blank.Path(), "r"));
    EXPECT_FALSE(text.Fault("ignored"));
    EXPECT_EQ(text.DescribeReadFailure(), *empty ? "the file holds no line to read: its 21 bytes are blank or comments"
                                                 : "the file is empty (0 bytes)");
  }
}

TEST(KMotionTextFileTest, OpenFailureLeavesEndOfFile) {
  HashTextFile text;
  EXPECT_FALSE(text.Open("/nonexistent/dir/file.txt", "r"));
  EXPECT_TRUE(text.AtEnd());
  int v = 0;
  EXPECT_FALSE(text.ReadInt(v));
  EXPECT_FALSE(text.Close());
}

}  // namespace
