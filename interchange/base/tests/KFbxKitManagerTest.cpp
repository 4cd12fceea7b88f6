/*
 * Exercises the manager's bookkeeping on live objects: most tests begin with a fresh manager that
 * already holds six protected objects, add their own, remove some and read the lists back by
 * index. Counts such as 7 or 6 + 8 rest on those six. The class table and the log labels are
 * shared by the process and vanish with the last manager, so some tests destroy the manager
 * halfway and create another. The fixture's pointer has to follow each such step, because TearDown
 * destroys whatever it holds.
 */
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/tests/KitTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// TearDown skips a null pointer. A test that destroys the manager itself must set the pointer to
// null or to a new manager, or the old one would be destroyed twice.
class KFbxKitManagerTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override {
    if (manager) manager->Destroy();
  }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxKitManagerTest, NewManagerHoldsTheThreeLibrariesAndTheirInformation) {
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(KFbxKitManager::GetDefaultManager(), manager);
  ASSERT_EQ(manager->GetObjectCount(), 6);
  ASSERT_EQ(manager->GetProtectedCount(), 6);
  // Each library is preceded by its document information, which has an empty name. The three
  // spaces in the user library's name are part of the name and are compared as such.
  const char* names[] = {"", "Fbx Libraries", "", "Fbx System Libraries", "", "Fbx User   Libraries"};
  for (int i = 0; i < 6; ++i) {
    KFbxObject* object = manager->GetObject(i);
    // The protected list holds the same objects in the same order as the object list, which is why
    // a sweep leaves all six in place.
    EXPECT_EQ(manager->GetProtected(i), object);
    EXPECT_STREQ(object->GetName(), names[i]) << i;
    // Even indexes are the information objects, odd ones the libraries.
    EXPECT_EQ(object->GetRuntimeClassId(), i % 2 == 0 ? KFbxDocumentInfo::ClassId() : KFbxLibrary::ClassId());
  }
  // Libraries count as documents and their information objects do not, so six objects give three
  // documents.
  EXPECT_EQ(KFbxKitManager::GetDocumentCount(manager), 3);
  EXPECT_EQ(manager->GetSystemLibrary()->GetDocument(), manager->GetRootLibrary());
  EXPECT_EQ(manager->GetUserLibrary()->GetDocument(), manager->GetRootLibrary());

  // The extra object gives the sweep something to remove. With no keep list, only the protected
  // objects remain and the count falls from 7 back to 6.
  KFbxObject::Create(manager, "temporary");
  manager->DestroyAllObjects(nullptr, false);
  EXPECT_EQ(manager->GetObjectCount(), 6);
  EXPECT_EQ(KFbxKitManager::GetDocumentCount(manager), 3);
}

TEST_F(KFbxKitManagerTest, WalkingTheClassesGivesEveryKernelClassInByteOrder) {
  // The expected names come from the enumeration, row by row, so a class that is in the
  // enumeration but was never registered makes the comparison fail.
  std::vector<std::string> expected;
  for (int row = 0; row < eKFbxKernelClassCount; ++row)
    expected.emplace_back(KFbxKernelClassName(EKFbxKernelClass(row)));
  // The size and two fixed rows pin the enumeration itself; without them, a row lost from both
  // sides would pass unnoticed.
  ASSERT_EQ(expected.size(), 156u);
  EXPECT_EQ(expected[28], "KFbxScene");
  EXPECT_EQ(expected[155], "KFbxImageProcess");
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
  std::vector<std::string> walked;
  // An invalid handle asks for the first class, and an invalid answer marks the end of the walk.
  for (KFbxClassHandle c = KFbxKitManager::GetNextClass(KFbxClassHandle()); c.IsValid();
       c = KFbxKitManager::GetNextClass(c))
    walked.emplace_back(c.GetName());
  // Comparing whole vectors catches a missing, repeated or misplaced class alike.
  EXPECT_EQ(walked, expected);
  // Byte order puts 'F' (70) before 'f' (102), so names beginning with "KFbx" come before this one
  // beginning with "Kfbx".
  EXPECT_EQ(walked.back(), "KfbxConstraintCustom");
}

