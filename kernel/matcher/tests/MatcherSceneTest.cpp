// The matcher over rendered photos of a textured ground and box: transfers,
// tracking, polylines and segments land where the scene says they must.
#include "kernel/matcher/CdnAutoMatcher.h"
#include "kernel/matcher/tests/MatcherSceneKit.h"

#include "database/elements/CdnShot.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace zp;

using matchertest::Box;
using matchertest::ProjectPoint;
using matchertest::Scene;
using matchertest::Sees;
using matchertest::V2;
using matchertest::V3;

namespace {

std::string MakeSceneFolder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  return pattern;
}

class MatcherScene : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new std::string(MakeSceneFolder("matcher-scene"));
    scene = new Scene;
    scene->Build(*folder);
    BuildShotNeighbourTables(scene->database.get(), GetDatabaseShotKeys(scene->database.get()));
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
    std::filesystem::remove_all(*folder);
    delete folder;
  }
  void SetUp() override {
    // Other suites may have rebuilt the process-wide tables.
    BuildShotNeighbourTables(scene->database.get(), GetDatabaseShotKeys(scene->database.get()));
  }

  static std::string* folder;
  static Scene* scene;
};
std::string* MatcherScene::folder = nullptr;
Scene* MatcherScene::scene = nullptr;

}  // namespace

// A point marked in one photo reaches its three neighbours within a pixel
// and is triangulated within what integer window positions allow.
TEST_F(MatcherScene, TransfersAMarkedPointIntoItsThreeNeighbours) {
  const V3 truths[] = {V3(1.9, -2.1, 0.0), V3(0.15, scene->box.y0, 1.05), V3(scene->box.x1, -0.2, 0.85),
                       V3(-1.2, -1.9, 0.0)};
  for (const V3& truth : truths) {
    SCOPED_TRACE(testing::Message() << truth.x << " " << truth.y << " " << truth.z);
    V2 p;
    ASSERT_TRUE(Sees(scene->box, scene->cameras[0], truth, p));
    std::map<std::int32_t, V2> matches;
    V3 X(0, 0, 0);
    CdnAutoMatcher matcher(scene->database.get());
    ASSERT_TRUE(matcher.MatchPointInShots(scene->shotKeys[0], p, matches, X));
    EXPECT_EQ(matches.size(), 3u);
    for (std::size_t i = 1; i < 4; ++i) {
      const auto found = matches.find(scene->shotKeys[i]);
      ASSERT_NE(found, matches.end()) << "photo " << i;
      const V2 expected = ProjectPoint(scene->cameras[i], truth);
      EXPECT_LT((found->second - expected).Length(), 1.0) << "photo " << i;
    }
    // Half a pixel at 10 units and 600 pixels focal, over a 15-degree base.
    EXPECT_LT((X - truth).Length(), 0.05);
  }
}

// A located point marked in two photos is followed into the other two.
// The observing photos may be named by shot key or by element id (the
// manual stitching window passes ids); the result is by key.
TEST_F(MatcherScene, TracksALocatedPointIntoTheOtherPhotos) {
  const V3 truths[] = {V3(1.2, -2.3, 0.0), V3(-0.3, scene->box.y0, 0.9), V3(-1.0, -2.8, 0.0)};
  for (const V3& truth : truths)
    for (const bool byIds : {false, true}) {
      SCOPED_TRACE(testing::Message() << truth.x << " " << truth.y << " " << truth.z << (byIds ? " by ids" : ""));
      std::map<std::int32_t, V2> observed;
      for (int i = 0; i < 2; ++i) {
        V2 p;
        ASSERT_TRUE(Sees(scene->box, scene->cameras[i], truth, p));
        observed[byIds ? MakeElementId(KindShot, scene->shotKeys[i]) : scene->shotKeys[i]] = p;
      }
      V3 P = truth;
      CdnAutoMatcher(scene->database.get()).TrackPointInShots(P, observed);
      ASSERT_EQ(observed.size(), 4u);
      for (int i = 2; i < 4; ++i)
        EXPECT_LT((observed[scene->shotKeys[i]] - ProjectPoint(scene->cameras[i], truth)).Length(), 1.0) << i;
      EXPECT_LT((P - truth).Length(), 0.05);
    }
}

