/*
 * Exercises documents as containers of objects, on a kit manager made afresh for each test.
 * Members are connected to a collection or document as its sources, and much of what is checked
 * follows from those connections: membership, the owning document, the path name and references
 * between documents. A document also has an information object, which is recorded with the manager
 * as an object in its own right and can be deleted separately. Other tests cover loading and
 * unloading content through a peripheral, and the class relations and name prefixes.
 */
#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxPeripheral.h"

#include <gtest/gtest.h>

namespace {

class KFbxDocumentTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }
  // Compares addresses only and never reads through the pointer, so it can also be asked about an
  // object that has already been deleted; the answer is then -1.
  int IndexOf(const KFbxObject* object) const {
    for (int i = 0; i < manager->GetObjectCount(); ++i)
      if (manager->GetObject(i) == object) return i;
    return -1;
  }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxDocumentTest, CollectionMembersAreItsSources) {
  KFbxCollection* collection = KFbxCollection::Create(manager, "set");
  ASSERT_NE(collection, nullptr);
  KFbxObject* a = KFbxObject::Create(manager, "a");
  KFbxObject* b = KFbxObject::Create(manager, "b");
  KFbxDocument* inner = KFbxDocument::Create(manager, "inner");
  EXPECT_EQ(collection->GetMemberCount(), 0);
  EXPECT_FALSE(collection->IsMember(a));
  EXPECT_TRUE(collection->AddMember(a));
  EXPECT_TRUE(collection->AddMember(b));
  EXPECT_TRUE(collection->AddMember(inner));
  EXPECT_TRUE(collection->IsMember(a));
  // The class filter accepts derived classes: all three members count as KFbxObject, while only
  // inner counts as KFbxDocument. The cached criterion below must give the same count as the plain
  // class.
  EXPECT_EQ(collection->GetMemberCount(KFbxObject::ClassId()), 3);
  EXPECT_EQ(collection->GetMemberCount(KFbxDocument::ClassId()), 1);
  EXPECT_EQ(collection->GetMemberCount(KFbxClassMatch::GetCached(KFbxDocument::ClassId())), 1);
  EXPECT_EQ(collection->GetMember(KFbxDocument::ClassId(), 0), inner);

  collection->SetSelectedAll(true);
  // Created after SetSelectedAll and never added, so it must read as unselected. A null object is
  // answered with false as well.
  KFbxObject* outsider = KFbxObject::Create(manager, "outsider");
  EXPECT_TRUE(collection->GetSelected(a) && collection->GetSelected(inner));
  EXPECT_FALSE(collection->GetSelected(outsider));
  EXPECT_FALSE(collection->GetSelected(nullptr));

  EXPECT_TRUE(collection->RemoveMember(a));
  EXPECT_FALSE(collection->IsMember(a));
  EXPECT_FALSE(collection->RemoveMember(nullptr));
  EXPECT_TRUE(collection->Clear());
  EXPECT_EQ(collection->GetMemberCount(), 0);
}

TEST_F(KFbxDocumentTest, DocumentHoldsMembersInformationAndRootMembers) {
  // Positions are measured from this count, so the test does not depend on how many objects a new
  // manager already holds.
  const int before = manager->GetObjectCount();
  KFbxDocument* document = KFbxDocument::Create(manager, "Doc");
  ASSERT_NE(document, nullptr);
  KFbxDocumentInfo* info = document->GetDocumentInfo();
  ASSERT_NE(info, nullptr);
  // The information object is recorded before its document.
  EXPECT_EQ(manager->GetObjectCount(), before + 2);
  EXPECT_EQ(IndexOf(info), before);
  EXPECT_EQ(IndexOf(document), before + 1);
  EXPECT_STREQ(info->GetName(), "");
  EXPECT_TRUE(info->DocumentUrl.GetString().IsEmpty());
  EXPECT_TRUE(info->LastSavedApplicationName.IsValid());
  EXPECT_TRUE(info->EmbeddedUrl.HasFlag(0x20));
  EXPECT_EQ(info->GetThumbnail(), nullptr);
  EXPECT_TRUE(document->RootMembers.IsValid());
  EXPECT_EQ(document->RootMembers.GetTypeCode(), eKFbxReference);
  EXPECT_EQ(document->ActiveAnimStackName.GetTypeCode(), eKFbxString);

  KFbxObject* member = KFbxObject::Create(manager, "member");
  KFbxObject* root = KFbxObject::Create(manager, "root");
  KFbxObject* child = KFbxObject::Create(manager, "child");
  // The child is connected before its parent joins the document, so AddMember has to carry along
  // sources that are already there.
  ASSERT_TRUE(member->ConnectSrcObject(child));
  ASSERT_TRUE(document->AddMember(member));
  ASSERT_TRUE(document->AddMember(root));
  // Root membership comes on top of ordinary membership: root is added both ways, while member is
  // added only the first way and must not be reported as a root member.
  ASSERT_TRUE(document->AddRootMember(root));
  EXPECT_EQ(member->GetDocument(), document);
  EXPECT_EQ(child->GetDocument(), document);  // sources follow their destination in
  EXPECT_TRUE(document->IsRootMember(root));
  EXPECT_FALSE(document->IsRootMember(member));
  EXPECT_EQ(document->GetRootMemberCount(), 1);
  EXPECT_EQ(document->GetRootMember(KFbxClassMatch::GetCached(KFbxObject::ClassId()), 0), root);
  // The criterion filters root members by class. The only one is a plain object, so asking for
  // documents gives 0.
  EXPECT_EQ(document->GetRootMemberCount(KFbxClassMatch::GetCached(KFbxDocument::ClassId())), 0);
  // A second connection of a member is refused.
  EXPECT_FALSE(document->AddMember(member));

  KFbxDocument* outer = KFbxDocument::Create(manager, "Outer");
  // Nesting the document separates two questions: GetDocument names the nearest owner,
  // GetRootDocument climbs to the outermost one. The path name lists the chain from the outside
  // in, joined by "::".
  document->SetDocument(outer);
  EXPECT_EQ(document->GetDocument(), outer);
  EXPECT_EQ(member->GetRootDocument(), outer);
  EXPECT_STREQ(KFbxDocument::GetPathName(member).Text(), "Outer::Doc::member");

  EXPECT_TRUE(document->Clear());
  EXPECT_EQ(document->GetDocumentInfo(), nullptr);
  // Clear also takes the information object out of the manager. From here on info is good only for
  // comparing addresses.
  EXPECT_EQ(IndexOf(info), -1);
  EXPECT_EQ(document->GetMemberCount(), 0);
}

