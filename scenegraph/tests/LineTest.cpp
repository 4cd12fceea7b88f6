// Polylines: points chained by segments, snap records beside them, rebuilds,
// triangulation from two shots, and a line saved and loaded with a project.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "database/io/CdnSaveWriters.h"
#include "geometry/camera/RotationParams.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgSceneContent.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zp;

namespace line_test {

using V = CdnVect3<double>;

void ExpectNear(const V& a, const V& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Line, PointsAreChainedBySegmentsWithOneRecordEach) {
  CsgLine line;
  EXPECT_TRUE(line.IsLine());
  EXPECT_TRUE(line.IsPickable());
  EXPECT_EQ(line.Clone(), nullptr);
  EXPECT_EQ(line.GetWorldCenter(), V(0, 0, 0));
  line.AddSnappedPoint({0, 0, 0});
  EXPECT_TRUE(line.GetEdges().empty()) << "one point, no segment";
  line.AddElement(CsgIntersectionElement({1, 0, 0}, 12, 2, 5));
  line.AddPoint({1, 1, 0});  // a point without a record
  ASSERT_EQ(line.GetVertices().size(), 3u);
  ASSERT_EQ(line.GetEdges().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    CdnVertex *a = nullptr, *b = nullptr;
    line.GetEdge(i)->GetVertices(a, b);
    EXPECT_EQ(a, line.GetVertex(i));
    EXPECT_EQ(b, line.GetVertex(i + 1));
  }
  ASSERT_EQ(line.GetElements().size(), 2u);
  EXPECT_EQ(line.GetElements()[0].entityId, -1);
  EXPECT_EQ(line.GetElements()[1].entityId, 12);
  EXPECT_EQ(line.GetElements()[1].kind, 2);
  EXPECT_EQ(line.GetElements()[1].subIndex, 5);
  EXPECT_EQ(line.GetVertex(3), nullptr);
  EXPECT_EQ(line.GetEdge(-1), nullptr);

  line.GetTransform().SetTranslation({0, 0, 3});
  ExpectNear(line.GetWorldCenter(), {2.0 / 3, 1.0 / 3, 3}, 1e-12);

  // A record's point changes alone; beyond the last record nothing changes.
  EXPECT_TRUE(line.SetElementPoint(1, {5, 5, 5}));
  EXPECT_EQ(line.GetElements()[1].point, V(5, 5, 5));
  EXPECT_EQ(line.GetVertex(1)->GetPosition(), V(1, 0, 0));
  EXPECT_FALSE(line.SetElementPoint(2, {9, 9, 9}));
  EXPECT_FALSE(line.SetElementPoint(-1, {9, 9, 9}));

  // Rebuilt from records: one point and one record each, in order.
  line.SetElements({CsgIntersectionElement({0, 0, 1}), CsgIntersectionElement({0, 2, 1}, 3, 1, 0)});
  ASSERT_EQ(line.GetVertices().size(), 2u);
  EXPECT_EQ(line.GetEdges().size(), 1u);
  EXPECT_EQ(line.GetVertex(1)->GetPosition(), V(0, 2, 1));
  EXPECT_EQ(line.GetElements()[1].entityId, 3);
  line.SetElements({});
  EXPECT_TRUE(line.GetVertices().empty());
  EXPECT_TRUE(line.GetElements().empty());
}

TEST(Line, ElementSettersKeepWhatTheirTableSays) {
  CdnDatabase db(true);
  CsgIntersectionElement e({1, 2, 3}, 4, 8, 6);
  e.extra = 9;
  e.state = 0;
  e.AddObservation(&db, 10, {1.5, 2.5});
  EXPECT_EQ(e.entityId, -1);
  EXPECT_EQ(e.subIndex, -1);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.state, 1);
  EXPECT_EQ(e.extra, 0);
  EXPECT_EQ(e.database, &db);
  EXPECT_EQ(e.point, V(1, 2, 3)) << "the point stays";
  e.AddObservation(&db, 11, {3, 4});
  EXPECT_EQ(e.observations.size(), 2u);
  e.SetObservation(&db, 12, {5, 6});
  ASSERT_EQ(e.observations.size(), 1u);
  EXPECT_EQ(e.observations.at(12).x, 5);
  e.Set({7, 7, 7}, 2, 4, 1);
  EXPECT_EQ(e.database, &db) << "Set keeps the database";
  EXPECT_EQ(e.kind, 4);
  CsgIntersectionElement copy = e;
  e.Reset();
  EXPECT_EQ(copy.entityId, 2);
  EXPECT_EQ(copy.observations.size(), 1u);
  EXPECT_EQ(e.observations.size(), 1u) << "Reset keeps the observations";
}

