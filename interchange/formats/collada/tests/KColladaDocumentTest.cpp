// The document layer: scanners, the accessor walk, lookups, URLs and the
// array and source writers.
#include "interchange/formats/collada/KColladaDocument.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A parsed XML text whose root element the tests walk.
class KColladaXml {
public:
  // The text is needed only during the call, as the tree holds its own copies. Text that does not
  // parse leaves the document null.
  explicit KColladaXml(const std::string& text)
      : mDocument(xmlReadMemory(text.data(), int(text.size()), "test.xml", nullptr, XML_PARSE_NONET)) {}
  // Frees the elements the tests added under the root as well, so no node may be used after this
  // object is gone. xmlFreeDoc accepts null.
  ~KColladaXml() { xmlFreeDoc(mDocument); }
  // Null when the text did not parse; KColladaFindChild accepts a null parent.
  xmlNode* Root() const { return mDocument ? xmlDocGetRootElement(mDocument) : nullptr; }

private:
  xmlDoc* mDocument;
};

// Level 0 and format 0 add no indentation or line breaks, which lets the tests compare the markup
// character by character.
std::string KColladaDump(xmlNode* node) {
  xmlBuffer* buffer = xmlBufferCreate();
  xmlNodeDump(buffer, node->doc, node, 0, 0);
  // Copied before the buffer that holds the characters is freed.
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
  xmlBufferFree(buffer);
  return text;
}

TEST(KColladaScanner, ParseDoubleRows) {
  struct Row {
    const char* text;
    // False for a number out of range too, and then the value is positive infinity whatever the
    // sign of the text.
    bool ok;
    double value;
    int stop;  // characters consumed
  };
  // The last rows: comma decimals; a comma not between digits ends the number.
  const Row rows[] = {
      {"1.5e3", true, 1500.0, 5},
      {"-.5", true, -0.5, 3},
      {".", false, 0.0, 1},
      {"-", false, 0.0, 1},
      {"1e2000", false, INFINITY, 6},
      {"  12abc", true, 12.0, 4},
      {"+7", true, 7.0, 2},
      {"abc", false, 0.0, 0},
      {"2.5E-2", true, 0.025, 6},
      {"-1e2000", false, INFINITY, 7},
      {"", false, 0.0, 0},
      {"-28,885887 1", true, -28.885887, 10},
      {"0,5e1", true, 5.0, 5},
      {"3, 4", true, 3.0, 1},
      {",5", false, 0.0, 0},
      {"1.5,25", true, 1.5, 3},
  };
  for (const Row& row : rows) {
    // Starts at a value no row expects, which shows that a failed parse also writes its result.
    double value = 99.0;
    const char* stop = nullptr;
    EXPECT_EQ(KColladaParseDouble(row.text, value, &stop), row.ok) << row.text;
    EXPECT_DOUBLE_EQ(value, row.value) << row.text;
    // Skipped blanks count as consumed: "  12abc" stops at 4. For "3, 4" the stop is 1, before the
    // comma, because a blank follows it.
    EXPECT_EQ(stop - row.text, row.stop) << row.text;
  }
}

