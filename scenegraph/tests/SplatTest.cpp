// Point splats without GL: plane fits, the outlier score, the square's axes,
// and the extraction's life cycle on its worker thread (finish and cancel).
// Also built with ThreadSanitizer.
#include "database/elements/CdnDatabase.h"
#include "geometry/CdnKdTree.h"
#include "database/elements/CdnLocator.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace zp;

namespace splat_test {

using V = CdnVect3<double>;

// A noisy grid on z = 0 and, last, one point well off the plane.
std::vector<V> NoisyPlane(int side, double outlierHeight) {
  std::vector<V> points;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      points.push_back({-1 + 2.0 * i / (side - 1), -1 + 2.0 * j / (side - 1), 0.004 * (((i * 7 + j * 3) % 5) - 2)});
  points.push_back({0.05, 0.05, outlierHeight});
  return points;
}

struct LocatorScene {
  CdnDatabase db{true};
  std::vector<std::int32_t> ids;
  explicit LocatorScene(const std::vector<V>& points) {
    for (const V& p : points) {
      auto* l = new CdnLocator;
      l->hasPosition = true;
      l->position = p;
      auto* node = new CsgLocator(&db);
      node->SetLocatorId(db.AddLocator(l, false));
      node->GetTransform().SetTranslation(p);
      ids.push_back(db.AddEntity(node, false));
    }
  }
};

bool PollUntilDone(CsgSplatDraw& draw) {
  // Polls of 5 ms for up to two minutes: only a hang ends the wait.
  for (int i = 0; i < 24000 && !draw.IsDone(); ++i) {
    draw.Poll();
    if (!draw.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return draw.IsDone();
}

int CountLeaves(const CdnKdTreeNode* node, std::size_t& largest) {
  if (!node) return 0;
  if (node->split == -1) {
    largest = std::max(largest, node->indices.size());
    return 1;
  }
  return CountLeaves(node->left, largest) + CountLeaves(node->right, largest);
}

// The extraction's neighbour tree is split into its 1024 leaves and answers
// as the exhaustive search does.
TEST(Splat, SearchTreeIsSplitAndFindsTheNearestPoints) {
  std::vector<V> points;
  for (int i = 0; i < 5000; ++i)
    points.push_back(
        {std::fmod(i * 0.6180339887, 1.0), std::fmod(i * 0.4142135623, 1.0), std::fmod(i * 0.7320508075, 1.0)});
  CdnKdTree tree;
  CdnExtractSplatTask::BuildSearchTree(tree, points);
  std::size_t largest = 0;
  EXPECT_EQ(CountLeaves(tree.root, largest), 1 << CdnExtractSplatTask::kSearchTreeDepth);
  EXPECT_LE(largest, 5u) << "the median splits share the points out";
  for (int q : {0, 77, 2500, 4999}) {
    std::vector<double> distances;
    std::vector<int> indices;
    ASSERT_GE(tree.FindNearest(points[q], 8, distances, indices), 0);
    tree.ContinueSearch(points[q], 8, distances, indices);
    std::vector<double> all;
    for (const V& p : points)
      all.push_back((p - points[q]).Dot(p - points[q]));
    std::sort(all.begin(), all.end());
    ASSERT_EQ(distances.size(), 8u);
    for (int k = 0; k < 8; ++k)
      EXPECT_DOUBLE_EQ(distances[k], all[k]) << "query " << q << ", neighbour " << k;
  }
}

TEST(Splat, PlaneFitsAndTheOutlierScore) {
  const std::vector<V> grid = NoisyPlane(7, 0.0);
  std::vector<V> plane(grid.begin(), grid.end() - 1);
  const CdnPlane3D fit = CdnExtractSplatTask::FitPlane(plane);
  EXPECT_NEAR(std::fabs(fit.c), 1.0, 1e-3);
  EXPECT_NEAR(fit.d, 0.0, 1e-2);
  // Robust: a tenth of the points far off the plane do not tilt it.
  std::vector<V> noisy = plane;
  for (int i = 0; i < 5; ++i)
    noisy.push_back({0.1 * i, -0.2, 0.5 + 0.1 * i});
  const CdnPlane3D robust = CdnExtractSplatTask::FitPlaneRobust(noisy);
  EXPECT_NEAR(std::fabs(robust.c), 1.0, 1e-3);
  EXPECT_EQ(CdnExtractSplatTask::FitPlaneRobust({{0, 0, 0}, {1, 0, 0}}).c, 0.0) << "too few points: zero plane";

  struct Case {
    double height;
    bool outlier;
  };
  for (const Case c : {Case{0.0, false}, Case{0.05, false}, Case{0.6, true}, Case{-2.0, true}}) {
    std::vector<V> list{{0.05, 0.05, c.height}};
    list.insert(list.end(), plane.begin(), plane.end());
    EXPECT_EQ(CdnExtractSplatTask::OutlierScore(list) > 0.2, c.outlier) << c.height;
    // The score is the neighbourhood's own: the same far from the world's origin.
    std::vector<V> moved = list;
    for (V& p : moved)
      p += V{1000, 2000, 500};
    EXPECT_NEAR(CdnExtractSplatTask::OutlierScore(moved), CdnExtractSplatTask::OutlierScore(list), 1e-9) << c.height;
  }
  EXPECT_EQ(CdnExtractSplatTask::OutlierScore({{1, 2, 3}}), 0.0) << "no neighbours";
}

TEST(Splat, AxesAvoidAnUpAxisAlongTheNormal) {
  for (const V n : {V{0, 0, 1}, V{0, 1, 0}, V{0.6, 0.8, 0}, V{1, 0, 0}}) {
    V u, v;
    CdnExtractSplatTask::MakeAxes(n, u, v);
    EXPECT_NEAR(u.Dot(n), 0, 1e-12);
    EXPECT_NEAR(v.Dot(n), 0, 1e-12);
    EXPECT_GT(u.Length(), 0.5) << "a usable square even when the up axis is the normal";
    EXPECT_NEAR(u.Dot(v), 0, 1e-12);
  }
}

// The particle comes from the library's resource: each pixel's blue, green,
// red and alpha bytes as the committed picture holds them, which are also the
// pixels of the generated fallback.
TEST(Splat, ParticleIsTheResourcePictureInBlueGreenRedAlphaOrder) {
  const QImage png(QStringLiteral(DN_SOURCE_DIR "/scenegraph/resources/particle.png"));
  ASSERT_FALSE(png.isNull());
  const std::unique_ptr<CdnImage> loaded = CsgSplatDraw::LoadParticleImage();
  // Read from the resource, not made as the fallback.
  ASSERT_FALSE(QImage(QString::fromLatin1(CsgSplatDraw::kParticleResource)).isNull());
  const std::unique_ptr<CdnImage> generated = CsgSplatDraw::MakeParticleImage();
  ASSERT_EQ(loaded->GetWidth(), png.width());
  ASSERT_EQ(loaded->GetHeight(), png.height());
  ASSERT_EQ(generated->GetWidth(), png.width());
  ASSERT_EQ(generated->GetHeight(), png.height());
  int partlyClear = 0;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) {
      const QRgb value = png.pixel(x, y);
      const std::uint8_t expected[4] = {std::uint8_t(qBlue(value)), std::uint8_t(qGreen(value)),
                                        std::uint8_t(qRed(value)), std::uint8_t(qAlpha(value))};
      const std::uint8_t* got = loaded->GetRow(y) + 4 * x;
      const std::uint8_t* made = generated->GetRow(y) + 4 * x;
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(got[c], expected[c]) << x << "," << y << " byte " << c;
        ASSERT_EQ(made[c], expected[c]) << x << "," << y << " byte " << c;
      }
      if (qAlpha(value) > 0 && qAlpha(value) < 255) ++partlyClear;
    }
  EXPECT_GT(partlyClear, 0);
}

// The draw holds the particle in its file texture: the loaded image, with
// no file behind it.
TEST(Splat, TheDrawsParticleTextureHoldsTheLoadedParticle) {
  CdnDatabase db{true};
  CsgSplatDraw draw(&db);
  CsgFileTexture& texture = draw.GetParticleTexture();
  EXPECT_TRUE(texture.GetFileName().IsEmpty());
  CdnImage* held = texture.GetImage();
  ASSERT_NE(held, nullptr);
  const std::unique_ptr<CdnImage> loaded = CsgSplatDraw::LoadParticleImage();
  ASSERT_EQ(held->GetWidth(), loaded->GetWidth());
  ASSERT_EQ(held->GetHeight(), loaded->GetHeight());
  for (int y = 0; y < loaded->GetHeight(); ++y)
    for (int x = 0; x < 4 * loaded->GetWidth(); ++x)
      ASSERT_EQ(held->GetRow(y)[x], loaded->GetRow(y)[x]) << x / 4 << "," << y << " byte " << x % 4;
}

TEST(Splat, ExtractionFinishesAndShowsTheAutomaticSize) {
  LocatorScene scene(NoisyPlane(20, 0.7));
  CsgSplatDraw draw(&scene.db);
  EXPECT_FALSE(draw.IsDone());
  draw.StartExtraction(true);
  EXPECT_TRUE(draw.IsRunning());
  ASSERT_TRUE(PollUntilDone(draw));
  EXPECT_FALSE(draw.IsRunning());
  // Four times the mean distance to the nine nearest neighbours (grid step 2/19).
  EXPECT_GT(draw.GetSplatSize(), 0.2f);
  EXPECT_LT(draw.GetSplatSize(), 1.0f);
  const std::vector<CsgSplat> splats = draw.GetSplats();
  ASSERT_EQ(splats.size(), scene.ids.size());
  for (std::size_t i = 0; i + 1 < splats.size(); ++i) {
    EXPECT_GT(std::fabs(splats[i].normal.z), 0.9) << i;
    // Away from the border a neighbourhood surrounds its point.
    if (std::fabs(splats[i].centre.x) < 0.6 && std::fabs(splats[i].centre.y) < 0.6) {
      EXPECT_FLOAT_EQ(splats[i].alpha, 1.0f) << i;
    }
  }
  EXPECT_FLOAT_EQ(splats.back().alpha, 0.0f) << "the off-plane point";
  EXPECT_EQ(splats.back().locatorId, scene.ids.back());
  // Once done, no second extraction; single splats change only by the edits.
  draw.StartExtraction(true);
  EXPECT_TRUE(draw.IsDone());
  EXPECT_TRUE(draw.RemoveSplat(scene.ids[3]));
  EXPECT_EQ(draw.FindSplat(scene.ids[3]), nullptr);
  EXPECT_EQ(draw.GetSplats().size(), scene.ids.size() - 1);
  EXPECT_FALSE(draw.AddSplat(scene.ids[3])) << "no camera sees the locator";
}

// The pre-sort for a view: only once asked, the stored splats end farthest
// first from the context's camera (a tilted camera, so depth is not world z).
TEST(Splat, ResortOrdersTheSplatsFarthestFirstForTheView) {
  LocatorScene scene(NoisyPlane(12, 0.7));
  CsgSplatDraw draw(&scene.db);
  draw.StartExtraction(true);
  ASSERT_TRUE(PollUntilDone(draw));
  CsgCamera camera;
  camera.GetTransform().SetTranslation({4, 0, 3});
  camera.GetTransform().SetRotation({0, 0.9, 0});
  CsgDrawContext ctx(&camera);
  auto depths = [&] {
    std::vector<double> z;
    for (const CsgSplat& s : draw.GetSplats())
      z.push_back(camera.PointFromWorld(s.centre).z);
    return z;
  };
  const std::vector<double> before = depths();
  ASSERT_FALSE(std::is_sorted(before.begin(), before.end())) << "the fixture starts unsorted";
  draw.SortFor(&ctx);
  EXPECT_EQ(depths(), before) << "no re-sort was asked";
  draw.RequestResort(false);
  draw.SortFor(&ctx);
  const std::vector<double> after = depths();
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(draw.IsDone()) << "the extraction's progress stays";
}

TEST(Splat, CancellingMidRunStopsCleanly) {
  for (int round = 0; round < 3; ++round) {
    LocatorScene scene(NoisyPlane(30, 0.7));
    auto draw = std::make_unique<CsgSplatDraw>(&scene.db);
    draw->StartExtraction(true);
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2 * round));
    draw->Cancel();
    EXPECT_FALSE(draw->IsRunning());
    draw->Poll();
    EXPECT_TRUE(draw->IsDone()) << "the run ended early: the splats it reached are kept";
    EXPECT_EQ(draw->GetSplats().size(), scene.ids.size());
    draw.reset();  // destroyed right after a cancel
  }
}

}  // namespace splat_test
