// Reading scene documents: a fixture with every tag and every attribute away
// from its default survives read-write-read-write byte for byte, and the
// reader's attachment and conversion rules.
#include "TestFiles.h"

#include "documents/scene/CdnmlParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "CdnmlTagTable.inc"

using namespace zp;

namespace {

// Parses small scene documents, either inline text or the all_tags.dnml fixture, and checks the
// typed tree that results. The AllTags tests parse the fixture in SetUp, then hold the tree
// against its own written form, the tag table and expected values. The ReaderRules cases pair an
// XML body with a callback that inspects the parsed document, so a new rule is one more row in the
// table. The document holds the tree and the id lookups, while the parser holds the diagnostics
// and the error text that failed assertions print.
bool Parse(const std::string& xml, CdnmlDocument& doc, CdnmlParser& parser) {
  return parser.ParseMemory(xml.data(), xml.size(), &doc);
}

std::string Xml(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body; }

// Walks the tree depth first. An element with type code 0 is not recorded, but its children are
// still visited, because typed elements can sit inside unknown ones.
void CollectTypedTags(const CxmlElement* e, std::set<std::u16string>& tags) {
  if (e->GetTypeCode() != 0) tags.insert(std::u16string(e->GetTag()));
  for (std::size_t i = 0; i < e->GetChildCount(); ++i)
    CollectTypedTags(e->GetChild(i), tags);
}

// GoogleTest builds a new fixture object for each test, so the file is parsed again each time and
// no test sees changes made by another.
class AllTags : public testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
    // project without checking it for null.
    ASSERT_TRUE(parser.ParseFile(CdnString(TestDataPath("all_tags.dnml")), &doc)) << parser.GetErrorText().ToUtf8();
    ASSERT_NE(doc.GetProject(), nullptr);
  }
  CdnmlParser parser;
  CdnmlDocument doc;
};

TEST_F(AllTags, ReadWriteReadWriteIsByteIdenticalInBothEncodings) {
  EXPECT_TRUE(parser.GetDiagnostics().empty());
  for (CxmlEncoding enc : {CxmlEncoding::Utf16, CxmlEncoding::Latin1}) {
    // The starting point is the writer's output, not the bytes of the fixture file, so the file
    // may be laid out differently from what the writer produces.
    const std::string first = WriteDocumentBytes(doc, enc);
    CdnmlDocument again;
    CdnmlParser p2;
    ASSERT_TRUE(Parse(first, again, p2)) << p2.GetErrorText().ToUtf8();
    EXPECT_TRUE(p2.GetDiagnostics().empty());
    const std::string second = WriteDocumentBytes(again, enc);
    // Comparing as UTF-8 first gives a readable difference on failure. The next check compares the
    // raw bytes, and as a plain boolean it does not dump them.
    EXPECT_EQ(AsUtf8(second, enc), AsUtf8(first, enc));
    EXPECT_TRUE(second == first);
  }
}

TEST_F(AllTags, UsesEveryTagTypedAndWritesEveryAttribute) {
  std::set<std::u16string> typed;
  CollectTypedTags(doc.GetRoot(), typed);
  // Attributes are written only away from their defaults, so finding each
  // attribute name in the output shows the fixture sets it.
  const std::string text = WriteDocumentBytes(doc, CxmlEncoding::Latin1);
  // Keyed by tag name, so the attributes of all elements with one tag are merged and the fixture
  // may spread them over several elements.
  std::map<std::string, std::set<std::string>> written;
  std::istringstream lines(text);
  std::string line;
  // Relies on output without indentation, where a start tag opens its line. Closing tags and the
  // XML declaration do not match, because a letter must follow the "<".
  const std::regex tagRe("^<([A-Za-z]+)");
  const std::regex attrRe(" ([A-Za-z0-9]+)=\"");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, tagRe)) continue;
    auto& set = written[m[1]];
    for (auto it = std::sregex_iterator(line.begin(), line.end(), attrRe); it != std::sregex_iterator(); ++it)
      set.insert((*it)[1]);
  }
  // Pins the size of the table. A shortened or empty table would otherwise pass the loop below
  // with fewer checks, and a new tag needs this number and the fixture changed together.
  EXPECT_EQ(CdnmlTagTable().size(), 70u);
  for (const CdnmlTagAttributes& t : CdnmlTagTable()) {
    const std::string tag = CdnString(t.tag).ToUtf8();
    EXPECT_TRUE(typed.count(t.tag)) << tag;
    // The index operator creates an empty set for a tag that was never written, so each of its
    // attributes is reported as missing.
    for (const std::u16string& a : t.attributes)
      EXPECT_TRUE(written[tag].count(CdnString(a).ToUtf8())) << tag << " " << CdnString(a).ToUtf8();
  }
}

