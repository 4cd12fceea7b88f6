/*
 * Exercises objects, their properties and connections, and the writer, error and progress classes
 * around them. Values are looked up along a chain of property pages: an object's own page, the
 * page of the source it was cloned from as an instance, then the page shared by its class; many
 * cases check which page answers after a write, a delete or a destroy. The recording object logs
 * every notification it gets and can veto a change, so the logs show both the order of phases and
 * where a refusal stops them. Objects need a live manager, and the recording class must be
 * registered before one is made.
 */
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/tests/KitTestObjects.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class KFbxObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager = KFbxKitManager::Create();
    KitRegisterRecordingClass(manager);
  }
  void TearDown() override { manager->Destroy(); }
  KitRecordingObject* Make(const char* name) { return KitCreateRecording(manager, name); }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxObjectTest, ConnectionsAskBothOwnersAndAVetoStopsEverything) {
  KitRecordingObject* source = Make("source");
  KitRecordingObject* destination = Make("destination");
  destination->vetoConnect = true;
  // Phase 0 is the request. Both owners hear it even though one refuses, and the refusal ends the
  // sequence before phases 1 and 2, so nothing is connected.
  EXPECT_FALSE(destination->ConnectSrcObject(source));
  EXPECT_EQ(source->log, (Log{"connect0"}));
  EXPECT_EQ(destination->log, (Log{"connect0"}));
  EXPECT_EQ(destination->GetSrcObjectCount(), 0);

  destination->vetoConnect = false;
  source->log.clear();
  destination->log.clear();
  EXPECT_TRUE(destination->ConnectSrcObject(source, 0x8));
  EXPECT_EQ(source->log, (Log{"connect0", "connect1", "connect2"}));
  EXPECT_EQ(destination->log, source->log);
  EXPECT_EQ(source->GetDstObject(), destination);
  // Type 0x8 is stored with 0x2 added.
  EXPECT_EQ(destination->RootProperty().GetRef().store->GetOwnPoint(0)->GetSourceType(0), 0xA);

  // A veto from either end is enough: this time the source refuses and the destination does not.
  source->vetoDisconnect = true;
  EXPECT_FALSE(destination->DisconnectSrcObject(source));
  EXPECT_TRUE(destination->RootProperty().IsConnectedToObject(source));
  source->vetoDisconnect = false;
  EXPECT_TRUE(destination->DisconnectSrcObject(source));
  EXPECT_EQ(destination->GetSrcObjectCount(), 0);
}

