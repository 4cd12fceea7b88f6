// Event type ids, name records, scene re-rooting and the duplicate node names
// that the reader base reports.
#include "interchange/io/KFbxDuplicateNameFinder.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxNameParts.h"
#include "interchange/io/KFbxSceneReroot.h"

#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KitIOTestFormats.h"

namespace {

// Ids are handed out on first request, whether by name or through the class: PreImport is asked
// for first and gets 2, PostExport gets 3. Asking again either way must return the same id and not
// a new one.
TEST(KFbxIOEventsDeathTest, IdsCountFromTwoInAFreshProcess) {
  // The statement runs in a newly started copy of this program, where no
  // event type has been asked for yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child leaves with 0 when all four answers fit, otherwise with 10 + first, so a failure
  // shows in the exit code which id came first. _Exit skips static destructors and exit handlers.
  EXPECT_EXIT(
      {
        int first = KFbxEventTypeRegistry::Lookup("KFbxEventPreImport");
        int second = int(KFbxEventPostExport::TypeId());
        int again = KFbxEventTypeRegistry::Lookup("KFbxEventPreImport");
        int cached = int(KFbxEventPreImport::TypeId());
        std::_Exit(first == 2 && second == 3 && again == 2 && cached == 2 ? 0 : 10 + first);
      },
      testing::ExitedWithCode(0), "");
}

TEST(KFbxIOEventsTest, EachClassKeepsItsOwnId) {
  KFbxDocument* none = nullptr;
  KFbxEventPreImport preImport(none);
  KFbxEventPostImport postImport(none);
  KFbxEventPreExport preExport(none);
  KFbxEventPostExport postExport(none);
  KFbxEventReferencedDocument referenced("/a/b.fbx", "Model", "/a", "b");
  std::vector<const KFbxEventRecord*> events = {&preImport, &postImport, &preExport, &postExport, &referenced};
  for (size_t i = 0; i < events.size(); ++i) {
    // Ids depend on which types were asked for earlier in this process, so the test compares each
    // with the registry's answer for its name and asks only that it is 2 or more.
    EXPECT_EQ(events[i]->GetTypeId(), uint32_t(KFbxEventTypeRegistry::Lookup(events[i]->GetName())))
        << events[i]->GetName();
    EXPECT_GE(events[i]->GetTypeId(), 2u);
    // Comparing with the earlier events alone covers each pair once.
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(events[i]->GetTypeId(), events[j]->GetTypeId());
  }
  EXPECT_STREQ(postExport.GetName(), "KFbxEventPostExport");
  EXPECT_EQ(referenced.mUrl, "/a/b.fbx");
}

// The split fills the list with strings that the caller has to free. They are copied out first and
// then released with DeleteStrings.
std::vector<std::string> KitSplit(const char* nameSpace, char separator) {
  KFbxNameParts parts("n");
  parts.SetNameSpace(nameSpace);
  KPtrArray<KString*> list;
  parts.SplitNameSpace(list, separator);
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i)
    out.push_back(list.GetAt(i)->Text());
  list.DeleteStrings();
  return out;
}

