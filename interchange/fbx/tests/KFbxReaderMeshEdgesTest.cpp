// "Edges" of a mesh through the FBX 7 and 6.1 readers: the edge array the
// writers put in the file comes back as written.

#include "KFbx6WriterFixture.h"
#include "KitFbxRoadFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/geometry/KFbxMesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using EdgesForm = kitfbx6::FileForm;

}  // namespace

class KitFbxReaderMeshEdges : public KitFbx6WriterTest, public ::testing::WithParamInterface<EdgesForm> {
protected:
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
  }
};

TEST_P(KitFbxReaderMeshEdges, EdgeArrayComesBack) {
  const EdgesForm& form = GetParam();
  KFbxScene* scene = kitfbx::MakeRoadSceneWithoutImage(mManager);
  auto* box = static_cast<KFbxMesh*>(scene->FindNode(KString("Box"))->GetNodeAttribute());
  box->RebuildEdges();
  // An edge left at a corner the rebuild would not choose shows the array is
  // read, not rebuilt.
  ASSERT_GT(box->GetEdgeCount(), 2);
  box->SetEdgeCorner(1, 2);
  const std::vector<int32_t> written(box->GetEdgeData(), box->GetEdgeData() + box->GetEdgeCount());
  const std::string path =
      form.fbx6 ? Write6(scene, "edges.fbx", form.format, "") : WriteWith(scene, "edges.fbx", form.format, "");
  KFbxScene* read = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(read, nullptr);
  auto* mesh = static_cast<KFbxMesh*>(read->FindNode(KString("Box"))->GetNodeAttribute());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetEdgeCount(), int(written.size()));
  EXPECT_EQ(std::vector<int32_t>(mesh->GetEdgeData(), mesh->GetEdgeData() + mesh->GetEdgeCount()), written);
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbxReaderMeshEdges, ::testing::ValuesIn(kitfbx6::kFileForms), kitfbx6::FileFormName);