TEST_F(KFbxObjectTest, SourcesAreCountedByClassInConnectionOrder) {
  KitRecordingObject* hub = Make("hub");
  std::vector<KFbxObject*> recorded, all;
  for (int i = 0; i < 6; ++i) {
    // Odd rounds make recording objects, even ones plain objects, so recorded holds the objects of
    // rounds 1, 3 and 5, and a class filter must find 3 of 6.
    KFbxObject* object = i % 2 ? static_cast<KFbxObject*>(Make("r")) : KFbxObject::Create(manager, "o");
    ASSERT_TRUE(hub->ConnectSrcObject(object));
    all.push_back(object);
    if (i % 2) recorded.push_back(object);
  }
  KFbxProperty plain = KFbxProperty::CreateOnObject(all[0], KFbxGetBuiltInDataType(eDTNumber), "plain");
  ASSERT_TRUE(hub->RootProperty().ConnectSrcProperty(plain));
  // Plain properties by name, from a start index; roots are never plain.
  EXPECT_TRUE(hub->RootProperty().FindSrcPlainProperty("plain") == plain);
  // The start index skips matches: "plain" is the sole plain source, so starting at 1 finds
  // nothing.
  EXPECT_FALSE(hub->RootProperty().FindSrcPlainProperty("plain", 1).IsValid());
  KFbxProperty target = KFbxProperty::CreateOnObject(hub, KFbxGetBuiltInDataType(eDTNumber), "target");
  ASSERT_TRUE(target.ConnectSrcProperty(plain));
  EXPECT_TRUE(plain.FindDstPlainProperty("target") == target);
  // The hub's root property is also a destination and bears the name "hub", but a root does not
  // count as plain.
  EXPECT_FALSE(plain.FindDstPlainProperty("hub").IsValid());
  ASSERT_TRUE(target.DisconnectSrcProperty(plain));
  KFbxClassHandle recordingClass = KitRecordingObject::Class();
  EXPECT_EQ(hub->GetSrcObjectCount(), 6);  // the plain property is not an object
  EXPECT_EQ(hub->GetSrcObjectCount(&recordingClass), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(hub->GetSrcObject(&recordingClass, i), recorded[size_t(i)]);
  EXPECT_EQ(hub->GetSrcObject(&recordingClass, 3), nullptr);
  // All three recording objects are called "r", so the start index decides which is returned.
  EXPECT_EQ(hub->RootProperty().FindSourceObjectByName(&recordingClass, "r", 1), recorded[1]);

  // One refusing source keeps its connection; the others go.
  static_cast<KitRecordingObject*>(recorded[1])->vetoDisconnect = true;
  // False means that at least one source stayed, not that nothing happened: two of the three
  // recording sources go, which takes the total from 6 to 4.
  EXPECT_FALSE(hub->RootProperty().DisconnectAllSrcObject(&recordingClass));
  EXPECT_EQ(hub->GetSrcObjectCount(&recordingClass), 1);
  EXPECT_EQ(hub->GetSrcObjectCount(), 4);
  static_cast<KitRecordingObject*>(recorded[1])->vetoDisconnect = false;

  // Deleting a source disconnects it and tells the hub.
  hub->log.clear();
  // Phases 3 to 5 are the disconnect counterparts of 0 to 2, and the hub hears one round of them
  // for the deleted source.
  all[0]->Delete();
  EXPECT_EQ(hub->GetSrcObjectCount(), 3);
  EXPECT_EQ(hub->log, (Log{"connect3", "connect4", "connect5"}));
}

TEST_F(KFbxObjectTest, PropertyWritesAreVetoedAndDeliveredToListenersInOrder) {
  // Writes its tag on each event and again on destruction, so one log shows both delivery order
  // and the end of each listener's life.
  struct Recorder : KFbxListener {
    Recorder(Log* log, const char* tag, uint32_t type) : log(log), tag(tag), type(type) {}
    ~Recorder() override { log->push_back(std::string("~") + tag); }
    uint32_t GetEventTypeId() const override { return type; }
    void HandleEvent(const KFbxEventRecord& event) override {
      // The cast is unchecked and relies on the object passing on just those events whose type id
      // equals the listener's own.
      auto& changed = static_cast<const KFbxObjectPropertyChanged&>(event);
      log->push_back(std::string(tag) + ":" + changed.GetProperty().GetName().Text());
    }
    Log* log;
    const char* tag;
    uint32_t type;
  };
  Log events;
  KitRecordingObject* object = Make("object");
  double value = 4.0;
  EXPECT_TRUE(object->Value.SetValue(&value, eKFbxNumber));
  EXPECT_FALSE(object->HasListenerList());  // nobody listens: no list was made
  const uint32_t changed = KFbxObjectPropertyChanged::TypeId();
  EXPECT_EQ(changed, KFbxObjectPropertyChanged::TypeId());
  object->AddListener(KFbxNew<Recorder>(&events, "L1", changed));
  // An id that no event in this test carries: the listener must stay silent between the two that
  // match.
  object->AddListener(KFbxNew<Recorder>(&events, "other", changed + 1000));
  object->AddListener(KFbxNew<Recorder>(&events, "L2", changed));
  value = 5.0;
  object->Value.SetValue(&value, eKFbxNumber);
  EXPECT_EQ(events, (Log{"L1:Value", "L2:Value"}));

  object->vetoWrite = true;
  object->log.clear();
  value = 6.0;
  // The veto comes in phase 0, before the value is stored, so 5.0 survives and no listener is
  // told.
  EXPECT_FALSE(object->Value.SetValue(&value, eKFbxNumber));
  EXPECT_EQ(object->log, (Log{"property0"}));
  EXPECT_EQ(object->Value.GetDouble(), 5.0);
  EXPECT_EQ(events.size(), 2u);

  // The object owns its listeners and deletes them in the order they were added. Their destructors
  // write to events, a local, so they have to be gone before this test returns.
  object->Delete();
  EXPECT_EQ(events, (Log{"L1:Value", "L2:Value", "~L1", "~other", "~L2"}));
}

TEST_F(KFbxObjectTest, ClonesFollowTheirSourceUntilOverridden) {
  KitRecordingObject* source = Make("source");
  double value = 1.5;
  source->Value.SetValue(&value, eKFbxNumber);
  // Mode 1 makes an instance that reads through to its source, mode 0 an independent copy; any
  // other mode tried here, such as 2, gives null.
  auto* instance = static_cast<KitRecordingObject*>(source->Clone(1));
  auto* copy = static_cast<KitRecordingObject*>(source->Clone(0));
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(source->Clone(2), nullptr);
  EXPECT_TRUE(instance->IsInstance());
  EXPECT_EQ(instance->GetInstanceSource(), source);
  EXPECT_FALSE(copy->IsInstance());
  EXPECT_STREQ(instance->GetName(), "source");

  value = 2.5;
  source->Value.SetValue(&value, eKFbxNumber);
  EXPECT_EQ(instance->Value.GetDouble(), 2.5);  // follows
  EXPECT_EQ(copy->Value.GetDouble(), 1.5);      // a copy keeps its own value
  value = 9.0;
  // Writing through the instance puts a value on its own page. The later 3.5 on the source then no
  // longer shows, and the instance stays at 9.0.
  instance->Value.SetValue(&value, eKFbxNumber);
  value = 3.5;
  source->Value.SetValue(&value, eKFbxNumber);
  EXPECT_EQ(instance->Value.GetDouble(), 9.0);  // overridden
  EXPECT_FALSE(instance->Value.IsValueInherited());
  // Deleting the source leaves the instance with what it showed.
  source->Delete();
  EXPECT_EQ(instance->Value.GetDouble(), 9.0);
}

TEST_F(KFbxObjectTest, TheLastObjectOfAClassReleasesTheClassPage) {
  KFbxClassHandle recording = KitRecordingObject::Class();
  // The call counter is static and runs on across tests, so the checks compare against its value
  // at entry.
  int before = KitRecordingObject::ConstructPropertiesCalls();
  KitRecordingObject* a = Make("a");
  KitRecordingObject* b = Make("b");
  // The first object builds the class page and the second reuses it, hence one call for two
  // objects.
  EXPECT_EQ(KitRecordingObject::ConstructPropertiesCalls(), before + 1);
  EXPECT_TRUE(recording.GetRootProperty().IsValid());
  EXPECT_EQ(recording.GetInstanceCount(), 2);
  EXPECT_TRUE(b->Value.IsValueInherited());  // from the class page
  a->Delete();
  b->Delete();
  EXPECT_EQ(recording.GetInstanceCount(), 0);
  // The page goes with the last object, not with the class registration, so root handles must be
  // fetched again after the count drops to 0.
  EXPECT_FALSE(recording.GetRootProperty().IsValid());
  KitRecordingObject* c = Make("c");
  // With the page gone, the next object has to build it anew, which is the second call.
  EXPECT_EQ(KitRecordingObject::ConstructPropertiesCalls(), before + 2);
  EXPECT_TRUE(c->Value.IsValid());
  EXPECT_EQ(c->Value.GetDouble(), 0.0);
}

TEST_F(KFbxObjectTest, NamesIdsAndUserData) {
  KFbxObject* first = KFbxObject::Create(manager, "ns:Cube");
  KFbxObject* second = KFbxObject::Create(manager, "x");
  // Ids are handed out one after another, so no other object may be created between these two.
  EXPECT_EQ(second->GetUniqueId(), first->GetUniqueId() + 1);
  // A colon in the name is not split by itself; the prefix is cut off once the namespace "ns" has
  // been set.
  EXPECT_STREQ(first->GetNameOnly().Text(), "ns:Cube");
  first->SetNameSpace("ns");
  EXPECT_STREQ(first->GetNameOnly().Text(), "Cube");
  EXPECT_STREQ(KFbxObject::StripPrefix("Model::Cube"), "Cube");
  EXPECT_STREQ(KFbxObject::StripPrefix("Cube"), "Cube");
  first->SetUserData(7, 70);
  first->SetUserData(8, 80);
  // A second write to key 7 replaces the first. An unknown key reads as 0, the same as a stored 0.
  first->SetUserData(7, 71);
  EXPECT_EQ(first->GetUserData(7), 71u);
  EXPECT_EQ(first->GetUserData(9), 0u);
  first->SetNameSpace("a:b:c");
  KStringList parts = first->GetNameSpaceArray(':');
  ASSERT_EQ(parts.GetCount(), 3);
  // The parts come innermost first: "a:b:c" gives c, b, a.
  EXPECT_STREQ(parts.GetStringAt(0), "c");
  EXPECT_STREQ(parts.GetStringAt(2), "a");
  first->SetNameSpace("");
  // An empty namespace gives no parts, not one empty part.
  EXPECT_EQ(first->GetNameSpaceArray(':').GetCount(), 0);
  EXPECT_TRUE(first->IsContentLoaded());
  EXPECT_EQ(first->GetRevision(), -1);
}

TEST_F(KFbxObjectTest, PropertyHandlesCreateFindNameAndCopy) {
  KitRecordingObject* object = Make("Owner");
  KFbxProperty root = object->RootProperty();
  EXPECT_STREQ(root.GetName().Text(), "Owner");
  bool found = false;
  KFbxProperty top = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTCompound), "Top", "", true, &found);
  EXPECT_FALSE(found);
  // The name decides: asking for an integer "Top" returns the existing compound property, and the
  // out flag is the caller's sign that nothing was created.
  KFbxProperty again =
      KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTInteger), "Top", "", true, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(again, top);
  KFbxProperty middle = KFbxProperty::Create(top, KFbxGetBuiltInDataType(eDTCompound), "Middle");
  KFbxProperty leaf = KFbxProperty::Create(middle, KFbxGetBuiltInDataType(eDTNumber), "Leaf");
  EXPECT_STREQ(top.GetHierarchicalName().Text(), "Top");
  EXPECT_STREQ(leaf.GetHierarchicalName().Text(), "Top|Middle|Leaf");
  EXPECT_EQ(object->FindProperty("Top|Middle|Leaf"), leaf);
  EXPECT_EQ(leaf.GetOwnerObject(), object);

  KFbxProperty choice = KFbxProperty::Create(root, KFbxGetBuiltInDataType(eDTEnum), "Choice");
  EXPECT_EQ(choice.AddEnumValue("a"), 0);
  EXPECT_EQ(choice.AddEnumValue("b"), 1);
  // -1 covers two refusals: a label already in the list, and a property that is not an enum, as
  // with leaf below.
  EXPECT_EQ(choice.AddEnumValue("a"), -1);
  EXPECT_EQ(choice.GetEnumCount(), 2);
  EXPECT_EQ(choice.GetEnumValue(2), nullptr);
  EXPECT_EQ(leaf.AddEnumValue("x"), -1);

  KFbxProperty shortA = KFbxProperty::Create(root, KFbxGetBuiltInDataType(eDTShort), "ShortA");
  KFbxProperty shortB = KFbxProperty::Create(root, KFbxGetBuiltInDataType(eDTShort), "ShortB");
  const int16_t three = 3;
  shortB.SetValue(&three, eKFbxShort);
  EXPECT_TRUE(shortA.CopyValue(shortB));
  EXPECT_EQ(shortA.GetShort(), 3);
  // An enum value is not converted for a number property; the copy is refused.
  EXPECT_FALSE(leaf.CopyValue(choice));
  leaf.SetMinLimit(-1.0);
  double seven = 7.0;
  leaf.SetValue(&seven, eKFbxNumber);
  // The new property takes name and limits from leaf, but its value starts at 0.0 until CopyValue
  // brings over the 7.0.
  KFbxProperty like = KFbxProperty::CreateLike(root, leaf, false);
  EXPECT_STREQ(like.GetName().Text(), "Leaf");
  EXPECT_TRUE(like.HasMinLimit());
  EXPECT_EQ(like.GetDouble(), 0.0);  // the value is not copied
  EXPECT_TRUE(like.CopyValue(leaf));
  EXPECT_TRUE(like.CompareValue(leaf));

  // A value held by the class page counts as default; an own value does not.
  EXPECT_TRUE(object->Value.IsValueDefault());
  double two = 2.0;
  object->Value.SetValue(&two, eKFbxNumber);
  EXPECT_FALSE(object->Value.IsValueDefault());
  // Going back to inheritance drops the object's own 2.0, so the class page's 0.0 shows again.
  EXPECT_TRUE(object->Value.SetValueInheritance(1));
  EXPECT_EQ(object->Value.GetDouble(), 0.0);
  EXPECT_EQ(KFbxCastToNode(object), nullptr);
}

