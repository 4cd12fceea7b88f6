/*
 * Checks how the preview cache picks a generator for an object and how generators share the
 * previews they make. The first two tests register KitFactory objects, which log their names in a
 * list the fixture holds, so the order of asking can be compared. The last one registers
 * KitPreviewGenerator with the manager, builds generators of differing sizes over one source, and
 * follows the cache's records and reference counts from the first GetPreview to the last release.
 */
#include "interchange/base/images/KFbxPreviewCache.h"
#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A factory that records when it is asked and accepts as told.
class KitFactory : public KFbxPreviewGeneratorFactory {
public:
  // The list is borrowed from the fixture; the factories of one test write to the same one, which
  // makes their order visible.
  KitFactory(std::string name, bool accepts, std::vector<std::string>* asked)
      : mName(std::move(name)), mAccepts(accepts), mAsked(asked) {}
  bool Accepts(KFbxObject*, const KFbxPreviewRequest&) override {
    mAsked->push_back(mName);
    return mAccepts;
  }
  // The generator gets the factory's name, so a test can tell from GetName which factory made it.
  // The source is not set here, yet the result of CreateGeneratorFor has it.
  KFbxPreviewGenerator* CreateGenerator(KFbxObject* source, const KFbxPreviewRequest&) override {
    return KFbxObjectThumbnailGenerator::Create(source->GetManager(), mName.c_str());
  }

private:
  std::string mName;
  bool mAccepts;
  std::vector<std::string>* mAsked;
};

class KFbxPreviewCacheTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }
  KFbxKitManager* manager = nullptr;
  std::vector<std::string> asked;
};

TEST_F(KFbxPreviewCacheTest, FactoryPositions) {
  KFbxPreviewCache& cache = manager->GetMediaTable();
  const KFbxClassHandle objectClass = KFbxObject::ClassId();
  KitFactory a("a", false, &asked), b("b", false, &asked), c("c", false, &asked), d("d", false, &asked),
      e("e", false, &asked);
  // Traced by position: a at 0 gives [a], b at -3 goes to the front, c at -2 to the end, and d at
  // 3 equals the count, so it is appended: [b, a, c, d]. For e, 5 lies beyond the count of 4 and
  // -1 is no accepted position; a null factory is refused as well.
  const struct {
    KitFactory* factory;
    int32_t position;
    bool added;
  } steps[] = {{&a, 0, true},  {&b, -3, true},  {&c, -2, true},     {&d, 3, true},
               {&e, 5, false}, {&e, -1, false}, {nullptr, 0, false}};
  for (const auto& step : steps)
    EXPECT_EQ(cache.RegisterFactory(step.factory, objectClass, step.position), step.added) << step.position;
  ASSERT_EQ(cache.GetFactoryCount(objectClass, false), 4);
  const KFbxPreviewGeneratorFactory* expected[] = {&b, &a, &c, &d};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(cache.GetFactory(objectClass, i, false), expected[i]);
  // Reading takes the same marks: -3 is the first factory and -2 the last. Index 4 is one past the
  // end and gives null.
  EXPECT_EQ(cache.GetFactory(objectClass, -3, false), &b);
  EXPECT_EQ(cache.GetFactory(objectClass, -2, false), &d);
  EXPECT_EQ(cache.GetFactory(objectClass, 4, false), nullptr);
  EXPECT_TRUE(cache.UnregisterFactory(&a, objectClass));
  EXPECT_FALSE(cache.UnregisterFactory(&a, objectClass));
  EXPECT_FALSE(cache.UnregisterFactory(&a, KFbxPreviewGenerator::ClassId()));
  EXPECT_FALSE(cache.UnregisterFactory(nullptr, objectClass));
}