TEST_F(KFbxKitManagerTest, LookupsFollowTheClassTable) {
  // A null className marks a pair that must not be found. "Geometry" with an empty subtype gives
  // KFbxGeometryBase, but an unknown subtype does not fall back to it. Type strings are matched as
  // spelled and need not equal the class name: "KFbxRaweImage" leads to KFbxRawImage.
  struct TypeCase {
    const char* type;
    const char* subType;
    const char* className;
  } byType[] = {
      {"Geometry", "Mesh", "KFbxMesh"},
      {"Material", "", "KFbxSurfaceMaterial"},
      {"NodeAttribute", "Null", "KFbxNull"},
      {"AnimationCurve", "", "KFbxAnimCurve"},
      {"Geometry", "", "KFbxGeometryBase"},
      {"KFbxRaweImage", "", "KFbxRawImage"},
      {"Document", "", "KFbxDocument"},
      {"SceneInfo", "", "KFbxDocumentInfo"},
      {"Constraint", "Custom", "KfbxConstraintCustom"},
      {"Geometry", "NoSuchThing", nullptr},
  };
  for (const TypeCase& c : byType) {
    KFbxClassHandle found = manager->FindClassByFbxType(c.type, c.subType);
    if (!c.className) {
      EXPECT_FALSE(found.IsValid()) << c.type;
      continue;
    }
    // A fatal check, so that a failed lookup stops the test before the name of an invalid handle
    // is read.
    ASSERT_TRUE(found.IsValid()) << c.type << "/" << c.subType;
    EXPECT_STREQ(found.GetName(), c.className);
  }
  // Class names are matched with case: the spelling with the lower-case f is registered, the one
  // with "KFbx" is not.
  EXPECT_TRUE(KFbxKitManager::FindClass("KfbxConstraintCustom").IsValid());
  EXPECT_FALSE(KFbxKitManager::FindClass("KFbxConstraintCustom").IsValid());

  // Prefixes are often shared by a whole family, as "Geometry::" for a mesh or "Deformer::" for a
  // skin. A class without one gives an empty string, not null.
  struct PrefixCase {
    const char* className;
    const char* prefix;
  } prefixes[] = {{"KFbxCharacterPose", "Pose::"},
                  {"KFbxAnimCurveKFCurve", "AnimCurve::"},
                  {"KFbxGenericNode", ""},
                  {"KFbxMesh", "Geometry::"},
                  {"KFbxSkin", "Deformer::"},
                  {"KFbxCamera", "NodeAttribute::"},
                  {"KFbxObject", ""},
                  {"KFbxExporter", ""}};
  for (const PrefixCase& c : prefixes)
    EXPECT_STREQ(KFbxKitManager::FindClass(c.className).GetObjectNamePrefix(), c.prefix) << c.className;
  // The handle for this row answers to "KFbxAnimCurve", so an enumerator's name is no sure guide
  // to the name its handle reports.
  EXPECT_STREQ(KFbxKernelClassId(eKFbxClass_KFbxAnimCurveKFCurve).GetName(), "KFbxAnimCurve");

  KFbxClassHandle phong = KFbxKitManager::FindClass("KFbxSurfacePhong");
  // Is looks upwards through the parents: a phong is a lambert, a surface material and an object,
  // but a surface material is not a phong. An invalid handle is no kind of anything.
  EXPECT_TRUE(phong.Is(KFbxKitManager::FindClass("KFbxSurfaceLambert")));
  EXPECT_TRUE(phong.Is(KFbxKernelClassId(eKFbxClass_KFbxSurfaceMaterial)));
  EXPECT_TRUE(phong.Is(KFbxObject::ClassId()));
  EXPECT_FALSE(KFbxKernelClassId(eKFbxClass_KFbxSurfaceMaterial).Is(phong));
  EXPECT_FALSE(KFbxClassHandle().Is(phong));
}

