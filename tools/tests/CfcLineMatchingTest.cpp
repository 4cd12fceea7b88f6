// Line matching on Return in the line creation tool (xvfb-run, real events):
// the box scene's two photos are rendered with a textured cube, points on
// the cube seen in both photos give the matcher its neighbours, and a line
// drawn along the cube's front top edge in photo 1 (the cube itself left out
// of the scene, so that the clicks keep their pixels) is matched into photo
// 2 by the first Return; the second Return creates it.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/matcher/CdnAutoMatcher.h"
#include "kernel/tools/CfckToolProperties.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "kernel/application/CfckKernel.h"
#include "tools/CfcCreateLineTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace zp;

namespace {

using MV3 = CdnVect3<double>;

double LineMatchLattice(int i, int j, int face) {
  std::uint32_t h = std::uint32_t(i) * 374761393u + std::uint32_t(j) * 668265263u + std::uint32_t(face) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffu) / 65535.0;
}

double LineMatchNoise(double u, double v, int face) {
  const double fu = std::floor(u), fv = std::floor(v);
  const int i = int(fu), j = int(fv);
  double tu = u - fu, tv = v - fv;
  tu = tu * tu * (3 - 2 * tu);
  tv = tv * tv * (3 - 2 * tv);
  const double a = LineMatchLattice(i, j, face), b = LineMatchLattice(i + 1, j, face);
  const double c = LineMatchLattice(i, j + 1, face), d = LineMatchLattice(i + 1, j + 1, face);
  return (a * (1 - tu) + b * tu) * (1 - tv) + (c * (1 - tu) + d * tu) * tv;
}

// Grey level of a point of the unit cube's surface (faces 0-5) or of the
// background (face 6, by direction): texture of a few pixels, each face its
// own brightness so that the edges show.
double LineMatchTexture(double u, double v, int face) {
  const double n = 0.5 * LineMatchNoise(20 * u, 20 * v, face) + 0.35 * LineMatchNoise(43 * u + 17, 43 * v + 5, face) +
                   0.15 * LineMatchNoise(90 * u + 3, 90 * v + 11, face);
  static const double offsets[7] = {0, 45, -45, 60, -20, -40, 0};
  return std::clamp(40 + 150 * n + offsets[face], 0.0, 255.0);
}

// The grey level the camera sees at a pixel.
double LineMatchRender(const CdnCamParam& camera, double x, double y) {
  double d[3];
  const double pixel[2] = {x, y};
  camera.GetPixelRay(d, pixel);
  const double o[3] = {camera.position.x, camera.position.y, camera.position.z};
  double tNear = 0, tFar = 1e300;
  int axis = -1;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(d[k]) < 1e-15) {
      if (o[k] < -0.5 || o[k] > 0.5) tNear = 2e300;
      continue;
    }
    double t0 = (-0.5 - o[k]) / d[k], t1 = (0.5 - o[k]) / d[k];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tNear) tNear = t0, axis = k;
    tFar = std::min(tFar, t1);
  }
  if (axis < 0 || tNear > tFar) {
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return LineMatchTexture(3 * d[0] / l, 3 * d[1] / l + d[2] / l, 6);
  }
  const double p[3] = {o[0] + tNear * d[0], o[1] + tNear * d[1], o[2] + tNear * d[2]};
  const int face = 2 * axis + (p[axis] > 0 ? 1 : 0);
  return LineMatchTexture(p[(axis + 1) % 3], p[(axis + 2) % 3], face);
}

class LineMatchingScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    for (int k = 0; k < 2; ++k) {
      QImage photo(640, 480, QImage::Format_RGB888);
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const int g = int(LineMatchRender(records[k], x, y) + 0.5);
          photo.setPixel(x, y, qRgb(g, g, g));
        }
      const QString path = dir.filePath(QStringLiteral("photo%1.png").arg(k));
      ASSERT_TRUE(photo.save(path));
      shots[k]->SetImageFile(CdnString(path), 0);
      shots[k]->SetImageSize(640, 480);
      if (!shots[k]->GetImage(-1)) GTEST_SKIP() << "the photos do not load";
    }
    // Computed points on the front and top faces, marked in both photos.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (const MV3& p :
             {MV3(-0.35 + 0.35 * i, -0.35 + 0.35 * j, 0.5), MV3(-0.35 + 0.35 * i, 0.5, -0.35 + 0.35 * j)}) {
          auto* locator = new CdnLocator;
          locator->type = 3;
          locator->hasPosition = true;
          locator->position = p;
          const std::int32_t id = db->AddLocator(locator, false);
          for (int k = 0; k < 2; ++k) {
            const CdnVect2<double> pixel = BoxScenePixel(records[k], p);
            db->GetMarkerDatabase().Add(CdnMarker(pixel.x, pixel.y, 0, 1), 4, 0, shots[k]->GetId(), id);
          }
        }
    // The cube stays in the photos only: clicks on it snap to nothing and
    // keep their pixels.
    std::vector<std::int32_t> meshes;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (dynamic_cast<CsgMesh*>(it.Current())) meshes.push_back(it.Current()->GetId());
    for (std::int32_t id : meshes)
      window->GetKernel()->Kernel().SceneGraph().DeleteObject(id);
    BuildShotNeighbourTables(db, GetDatabaseShotKeys(db));
    window->GetKernel()->App().GetToolProperties(13)->SetLineMatchingOn(true);
    controller->SelectToolByType(typeid(CfcCreateLineTool));
    tool = dynamic_cast<CfcCreateLineTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
  }
  void TearDown() override {
    ClearShotNeighbourTables();
    ToolsBoxScene::TearDown();
  }

  QTemporaryDir dir;
  CfcCreateLineTool* tool = nullptr;
};

