// The legacy channel tree: creation forms, children, lookups, flags, curves,
// callbacks and clones.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"

#include <string>
#include <vector>

namespace {

using KFCurveNodeTreeTest = KFCurvePoolsTest;

const KFCurveValueType* NodeTreeType(const char* name) { return KFCurveValueTypeRegistry::Find(name); }

TEST_F(KFCurveNodeTreeTest, CreationForms) {
  struct Case {
    const char* type;
    int layerType;
    std::vector<std::string> children;
  } cases[] = {
      {"Lcl Rotation", 2, {"X", "Y", "Z"}},
      {"Lcl Scaling", 3, {"X", "Y", "Z"}},
      {"Lcl Translation", 1, {"X", "Y", "Z"}},
      {"ColorAndAlpha", 1, {"X", "Y", "Z", " "}},
      {"Number", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(NodeTreeType(c.type), nullptr);
    KFCurveNode* node = KFCurveNode::CreateWithComponents(NodeTreeType(c.type), "N");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetLayerType(), c.layerType);
    EXPECT_STREQ(node->GetTypeName(), "N");
    ASSERT_EQ(node->GetChildCount(), int(c.children.size()));
    for (int i = 0; i < node->GetChildCount(); ++i) {
      EXPECT_EQ(node->GetChildAt(i)->GetName(), c.children[size_t(i)]);
      EXPECT_STREQ(node->GetChildAt(i)->GetTypeName(), c.children[size_t(i)].c_str());
      EXPECT_EQ(node->GetChildAt(i)->GetParent(), node);
    }
    KFCurveNode::Destroy(node);
  }
  KFCurveNode* warp = KFCurveNode::Create("W", NodeTreeType("TimeWarp"));
  ASSERT_NE(warp, nullptr);
  EXPECT_STREQ(warp->GetTypeName(), "");
  EXPECT_EQ(warp->GetFlags(), 0x60u);
  KFCurveNode::Destroy(warp);
}

TEST_F(KFCurveNodeTreeTest, ChildrenLookupsAndSharedChildren) {
  KFCurveNode* root = KFCurveNode::Create("root", nullptr);
  KFCurveNode* rotation = KFCurveNode::CreateWithComponents(NodeTreeType("Lcl Rotation"), "Rotation");
  root->AddChild(KFCurveNode::Create("A", nullptr));
  root->AddChild(rotation);
  root->AddChild(KFCurveNode::Create("Z", nullptr));
  // "R" finds the local rotation by its type; "Y" is found below it.
  EXPECT_EQ(root->FindRecursive("R"), rotation);
  EXPECT_EQ(root->FindRecursive("Y"), rotation->GetChildAt(1));
  EXPECT_EQ(root->FindRecursive("Q"), nullptr);
  EXPECT_TRUE(root->IsChild(rotation->GetChildAt(2), true));
  EXPECT_FALSE(root->IsChild(rotation->GetChildAt(2), false));
  KFCurveNode::Destroy(root);
}

TEST_F(KFCurveNodeTreeTest, SortedInsertRangesAndSharedChildren) {
  KFCurveNode* root = KFCurveNode::Create("root", nullptr);
  for (const char* name : {"A", "M", "Z"})
    root->AddChild(KFCurveNode::Create(name, nullptr));
  KFCurveNode* second = KFCurveNode::Create("M", nullptr);
  EXPECT_EQ(root->AddChildSorted(second), 1);
  EXPECT_EQ(second->GetParent(), nullptr);  // the sorted insert leaves the link alone
  EXPECT_EQ(root->FindChildIndexByName("M"), 1);
  // Indexes outside the children change nothing.
  for (int bad : {-1, 4, 100}) {
    root->RemoveChildAt(bad);
    root->DeleteChildAt(bad);
    EXPECT_EQ(root->GetChildAt(bad), nullptr);
  }
  EXPECT_EQ(root->GetChildCount(), 4);
  KFCurveNode* templateBefore = root->GetTemplate();
  root->SetTemplate(nullptr);
  EXPECT_EQ(root->GetTemplate(), templateBefore);
  KFCurveNode::Destroy(root);

  // Shared children are not owned: Clear leaves them alive and linked as before.
  KFCurveNode* owner = KFCurveNode::Create("owner", nullptr);
  KFCurveNode* shared = KFCurveNode::Create("shared", nullptr);
  KFCurveNode* child = KFCurveNode::Create("child", nullptr);
  owner->AddChild(child);
  shared->SetSharedChildren(true);
  shared->AddChild(child);
  shared->Clear();
  EXPECT_EQ(shared->GetChildCount(), 0);
  EXPECT_EQ(child->GetParent(), owner);
  EXPECT_EQ(owner->GetChildAt(0), child);
  KFCurveNode::Destroy(shared);
  KFCurveNode::Destroy(owner);
}

TEST_F(KFCurveNodeTreeTest, TransformCurvesNeedEveryPiece) {
  KFCurveNode* root = KFCurveNode::Create("root", nullptr);
  for (const char* type : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"}) {
    KFCurveNode* node = KFCurveNode::CreateWithComponents(NodeTreeType(type), type);
    root->AddChild(node);
  }
  KFCurve *t[3] = {}, *r[3] = {}, *s[3] = {};
  EXPECT_FALSE(root->GetTransformCurves(t, r, s));
  EXPECT_FALSE(root->HasCurvesEverywhere());
  root->CreateMissingCurves();
  EXPECT_TRUE(root->HasCurvesEverywhere());
  ASSERT_TRUE(root->GetTransformCurves(t, r, s));
  EXPECT_EQ(r[2], root->FindRecursive("R")->FindRecursive("Z")->GetKFCurve());
  root->FindRecursive("S")->FindRecursive("Y")->ReplaceKFCurve(nullptr);
  EXPECT_FALSE(root->GetTransformCurves(t, r, s));
  KFCurveNode::Destroy(root);
}

struct NodeTreeCall {
  int tag;
  int flags;
  int count;
};

void NodeTreeRecord(KFCurveNode*, KFCurveNodeCallbackRecord* record, void* data) {
  auto* calls = static_cast<std::vector<NodeTreeCall>*>(data);
  calls->push_back({int(calls->size()), record->pendingFlags, record->pendingCount});
}

void NodeTreeRecordOther(KFCurveNode* node, KFCurveNodeCallbackRecord* record, void* data) {
  NodeTreeRecord(node, record, data);
  static_cast<std::vector<NodeTreeCall>*>(data)->back().tag = 100;
}

TEST_F(KFCurveNodeTreeTest, CallbacksSuspendedThenEnabled) {
  KFCurveNode* node = KFCurveNode::Create("n", nullptr);
  node->NotifyChange(KFCURVENODE_EVENT_CURVE);
  EXPECT_EQ(node->GetChangeCount(), 0);
  std::vector<NodeTreeCall> calls;
  node->AddCallback(NodeTreeRecord, &calls);
  node->AddCallback(NodeTreeRecordOther, &calls);
  node->NotifyChange(KFCURVENODE_EVENT_CURVE);
  EXPECT_EQ(node->GetChangeCount(), 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].tag, 100);  // delivered from the last registered
  calls.clear();
  node->SetCallbacksEnabled(false);
  node->NotifyChange(KFCURVENODE_EVENT_CURVE);
  node->NotifyChange(KFCURVENODE_EVENT_TIMEWARP);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(node->SetCallbacksEnabled(true));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].tag, 0);  // pending events go out in registration order
  EXPECT_EQ(calls[1].tag, 100);
  EXPECT_EQ(calls[0].flags, 12);
  EXPECT_EQ(calls[0].count, 2);
  EXPECT_EQ(node->GetChangeCount(), 3);
  node->RemoveCallback(NodeTreeRecord, &calls);
  node->RemoveCallback(NodeTreeRecordOther, &calls);
  ASSERT_NE(node->GetCallbackRecord(), nullptr);
  node->RemoveCallback(NodeTreeRecord, nullptr);  // not registered, lists empty: the record goes
  EXPECT_EQ(node->GetCallbackRecord(), nullptr);
  EXPECT_TRUE(node->AreCallbacksEnabled());
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeTreeTest, ClonesCarryLayerIdsAndCurves) {
  KFCurveNode* base = KFCurveNode::CreateWithComponents(NodeTreeType("Lcl Translation"), "T");
  base->CreateMissingCurves();
  base->GetChildAt(0)->GetKFCurve()->AppendKey(Sec(1), 3.0f);
  base->SetFlag02(true);
  struct Case {
    int layerId;
    int expected;
  } cases[] = {{5, 5}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layerId);
    KFCurveNode* clone = base->Clone(false, true, false, c.layerId);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLayerId(), c.expected);
    EXPECT_TRUE(clone->IsFlag02());
    EXPECT_EQ(clone->GetNextLayer(), nullptr);
    ASSERT_EQ(clone->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
      KFCurveNode* child = clone->GetChildAt(i);
      EXPECT_EQ(child->GetLayerId(), c.expected);
      EXPECT_EQ(child->GetLayerOwner(), c.expected != 0 ? base->GetChildAt(i) : child);
      ASSERT_NE(child->GetKFCurve(), nullptr);
      EXPECT_NE(child->GetKFCurve(), base->GetChildAt(i)->GetKFCurve());
    }
    EXPECT_EQ(clone->GetChildAt(0)->GetKFCurve()->GetKeyCount(), 1);
    KFCurveNode::Destroy(clone);
  }
  // The template form shares the name record.
  KFCurveNode* fromTemplate = base->Clone(true, false, true);
  EXPECT_EQ(fromTemplate->GetTemplate(), base);
  EXPECT_STREQ(fromTemplate->GetChildAt(2)->GetName(), "Z");
  EXPECT_EQ(fromTemplate->GetChildAt(0)->GetKFCurve()->GetKeyCount(), 0);
  KFCurveNode::Destroy(fromTemplate);
  KFCurveNode::Destroy(base);
}

}  // namespace