TEST_F(KFbxObjectTest, CopiesAndClonesCarryEveryValueForm) {
  KitRecordingObject* original = Make("original");
  const EKFbxBuiltInDataType types[] = {eDTByte,     eDTUByte,     eDTShort,     eDTUShort,  eDTUInteger,
                                        eDTLongLong, eDTULongLong, eDTHalfFloat, eDTVector2, eDTBool,
                                        eDTInteger,  eDTFloat,     eDTNumber,    eDTVector};
  const int count = int(std::size(types));
  auto nameOf = [](int i) { return "P" + std::to_string(i); };
  for (int i = 0; i < count; ++i) {
    KFbxProperty p = KFbxProperty::CreateOnObject(original, KFbxGetBuiltInDataType(types[i]), nameOf(i).c_str());
    // One is exactly representable in every type of the list, from bool to half float, so the
    // conversion from double cannot hide a lost value behind rounding.
    const double one = 1.0;
    ASSERT_TRUE(p.SetValue(&one, eKFbxNumber)) << nameOf(i);
  }
  KFbxObject* clone = original->Clone(0, nullptr);
  KitRecordingObject* copy = Make("copy");
  copy->Copy(*original);
  ASSERT_NE(clone, nullptr);
  // The clone got its properties when it was made, the other object through Copy after creation;
  // both ways must carry all values.
  for (KFbxObject* object : {clone, static_cast<KFbxObject*>(copy)}) {
    for (int i = 0; i < count; ++i) {
      KFbxProperty p = object->FindProperty(nameOf(i).c_str());
      ASSERT_TRUE(p.IsValid()) << nameOf(i);
      EXPECT_EQ(p.GetDouble(), 1.0) << object->GetName() << " " << nameOf(i);
      EXPECT_TRUE(p.CompareValue(original->FindProperty(nameOf(i).c_str()))) << nameOf(i);
    }
    EXPECT_TRUE(object->IsEqual(*original)) << object->GetName();
  }
}

