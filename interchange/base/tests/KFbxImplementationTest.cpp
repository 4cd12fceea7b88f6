// Shading implementations, their binding tables and operators.

#include "interchange/base/documents/KFbxBindingOperator.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Each test gets its own manager and hands its objects over to it: TearDown destroys the manager,
// so no test deletes an object itself.
class KitImplementationTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override { manager->Destroy(); }

  // Returns a std::string so that EXPECT_EQ on the result compares characters; two plain char
  // pointers would be compared by address.
  static std::string TextOf(const KFbxObject* object, const char* property) {
    return object->FindPropertyByName(property).GetString().Text();
  }
  // SetValue takes the address of a KString together with the type tag that says what the address
  // points to, so the two must agree. A failed ASSERT here ends only this helper, and the calling
  // test goes on.
  static void SetTextOf(KFbxObject* object, const char* property, const char* text) {
    const KString value(text);
    ASSERT_TRUE(object->FindPropertyByName(property).SetValue(&value, eKFbxString));
  }
  // The number after "<base> " in an object's name (-1 when the name has another form).
  static int NumberAfter(const KFbxObject* object, const std::string& base) {
    // rfind with start position 0 can match only at the beginning, so it is a prefix test. For
    // base "x" the name "x 12" passes, the base and one space are skipped, and the result is 12.
    const std::string name = object->GetName();
    if (name.rfind(base + " ", 0) != 0) return -1;
    return std::stoi(name.substr(base.size() + 1));
  }

  KFbxKitManager* manager = nullptr;
};

TEST_F(KitImplementationTest, NewObjectsCarryTheirDefaults) {
  KFbxImplementation* implementation = KFbxImplementation::Create(manager, "impl");
  ASSERT_NE(implementation, nullptr);
  // Each pair is a property name and its default text. An empty text still demands that the
  // property exists with type "KString".
  const std::vector<std::pair<const char*, const char*>> implementationDefaults = {{"ShaderLanguage", "MentalRaySL"},
                                                                                   {"ShaderLanguageVersion", ""},
                                                                                   {"RenderAPI", "MentalRay"},
                                                                                   {"RenderAPIVersion", ""},
                                                                                   {"RootBindingName", ""}};
  for (const auto& [name, text] : implementationDefaults) {
    SCOPED_TRACE(name);
    EXPECT_STREQ(implementation->FindPropertyByName(name).GetDataType().GetName(), "KString");
    EXPECT_EQ(TextOf(implementation, name), text);
  }
  const KFbxProperty constants = implementation->GetConstants();
  ASSERT_TRUE(constants.IsValid());
  EXPECT_STREQ(constants.GetDataType().GetName(), "Compound");
  // The compound is reached through GetConstants. A lookup under this lower-case spelling has to
  // find nothing.
  EXPECT_FALSE(implementation->FindPropertyByName("constants").IsValid());

  KFbxBindingTable* table = KFbxBindingTable::Create(manager, "table");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Is(KFbxBindingTableBase::ClassId()));
  // Each pair is a property name and its data type. The default text is not listed, because the
  // loop derives it from the name.
  const std::vector<std::pair<const char*, const char*>> tableDefaults = {
      {"TargetName", "KString"},      {"TargetType", "KString"}, {"CodeAbsoluteURL", "XRefUrl"},
      {"CodeRelativeURL", "XRefUrl"}, {"CodeTAG", "KString"},    {"DescAbsoluteURL", "XRefUrl"},
      {"DescRelativeURL", "XRefUrl"}, {"DescTAG", "KString"}};
  for (const auto& [name, type] : tableDefaults) {
    SCOPED_TRACE(name);
    EXPECT_STREQ(table->FindPropertyByName(name).GetDataType().GetName(), type);
    // "CodeTAG" and "DescTAG" contain "TAG" and start as "shader"; the other six properties start
    // empty.
    EXPECT_EQ(TextOf(table, name), std::string(name).find("TAG") != std::string::npos ? "shader" : "");
  }

  KFbxBindingOperator* op = KFbxBindingOperator::Create(manager, "op");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(TextOf(op, "FunctionName"), "");
  EXPECT_EQ(TextOf(op, "TargetName"), "");
  // This operator comes straight from the manager, not from an implementation's
  // AddNewBindingOperator.
  EXPECT_FALSE(op->IsBound());

  // The root table is the one named by "RootBindingName": none yet, not even the empty name.
  EXPECT_EQ(implementation->GetRootTable(), nullptr);
}

