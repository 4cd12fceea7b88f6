// The missing-photo handler: the one file a user points at becomes the
// path the shot needs, for single photos, sequences, cube faces and
// panorama images.
#include "KernelFixture.h"

#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/main/CdnShotCheckFileHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

using namespace zp;

namespace {

// Answers the missing-photo question with a fixed file (or not at all).
class UserAnswer : public CdnSubscriber {
public:
  // The subscription starts in the constructor, so the tests that expect a question build this
  // object before they call Ask.
  explicit UserAnswer(CdnString reply) : m_reply(std::move(reply)) { Subscribe(kShotNotFoundNotifierType); }
  void OnNotify(CdnNotifier* notifier) override {
    auto* request = static_cast<CdnShotNotFoundNotifier*>(notifier);
    // The path is recorded before the reply overwrites it, so asked keeps the question as the
    // handler put it, even when no answer follows.
    asked.push_back(request->path);
    // An empty reply leaves path and found as they came, which stands for a user who picks no
    // file.
    if (m_reply.IsEmpty()) return;
    request->path = m_reply;
    request->found = true;
  }
  std::vector<CdnString> asked;

private:
  CdnString m_reply;
};

struct CheckFileCase : ::testing::Test {
  TempFolder folder;
  // No test writes a photo into "old", so shots that point there are missing theirs; "new" holds
  // the files a user can pick. A failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    LoadKernelTestMessages();
    ASSERT_EQ(::mkdir(folder.FsPath("old").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.FsPath("new").c_str(), 0755), 0);
  }
  std::unique_ptr<CdnShot> Shot(const std::string& file, std::int32_t kind, int first, int last) {
    auto shot = std::make_unique<CdnShot>();
    CdnShotImageDesc desc;
    desc.file = folder.Path(file);
    desc.kind = kind;
    desc.first = first;
    desc.last = last;
    // The flag follows from the range: 1 to 3 gives 1, 0 to 0 gives 0. The cube shots with 0 to 5
    // therefore carry it too.
    desc.sequence = last > first ? 1 : 0;
    shot->SetImage(desc);
    return shot;
  }
};

TEST_F(CheckFileCase, SequenceKeepsItsNumberingPatternInTheNewFolder) {
  for (const char* name : {"new/img_0001.jpg", "new/img_0002.jpg", "new/img_0003.jpg"})
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), 16, 12));
  // The four # signs stand for a four-digit frame number, so frame 1 is img_0001.jpg.
  auto shot = Shot("old/img_####.jpg", ShotPlane, 1, 3);
  CdnShotCheckFileHandler handler(shot.get());
  UserAnswer user(folder.Path("new/img_0002.jpg"));
  // Ask returns false once the shot has its file and true while the photo is still missing.
  EXPECT_FALSE(handler.Ask(folder.Path("old/img_####.jpg")));
  ASSERT_EQ(user.asked.size(), 1u);
  EXPECT_EQ(user.asked[0], folder.Path("old/img_0001.jpg"));  // the first frame's name
  // The user picked frame 2, yet the result is the pattern again: the digits 0002 turn back into
  // ####, and the range stays 1 to 3 instead of starting at the picked frame.
  EXPECT_EQ(handler.GetPath(), folder.Path("new/img_####.jpg"));
  EXPECT_EQ(shot->GetImageFile(), folder.Path("new/img_####.jpg"));
  EXPECT_EQ(shot->GetFirstFrame(), 1);
  EXPECT_EQ(shot->GetLastFrame(), 3);
}

TEST_F(CheckFileCase, CubeFaceAnswerEndingInAnUpperCaseFace) {
  for (const char* face : {"f", "r", "b", "l", "u", "d"})
    ASSERT_TRUE(MakePhoto(folder.FsPath(std::string("new/pano_") + face + ".jpg"), 16, 16));
  auto shot = Shot("old/pano_[frblud].jpg", ShotCube, 0, 5);
  CdnShotCheckFileHandler handler(shot.get());
  // The test writes the faces with lower-case letters, but the answer ends in F. The letter must
  // still be recognised as a face and replaced by the shot's [frblud] pattern.
  UserAnswer user(folder.Path("new/pano_F.jpg"));
  EXPECT_FALSE(handler.Ask(shot->GetImageFile()));
  EXPECT_EQ(handler.GetPath(), folder.Path("new/pano_[frblud].jpg"));
}