TEST_F(KFbxObjectTest, DestroyingAPropertyRemovesOnlyWhatTheObjectHolds) {
  KitRecordingObject* a = Make("a");
  KitRecordingObject* b = Make("b");
  const double two = 2.0;
  // This gives b an override of its own while a still reads the class page, so the two destroy
  // calls below meet different situations.
  b->Value.SetValue(&two, eKFbxNumber);
  // A class property cannot be taken from one object: every object keeps it.
  a->FindProperty("Value").Destroy();
  for (KitRecordingObject* object : {a, b}) {
    KFbxProperty value = object->FindProperty("Value");
    ASSERT_TRUE(value.IsValid()) << object->GetName();
    EXPECT_EQ(value.GetTypeCode(), eKFbxNumber);
  }
  EXPECT_EQ(b->Value.GetDouble(), 2.0);
  // Destroying it through an object that overrides it drops only the override.
  b->FindProperty("Value").Destroy();
  EXPECT_TRUE(b->FindProperty("Value").IsValid());
  EXPECT_EQ(b->Value.GetDouble(), 0.0);

  // Through an instance, the source's own properties, their children and
  // their connections stay.
  KFbxProperty own = KFbxProperty::CreateOnObject(a, KFbxGetBuiltInDataType(eDTCompound), "Own");
  KFbxProperty leaf = KFbxProperty::Create(own, KFbxGetBuiltInDataType(eDTNumber), "Leaf");
  KitRecordingObject* texture = Make("texture");
  ASSERT_TRUE(leaf.ConnectSourceObject(texture));
  KFbxObject* instance = a->Clone(1, nullptr);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->IsInstance());
  // The count includes "Own" and "Own|Leaf", which the instance sees through its source; that is
  // why it ends up two lower.
  const int properties = instance->GetPropertyCount();
  instance->FindProperty("Own").DestroyRecursive();
  EXPECT_TRUE(a->FindProperty("Own|Leaf").IsValid());
  EXPECT_TRUE(leaf.IsConnectedToObject(texture));
  EXPECT_TRUE(instance->FindProperty("Own|Leaf").IsValid());

  // Destroyed through its owner, the property leaves the instance too,
  // without a nameless override behind.
  const double three = 3.0;
  // The override gives the instance an entry of its own for the leaf. It has to vanish along with
  // the source's property, or the loop at the end would meet an entry without a name.
  ASSERT_TRUE(instance->FindProperty("Own|Leaf").SetValue(&three, eKFbxNumber));
  own.DestroyRecursive();
  EXPECT_FALSE(a->FindProperty("Own").IsValid());
  // Destroying the leaf also cuts its connection, so the texture keeps no destination behind.
  EXPECT_EQ(texture->RootProperty().GetDstPropertyCount(), 0);
  EXPECT_FALSE(instance->FindProperty("Own|Leaf").IsValid());
  EXPECT_EQ(instance->GetPropertyCount(), properties - 2);
  for (KFbxProperty p = instance->GetFirstProperty(); p.IsValid(); p = instance->GetNextProperty(p))
    EXPECT_FALSE(p.GetName().IsEmpty());
}

