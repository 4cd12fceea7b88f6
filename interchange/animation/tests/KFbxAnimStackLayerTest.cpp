/*
 * Checks how a document keeps its animation stacks and what a stack and its layer store. Each test
 * starts from the fixture's scene, which already has the stack "Take 001" in mStack with one layer
 * in mLayer. Stacks are created, listed, found and removed by name, first through free functions
 * that take the document and then through the document's own members. Take descriptions are a
 * second store in the document: writing one needs a stack of that name and also updates that
 * stack, but the description outlives the stack.
 */
#include "interchange/animation/tests/KitAnimationFixture.h"
#include "interchange/base/animation/KFbxTakeEntry.h"

namespace {

using KitAnimStackTest = KitAnimationTest;

TEST_F(KitAnimStackTest, NewStackHoldsOneDefaultLayerAndRefusesItsNameTwice) {
  EXPECT_STREQ(mStack->GetNamePrefix(), "AnimStack::");
  EXPECT_EQ(mStack->GetMemberCount(KFbxAnimLayer::ClassId()), 1);
  EXPECT_STREQ(mLayer->GetName(), "Layer0");
  EXPECT_TRUE(mStack->IsMember(mLayer));
  EXPECT_TRUE(mScene->IsMember(mStack));
  EXPECT_TRUE(mScene->IsMember(mLayer));
  EXPECT_EQ(mLayer->GetScene(), mScene);
  EXPECT_DOUBLE_EQ(mLayer->Weight.GetDouble(), 100.0);
  EXPECT_TRUE(mLayer->Weight.HasFlag(0x01));
  EXPECT_EQ(mLayer->BlendMode.GetInt(), 0);
  EXPECT_EQ(mLayer->RotationAccumulationMode.GetInt(), 0);
  EXPECT_EQ(mLayer->ScaleAccumulationMode.GetInt(), 0);
  EXPECT_FALSE(mLayer->Mute.GetBool());

  EXPECT_FALSE(KFbxCreateAnimStack(mScene, "Take 001"));
  // The refusal leaves the error code at 0, so a caller learns of it from the false result or the
  // text, not from the code.
  EXPECT_EQ(mScene->GetLastErrorCode(), 0);
  EXPECT_STREQ(mScene->GetLastErrorText(), "An AnimStack with this name already exists: Take 001");
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  // The count shows that the refused call left no second, half-made stack connected to the scene.
  EXPECT_EQ(mScene->RootProperty().CountSourceObjects(&stackClass), 1);
}

TEST_F(KitAnimStackTest, StackNamesAreListedFoundAndRemoved) {
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 002"));
  KPtrArray<KString*> names;
  // The old entry shows that filling replaces the array's content: two names come back, not three.
  names.Add(KFbxNew<KString>("stale"));
  KFbxFillAnimStackNameArray(mScene, names);
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_STREQ(names.GetAt(0)->Text(), "Take 001");
  EXPECT_STREQ(names.GetAt(1)->Text(), "Take 002");
  // The array holds pointers to strings, so the caller has to release them before using the array
  // again.
  names.DeleteStrings();

  EXPECT_TRUE(KFbxHasAnimStack(mScene, "Take 002"));
  EXPECT_FALSE(KFbxHasAnimStack(mScene, "Take 003"));
  EXPECT_TRUE(KFbxRemoveAnimStack(mScene, "Take 002"));
  EXPECT_FALSE(KFbxRemoveAnimStack(mScene, "Take 002"));
  EXPECT_FALSE(KFbxHasAnimStack(mScene, "Take 002"));
  EXPECT_TRUE(KFbxHasAnimStack(mScene, "Take 001"));

  KFbxDocument* empty = KFbxDocument::Create(mManager, "empty");
  names.Add(KFbxNew<KString>("stale"));
  // With no stack to list, the array is still emptied, so old names cannot be taken for stacks of
  // this document.
  KFbxFillAnimStackNameArray(empty, names);
  EXPECT_EQ(names.GetCount(), 0);
}

// The document's own members reach the same stacks.
TEST_F(KitAnimStackTest, DocumentMembersCreateListFindAndRemoveStacks) {
  KFbxDocument* document = mScene;
  ASSERT_TRUE(document->CreateAnimStack("Take 002"));
  EXPECT_FALSE(document->CreateAnimStack("Take 002"));
  KPtrArray<KString*> names;
  document->FillAnimStackNameArray(names);
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_STREQ(names.GetAt(1)->Text(), "Take 002");
  names.DeleteStrings();
  EXPECT_TRUE(document->HasAnimStack("Take 002"));
  KFbxTakeEntry take;
  take.mName = "Take 002";
  EXPECT_TRUE(document->SetTakeInfo(take));
  EXPECT_NE(document->GetTakeInfo("Take 002"), nullptr);
  EXPECT_TRUE(document->RemoveAnimStack("Take 002"));
  EXPECT_FALSE(document->HasAnimStack("Take 002"));
  // No stack has this name, so the description is refused, while "Take 002" was accepted above
  // because its stack existed then.
  take.mName = "Take 009";
  EXPECT_FALSE(document->SetTakeInfo(take));
}

TEST_F(KitAnimStackTest, OnlyAStackCastsToAStack) {
  KFbxAnimStack* stack = KFbxAnimStack::Create(mScene, "Take 002");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(KFbxAsAnimStack(stack), stack);
  EXPECT_EQ(KFbxAsAnimStack(mScene), nullptr);
  EXPECT_EQ(KFbxAsAnimStack(KFbxAnimLayer::Create(mManager, "layer")), nullptr);
  EXPECT_EQ(KFbxAsAnimStack(nullptr), nullptr);
}

TEST_F(KitAnimStackTest, TakeEntryFillsDescriptionAndSpans) {
  KFbxTakeEntry take;
  take.mComments = "walk";
  take.mLocalTime = KTimeInterval(KitSeconds(1), KitSeconds(2));
  take.mReferenceTime = KTimeInterval(KitSeconds(0), KitSeconds(3));
  mStack->Reset(&take);
  EXPECT_STREQ(mStack->Description.GetString().Text(), "walk");
  EXPECT_EQ(mStack->GetLocalTimeSpan(), take.mLocalTime);
  EXPECT_EQ(mStack->GetReferenceTimeSpan(), take.mReferenceTime);
  // Null is a valid argument: it brings back the empty description and the default span instead of
  // keeping the last entry's.
  mStack->Reset(nullptr);
  EXPECT_STREQ(mStack->Description.GetString().Text(), "");
  EXPECT_EQ(mStack->GetLocalTimeSpan(), KTimeInterval());
}

TEST_F(KitAnimStackTest, BlendModeBypassBits) {
  // Code 24 covers all modes at once and sets the low 24 bits, 0xFFFFFF. It can be set but not
  // queried, so asking for 24 below gives false.
  mLayer->SetBlendModeBypass(24, true);
  EXPECT_EQ(mLayer->BlendModeBypass.Get<uint64_t>(eKFbxULongLong), (uint64_t(1) << 24) - 1);
  for (int code = 1; code <= 23; ++code)
    EXPECT_TRUE(mLayer->IsBlendModeBypassed(code)) << code;
  EXPECT_FALSE(mLayer->IsBlendModeBypassed(0));
  EXPECT_FALSE(mLayer->IsBlendModeBypassed(24));
  // 0 and 25 lie outside the accepted codes. Both calls ask for clearing, so the full mask
  // afterwards proves they were ignored.
  mLayer->SetBlendModeBypass(0, false);
  mLayer->SetBlendModeBypass(25, false);
  EXPECT_EQ(mLayer->BlendModeBypass.Get<uint64_t>(eKFbxULongLong), (uint64_t(1) << 24) - 1);
  mLayer->SetBlendModeBypass(12, false);
  EXPECT_FALSE(mLayer->IsBlendModeBypassed(12));
  EXPECT_TRUE(mLayer->IsBlendModeBypassed(11));
  mLayer->SetBlendModeBypass(24, false);
  EXPECT_EQ(mLayer->BlendModeBypass.Get<uint64_t>(eKFbxULongLong), 0u);
  mLayer->SetBlendModeBypass(14, true);
  EXPECT_TRUE(mLayer->IsBlendModeBypassed(14));
  mLayer->ResetProperties();
  EXPECT_FALSE(mLayer->IsBlendModeBypassed(14));
}

TEST_F(KitAnimStackTest, TakeDescriptionsAreStoredOnlyForStacksOnePerNameAndOwnedByEachDocument) {
  KFbxTakeEntry take;
  take.mName = "Take 009";
  EXPECT_FALSE(KFbxSetTakeInfo(mScene, take));
  EXPECT_EQ(mScene->GetTakeInfoCount(), 0);

  take.mName = "Take 001";
  take.mComments = "first";
  ASSERT_TRUE(KFbxSetTakeInfo(mScene, take));
  // Storing under the same name again replaces the first description, so the count stays 1.
  take.mComments = "second";
  take.mLocalTime = KTimeInterval(KitSeconds(1), KitSeconds(4));
  ASSERT_TRUE(KFbxSetTakeInfo(mScene, take));
  EXPECT_EQ(mScene->GetTakeInfoCount(), 1);
  ASSERT_NE(mScene->GetTakeInfo("Take 001"), nullptr);
  EXPECT_STREQ(mScene->GetTakeInfo("Take 001")->mComments.Text(), "second");
  EXPECT_EQ(mScene->GetTakeInfo("Take 009"), nullptr);
  // The stack itself takes over the comment and the local span, so both places agree after the
  // call.
  EXPECT_STREQ(mStack->Description.GetString().Text(), "second");
  EXPECT_EQ(mStack->GetLocalTimeSpan(), take.mLocalTime);

  // Removing a stack keeps its description.
  ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 005"));
  take.mName = "Take 005";
  ASSERT_TRUE(KFbxSetTakeInfo(mScene, take));
  ASSERT_TRUE(KFbxRemoveAnimStack(mScene, "Take 005"));
  EXPECT_NE(mScene->GetTakeInfo("Take 005"), nullptr);
  take.mName = "Take 001";

  // A document copy holds its own descriptions: destroying the source
  // leaves them (a scene's copy carries only its settings).
  KFbxDocument* source = KFbxDocument::Create(mManager, "source");
  // The new document needs its own "Take 001"; without it the next call would be refused.
  ASSERT_TRUE(KFbxCreateAnimStack(source, "Take 001"));
  ASSERT_TRUE(KFbxSetTakeInfo(source, take));
  KFbxDocument* copy = KFbxDocument::Create(mManager, "copy");
  copy->Copy(*source);
  ASSERT_EQ(copy->GetTakeInfoCount(), 1);
  // Different pointers show a deep copy, which is what lets the text be read after the source is
  // deleted.
  EXPECT_NE(copy->GetTakeInfo("Take 001"), source->GetTakeInfo("Take 001"));
  source->Delete();
  EXPECT_STREQ(copy->GetTakeInfo("Take 001")->mComments.Text(), "second");
}

}  // namespace
