/*
 * Checks what the manager registers and keeps: classes found by file type or name, typed
 * properties, the walk over classes, references and event listeners, and beside these the growth
 * and copying of binding tables. The manager is new for each test, but create functions and hooks
 * are not left to that: a test that sets one takes it out before it ends, so the next test starts
 * from the same state.
 */
#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/documents/KFbxUIDefinition.h"
#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/system/KFbxMissingHooks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class KFbxRegistrationsTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }
  KFbxKitManager* manager = nullptr;
};

// Files name the raw image type "KFbxRaweImage"; image processes cannot be made.
TEST_F(KFbxRegistrationsTest, ImageFamilyByFbxType) {
  // The lookup goes by the type name used in files, not by the class name: the form with the extra
  // letter finds KFbxRawImage, and the class name itself finds nothing.
  const KFbxClassHandle raw = manager->FindClassByFbxType("KFbxRaweImage", nullptr);
  ASSERT_TRUE(raw.IsValid());
  EXPECT_STREQ(raw.GetName(), "KFbxRawImage");
  KFbxObject* image = manager->CreateObject(raw, "picture");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->Is(KFbxRawImage::ClassId()));
  EXPECT_FALSE(manager->FindClassByFbxType("KFbxRawImage", nullptr).IsValid());
  const KFbxClassHandle process = manager->FindClassByFbxType("KFbxImageProcess", nullptr);
  ASSERT_TRUE(process.IsValid());
  EXPECT_EQ(manager->CreateObject(process, "process"), nullptr);
  // Until it is given a create function.
  EXPECT_EQ(manager->SetClassCreateFunction(process, &KFbxCreateObjectOf<KFbxObject>), process);
  // The container takes the new object as a source, so made has image as its first destination.
  KFbxObject* made = manager->CreateObjectInContainer(image, process, "process");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetDstObject(nullptr, 0), image);
  made->Delete();
  // Taking the function out again returns the class to its state before the test; the next check
  // confirms that creation gives null once more.
  manager->SetClassCreateFunction(process, nullptr);
  EXPECT_EQ(manager->CreateObject(process, "process"), nullptr);
  EXPECT_FALSE(manager->AddClassRecord(KFbxClassHandle()));
  EXPECT_TRUE(manager->AddClassRecord(process)) << "already entered: nothing changes";
  for (const char* name : {"KFbxProcessor", "KFbxProcessorXRefCopy", "KFbxProcessorXRefCopyUserLibrary",
                           "KFbxProcessorShaderDependency"}) {
    KFbxObject* processor = manager->CreateObject(KFbxKitManager::FindClass(name), name);
    ASSERT_NE(processor, nullptr) << name;
    EXPECT_STREQ(processor->GetClassId().GetName(), name);
  }
  // The user-interface object is a base registered without a create
  // function: creating one gives null.
  EXPECT_EQ(KFbxUIObject::Create(manager, "page"), nullptr);
  EXPECT_EQ(manager->CreateObject(KFbxUIObject::ClassId(), "page"), nullptr);
}

// Capacities grow to max(count + 1, capacity * 3 / 2).
TEST_F(KFbxRegistrationsTest, BindingTableEntriesGrowByHalf) {
  auto* table = static_cast<KFbxBindingTableBase*>(
      KFbxCreateObjectOf<KFbxBindingTableBase>(manager, "table", nullptr, nullptr, nullptr));
  ASSERT_NE(table, nullptr);
  // Capacity is noted after each append. From 4, the fifth entry needs max(5, 6) = 6, which also
  // fits the sixth; the seventh needs max(7, 9) = 9.
  std::vector<int> capacities;
  for (int i = 0; i < 7; ++i) {
    KFbxBindingTableEntry* entry = table->AppendEntry();
    ASSERT_NE(entry, nullptr);
    entry->SetText(true, ("source" + std::to_string(i)).c_str());
    entry->SetText(false, ("destination" + std::to_string(i % 3)).c_str());
    capacities.push_back(table->GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 4, 6, 6, 9}));
  EXPECT_EQ(table->CountEntries(), 7);
  EXPECT_EQ(table->FindBySource("source5"), &table->EntryAt(5));
  // Destinations repeat every three entries, so destination1 belongs to entries 1 and 4; the
  // search returns the first.
  EXPECT_EQ(table->FindByDestination("destination1"), &table->EntryAt(1));
  EXPECT_EQ(table->FindBySource("none"), nullptr);
  auto* copy = static_cast<KFbxBindingTableBase*>(
      KFbxCreateObjectOf<KFbxBindingTableBase>(manager, "copy", nullptr, nullptr, nullptr));
  // Gives the copy an entry of its own, to show that Copy replaces the contents instead of adding
  // to them. The capacity of 9 comes over too, although 7 entries would fit in less.
  copy->AppendEntry()->SetText(true, "old");
  copy->Copy(*table);
  EXPECT_EQ(copy->CountEntries(), 7);
  EXPECT_EQ(copy->GetCapacity(), 9);
  EXPECT_STREQ(copy->EntryAt(6).GetText(true).Text(), "source6");
  EXPECT_EQ(copy->FindBySource("old"), nullptr);
  copy->Delete();
  table->Delete();
}

