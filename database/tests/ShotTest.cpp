/*
 * Checks shots and their cameras, from frame ranges and default cameras to image files, cube faces
 * and metadata. The plain tests work on objects in memory, while those that need images write
 * small ones into a folder of their own. Spherical and cubic shots must get their image and
 * cameras before faces can be asked for, and the tests follow that order. Several checks look at
 * what stays unchanged after a refused call, because callers go on using the shot then.
 */
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnProgressMonitor.h"
#include "database/elements/CdnShot.h"
#include "imaging/sequences/CdnImageSequence.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace zp;

namespace fs = std::filesystem;

namespace {

// A folder of its own per test, removed afterwards.
class ShotFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep runs at the same time from sharing a folder, which
    // the end of a test removes with all it holds.
    folder = fs::temp_directory_path() / ("dn-shot-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A colour image with a horizontal gradient, written as PNG or JPEG.
  CdnString WriteImage(const char* name, int w, int h) {
    CdnImageColor image(w, h, 1);
    // The factor 4 keeps the gradient within a byte up to a side of 64 pixels, where the last
    // value is 63 * 4 = 252.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image.At(x, y) = {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128};
    const std::string path = (folder / name).string();
    const bool jpeg = path.ends_with(".jpg");
    // The cast gives both branches a common type. The suffix alone picks the format, so any name
    // not ending in .jpg becomes a PNG.
    std::unique_ptr<CdnImageSaver> saver(jpeg ? static_cast<CdnImageSaver*>(new CdnJPGSaver) : new CdnPNGSaver);
    EXPECT_TRUE(saver->Save(&image, CdnString(path)));
    return CdnString(path);
  }

  fs::path folder;
};

TEST(Shot, FreshShotReadsNoSizeOnceAndHasNoFrames) {
  CdnShot shot;
  EXPECT_EQ(shot.GetWidth(), -1);
  // The failed attempt counts as well: after the first question the size is settled at -1 and the
  // shot does not look for an image each time.
  EXPECT_TRUE(shot.IsSizeKnown());
  EXPECT_EQ(shot.GetCurrentFrame(), -1);
  EXPECT_EQ(shot.GetImage(-1), nullptr);
  EXPECT_EQ(shot.GetCubeFaceShot(nullptr), &shot);  // plain kind
  EXPECT_FALSE(shot.HasMask());
}

TEST(Shot, FrameRangesAndTheirBadForms) {
  // The count is (last - first) / step + 1, so 0..10 by 5 gives 3 and -4..4 by 4 also gives 3. A
  // last frame just before the first is a legal empty range. With INT_MIN..INT_MAX even the
  // difference does not fit an int, so the check has to come before such arithmetic. The final row
  // sits exactly on the limit.
  struct Case {
    int first, last, step;
    bool accepted;
    int count;
  } cases[] = {
      {0, 10, 5, true, 3},
      {3, 2, 1, true, 0},
      {0, 0, 1, true, 1},
      {-4, 4, 4, true, 3},
      {0, 10, 0, false, 0},
      {0, 10, -2, false, 0},
      {0, INT_MAX, 1, false, 0},
      {INT_MIN, INT_MAX, 7, false, 0},
      {0, CdnShot::kMaxFrameCount - 1, 1, true, CdnShot::kMaxFrameCount},
  };
  for (const Case& c : cases) {
    CdnShot shot;
    // A known range of two frames comes first, so a refused call can be seen to leave it alone.
    ASSERT_TRUE(shot.SetFrameRange(1, 2, 1));
    EXPECT_EQ(shot.SetFrameRange(c.first, c.last, c.step), c.accepted) << c.first << ".." << c.last << "/" << c.step;
    if (c.accepted)
      EXPECT_EQ(shot.GetFrameCount(), c.count);
    else
      EXPECT_EQ(shot.GetFrameCount(), 2);  // unchanged
    CdnShotImageDesc desc;
    desc.first = c.first;
    desc.last = c.last;
    desc.step = c.step;
    // An image description goes through the same range check, so a bad range cannot get in that
    // way either.
    if (!c.accepted) {
      EXPECT_FALSE(shot.SetImage(desc));
    }
  }
  CdnShot shot;
  shot.SetFrameRange(0, 10, 5);
  EXPECT_FALSE(shot.SetCurrentFrame(11));
  // The refused frame 11 leaves the current frame at the first one of the range.
  EXPECT_EQ(shot.GetCurrentFrame(), 0);
  EXPECT_TRUE(shot.SetCurrentFrame(7));  // the step is not checked
  EXPECT_TRUE(shot.HasSeveralFrames());
}

TEST(Shot, InitCamerasMakesOneDefaultCameraPerFrame) {
  CdnShot shot;
  shot.SetFrameRange(2, 4, 2);
  shot.SetImageSize(360, 240);
  ASSERT_TRUE(shot.InitCameras(0x31));
  CdnCamera& camera = shot.GetCamera();
  EXPECT_EQ(camera.Count(), 3);  // frames 2, 3, 4: the step is not used
  CdnCamParam p;
  ASSERT_TRUE(camera.GetCamParam(p, 3));
  // A default camera is there to be read but is not marked valid, so it cannot pass for a solved
  // one.
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.principalX, 180);
  EXPECT_EQ(p.principalY, 120);
  // For a width of 360 this is 350 pixels.
  EXPECT_DOUBLE_EQ(p.focal, 360 * 35.0 / 36.0);
  EXPECT_EQ(camera.GetType(), 0x31);
}