TEST(KColladaScanner, IntsTokensAndMultiNumberScans) {
  int value = 5;
  EXPECT_TRUE(KColladaParseInt("  -42x", value));
  EXPECT_EQ(value, -42);
  // A failed integer sets the value to 0, unlike a failed token, which leaves the old text in
  // place.
  EXPECT_FALSE(KColladaParseInt("x", value));
  EXPECT_EQ(value, 0);
  KString token("keep");
  EXPECT_FALSE(KColladaParseToken("   ", token));
  EXPECT_STREQ(token.Text(), "keep");
  EXPECT_TRUE(KColladaParseToken("  two words", token));
  EXPECT_STREQ(token.Text(), "two");
  // A short text leaves the failing component 0 and later ones unchanged.
  double values[4] = {9, 9, 9, 9};
  EXPECT_FALSE(KColladaParseDouble4("1 2", values));
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);
  EXPECT_EQ(values[2], 0);
  EXPECT_EQ(values[3], 9);
  KFbxVector4 vector(0, 0, 0, 0);
  // Three numbers are enough; the fourth component becomes 1 although it was 0 before.
  EXPECT_TRUE(KColladaParseVector("1 2 3", vector));
  EXPECT_EQ(vector[3], 1.0);
  // Row-major text with the translation in the fourth column.
  KFbxAffineMat44 matrix;
  EXPECT_TRUE(KColladaParseMatrix("1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1", matrix));
  EXPECT_EQ(matrix.GetTranslation()[0], 5);
  EXPECT_EQ(matrix.GetTranslation()[2], 7);
  // The list ends at the first thing that is not an integer, so the 4 after the x is lost.
  EXPECT_EQ(KColladaParseInts("1 2 -3 x 4"), (std::vector<int>{1, 2, -3}));
}

TEST(KColladaScanner, AccessorWalkRows) {
  struct Row {
    const char* name;
    const char* text;
    // From each group of stride values the walk skips offset and takes count. The output is cut
    // into groups of width slots: lead slots of fill, then perGroup values, then fill up to the
    // width.
    int capacity, offset, count, stride, lead, perGroup, width;
    std::vector<double> expected;
  };
  // In the second row offset 1 skips the 1, takes 2 and 3, skips the 4 and takes 5 and 6. In the
  // third, each value gets one slot of fill before it, so 7 8 becomes 1 7 1 8.
  const Row rows[] = {
      {"widened to four", "1 2 3 4 5 6", 8, 0, 3, 3, 0, 3, 4, {1, 2, 3, 1, 4, 5, 6, 1}},
      {"components 1..2 of stride 3", "1 2 3 4 5 6", 4, 1, 2, 3, 0, 2, 2, {2, 3, 5, 6}},
      {"leading fill", "7 8", 4, 0, 1, 1, 1, 1, 2, {1, 7, 1, 8}},
      {"stops at the buffer's end", "1 2 3 4 5 6 7 8 9", 4, 0, 1, 1, 0, 1, 1, {1, 2, 3, 4}},
      {"stops where no number starts", "1 2 x 4", 4, 0, 1, 1, 0, 1, 1, {1, 2}},
  };
  for (const Row& row : rows) {
    // The -1 marks slots the walk has not written.
    std::vector<double> out(size_t(row.capacity), -1.0);
    const int n = KColladaReadValues(row.text, out.data(), row.capacity, row.offset, row.count, row.stride, row.lead,
                                     row.perGroup, row.width, 1.0);
    // Cuts off the slots beyond the expected values: "1 2 x 4" fills two of four, and the other
    // two still hold -1.
    out.resize(row.expected.size());
    EXPECT_EQ(out, row.expected) << row.name;
    EXPECT_GT(n, 0) << row.name;
  }
}

TEST(KColladaLookup, UrlsTargetsAndDecoding) {
  // The elements cover a link within the document, a link with a file name before the "#", and a
  // url without "#", which yields no id. A target loses just a leading "#" and keeps its path and
  // member.
  KColladaXml xml(
      "<r><a url=\"#geom\" source=\"file.dae#src\" target=\"node/translate\"/>"
      "<b url=\"file.dae#geom\" target=\"#box/rotateZ.ANGLE\"/><c url=\"geom\" target=\"\"/></r>");
  xmlNode* a = KColladaFindChild(xml.Root(), "a");
  xmlNode* b = KColladaFindChild(xml.Root(), "b");
  xmlNode* c = KColladaFindChild(xml.Root(), "c");
  EXPECT_STREQ(KColladaGetUrlId(a).Text(), "geom");
  EXPECT_STREQ(KColladaGetUrlId(b).Text(), "geom");
  EXPECT_STREQ(KColladaGetUrlId(c).Text(), "");
  EXPECT_STREQ(KColladaGetSourceId(a).Text(), "src");
  EXPECT_STREQ(KColladaGetTargetPath(a).Text(), "node/translate");
  EXPECT_STREQ(KColladaGetTargetPath(b).Text(), "box/rotateZ.ANGLE");
  EXPECT_STREQ(KColladaGetTargetPath(c).Text(), "");
  EXPECT_EQ(KColladaFindChild(nullptr, "a"), nullptr);
  EXPECT_STREQ(KColladaGetAttribute(nullptr, "id").Text(), "");

  struct Row {
    const char* text;
    const char* decoded;
  };
  // One broken escape, cut short or not hexadecimal, empties the whole result and not just the
  // escape.
  for (const Row& row : {Row{"./maps/wood%20a.png", "./maps/wood a.png"}, Row{"a%2", ""}, Row{"a%zz", ""},
                         Row{"plain", "plain"}, Row{"%41%62", "Ab"}})
    EXPECT_STREQ(KColladaDecodeUrl(row.text).Text(), row.decoded) << row.text;
}