// The search ellipse: its long semi-axis is clamped to 100 pixels with a
// console line; an isotropic covariance searches a disc.
TEST_F(MatcherScene, TrackingSearchRegionFollowsTheCovariance) {
  struct Case {
    double covariance[4];
    bool clamped;
  };
  const Case cases[] = {{{1600.0, 0.0, 0.0, 100.0}, true},
                        {{1000.0, 0.0, 0.0, 100.0}, false},
                        {{25.0, 0.0, 0.0, 25.0}, false},
                        {{30.0, 10.0, 10.0, 20.0}, false}};
  const V3 truth(0.9, -2.2, 0.0);
  V2 source, expected;
  ASSERT_TRUE(Sees(scene->box, scene->cameras[0], truth, source));
  ASSERT_TRUE(Sees(scene->box, scene->cameras[1], truth, expected));
  CdnAutoMatcher matcher(scene->database.get());
  LocatorObservations observations;
  LocatorPositions positions;
  matcher.CollectLocatorObservations(observations, positions);
  CdnShotPhoto from, to;
  ASSERT_TRUE(matcher.GetShotPhoto(scene->shotKeys[0], from, true));
  ASSERT_TRUE(matcher.GetShotPhoto(scene->shotKeys[1], to, true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.covariance[0]);
    V2 found(-1, -1);
    testing::internal::CaptureStdout();
    const bool ok = matcher.TrackPoint(source, scene->shotKeys[0], scene->shotKeys[1], from.image, to.image, to.camera,
                                       observations, positions, c.covariance, truth, found);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, c.clamped ? "clamp dMaxiDist to 100\n" : "");
    EXPECT_TRUE(ok);
    EXPECT_LT((found - expected).Length(), 1.0);
  }
  // Two photos that share no locator: no tracking, however good the guess.
  LocatorObservations alone = observations;
  alone[scene->shotKeys[1]].clear();
  V2 found(-1, -1);
  const double covariance[4] = {4.0, 0.0, 0.0, 4.0};
  EXPECT_FALSE(matcher.TrackPoint(source, scene->shotKeys[0], scene->shotKeys[1], from.image, to.image, to.camera,
                                  alone, positions, covariance, truth, found));
  ShotPhotoMap photos{{scene->shotKeys[0], from}, {scene->shotKeys[1], to}};
  matcher.ReleaseShotPhotos(photos, {});
}

namespace {

struct PolylineRun {
  bool ok = false;
  std::vector<V3> vertices;
  std::vector<MatcherSampleRecord> samples;
};

PolylineRun RunPolyline(Scene& scene, const std::vector<V3>& truths, int threads, bool byShotIds = false,
                        int targetSamples = 30) {
  std::vector<V2> image;
  for (const V3& t : truths) {
    V2 p;
    if (!Sees(scene.box, scene.cameras[0], t, p)) ADD_FAILURE() << "vertex not seen";
    image.push_back(p);
  }
  // The polyline tool names the photos by their element ids.
  const std::int32_t shot = byShotIds ? MakeElementId(KindShot, scene.shotKeys[0]) : scene.shotKeys[0];
  const std::vector<std::int32_t> keys(truths.size(), shot), known(truths.size(), 0);
  PolylineRun run;
  run.vertices.assign(truths.size(), V3(0, 0, 0));
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  run.ok = CdnAutoMatcher(scene.database.get())
               .ReconstructPolyline(shot, image, run.vertices, keys, known, targetSamples, &run.samples);
  omp_set_num_threads(before);
  return run;
}

}  // namespace