// The shot owns its rendering records: one stored under a taken id replaces
// (and frees) the one there, and the shot frees the rest when it goes (the
// sanitizer build reports a leak otherwise).
TEST(Shot, RenderRecordsAreOwnedAndFreedWithTheShot) {
  auto shot = std::make_unique<CdnShot>();
  EXPECT_TRUE(shot->GetRenderRecords().empty());
  EXPECT_EQ(shot->GetRenderValue(), 0.0f);
  shot->SetRenderRecord(7, new CdnShotRenderRecord(3, false));
  // With true as second argument the record's values are their own indices, so values[2] is 2.
  // This shows later that the memory is still the same record.
  auto* indexed = new CdnShotRenderRecord(3, true);
  shot->SetRenderRecord(7, indexed);
  shot->SetRenderRecord(9, new CdnShotRenderRecord(1, false));
  shot->SetRenderValue(0.5f);
  ASSERT_EQ(shot->GetRenderRecords().size(), 2u);
  EXPECT_EQ(shot->GetRenderRecords().at(7), indexed);
  EXPECT_EQ(indexed->values[2], 2);
  EXPECT_EQ(shot->GetRenderValue(), 0.5f);
  // Storing the pointer already held must not free it first, or the read below would touch freed
  // memory.
  shot->SetRenderRecord(7, indexed);  // the same record again stays
  EXPECT_EQ(indexed->values[1], 1);
  shot->FreeRenderRecords();
  EXPECT_TRUE(shot->GetRenderRecords().empty());
  // This record is left for the destructor, as the earlier ones were freed by the explicit call.
  shot->SetRenderRecord(1, new CdnShotRenderRecord(2, true));
  shot.reset();
}

TEST(Shot, ChannelCodeMasks) {
  const unsigned masks[17] = {1, 2, 4, 8, 16, 32, 9, 146, 36, 27, 3, 7, 24, 56, 131, 134, 63};
  for (int code = 0; code <= 16; ++code)
    EXPECT_EQ(PixelKindMaskOfChannelCode(code), masks[code]) << code;
  // Codes outside 0 to 16 fall back to the mask 3, the same as code 10.
  EXPECT_EQ(PixelKindMaskOfChannelCode(-1), 3u);
  EXPECT_EQ(PixelKindMaskOfChannelCode(17), 3u);
}