TEST_F(KFbxObjectTest, RootChildrenAreFoundByNameAndType) {
  Make("first");  // makes the class page that later objects inherit "Value" from
  KitRecordingObject* object = Make("second");
  const KFbxDataType number = KFbxGetBuiltInDataType(eDTNumber);
  const KFbxDataType integer = KFbxGetBuiltInDataType(eDTInteger);
  // A second "Value" of another type, and a nested one that a root lookup must not reach.
  KFbxProperty intValue = KFbxProperty::Create(object->RootProperty(), integer, "Value", "", false);
  KFbxProperty group = KFbxProperty::CreateOnObject(object, number, "Group");
  KFbxProperty nested = KFbxProperty::Create(group, integer, "Nested");
  ASSERT_TRUE(intValue.IsValid());
  ASSERT_TRUE(nested.IsValid());
  ASSERT_TRUE(object->Value.IsValid());

  // One lookup and its expected result. With no type given, the inherited number "Value" wins over
  // the integer one; with the integer type the same name leads to intValue.
  struct Case {
    const char* name;
    const KFbxDataType* type;  // null: by name only
    bool caseSensitive;
    KFbxProperty expected;
  } cases[] = {
      {"Value", nullptr, true, object->Value},   {"value", nullptr, true, KFbxProperty()},
      {"VALUE", nullptr, false, object->Value},  {"Missing", nullptr, true, KFbxProperty()},
      {nullptr, nullptr, true, KFbxProperty()},  {"Nested", nullptr, true, KFbxProperty()},
      {"Value", &number, true, object->Value},   {"Value", &integer, true, intValue},
      {"value", &integer, false, intValue},      {"value", &integer, true, KFbxProperty()},
      {"Group", &integer, true, KFbxProperty()}, {"Missing", &number, false, KFbxProperty()},
      {nullptr, &number, true, KFbxProperty()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    KFbxProperty found = c.type ? object->FindPropertyOfType(c.name, *c.type, c.caseSensitive)
                                : object->FindPropertyByName(c.name, c.caseSensitive);
    // Validity is compared first, so a row that expects nothing accepts any invalid handle, and
    // handles are compared just where a property is expected.
    EXPECT_EQ(found.IsValid(), c.expected.IsValid());
    if (c.expected.IsValid()) EXPECT_EQ(found, c.expected);
  }
  // The inherited property is the object's own handle, not the class page's.
  EXPECT_EQ(object->FindPropertyByName("Value").GetOwnerObject(), object);
}

TEST_F(KFbxObjectTest, SourcesAreFoundByClassAndName) {
  KitRecordingObject* hub = Make("hub");
  KFbxObject* plain = KFbxObject::Create(manager, "twin");
  KitRecordingObject* first = Make("twin");
  KitRecordingObject* second = Make("twin");
  // Connection order fixes the indices: unfiltered they are plain, first, second. With the
  // recording class plain drops out, so start 1 moves from first to second.
  for (KFbxObject* source : {plain, static_cast<KFbxObject*>(first), static_cast<KFbxObject*>(second)})
    ASSERT_TRUE(hub->ConnectSrcObject(source));
  const KFbxClassHandle recording = KitRecordingObject::Class();
  struct Case {
    const KFbxClassHandle* classId;
    const char* name;
    int start;
    KFbxObject* expected;
  } cases[] = {
      // The start index counts the sources that pass the class filter.
      {nullptr, "twin", 0, plain},     {nullptr, "twin", 1, first},      {&recording, "twin", 0, first},
      {&recording, "twin", 1, second}, {&recording, "twin", 2, nullptr}, {nullptr, "Twin", 0, nullptr},
      {nullptr, "hub", 0, nullptr},
  };
  for (const Case& c : cases) {
    // Names are matched with case, so "Twin" finds nothing, and "hub" fails because the hub is not
    // among its own sources.
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.start));
    EXPECT_EQ(hub->FindSourceObjectByName(c.classId, c.name, c.start), c.expected);
  }
}

TEST_F(KFbxObjectTest, ImplementationsAreLinkedDestinations) {
  // The objects are built as plain KFbxObject, but their registered class descends from
  // KFbxImplementation. They are recognised by that class handle, not by their C++ type.
  KFbxClassHandle kind = manager->RegisterClass("KitImplementation", KFbxKernelClassId(eKFbxClass_KFbxImplementation),
                                                &KFbxCreateObjectOf<KFbxObject>);
  KFbxObject* shader = KFbxObject::Create(manager, "shader");
  KFbxObject* first = manager->CreateObject(kind, "first");
  KFbxObject* second = manager->CreateObject(kind, "second");
  KFbxObject* plain = KFbxObject::Create(manager, "plain");
  // The main implementation must already be linked; an unlinked one is refused.
  EXPECT_FALSE(shader->SetMainImplementation(first));  // not linked yet
  EXPECT_TRUE(shader->LinkImplementation(first));
  EXPECT_TRUE(shader->LinkImplementation(second));
  EXPECT_TRUE(shader->ConnectDstObject(plain));
  // The shader now has three destinations, but the plain one is not of the implementation class
  // and is left out of the count.
  EXPECT_EQ(shader->CountImplementations(), 2);
  EXPECT_EQ(shader->GetImplementation(1), second);
  EXPECT_TRUE(shader->SetMainImplementation(second));
  EXPECT_EQ(shader->GetMainImplementation(), second);
  EXPECT_TRUE(shader->UnlinkImplementation(second));
  // Unlinking the main implementation also clears that role; the remaining one does not move up by
  // itself. Deleting it later has the same effect.
  EXPECT_FALSE(shader->HasMainImplementation());
  EXPECT_EQ(shader->CountImplementations(), 1);
  EXPECT_TRUE(shader->SetMainImplementation(first));
  first->Delete();
  EXPECT_EQ(shader->GetMainImplementation(), nullptr);
}

TEST_F(KFbxObjectTest, InstancesAndTheClassRootProperty) {
  KitRecordingObject* source = Make("source");
  EXPECT_FALSE(source->HasInstances());
  const KFbxProperty classRoot = source->GetClassRootProperty();
  ASSERT_TRUE(classRoot.IsValid());
  EXPECT_EQ(classRoot.GetRef(), KitRecordingObject::Class().GetRootProperty());
  // The object's page hangs directly below the class page, which is how unchanged values reach it.
  EXPECT_EQ(source->RootProperty().GetRef().store->GetParent(), classRoot.GetRef().store);
  KFbxObject* instance = source->Clone(1);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(source->HasInstances());
  EXPECT_FALSE(instance->HasInstances());
  // The instance reports the class root, not the root of the source it was cloned from.
  EXPECT_EQ(instance->GetClassRootProperty(), classRoot);
  source->SetClassRootProperty(classRoot);
  EXPECT_EQ(KitRecordingObject::Class().GetRootProperty(), classRoot.GetRef());
  instance->Delete();
  EXPECT_FALSE(source->HasInstances());
  source->Delete();
  // Source and instance are both gone, so the class has no object left; creating one must bring
  // back a valid class root.
  KitRecordingObject* next = Make("next");
  EXPECT_TRUE(next->GetClassRootProperty().IsValid());
}

