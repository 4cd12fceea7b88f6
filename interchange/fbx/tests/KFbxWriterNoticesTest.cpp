// The FBX 7 and 6.1 writers raise their missing-media notice through the
// writer base: a video whose file cannot be found while embedding gives one
// kind-6 notice per file in the manager's notice log, and the write goes on.

#include "KFbx6WriterFixture.h"

#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/scene/materials/KFbxVideo.h"

namespace {

// The parameter only selects the writer; both forms share the same scene, options and expected
// notices.
struct NoticeForm {
  const char* name;
  bool fbx6;
};

void PrintTo(const NoticeForm& form, std::ostream* out) { *out << form.name; }

class KitFbxWriterNoticesTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<NoticeForm> {};

TEST_P(KitFbxWriterNoticesTest, MissingMediaRaisesOneNoticePerFile) {
  // Created before the write so that the log exists when the writer raises its notices.
  KFbxNoticeLog* log = KFbxNoticeLog::Create(mManager, "", "");
  ASSERT_NE(log, nullptr);
  KFbxScene* scene = KFbxScene::Create(mManager, "media");
  // Neither path is ever created on disk, which is what makes the embedding fail to find them.
  const std::string gone[2] = {(mDir / "t1.jpg").string(), (mDir / "t2.jpg").string()};
  for (int i = 0; i < 3; ++i) {
    KFbxVideo* video = KFbxVideo::Create(scene, ("Clip" + std::to_string(i)).c_str());
    // Three videos share two paths: i = 0 and 2 use t1.jpg, i = 1 uses t2.jpg. The repeated path
    // shows that notices are counted per file and not per video.
    video->SetFileName(gone[i % 2].c_str());
  }
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true));
  bool result = false;
  if (GetParam().fbx6) {
    Write6(scene, "media.fbx", KFbx6Writer::eBINARY, "", settings, &result);
  } else {
    const std::string path = (mDir / "media.fbx").string();
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eBINARY, 0);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    result = writer.WriteDocument(scene);
    writer.CloseOutput();
  }
  (void)result;
  const KFbxNoticeKind* media = log->FindKind(eKFbxNoticeEmbedMedia);
  ASSERT_NE(media, nullptr);
  // Asserted, not just expected, because the next lines index both entries. One notice per video
  // would give 3 here.
  ASSERT_EQ(media->details.size(), 2u);
  // Entries hold the full path, in the order in which the videos first name each file.
  EXPECT_STREQ(media->details[0].Text(), gone[0].c_str());
  EXPECT_STREQ(media->details[1].Text(), gone[1].c_str());
  KFbxNoticeLog::Destroy(mManager);
}

INSTANTIATE_TEST_SUITE_P(Writers, KitFbxWriterNoticesTest,
                         ::testing::Values(NoticeForm{"Fbx7200", false}, NoticeForm{"Fbx6100", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