TEST_F(KFbxKitManagerTest, PreviewAndUIGroupsRegisterEveryRowWithItsParentAndPrefix) {
  // The first and last rows of each group and the rows on either side of them
  // (a row without a prefix of its own shows its parent's).
  const struct {
    const char* className;
    const char* parent;
    // The expected prefix may be inherited. KFbxObjectThumbnailGenerator shows
    // "KFbxPreviewGenerator::", while KFbxImageWidgetPreviewGenerator, under the same parent, has
    // its own.
    const char* prefix;
  } rows[] = {{"KFbxSubdiv", "KFbxGeometry", "Geometry::"},
              {"KFbxPreviewGenerator", "KFbxObject", "KFbxPreviewGenerator::"},
              {"KFbxObjectThumbnailGenerator", "KFbxThumbnailGenerator", "KFbxPreviewGenerator::"},
              {"KFbxUIObject", "KFbxObject", "KFbxUIObject::"},
              {"KFbxUIDefinition", "KFbxUIObject", "KFbxUIDefinition::"},
              {"KFbxUIWidgetDefinition", "KFbxUIObject", "KFbxUIWidgetDefinition::"},
              {"KFbxUIImporter", "KFbxImporter", ""},
              {"KFbxImageWidgetPreviewGenerator", "KFbxThumbnailGenerator", "KFbxImageWidgetPreviewGenerator::"},
              {"KFbxUIWidgetVazez", "KFbxUIWidgetDefinition", "KFbxUIWidgetDefinition::"},
              {"KFbxImplementation", "KFbxObject", "Implementation::"}};
  for (const auto& row : rows) {
    const KFbxClassHandle handle = KFbxKitManager::FindClass(row.className);
    ASSERT_TRUE(handle.IsValid()) << row.className;
    EXPECT_STREQ(handle.GetParent().GetName(), row.parent) << row.className;
    EXPECT_STREQ(handle.GetObjectNamePrefix(), row.prefix) << row.className;
  }
  // The enumerator and the name must lead to the same class. A row inserted on only one side would
  // shift the two against each other and fail here.
  EXPECT_EQ(KFbxKernelClassId(eKFbxClass_KFbxUIWidgetVazez), KFbxKitManager::FindClass("KFbxUIWidgetVazez"));
  EXPECT_EQ(manager->FindClassByFbxType("KFbxUIDefinition", ""), KFbxKitManager::FindClass("KFbxUIDefinition"));
}

TEST_F(KFbxKitManagerTest, ClassesOfLaterLayersFailCleanlyAndWidgetsKeepTheirKind) {
  // CreateObject has to return null for each of these classes, as long as no create function is
  // installed for them.
  const char* unavailable[] = {"KFbxNode",          "KFbxScene",        "KFbxMesh", "KFbxKFCurveFilterUnroll",
                               "KFbxAnimCurveBase", "KFbxUIWidgetColor"};
  const int count = manager->GetObjectCount();
  for (const char* name : unavailable)
    EXPECT_EQ(manager->CreateObject(KFbxKitManager::FindClass(name), "x"), nullptr) << name;
  // A refused creation must leave nothing behind in the object list.
  EXPECT_EQ(manager->GetObjectCount(), count);

  // A create function installed for a later layer is used from the next pass on.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxUIWidgetColor, &KFbxCreateObjectOf<KFbxObject>);
  // This is the only manager, so destroying it drops the class table as well. The next Create
  // registers the classes again and thereby picks up the new create function.
  manager->Destroy();
  manager = KFbxKitManager::Create();
  KFbxObject* widget = manager->CreateObject(KFbxKitManager::FindClass("KFbxUIWidgetColor"), "w");
  ASSERT_NE(widget, nullptr);
  // The C++ object is a plain KFbxObject, yet it reports the class it was asked for, so the kind
  // comes from the handle and not from the C++ type.
  EXPECT_STREQ(widget->GetRuntimeClassId().GetName(), "KFbxUIWidgetColor");
  EXPECT_STREQ(widget->GetTypeName(), "KFbxUIWidgetColor");
  // The create function outlives the manager. Left in place, it would make KFbxUIWidgetColor
  // available when the test is repeated in the same process, and the first loop would fail.
  KFbxSetKernelCreateFunction(eKFbxClass_KFbxUIWidgetColor, nullptr);
}

