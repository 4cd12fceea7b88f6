// Two FBX 6.1 writes on two threads, each with its own manager and scene, give
// the files of two sequential writes (the process-wide criteria cache and its
// reference counts are shared by both, and the first write of each scene
// gives its textures their videos), and leave the cached criteria with the
// reference counts they had.

#include "KFbx6WriterFixture.h"

#include "interchange/base/objects/KFbxMatchCriterion.h"

#include <thread>

namespace {

struct ThreadedWrite {
  KFbxKitManager* manager = nullptr;
  KFbxScene* scene = nullptr;
  std::vector<std::string> dumps;
};

void WriteRepeatedly(ThreadedWrite& job, const std::filesystem::path& folder, int format, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    const std::string path = (folder / ("round" + std::to_string(round) + ".fbx")).string();
    KFbx6Writer writer(job.manager, nullptr, format, 0);
    bool written = writer.OpenOutput(path.c_str());
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    written = written && writer.WriteDocument(job.scene);
    written = writer.CloseOutput() && written;
    job.dumps.push_back(written ? kitfbx6::DumpSection(path, -1) : std::string("write failed"));
  }
}

// References held on the cached criteria of the class, besides the cache's.
int32_t CachedReferences(const KFbxClassHandle& classId) {
  KFbxClassMatch* match = KFbxClassMatch::GetCached(classId);
  const int32_t count = match->GetReferenceCount() - 2;
  match->Release();
  return count;
}

}  // namespace

TEST_F(KitFbx6WriterTest, TwoThreadsWriteTheFilesOfSequentialWrites) {
  for (const int format : {int(KFbx6Writer::eASCII), int(KFbx6Writer::eBINARY)}) {
    // Written beside the threads' folders, so that the relative names of the
    // road's image (one folder up) are the same.
    std::filesystem::create_directories(mDir / "t0");
    const std::string expectedTree =
        kitfbx6::DumpSection(Write6(kitfbx::MakeTreeScene(mManager), "t0/tree.fbx", format, ""), -1);
    const std::string expectedRoad =
        kitfbx6::DumpSection(Write6(kitfbx::MakeRoadScene(mManager, mDir.string()), "t0/road.fbx", format, ""), -1);
    ASSERT_NE(expectedTree, expectedRoad);
    // The road's textures get their videos on the first write of each scene.
    ASSERT_NE(expectedRoad.find("RelativeFilename: \"../checker.png\""), std::string::npos) << expectedRoad;
    ASSERT_EQ(kitfbx6::CountOf(expectedRoad, "\n  Video: "), 2u) << expectedRoad;

    const KFbxClassHandle classes[] = {KFbxObject::ClassId(), KFbxNode::ClassId(), KFbxMesh::ClassId()};
    std::vector<int32_t> referencesBefore;
    for (const KFbxClassHandle& classId : classes)
      referencesBefore.push_back(CachedReferences(classId));

    ThreadedWrite tree, road;
    tree.manager = KFbxKitManager::Create();
    road.manager = KFbxKitManager::Create();
    tree.scene = kitfbx::MakeTreeScene(tree.manager);
    road.scene = kitfbx::MakeRoadScene(road.manager, mDir.string());
    std::filesystem::create_directories(mDir / "t1");
    std::filesystem::create_directories(mDir / "t2");
    constexpr int kRounds = 30;
    std::thread first(WriteRepeatedly, std::ref(tree), mDir / "t1", format, kRounds);
    std::thread second(WriteRepeatedly, std::ref(road), mDir / "t2", format, kRounds);
    first.join();
    second.join();
    tree.manager->Destroy();
    road.manager->Destroy();

    for (size_t i = 0; i < std::size(classes); ++i)
      EXPECT_EQ(CachedReferences(classes[i]), referencesBefore[i]) << "class " << i << " format " << format;
    ASSERT_EQ(tree.dumps.size(), size_t(kRounds));
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(tree.dumps[round], expectedTree) << "format " << format << " round " << round;
      EXPECT_EQ(road.dumps[round], expectedRoad) << "format " << format << " round " << round;
    }
  }
}