TEST(KColladaLookup, ChildrenByAttributeAndDescendants) {
  KColladaXml xml("<r><i semantic=\"A\"/><i/><n><n><n/></n></n><t profile=\"X\"/><technique profile=\"P\"/></r>");
  // Searching for an empty value finds the second "i", which lacks the attribute. Taking next
  // works because the text has no white space between elements, which libxml2 would keep as a text
  // node.
  EXPECT_EQ(KColladaFindChildByAttribute(xml.Root(), "semantic", "", ""), KColladaFindChild(xml.Root(), "i")->next);
  EXPECT_EQ(KColladaFindChildByAttribute(xml.Root(), "semantic", "A"), KColladaFindChild(xml.Root(), "i"));
  EXPECT_NE(KColladaFindTechnique(xml.Root(), "P"), nullptr);
  // A matching profile is not enough; the element must also be named "technique", and the one with
  // X is a "t".
  EXPECT_EQ(KColladaFindTechnique(xml.Root(), "X"), nullptr);
  KColladaElements nodes;
  KColladaCollectDescendants(xml.Root(), "n", nodes);
  ASSERT_EQ(nodes.size(), 3u);
  // Nested matches are collected as well, and an outer element comes before the one inside it.
  EXPECT_EQ(nodes[1]->parent, nodes[0]);
}

TEST(KColladaSources, AccessorsAndArrays) {
  KColladaXml xml(
      "<r><source id=\"n\"><float_array count=\"6\">1 2 3 4 5 6</float_array>"
      "<technique_common><accessor count=\"2\" stride=\"3\"/></technique_common></source>"
      "<source id=\"bare\"><float_array>1 2</float_array></source>"
      "<source id=\"j\"><IDREF_array>a b c</IDREF_array><technique_common><accessor count=\"3\"/>"
      "</technique_common></source></r>");
  xmlNode* normals = KColladaFindChildByAttribute(xml.Root(), "id", "n");
  const KColladaSourceReader<double> reader(normals);
  EXPECT_EQ(reader.GetCount(), 2);
  EXPECT_EQ(reader.GetStride(), 3);
  double values[8];
  // Returns the 6 numbers read, not the 8 slots written: slots 3 and 7 are the fill that widens
  // each normal to four components.
  EXPECT_EQ(reader.Read(values, 8, 0, 3, 3, 0, 3, 4, 1.0), 6);
  EXPECT_EQ(values[3], 1.0);
  EXPECT_EQ(values[6], 6.0);
  const KColladaSourceReader<double> bare(KColladaFindChildByAttribute(xml.Root(), "id", "bare"));
  // Without an accessor nothing is read, although the array holds two numbers.
  EXPECT_EQ(bare.Read(values, 8, 0, 1, 1, 0, 1, 1, 0.0), 0);
  const KColladaSourceReader<KString> joints(KColladaFindChildByAttribute(xml.Root(), "id", "j"));
  KString names[3];
  // The same walk serves names; this accessor states no stride.
  EXPECT_EQ(joints.Read(names, 3, 0, 1, 1, 0, 1, 1, KString()), 3);
  EXPECT_STREQ(names[2].Text(), "c");
}

