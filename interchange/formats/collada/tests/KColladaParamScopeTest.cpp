// The parameter scope, the semantic entry and the transform check.
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/formats/collada/KColladaParamScope.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>

namespace {

// The length is passed explicitly, so the text needs no terminator, and XML_PARSE_NONET keeps
// libxml from using the network. Malformed text may give null, which callers must check before
// use. The caller owns the returned document and ends it with xmlFreeDoc.
xmlDoc* ScopeTestParse(const std::string& text) {
  return xmlReadMemory(text.data(), int(text.size()), "t.xml", nullptr, XML_PARSE_NONET);
}

TEST(KColladaTransformCheck, Rows) {
  struct Row {
    const char* name;
    const char* node;
    bool fits;
  };
  // Rows with a repeated element show that order and count matter as well as the sid: "translate
  // and origin" holds two translates and fits by their sids, while three plain translates do not.
  const Row rows[] = {
      {"translate, three rotations, scale",
       "<node><translate>1 2 3</translate><rotate sid=\"rotateZ\">0 0 1 30</rotate><rotate sid=\"rotateY\">0 1 0 "
       "20</rotate><rotate sid=\"rotateX\">1 0 0 10</rotate><scale>2 2 2</scale></node>",
       true},
      {"second scale", "<node><scale>1 1 1</scale><scale sid=\"s\">1 1 1</scale></node>", false},
      {"matrix only", "<node><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>", false},
      {"unknown rotate sid", "<node><rotate sid=\"spin\">0 0 1 5</rotate></node>", false},
      {"unknown translate sid", "<node><translate sid=\"offset\">0 0 1</translate></node>", false},
      {"lookat and skew ignored", "<node><lookat>0 0 0 1 1 1 0 1 0</lookat><skew>0 1 0 0 0 0 1</skew></node>", true},
      {"three translations",
       "<node><translate>1 0 0</translate><translate>1 0 0</translate><translate>1 0 0</translate></node>", false},
      {"translate and origin",
       "<node><translate sid=\"translate\">1 0 0</translate><translate sid=\"origin\">0 5 0</translate></node>", true},
      {"four joint orients",
       "<node><rotate sid=\"jointOrientX\">1 0 0 1</rotate><rotate sid=\"jointOrientY\">0 1 0 1</rotate>"
       "<rotate sid=\"jointOrientZ\">0 0 1 1</rotate><rotate sid=\"jointOrientZ\">0 0 1 1</rotate></node>",
       false},
  };
  for (const Row& row : rows) {
    xmlDoc* document = ScopeTestParse(row.node);
    // A failed ASSERT leaves the whole test, so the rows after it do not run. The EXPECT below
    // carries on, so the document is still freed when a row mismatches.
    ASSERT_NE(document, nullptr) << row.name;
    EXPECT_EQ(KColladaIsTransformStackSupported(xmlDocGetRootElement(document)), row.fits) << row.name;
    xmlFreeDoc(document);
  }
}

TEST(KColladaParamScopeTest, InnermostWinsAndPopRestores) {
  // Both levels declare a "p", so the lookup has to choose between them, while "s" is set in the
  // outer one only. The nodes found belong to this document, so it is freed after the last lookup.
  xmlDoc* document = ScopeTestParse(
      "<r><outer><newparam sid=\"p\"><float>1</float></newparam><setparam ref=\"s\"/></outer>"
      "<inner><newparam sid=\"p\"><float>2</float></newparam></inner></r>");
  xmlNode* root = xmlDocGetRootElement(document);
  KColladaParamScope scope;
  scope.Push(KColladaFindChild(root, "outer"));
  xmlNode* outer = scope.FindNewParam("p");
  scope.Push(KColladaFindChild(root, "inner"));
  xmlNode* inner = scope.FindNewParam("p");
  EXPECT_NE(inner, outer);
  EXPECT_EQ(inner->parent, KColladaFindChild(root, "inner"));
  // The inner element has no setparam, so the count of 1 and the hit on "s" show that outer levels
  // stay visible under the innermost one.
  EXPECT_EQ(scope.GetSetParamCount(), 1);
  EXPECT_NE(scope.FindSetParam("s"), nullptr);
  scope.Pop();
  EXPECT_EQ(scope.FindNewParam("p"), outer);
  scope.Pop();
  scope.Pop();  // more pops than pushes change nothing
  EXPECT_EQ(scope.FindNewParam("p"), nullptr);
  EXPECT_EQ(scope.GetSetParam(0), nullptr);
  xmlFreeDoc(document);
}

TEST(KColladaSemanticEntryTest, SemanticsAndIndexRows) {
  struct Row {
    const char* text;
    const char* semantic;
    int index;
  };
  // Digits at the end are split off as the index: "TEXCOORD12" gives "TEXCOORD" and 12. "A12" and
  // "12" stay whole with index 0, as does a name without digits.
  for (const Row& row : {Row{"TEXCOORD12", "TEXCOORD", 12}, Row{"TEXCOORD1", "TEXCOORD", 1}, Row{"NORMAL", "NORMAL", 0},
                         Row{"A12", "A12", 0}, Row{"12", "12", 0}}) {
    KFbxBindingTableEntry entry;
    KColladaSemanticEntry view(&entry, false, true);
    view.SetSemantic(row.text);
    EXPECT_STREQ(view.GetSemantic().Text(), row.semantic) << row.text;
    // With true the index stays attached, so the stored text comes back unchanged.
    EXPECT_STREQ(view.GetSemantic(true).Text(), row.text);
    EXPECT_EQ(view.GetSemanticIndex(), row.index) << row.text;
    EXPECT_TRUE(view.IsOfType());
    EXPECT_STREQ(entry.GetEntryType(false).Text(), "FbxSemanticEntry");
    EXPECT_STREQ(entry.GetText(false).Text(), row.text);
  }
}

TEST(KColladaSemanticEntryTest, EntryViewBase) {
  KFbxEntryView orphan(nullptr, true, true);
  EXPECT_FALSE(orphan.IsOfType());
  EXPECT_FALSE(orphan.SetType());
  EXPECT_FALSE(orphan.IsValid());
  KFbxBindingTableEntry entry;
  KFbxEntryView view(&entry, true, true);
  EXPECT_STREQ(entry.GetEntryType(true).Text(), "FbxUnknownEntry");
  EXPECT_TRUE(view.IsOfType());
  // This view looks at the same side of the same entry, but its last argument is false, so it
  // leaves the type alone until SetType is called. An entry side has one type, so that call also
  // makes the earlier base view stop matching.
  KColladaSemanticEntry semantic(&entry, true, false);
  EXPECT_FALSE(semantic.IsOfType());
  EXPECT_TRUE(semantic.SetType());
  EXPECT_TRUE(semantic.IsOfType());
  EXPECT_FALSE(view.IsOfType());
  EXPECT_STREQ(semantic.GetEntryType(), "FbxSemanticEntry");
}

}  // namespace
