/*
 * Runs a processor over a collection: the plain KFbxProcessor first, then KitLoggingProcessor,
 * whose log shows the order of the calls Process makes.
 */
#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KitLoggingProcessor : public KFbxProcessor {
public:
  KitLoggingProcessor(KFbxKitManager* manager, const char* name) : KFbxProcessor(manager, name) {}
  bool BeginProcess(KFbxObject*) override {
    log.push_back("begin");
    // False here stops Process before it reaches a member, and EndProcess is not called either.
    return begins;
  }
  bool EndProcess(KFbxObject*) override {
    log.push_back("end");
    return true;
  }
  bool ProcessObject(KFbxObject* object) override {
    log.push_back(object->GetName());
    return true;
  }
  bool begins = true;
  std::vector<std::string> log;
};

TEST(KFbxProcessorTest, ProcessWalksTheMembersBetweenBeginAndEnd) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxProcessor* base = KFbxProcessor::Create(manager, "base");
  ASSERT_NE(base, nullptr);
  EXPECT_STREQ(base->GetClassId().GetName(), "KFbxProcessor");
  KFbxCollection* collection = KFbxCollection::Create(manager, "set");
  for (const char* name : {"a", "b", "c"})
    collection->AddMember(KFbxObject::Create(manager, name));
  EXPECT_TRUE(base->Process(collection));
  // The base class reports success for the walk but false for a single object.
  EXPECT_FALSE(base->ProcessOne(collection));

  // Made directly through KFbxCreateObjectOf, since KitLoggingProcessor is not registered with the
  // manager; the template type makes the cast valid.
  auto* logging = static_cast<KitLoggingProcessor*>(
      KFbxCreateObjectOf<KitLoggingProcessor>(manager, "logging", nullptr, nullptr, nullptr));
  ASSERT_NE(logging, nullptr);
  EXPECT_TRUE(logging->Process(collection));
  EXPECT_EQ(logging->log, (std::vector<std::string>{"begin", "a", "b", "c", "end"}));
  // Both runs share one log, so it is emptied in between.
  logging->log.clear();
  logging->begins = false;
  EXPECT_FALSE(logging->Process(collection));
  EXPECT_EQ(logging->log, (std::vector<std::string>{"begin"}));
  logging->Delete();
  manager->Destroy();
}

}  // namespace