TEST_F(KFbxDocumentTest, DocumentFromASourceCopiesItsInformation) {
  KFbxDocument* source = KFbxDocument::Create(manager, "source");
  source->GetDocumentInfo()->mTitle = "Title";
  KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "picture");
  ASSERT_NE(thumbnail, nullptr);
  source->GetDocumentInfo()->SetThumbnail(thumbnail);
  KString vendor("Vendor");
  source->GetDocumentInfo()->OriginalApplicationVendor.SetValue(&vendor, eKFbxString);

  // The two routes differ. CreateObject with the source as its last argument fills the new
  // document's information from the source, while Clone(0) gives a document whose title is still
  // empty, as checked after the loop.
  auto* copy = static_cast<KFbxDocument*>(source->Clone(0));
  ASSERT_NE(copy, nullptr);
  auto* derived = static_cast<KFbxDocument*>(manager->CreateObject(KFbxDocument::ClassId(), "d", nullptr, source));
  for (KFbxDocument* document : {derived}) {
    KFbxDocumentInfo* info = document->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    // The information is a separate object with equal values, but the thumbnail inside it is the
    // same object as the source's, not a copy.
    EXPECT_NE(info, source->GetDocumentInfo());
    EXPECT_STREQ(info->mTitle.Text(), "Title");
    EXPECT_EQ(info->GetThumbnail(), thumbnail);
    EXPECT_STREQ(info->OriginalApplicationVendor.GetString().Text(), "Vendor");
  }
  EXPECT_STREQ(copy->GetDocumentInfo()->mTitle.Text(), "");
  // Deleting the information on its own leaves the document without one.
  derived->GetDocumentInfo()->Delete();
  EXPECT_EQ(derived->GetDocumentInfo(), nullptr);
  derived->Delete();
  source->GetDocumentInfo()->Clear();
  EXPECT_TRUE(source->GetDocumentInfo()->OriginalApplicationVendor.GetString().IsEmpty());
  EXPECT_EQ(source->GetDocumentInfo()->GetThumbnail(), nullptr);
  // The borrowed thumbnail outlives every information object that held it.
  source->Delete();
  EXPECT_GE(IndexOf(thumbnail), 0);
  // With the information objects gone, nothing may remain connected as a destination of the
  // thumbnail.
  EXPECT_EQ(thumbnail->GetDstObjectCount(), 0);
  thumbnail->SetSize(KFbxThumbnail::e64x64);
  // Three bytes per pixel: 64 * 64 * 3 = 12288.
  EXPECT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 3);
}