TEST(Camera, EmptyCameraAndMissingFrames) {
  CdnCamera camera;
  EXPECT_EQ(camera.GetFocal(), 0.0);
  EXPECT_FALSE(camera.IsValid());
  const CdnMatrix33 r = camera.GetRotation();
  // Among rotations only the identity has a diagonal sum of 3, so one sum replaces nine
  // comparisons.
  EXPECT_EQ(r.m00 + r.m11 + r.m22, 3.0);
  EXPECT_FALSE(camera.SetFocal(5, 0));
  EXPECT_FALSE(camera.HasFrame(0));
  // A start value that no camera would give shows that a failed read leaves the output alone.
  double focal = -7;
  EXPECT_FALSE(camera.GetFocal(focal, 0));
  EXPECT_EQ(focal, -7);

  CdnCamParam p;
  p.focal = 42;
  // Frame 5 is stored before frame 3, so the call with -1 shows that the first frame is the lowest
  // number and not the one added first.
  camera.SetFrameParam(5, p);
  camera.SetFrameParam(3, p);
  EXPECT_TRUE(camera.SetFocal(12, -1));  // -1: the first frame, 3
  ASSERT_TRUE(camera.GetFocal(focal, 3));
  EXPECT_EQ(focal, 12);
  ASSERT_TRUE(camera.GetFocal(focal, 5));
  EXPECT_EQ(focal, 42);
}

TEST_F(ShotFiles, ImageFileGivesSizeTitleAndFrames) {
  const CdnString path = WriteImage("photo.jpg", 40, 20);
  CdnShot shot;
  ASSERT_TRUE(shot.SetImageFile(path, ShotPlain));
  EXPECT_EQ(shot.GetWidth(), 40);
  EXPECT_EQ(shot.GetHeight(), 20);
  EXPECT_DOUBLE_EQ(shot.GetAspectRatio(), 2.0);
  EXPECT_EQ(shot.GetImageTitle(), CdnString("photo.jpg"));
  CdnImage* image = shot.GetImage(-1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 40);
  // Without an alternate file the export uses the image file itself; once set, the alternate name
  // wins, and nothing here requires that file to exist.
  EXPECT_EQ(shot.GetExportImageFile(), path);
  shot.SetAlternateImageFile("nadir.png");
  EXPECT_EQ(shot.GetExportImageFile(), CdnString("nadir.png"));

  // A size read once is kept: a second image does not change it.
  ASSERT_TRUE(shot.SetImageFile(WriteImage("other.jpg", 8, 8), ShotPlain));
  EXPECT_EQ(shot.GetWidth(), 40);
  EXPECT_EQ(shot.GetImageTitle(), CdnString("photo.jpg"));

  // Overlay of another size in overlay mode 1 is refused.
  EXPECT_TRUE(shot.SetOverlayImage(WriteImage("overlay.jpg", 8, 8)));
  // The overlay is 8 by 8 and the shot 40 by 20. Setting the overlay succeeds and only the mode is
  // refused, so the check belongs to SetOverlayMode.
  EXPECT_FALSE(shot.SetOverlayMode(1));
  EXPECT_EQ(shot.GetOverlayMode(), 0);
}

class CancelAfter : public CdnProgressMonitor {
public:
  explicit CancelAfter(int faces) : faces(faces) {}
  // Returning false asks the work to stop: with faces at 3, the steps 0 to 2 go on and step 3 ends
  // it.
  bool Step(int done, int) override { return done < faces; }
  int faces;
};

TEST_F(ShotFiles, SphericalShotRendersSixFaceFilesAndDeletesThem) {
  CdnShot shot;
  ASSERT_TRUE(shot.SetImageFile(WriteImage("pano.jpg", 64, 32), ShotSpherical));
  shot.InitCameras(0x71);
  CdnShot* chain = shot.GetCubeFaceShot(nullptr);
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain, &shot);
  const CdnString base = shot.GetCubeFaceBase();
  ASSERT_FALSE(base.IsEmpty());
  for (const char* s : {"_f", "_r", "_b", "_l", "_u", "_d"})
    EXPECT_TRUE(fs::exists((base + CdnString(s) + CdnString(".png")).ToUtf8())) << s;
  // A face is a quarter of the panorama's width, 64 / 4 = 16. The six faces are six frames of one
  // shot, and a focal length of 8, half the face width, gives each a view of 90 degrees.
  EXPECT_EQ(chain->GetWidth(), 16);
  EXPECT_EQ(chain->GetFrameCount(), 6);
  EXPECT_EQ(chain->GetCamera().GetFocal(), 8.0);
  EXPECT_EQ(shot.GetCubeFaceShot(nullptr), chain);  // kept, refreshed

  // After this call the chain pointer must not be used any more, and only the saved base name
  // still leads to the files.
  shot.DeleteCubeFaces();
  EXPECT_EQ(shot.GetFaceChain(), nullptr);
  for (const char* s : {"_f", "_r", "_b", "_l", "_u", "_d"})
    EXPECT_FALSE(fs::exists((base + CdnString(s) + CdnString(".png")).ToUtf8())) << s;

  CancelAfter cancel(3);
  EXPECT_EQ(shot.GetCubeFaceShot(&cancel), nullptr);
  // Cancelling midway leaves no base name behind, so a half-made set of faces cannot be mistaken
  // for a finished one.
  EXPECT_TRUE(shot.GetCubeFaceBase().IsEmpty());
}