TEST_F(KFbxObjectTest, NameHelpersAndTheBaseSlots) {
  // The cut is at the last colon, so nothing is left of "Cube:", and null gives an empty string
  // rather than null.
  EXPECT_STREQ(KFbxObject::StripToLastColon("a:b::Cube"), "Cube");
  EXPECT_STREQ(KFbxObject::StripToLastColon("Cube"), "Cube");
  EXPECT_STREQ(KFbxObject::StripToLastColon("Cube:"), "");
  EXPECT_STREQ(KFbxObject::StripToLastColon(nullptr), "");
  // In contrast, this cuts after the first "::" and keeps later ones.
  EXPECT_STREQ(KFbxObject::StripPrefix(KString("Model::ns::Cube")).Text(), "ns::Cube");
  KFbxObject* prefixed = KFbxObject::Create(manager, "Model::Cube");
  EXPECT_STREQ(prefixed->GetNameWithoutPrefix().Text(), "Cube");
  prefixed->SetName("Cube");
  EXPECT_STREQ(prefixed->GetNameWithoutPrefix().Text(), "Cube");
  KFbxObject* plain = KFbxObject::Create(manager, "plain");
  // The base class answers no even for the object itself.
  EXPECT_FALSE(plain->IsCompatible(plain));
  EXPECT_EQ(plain->GetContentPeer(), nullptr);
  plain->EmptyHook(plain);
}

struct KitMessageCollector : KFbxMessageReceiver {
  void Handle(KFbxMessage* message) override { paths.emplace_back(message->GetClassPath().Text()); }
  std::vector<std::string> paths;
};

TEST_F(KFbxObjectTest, SendMessageGoesThroughTheManagersRelay) {
  KitMessageCollector collector;
  manager->GetMessageRelay()->AddReceiver(&collector);
  KFbxObject* sender = KFbxObject::Create(manager, "sender");
  sender->SendMessage(KFbxLogMsg::CreateWarning("careful"));
  // A null message is dropped: the collector still ends up with one path.
  sender->SendMessage(nullptr);
  // The collector is a local registered by address, so it has to leave the relay before the test
  // ends.
  manager->GetMessageRelay()->RemoveReceiver(&collector);
  ASSERT_EQ(collector.paths.size(), 1u);
  EXPECT_EQ(collector.paths[0], "KFbxLogMsg:Warning");
}

TEST_F(KFbxObjectTest, ImplementationsCountedThroughAFilter) {
  KFbxObject* shader = KFbxObject::Create(manager, "shader");
  const char* apis[] = {"OpenGL", "DirectX", "OpenGL"};
  std::vector<KFbxImplementation*> made;
  for (const char* api : apis) {
    KFbxImplementation* implementation = KFbxImplementation::Create(manager, api);
    ASSERT_NE(implementation, nullptr);
    KString text(api);
    // The filter compares this property, so it is set explicitly; the object name alone is not
    // what the test relies on.
    implementation->RenderAPI.SetValue(&text, eKFbxString);
    ASSERT_TRUE(shader->LinkImplementation(implementation));
    made.push_back(implementation);
  }
  KFbxImplementationFilter openGl("OpenGL");
  KFbxImplementationFilter metal("Metal");
  EXPECT_EQ(shader->CountImplementations(), 3);
  EXPECT_EQ(shader->CountImplementations(&openGl), 2);
  EXPECT_EQ(shader->GetImplementation(0, &openGl), made[0]);
  // The index counts matches, not links: the second OpenGL one is made[2], while index 1 without a
  // filter is made[1], the DirectX one.
  EXPECT_EQ(shader->GetImplementation(1, &openGl), made[2]);
  EXPECT_EQ(shader->GetImplementation(2, &openGl), nullptr);
  EXPECT_EQ(shader->GetImplementation(-1, &openGl), nullptr);
  EXPECT_EQ(shader->CountImplementations(&metal), 0);
  EXPECT_EQ(shader->GetImplementation(1), made[1]);
}

TEST_F(KFbxObjectTest, FlagsOverriddenOnTheOwnPageOrOnTwoPagesOfTheChain) {
  KitRecordingObject* plain = Make("plain");
  KitRecordingObject* changed = Make("changed");
  // The class page holds every flag; an object page that changes none inherits.
  EXPECT_FALSE(plain->Value.IsFlagOverridden(eKFbxKeyable));
  // The flag is now held twice along the chain, by this object's page and by the class page.
  EXPECT_TRUE(changed->Value.ModifyFlag(eKFbxKeyable, true));
  EXPECT_TRUE(changed->Value.IsFlagOverridden(eKFbxKeyable));
  EXPECT_FALSE(changed->Value.IsFlagOverridden(eKFbxUiH));
  auto* plainInstance = static_cast<KitRecordingObject*>(plain->Clone(1));
  auto* changedInstance = static_cast<KitRecordingObject*>(changed->Clone(1));
  ASSERT_NE(plainInstance, nullptr);
  ASSERT_NE(changedInstance, nullptr);
  // The instance and its source hold no flag of their own, which leaves the class page as the sole
  // holder, and one holder does not count as overridden.
  EXPECT_FALSE(plainInstance->Value.IsFlagOverridden(eKFbxKeyable));
  // The source's page and the class page both override it.
  EXPECT_TRUE(changedInstance->Value.IsFlagOverridden(eKFbxKeyable));
  // Both answers can be true at once: the flag is overridden further up the chain, yet the
  // instance's own page holds nothing and inherits it.
  EXPECT_TRUE(changedInstance->Value.IsFlagInherited(eKFbxKeyable));
  EXPECT_FALSE(KFbxProperty().IsFlagOverridden(eKFbxKeyable));
}