TEST(KFbxNamePartsTest, NamesAndNameSpaces) {
  KFbxNameParts cube("Cube");
  EXPECT_STREQ(cube.GetInitialName(), "Cube");
  EXPECT_STREQ(cube.GetCurrentName(), "Cube");
  EXPECT_TRUE(cube.IsNameUnchanged());
  cube.SetCurrentName("Cube1");
  EXPECT_FALSE(cube.IsNameUnchanged());
  EXPECT_STREQ(cube.GetInitialName(), "Cube");
  cube.SetNameSpace("Lib:Sub");

  // Copying and assigning treat the name space differently: a new copy has none, while an assigned
  // object keeps the one it had. Both take over the initial and current names.
  KFbxNameParts copy(cube);
  EXPECT_STREQ(copy.GetCurrentName(), "Cube1");
  EXPECT_STREQ(copy.GetNameSpace(), "") << "a copy starts without name space";
  KFbxNameParts assigned("Other");
  assigned.SetNameSpace("Keep");
  assigned = cube;
  EXPECT_STREQ(assigned.GetInitialName(), "Cube");
  EXPECT_STREQ(assigned.GetNameSpace(), "Keep") << "assignment keeps the name space";
  assigned.SetInitialAndCurrentName("Sphere");
  EXPECT_TRUE(assigned.IsNameUnchanged());

  struct Case {
    const char* nameSpace;
    std::vector<std::string> parts;
  } cases[] = {{"Lib:Sub:Leaf", {"Leaf", "Sub", "Lib"}},
               {"Lib", {"Lib"}},
               {"", {}},
               {"Lib:", {"", "Lib"}},
               {":Lib", {"Lib", ""}}};
  // Parts come innermost first, so "Lib:Sub:Leaf" starts with "Leaf". A separator at either end
  // yields an empty part, "Lib:" giving "" and "Lib", but an empty name space gives no parts at
  // all.
  for (const Case& c : cases)
    EXPECT_EQ(KitSplit(c.nameSpace, ':'), c.parts) << c.nameSpace;

  // The list is emptied, not freed, first.
  KPtrArray<KString*> list;
  // This string lives on the stack, so the split must drop the pointer without deleting it.
  // Afterwards the list holds only the two parts of "Lib:Sub", which may be freed.
  KString kept("kept");
  list.Add(&kept);
  cube.SplitNameSpace(list, ':');
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(*list.GetAt(0), "Sub");
  list.DeleteStrings();
}

class KFbxSceneRerootTest : public KitIOTest {};

TEST_F(KFbxSceneRerootTest, ContentMovesUnderFbxRootOnlyWhenConverted) {
  KFbxScene* scene = KFbxScene::Create(manager, "s");
  KFbxNode* root = scene->GetRootNode();
  for (const char* name : {"A", "B", "C"})
    root->AddChild(KFbxNode::Create(manager, name));
  KFbxAxisConvention current = scene->GetGlobalSettings()->GetAxisSystem();
  KFbxUnitScale unit = scene->GetGlobalSettings()->GetSystemUnit();

  EXPECT_FALSE(KFbxConvertSceneUnderRoot(nullptr, current, unit));
  // With axis and unit already right the call succeeds without inserting a node, so the root still
  // has its three children.
  EXPECT_TRUE(KFbxConvertSceneUnderRoot(scene, current, unit)) << "already in the target";
  EXPECT_EQ(root->GetChildCount(), 3);

  KFbxAxisConvention zUp(KFbxAxisConvention::eZUp);
  // If the scene already had Z up, the steps below would not test an axis change.
  ASSERT_NE(zUp, current);
  KFbxUnitScale metres;
  // The scale factor counts centimetres, so 100 stands for metres.
  metres.scaleFactor = 100.0;
  const double start[3] = {1.0, 2.0, 3.0};
  root->GetChild(0)->LclTranslation.SetValue(start, eKFbxVector);
  EXPECT_TRUE(KFbxConvertSceneUnderRoot(scene, zUp, metres));
  // The root now has one child, and the former children hang below it in their old order.
  ASSERT_EQ(root->GetChildCount(), 1);
  KFbxNode* top = root->GetChild(0);
  EXPECT_STREQ(top->GetName(), "Fbx_Root");
  ASSERT_EQ(top->GetChildCount(), 3);
  EXPECT_STREQ(top->GetChild(0)->GetName(), "A");
  EXPECT_STREQ(top->GetChild(2)->GetName(), "C");
  EXPECT_EQ(scene->GetGlobalSettings()->GetAxisSystem(), zUp);
  EXPECT_EQ(scene->GetGlobalSettings()->GetSystemUnit(), metres);
  // Y up to Z up is +90 degrees about X; centimetres to metres a scale of 0.01.
  double rotation[3], scaling[3], childTranslation[3];
  // The whole conversion sits on the inserted node. That is why A still has its translation of 1,
  // 2, 3 although axis and unit changed.
  top->LclRotation.GetValue(rotation, eKFbxVector);
  top->LclScaling.GetValue(scaling, eKFbxVector);
  top->GetChild(0)->LclTranslation.GetValue(childTranslation, eKFbxVector);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(rotation[i], i == 0 ? 90.0 : 0.0, 1e-9);
    EXPECT_NEAR(scaling[i], 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(childTranslation[i], double(i + 1)) << "the children keep their local transforms";
  }
}

