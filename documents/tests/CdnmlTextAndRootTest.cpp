// Element text through a read and a write (kept as read, escaped only where
// XML requires it) and documents whose root is not the scene root.
#include "TestFiles.h"

#include "documents/scene/CdnmlParser.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Parses short documents and checks two things: that the text of an element survives reading and
// writing, and what the document and parser report about the root. Each text case is read, written
// in both encodings and read again, and must give the same text and the same bytes. The root tests
// compare the parser's diagnostics with the problem text kept by the document. Line numbers in
// diagnostics depend on the declaration taking the first line.
std::string LatinXml(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body; }

bool ParseText(const std::string& xml, CdnmlDocument& doc, CdnmlParser& parser) {
  return parser.ParseMemory(xml.data(), xml.size(), &doc);
}

// Needs a document with a root, so call it only after a successful parse. A missing child gives a
// marker string, which fails the comparison instead of crashing.
std::u16string TextOfFirstChild(const CdnmlDocument& doc) {
  const CxmlElement* e = doc.GetRoot()->GetChild(0);
  return e ? std::u16string(e->GetText().Text()) : std::u16string(u"<no child>");
}

// The text is what the reader returns, after white space is collapsed and references are resolved.
// The written piece is what the file must contain, so the two differ wherever escaping or layout
// applies.
struct TextCase {
  const char* name;
  std::string body;     // the element under the root, as in a file
  std::u16string text;  // its text once read
  std::string written;  // a piece of the written file (Latin-1)
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ElementText : public testing::TestWithParam<TextCase> {};

TEST_P(ElementText, KeptThroughReadAndWrite) {
  const TextCase& c = GetParam();
  CdnmlDocument doc;
  CdnmlParser parser;
  ASSERT_TRUE(ParseText(LatinXml("<DNML>" + c.body + "</DNML>"), doc, parser)) << parser.GetErrorText().ToUtf8();
  EXPECT_EQ(TextOfFirstChild(doc), c.text);
  for (CxmlEncoding enc : {CxmlEncoding::Latin1, CxmlEncoding::Utf16}) {
    const std::string first = WriteDocumentBytes(doc, enc);
    // The expected piece is in Latin-1 bytes. In UTF-16 each character takes two bytes, so the
    // search would find nothing.
    if (enc == CxmlEncoding::Latin1) {
      EXPECT_NE(first.find(c.written), std::string::npos) << first;
    }
    CdnmlDocument again;
    CdnmlParser p2;
    ASSERT_TRUE(ParseText(first, again, p2)) << p2.GetErrorText().ToUtf8() << "\n" << AsUtf8(first, enc);
    EXPECT_EQ(TextOfFirstChild(again), c.text) << AsUtf8(first, enc);
    // Writing the reread document must give the first output again, so the layout added around
    // text does not grow with each save.
    EXPECT_EQ(AsUtf8(WriteDocumentBytes(again, enc), enc), AsUtf8(first, enc));
  }
}

// Longer than the 80 characters after which the next white space in a text becomes a line feed, so
// the blank after each copy turns into a break.
const std::string kLong(100, 'x');

// With a child present, the text goes on lines of its own, and the one line feed before the child
// is layout: "none" followed by it reads back as "none", while "keep trailing " keeps its blank.
// Text after a child is joined to the text before it, so its position is not kept. A ">" is
// escaped only where it would complete "]]>".
INSTANTIATE_TEST_SUITE_P(
    Documents, ElementText,
    testing::Values(
        TextCase{"GreaterThanAsItStands", "<U>a &gt; b > c</U>", u"a > b > c", "<U>a > b > c</U>"},
        TextCase{"QuotesAndApostrophes", "<U>\"q\" 'a'</U>", u"\"q\" 'a'", "<U>\"q\" 'a'</U>"},
        TextCase{"AmpersandAndLessThanEscaped", "<U>&amp;amp; &lt;t&gt;</U>", u"&amp; <t>", "<U>&amp;amp; &lt;t></U>"},
        TextCase{"CdataEndMarkerEscaped", "<U>x ]]&gt; y]]</U>", u"x ]]> y]]", "<U>x ]]&gt; y]]</U>"},
        TextCase{"TrailingBlankWithChild", "<U>keep trailing <Q/></U>", u"keep trailing ", "<U>\nkeep trailing \n<Q/>"},
        TextCase{"NoTrailingBlankWithChild", "<U>none<Q/></U>", u"none", "<U>\nnone\n<Q/>"},
        TextCase{"TextAroundChildren", "<U> head <Q/> tail </U>", u"head tail ", "<U>\nhead tail \n<Q/>"},
        TextCase{"TrailingBlankWithoutChild", "<U>leaf </U>", u"leaf ", "<U>leaf </U>"},
        TextCase{"LongLineBreaksKept", "<U>" + kLong + " " + kLong + " <Q/></U>",
                 u"" + std::u16string(kLong.begin(), kLong.end()) + u"\n" + std::u16string(kLong.begin(), kLong.end()) +
                     u"\n",
                 kLong + "\n" + kLong + "\n\n<Q/>"},
        TextCase{"WhiteSpaceOnlyBetweenChildren", "<U>\n  <Q/>\n  <Y/>\n</U>", u"", "<U>\n<Q/>\n<Y/>\n</U>"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(DocumentRoot, SceneRootReadsWithoutWarning) {
  CdnmlDocument doc;
  CdnmlParser parser;
  ASSERT_TRUE(ParseText(LatinXml("<DNML v=\"1.4.10\"/>"), doc, parser));
  EXPECT_TRUE(parser.GetDiagnostics().empty());
  EXPECT_NE(doc.GetProject(), nullptr);
  EXPECT_TRUE(doc.GetProjectProblem().IsEmpty());
}

// A file may have any element as its root: it is read, the document has no
// project, and the caller is told which root was found.
TEST(DocumentRoot, OtherRootIsReadWithAWarningNamingIt) {
  // One root is a known tag and the other is not. Both contain a DNML element, which must not be
  // taken as the project because it is not the root.
  for (const char* root : {"SHOT", "html"}) {
    CdnmlDocument doc;
    CdnmlParser parser;
    ASSERT_TRUE(ParseText(LatinXml(std::string("<") + root + "><DNML/></" + root + ">"), doc, parser));
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetProject(), nullptr);
    ASSERT_EQ(parser.GetDiagnostics().size(), 1u) << root;
    const CxmlDiagnostic& d = parser.GetDiagnostics()[0];
    EXPECT_EQ(d.kind, CxmlDiagnostic::Kind::Warning);
    EXPECT_EQ(d.line, 2u);
    const std::string quoted = std::string("\"") + root + "\"";
    EXPECT_NE(d.message.ToUtf8().find("root element is " + quoted), std::string::npos) << d.message.ToUtf8();
    EXPECT_NE(d.message.ToUtf8().find("\"DNML\""), std::string::npos);
    // The document gives the same message as the parser, so a caller that holds only the document
    // can still explain the missing project.
    EXPECT_EQ(doc.GetProjectProblem().ToUtf8(), d.message.ToUtf8());
    // A warning leaves the error text empty, so that text can be used to tell a failed parse from
    // a successful one.
    EXPECT_TRUE(parser.GetErrorText().IsEmpty());
  }
}

TEST(DocumentRoot, NoRootIsAProblemToo) {
  CdnmlDocument doc;
  CdnmlParser parser;
  // A declaration alone is not a complete XML document, so the parse fails. The problem text must
  // still be set, although no root was ever attached.
  EXPECT_FALSE(ParseText(LatinXml(""), doc, parser));
  EXPECT_NE(doc.GetProjectProblem().ToUtf8().find("no root element"), std::string::npos);
}

}  // namespace