// A polyline over two faces of the box lands on both faces, the same with
// one and with eight threads.
TEST_F(MatcherScene, ReconstructsAPolylineOverTwoFacesOfTheBox) {
  const Box& b = scene->box;
  const std::vector<V3> truths = {V3(-0.7, b.y0, 0.4), V3(-0.1, b.y0, 1.5), V3(b.x1, b.y0, 1.0), V3(b.x1, -0.2, 1.6),
                                  V3(b.x1, 0.5, 0.5)};
  const PolylineRun one = RunPolyline(*scene, truths, 1);
  ASSERT_TRUE(one.ok);
  ASSERT_EQ(one.vertices.size(), truths.size());
  // The side face is seen at 60 degrees from its normal: a plane offset of a
  // few hundredths doubles along the ray.
  for (std::size_t i = 0; i < truths.size(); ++i)
    EXPECT_LT((one.vertices[i] - truths[i]).Length(), 0.1) << "vertex " << i;
  EXPECT_FALSE(one.samples.empty());
  for (const MatcherSampleRecord& r : one.samples)
    EXPECT_EQ(r[3], 100.0);

  const PolylineRun eight = RunPolyline(*scene, truths, 8);
  ASSERT_TRUE(eight.ok);
  ASSERT_EQ(eight.samples.size(), one.samples.size());
  for (std::size_t i = 0; i < truths.size(); ++i) {
    EXPECT_EQ(eight.vertices[i].x, one.vertices[i].x);
    EXPECT_EQ(eight.vertices[i].y, one.vertices[i].y);
    EXPECT_EQ(eight.vertices[i].z, one.vertices[i].z);
  }
  for (std::size_t i = 0; i < one.samples.size(); ++i)
    EXPECT_EQ(eight.samples[i], one.samples[i]) << "sample " << i;
}

// A polyline sampled densely (from 256 samples on, the plane fit's residuals
// run on the worker threads): the same samples and vertices with one and
// with eight threads.
TEST_F(MatcherScene, ReconstructsADenselySampledPolylineTheSameOnEveryThreadCount) {
  const Box& b = scene->box;
  const std::vector<V3> truths = {V3(-0.7, b.y0, 0.4), V3(-0.1, b.y0, 1.5), V3(b.x1, b.y0, 1.0), V3(b.x1, -0.2, 1.6),
                                  V3(b.x1, 0.5, 0.5)};
  const PolylineRun one = RunPolyline(*scene, truths, 1, false, 270);
  const PolylineRun eight = RunPolyline(*scene, truths, 8, false, 270);
  ASSERT_TRUE(one.ok);
  ASSERT_TRUE(eight.ok);
  ASSERT_GE(one.samples.size(), 256u);
  ASSERT_EQ(eight.samples.size(), one.samples.size());
  for (std::size_t i = 0; i < truths.size(); ++i) {
    EXPECT_EQ(eight.vertices[i].x, one.vertices[i].x) << "vertex " << i;
    EXPECT_EQ(eight.vertices[i].y, one.vertices[i].y) << "vertex " << i;
    EXPECT_EQ(eight.vertices[i].z, one.vertices[i].z) << "vertex " << i;
  }
  for (std::size_t i = 0; i < one.samples.size(); ++i)
    EXPECT_EQ(eight.samples[i], one.samples[i]) << "sample " << i;
}

