// The Save command of a textured project whose texture folder cannot be
// used: the user is told why in the save's box, nothing is reported saved
// and the files on disk stay as they were.
#include "KernelFixture.h"
#include "database/tests/RecordingSceneContent.h"

#include "database/elements/CdnDatabaseNotifiers.h"
#include "framework/CdnMessageServer.h"
#include "imaging/model/CdnImageT.h"
#include "kernel/main/CdnKernelNotifiers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace zp;
using database_test::RecordingSceneContent;
using database_test::TestMaterial;
using database_test::TestTexture;

namespace {

// Reads in binary so the bytes compare exactly. A file that cannot be opened yields an empty
// string, which then fails the comparison with the expected text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Another user's real folder, or another user's link to a folder of ours, at
// the project's texture folder name in a folder a group shares.
TEST(MainKernelSave, ATextureFolderThatCannotBeUsedFailsTheSaveWithTheReason) {
  // Changing an owner to an arbitrary user id is refused to ordinary users, so the test is skipped
  // for them rather than failed.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder or a link to another user needs root";
  const struct {
    const char* name;
    bool link;
    // The end of the expected message, appended to the path of the texture folder.
    const char* reason;
  } cases[] = {
      {"another user's folder", false, ": a folder of another user; not written in"},
      {"another user's link", true, ": a link of another user in a shared folder; not written through"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // The save derives the texture folder from the project's name, so house.3dp leads to house_TX
    // beside it; that name is occupied beforehand.
    const std::string shared = folder.FsPath("shared"), theirs = shared + "/house_TX", mine = folder.FsPath("mine");
    ASSERT_EQ(::mkdir(shared.c_str(), 0775), 0);
    // mkdir's mode is cut down by the umask, so chmod is needed to make sure the group can write
    // here.
    ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
    ASSERT_EQ(::mkdir(mine.c_str(), 0755), 0);
    if (c.link) {
      ASSERT_EQ(::symlink(mine.c_str(), theirs.c_str()), 0);
      // lchown changes the link itself; chown would follow it and give away the folder it points
      // to.
      ASSERT_EQ(::lchown(theirs.c_str(), 12345, 12345), 0);
    } else {
      ASSERT_EQ(::mkdir(theirs.c_str(), 0777), 0);
      // Open to everybody, so that the refusal comes from who owns the folder and not from its
      // permission bits.
      ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
      ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // save runs.
    std::ofstream(shared + "/house.3dp") << "the earlier project";

    // The scene and the texture are declared before the kernel, so they are destroyed after it and
    // outlive its use of them.
    RecordingSceneContent scene;
    TestTexture brick;
    auto image = std::make_unique<CdnImageColor>(4, 4, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        image->At(x, y) = {static_cast<std::uint8_t>(40 * x), 90, static_cast<std::uint8_t>(50 * y)};
    brick.image = std::move(image);
    TestApplicationKernel kernel;
    kernel.Db().SetSceneContent(&scene);
    auto* material = new TestMaterial(CdnSceneContent_Itf::MaterialTexturableColor, u"Brick");
    // The material needs a texture with a real image, or the save would have no texture images to
    // write and would not need the folder.
    material->colour.hasTexture = true;
    material->colour.texture = brick.Handle();
    kernel.Db().AddMaterial(material, false);
    kernel.Main().SetDocumentName(CdnString::FromUtf8(shared + "/house.3dp"));
    kernel.Db().NotifyChanged(true);

    // Created after the setup, so it records only what the Save command sends out.
    NotificationRecorder recorder({kDocType, kMessagePromptNotifierType});
    kernel.Server().ExecuteById(CdnKernel::kSaveCommand);
    // An ASSERT, because the next check indexes the first prompt and must not run on an empty
    // list.
    ASSERT_EQ(recorder.prompts.size(), 1u);
    EXPECT_EQ(
        recorder.prompts[0].ToUtf8(),
        "house.3dp: The project could not be saved.\nthe texture images could not be saved: " + theirs + c.reason);
    EXPECT_TRUE(kernel.Db().IsModified());
    EXPECT_EQ(recorder.Count(kDocType, 2), 0) << "no save announced";
    EXPECT_EQ(ReadAll(shared + "/house.3dp"), "the earlier project");
    // In the link case this is the folder the link points to, so a file here would mean the save
    // had written through it.
    EXPECT_TRUE(std::filesystem::is_empty(mine));
    // For a link the path resolves to the folder just checked, so only the real folder is looked
    // into.
    EXPECT_TRUE(c.link || std::filesystem::is_empty(theirs));
  }
}

}  // namespace
