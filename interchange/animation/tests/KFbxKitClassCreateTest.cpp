// The Create functions of kit classes registered without a create function:
// they go through the manager's registry, so they give null until a create
// function is set for the class, and then an object of the class.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"

#include <gtest/gtest.h>

namespace {

// One row per class. Plain function pointers let a single loop run the same steps for unrelated
// classes.
struct KitClassCreateCase {
  const char* name;
  KFbxClassHandle (*classId)();
  KFbxObject* (*create)(KFbxKitManager*, const char*);
  KFbxCreateObjectFunction maker;  // set for the class during the case
};

// Gives each class's Create the one signature the table can hold, with the result as a base
// pointer.
template <typename T> KFbxObject* KitClassCreate(KFbxKitManager* manager, const char* name) {
  return T::Create(manager, name);
}

TEST(KFbxKitClassCreateTest, CreateGoesThroughTheRegistry) {
  const KitClassCreateCase cases[] = {
      {"KFbxImageWidgetPreviewGenerator", &KFbxImageWidgetPreviewGenerator::ClassId,
       &KitClassCreate<KFbxImageWidgetPreviewGenerator>, &KFbxCreateObjectOf<KFbxImageWidgetPreviewGenerator>},
      {"KFbxAnimEvaluator", &KFbxAnimEvaluator::ClassId, &KitClassCreate<KFbxAnimEvaluator>,
       &KFbxCreateObjectOf<KFbxAnimEvalClassic>},
      {"KFbxAnimCurveBase", &KFbxAnimCurveBase::ClassId, &KitClassCreate<KFbxAnimCurveBase>,
       &KFbxCreateObjectOf<KFbxAnimCurveBase>},
      {"KFbxBindingTableBase", &KFbxBindingTableBase::ClassId, &KitClassCreate<KFbxBindingTableBase>,
       &KFbxCreateObjectOf<KFbxBindingTableBase>},
  };
  // One manager serves all rows, so each row has to take its create function back before the next
  // one runs.
  KFbxKitManager* manager = KFbxKitManager::Create();
  ASSERT_NE(manager, nullptr);
  for (const KitClassCreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KFbxClassHandle handle = c.classId();
    ASSERT_TRUE(handle.IsValid());
    EXPECT_STREQ(handle.GetName(), c.name);
    EXPECT_EQ(c.create(manager, "none"), nullptr) << "registered without a create function";
    EXPECT_EQ(c.create(nullptr, "none"), nullptr);

    // The function is needed only for this one call. It is removed before the ASSERT below, which
    // would leave the test if nothing was made.
    manager->SetClassCreateFunction(handle, c.maker);
    KFbxObject* made = c.create(manager, "made");
    manager->SetClassCreateFunction(handle, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Is(handle));
    // The evaluator row matters most here: its maker builds a KFbxAnimEvalClassic, yet the object
    // must report the class whose Create was called, KFbxAnimEvaluator.
    EXPECT_EQ(made->GetRuntimeClassId(), handle) << "made under the class asked for";
    EXPECT_STREQ(made->GetName(), "made");
    EXPECT_EQ(made->GetManager(), manager);
    made->Delete();
    EXPECT_EQ(c.create(manager, "again"), nullptr) << "the create function was taken back";
  }
  manager->Destroy();
}

}  // namespace