TEST_F(LineMatchingScene, FirstReturnMatchesTheLineIntoTheOtherPhotoTheSecondCreatesIt) {
  const MV3 a(-0.3, 0.5, 0.5), b(0.3, 0.5, 0.5);
  Click(At(a));
  Click(At(b));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  // The matcher's own answer for the clicked pixels, for comparison.
  MV3 matched[2];
  testing::internal::CaptureStdout();
  const bool found = CdnAutoMatcher(db).ReconstructLine(
      shots[0]->GetId() & 0xFFFFFF, tool->GetPoints()[0].observations.begin()->second,
      tool->GetPoints()[1].observations.begin()->second, 0, matched, 10, nullptr);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(found);
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_TRUE(Lines().empty()) << "the first Return matches only";
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  const CdnVect2<double> edge0 = BoxScenePixel(records[1], a), edge1 = BoxScenePixel(records[1], b);
  const CdnVect2<double> along = (edge1 - edge0) * (1.0 / (edge1 - edge0).Length());
  for (int i = 0; i < 2; ++i) {
    const auto& observations = tool->GetPoints()[std::size_t(i)].observations;
    ASSERT_EQ(observations.size(), 2u) << "point " << i << " has its marker in the second photo";
    // The point takes the matched end; its marker in the second photo is
    // that end's projection, on the edge's image.
    const MV3& point = tool->GetPoints()[std::size_t(i)].point;
    EXPECT_NEAR((point - matched[i]).Length(), 0.0, 1e-9) << "point " << i;
    EXPECT_NEAR((point - (i == 0 ? a : b)).Length(), 0.0, 0.1) << "point " << i;
    const CdnVect2<double> seen = observations.at(shots[1]->GetId()), projected = BoxScenePixel(records[1], point);
    EXPECT_NEAR(seen.x, projected.x, 1e-6) << "point " << i;
    EXPECT_NEAR(seen.y, projected.y, 1e-6) << "point " << i;
    const CdnVect2<double> q = seen - edge0;
    EXPECT_LT(std::fabs(along.x * q.y - along.y * q.x), 2.0) << "point " << i;
  }

  QTest::keyClick(view, Qt::Key_Return);
  const std::vector<CsgLine*> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<MV3> ends = lines[0]->GetPointPositions();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NEAR((lines[0]->PointToWorld(ends[0]) - matched[0]).Length(), 0.0, 1e-6);
  EXPECT_NEAR((lines[0]->PointToWorld(ends[1]) - matched[1]).Length(), 0.0, 1e-6);
}

// With the corner shift on (F4), each end moved onto a corner found near it
// is traced as "# shifted " x y, and is the marker the point takes there.
TEST_F(LineMatchingScene, ShiftedEndsAreTracedOnStandardOutput) {
  Click(At(MV3(-0.3, 0.5, 0.5)));
  Click(At(MV3(0.3, 0.5, 0.5)));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  QTest::keyClick(view, Qt::Key_F4);
  testing::internal::CaptureStdout();
  QTest::keyClick(view, Qt::Key_Return);
  std::istringstream out(testing::internal::GetCapturedStdout());
  std::vector<CdnVect2<double>> shifted;
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("# shifted ", 0) != 0) continue;
    std::istringstream numbers(line.substr(10));
    CdnVect2<double> p;
    ASSERT_TRUE(numbers >> p.x >> p.y) << line;
    shifted.push_back(p);
  }
  ASSERT_FALSE(shifted.empty()) << "no end was shifted";
  for (const CdnVect2<double>& p : shifted) {
    bool found = false;
    for (const auto& point : tool->GetPoints())
      for (const auto& [shot, marker] : point.observations)
        found = found || (std::fabs(marker.x - p.x) <= 1e-3 && std::fabs(marker.y - p.y) <= 1e-3);
    EXPECT_TRUE(found) << p.x << " " << p.y;
  }
}

}  // namespace