TEST_F(KFbxPreviewCacheTest, NewestFactoryFirstThenAncestors) {
  KFbxPreviewCache& cache = manager->GetMediaTable();
  // Sources are object thumbnail generators; the object class is an ancestor.
  KitFactory ancestor("ancestor", true, &asked), older("older", false, &asked), newest("newest", false, &asked);
  cache.RegisterFactory(&ancestor, KFbxObject::ClassId(), -2);
  cache.RegisterFactory(&older, KFbxObjectThumbnailGenerator::ClassId(), -2);
  cache.RegisterFactory(&newest, KFbxObjectThumbnailGenerator::ClassId(), -2);
  KFbxObject* source = KFbxObjectThumbnailGenerator::Create(manager, "source");
  ASSERT_NE(source, nullptr);
  const KFbxClassHandle sourceClass = source->GetClassId();
  EXPECT_EQ(cache.GetFactoryCount(sourceClass, false), 2);
  // With ancestors included, the lists are read as one, the class's own entries last: newest at
  // all - 1, older before it, ancestor at all - 3. Counting back from the end leaves room for
  // other factories ahead of these.
  const int32_t all = cache.GetFactoryCount(sourceClass, true);
  EXPECT_EQ(cache.GetFactory(sourceClass, all - 1, true), &newest);
  EXPECT_EQ(cache.GetFactory(sourceClass, all - 3, true), &ancestor);

  // Without ancestors no factory of the class accepts.
  EXPECT_EQ(cache.CreateGeneratorFor(source, KFbxPreviewRequest(), false), nullptr);
  // The search runs from the end of the list to its start, so the factory registered last is asked
  // first.
  EXPECT_EQ(asked, (std::vector<std::string>{"newest", "older"}));
  asked.clear();
  KFbxPreviewGenerator* generator = cache.CreateGeneratorFor(source, KFbxPreviewRequest("a", nullptr), true);
  ASSERT_NE(generator, nullptr);
  EXPECT_STREQ(generator->GetName(), "ancestor");
  EXPECT_EQ(generator->GetSource(), source);
  EXPECT_EQ(generator->GetParameter(), 0);
  // The accepting factory is asked twice (as the kit always did), no one after it.
  EXPECT_EQ(asked, (std::vector<std::string>{"newest", "older", "ancestor", "ancestor"}));
  // A class without own list answers -2 / -3 from its ancestor's.
  EXPECT_EQ(cache.GetFactory(KFbxThumbnailGenerator::ClassId(), -2, true), &ancestor);
}

// A generator with one setting, "Size", whose previews are plain objects; it
// counts the previews it destroys.
class KitPreviewGenerator : public KFbxPreviewGenerator {
public:
  // Returned by reference so that KitMakePreviewGenerator can store the registered handle here;
  // GetClassId then reports it.
  static KFbxClassHandle& Class() {
    static KFbxClassHandle handle;
    return handle;
  }
  KFbxClassHandle GetClassId() const override { return Class(); }
  bool ConstructProperties(bool firstOfClass) override {
    KFbxPreviewGenerator::ConstructProperties(firstOfClass);
    bool found = false;
    Size = KFbxProperty::Create(RootProperty(), KFbxGetBuiltInDataType(eDTInteger), "Size", "", true, &found);
    // The default of 64 is written for the first object of the class or when Size was not there
    // yet. In other cases Size keeps the value it already has.
    if (firstOfClass || !found) {
      int32_t size = 64;
      Size.GetRef().SetValue(&size, eKFbxInteger);
    }
    return true;
  }
  // Makes a new object on each call, so two equal pointers from GetPreview mean that the cache
  // shared one.
  KFbxObject* GeneratePreview(int32_t) override { return KFbxObject::Create(GetManager(), "preview"); }
  bool DestroyPreview(KFbxObject* preview) override {
    ++Destroyed();
    return KFbxPreviewGenerator::DestroyPreview(preview);
  }
  // One count for the whole class, kept between tests, so a test has to set it to 0 first.
  static int& Destroyed() {
    static int count = 0;
    return count;
  }
  KitPreviewGenerator(KFbxKitManager* manager, const char* name) : KFbxPreviewGenerator(manager, name) {}
  KFbxProperty Size;
};

KitPreviewGenerator* KitMakePreviewGenerator(KFbxKitManager* manager, KFbxObject* source, int32_t size) {
  // The static handle outlives the manager of a single test, so a valid handle is not enough: the
  // registry must still know the name too, or the class is registered again.
  if (!KitPreviewGenerator::Class().IsValid() || !KFbxKitManager::FindClass("KitPreviewGenerator").IsValid())
    KitPreviewGenerator::Class() = manager->RegisterClass("KitPreviewGenerator", KFbxPreviewGenerator::ClassId(),
                                                          &KFbxCreateObjectOf<KitPreviewGenerator>);
  auto* generator = static_cast<KitPreviewGenerator*>(manager->CreateObject(KitPreviewGenerator::Class(), "generator"));
  generator->SetSource(source);
  generator->Size.SetValue(&size, eKFbxInteger);
  return generator;
}