TEST_F(KFbxObjectTest, TypedGettersReadInTheirOwnCode) {
  KFbxObject* owner = KFbxObject::Create(manager, "owner");
  auto make = [&](EKFbxBuiltInDataType type, const char* name) {
    return KFbxProperty::Create(owner->RootProperty(), KFbxGetBuiltInDataType(type), name);
  };
  KFbxProperty number = make(eDTNumber, "number");
  double value = -2.75;
  ASSERT_TRUE(number.SetValue(&value, eKFbxNumber));
  // Conversion to the integer types cuts toward zero: -2.75 becomes -2, not -3.
  EXPECT_EQ(number.GetByte(), -2);
  EXPECT_EQ(number.GetShort(), -2);
  EXPECT_EQ(number.GetLongLong(), -2);
  EXPECT_EQ(number.GetFloat(), -2.75f);
  EXPECT_EQ(number.GetInt(), -2);
  EXPECT_TRUE(number.GetBool());
  // A scalar read as a vector fills each component, so the last one is checked.
  EXPECT_EQ(number.GetDouble2()[1], -2.75);
  EXPECT_EQ(number.GetDouble3()[2], -2.75);
  EXPECT_STREQ(number.GetString().Text(), KString(-2.75).Text());

  KFbxProperty big = make(eDTULongLong, "big");
  uint64_t large = 0x123456789ull;
  ASSERT_TRUE(big.SetValue(&large, eKFbxULongLong));
  EXPECT_EQ(big.GetULongLong(), large);
  // The narrower read keeps the low 32 bits: 0x123456789 loses its leading 1.
  EXPECT_EQ(big.GetUInt(), 0x23456789u);
  KFbxProperty integer = make(eDTInteger, "integer");
  int32_t small = 200;
  ASSERT_TRUE(integer.SetValue(&small, eKFbxInteger));
  // 200 is beyond a signed byte's 127, so a getter that went through the signed type would fail
  // here.
  EXPECT_EQ(integer.GetUByte(), 200u);
  EXPECT_EQ(integer.GetUShort(), 200u);

  KFbxProperty half = make(eDTHalfFloat, "half");
  float one = 1.0f;
  ASSERT_TRUE(half.SetValue(&one, eKFbxFloat));
  // The getter returns the raw 16 bits, not a number: 1.0 in half precision has sign 0, biased
  // exponent 15 and mantissa 0, which is 15 << 10 = 0x3C00.
  EXPECT_EQ(half.GetHalfFloat(), 0x3C00u);

  KFbxProperty vector = make(eDTVector4, "vector");
  double xyzw[4] = {1, 2, 3, 4};
  ASSERT_TRUE(vector.SetValue(xyzw, eKFbxVector4));
  const KFbxVector4 read = vector.GetDouble4();
  EXPECT_EQ(read[0], 1.0);
  EXPECT_EQ(read[3], 4.0);

  KFbxProperty matrix = make(eDTMatrix, "matrix");
  KFbxMat44 m;
  // One cell off the diagonal is changed; the untouched 1.0 at (1, 1) then shows that the rest of
  // the identity came through as well.
  m.Set(3, 0, 7.5);
  ASSERT_TRUE(matrix.SetValue(m.Data(), eKFbxMatrix));
  EXPECT_EQ(matrix.GetMatrix().Get(3, 0), 7.5);
  EXPECT_EQ(matrix.GetMatrix().Get(1, 1), 1.0);

  KFbxProperty time = make(eDTTime, "time");
  KTime second;
  second.SetSeconds(1.0);
  ASSERT_TRUE(time.SetValue(&second, eKFbxTime));
  EXPECT_EQ(time.GetTime(), second);

  KFbxProperty distance = make(eDTDistance, "distance");
  KFbxDistance metres(2.0f, "meters");
  ASSERT_TRUE(distance.SetValue(&metres, eKFbxDistance));
  EXPECT_EQ(distance.GetDistance().value, 2.0f);
  EXPECT_EQ(distance.GetDistance().unit.scaleFactor, metres.unit.scaleFactor);

  KFbxProperty date = make(eDTDateTime, "date");
  KFbxDateTime stamp;
  stamp.Set(24, 12, 2026, 18, 30, 5, 250);
  ASSERT_TRUE(date.SetValue(&stamp, eKFbxDateTime));
  EXPECT_TRUE(date.GetDateTime() == stamp);

  KFbxProperty blob = make(eDTBlob, "blob");
  KFbxBlobValue bytes;
  ASSERT_TRUE(bytes.SetBytes("abc", 3));
  ASSERT_TRUE(blob.SetValue(&bytes, eKFbxBlob));
  EXPECT_TRUE(blob.GetBlob() == bytes);

  KFbxProperty missing;
  // An invalid handle can still be read and gives a neutral value: zero, the identity matrix or a
  // zero time.
  EXPECT_EQ(missing.GetUInt(), 0u);
  EXPECT_EQ(missing.GetMatrix().Get(0, 0), 1.0);
  EXPECT_EQ(missing.GetTime(), KTime());
  number.SetClientTag(42);
  EXPECT_EQ(number.GetClientTag(), 42);
}