TEST_F(KFbxKitManagerTest, LogLabelsAndDataTypesComeWithTheFirstManager) {
  EXPECT_STREQ(KFbxFindLogLabel("KFbxLogMsg"), "LOG");
  EXPECT_STREQ(KFbxFindLogLabel("KFbxLogMsg:EndOp"), "END-OP");
  // A direct search for an unknown path gives null and does not fall back to the label of
  // "KFbxLogMsg". GetLabel on a message does fall back.
  EXPECT_EQ(KFbxFindLogLabel("KFbxLogMsg:Nothing"), nullptr);
  EXPECT_EQ(manager->FindDataType("Number").GetType(), eKFbxNumber);
  // The count is read first, so the test does not depend on how many types are built in.
  const int count = manager->GetDataTypeCount();
  KFbxDataType type;
  // The new type is handed back through the first argument, which starts out as an empty
  // KFbxDataType.
  manager->RegisterDataType(type, "KitFileType", eKFbxVector);
  ASSERT_TRUE(type.IsValid());
  EXPECT_EQ(manager->GetDataTypeCount(), count + 1);
  EXPECT_EQ(manager->FindDataType("KitFileType"), type);
}

TEST_F(KFbxKitManagerTest, LogLabelsAreSetReplacedAndRemovedByClassPathAndLeaveWithTheLastManager) {
  KFbxLogMsg* warning = KFbxLogMsg::CreateWarning("w");
  ASSERT_NE(warning, nullptr);
  EXPECT_STREQ(warning->GetLabel(), "WARNING");
  KFbxSetLogLabel("KFbxLogMsg:Warning", "CAUTION");
  // The message was made before the change and still shows the new text, so the label is looked up
  // on each call and not stored in the message.
  EXPECT_STREQ(warning->GetLabel(), "CAUTION");
  KFbxRemoveLogLabel("KFbxLogMsg:Warning");
  // With its own path gone, the warning takes the label of the path above it, "KFbxLogMsg".
  EXPECT_STREQ(warning->GetLabel(), "LOG");
  // The labels leave with the last manager only, so the checks after Destroy need this to be the
  // only one.
  ASSERT_EQ(KFbxKitManager::GetManagerCount(), 1);
  manager->Destroy();
  manager = nullptr;
  for (const char* path : {"KFbxLogMsg", "KFbxLogMsg:Debug", "KFbxLogMsg:Journal"})
    EXPECT_EQ(KFbxFindLogLabel(path), nullptr) << path;
  manager = KFbxKitManager::Create();
  // The default returns although the label was replaced and then removed: a new first manager sets
  // up the whole table again.
  EXPECT_STREQ(warning->GetLabel(), "WARNING");
  // The message outlived the manager it was created under, so the test has to destroy it itself.
  warning->Destroy();
}

// The flush keeps the order of the objects left (an order of addresses
// would differ from run to run).
TEST_F(KFbxKitManagerTest, DeferredRemovalFlushKeepsTheListOrder) {
  std::vector<KFbxObject*> objects;
  for (int i = 0; i < 8; ++i)
    objects.push_back(KFbxObject::Create(manager, "o"));
  // The expected order is taken from the list before any removal, leaving out the two objects
  // about to go.
  std::vector<KFbxObject*> expected;
  for (int i = 0; i < manager->GetObjectCount(); ++i)
    if (manager->GetObject(i) != objects[3] && manager->GetObject(i) != objects[5])
      expected.push_back(manager->GetObject(i));
  manager->BeginDeferredRemoval();
  objects[3]->Delete();
  objects[5]->Delete();
  // While removal is deferred, deleted objects keep their places in the list. Their pointers may
  // be compared but must not be followed.
  EXPECT_EQ(manager->GetObjectCount(), 6 + 8);  // still listed
  manager->EndDeferredRemoval();
  EXPECT_EQ(manager->GetObjectRemovalBatchDepth(), 0);
  // Of the 14 entries two leave, which gives the six built-in objects and six of the test's eight.
  ASSERT_EQ(manager->GetObjectCount(), 6 + 6);
  for (int i = 0; i < manager->GetObjectCount(); ++i)
    EXPECT_EQ(manager->GetObject(i), expected[size_t(i)]) << i;
  manager->EndObjectRemovalBatch();  // nothing open: nothing happens
  EXPECT_EQ(manager->GetObjectRemovalBatchDepth(), 0);
}

