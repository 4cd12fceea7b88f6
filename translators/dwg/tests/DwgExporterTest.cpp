// CDWGExporter on scenes built in memory, read back with the project's
// reader: the locator cases, the mesh faces, the object matrices, the flags,
// large meshes and a failed save.
#include "translators/dwg/CDWGExporter.h"
#include "translators/dwg/tests/DwgTestSupport.h"

#include <cmath>
#include <functional>

using namespace zp;

namespace {

using dwg_test::AddLineObject;
using dwg_test::AddLocator;
using dwg_test::AddMeshObject;
using dwg_test::DrawingSummary;
using dwg_test::TempDir;
using dwg_test::Vec3;

// Saves under the fixed name scene.dwg, so a test can open the same file again through its own
// TempDir. A failed export is reported with the exporter's error text but does not stop the
// helper: a function that returns a value cannot use ASSERT, so the read is still attempted.
DrawingSummary ExportAndRead(CdnmlDocument& doc, const TempDir& dir, bool meshes = true, bool points = true) {
  CDWGExporter exporter;
  const std::string path = dir / "scene.dwg";
  EXPECT_EQ(exporter.Export(&doc, CdnString::FromUtf8(path), {.meshes = meshes, .geometry = points}), 0)
      << exporter.GetErrorText().ToUtf8();
  return dwg_test::SummaryByOwnReader(path);
}

// One project and what its drawing must hold. The build function fills a fresh project; the single
// count serves for both the points and the label inserts, since each drawn locator gives one of
// each.
struct LocatorCase {
  const char* name;
  std::function<void(CdnmlProject*)> build;
  std::size_t points;  // points and labels
  Vec3 extmin, extmax;
  double labelHeight;
};

TEST(DwgExporter, LocatorCases) {
  // The lambdas below capture these by reference and AddLocator takes their addresses, so they
  // have to outlive the loop that runs the cases.
  const Vec3 origin{0, 0, 0}, far10{10, 0, 0}, below{0, -5, 0}, one{1, 0, 0}, two{2, 2, 2}, half{0.5, 0, 0};
  const LocatorCase cases[] = {
      {"no locators", [](CdnmlProject*) {}, 0, {9999999, 9999999, 9999999}, {-9999999, -9999999, -9999999}, 1.0 / 150},
      {"kinds 1, 2 and 4 widen but are not drawn",
       [&](CdnmlProject* p) {
         AddLocator(p, "k1", 1, &origin);
         AddLocator(p, "k2", 2, &far10);
         AddLocator(p, "k4", 4, &below);
         // The only one drawn. It lies inside the box spanned by the other three, so the expected
         // extents (0, -5, 0) to (10, 0, 0) can come only from the kinds that are not drawn. The
         // label height follows the span of 10, giving 10 / 150.
         AddLocator(p, "k3", 3, &one);
       },
       1,
       {0, -5, 0},
       {10, 0, 0},
       10.0 / 150},
      {"a locator without position takes part in nothing",
       [&](CdnmlProject* p) {
         // Were the missing position taken as the origin, the lower extent would be (0, 0, 0) and
         // not (2, 2, 2).
         AddLocator(p, "none", 3, nullptr);
         AddLocator(p, "k3", 3, &two);
       },
       1,
       {2, 2, 2},
       {2, 2, 2},
       1.0 / 150},
      {"all within 1 of the first",
       [&](CdnmlProject* p) {
         AddLocator(p, "a", 3, &origin);
         // The span is only 0.5, yet the expected height is 1 / 150: a span below 1 counts as 1.
         AddLocator(p, "b", 3, &half);
       },
       2,
       {0, 0, 0},
       {0.5, 0, 0},
       1.0 / 150},
  };
  for (const LocatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CdnmlDocument doc;
    c.build(doc.CreateProject());
    const DrawingSummary s = ExportAndRead(doc, dir);
    // A drawing without entities, its extents inverted, opens too.
    if (c.points == 0) dwg_test::ExpectBothReadersAccept(dir / "scene.dwg", dir.Path());
    EXPECT_EQ(s.points.size(), c.points);
    EXPECT_EQ(s.inserts.size(), c.points);
    EXPECT_EQ(s.extmin, c.extmin);
    EXPECT_EQ(s.extmax, c.extmax);
    // Has to be fatal, because the at() calls after it throw when the block is absent.
    ASSERT_EQ(s.blocks.count("PointLabel-BLOCK"), 1u);  // defined even without labels
    ASSERT_EQ(s.blocks.at("PointLabel-BLOCK").size(), 1u);
    const auto& definition = s.blocks.at("PointLabel-BLOCK")[0];
    EXPECT_DOUBLE_EQ(definition.height, c.labelHeight);
    // The label text sits a quarter of its height off the block's origin in x and z; for a height
    // of 10 / 150 that is 1 / 60.
    EXPECT_DOUBLE_EQ(definition.position[0], c.labelHeight / 4);
    EXPECT_DOUBLE_EQ(definition.position[2], c.labelHeight / 4);
  }
}

// Faces go in as lists of one-based vertex numbers and come back as one flat list: for each face
// its corner count, then the corners counted from zero. So {5, 4, 3, 1} becomes 4, 4, 3, 2, 0.
struct FaceCase {
  const char* name;
  std::vector<std::vector<int>> faces;
  std::vector<int> expected;
};

TEST(DwgExporter, FacesBecomeTheMeshFaceListLessOne) {
  // All five vertices are expected back in every case, so those that no face uses, as with the
  // lone triangle, must not be dropped.
  const std::vector<Vec3> ring{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}};
  const FaceCase cases[] = {
      {"quad 1 2 3 4", {{1, 2, 3, 4}}, {4, 0, 1, 2, 3}},
      {"triangle", {{1, 2, 3}}, {3, 0, 1, 2}},
      {"pentagon kept whole", {{1, 2, 3, 4, 5}}, {5, 0, 1, 2, 3, 4}},
      {"two faces", {{1, 2, 3}, {5, 4, 3, 1}}, {3, 0, 1, 2, 4, 4, 3, 2, 0}},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CdnmlDocument doc;
    AddMeshObject(doc.CreateProject(), "m", ring, c.faces);
    const DrawingSummary s = ExportAndRead(doc, dir);
    ASSERT_EQ(s.meshes.size(), 1u);
    EXPECT_EQ(s.meshes[0].faces, c.expected);
    EXPECT_EQ(s.meshes[0].level, 0);
    // The identity matrix keeps the coordinates and their order.
    EXPECT_EQ(s.meshes[0].vertices, ring);
  }
}

