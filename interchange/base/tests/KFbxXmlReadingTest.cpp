// The kit's XML reading functions and the writer's save.

#include "interchange/base/documents/KFbxXml.h"

#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One parsed document, freed at the end of the test.
struct XmlReadingDoc {
  KFbxXmlNodePtr root;
  // The 0 passes no parser options. A text that cannot be parsed leaves root null.
  explicit XmlReadingDoc(const char* text) : root(KFbxXmlReadMemory(text, 0, nullptr)) {}
  // Freeing through the root releases the whole document, so nodes taken from it must not be used
  // after this object is gone.
  ~XmlReadingDoc() { KFbxXmlFreeNodeDocument(root); }
};

TEST(KitXmlReading, TypedAttributesFallBackToTheirDefaults) {
  XmlReadingDoc doc("<e yes='YES' off='Disabled' odd='maybe' n='12abc' letters='abc' neg='  -3' f='2.5x' empty=''/>");
  ASSERT_NE(doc.root, nullptr);
  // The fallback is returned for an attribute that is missing, empty or not a known word. "odd" is
  // tried with both fallbacks to show that the result follows the fallback and not the text.
  const struct {
    const char* name;
    bool fallback, expected;
  } bools[] = {{"yes", false, true},  {"off", true, false},    {"odd", true, true},
               {"odd", false, false}, {"missing", true, true}, {"empty", false, false}};
  for (const auto& c : bools)
    EXPECT_EQ(KFbxXmlGetAttributeBool(doc.root, c.name, c.fallback), c.expected) << c.name << " " << c.fallback;
  // Leading blanks are skipped and the digits read up to the first other character, so "12abc"
  // gives 12. Without any digits the default 7 is returned.
  const struct {
    const char* name;
    int expected;
  } ints[] = {{"n", 12}, {"letters", 7}, {"neg", -3}, {"missing", 7}, {"empty", 7}};
  for (const auto& c : ints)
    EXPECT_EQ(KFbxXmlGetAttributeInt(doc.root, c.name, 7), c.expected) << c.name;
  EXPECT_FLOAT_EQ(KFbxXmlGetAttributeFloat(doc.root, "f", 1.0f), 2.5f);
  EXPECT_FLOAT_EQ(KFbxXmlGetAttributeFloat(doc.root, "letters", 1.0f), 1.0f);

  // One string serves all three calls, so the last one also shows that a null default gives an
  // empty text although the string held "d" before.
  KString text;
  EXPECT_STREQ(KFbxXmlGetAttribute(text, doc.root, "n", "d").Text(), "12abc");
  EXPECT_STREQ(KFbxXmlGetAttribute(text, doc.root, "missing", "d").Text(), "d");
  EXPECT_STREQ(KFbxXmlGetAttribute(text, doc.root, "missing", nullptr).Text(), "");
  EXPECT_TRUE(KFbxXmlSetAttribute(doc.root, "added", "v"));
  EXPECT_TRUE(KFbxXmlHasAttribute(doc.root, "added"));
  EXPECT_FALSE(KFbxXmlHasAttribute(doc.root, "absent"));
  // Element names are compared without regard to case.
  EXPECT_TRUE(KFbxXmlNameIs(doc.root, "E"));
  EXPECT_FALSE(KFbxXmlNameIs(doc.root, "f"));
}

