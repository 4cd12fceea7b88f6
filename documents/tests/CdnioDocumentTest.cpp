// Translator descriptions: built from the translators' table, written, read
// back and compared; reading rules for misplaced and unknown content.
#include "TestFiles.h"

#include "documents/descriptions/CdnioDocument.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Build fills a document from one table row through the typed setters, WriteDocumentBytes turns it
// into UTF-16 bytes, and Read parses those bytes into a second, empty document. The round trip
// checks the second document against the row and then writes it again, so a loss that no getter
// shows still appears as a byte difference. The other two tests pin the exact text of one row and
// feed hand-written XML with missing, unknown and misplaced content. The tests share only the
// constant table, so they can run in any order.
struct TranslatorRow {
  const char16_t* vendor;
  const char16_t* version;
  const char16_t* command;
  const char16_t* owner;
  const char16_t* title;
  const char16_t* extension;
  std::vector<std::uint32_t> features;
  std::vector<std::uint32_t> supports;
};

// The first row has a vendor outside ASCII and a list of image formats; the second has no formats
// and so covers the empty list. WritesTheSystemsForm takes its row by index 1, so reordering the
// rows breaks its expected text.
const TranslatorRow kTranslators[] = {
    {u"Maker\u00ae",
     u"1.6",
     u"Dnml2Fbx.exe",
     u"Maker",
     u"FBX",
     u"fbx",
     {kCdnioModels, kCdnioCameras, kCdnioLocators, kCdnioMaterials},
     {kCdnioJpg, kCdnioPic, kCdnioTga, kCdnioTif}},
    {u"Maker", u"2011.1.8", u"Dnml2Dwg.exe", u"Maker", u"Drawing", u"dwg", {kCdnioModels, kCdnioLocators}, {}},
};

// The root version and the feature settings are left alone here, so the tests see the defaults for
// them: "1.0" and kCdnioEnabled. The 1.4.10 is repeated in both tests that call this.
void Build(CdnioDocument& doc, const TranslatorRow& row) {
  CdnioExporter* exporter = doc.CreateRoot()->AddExporter();
  CdnioTranslator* t = exporter->AddTranslator();
  t->SetVendor(row.vendor);
  t->SetVersion(row.version);
  t->SetDnmlVersion(u"1.4.10");
  t->SetCommand(row.command);
  CdnioTargetFormat* target = t->CreateTargetFormat();
  target->SetOwner(row.owner);
  target->SetTitle(row.title);
  target->AddExtension()->SetString(row.extension);
  for (std::uint32_t f : row.features)
    exporter->AddFeature()->SetItem(f);
  for (std::uint32_t s : row.supports)
    exporter->AddImageFormat()->SetFormat(s);
}

// The parser is gone when this returns, and its error text with it; callers get only success or
// failure and go on using the document alone.
bool Read(const std::string& bytes, CdnioDocument& doc) {
  CdnioParser parser;
  return parser.ParseMemory(bytes.data(), bytes.size(), &doc);
}

TEST(TranslatorDescription, WrittenReadBackComparesEqual) {
  for (const TranslatorRow& row : kTranslators) {
    CdnioDocument doc;
    Build(doc, row);
    const std::string bytes = WriteDocumentBytes(doc, CxmlEncoding::Utf16);
    CdnioDocument back;
    // ASSERT rather than EXPECT, because the lines below dereference what the parse produced.
    ASSERT_TRUE(Read(bytes, back));
    ASSERT_NE(back.GetTypedRoot(), nullptr);
    EXPECT_EQ(back.GetTypedRoot()->GetVersion().Text(), u"1.0");
    ASSERT_EQ(back.GetTypedRoot()->GetExporterCount(), 1u);
    const CdnioExporter* e = back.GetTypedRoot()->GetExporter(0);
    const CdnioTranslator* t = e->GetTranslator();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetVendor().Text(), row.vendor);
    EXPECT_EQ(t->GetVersion().Text(), row.version);
    EXPECT_EQ(t->GetDnmlVersion().Text(), u"1.4.10");
    EXPECT_EQ(t->GetCommand().Text(), row.command);
    ASSERT_NE(t->GetTargetFormat(), nullptr);
    EXPECT_EQ(t->GetTargetFormat()->GetOwner().Text(), row.owner);
    EXPECT_EQ(t->GetTargetFormat()->GetTitle().Text(), row.title);
    ASSERT_EQ(t->GetTargetFormat()->GetExtensionCount(), 1u);
    EXPECT_EQ(t->GetTargetFormat()->GetExtension(0)->GetString().Text(), row.extension);
    // An index one past the last extension gives null, not a failure.
    EXPECT_EQ(t->GetTargetFormat()->GetExtension(1), nullptr);
    ASSERT_EQ(e->GetFeatureCount(), row.features.size());
    for (std::size_t i = 0; i < row.features.size(); ++i) {
      EXPECT_EQ(e->GetFeature(i)->GetItem(), row.features[i]);
      EXPECT_EQ(e->GetFeature(i)->GetSetting(), kCdnioEnabled);
    }
    ASSERT_EQ(e->GetImageFormatCount(), row.supports.size());
    for (std::size_t i = 0; i < row.supports.size(); ++i)
      EXPECT_EQ(e->GetImageFormat(i)->GetFormat(), row.supports[i]);
    // Writing what was read must reproduce the first bytes exactly, which also covers attribute
    // order and left-out defaults.
    EXPECT_EQ(WriteDocumentBytes(back, CxmlEncoding::Utf16), bytes);
  }
}