TEST_F(KFbxPreviewCacheTest, PreviewsAreSharedByStateAndSettings) {
  KitPreviewGenerator::Destroyed() = 0;
  KFbxPreviewCache& cache = manager->GetMediaTable();
  KFbxObject* source = KFbxObject::Create(manager, "source");
  KitPreviewGenerator* first = KitMakePreviewGenerator(manager, source, 64);
  KitPreviewGenerator* second = KitMakePreviewGenerator(manager, source, 64);
  // first makes the preview; second has the same source state and Size 64, so it gets the same
  // object and the one record counts 2 references.
  KFbxObject* shared = first->GetPreview(0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(second->GetPreview(0), shared);
  ASSERT_EQ(cache.GetPreviewRecordCount(), 1);
  EXPECT_EQ(cache.GetPreviewRefCount(0), 2);

  // Other settings, or a changed source, get their own preview.
  KitPreviewGenerator* bigger = KitMakePreviewGenerator(manager, source, 128);
  KFbxObject* own = bigger->GetPreview(0);
  EXPECT_NE(own, shared);
  // The old preview stays in the cache, as both generators still hold it. That makes three
  // records: shared, own and changed, with first holding two of them.
  source->SetName("renamed");
  source->IncrementRevision();
  KFbxObject* changed = first->GetPreview(0);
  EXPECT_NE(changed, shared);
  EXPECT_EQ(cache.GetPreviewRecordCount(), 3);

  // The count goes 2, 1, 0, and DestroyPreview runs at 0. A generator can drop just what it holds,
  // so second's repeat below gives false.
  EXPECT_TRUE(first->ReleasePreview(shared));
  EXPECT_EQ(KitPreviewGenerator::Destroyed(), 0) << "one reference left";
  EXPECT_TRUE(second->ReleasePreview(shared));
  EXPECT_EQ(KitPreviewGenerator::Destroyed(), 1);
  EXPECT_EQ(cache.FindPreviewRecord(shared), -1);
  EXPECT_FALSE(second->ReleasePreview(shared)) << "no longer held";
  EXPECT_FALSE(first->ReleasePreview(nullptr));
  EXPECT_TRUE(bigger->ReleasePreview(own));
  EXPECT_TRUE(first->ReleasePreview(changed));
  EXPECT_EQ(cache.GetPreviewRecordCount(), 0);
  EXPECT_EQ(cache.ReleasePreviewRecord(0, first), -1);
  EXPECT_EQ(cache.AddPreview(source, first, 0, nullptr), -1);
  EXPECT_EQ(cache.GetPreviewRefCount(7), 0);

  // Clones: type 0 copies the settings, any other type gives null.
  EXPECT_EQ(first->Clone(1, nullptr), nullptr);
  // The container passed to Clone takes the copy as its first source object. bigger has Size 128
  // and first has 64, hence the differing answers of HasSameProperties.
  KFbxObject* copy = bigger->Clone(0, source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetClassId(), KitPreviewGenerator::Class());
  EXPECT_TRUE(copy->HasSameProperties(bigger));
  EXPECT_FALSE(first->HasSameProperties(bigger));
  EXPECT_FALSE(first->HasSameProperties(nullptr));
  EXPECT_EQ(source->GetSrcObject(nullptr, 0), copy);

  // The image widget generator: a "TargetProperty" text and no picture. Its
  // Create goes through the registry, where the class has no create function
  // until one is set.
  EXPECT_EQ(KFbxImageWidgetPreviewGenerator::Create(manager, "widget"), nullptr);
  const KFbxClassHandle widgetClass = KFbxImageWidgetPreviewGenerator::ClassId();
  manager->SetClassCreateFunction(widgetClass, &KFbxCreateObjectOf<KFbxImageWidgetPreviewGenerator>);
  KFbxImageWidgetPreviewGenerator* widget = KFbxImageWidgetPreviewGenerator::Create(manager, "widget");
  // The create function is taken out again at once, leaving the class as it was found; the widget
  // already made stays usable.
  manager->SetClassCreateFunction(widgetClass, nullptr);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->GetClassId(), widgetClass);
  ASSERT_TRUE(widget->TargetProperty.IsValid());
  EXPECT_TRUE(widget->TargetProperty.GetString().IsEmpty());
  widget->SetSource(source);
  EXPECT_EQ(widget->GetPreview(0), nullptr) << "nothing made, nothing stored";
  EXPECT_EQ(cache.GetPreviewRecordCount(), 0);
  widget->Delete();
}

}  // namespace