TEST(DwgExporter, ObjectMatricesMoveMeshesButNotLinesOrPoints) {
  TempDir dir;
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  CdnmlSceneObject* o = AddMeshObject(p, "m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
  CdnmlTranslation* t = o->AddTransform()->AddTranslation();
  t->SetX(5);
  CdnmlSceneObject* l = AddLineObject(p, {{0, 0, 0}, {1, 1, 1}});
  // This shift of 7 must leave no trace in the polyline, whereas the mesh's shift of 5 is worked
  // into its vertices.
  l->AddTransform()->AddTranslation()->SetX(7);
  const Vec3 at{1, 2, 3};
  AddLocator(p, "a", 3, &at);
  const DrawingSummary s = ExportAndRead(doc, dir);
  ASSERT_EQ(s.meshes.size(), 1u);
  EXPECT_EQ(s.meshes[0].vertices, (std::vector<Vec3>{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}));
  ASSERT_EQ(s.polylines.size(), 1u);
  EXPECT_EQ(s.polylines[0].vertices, (std::vector<Vec3>{{0, 0, 0}, {1, 1, 1}}));
  ASSERT_EQ(s.points.size(), 1u);
  EXPECT_EQ(s.points[0].position, at);
}

// The second flag governs lines as well as points. The label insert is expected in all four
// combinations, even when the point it belongs to is left out.
TEST(DwgExporter, FlagsSelectMeshesAndPointsButNeverLabels) {
  struct FlagCase {
    bool meshes, points;
    std::size_t meshCount, pointCount, lineCount;
  };
  const FlagCase cases[] = {
      {true, true, 1, 1, 1}, {false, true, 0, 1, 1}, {true, false, 1, 0, 0}, {false, false, 0, 0, 0}};
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "meshes " << c.meshes << ", points " << c.points);
    TempDir dir;
    CdnmlDocument doc;
    CdnmlProject* p = doc.CreateProject();
    AddMeshObject(p, "m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    AddLineObject(p, {{0, 0, 0}, {1, 1, 1}});
    const Vec3 at{1, 2, 3};
    AddLocator(p, "a", 3, &at);
    const DrawingSummary s = ExportAndRead(doc, dir, c.meshes, c.points);
    EXPECT_EQ(s.meshes.size(), c.meshCount);
    EXPECT_EQ(s.points.size(), c.pointCount);
    EXPECT_EQ(s.polylines.size(), c.lineCount);
    EXPECT_EQ(s.inserts.size(), 1u);
  }
}