TEST_F(CheckFileCase, NumberedFacesOnlyWhenAllSixExist) {
  for (int i = 1; i <= 5; ++i)
    ASSERT_TRUE(MakePhoto(folder.FsPath("new/cube " + std::to_string(i) + ".jpg"), 16, 16));
  {
    // Face 6 is missing: the answer is read as one panorama image, which
    // does not fit a cube shot.
    auto shot = Shot("old/cube [123456].jpg", ShotCube, 0, 5);
    CdnShotCheckFileHandler handler(shot.get());
    UserAnswer user(folder.Path("new/cube 3.jpg"));
    EXPECT_TRUE(handler.Ask(shot->GetImageFile()));
    EXPECT_EQ(shot->GetImageFile(), folder.Path("old/cube [123456].jpg"));
  }
  // Face 6 is the one thing that changes: the same answer, "cube 3.jpg", was refused before and is
  // now read as a face of a complete set.
  ASSERT_TRUE(MakePhoto(folder.FsPath("new/cube 6.jpg"), 16, 16));
  auto shot = Shot("old/cube [123456].jpg", ShotCube, 0, 5);
  CdnShotCheckFileHandler handler(shot.get());
  UserAnswer user(folder.Path("new/cube 3.jpg"));
  EXPECT_FALSE(handler.Ask(shot->GetImageFile()));
  EXPECT_EQ(handler.GetPath(), folder.Path("new/cube [123456].jpg"));
}

struct PanoramaCase {
  int width, height;
  bool found;
};

TEST_F(CheckFileCase, SphericalPanoramaNeedsTwiceAsWideAsHigh) {
  // 400 is 2 x 200, so the first image is accepted; 400 is 4 x 100, so the second is refused.
  const PanoramaCase cases[] = {{400, 200, true}, {400, 100, false}};
  for (const PanoramaCase& c : cases) {
    SCOPED_TRACE(c.height);
    // The height in the name keeps the two images apart, so the second case can't pick up the file
    // of the first.
    const std::string name = "new/pano" + std::to_string(c.height) + ".jpg";
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), c.width, c.height));
    auto shot = Shot("old/pano.jpg", ShotSpherical, 0, 0);
    CdnShotCheckFileHandler handler(shot.get());
    UserAnswer user(folder.Path(name));
    EXPECT_EQ(handler.Ask(shot->GetImageFile()), !c.found);
    // A refused answer must leave the old path in the shot.
    EXPECT_EQ(shot->GetImageFile(), c.found ? folder.Path(name) : folder.Path("old/pano.jpg"));
  }
}

TEST_F(CheckFileCase, SinglePhotoTakesTheAnswerAsItIs) {
  ASSERT_TRUE(MakePhoto(folder.FsPath("new/other.tif"), 16, 12));
  auto shot = Shot("old/photo.jpg", ShotPlane, 0, 0);
  CdnShotCheckFileHandler handler(shot.get());
  // Name and extension both differ from the old photo. With no pattern to carry over, the answer
  // becomes the path unchanged.
  UserAnswer user(folder.Path("new/other.tif"));
  EXPECT_FALSE(handler.Ask(shot->GetImageFile()));
  EXPECT_EQ(handler.GetPath(), folder.Path("new/other.tif"));
}

TEST_F(CheckFileCase, NobodyAnswersAndTheShotStaysMissing) {
  auto shot = Shot("old/photo.jpg", ShotPlane, 0, 0);
  CdnShotCheckFileHandler handler(shot.get());
  UserAnswer user{CdnString()};
  EXPECT_TRUE(handler.Ask(shot->GetImageFile()));
  // An empty path is reported as missing without a question, so the count below stays at the one
  // from the call before.
  EXPECT_TRUE(handler.Ask(CdnString()));
  EXPECT_EQ(user.asked.size(), 1u);
  EXPECT_EQ(shot->GetImageFile(), folder.Path("old/photo.jpg"));
  EXPECT_TRUE(handler.GetPath().IsEmpty());
}

TEST_F(CheckFileCase, CandidatesAreTriedAndTheStoredPathRestored) {
  ASSERT_TRUE(MakePhoto(folder.FsPath("new/seq_02.jpg"), 16, 12));
  ASSERT_TRUE(MakePhoto(folder.FsPath("new/seq_03.jpg"), 16, 12));
  // The range starts at 2, so the file that decides whether the pattern is present is seq_02.jpg,
  // not seq_01.jpg.
  auto shot = Shot("old/seq_##.jpg", ShotPlane, 2, 3);
  CdnShotCheckFileHandler handler(shot.get());
  EXPECT_EQ(handler.GetFetchKind(), 1);
  // A pattern counts as present when its first frame's file exists.
  EXPECT_TRUE(handler.Check(folder.Path("new/seq_##.jpg")));
  EXPECT_FALSE(handler.Check(folder.Path("old/seq_##.jpg")));
  // Trying candidates must not cost the shot its own path, so after Restore it has to name the old
  // pattern again.
  handler.Restore();
  EXPECT_EQ(shot->GetImageFile(), folder.Path("old/seq_##.jpg"));
  // A handler made for another element finds nothing.
  CdnCameraDevice device;
  CdnShotCheckFileHandler none(&device);
  // The file exists, so the false result comes from the element, which is a camera device and not
  // a shot.
  EXPECT_FALSE(none.Check(folder.Path("new/seq_02.jpg")));
  EXPECT_TRUE(none.Ask(folder.Path("new/seq_02.jpg")));
}

}  // namespace