TEST(KColladaWriters, ArrayTexts) {
  KColladaXml xml("<r/>");
  // Empty: one line break and count 0.
  xmlNode* empty = KColladaAddDoubleArray(xml.Root(), "e", std::vector<double>{}.data(), 0);
  EXPECT_EQ(KColladaDump(empty), "<float_array id=\"e\" count=\"0\">\n</float_array>");
  // 17 values: two line breaks before the first, a third before value 16.
  std::vector<double> seventeen(17);
  for (int i = 0; i < 17; ++i)
    seventeen[size_t(i)] = i;
  xmlNode* array = KColladaAddDoubleArray(xml.Root(), "v", seventeen.data(), 17);
  const std::string text = KColladaElementText(array).GetText();
  EXPECT_EQ(text.substr(0, 10), "\n0.000000 ");
  // A line takes 16 values, so the break falls between 15 and 16.
  EXPECT_NE(text.find("15.000000\n16.000000"), std::string::npos);
  EXPECT_EQ(KColladaGetAttribute(array, "count"), "17");
  // Names of 30, 30 and 20 characters.
  const KString names[3] = {KString('a', 30), KString('b', 30), KString('c', 20)};
  xmlNode* named = KColladaAddNameArray(xml.Root(), "n", names, 3);
  const std::string nameText = KColladaElementText(named).GetText();
  // The first two names with their leading blanks take 62 characters. The third would bring the
  // line to 83, so a break replaces its blank.
  EXPECT_EQ(nameText, " " + std::string(30, 'a') + " " + std::string(30, 'b') + "\n" + std::string(20, 'c'));
  EXPECT_STREQ(KColladaArrayElementName("IDREF"), "IDREF_array");
  EXPECT_STREQ(KColladaArrayElementName("other"), "array");
  // A set of -1 leaves the "set" attribute out, while offset 0 is still written.
  xmlNode* input = KColladaAddSharedInput(xml.Root(), "VERTEX", "mesh-vertices", 0, -1);
  EXPECT_EQ(KColladaDump(input), "<input semantic=\"VERTEX\" offset=\"0\" source=\"#mesh-vertices\"/>");
}