// A mesh far over the polyface limit of 32767 vertices stays one MESH.
TEST(DwgExporter, ALargeMeshStaysOneMesh) {
  TempDir dir;
  CdnmlDocument doc;
  std::vector<Vec3> vertices;
  std::vector<std::vector<int>> faces;
  // Makes 25000 quads with four vertices of their own, 100000 in all. Face numbers start at one,
  // so quad 1 is 5, 6, 7, 8.
  for (int t = 0; t < 100000 / 4; ++t) {
    for (int k = 0; k < 4; ++k)
      vertices.push_back({double(t), double(k), 0});
    faces.push_back({4 * t + 1, 4 * t + 2, 4 * t + 3, 4 * t + 4});
  }
  AddMeshObject(doc.CreateProject(), "big", vertices, faces);
  const DrawingSummary s = ExportAndRead(doc, dir);
  // Its object data spans many pages: every page's checksums hold for both
  // independent readers.
  dwg_test::ExpectBothReadersAccept(dir / "scene.dwg", dir.Path());
  ASSERT_EQ(s.meshes.size(), 1u);
  EXPECT_EQ(s.meshes[0].vertices, vertices);
  // Five entries per quad, the count and four corners. The size must hold before the loop below
  // indexes into the list.
  ASSERT_EQ(s.meshes[0].faces.size(), faces.size() * 5);
  // Samples every 997th face to keep the number of checks small. Face 997 starts at entry 4985,
  // and its corners at 4986 to 4989 must be 3988 to 3991.
  for (std::size_t f = 0; f < faces.size(); f += 997)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(s.meshes[0].faces[5 * f + 1 + static_cast<std::size_t>(k)], faces[f][static_cast<std::size_t>(k)] - 1);
}

TEST(DwgExporter, AFailedSaveIsReportedAndLeavesNoFile) {
  TempDir dir;
  CdnmlDocument doc;
  doc.CreateProject();
  CDWGExporter exporter;
  // The directory "missing" is never created, so the file cannot be opened for writing.
  const std::string path = dir / "missing/scene.dwg";
  EXPECT_EQ(exporter.Export(&doc, CdnString::FromUtf8(path), TranslatorContent{}), 2);
  EXPECT_FALSE(exporter.GetErrorText().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(path));
  // Stricter than the check before it: no partial or temporary file under another name may remain
  // either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace

namespace {

TEST(DwgExporter, WritesToThePathAsGivenWhateverItsExtension) {
  TempDir dir;
  CdnmlDocument doc;
  doc.CreateProject();
  CDWGExporter exporter;
  EXPECT_EQ(exporter.Export(&doc, CdnString::FromUtf8(dir / "drawing.txt"), TranslatorContent{}), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "drawing.txt"));
  // Catches an exporter that swaps the extension for .dwg; the check before it would already fail
  // if one were appended.
  EXPECT_FALSE(std::filesystem::exists(dir / "drawing.dwg"));
}

}  // namespace