// The drivers take a photo by its shot key or by its element id alike: a
// polyline and a marked point reach the same neighbours and positions.
TEST_F(MatcherScene, DriversTakeShotIdsAsTheirKeys) {
  const Box& b = scene->box;
  const std::vector<V3> truths = {V3(-0.7, b.y0, 0.4), V3(-0.1, b.y0, 1.5), V3(b.x1, b.y0, 1.0), V3(b.x1, -0.2, 1.6)};
  const PolylineRun byKeys = RunPolyline(*scene, truths, 1);
  const PolylineRun byIds = RunPolyline(*scene, truths, 1, true);
  ASSERT_TRUE(byKeys.ok);
  ASSERT_TRUE(byIds.ok);
  ASSERT_EQ(byIds.vertices.size(), byKeys.vertices.size());
  for (std::size_t i = 0; i < truths.size(); ++i)
    EXPECT_EQ((byIds.vertices[i] - byKeys.vertices[i]).Length(), 0.0) << "vertex " << i;

  V2 p;
  ASSERT_TRUE(Sees(scene->box, scene->cameras[0], truths[0], p));
  CdnAutoMatcher matcher(scene->database.get());
  std::map<std::int32_t, V2> keyed, ided;
  V3 X(0, 0, 0), Y(0, 0, 0);
  ASSERT_TRUE(matcher.MatchPointInShots(scene->shotKeys[0], p, keyed, X));
  ASSERT_TRUE(matcher.MatchPointInShots(MakeElementId(KindShot, scene->shotKeys[0]), p, ided, Y));
  EXPECT_EQ(ided, keyed);
  EXPECT_EQ((X - Y).Length(), 0.0);
}

// A segment drawn along the edge between two faces of the box: its 3D ends,
// one console line per sample and the count of searched samples.
TEST_F(MatcherScene, ReconstructsADrawnSegmentOnARobustLine) {
  const Box& b = scene->box;
  const V3 A(b.x1, b.y0, 0.3), B(b.x1, b.y0, 1.7);
  V2 a, c;
  ASSERT_TRUE(Sees(b, scene->cameras[0], A, a));
  ASSERT_TRUE(Sees(b, scene->cameras[0], B, c));
  V3 ends[2];
  std::vector<MatcherSampleRecord> candidates;
  testing::internal::CaptureStdout();
  const bool ok =
      CdnAutoMatcher(scene->database.get()).ReconstructLine(scene->shotKeys[0], a, c, 0, ends, 10, &candidates);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok);
  EXPECT_LT((ends[0] - A).Length(), 0.1);
  EXPECT_LT((ends[1] - B).Length(), 0.1);
  EXPECT_FALSE(candidates.empty());
  for (const MatcherSampleRecord& r : candidates)
    EXPECT_EQ(r[3], -100.0);
  int scores = 0;
  for (std::size_t at = printed.find("score "); at != std::string::npos; at = printed.find("score ", at + 1))
    ++scores;
  EXPECT_EQ(scores, 10);
  EXPECT_NE(printed.find("nGoodCandidate "), std::string::npos);
}

// A point seen only in uncalibrated photos is left as it is.
TEST_F(MatcherScene, TrackingFromAnUncalibratedPhotoChangesNothing) {
  CdnShot* shot = scene->database->GetShot((1 << 24) | scene->shotKeys[1]);
  ASSERT_NE(shot, nullptr);
  CdnCamParam camera = scene->cameras[1];
  camera.valid = false;
  shot->GetCamera().SetFrameParam(0, camera);
  const V3 truth(1.2, -2.3, 0.0);
  std::map<std::int32_t, V2> observed;
  for (int i = 0; i < 2; ++i) {
    V2 p;
    ASSERT_TRUE(Sees(scene->box, scene->cameras[i], truth, p));
    observed[scene->shotKeys[i]] = p;
  }
  const auto before = observed;
  V3 P(1.25, -2.3, 0.05);
  CdnAutoMatcher(scene->database.get()).TrackPointInShots(P, observed);
  shot->GetCamera().SetFrameParam(0, scene->cameras[1]);
  EXPECT_EQ(observed.size(), before.size());
  EXPECT_EQ(P.x, 1.25);
  EXPECT_EQ(P.z, 0.05);
}