// Removals outside a removal batch keep the order of the objects left, also
// when they are read between removals, before a deferred removal or when a new
// object takes the address of a removed one.
TEST_F(KFbxKitManagerTest, SingleDeletesKeepTheListOrder) {
  const int base = manager->GetObjectCount();
  std::vector<KFbxObject*> objects;
  for (int i = 0; i < 8; ++i)
    objects.push_back(KFbxObject::Create(manager, "o"));
  // Lists only what was added after the built-in objects. This works as long as those stay in
  // front, which holds while the order is kept.
  auto listed = [&] {
    std::vector<KFbxObject*> out;
    for (int i = base; i < manager->GetObjectCount(); ++i)
      out.push_back(manager->GetObject(i));
    return out;
  };
  // The indexes go up and then down (0, 5, 3), so the removals do not follow list order. What
  // remains is 1, 2, 4, 6 and 7.
  objects[0]->Delete();
  objects[5]->Delete();
  objects[3]->Delete();
  EXPECT_EQ(listed(), (std::vector<KFbxObject*>{objects[1], objects[2], objects[4], objects[6], objects[7]}));
  // Five objects were left, so this deletion leaves four. Reading the count between deletions must
  // already give the reduced number.
  objects[7]->Delete();
  EXPECT_EQ(manager->GetObjectCount(), base + 4);

  // A new object, possibly at a removed one's address, is listed at the end.
  objects[6]->Delete();
  KFbxObject* later = KFbxObject::Create(manager, "later");
  EXPECT_EQ(listed(), (std::vector<KFbxObject*>{objects[1], objects[2], objects[4], later}));

  // A single deletion comes directly before the batch, so both ways of removal have to work
  // together on one list.
  objects[1]->Delete();
  manager->BeginObjectRemovalBatch();
  objects[2]->Delete();
  manager->EndObjectRemovalBatch();
  // The deferred flush orders the whole list by address.
  ASSERT_EQ(manager->GetObjectCount(), base + 2);
  // Searches the whole list from index 0 instead of using listed(), because after the batch the
  // built-in objects need not be in front any more.
  std::vector<KFbxObject*> all;
  for (int i = 0; i < manager->GetObjectCount(); ++i)
    all.push_back(manager->GetObject(i));
  EXPECT_TRUE(std::find(all.begin(), all.end(), objects[4]) != all.end());
  EXPECT_TRUE(std::find(all.begin(), all.end(), later) != all.end());
}

TEST_F(KFbxKitManagerTest, DestroyAllObjectsWithAnOpenDeferredRemovalEnds) {
  // Gives the sweep documents and a recording object to destroy, besides the protected objects it
  // has to leave.
  for (int i = 0; i < 5; ++i)
    KFbxDocument::Create(manager, "doc");
  KitCreateRecording(manager, "r");
  // Opened twice and never closed here. DestroyAllObjects must bring the depth from 2 to 0 itself,
  // and the final count shows that the removals really took place.
  manager->BeginObjectRemovalBatch();
  manager->BeginObjectRemovalBatch();
  manager->DestroyAllObjects(nullptr, true);
  EXPECT_EQ(manager->GetObjectRemovalBatchDepth(), 0);
  EXPECT_EQ(manager->GetObjectCount(), 6);
}

TEST_F(KFbxKitManagerTest, DestroyAllObjectsKeepsExactRuntimeClassesOnly) {
  KFbxClassHandle recording = KitRegisterRecordingClass(manager);
  // The derived class creates the same C++ type as its parent, so only the runtime class separates
  // the two objects.
  KFbxClassHandle derived =
      manager->RegisterClass("KitDerivedRecording", recording, &KFbxCreateObjectOf<KitRecordingObject>);
  KFbxObject* kept = manager->CreateObject(recording, "kept");
  manager->CreateObject(derived, "gone");
  KFbxObject::Create(manager, "plain");
  KPtrArray<KFbxClassRecord*> keep;
  // The keep list compares class records for equality. An object of a derived class has another
  // record and is destroyed with the rest.
  keep.Add(recording.GetRecord());
  manager->DestroyAllObjects(&keep, false);
  ASSERT_EQ(manager->GetObjectCount(), 7);
  // An object kept by its class ends up in front of the six protected ones. One kept as a
  // reference comes after them, at index 6.
  EXPECT_EQ(manager->GetObject(0), kept);
}