TEST(Line, TriangulatesFromTwoShotsAndRefusesWhatItCannot) {
  CdnDatabase db(true);
  const V target{0.3, -0.2, 4.0};
  std::int32_t ids[3];
  CdnVect2<double> pixels[3];
  const V centres[3] = {{-1, 0, 0}, {1, 0.5, 0}, {-2.3, 0.2, -4}};
  for (int i = 0; i < 3; ++i) {
    auto* shot = new CdnShot;
    CdnCamParam frame;
    frame.valid = true;
    frame.Init(0x71, 640, 480);
    frame.focal = 500;
    frame.position = centres[i];
    shot->GetCamera().SetFrameParam(-1, frame);
    ids[i] = db.AddShot(shot, false);
    const double p[3] = {target.x, target.y, target.z};
    double px[2] = {0, 0};
    ASSERT_TRUE(frame.ProjectWorldPoint(p, px));
    pixels[i] = {px[0], px[1]};
  }
  CsgIntersectionElement e;
  V out{1, 1, 1};
  EXPECT_FALSE(e.TriangulateFromShots(ids[0], ids[1], pixels[0], pixels[1], &out)) << "no database";
  EXPECT_EQ(out, V(0, 0, 0));
  e.database = &db;
  ASSERT_TRUE(e.TriangulateFromShots(ids[0], ids[1], pixels[0], pixels[1], &out));
  ExpectNear(out, target, 1e-9);
  EXPECT_FALSE(e.TriangulateFromShots(ids[0], 999, pixels[0], pixels[1], &out)) << "unknown shot";
  // Both cameras on one ray through the target: parallel rays, no point.
  EXPECT_FALSE(e.TriangulateFromShots(ids[0], ids[2], pixels[0], pixels[2], &out));
  EXPECT_EQ(out, V(0, 0, 0));
}

TEST(Line, SavedAndLoadedWithTheProject) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "sglineXXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const CdnString path = CdnString::FromUtf8(dir + "/lines.3dp");
  struct LineDatabase {
    CsgSceneContent content;
    CdnDatabase db{true};
    CsgMaterialMgr manager{&db};
    LineDatabase() {
      db.SetSceneContent(&content);
      db.SetSceneLink(&manager);
      db.SetMeshReader(&CsgMesh::ReadFromDocument);
      db.SetApplicationName(CdnString(u"Test"));
    }
  };
  CdnString first, second;
  {
    LineDatabase source;
    auto* line = new CsgLine;
    line->SetName(CdnString(u"Edge"));
    line->GetTransform().SetTranslation({1, 0, 0});
    for (const V& p : {V{0, 0, 0}, V{1, 2, 3}, V{-1, 0.5, 2}})
      line->AddSnappedPoint(p);
    source.db.AddEntity(line, false);
    ASSERT_TRUE(source.db.SaveToFile(path, TexturePng, -1, false, true, &first, true));
  }
  EXPECT_NE(first.ToUtf8().find("<LINE"), std::string::npos);
  LineDatabase target;
  ASSERT_TRUE(target.db.LoadDocument(path, -1, nullptr));
  CsgLine* loaded = nullptr;
  int lines = 0;
  for (auto it = target.db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* l = dynamic_cast<CsgLine*>(it.Current())) {
      loaded = l;
      ++lines;
    }
  ASSERT_EQ(lines, 1);
  EXPECT_EQ(loaded->GetName(), CdnString(u"Edge"));
  ASSERT_EQ(loaded->GetVertices().size(), 3u);
  EXPECT_EQ(loaded->GetElements().size(), 3u);
  EXPECT_EQ(loaded->GetVertex(1)->GetPosition(), V(1, 2, 3));
  EXPECT_EQ(loaded->GetTransform().GetTranslation(), V(1, 0, 0));
  ASSERT_TRUE(target.db.SaveToFile(path, TexturePng, -1, false, true, &second, true));
  const auto linePart = [](const std::string& doc) { return doc.substr(doc.find("<LINE")); };
  EXPECT_EQ(linePart(first.ToUtf8()), linePart(second.ToUtf8()));
  fs::remove_all(dir);
}

}  // namespace line_test