// The source writers: the array text, the accessor's count, stride and
// params, and the technique they are under.
TEST(KColladaWriters, SourceElements) {
  KColladaXml xml("<r/>");
  const KFbxVector4 colours[2] = {KFbxVector4(1, 0.5, 0, 1), KFbxVector4(0, 0, 1, 0.25)};
  // Two colours of four components make an array count of 8 and an accessor count of 2 with stride
  // 4; the array has one colour to a line.
  xmlNode* colour = KColladaAddColorSource(xml.Root(), "c", colours, 2);
  EXPECT_EQ(KColladaDump(colour),
            "<source id=\"c\"><float_array id=\"c-array\" count=\"8\">\n1.000000 0.500000 0.000000 1.000000\n"
            "0.000000 0.000000 1.000000 0.250000\n</float_array><technique_common><accessor source=\"#c-array\" "
            "count=\"2\" stride=\"4\"><param name=\"R\" type=\"double\"/><param name=\"G\" type=\"double\"/>"
            "<param name=\"B\" type=\"double\"/><param name=\"A\" type=\"double\"/></accessor></technique_common>"
            "</source>");

  const double values[4] = {1, 2, 3, 4};
  const KString xy[2] = {"X", "Y"};
  // Four values under two names give two rows of stride 2. The last argument chooses between
  // "technique_common" and a "technique" with a profile.
  xmlNode* rows = KColladaAddFloatSource(xml.Root(), "f", xy, 2, values, 4, true);
  EXPECT_EQ(KColladaDump(KColladaFindChild(rows, "technique_common")),
            "<technique_common><accessor source=\"#f-array\" count=\"2\" stride=\"2\"><param name=\"X\" "
            "type=\"float\"/><param name=\"Y\" type=\"float\"/></accessor></technique_common>");
  // Without names the accessor gets a single unnamed param and no stride, and its count is that of
  // the values.
  xmlNode* plain = KColladaAddFloatSource(xml.Root(), "g", nullptr, 0, values, 4, false);
  EXPECT_EQ(KColladaDump(KColladaFindChild(plain, "technique")),
            "<technique profile=\"ELMIRA\"><accessor source=\"#g-array\" count=\"4\"><param type=\"float\"/>"
            "</accessor></technique>");
  EXPECT_EQ(KColladaGetAttribute(KColladaFindChild(plain, "float_array"), "count"), "4");

  const KString names[3] = {"hip", "knee", "foot"};
  // The type text given here goes into the param, and the array element is "Name_array".
  xmlNode* named = KColladaAddNameSource(xml.Root(), "n", names, 3, "name", true);
  EXPECT_EQ(KColladaDump(KColladaFindChild(named, "technique_common")),
            "<technique_common><accessor source=\"#n-array\" count=\"3\"><param type=\"name\"/></accessor>"
            "</technique_common>");
  EXPECT_STREQ(KColladaElementText(KColladaFindChild(named, "Name_array")).GetText(), " hip knee foot");

  // Kit matrices are transposed (the translation ends COLLADA's first row);
  // plain ones are copied row by row.
  KFbxAffineMat44 affine;
  affine.SetIdentity();
  // The kit matrix holds its translation in row 3, so the 7 has to move to the end of row 0 in the
  // text.
  affine.SetElement(3, 0, 7);
  KFbxMat44 plainMatrix;
  plainMatrix.SetIdentity();
  // Already where COLLADA wants it, at the end of row 0; transposing this one would put the 9 in
  // the last row.
  plainMatrix.Set(0, 3, 9);
  const struct {
    xmlNode* source;
    const char* id;
    const char* firstRow;
  } matrices[] = {
      {KColladaAddAffineMatrixSource(xml.Root(), "a", &affine, 1), "a", "1.000000 0.000000 0.000000 7.000000"},
      {KColladaAddMatrixSource(xml.Root(), "m", &plainMatrix, 1), "m", "1.000000 0.000000 0.000000 9.000000"}};
  for (const auto& m : matrices) {
    SCOPED_TRACE(m.id);
    const std::string text = KColladaElementText(KColladaFindChild(m.source, "float_array")).GetText();
    // Compares the line break that opens the array and the first row, which is enough to tell a
    // transposed matrix from a copied one.
    EXPECT_EQ(text.substr(0, 1 + std::strlen(m.firstRow)), std::string("\n") + m.firstRow);
    EXPECT_EQ(KColladaDump(KColladaFindChild(m.source, "technique_common")),
              std::string("<technique_common><accessor source=\"#") + m.id +
                  "-array\" count=\"1\" stride=\"16\"><param type=\"float4x4\"/></accessor></technique_common>");
  }

  const std::unique_ptr<KString[]> texts = KColladaNewStringArray(3);
  ASSERT_NE(texts, nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(texts[size_t(i)].IsEmpty());
}

TEST(KColladaWriters, MatrixTextTransposesAndNumbersAreFixed) {
  KFbxAffineMat44 matrix;
  matrix.SetIdentity();
  // Puts the translation (1, 2, 3) into row 3; in the text it ends the first three rows.
  for (int c = 0; c < 3; ++c)
    matrix.SetElement(3, c, c + 1);
  KString text;
  KColladaMatrixText(text, matrix);
  EXPECT_STREQ(text.Text(),
               "1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 2.000000 0.000000 0.000000 "
               "1.000000 3.000000 0.000000 0.000000 0.000000 1.000000\n");
  EXPECT_STREQ(KColladaNumberText(0.5).Text(), "0.500000");
  // A number too small for six decimals keeps its minus sign.
  EXPECT_STREQ(KColladaNumberText(-0.0000001).Text(), "-0.000000");
}

}  // namespace