TEST(TranslatorDescription, WritesTheSystemsForm) {
  CdnioDocument doc;
  // The enabled setting is a default and is left out, and the empty format list leaves no support
  // element.
  Build(doc, kTranslators[1]);
  EXPECT_EQ(AsUtf8(WriteDocumentBytes(doc, CxmlEncoding::Utf16), CxmlEncoding::Utf16),
            "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\n"
            "<dnio version=\"1.0\">\n<exporter>\n"
            "<translator vendor=\"Maker\" version=\"2011.1.8\" dnml=\"1.4.10\" command=\"Dnml2Dwg.exe\">\n"
            "<target owner=\"Maker\" title=\"Drawing\">\n<extension string=\"dwg\"/>\n</target>\n"
            "</translator>\n<feature item=\"models\"/>\n<feature item=\"locators\"/>\n"
            "</exporter>\n</dnio>\n");
}

TEST(TranslatorDescription, ReadingRules) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<dnio version=\"2.0\" extra=\"e\">\n"
      "<exporter><translator dnml=\"\" command=\"\"/><translator vendor=\"second\"/>"
      "<feature/><feature item=\"markers\" setting=\"locked\"/><feature item=\"bogus\" setting=\"bogus\"/>"
      "<support format=\"webp\"/><unknown a=\"1\"/></exporter>\n"
      "<importer><translator command=\"Import.exe\"><target title=\"T\"/></translator><feature/></importer>\n"
      "<translator/>\n</dnio>\n";
  CdnioDocument doc;
  ASSERT_TRUE(Read(xml, doc));
  CdnioRoot* root = doc.GetTypedRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetVersion().Text(), u"2.0");
  // Only "extra" is counted: version is known to the root and held apart from the unknown
  // attributes.
  EXPECT_EQ(root->GetAttributeCount(), 1u);
  CdnioExporter* e = root->GetExporter(0);
  // Of two translators the getter gives the first, whose vendor is missing; the last would give
  // "second".
  EXPECT_EQ(e->GetTranslator()->GetVendor().Text(), u"");
  EXPECT_EQ(e->GetFeature(0)->GetItem(), 0u);
  EXPECT_EQ(e->GetFeature(0)->GetSetting(), kCdnioEnabled);
  EXPECT_EQ(e->GetFeature(1)->GetItem(), kCdnioMarkers);
  EXPECT_EQ(e->GetFeature(1)->GetSetting(), kCdnioLocked);
  // An unknown setting reads like a missing one, as enabled.
  EXPECT_EQ(e->GetFeature(2)->GetSetting(), kCdnioEnabled);
  EXPECT_EQ(e->GetImageFormat(0)->GetFormat(), 0u);
  ASSERT_EQ(root->GetImporterCount(), 1u);
  EXPECT_EQ(root->GetImporter(0)->GetTranslator()->GetCommand().Text(), u"Import.exe");
  EXPECT_EQ(root->GetImporter(0)->GetChildCount(), 2u);  // the feature stays a plain child
  EXPECT_EQ(root->GetChildCount(), 3u);                  // the misplaced translator too
  const std::string written = AsUtf8(WriteDocumentBytes(doc, CxmlEncoding::Utf16), CxmlEncoding::Utf16);
  // A missing vendor is left out, but dnml and command are written even when empty, so the second
  // translator gains both.
  EXPECT_NE(
      written.find("<translator dnml=\"\" command=\"\"/>\n<translator vendor=\"second\" dnml=\"\" command=\"\"/>"),
      std::string::npos);
  // Code 0 is written as an empty word, so the element stays.
  EXPECT_NE(written.find("<feature item=\"\"/>"), std::string::npos);
  EXPECT_NE(written.find("<support format=\"\"/>"), std::string::npos);
  EXPECT_NE(written.find("<unknown a=\"1\"/>"), std::string::npos);
  EXPECT_NE(written.find("<dnio version=\"2.0\" extra=\"e\">"), std::string::npos);
}

}  // namespace