TEST_F(KFbxDocumentTest, ContentIsOffloadedThroughTheDocumentsPeripheral) {
  struct Peripheral : KFbxPeripheral {
    bool LoadContent(KFbxObject*) override { return accept; }
    bool UnloadContent(KFbxObject*) override { return accept; }
    bool accept = true;
  } peripheral;
  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  EXPECT_EQ(document->UnloadContent(), 0);  // no members
  KFbxObject* a = KFbxObject::CreateIn(document, "a");
  KFbxObject* b = KFbxObject::CreateIn(document, "b");
  EXPECT_EQ(a->UnloadContent(), 0);  // no peer
  // The members exist now, but neither they nor the document have a peripheral, so nothing is
  // unloaded and the document records the reason as an error code.
  EXPECT_EQ(document->UnloadContent(), 0);
  EXPECT_EQ(document->GetLastErrorCode(), KFbxDocument::eMissingPeripheral);
  EXPECT_STREQ(document->GetLastErrorText(), "");

  // Set on the document only; the members find it through their document.
  document->SetPeripheral(&peripheral);
  EXPECT_EQ(a->GetPeripheral(), &peripheral);
  EXPECT_EQ(b->LoadContent(), 2);           // already loaded: one more user
  EXPECT_EQ(document->UnloadContent(), 1);  // a goes, b is still in use
  // The peripheral accepted the request, but a member that stays loaded because it is still in use
  // is reported with this same code.
  EXPECT_EQ(document->GetLastErrorCode(), KFbxDocument::eObjectPeripheralFailure);
  EXPECT_FALSE(a->IsContentLoaded());
  EXPECT_TRUE(b->IsContentLoaded());
  // For a single object, 2 means it was already in the requested state, here unloaded, and 0 means
  // failure. A document instead returns how many members changed.
  EXPECT_EQ(a->UnloadContent(), 2);
  peripheral.accept = false;
  // A refused load leaves the object as it was, so it still reads as unloaded.
  EXPECT_EQ(a->LoadContent(), 0);
  EXPECT_FALSE(a->IsContentLoaded());
  peripheral.accept = true;
  // Only a changes state. b was never unloaded and is not part of the count.
  EXPECT_EQ(document->LoadContent(), 1);
  EXPECT_TRUE(a->IsContentLoaded());
}

TEST_F(KFbxDocumentTest, InstancesReferenceTheDocumentsOfTheirSources) {
  KFbxDocument* outer = KFbxDocument::Create(manager, "outer");
  KFbxDocument* library = KFbxDocument::Create(manager, "library");
  KFbxDocument* user = KFbxDocument::Create(outer, "user");
  KFbxObject* original = KFbxObject::CreateIn(library, "original");
  // Sets up the one reference between documents: the instance lives in user, its original in
  // library. The plain object added next has no original and must not add to any count.
  KFbxObject* instance = original->Clone(1, user);
  ASSERT_NE(instance, nullptr);
  KFbxObject::CreateIn(user, "plain");

  KPtrArray<KFbxDocument*> documents;
  documents.Add(outer);                                    // emptied first
  EXPECT_EQ(outer->GetReferencedDocuments(documents), 1);  // through the member document
  EXPECT_EQ(documents.GetAt(0), library);
  // Seen from the library, the referencing document is user, which holds the instance, and not
  // outer, which merely contains user.
  EXPECT_EQ(library->GetReferencingDocuments(documents), 1);
  EXPECT_EQ(documents.GetAt(0), user);

  KPtrArray<KFbxObject*> objects;
  // This direction yields the originals inside the library; GetReferencingObjects below yields the
  // instances, and finds them even though outer holds the instance only through user.
  EXPECT_EQ(user->GetReferencedObjects(library, objects), 1);
  EXPECT_EQ(objects.GetAt(0), original);
  EXPECT_EQ(user->GetReferencedObjects(nullptr, objects), 0);
  EXPECT_EQ(library->GetReferencingObjects(outer, objects), 1);
  EXPECT_EQ(objects.GetAt(0), instance);

  KFbxDocument::GetDocumentPath(instance, objects);
  ASSERT_EQ(objects.GetCount(), 3);
  // The path runs from the nearest document outwards, the opposite of the order in GetPathName.
  EXPECT_EQ(objects.GetAt(1), user);
  EXPECT_EQ(objects.GetAt(2), outer);
}

TEST_F(KFbxDocumentTest, SceneAndLibraryClassesAreDocuments) {
  KFbxClassHandle scene = KFbxKitManager::FindClass("KFbxScene");
  ASSERT_TRUE(scene.IsValid());
  // Is follows the whole parent chain, so a scene counts as a document and as a collection too.
  EXPECT_TRUE(scene.Is(KFbxDocument::ClassId()));
  EXPECT_TRUE(scene.Is(KFbxCollection::ClassId()));
  EXPECT_TRUE(KFbxLibrary::ClassId().Is(KFbxDocument::ClassId()));
  // A scene has a name prefix of its own, while a library shares the one documents use.
  EXPECT_STREQ(scene.GetObjectNamePrefix(), "Scene::");
  EXPECT_STREQ(KFbxLibrary::ClassId().GetObjectNamePrefix(), "Document::");

  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  EXPECT_STREQ(document->GetNameWithPrefix().Text(), "Document::doc");
  // Sets the code directly, without provoking the failure, to check that the text is found from
  // the code alone.
  document->GetError().SetLastError(KFbxDocument::eObjectAlreadyOwned);
  EXPECT_STREQ(document->GetLastErrorText(), "KFbx object is already owned by the Document.");
}

}  // namespace