TEST_F(AllTags, KeepsUnknownContent) {
  const std::string text = WriteDocumentBytes(doc, CxmlEncoding::Latin1);
  // The first two pieces end in ">", so an unknown attribute must come last in its start tag. The
  // longer ones also fix the order of text and children inside unknown elements.
  for (const char* kept :
       {" unknownRootAttr=\"x\">", " zz=\"unknown attribute\">",
        "<UNKNOWN foo=\"bar\" baz=\"a&amp;b\">\nkept text\n<V x=\"1\" y=\"2\" z=\"3\"/>\n<DEEPER/>\n</UNKNOWN>\n",
        "<FUTUREKIND level=\"3\">\n<SOBJ i=\"99\" n=\"inside unknown\"/>\n</FUTUREKIND>\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST_F(AllTags, ReadsTypedValues) {
  CdnmlProject* p = doc.GetProject();
  EXPECT_EQ(p->GetVersion().Text(), u"dnml-v");
  EXPECT_EQ(p->GetWorldReferenceSystem(), 10);
  ASSERT_EQ(p->GetShotCount(), 1u);
  CdnmlShot* shot = p->GetShot(0);
  EXPECT_EQ(shot->GetName().Text(), u"shot n & <x> \"q\"");
  EXPECT_EQ(shot->GetRotation(), 2);
  EXPECT_FALSE(shot->GetTf());
  CdnmlImagePlane* plane = shot->GetImagePlane();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->GetCurrentFrame(), -5);  // written unsigned, read back as stored
  CdnmlExif* exif = plane->GetExif(0);
  EXPECT_EQ(exif->GetIntegerValue(0)->GetValue(), -5);
  // An XML parser turns a literal tab or line feed in an attribute value into a space, so these
  // characters survive only as character references.
  EXPECT_EQ(exif->GetStringValue(0)->GetValue().Text(), u"caf\u00e9 \u4e2d\ntab\tend");
  CdnmlLookupTable* lut = plane->GetEqualization()->GetPairFunction(0)->GetLookupTable(0);
  ASSERT_EQ(lut->GetValueCount(), 5u);
  EXPECT_EQ(lut->GetValue(4), 44);  // 300 keeps its low 8 bits
  EXPECT_EQ(lut->GetChannel(), 2);
  CdnmlFunc* func = p->GetCameraInfo(0)->GetCameraResponse()->GetFunc();
  ASSERT_EQ(func->GetSampleCount(), 2u);
  EXPECT_EQ(func->GetSample(1), (std::vector<double>{3, 4.25}));
  CdnmlBinaryObject* blob = p->GetPreferences()->GetBinaryObject(0);
  // Stops the test before the next line indexes the last of the 46 bytes.
  ASSERT_EQ(blob->GetData().size(), 46u);
  EXPECT_EQ(blob->GetData()[45], 45);
  // Exclusive pairs: the first of colour or texture map, of pattern or area.
  ASSERT_EQ(p->GetMaterialCount(), 2u);
  EXPECT_NE(p->GetMaterial(1)->GetColor(), nullptr);
  EXPECT_EQ(p->GetMaterial(1)->GetTextureMap(), nullptr);
  // Lists with ranges.
  EXPECT_EQ(p->GetLocator(0)->GetShotIdList(), (std::vector<int>{1, 2, 3, 7}));
  // A shot under EXPORT is typed and indexed but not in the project's list;
  // the later element with the same id holds the index.
  CdnmlShot* indexed = doc.FindShot(8);
  ASSERT_NE(indexed, nullptr);
  EXPECT_NE(indexed, shot);
  EXPECT_NE(indexed->GetImagePlane(), nullptr);
  // A scene object inside an unknown element is typed and indexed too.
  EXPECT_NE(doc.FindSceneObject(99), nullptr);
}

// One rule: a body without its XML declaration, and a check that runs only after the parse
// succeeded. The name becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
struct ReadCase {
  const char* name;
  const char* body;
  std::function<void(CdnmlDocument&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. It makes failures show the case name instead of raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReaderRules : public testing::TestWithParam<ReadCase> {};

TEST_P(ReaderRules, Holds) {
  CdnmlDocument doc;
  CdnmlParser parser;
  ASSERT_TRUE(Parse(Xml(GetParam().body), doc, parser)) << parser.GetErrorText().ToUtf8();
  GetParam().check(doc);
}

const ReadCase kReadCases[] = {
    {"BoolReadsOnlyNumbers", "<DNML><SHOT tf=\"true\"/><SHOT tf=\"1\" sync=\"yes\"/></DNML>",
     [](CdnmlDocument& d) {
       // The attribute is converted as a number: "true" has no leading digits and gives 0, hence
       // false. "yes" on the second shot ends the same way.
       EXPECT_FALSE(d.GetProject()->GetShot(0)->GetTf());
       EXPECT_TRUE(d.GetProject()->GetShot(1)->GetTf());
       EXPECT_FALSE(d.GetProject()->GetShot(1)->GetSync());
     }},
    {"IntegersReadTheirPrefixAndSaturate", "<DNML><SHOT w=\"12abc\" h=\"abc\" ci=\"4294967295\"/></DNML>",
     [](CdnmlDocument& d) {
       CdnmlShot* s = d.GetProject()->GetShot(0);
       // Reading stops at the first character that is not a digit, so "12abc" gives 12 and "abc"
       // gives 0. 4294967295 is above the int range and is clamped to 2147483647, not wrapped to
       // -1.
       EXPECT_EQ(s->GetWidth(), 12);
       EXPECT_EQ(s->GetHeight(), 0);
       EXPECT_EQ(s->GetCameraInfoId(), 2147483647);
     }},
    {"ColourComponentsKeepLowBits", "<DNML><PREFS><VCLR r=\"300\" g=\"-1\" b=\"256\"/></PREFS></DNML>",
     [](CdnmlDocument& d) {
       CdnmlColorValue* c = d.GetProject()->GetPreferences()->GetColorValue(0);
       // Each component is cut to 8 bits and not clamped: 300 - 256 is 44, -1 becomes 255 and 256
       // becomes 0.
       EXPECT_EQ(c->GetRed(), 44);
       EXPECT_EQ(c->GetGreen(), 255);
       EXPECT_EQ(c->GetBlue(), 0);
     }},
    {"WordsAreCaseSensitiveWithFallbacks", "<DNML><SHOT vup=\"R180\"/><CINF fbs=\"q\" type=\"sunex\"/></DNML>",
     [](CdnmlDocument& d) {
       // An unexpected word does not fail the parse. The getter still returns a code, here 1 for
       // the upper-case "R180" and 0 for "q" in the next check.
       EXPECT_EQ(d.GetProject()->GetShot(0)->GetRotation(), 1);
       EXPECT_EQ(d.GetProject()->GetCameraInfo(0)->GetFilmBackStatus(), 0);
       EXPECT_EQ(d.GetProject()->GetCameraInfo(0)->GetType(), 6);
     }},
    {"SecondSingleKindIsOnlyAChild",
     "<DNML><CINF><RESP><FUNC dim=\"1\">1</FUNC></RESP><RESP><FUNC>2 3</FUNC></RESP></CINF></DNML>",
     [](CdnmlDocument& d) {
       CdnmlCameraInfo* c = d.GetProject()->GetCameraInfo(0);
       // Both RESP elements stay in the child list, but the getter keeps pointing at the first.
       EXPECT_EQ(c->GetChildCount(), 2u);
       EXPECT_EQ(c->GetCameraResponse(), c->GetChild(0));
       // The cast holds because the second RESP is still built as its own type. Its FUNC gives no
       // dim, so "2 3" counts as two samples of one value each.
       EXPECT_EQ(static_cast<CdnmlCameraResponse*>(c->GetChild(1))->GetFunc()->GetSampleCount(), 2u);
     }},
    {"ExclusivePairsTakeOnlyTheFirst",
     "<DNML><MTL><MAP/><C r=\"1\"/></MTL><MTL><C r=\"2\"/><C r=\"3\"/></MTL>"
     "<SHOT><IPLN><IFRM><M><TKP o=\"1\"/><TKA o=\"2\"/></M></IFRM></IPLN></SHOT></DNML>",
     [](CdnmlDocument& d) {
       // Document order decides. MAP comes first and takes the slot, and the C after it stays a
       // typed child that GetColor does not return.
       CdnmlMaterial* textured = d.GetProject()->GetMaterial(0);
       EXPECT_NE(textured->GetTextureMap(), nullptr);
       EXPECT_EQ(textured->GetColor(), nullptr);
       ASSERT_EQ(textured->GetChildCount(), 2u);
       EXPECT_EQ(textured->GetChild(1)->GetTypeCode(), kCdnmlTypeColor);
       CdnmlMaterial* coloured = d.GetProject()->GetMaterial(1);
       ASSERT_NE(coloured->GetColor(), nullptr);
       // Two elements of the same kind follow the same rule: the C with r 2 is kept and the one
       // with r 3 does not replace it.
       EXPECT_EQ(coloured->GetColor()->GetRed(), 2);
       EXPECT_EQ(coloured->GetChildCount(), 2u);
       CdnmlMarker* m = d.GetProject()->GetShot(0)->GetImagePlane()->GetImageFrame(0)->GetMarker(0);
       ASSERT_NE(m->GetTrackingPattern(), nullptr);
       EXPECT_EQ(m->GetTrackingArea(), nullptr);
       EXPECT_EQ(m->GetChildCount(), 2u);
     }},
    {"VertexGoesToItsParentsList",
     "<DNML><SOBJ><MESH><V x=\"1\"/></MESH><LINE><V/></LINE></SOBJ><RULER><V/></RULER>"
     "<SHOT><V/></SHOT></DNML>",
     [](CdnmlDocument& d) {
       CdnmlSceneObject* o = d.GetProject()->GetSceneObject(0);
       // The same V tag lands in the list of whichever parent holds it: mesh, line or ruler.
       EXPECT_EQ(o->GetMesh()->GetVertexCount(), 1u);
       EXPECT_EQ(o->GetMesh()->GetVertex(0)->GetX(), 1.0);
       EXPECT_EQ(o->GetLine()->GetVertexCount(), 1u);
       EXPECT_EQ(d.GetProject()->GetRuler(0)->GetVertexCount(), 1u);
       CdnmlShot* s = d.GetProject()->GetShot(0);
       // A shot has no vertex list, so the V is reachable only as a child, though it keeps its
       // vertex type.
       ASSERT_EQ(s->GetChildCount(), 1u);
       EXPECT_EQ(s->GetChild(0)->GetTypeCode(), kCdnmlTypeVertex);
     }},
    {"NestedProjectIsAChildOnly", "<DNML><DNML v=\"2\"/></DNML>",
     [](CdnmlDocument& d) {
       // The inner v="2" must not reach the outer project, which has no v attribute and so reports
       // the default version 1.4.10.
       EXPECT_EQ(d.GetProject()->GetChildCount(), 1u);
       EXPECT_EQ(d.GetProject()->GetChild(0)->GetTypeCode(), kCdnmlTypeProject);
       EXPECT_EQ(d.GetProject()->GetVersion().Text(), u"1.4.10");
     }},
    {"AnyKnownTagMayBeTheRoot", "<SHOT i=\"4\"><IPLN img=\"a.jpg\"/></SHOT>",
     [](CdnmlDocument& d) {
       // The project exists only when the root is DNML, yet the id lookup works without one.
       EXPECT_EQ(d.GetProject(), nullptr);
       ASSERT_NE(d.GetRoot(), nullptr);
       EXPECT_EQ(d.GetRoot()->GetTypeCode(), kCdnmlTypeShot);
       EXPECT_EQ(d.FindShot(4), d.GetRoot());
     }},
    {"SecondTopLevelElementIsDropped", "<DNML/>",
     [](CdnmlDocument& d) { EXPECT_EQ(d.GetProject()->GetChildCount(), 0u); }},
    {"DuplicateIdsKeepBothElements", "<DNML><SHOT i=\"3\" n=\"a\"/><SHOT i=\"3\" n=\"b\"/></DNML>",
     [](CdnmlDocument& d) {
       // The list keeps both shots in document order, while the lookup holds one element per id
       // and the later one replaces the earlier.
       EXPECT_EQ(d.GetProject()->GetShotCount(), 2u);
       EXPECT_EQ(d.FindShot(3), d.GetProject()->GetShot(1));
     }},
    {"BinaryObjectDecodesAcrossWhiteSpace", "<DNML><PREFS><VBLOB s=\"3\">\n  QU\nJ\tD  </VBLOB></PREFS></DNML>",
     [](CdnmlDocument& d) {
       // Blanks, line feeds and tabs are skipped, even inside a base64 group: the pieces join to
       // "QUJD", which decodes to the three bytes A, B and C.
       EXPECT_EQ(d.GetProject()->GetPreferences()->GetBinaryObject(0)->GetData(),
                 (std::vector<std::uint8_t>{'A', 'B', 'C'}));
     }},
    {"TransformOfAnObjectWithoutXfHasNoComponent", "<DNML><SOBJ/></DNML>",
     [](CdnmlDocument& d) {
       // The object has a transform although the body contains none. With no children it reports
       // itself as omitted, so callers can use it without a null check.
       const CdnmlTransform* t = d.GetProject()->GetSceneObject(0)->GetTransform(0);
       ASSERT_NE(t, nullptr);
       EXPECT_EQ(t->GetChildCount(), 0u);
       EXPECT_TRUE(t->IsOmitted());
     }},
};

INSTANTIATE_TEST_SUITE_P(Scene, ReaderRules, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// A test of its own because Holds demands a successful parse and this one must fail. The table's
// cases run under the "Scene/" prefix, so the shared suite name does not clash.
TEST(ReaderRules, SecondTopLevelElementAfterTheRootIsDropped) {
  // Not well-formed XML either: the parse fails, and the root read before stays.
  CdnmlDocument doc;
  CdnmlParser parser;
  EXPECT_FALSE(Parse(Xml("<DNML/><DNML v=\"x\"/>"), doc, parser));
  ASSERT_NE(doc.GetProject(), nullptr);
  EXPECT_EQ(doc.GetProject()->GetVersion().Text(), u"1.4.10");
}

TEST(ReaderRules, GenericElementsUnderTheBaseParser) {
  // The base parser and document build generic elements without scene types.
  CxmlDocument doc(u"");
  CxmlParser parser;
  const std::string xml = Xml("<A x=\"1\"><B><![CDATA[QUJD]]></B></A>");
  ASSERT_TRUE(parser.ParseMemory(xml.data(), xml.size(), &doc));
  ASSERT_NE(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.GetRoot()->GetAttribute(0)->GetValue().Text(), u"1");
  // CDATA arrives as ordinary text and stays "QUJD". Decoding base64 belongs to the typed binary
  // object, not to the base parser.
  EXPECT_EQ(doc.GetRoot()->GetChild(0)->GetText().Text(), u"QUJD");
}

}  // namespace