TEST(KFbxErrorTest, IOAndWriterTablesGiveTheirTexts) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxIO* io = KFbxIO::Create(manager, "io");
  ASSERT_NE(io, nullptr);
  KitNullWriter writer(manager, 0);
  EXPECT_EQ(writer.GetLastErrorID(), -1);
  EXPECT_STREQ(writer.GetLastErrorText(), "");
  EXPECT_EQ(io->GetLastErrorID(), -1);

  const char* ioTexts[] = {"File is corrupted",
                           "File version is not supported yet",
                           "File version is not supported anymore",
                           "File not opened",
                           "File not created",
                           "Out of disk space",
                           "Uninitialized filename, use method Initialize(char* pFilename) first",
                           "Unidentified error",
                           "Index out of range",
                           "Password error",
                           "Out of memory resources for embedding textures"};
  // The two tables number the same text differently: "Out of disk space" is 5 for the IO object
  // and 3 for the writer. A code means something only together with the table it came from.
  const char* writerTexts[] = {"File is corrupted",
                               "File not opened",
                               "File not created",
                               "Out of disk space",
                               "Out of memory resources for embedding textures",
                               "Invalid Document Handle",
                               "Unsupported Document Type",
                               "Unidentified error"};
  // These stop the test on a mismatch, because the loops below use the same counts to index the
  // local arrays.
  ASSERT_EQ(io->GetError().GetErrorCount(), 11);
  ASSERT_EQ(writer.GetError().GetErrorCount(), 8);
  for (int code = 0; code < 11; ++code) {
    io->GetError().SetLastError(code);
    EXPECT_STREQ(io->GetLastErrorText(), ioTexts[code]) << code;
  }
  for (int code = 0; code < 8; ++code) {
    writer.GetError().SetLastError(code);
    EXPECT_STREQ(writer.GetLastErrorText(), writerTexts[code]) << code;
  }
  // A text given by the caller takes the place of the table's entry for code 7.
  writer.GetError().SetLastErrorWithText(7, "mine");
  EXPECT_EQ(writer.GetLastErrorID(), 7);
  EXPECT_STREQ(writer.GetLastErrorText(), "mine");
  // Codes outside the table are looked up safely.
  for (int code : {-1, 8, 1000}) {
    // The id is kept as given even without a table entry. The text turns empty, so the earlier
    // "mine" does not linger.
    writer.GetError().SetLastError(code);
    EXPECT_EQ(writer.GetLastErrorID(), code);
    EXPECT_STREQ(writer.GetLastErrorText(), "");
    EXPECT_STREQ(writer.GetError().GetErrorText(code), "");
  }
  EXPECT_TRUE(io->Is(KFbxIO::ClassId()));
  EXPECT_STREQ(KFbxKitManager::FindClass("KFbxExporter").GetParent().GetName(), "KFbxIO");
  manager->Destroy();
}

// Records which of its slots the exporter's names reach.
struct KitSlotWriter : KitNullWriter {
  using KitNullWriter::KitNullWriter;
  // Keeps the name and reports failure, so the false returned by CreateOutput shows that the
  // slot's answer is passed on.
  bool OpenOutput(const char* name) override {
    opened = name;
    return false;
  }
  void TakeOptions() override { ++optionsTaken; }
  std::string opened;
  int optionsTaken = 0;
};

TEST(KFbxWriterTest, ExporterNamesReachTheWriterSlots) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KitSlotWriter writer(manager, 3);
  EXPECT_EQ(writer.GetManager(), manager);
  EXPECT_EQ(writer.GetFormatId(), 3);
  for (const char* version : {"FBX201100", "", "FBX200611"}) {
    // The version is stored as text without a check against a list; even the empty string is
    // accepted.
    EXPECT_TRUE(writer.SetFileVersion(version));
    EXPECT_EQ(writer.GetFileVersion(), version);
  }
  EXPECT_FALSE(writer.CreateOutput("out.fbx"));
  EXPECT_EQ(writer.opened, "out.fbx");
  writer.PutDefaultOptions();
  EXPECT_EQ(writer.optionsTaken, 1);
  EXPECT_EQ(writer.GetOutputOptionValue(), 0);
  writer.SetOutputOptionValue(5);
  // The option value and the option word are one number reached under two names.
  EXPECT_EQ(writer.GetOptionWord(), 5);

  // The output string starts filled to show that the call replaces its content instead of
  // appending to it.
  KString warnings("stale");
  writer.GetWarningText(warnings);
  EXPECT_EQ(warnings, "");
  // The reference leads to the writer's own text, so what is appended here is what the next call
  // reports.
  writer.GetMessageTextRef() += "texture.png missing\n";
  writer.GetWarningText(warnings);
  EXPECT_EQ(warnings, "texture.png missing\n");

  EXPECT_EQ(writer.GetIOSettings(), nullptr);
  KFbxProgress progress;
  writer.SetProgressMeter(&progress);  // the base ignores it
  EXPECT_EQ(progress.GetProgress(nullptr), 0.0f);
  manager->Destroy();
}

TEST(KFbxProgressTest, CallbackAtEveryHalfPercentAndClampedPercent) {
  // The callback captures nothing and reaches its data through these statics. They outlive a run
  // of the test, so both are set again before use.
  static int calls;
  static bool answer;
  calls = 0;
  answer = true;
  KFbxProgress progress;
  progress.Reset(1000);
  progress.callback = [](float, KString) {
    ++calls;
    return answer;
  };
  // With a total of 1000, half a percent is 5 units. Reaching 5 exactly (4 + 1) does not call
  // back; the sixth unit does.
  progress.Advance(4, "a");
  progress.Advance(1, "b");
  EXPECT_EQ(calls, 0);
  progress.Advance(1, "c");
  EXPECT_EQ(calls, 1);
  answer = false;
  progress.Advance(10, "d");
  EXPECT_TRUE(progress.cancelled);
  // After a false answer the progress is marked cancelled, but it still advances and still calls
  // back, which makes the third call.
  progress.Advance(10, "e");
  EXPECT_EQ(calls, 3);

  KFbxProgress plain;
  // A total of zero must give 0 percent rather than a division by zero.
  plain.Reset(0);
  EXPECT_EQ(plain.GetPercent(), 0.0f);
  plain.Reset(100);
  // 150 of 100 units is held at 100 percent, and the status text is still taken over.
  plain.Advance(150, "over");
  KString status;
  EXPECT_EQ(plain.GetProgress(&status), 100.0f);
  EXPECT_STREQ(status.Text(), "over");
}

}  // namespace
