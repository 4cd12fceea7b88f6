// Life cycles of the object model under AddressSanitizer and LeakSanitizer:
// whole manager create/destroy cycles, duplicate class registrations, and an
// exporter state deleted while its background export still runs.
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/tests/KitTestObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(KitObjectModelLifeTest, TwoManagerCyclesLeaveNothingBehind) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    KFbxKitManager* manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
    KitRegisterRecordingClass(manager);
    // A duplicate name: the second record is only reachable through its handle.
    manager->RegisterClass("KitRecordingObject", KFbxObject::ClassId(), nullptr, "Dup");
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    KitRecordingObject* previous = nullptr;
    for (int i = 0; i < 50; ++i) {
      KitRecordingObject* object = KitCreateRecording(manager, "o");
      document->AddMember(object);
      if (previous) object->ConnectSrcObject(previous);
      if (i % 7 == 0) object->Clone(1, document);
      previous = object;
    }
    KFbxClassHandle recording = KitRecordingObject::Class();
    EXPECT_GT(document->RootProperty().CountSourceObjects(&recording), 0);
    KFbxMatchCriterion* criteria = KFbxClassMatch::GetCached(recording);
    EXPECT_EQ(document->GetMemberCount(criteria), 50 + 8);
    manager->BeginObjectRemovalBatch();
    previous->Delete();
    manager->Destroy();  // deferred removal still open
  }
  EXPECT_EQ(KFbxKitManager::GetManagerCount(), 0);
}

TEST(KitObjectModelLifeTest, ExporterStateWaitsForItsWorkerBeforeFreeingTheWriter) {
  struct SlowWriter : KitNullWriter {
    using KitNullWriter::KitNullWriter;
    bool WriteDocument(KFbxDocument*) override {
      for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GetMessageTextRef() += "x";
      }
      return true;
    }
  };
  KFbxKitManager* manager = KFbxKitManager::Create();
  std::atomic<bool> finished{false};
  auto* state = KFbxNew<KFbxExporterPrivate>();
  auto* writer = KFbxNew<SlowWriter>(manager, 0);
  state->SetWriter(writer);
  ASSERT_TRUE(state->StartBackground([writer, &finished] {
    bool ok = writer->WriteDocument(nullptr);
    finished = true;
    return ok;
  }));
  EXPECT_FALSE(state->StartBackground([] { return true; }));  // one export at a time
  KFbxDelete(state);                                          // must wait: the worker still writes through the writer
  EXPECT_TRUE(finished.load());
  manager->Destroy();
}

}  // namespace
