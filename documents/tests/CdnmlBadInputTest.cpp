// Malformed, truncated, hostile and mis-encoded scene documents: the reader
// reports an error with its line and never crashes. Also built under
// AddressSanitizer (documents_reader_asan).
#include "TestFiles.h"

#include "documents/descriptions/CdnioDocument.h"
#include "documents/scene/CdnmlParser.h"

#include <gtest/gtest.h>

#include <random>

using namespace zp;

namespace {

struct BadCase {
  const char* name;
  std::string bytes;
  unsigned line;        // line of the first error; 0: not checked
  const char* message;  // part of the error text; may be empty
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::string Deep(int levels) {
  std::string s = "<DNML>\n";
  for (int i = 0; i < levels; ++i)
    s += "<X>";
  return s + "\n";
}

std::vector<BadCase> BadCases() {
  return {
      {"UnclosedElement", "<?xml version=\"1.0\"?>\n<DNML>\n<SHOT>\n</DNML>\n", 4, "SHOT"},
      {"Truncated", "<?xml version=\"1.0\"?>\n<DNML>\n<SHOT w=\"1", 3, ""},
      {"NotXml", "\x01\x02garbage\xff\xfe", 0, ""},
      {"Empty", "", 0, "empty"},
      {"Latin1BytesDeclaredUtf8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DNML>\n<SHOT n=\"caf\xe9\"/>\n</DNML>\n", 3, "encoding"},
      {"Latin1BytesUndeclared", "<DNML>\n\n<SHOT n=\"\xe9t\xe9\"/>\n</DNML>\n", 3, "encoding"},
      {"StrayByteNamedByValue", "<DNML>\n<SHOT n=\"\x8b\"/>\n</DNML>\n", 2, "the byte 0x8B is not UTF-8 text"},
      {"BrokenSequenceNamedByValue", "<DNML>\n<SHOT n=\"\xe9t\"/>\n</DNML>\n", 2, "the bytes 0xE9 0x74 are not UTF-8"},
      {"Utf16OddLength",
       std::string("<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0\"\0001\0.\0000\0\"\0?\0>\0<\0D\0/\0>", 47), 0, ""},
      {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"X-NOPE\"?>\n<DNML/>\n", 0, ""},
      {"InternalEntities",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE DNML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n"
       "<DNML app=\"&b;&b;&b;\"/>\n",
       2, "DOCTYPE"},
      {"ExternalEntity", "<?xml version=\"1.0\"?>\n<!DOCTYPE DNML SYSTEM \"file:///etc/passwd\">\n<DNML/>\n", 2,
       "DOCTYPE"},
      {"NestedTooDeep", Deep(5000), 2, "nested"},
      {"UndefinedEntity", "<?xml version=\"1.0\"?>\n<DNML app=\"&nope;\"/>\n", 2, ""},
      {"CharacterNotAllowed", "<?xml version=\"1.0\"?>\n<DNML app=\"&#1;\"/>\n", 2, ""},
  };
}

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, FailsWithItsLine) {
  const BadCase& c = GetParam();
  CdnmlDocument doc;
  CdnmlParser parser;
  EXPECT_FALSE(parser.ParseMemory(c.bytes.data(), c.bytes.size(), &doc));
  const std::string error = parser.GetErrorText().ToUtf8();
  EXPECT_FALSE(error.empty());
  if (c.line) {
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << error;
  }
  EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Scene, BadInput, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(BadInput, NumbersThatDoNotParseAreWarnedWithTheirLine) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<DNML>\n<SHOT w=\"abc\" h=\"12px\"/>\n<L s=\"1,5\"/>\n<SHOT tf=\"true\"/>\n</DNML>\n";
  CdnmlDocument doc;
  CdnmlParser parser;
  ASSERT_TRUE(parser.ParseMemory(xml.data(), xml.size(), &doc));
  const auto& d = parser.GetDiagnostics();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].kind, CxmlDiagnostic::Kind::Warning);
  EXPECT_EQ(d[0].line, 3u);
  EXPECT_NE(d[0].message.ToUtf8().find("attribute \"w\" of \"SHOT\": \"abc\""), std::string::npos)
      << d[0].message.ToUtf8();
  EXPECT_EQ(d[2].line, 4u);
  EXPECT_EQ(d[3].line, 5u);
  EXPECT_EQ(doc.GetProject()->GetShot(0)->GetHeight(), 12);
  EXPECT_EQ(doc.GetProject()->GetLocator(0)->GetS(), 1.0);
  EXPECT_TRUE(parser.GetErrorText().IsEmpty());
}