TEST_F(KitImplementationTest, TablesAreNumberedPlacedInTheDocumentAndFoundByExactTarget) {
  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  KFbxImplementation* implementation = KFbxImplementation::Create(document, "impl");
  ASSERT_NE(implementation, nullptr);
  // The implementation must really belong to the document, or the later check on the document of
  // its tables would prove nothing.
  ASSERT_EQ(implementation->GetDocument(), document);

  // Both tables get the same target on purpose: their names must still differ, and a lookup by
  // target must settle on the first.
  KFbxBindingTable* first = implementation->AddNewTable("x", "y");
  KFbxBindingTable* second = implementation->AddNewTable("x", "y");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Only the step between the numbers is fixed, not the start: "x 1" and "x 2" pass, and so do "x
  // 5" and "x 6".
  const int number = NumberAfter(first, "x");
  EXPECT_GE(number, 1);
  EXPECT_EQ(NumberAfter(second, "x"), number + 1);
  EXPECT_EQ(first->GetDocument(), document);
  EXPECT_EQ(TextOf(first, "TargetName"), "x");
  EXPECT_EQ(TextOf(first, "TargetType"), "y");

  KFbxBindingTable* tex = implementation->AddNewTable("tex", "texture");
  EXPECT_EQ(implementation->GetTableCount(), 3);
  EXPECT_EQ(implementation->GetTable(2), tex);
  // With three tables the last index is 2, so 3 is just past the end and yields null.
  EXPECT_EQ(implementation->GetTable(3), nullptr);
  EXPECT_EQ(implementation->GetTableByTargetName("tex"), tex);
  // Target names and target types are compared with case, so "Tex" and "Texture" match nothing.
  EXPECT_EQ(implementation->GetTableByTargetName("Tex"), nullptr);
  EXPECT_EQ(implementation->GetTableByTargetName("x"), first);
  EXPECT_EQ(implementation->GetTableByTargetType("texture"), tex);
  EXPECT_EQ(implementation->GetTableByTargetType("Texture"), nullptr);
  // The root is matched against "TargetName", which is exactly "tex", while the table's object
  // name follows the numbered form.
  SetTextOf(implementation, "RootBindingName", "tex");
  EXPECT_EQ(implementation->GetRootTable(), tex);

  // Outside a document the table goes to the manager.
  KFbxImplementation* loose = KFbxImplementation::Create(manager, "loose");
  KFbxBindingTable* looseTable = loose->AddNewTable("z", "");
  ASSERT_NE(looseTable, nullptr);
  // Having no document does not loosen the tie to the implementation, which still counts the table
  // as its own.
  EXPECT_EQ(looseTable->GetDocument(), nullptr);
  EXPECT_EQ(loose->GetTableCount(), 1);
}

TEST_F(KitImplementationTest, OperatorsStayOutsideTheImplementationsDocument) {
  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  KFbxImplementation* implementation = KFbxImplementation::Create(document, "impl");
  ASSERT_NE(implementation, nullptr);
  // Both operators share the target "size" and differ in their function, so the search by target
  // below has two candidates and must return the first.
  KFbxBindingOperator* op = implementation->AddNewBindingOperator("size", "AddOp");
  KFbxBindingOperator* next = implementation->AddNewBindingOperator("size", "MultiplyOp");
  ASSERT_NE(op, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(NumberAfter(next, "size"), NumberAfter(op, "size") + 1);
  // The implementation lives in the document, yet its operator does not. A table made by
  // AddNewTable would have joined the document.
  EXPECT_EQ(op->GetDocument(), nullptr);
  EXPECT_EQ(TextOf(op, "FunctionName"), "AddOp");
  EXPECT_EQ(TextOf(op, "TargetName"), "size");
  EXPECT_EQ(implementation->GetOperatorCount(), 2);
  // Operators and tables are counted apart, although both are added through the same
  // implementation.
  EXPECT_EQ(implementation->GetTableCount(), 0);
  EXPECT_EQ(implementation->FindOperatorByTarget("size"), op);
  EXPECT_EQ(implementation->GetOperatorByTargetName("Size"), nullptr);
  EXPECT_EQ(op->GetImplementation(), implementation);
}

}  // namespace
