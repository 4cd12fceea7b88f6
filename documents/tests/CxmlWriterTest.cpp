// Byte-exact writing in both encodings against golden files (ISO-8859-1 text;
// the UTF-16 expectation is the same text with its declaration naming UTF-16,
// each character as two little-endian bytes, no byte-order mark).
#include "TestFiles.h"

#include "documents/scene/CdnmlDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

using namespace zp;

namespace {

// Builds documents through the add and set methods, writes them in both encodings and compares the
// bytes with stored golden files. Each builder covers one area of the writer and returns a
// complete document. Several builders also add elements that the writer has to leave out. The add
// methods return a pointer to an element already in the tree, so the builders go on filling it in
// place. The tests after the golden suite check single rules directly, such as character handling,
// indentation, list text, text normalisation and ownership of the root.
std::string ExpectedUtf16(std::string latin1) {
  const std::string from = "encoding=\"ISO-8859-1\"";
  const auto at = latin1.find(from);
  if (at != std::string::npos) latin1.replace(at, from.size(), "encoding=\"UTF-16\"");
  return Utf16Bytes(latin1);
}

std::unique_ptr<CdnmlDocument> EmptyDocument() { return std::make_unique<CdnmlDocument>(); }

// The pointer returned by CreateProject can be ignored because the document keeps its first
// project as root.
std::unique_ptr<CdnmlDocument> NewProject() {
  auto d = std::make_unique<CdnmlDocument>();
  d->CreateProject();
  return d;
}

std::unique_ptr<CdnmlDocument> BinaryObject() {
  auto d = NewProject();
  CdnmlPreferences* prefs = d->GetProject()->AddPreferences();
  CdnmlBinaryObject* blob = prefs->AddBinaryObject();
  blob->SetName(u"blob");
  blob->SetSize(46);
  std::vector<std::uint8_t> bytes;
  // 46 bytes are 15 groups of three and one byte over, so the last base64 group is a partial one.
  for (int i = 0; i < 46; ++i)
    bytes.push_back(static_cast<std::uint8_t>(i));
  blob->SetData(bytes);
  // Omitted: data with size 0, and size without data.
  CdnmlBinaryObject* sizeZero = prefs->AddBinaryObject();
  sizeZero->SetData(bytes);
  prefs->AddBinaryObject()->SetSize(5);
  return d;
}

std::unique_ptr<CdnmlDocument> SampledFunction() {
  auto d = NewProject();
  CdnmlCameraInfo* info = d->GetProject()->AddCameraInfo();
  CdnmlFunc* f = info->AddCameraResponse()->AddFunc();
  // Each sample holds one value because the function keeps its default dimension of 1. The samples
  // run from 0 to 12 in steps of 0.5.
  for (int i = 0; i < 25; ++i)
    f->AddSample({i * 0.5});
  // An empty distortion function of dimension 1 leaves its holder out.
  info->AddCameraDistortion()->AddFunc();
  return d;
}

std::unique_ptr<CdnmlDocument> LookupTable() {
  auto d = std::make_unique<CdnmlDocument>();
  auto* pair = new CdnmlPairEqualizationFunc;
  // The document takes over the allocated element, which here is a root that is not a project.
  d->SetRoot(pair);
  CdnmlLookupTable* lut = pair->AddLookupTable();
  for (int v : {0, 128, 255})
    lut->AddValue(static_cast<std::uint8_t>(v));
  // Adds 14 values to the first three, so the table has 17 entries, including both ends of the
  // byte range.
  for (int v = 1; v < 15; ++v)
    lut->AddValue(static_cast<std::uint8_t>(v));
  pair->AddLookupTable()->SetChannel(3);
  pair->GetLookupTable(1)->AddValue(7);
  pair->AddLookupTable();  // luminance without values: omitted
  return d;
}

std::unique_ptr<CdnmlDocument> IntegerLists() {
  auto d = NewProject();
  CdnmlProject* p = d->GetProject();
  CdnmlLocator* l = p->AddLocator();
  for (int v : {1, 2, 3, 7})
    l->AddShotId(v);
  CdnmlTextureMap* map = p->AddMaterial()->AddTextureMap();
  // A run of three followed by a pair: with compression this reads "4-6 10 11", since two
  // neighbours do not form a range.
  for (int v : {4, 5, 6, 10, 11})
    map->AddShotId(v);
  CdnmlSceneObject* o = p->AddSceneObject();
  o->AddTransform();  // no component: omitted
  CdnmlMesh* mesh = o->AddMesh();
  CdnmlFace* f1 = mesh->AddFace();
  for (int v : {1, 2, 3})
    f1->AddVertexIndex(v);
  CdnmlFace* f2 = mesh->AddFace();
  for (int v : {4, 5, 6, 7}) {
    f2->AddVertexIndex(v);
    // The three index lists get different numbers, for example 4, 1 and 9 for the first corner, so
    // a mix-up between them shows in the output.
    f2->AddNormalIndex(v - 3);
    f2->AddTextureIndex(v + 5);
  }
  mesh->AddSharpEdge();  // empty: omitted
  CdnmlMaterialGroup* g1 = mesh->AddMaterialGroup();
  for (int v : {1, 2, 3, 5})
    g1->AddFaceIndex(v);
  mesh->AddMaterialGroup()->SetMaterialId(2);
  CdnmlMappingGroup* mg = p->AddMappingGroup();
  CdnmlFaceGroup* fg1 = mg->AddFaceGroup();
  for (int v : {0, 1, 2, 5})
    fg1->AddFaceIndex(v);
  CdnmlFaceGroup* fg2 = mg->AddFaceGroup();
  fg2->SetObject(1);
  // Neither the falling pair 3 2 nor the rising pair 8 9 is long enough for a range, and the order
  // must stay as added.
  for (int v : {3, 2, 8, 9})
    fg2->AddFaceIndex(v);
  CdnmlPointRelation* rel = p->AddPointRelation();
  rel->SetKind(7);
  rel->SetValue(1.5);
  for (int v : {12, 13, 14})
    rel->AddLocatorId(v);
  return d;
}

std::unique_ptr<CdnmlDocument> Escaping() {
  auto d = NewProject();
  CdnmlProject* p = d->GetProject();
  // The "&amp;" in this name is five plain characters. Its ampersand has to be escaped again, or
  // reading the file back would shorten it to "&".
  p->AddShot()->SetName(u"a\"b<c>d&e'f&amp;g");
  p->AddXref()->SetUrl(u"&amp;&");
  auto* unknown = new CxmlElement(u"UNKNOWN");
  unknown->AddText(u"  text with <tag> & \"quotes\"  ");
  // The tree takes over the allocated element, so it is not deleted here.
  p->AddChild(unknown);
  auto* value = new CdnmlStringValue;
  // These characters need references in an attribute value, since a parser would turn them into
  // spaces if they were written literally.
  value->SetName(u"tab\tlf\ncr\r");
  p->AddChild(value);
  return d;
}

std::unique_ptr<CdnmlDocument> Rounding() {
  auto d = NewProject();
  CdnmlProject* p = d->GetProject();
  CdnmlShot* s1 = p->AddShot();
  s1->SetRow(2.00049);
  // 0.0625 is 1/16 and exact in binary, so at three decimals it is a true tie. The second shot
  // uses the negative value to cover the other sign.
  s1->SetColumn(0.0625);
  s1->SetTick(0.0004);
  s1->AddCameraFrame()->SetPrincipalPointX(0.5000001);
  CdnmlImagePlane* i1 = s1->AddImagePlane();
  i1->SetCurrentFrame(0);
  i1->SetG(1.004);
  CdnmlShot* s2 = p->AddShot();
  s2->SetColumn(-0.0625);
  CdnmlImagePlane* i2 = s2->AddImagePlane();
  // A negative frame is written as an unsigned 32-bit number, so -2 becomes 4294967294.
  i2->SetCurrentFrame(-2);
  i2->SetG(1.006);
  CdnmlColor* c = p->AddMaterial()->AddColor();
  c->SetRed(1);
  c->SetGreen(2);
  c->SetBlue(255);
  CdnmlSceneObject* o = p->AddSceneObject();
  CdnmlMesh* mesh = o->AddMesh();
  CdnmlNormal* n = mesh->AddNormal();
  n->SetX(0.12345);
  n->SetZ(1);
  mesh->AddTextureCoordinate()->SetU(0.123456);
  o->AddTransform()->AddRotation()->SetX(std::numeric_limits<double>::quiet_NaN());
  CdnmlPreferences* prefs = p->AddPreferences();
  CdnmlRealValue* big = prefs->AddRealValue();
  big->SetName(u"big");
  // Seven digits are more than a stream's default precision of six, which would print 1.23457e+06.
  big->SetValue(1234567.0);
  CdnmlIntegerValue* minus = prefs->AddIntegerValue();
  minus->SetName(u"minus");
  minus->SetValue(-1);
  p->AddMosaic()->SetUpperCorrection(0.456);
  return d;
}

// The name serves both as the golden file's base name and as the test name, so it may hold only
// letters, digits and underscores and must match the file.
struct GoldenCase {
  const char* name;
  std::function<std::unique_ptr<CdnmlDocument>()> build;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class WriterGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(WriterGolden, MatchesGoldenInBothEncodings) {
  const GoldenCase& c = GetParam();
  const std::string golden = ReadFileBytes(TestDataPath(std::string("golden/") + c.name + ".xml"));
  // Stops at once if there is nothing to compare with, instead of reporting the whole output as a
  // difference twice.
  ASSERT_FALSE(golden.empty());
  auto doc = c.build();
  EXPECT_EQ(WriteDocumentBytes(*doc, CxmlEncoding::Latin1), golden);
  // The same document is written a second time, so the first write must not have changed it.
  EXPECT_EQ(WriteDocumentBytes(*doc, CxmlEncoding::Utf16), ExpectedUtf16(golden));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, WriterGolden,
    testing::Values(GoldenCase{"empty_document", EmptyDocument}, GoldenCase{"new_project", NewProject},
                    GoldenCase{"binary_object", BinaryObject}, GoldenCase{"sampled_function", SampledFunction},
                    GoldenCase{"lookup_table", LookupTable}, GoldenCase{"integer_lists", IntegerLists},
                    GoldenCase{"escaping", Escaping}, GoldenCase{"rounding", Rounding}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// Characters outside the encoding or outside XML: written so that the file
// stays well-formed and reads back as close as the encoding allows.
TEST(XmlWriter, CharactersOutsideTheEncodingOrXml) {
  CdnmlStringValue v;
  // In Latin-1, U+00E9 fits as one byte, while U+4E2D and U+1F600 become the decimal references
  // 20013 and 128512. The lone surrogate, the control character 1 and U+FFFE are not allowed in
  // XML even as references, so each is replaced by U+FFFD, which is 65533.
  v.SetName(std::u16string(u"\u00e9\u4e2d") + u"\U0001F600" + char16_t(0xD800) + u"x" + char16_t(1) + char16_t(0xFFFE));
  EXPECT_EQ(WriteElementBytes(v, CxmlEncoding::Latin1),
            "<VSTR n=\"\xe9&#20013;&#128512;&#65533;x&#65533;&#65533;\" v=\"\"/>\n");
  EXPECT_EQ(WriteElementBytes(v, CxmlEncoding::Utf16),
            Utf16Bytes(std::u16string(u"<VSTR n=\"\u00e9\u4e2d\U0001F600\uFFFDx\uFFFD\uFFFD\" v=\"\"/>\n")));
}

TEST(XmlWriter, DocumentWithNameGetsDoctypeLine) {
  // The name given to the document supplies the DTD file name, and the tag of the root supplies
  // the DOCTYPE name.
  CxmlDocument d(u"prefs");
  d.SetRoot(new CxmlElement(u"ROOT"));
  EXPECT_EQ(WriteDocumentBytes(d, CxmlEncoding::Latin1),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE ROOT SYSTEM \"prefs.dtd\">\n<ROOT/>\n");
}

TEST(XmlWriter, IndentAddsOneTabPerLevel) {
  CxmlElement root(u"A");
  auto* b = new CxmlElement(u"B");
  b->AddChild(new CxmlElement(u"C"));
  root.AddChild(b);
  std::ostringstream out;
  {
    // The third argument turns indentation on. The inner scope ends the formatter's life before
    // the stream is read.
    CxmlFormatter f(out, CxmlEncoding::Latin1, true);
    f.WriteElement(root);
  }
  EXPECT_EQ(out.str(), "<A>\n\t<B>\n\t\t<C/>\n\t</B>\n</A>\n");
}

TEST(XmlWriter, IntegerListText) {
  struct Case {
    std::vector<int> values;
    bool compress;
    std::u16string text;
  } cases[] = {
      {{1, 2, 3, 4, 7, 9, 10}, true, u"1-4 7 9 10"},
      {{1, 2}, true, u"1 2"},
      {{4, 5, 6}, true, u"4-6"},
      {{0}, true, u"0"},
      {{}, true, u""},
      {{0, 1, 2, 5}, true, u"0-2 5"},
      {{3, 2}, true, u"3 2"},
      {{1, 2, 3}, false, u"1 2 3"},
      {{2147483646, 2147483647}, true, u"2147483646 2147483647"},
  };
  // A range needs at least three rising neighbours. The row ending in 2147483647 covers the
  // largest int, where computing the next expected value would overflow.
  for (const Case& c : cases)
    EXPECT_EQ(CxmlFormatter::FormatIntList(c.values, c.compress), c.text);
}

TEST(XmlElement, AddTextNormalisesWhiteSpace) {
  CxmlElement e(u"E");
  e.AddText(u"  ab\n\tcd ");
  // Leading white space is dropped and a run inside shrinks to one blank, but a trailing blank
  // stays, so text added later does not stick to the last word.
  EXPECT_EQ(e.GetText().Text(), u"ab cd ");
  CxmlElement longText(u"E");
  std::u16string words;
  // Each word with its blank is 5 characters. The blank at index 79 comes after only 79
  // characters, so the one at 84, after the 17th word, is the first to become a line feed.
  for (int i = 0; i < 30; ++i)
    words += u"word ";
  longText.AddText(words);
  // The first white space once 80 characters were appended becomes a line feed.
  EXPECT_EQ(longText.GetText().Text().find(u'\n'), 84u);
  // The count starts again after the break: 13 words, or 65 characters, remain, too few for
  // another one.
  EXPECT_EQ(longText.GetText().Text().find(u'\n', 85), std::u16string::npos);
}

TEST(XmlDocument, SetRootKeepsTheFirstRoot) {
  CxmlDocument d(u"");
  auto* first = new CxmlElement(u"A");
  // Lives on the stack on purpose. A refused root stays with the caller, and a document that took
  // it anyway would try to delete memory that was never allocated with new.
  CxmlElement second(u"B");
  EXPECT_TRUE(d.SetRoot(first));
  EXPECT_FALSE(d.SetRoot(&second));
  EXPECT_EQ(d.GetRoot(), first);
  // A second project is the caller's: the document keeps its first one and
  // writes as before.
  CdnmlDocument scene;
  CdnmlProject* project = scene.CreateProject();
  ASSERT_NE(project, nullptr);
  const std::string written = WriteDocumentBytes(scene, CxmlEncoding::Latin1);
  // The document does not own this second project, so the caller has to delete it, here through
  // the unique_ptr.
  const std::unique_ptr<CdnmlProject> another(scene.CreateProject());
  ASSERT_NE(another, nullptr);
  EXPECT_NE(another.get(), project);
  EXPECT_EQ(scene.GetProject(), project);
  EXPECT_EQ(scene.GetRoot(), project);
  // A change to the refused project must not show in the document's output.
  another->SetPath(u"elsewhere");
  EXPECT_EQ(WriteDocumentBytes(scene, CxmlEncoding::Latin1), written);
}

}  // namespace