TEST_F(KFbxKitManagerTest, DeletedReferencesAreNotKeptAgain) {
  // A scene reference deleted by its user leaves the reference and protected
  // lists: clearing the objects does not record the freed object again.
  KFbxObject* reference = KFbxObject::Create(manager, "reference");
  KFbxObject* kept = KFbxObject::Create(manager, "kept");
  // Adding a reference also protects the object, so the two calls raise the protected count from 6
  // to 8. Deleting one then leaves 7, with the other moved up to index 6.
  manager->AddReference(reference);
  manager->AddReference(kept);
  reference->Delete();
  ASSERT_EQ(manager->GetReferenceCount(), 1);
  EXPECT_EQ(manager->GetReference(0), kept);
  ASSERT_EQ(manager->GetProtectedCount(), 7);
  EXPECT_EQ(manager->GetProtected(6), kept);
  manager->DestroyAllObjects(nullptr, false);
  ASSERT_EQ(manager->GetObjectCount(), 7);
  EXPECT_EQ(manager->GetObject(6), kept);
}

// Objects of a class registered under a kernel class, to reach the
// manager's rules on which sources go with their destination.
template <int Tag> class KitTaggedObject : public KFbxObject {
public:
  // The local static gives each Tag its own handle, which is invalid until a test stores the
  // result of RegisterClass in it. GetClassId returns this handle, so it must be set before
  // objects are created, and set anew for each new class table.
  static KFbxClassHandle& Class() {
    static KFbxClassHandle handle;
    return handle;
  }
  KFbxClassHandle GetClassId() const override { return Class(); }
  KitTaggedObject(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};

TEST_F(KFbxKitManagerTest, AKeptObjectDeletedWithItsDestinationIsNotRecordedAgain) {
  using Skin = KitTaggedObject<1>;
  using Cluster = KitTaggedObject<2>;
  // Registering under the kernel's skin and cluster classes makes these simple objects count as
  // such, so deleting the skin also destroys a connected cluster.
  Skin::Class() =
      manager->RegisterClass("KitTaggedSkin", KFbxKernelClassId(eKFbxClass_KFbxSkin), &KFbxCreateObjectOf<Skin>);
  Cluster::Class() = manager->RegisterClass("KitTaggedCluster", KFbxKernelClassId(eKFbxClass_KFbxCluster),
                                            &KFbxCreateObjectOf<Cluster>);
  KFbxObject* kept = manager->CreateObject(Cluster::Class(), "kept");
  KFbxObject* gone = manager->CreateObject(Cluster::Class(), "gone");
  KFbxObject* skin = manager->CreateObject(Skin::Class(), "skin");
  ASSERT_TRUE(skin && gone && kept);
  // Both clusters are kept; the skin, deleted first, takes one along.
  ASSERT_TRUE(skin->ConnectSrcObject(gone));
  KPtrArray<KFbxClassRecord*> keep;
  keep.Add(Cluster::Class().GetRecord());
  manager->DestroyAllObjects(&keep, false);
  // One kept cluster and the six protected objects. If the cluster that went with the skin were
  // recorded again, the count would be 8 and the list would hold a freed pointer.
  ASSERT_EQ(manager->GetObjectCount(), 7);
  EXPECT_EQ(manager->GetObject(0), kept);
  kept->Delete();
}

TEST_F(KFbxKitManagerTest, DestroyAllObjectsReleasesTheUserNotificationWhenAsked) {
  // Creating the log also makes it the manager's user notification. The second argument of
  // DestroyAllObjects decides whether that survives: false keeps it, true releases it.
  KFbxNoticeLog* log = KFbxNoticeLog::Create(manager, "", "");
  ASSERT_NE(log, nullptr);
  manager->DestroyAllObjects(nullptr, false);
  EXPECT_EQ(manager->GetUserNotification(), log);
  manager->DestroyAllObjects(nullptr, true);
  EXPECT_EQ(manager->GetUserNotification(), nullptr);
  // A new one can be made afterwards.
  EXPECT_NE(KFbxNoticeLog::Create(manager, "", ""), nullptr);
}

// Uses no fixture, because a manager made by one would change the counts and would itself be the
// default.
TEST(KFbxKitManagerLifeTest, DefaultManagerIsNeverADestroyedOne) {
  KFbxKitManager* first = KFbxKitManager::Create();
  KFbxKitManager* second = KFbxKitManager::Create();
  EXPECT_EQ(KFbxKitManager::GetManagerCount(), 2);
  EXPECT_EQ(KFbxKitManager::GetDefaultManager(), first);
  // Every manager finds the process's classes by FBX type, also once the
  // first one is gone.
  EXPECT_TRUE(first->FindClassByFbxType("Document", "").IsValid());
  // Both managers return the same handle, so the second shares the class records instead of
  // holding copies.
  EXPECT_EQ(second->FindClassByFbxType("Document", ""), first->FindClassByFbxType("Document", ""));
  first->Destroy();
  // The role of default passes to the manager that is left and does not become null while one
  // exists.
  EXPECT_EQ(KFbxKitManager::GetDefaultManager(), second);
  EXPECT_TRUE(second->FindClassByFbxType("Document", "").IsValid());
  EXPECT_TRUE(KFbxKitManager::FindClass("KFbxObject").IsValid());  // tables stay
  EXPECT_NE(KFbxObject::Create(second, "still works"), nullptr);
  second->Destroy();
  EXPECT_EQ(KFbxKitManager::GetDefaultManager(), nullptr);
  EXPECT_EQ(KFbxKitManager::GetManagerCount(), 0);
  // The class table goes with the last manager, not with the one that was created first.
  EXPECT_FALSE(KFbxKitManager::FindClass("KFbxObject").IsValid());
}

TEST_F(KFbxKitManagerTest, DuplicateClassNameKeepsTheFirstRecord) {
  // Both registrations agree in class name and FBX type, so each of the two indexes meets a
  // duplicate.
  KFbxClassHandle first = manager->RegisterClass("KitTwice", KFbxObject::ClassId(), nullptr, "KitType");
  KFbxClassHandle second = manager->RegisterClass("KitTwice", KFbxObject::ClassId(), nullptr, "KitType");
  EXPECT_TRUE(second.IsValid());
  // The second call returns a valid handle to a record of its own, yet searches by name and by
  // type keep giving the first. The second is reachable only through the returned handle.
  EXPECT_NE(first, second);
  EXPECT_EQ(KFbxKitManager::FindClass("KitTwice"), first);
  EXPECT_EQ(manager->FindClassByFbxType("KitType", ""), first);
  // The second record is freed with the class set (the sanitized tests check).
}

// The list keeps its order (not one of addresses, which differs from run to
// run), every copy of a queued object leaves.
TEST_F(KFbxKitManagerTest, CompactingDropsTheQueuedObjectsAndKeepsTheListsOrder) {
  KFbxObject* objects[4];
  for (int i = 0; i < 4; ++i)
    objects[i] = KFbxObject::Create(manager, "o");
  // These are plain lists apart from the manager's own, so compacting them leaves the manager's
  // object list out of play.
  KPtrArray<KFbxObject*> list, queue;
  for (int i : {2, 1, 0, 1})
    list.Add(objects[i]);
  queue.Add(objects[1]);
  queue.Add(objects[3]);  // not in the list: changes nothing
  // The list starts as 2, 1, 0, 1 and the queue as 1, 3. Both copies of object 1 leave, object 3
  // matches nothing, and 2, 0 remains. The call also empties the queue.
  KFbxKitManager::CompactObjectList(list, queue);
  EXPECT_EQ(queue.GetCount(), 0);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetAt(0), objects[2]);
  EXPECT_EQ(list.GetAt(1), objects[0]);
}

}  // namespace