class KFbxDuplicateNamesTest : public KitIOTest {
protected:
  // Nodes under the root by (name, parent index; -1 for the root).
  KFbxScene* MakeScene(std::vector<std::pair<const char*, int>> nodes) {
    KFbxScene* scene = KFbxScene::Create(manager, "s");
    std::vector<KFbxNode*> made;
    for (auto [name, parent] : nodes) {
      // The parent is looked up among the nodes made so far, so an index must point to an earlier
      // entry: in {{"P", -1}, {"X", 0}} X goes under P.
      made.push_back(KFbxNode::Create(manager, name));
      (parent < 0 ? scene->GetRootNode() : made[size_t(parent)])->AddChild(made.back());
    }
    return scene;
  }
};

TEST_F(KFbxDuplicateNamesTest, ReaderListsEachDuplicateNameOnce) {
  KitIOTestReader reader(manager, 0);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> nodes;
    bool clean;
    const char* report;
  } cases[] = {
      {"A, B, A", {{"A", -1}, {"B", -1}, {"A", -1}}, false, "\n    A"},
      {"three A", {{"A", -1}, {"A", -1}, {"A", 0}}, false, "\n    A"},
      {"distinct", {{"A", -1}, {"B", 0}}, true, ""},
      {"two names", {{"B", -1}, {"A", 0}, {"A", -1}, {"B", 2}}, false, "\n    A\n    B"},
      {"case counts", {{"a", -1}, {"A", -1}}, true, ""},
  };
  // True means no duplicates, and the report then stays empty. Otherwise each repeated name gets
  // one line however often it occurs: three nodes named A give a single "A". In "two names" the
  // depth-first walk meets B, A, A, B, so A is the first name to repeat. Names that differ in case
  // are distinct.
  for (const Case& c : cases) {
    KString report;
    EXPECT_EQ(reader.ListDuplicateNodeNames(MakeScene(c.nodes), report), c.clean) << c.what;
    EXPECT_EQ(report, c.report) << c.what;
  }
}

TEST_F(KFbxDuplicateNamesTest, LaterNodeInDepthFirstOrderIsTheDuplicate) {
  KFbxScene* scene = MakeScene({{"P", -1}, {"X", 0}, {"X", -1}});
  KFbxDuplicateNameFinder finder;
  EXPECT_TRUE(finder.GetCheck(KFbxDuplicateNameFinder::eNodes));
  EXPECT_FALSE(finder.GetCheck(KFbxDuplicateNameFinder::eMaterials));
  // Start returns the nodes found to be duplicates, not the ones that passed. The X under P is met
  // before the X under the root, so the latter is listed.
  const KPtrArray<KFbxNode*>& accepted = finder.Start(scene->GetRootNode());
  ASSERT_EQ(accepted.GetCount(), 1);
  EXPECT_EQ(accepted.GetAt(0)->GetParent(), scene->GetRootNode()) << "the child of P is reached first";
  // The scene's root counts as well: root, P and two X.
  EXPECT_EQ(finder.GetSeenNodes().GetCount(), 4);

  finder.Clear();
  EXPECT_EQ(finder.GetAccepted().GetCount(), 0);
  // Switching the check off stops the reporting but not the collecting, so the seen list fills up
  // again to 4 after Clear.
  finder.SetCheck(KFbxDuplicateNameFinder::eNodes, false);
  finder.Start(scene->GetRootNode());
  EXPECT_EQ(finder.GetDuplicateNodes().GetCount(), 0) << "collected, never reported";
  EXPECT_EQ(finder.GetSeenNodes().GetCount(), 4);

  // A reference scene's nodes count as seen.
  KFbxScene* reference = MakeScene({{"P", -1}});
  KFbxDuplicateNameFinder withReference(reference);
  // P occurs once in this scene and is a duplicate only because the reference scene has one.
  withReference.Start(MakeScene({{"P", -1}, {"Q", -1}})->GetRootNode());
  ASSERT_EQ(withReference.GetDuplicateNodes().GetCount(), 1);
  EXPECT_STREQ(withReference.GetDuplicateNodes().GetAt(0)->GetName(), "P");
  EXPECT_FALSE(withReference.CheckGenericNode(nullptr));
}

}  // namespace