// Two samples: both are segment ends and both are searched.
TEST_F(MatcherScene, ASegmentOfTwoSamplesSearchesBothEnds) {
  const Box& b = scene->box;
  V2 a, c;
  ASSERT_TRUE(Sees(b, scene->cameras[0], V3(b.x1, b.y0, 0.4), a));
  ASSERT_TRUE(Sees(b, scene->cameras[0], V3(b.x1, b.y0, 1.6), c));
  V3 ends[2];
  testing::internal::CaptureStdout();
  CdnAutoMatcher(scene->database.get()).ReconstructLine(scene->shotKeys[0], a, c, 0, ends, 2, nullptr);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("nGoodCandidate 2\n"), std::string::npos) << printed;
}

// Photos stored at half the camera's size are read through tiles in camera
// pixels, and the transfer still lands.
TEST(MatcherHalfSizePhotos, AreReadThroughTilesInCameraPixels) {
  const std::string folder = MakeSceneFolder("matcher-half");
  {
    Scene half;
    half.Build(folder, 2);
    BuildShotNeighbourTables(half.database.get(), GetDatabaseShotKeys(half.database.get()));
    CdnAutoMatcher matcher(half.database.get());
    LocatorObservations observations;
    LocatorPositions positions;
    matcher.CollectLocatorObservations(observations, positions);
    ShotPhotoMap photos;
    matcher.SelectShots(half.shotKeys[0], photos, observations, positions, 3);
    ASSERT_EQ(photos.size(), 4u);
    std::map<std::int32_t, CdnImage*> rasters;
    for (const auto& [key, photo] : photos)
      rasters[key] = photo.image;
    std::vector<std::int32_t> wrapped;
    matcher.WrapPhotosAtCameraSize(photos, wrapped);
    EXPECT_EQ(wrapped.size(), 4u);
    for (const auto& [key, photo] : photos) {
      EXPECT_EQ(photo.image->GetWidth(), 640);
      EXPECT_EQ(photo.image->GetHeight(), 480);
      for (const V2 at : {V2(100.0, 60.0), V2(333.5, 241.25), V2(600.0, 400.0)}) {
        std::uint8_t viaTile = 0, direct = 0;
        ASSERT_TRUE(SampleGreyLevel(photo.image, at.x, at.y, viaTile));
        ASSERT_TRUE(SampleGreyLevel(rasters[key], at.x * 0.5, at.y * 0.5, direct));
        EXPECT_EQ(viaTile, direct);
      }
    }
    matcher.ReleaseShotPhotos(photos, wrapped);

    const V3 truth(1.5, -1.8, 0.0);
    V2 p;
    ASSERT_TRUE(Sees(half.box, half.cameras[0], truth, p));
    std::map<std::int32_t, V2> matches;
    V3 X;
    ASSERT_TRUE(matcher.MatchPointInShots(half.shotKeys[0], p, matches, X));
    for (const auto& [key, found] : matches) {
      const std::size_t i = std::find(half.shotKeys.begin(), half.shotKeys.end(), key) - half.shotKeys.begin();
      EXPECT_LT((found - ProjectPoint(half.cameras[i], truth)).Length(), 2.0) << i;
    }
  }
  ClearShotNeighbourTables();
  std::filesystem::remove_all(folder);
}

// Photos at the camera's size are read directly.
TEST_F(MatcherScene, PhotosAtTheCameraSizeAreNotWrapped) {
  CdnAutoMatcher matcher(scene->database.get());
  LocatorObservations observations;
  LocatorPositions positions;
  matcher.CollectLocatorObservations(observations, positions);
  ShotPhotoMap photos;
  matcher.SelectShots(scene->shotKeys[2], photos, observations, positions, 0);
  EXPECT_EQ(photos.size(), 4u);
  std::vector<std::int32_t> wrapped;
  matcher.WrapPhotosAtCameraSize(photos, wrapped);
  EXPECT_TRUE(wrapped.empty());
  matcher.ReleaseShotPhotos(photos, wrapped);
}
