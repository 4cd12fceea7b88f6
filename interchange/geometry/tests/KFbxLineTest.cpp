// Line geometry: control points, point indices and end points.

#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

using KitLineTest = KitGeometryTest;

TEST_F(KitLineTest, FourPointPolylineAsTheTranslatorBuildsIt) {
  KFbxLine* line = KFbxLine::Create(mManager, "path");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetAttributeType(), eKFbxLine);
  EXPECT_STREQ(line->GetTypeName(), "Line");
  EXPECT_FALSE(line->Renderable.GetBool());
  // Control points and point indices have separate sizes. SetPointIndexAt checks its value against
  // the first and its position against the second, so both are set before the loop.
  line->InitControlPoints(4);
  line->SetIndexArraySize(4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(line->SetPointIndexAt(i, i));
    line->SetControlPointAt(KFbxVector4(i, 2.0 * i, 0, 1), i);
  }
  // An end point is a position in the index array, not a control point number; 3 is the last of
  // the four positions.
  EXPECT_TRUE(line->AddEndPoint(3));
  EXPECT_EQ(line->ControlPointCount(), 4);
  EXPECT_EQ(line->ReadControlPoint(3)[1], 6.0);
  EXPECT_EQ(line->GetIndexArraySize(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(line->GetPointIndexAt(i), i);
  EXPECT_EQ(line->GetPointIndexAt(4), -1);
  ASSERT_EQ(line->GetEndPointCount(), 1);
  EXPECT_EQ(line->GetEndPointAt(0), 3);
  EXPECT_EQ(line->GetEndPointAt(1), -1);

  // End points must rise and lie within the index array.
  EXPECT_FALSE(line->AddEndPoint(3));
  EXPECT_FALSE(line->AddEndPoint(2));
  // Four indices occupy positions 0 to 3, so 4 is one past the end.
  EXPECT_FALSE(line->AddEndPoint(4));
  EXPECT_EQ(line->GetEndPointCount(), 1);

  // The node carries it as its line.
  KFbxNode* node = KFbxNode::Create(mManager, "");
  node->SetNodeAttribute(line);
  EXPECT_EQ(node->GetLine(), line);
  EXPECT_EQ(node->GetGeometry(), line);

  KFbxLine* copy = KFbxLine::Create(mManager, "copy");
  copy->Copy(*line);
  EXPECT_EQ(copy->GetIndexArraySize(), 4);
  EXPECT_EQ(copy->GetEndPointAt(0), 3);
  EXPECT_EQ(copy->ControlPointCount(), 4);
  copy->ContentClear();
  EXPECT_EQ(copy->GetIndexArraySize(), 0);
  EXPECT_EQ(copy->GetEndPointCount(), 0);
  EXPECT_EQ(copy->ControlPointCount(), 0);
}

TEST_F(KitLineTest, RefusedArgumentsLeaveTheArrays) {
  KFbxLine* line = KFbxLine::Create(mManager, "line");
  EXPECT_FALSE(line->AddEndPoint(0));
  // Five control points against one index keep the two limits apart: below, 5 fails as a point
  // number and 1 fails as a position.
  line->InitControlPoints(5);
  line->SetIndexArraySize(1);
  EXPECT_FALSE(line->SetPointIndexAt(5, 0));
  EXPECT_FALSE(line->SetPointIndexAt(1, 1));
  EXPECT_FALSE(line->AddPointIndex(-1));

  // A refused end point still leaves the new point index in place.
  EXPECT_TRUE(line->AddPointIndex(0, true));
  // The array held one index, so the added one sits at position 1. That position is recorded, not
  // control point 0.
  EXPECT_EQ(line->GetEndPointAt(0), 1);
  EXPECT_FALSE(line->AddEndPoint(0));
  // Position 1 is already the last end point, so the call returns false, yet the value 2 is
  // written there.
  EXPECT_FALSE(line->SetPointIndexAt(2, 1, true));
  EXPECT_EQ(line->GetPointIndexAt(1), 2);
  EXPECT_EQ(line->GetEndPointCount(), 1);

  // Indices that come back after a shrink read 0.
  line->SetIndexArraySize(3);
  // Positions 1 and 2 now hold 2 and 3, so zeros after the shrink to one index show that old
  // values do not reappear.
  line->SetPointIndexAt(3, 2);
  line->SetIndexArraySize(1);
  line->SetIndexArraySize(3);
  EXPECT_EQ(line->GetPointIndexAt(1), 0);
  EXPECT_EQ(line->GetPointIndexAt(2), 0);
}