// A word an attribute does not take reads as its fallback with a warning that
// names the attribute, the element, the text and what it was read as.
TEST(BadInput, WordsOutsideTheirTableAreWarnedWithTheirReading) {
  const struct {
    const char* attributes;  // of an EXPORT element on line 3
    int linearUnit, upAxis;
    const char* warning;  // part of the only warning; "" for none
  } cases[] = {
      {"ulin=\"km\" upaxis=\"zvector\"", 4, 3, ""},
      {"ulin=\"1\"", 3, 2, "attribute \"ulin\" of \"EXPORT\": \"1\" is none of its words; read as \"m\""},
      {"ulin=\"parsec\" upaxis=\"mzvector\"", 3, 6, "\"ulin\" of \"EXPORT\": \"parsec\" is none of its words"},
      {"upaxis=\"Zvector\"", 3, 2,
       "attribute \"upaxis\" of \"EXPORT\": \"Zvector\" is none of its words; read as \"yvector\""},
      {"ulin=\"\"", 3, 2, "attribute \"ulin\" of \"EXPORT\": \"\" is none of its words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string xml = std::string("<?xml version=\"1.0\"?>\n<DNML>\n<EXPORT ") + c.attributes + "/>\n</DNML>\n";
    CdnmlDocument doc;
    CdnmlParser parser;
    ASSERT_TRUE(parser.ParseMemory(xml.data(), xml.size(), &doc));
    const CdnmlExportPreferences* e = doc.GetProject()->GetExportPreferences();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetLinearUnit(), c.linearUnit);
    EXPECT_EQ(e->GetUpAxis(), c.upAxis);
    const auto& d = parser.GetDiagnostics();
    if (!*c.warning) {
      EXPECT_TRUE(d.empty());
      continue;
    }
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, CxmlDiagnostic::Kind::Warning);
    EXPECT_EQ(d[0].line, 3u);
    EXPECT_NE(d[0].message.ToUtf8().find(c.warning), std::string::npos) << d[0].message.ToUtf8();
  }
  // A fallback without a word is named by its number; a panorama's "dn" is one of its words.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<DNML>\n<XREF t=\"web\"/>\n<MOSAIC><PAN cx=\"dn\"/></MOSAIC>\n</DNML>\n";
  CdnmlDocument doc;
  CdnmlParser parser;
  ASSERT_TRUE(parser.ParseMemory(xml.data(), xml.size(), &doc));
  const auto& d = parser.GetDiagnostics();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].message.ToUtf8().find("attribute \"t\" of \"XREF\": \"web\" is none of its words; read as 0"),
            std::string::npos)
      << d[0].message.ToUtf8();
}

TEST(BadInput, RangesCannotExhaustMemory) {
  std::string xml = "<?xml version=\"1.0\"?>\n<DNML>\n";
  for (int i = 0; i < 8; ++i)
    xml += "<MGRP><FG f=\"0-16777216 0-16777216\"/></MGRP>\n";
  xml += "</DNML>\n";
  CdnmlDocument doc;
  CdnmlParser parser;
  ASSERT_TRUE(parser.ParseMemory(xml.data(), xml.size(), &doc));
  std::size_t total = 0;
  for (std::size_t i = 0; i < doc.GetProject()->GetMappingGroupCount(); ++i)
    total += doc.GetProject()->GetMappingGroup(i)->GetFaceGroup(0)->GetFaceIndexCount();
  EXPECT_LE(total, static_cast<std::size_t>(CdnmlParser::kRangeBudget) + 64);
  ASSERT_FALSE(parser.GetDiagnostics().empty());
  EXPECT_NE(parser.GetDiagnostics()[0].message.ToUtf8().find("cut"), std::string::npos);
}