TEST(KitXmlReading, MissingFilePrintsTheMessageAndMemoryFailsSilently) {
  const std::string path = "/nonexistent/kit-xml-reading.xml";
  // Capturing restarts for each call, so every expectation sees the output of one call only.
  testing::internal::CaptureStdout();
  EXPECT_EQ(KFbxXmlReadFile(path.c_str(), 0, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Cannot read file " + path + "\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(KFbxXmlReadMemory("<open>", 0, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  KFbxXmlPrintError("%s at %d", "bad", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bad at 3\n");
}

TEST(KitXmlReading, ExternalEntitiesStayEmptyWhateverTheOptions) {
  // The process id in the name keeps test runs at the same time from sharing a file.
  const fs::path secret = fs::temp_directory_path() / ("kit-xml-secret-" + std::to_string(getpid()));
  std::ofstream(secret) << "secret";
  const std::string text = "<!DOCTYPE x [<!ENTITY e SYSTEM 'file://" + secret.string() + "'>]><x>&e;</x>";
  XmlReadingDoc doc(text.c_str());
  // The same text is read again with both options switched on, to show that they do not bring the
  // external entity back. This root has no owning object and is freed by hand below.
  KFbxXmlNodePtr root = KFbxXmlReadMemory(text.c_str(), 2 /* entity substitution */ | 4 /* DTD loading */, nullptr);
  // The declaration is dropped: the reference is then undeclared and the
  // document refused; the file's text never reaches a node.
  for (KFbxXmlNodePtr node : {doc.root, root}) {
    if (!node) continue;
    // xmlNodeGetContent returns a new string that the caller must release with xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content)).find("secret"), std::string::npos);
    xmlFree(content);
  }
  // An internal entity still expands.
  XmlReadingDoc internal("<!DOCTYPE x [<!ENTITY e 'inside'>]><x a='&e;'/>");
  KString value;
  EXPECT_STREQ(KFbxXmlGetAttribute(value, internal.root, "a", nullptr).Text(), "inside");
  KFbxXmlFreeNodeDocument(root);
  fs::remove(secret);
}

// The user pointer carries the visit counter, and returning true lets the walk go on.
bool XmlReadingCount(KFbxXmlNodePtr, void* user) {
  ++*static_cast<int*>(user);
  return true;
}

bool XmlReadingRefuse(KFbxXmlNodePtr, void* user) {
  ++*static_cast<int*>(user);
  return false;
}

TEST(KitXmlReading, WalkVisitsEveryNodeUnlessTheRootIsRefused) {
  XmlReadingDoc doc("<a><b>t</b><!--c--><d/></a>");
  int visits = 0;
  EXPECT_TRUE(KFbxXmlWalk(doc.root, &XmlReadingCount, &visits));
  EXPECT_EQ(visits, 5);  // a, b, text, comment, d
  visits = 0;
  // Refusing the root ends the walk after that one visit and makes it return false.
  EXPECT_FALSE(KFbxXmlWalk(doc.root, &XmlReadingRefuse, &visits));
  EXPECT_EQ(visits, 1);
}

TEST(KitXmlReading, SaveFileNeedsAGoodWriterWithARoot) {
  const fs::path dir = fs::temp_directory_path() / ("kit-xml-save-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "out.xml").string();
  KFbxXmlWriter empty;
  EXPECT_TRUE(empty.IsGood());
  // A new writer is good but has no root element, so saving must fail before any file is created.
  EXPECT_FALSE(empty.SaveFile(path.c_str()));
  EXPECT_FALSE(fs::exists(path));

  // xmlIndentTreeOutput is a libxml2 global that other code in the process reads, so a save has to
  // leave it as it found it.
  const int indentBefore = xmlIndentTreeOutput;
  KFbxXmlWriter writer;
  writer.BeginElement("root");
  writer.AddElement("child", "x");
  writer.EndElement();
  ASSERT_TRUE(writer.SaveFile(path.c_str()));
  EXPECT_EQ(xmlIndentTreeOutput, indentBefore);
  std::stringstream saved;
  // The temporary stream lives until the end of this statement, long enough for its buffer to be
  // copied.
  saved << std::ifstream(path).rdbuf();
  EXPECT_NE(saved.str().find("encoding=\"utf-8\""), std::string::npos);
  EXPECT_NE(saved.str().find("\n  <child>x</child>"), std::string::npos);
  // Saving does not create folders: a missing parent makes it return false.
  EXPECT_FALSE(writer.SaveFile((dir / "missing" / "out.xml").string().c_str()));
  fs::remove_all(dir);
}

}  // namespace
