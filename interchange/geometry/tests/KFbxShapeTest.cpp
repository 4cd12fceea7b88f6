// Shapes, blend shapes and channels, and the geometry's flat shape interface.

#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

using KitShapeTest = KitGeometryTest;

// The cases run in order on one mesh, and the checks after them read the state they leave behind.
TEST_F(KitShapeTest, AttachShapeAnswers) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  // The clash test compares the channels' first targets' own names.
  KFbxShape* s = KFbxShape::Create(mManager, "Smile");
  // Its own name differs from the one it is attached under, which shows later which of the two is
  // reported.
  KFbxShape* t = KFbxShape::Create(mManager, "t");
  EXPECT_EQ(s->GetAttributeType(), 17);
  struct Case {
    const char* what;
    KFbxShape* shape;
    const char* name;
    int answer;
    int error;
  };
  // The first row attaches s, which the clash and duplicate rows need. The last row works only if
  // the refused calls before it left t unattached. An error of -1 means that no error code is
  // compared.
  const Case cases[] = {
      {"first shape, name trimmed", s, "  Smile \t", 0, -1},
      {"name already used", t, "Smile", -1, KFbxGeometry::eShapeNameClash},
      {"shape already added", s, "Frown", -1, KFbxGeometry::eShapeAlreadyAdded},
      {"blank name", t, "   ", -1, KFbxGeometry::eShapeInvalidName},
      {"null shape", nullptr, "Other", -1, KFbxGeometry::eNullParameter},
      {"second shape", t, "Frown", 1, -1},
  };
  for (const Case& c : cases) {
    // Clears the error left by the previous row, so a code found afterwards belongs to this call.
    mesh->GetError().ClearLastError();
    EXPECT_EQ(mesh->AttachShape(c.shape, c.name), c.answer) << c.what;
    if (c.error >= 0) {
      EXPECT_EQ(mesh->GetLastErrorID(), c.error) << c.what;
    }
  }
  // Attaching the first shape creates the blend shape. The second joins it with a channel of its
  // own, giving one deformer and two channels.
  ASSERT_EQ(mesh->GetDeformerCount(2), 1);
  auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, 2));
  ASSERT_EQ(blendShape->GetChannelCount(), 2);
  EXPECT_EQ(blendShape->GetBaseGeometry(), mesh);
  KFbxBlendShapeChannel* channel = blendShape->GetChannel(0);
  EXPECT_EQ(channel->GetTargetShape(0), s);
  EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
  EXPECT_EQ(s->GetOwnerChannel(), channel);
  EXPECT_EQ(s->GetOwnerGeometry(), mesh);
  // The property on the mesh carries the trimmed name, so a lookup without the spaces and tab
  // finds it.
  KFbxProperty smile = mesh->FindPropertyByName("Smile");
  ASSERT_TRUE(smile.IsValid());
  EXPECT_TRUE(smile.HasFlag(0x01));
  EXPECT_EQ(smile.GetDouble(), 0.0);
  EXPECT_EQ(mesh->CountShapes(), 2);
  // Reports the shape's own name, not the "Frown" it was attached under.
  EXPECT_STREQ(mesh->ShapeNameAt(1), "t");
  EXPECT_EQ(mesh->ShapeAt(2), nullptr);
  EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eParameterOutOfRange);
  // A negative index is refused without being stored, so the next valid one still gets position 0.
  EXPECT_EQ(s->AppendPointIndex(-1), -1);
  EXPECT_EQ(s->CountPointIndices(), 0);
  EXPECT_EQ(s->AppendPointIndex(7), 0);
}

TEST_F(KitShapeTest, NumberingOverTwoBlendShapes) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxShape* shapes[4];
  for (int i = 0; i < 4; ++i)
    shapes[i] = KFbxShape::Create(mManager, (KString("shape") + i).Text());
  KFbxBlendShape* first = KFbxBlendShape::Create(mManager, "first");
  KFbxBlendShape* second = KFbxBlendShape::Create(mManager, "second");
  ASSERT_EQ(mesh->AttachDeformer(first), 0);
  ASSERT_EQ(mesh->AttachDeformer(second), 1);
  // Creating the channel with the blend shape as its container also attaches it there, with no
  // separate call.
  KFbxBlendShapeChannel* a = KFbxBlendShapeChannel::Create(first, "a");
  KFbxBlendShapeChannel* b = KFbxBlendShapeChannel::Create(second, "b");
  ASSERT_TRUE(a->AttachTargetShape(shapes[0], 100.0));
  ASSERT_TRUE(b->AttachTargetShape(shapes[1], 60.0));
  ASSERT_TRUE(b->AttachTargetShape(shapes[2], 100.0));
  // Numbers run through the blend shapes in order, then their channels, then the targets:
  // shapes[0] is 0, shapes[1] is 1 and shapes[2] is 2.
  EXPECT_EQ(mesh->CountShapes(), 3);
  EXPECT_EQ(mesh->ShapeAt(1), shapes[1]);
  EXPECT_EQ(mesh->ShapeAt(2), shapes[2]);
  EXPECT_EQ(mesh->CountTargetShapes(1, 0), 2);
  EXPECT_EQ(mesh->CountTargetShapes(2, 0), -1);
  EXPECT_EQ(mesh->TargetShapeAt(1, 0, 1), shapes[2]);
  // The new shape joins the first blend shape: its number is 1, not the last one.
  EXPECT_EQ(mesh->AttachShape(shapes[3], "late"), 1);
  EXPECT_EQ(mesh->ShapeAt(1), shapes[3]);
  // The late shape moved the second blend shape's targets up by one, so number 2 is now shapes[1]
  // on channel b.
  mesh->SetShapeDeformPercent(2, 40.0);
  EXPECT_EQ(mesh->GetDeformPercent(1, 0), 40.0);
  // The percentage belongs to the channel, so shape2 reads the 40 set through shape1, its
  // neighbour on channel b.
  EXPECT_EQ(mesh->GetShapeDeformPercentByName("shape2"), 40.0);
  EXPECT_EQ(mesh->GetShapeDeformPercentByName(nullptr), 0.0);
  EXPECT_FALSE(mesh->AttachShapeToChannel(0, 5, shapes[0], 10.0));
  EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eParameterOutOfRange);
  mesh->DetachBlendShapes();
  EXPECT_EQ(mesh->CountShapes(), 0);
}