// A material group's ranges end at its mesh's last face, wherever the faces
// stand in the mesh, so that a few characters cannot ask for billions of
// numbers; numbers written one by one, and lists of material groups outside
// a mesh, read as they stand.
TEST(BadInput, MaterialGroupRangesEndAtTheMeshsLastFace) {
  const struct {
    const char* name;
    const char* mesh;  // content of a MESH with two faces, or a whole element at top level
    std::vector<int> faces;
    const char* warning;  // part of the only warning, on line 3; "" for none
  } cases[] = {
      {"faces before the group",
       "<F/><F/>\n<MG m=\"1\" f=\"1-2000000000\"/>",
       {1, 2},
       "attribute \"f\" of \"MG\": a range goes past the mesh's 2 faces; cut at face 2"},
      {"faces after the group", "\n<MG m=\"1\" f=\"1-2000000000\"/><F/><F/>", {1, 2}, "past the mesh's 2 faces"},
      {"range within the faces", "<F/><F/>\n<MG m=\"1\" f=\"1-2\"/>", {1, 2}, ""},
      {"numbers one by one kept", "<F/><F/>\n<MG m=\"1\" f=\"2 7 1\"/>", {2, 7, 1}, ""},
      {"range starting past the faces", "<F/><F/>\n<MG m=\"1\" f=\"5-9 1\"/>", {5, 1}, "cut at face 2"},
      {"mesh without faces", "\n<MG m=\"1\" f=\"1-3\"/>", {1}, "past the mesh's 0 faces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = std::string("<?xml version=\"1.0\"?>\n<DNML><SOBJ><MESH>") + c.mesh +
                            "\n</MESH></SOBJ>\n<MG f=\"1-3\"/>\n</DNML>\n";
    CdnmlDocument doc;
    CdnmlParser parser;
    ASSERT_TRUE(parser.ParseMemory(xml.data(), xml.size(), &doc));
    const CdnmlMesh* mesh = doc.GetProject()->GetSceneObject(0)->GetMesh();
    ASSERT_EQ(mesh->GetMaterialGroupCount(), 1u);
    EXPECT_EQ(mesh->GetMaterialGroup(0)->GetFaceIndexList(), c.faces);
    // Outside a mesh nothing bounds a range but the reader's limits.
    const auto* loose = dynamic_cast<const CdnmlMaterialGroup*>(doc.GetProject()->GetChild(1));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetFaceIndexList(), (std::vector<int>{1, 2, 3}));
    const auto& d = parser.GetDiagnostics();
    if (!*c.warning) {
      EXPECT_TRUE(d.empty());
      continue;
    }
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, CxmlDiagnostic::Kind::Warning);
    EXPECT_EQ(d[0].line, 3u);
    EXPECT_NE(d[0].message.ToUtf8().find(c.warning), std::string::npos) << d[0].message.ToUtf8();
  }
}

TEST(BadInput, MissingFile) {
  CdnmlDocument doc;
  CdnmlParser parser;
  EXPECT_FALSE(parser.ParseFile(CdnString(TestDataPath("does-not-exist.dnml")), &doc));
  EXPECT_EQ(doc.GetRoot(), nullptr);
  EXPECT_NE(parser.GetErrorText().ToUtf8().find("cannot open"), std::string::npos);
}

// Every prefix and many corrupted copies of the full fixture, in both
// encodings: no crash, no leak, and a document that can still be freed.
TEST(BadInput, TruncatedAndCorruptedFixturesNeverCrash) {
  CdnmlDocument full;
  CdnmlParser parser;
  ASSERT_TRUE(parser.ParseFile(CdnString(TestDataPath("all_tags.dnml")), &full));
  for (CxmlEncoding enc : {CxmlEncoding::Latin1, CxmlEncoding::Utf16}) {
    const std::string bytes = WriteDocumentBytes(full, enc);
    for (std::size_t n = 0; n < bytes.size(); n += 61) {
      CdnmlDocument doc;
      CdnmlParser p;
      EXPECT_FALSE(p.ParseMemory(bytes.data(), n, &doc));
      EXPECT_FALSE(p.GetErrorText().IsEmpty());
      if (doc.GetRoot()) WriteDocumentBytes(doc, enc);  // what was read can be written
    }
    std::mt19937 random(42);
    for (int round = 0; round < 300; ++round) {
      std::string copy = bytes;
      for (int k = 0; k < 4; ++k)
        copy[random() % copy.size()] = static_cast<char>(random() & 0xFF);
      CdnmlDocument doc;
      CdnmlParser p;
      p.ParseMemory(copy.data(), copy.size(), &doc);
      if (doc.GetRoot()) WriteDocumentBytes(doc, enc);
      CdnioDocument description;
      CdnioParser dp;
      dp.ParseMemory(copy.data(), copy.size(), &description);
    }
  }
}

}  // namespace