TEST_F(ShotFiles, CubicShotBuildsSixAimedFaces) {
  CdnCubicShot cubic;
  ASSERT_TRUE(cubic.SetImageFile(WriteImage("cube.jpg", 64, 32), ShotSpherical));
  cubic.InitCameras(0x71);
  ASSERT_TRUE(cubic.BuildFaces());
  // Declared after the cubic shot, so the faces are freed first. GetFace hands out the same
  // pointers again later and gives up no ownership, so each is wrapped just once.
  std::vector<std::unique_ptr<CdnShot>> faces;  // the database would own them
  for (int i = 0; i < 6; ++i)
    faces.emplace_back(cubic.GetFace(i));
  // An index out of range gives face 0. It does not wrap around, as 7 would then give face 1.
  EXPECT_EQ(cubic.GetFace(7), cubic.GetFace(0));
  EXPECT_EQ(faces[2]->GetName(), CdnString("Cubic_2"));
  EXPECT_EQ(faces[0]->GetWidth(), 16);
  const CdnMatrix33 front = faces[0]->GetCamera().GetRotation();
  EXPECT_EQ(front.m00 + front.m11 + front.m22, 3.0);  // face 0 keeps the shot's rotation
  const CdnMatrix33 right = faces[1]->GetCamera().GetRotation();
  EXPECT_EQ(right.m02, 1.0);   // third column = c0
  EXPECT_EQ(right.m20, -1.0);  // first column = -c2

  cubic.GetCamera().SetCentre({1, 2, 3}, -1);
  // Moving the shot does not move its faces by itself; this call carries the new centre over to
  // them.
  ASSERT_TRUE(cubic.UpdateFaceCameras());
  EXPECT_EQ(faces[4]->GetCamera().GetCentre(), (CdnVect3<double>(1, 2, 3)));
  EXPECT_TRUE(faces[4]->GetCamera().IsValid());
}

TEST_F(ShotFiles, FrameMetadataWithAndWithoutExif) {
  CdnShot plain;
  ASSERT_TRUE(plain.SetImageFile(WriteImage("plain.png", 8, 8), ShotPlain));
  EXPECT_FALSE(plain.LoadFrameMetadata(-1, false));
  EXPECT_EQ(plain.GetFrameMetadata(0), nullptr);
  // The flag makes the difference for a file without metadata: false fails and stores nothing,
  // true succeeds and keeps a record whose focal length reads -1 for unknown.
  EXPECT_TRUE(plain.LoadFrameMetadata(-1, true));
  ASSERT_NE(plain.GetFrameMetadata(0), nullptr);
  EXPECT_EQ(plain.GetFocal35mm(0), -1.0);

  const CdnString jpeg = WriteImage("exif.jpg", 16, 16);
  const std::string command =
      "exiftool -q -overwrite_original -FocalLengthIn35mmFormat=28 '" + jpeg.ToUtf8() + "' > /dev/null 2>&1";
  // Without the tool the rest is skipped, not failed; the checks on the plain file have already
  // run.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "exiftool is not available";
  CdnShot photo;
  ASSERT_TRUE(photo.SetImageFile(jpeg, ShotPlain));
  // No load call comes before this, so the metadata is read on demand, and -1 stands for the
  // shot's own choice of frame.
  EXPECT_DOUBLE_EQ(photo.GetFocal35mm(-1), 28.0);
  photo.MarkFrame(0);
  EXPECT_TRUE(photo.IsFrameMarked(0));
}

}  // namespace