TEST_F(KitShapeTest, ChannelCopyAndDetach) {
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(mManager, "channel");
  KFbxShape* s50 = KFbxShape::Create(mManager, "s50");
  KFbxShape* s100 = KFbxShape::Create(mManager, "s100");
  // Gives the shape some content, so that the copy can be checked for more than its existence.
  s50->AppendPointIndex(3);
  channel->AttachTargetShape(s50, 50.0);
  channel->AttachTargetShape(s100, 100.0);
  KFbxGeometry::SetChannelDeformPercent(channel, 33.0);
  KFbxBlendShapeChannel* copy = KFbxBlendShapeChannel::Create(mManager, "copy");
  copy->Copy(*channel);
  ASSERT_EQ(copy->GetTargetShapeCount(), 2);
  ASSERT_EQ(copy->GetFullWeightCount(), 2);
  EXPECT_EQ(copy->GetTargetShapeFullWeights()[0], 50.0);
  EXPECT_EQ(copy->GetTargetShapeFullWeights()[1], 100.0);
  EXPECT_EQ(KFbxGeometry::GetChannelDeformPercent(copy), 33.0);
  // Copied shapes belong to the copy only; the source channel keeps its two.
  EXPECT_EQ(channel->GetTargetShapeCount(), 2);
  // A single destination means that the copied shape hangs on the copied channel and not on the
  // source channel as well.
  EXPECT_EQ(copy->GetTargetShape(0)->GetDstObjectCount(), 1);
  EXPECT_EQ(copy->GetTargetShape(0)->CountPointIndices(), 1);

  KFbxBlendShapeChannel* three = KFbxBlendShapeChannel::Create(mManager, "three");
  KFbxShape* targets[3];
  for (int i = 0; i < 3; ++i) {
    targets[i] = KFbxShape::Create(mManager, "");
    three->AttachTargetShape(targets[i], 10.0 * (i + 1));
  }
  // Removes the shape's full weight along with it, so 10, 20, 30 becomes 20, 30. If the weights
  // stayed behind, they would pair with the wrong shapes.
  EXPECT_EQ(three->DetachTargetShape(targets[0]), targets[0]);
  ASSERT_EQ(three->GetFullWeightCount(), 2);
  EXPECT_EQ(three->GetTargetShapeFullWeights()[0], 20.0);
  EXPECT_EQ(three->GetTargetShapeFullWeights()[1], 30.0);
  EXPECT_EQ(three->DetachTargetShape(targets[0]), nullptr);
  // Was at index 2 and moved down when the first target left.
  EXPECT_EQ(three->IndexOfTargetShape(targets[2]), 1);
  three->DetachAllTargetShapes();
  EXPECT_EQ(three->GetTargetShapeCount(), 0);
  EXPECT_EQ(three->GetTargetShapeFullWeights(), nullptr);
}

// A geometry copied with a skin and blend shapes, then everything destroyed:
// the sanitized twin of this test checks that nothing leaks.
TEST_F(KitShapeTest, GeometryCopyWithDeformers) {
  KFbxMesh* mesh = MakeCube();
  KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
  skin->SetGeometry(mesh);
  KFbxCluster* cluster = KFbxCluster::Create(skin, "cluster");
  cluster->SetLink(mNode);
  cluster->AddControlPointIndex(0, 1.0);
  KFbxShape* shape = KFbxShape::Create(mManager, "up");
  // Eight points are enough to see below that the copied shape keeps its control points.
  shape->InitControlPoints(8);
  ASSERT_EQ(mesh->AttachShape(shape, "up"), 0);
  KFbxMesh* copy = KFbxMesh::Create(mManager, "copy");
  copy->Copy(*mesh);
  EXPECT_EQ(copy->GetDeformerCount(1), 1);
  EXPECT_EQ(copy->GetDeformerCount(2), 1);
  ASSERT_EQ(copy->CountShapes(), 1);
  // The shape is duplicated for the copy, whereas the cluster's link further down still points to
  // the same node.
  EXPECT_NE(copy->ShapeAt(0), shape);
  EXPECT_STREQ(copy->ShapeNameAt(0), "up");
  EXPECT_EQ(copy->ShapeAt(0)->ControlPointCount(), 8);
  auto* copiedSkin = static_cast<KFbxSkin*>(copy->GetDeformer(0, 1));
  ASSERT_EQ(copiedSkin->GetClusterCount(), 1);
  EXPECT_EQ(copiedSkin->GetCluster(0)->GetLink(), mNode);
  EXPECT_EQ(mesh->CountShapes(), 1);
  // Goes first while the source still exists, so both geometries have to let go of their own
  // deformers without touching the other's.
  copy->Delete();
  mesh->Delete();
}