// Typed children: defaults and flags only when new or forced.
TEST_F(KFbxRegistrationsTest, TypedPropertyCreation) {
  KFbxObject* owner = KFbxObject::Create(manager, "owner");
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  KFbxProperty first = KFbxCreateStringProperty(owner->RootProperty(), "Title", text, "first", false, eKFbxSkipOnWrite);
  ASSERT_TRUE(first.IsValid());
  EXPECT_STREQ(first.GetString().Text(), "first");
  EXPECT_TRUE(first.HasFlag(eKFbxSkipOnWrite));
  // Title exists by now, so "second" is ignored without the force argument, while "third" is
  // written with it.
  EXPECT_STREQ(KFbxCreateStringProperty(owner->RootProperty(), "Title", text, "second", false).GetString().Text(),
               "first");
  EXPECT_STREQ(KFbxCreateStringProperty(owner->RootProperty(), "Title", text, "third", true).GetString().Text(),
               "third");
  // The braces initialize the fields not set below, so the comparison at the end has defined
  // values to work on.
  KFbxDateRecord date{};
  date.year = 2026;
  date.month = 12;
  date.day = 15;
  KFbxProperty when =
      KFbxCreateDateTimeProperty(owner->RootProperty(), "When", KFbxGetBuiltInDataType(eDTDateTime), date, false);
  ASSERT_TRUE(when.IsValid());
  EXPECT_TRUE(when.Get<KFbxDateRecord>(eKFbxDateTime) == date);
}

// 26.143's class walk, file format version and references.
TEST_F(KFbxRegistrationsTest, ClassWalkVersionAndReferences) {
  std::vector<std::string> backwards;
  // An invalid handle starts the walk at the last class, and an invalid one ends it. Names come in
  // strictly falling order, so none can appear twice.
  for (KFbxClassHandle at = KFbxKitManager::PreviousClass(KFbxClassHandle()); at.IsValid();
       at = KFbxKitManager::PreviousClass(at))
    backwards.push_back(at.GetName());
  ASSERT_EQ(int(backwards.size()), KFbxKitManager::GetClassCount());
  EXPECT_EQ(std::set<std::string>(backwards.begin(), backwards.end()).size(), backwards.size());
  for (size_t i = 1; i < backwards.size(); ++i)
    EXPECT_GT(backwards[i - 1], backwards[i]);

  // revision starts at -1 so that the 0 read back proves it was written. 7200 holds the three
  // parts: 7, 2 and 0.
  int major = 0, minor = 0, revision = -1;
  EXPECT_EQ(KFbxGetFileFormatVersion(&major, &minor, &revision), 7200);
  EXPECT_EQ(major, 7);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(revision, 0);

  KFbxObject* reference = KFbxObject::Create(manager, "reference");
  // The manager may protect objects already, so the count is compared with this start value.
  const int kept = manager->GetProtectedCount();
  EXPECT_EQ(manager->AddReference(reference), 0);
  EXPECT_EQ(manager->AddReference(nullptr), -1);
  EXPECT_EQ(manager->GetReferenceCount(), 1);
  EXPECT_EQ(manager->GetProtectedCount(), kept + 1);
  manager->DestroyAllObjects(nullptr, false);
  EXPECT_EQ(manager->GetReference(0), reference) << "references survive a clear";
  EXPECT_TRUE(manager->RemoveReference(reference));
  EXPECT_FALSE(manager->RemoveReference(reference));
  // AddReference also protected the object, and RemoveReference leaves that in place; it has to be
  // lifted separately before the count is back.
  EXPECT_TRUE(manager->RemoveProtected(reference));
  EXPECT_EQ(manager->GetProtectedCount(), kept);
  reference->Delete();

  // Bind poses need the scene library: without its hook the call says so.
  KFbxObject* scene = KFbxObject::Create(manager, "scene");
  EXPECT_FALSE(manager->CreateMissingBindPoses(nullptr));
  // Reports add up, so the test looks for one more than before the call.
  const int reports = KFbxMissingHookReports(kKFbxBindPoseHook);
  EXPECT_FALSE(manager->CreateMissingBindPoses(scene));
  EXPECT_EQ(KFbxMissingHookReports(kKFbxBindPoseHook), reports + 1);
  KFbxSetMissingBindPosesHook([](KFbxKitManager*, KFbxObject* s) { return s != nullptr; });
  EXPECT_TRUE(manager->CreateMissingBindPoses(scene));
  // The hook is global and would otherwise stay set for later tests.
  KFbxSetMissingBindPosesHook(nullptr);
}

// Replacing the listener list moves the listeners over, in order.
TEST_F(KFbxRegistrationsTest, EventListenersMoveToANewList) {
  KFbxConsoleLog first(stderr), second(stderr);
  manager->GetEventListeners().Add(&first);
  manager->GetEventListeners().Add(&second);
  KFbxListenerList* current = &manager->GetEventListeners();
  // Setting the list already in use is accepted and leaves it in place.
  EXPECT_TRUE(manager->SetEventListeners(current));
  EXPECT_EQ(&manager->GetEventListeners(), current);
  KFbxListenerList* list = KFbxNew<KFbxListenerList>();
  EXPECT_TRUE(manager->SetEventListeners(list));
  ASSERT_EQ(&manager->GetEventListeners(), list);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetAt(0), &first);
  EXPECT_EQ(list->GetAt(1), &second);
  // Null does not leave the manager without a list: it still has one, and both listeners are in
  // it.
  EXPECT_TRUE(manager->SetEventListeners(nullptr));
  EXPECT_NE(&manager->GetEventListeners(), nullptr);
  EXPECT_EQ(manager->GetEventListeners().GetCount(), 2);
}

}  // namespace
