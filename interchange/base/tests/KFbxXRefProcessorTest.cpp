#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/logs/KFbxLogMsg.h"

#include "KitShadingStandIns.h"
#include "KitTempTree.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <functional>

#include <string>
#include <vector>

namespace {

struct KitMessageLog : KFbxMessageReceiver {
  std::vector<std::string> texts;
  void Handle(KFbxMessage* message) override {
    char text[1024];
    static_cast<KFbxLogMsg*>(message)->GetText(text, sizeof text);
    texts.push_back(message->GetClassPath().Text() + std::string(" ") + text);
  }
};

struct KitMissingLog : KFbxMissingUrlHandler {
  std::vector<std::string> urls;
  void MissingUrl(const KString& url, const KFbxProperty& property) override {
    urls.push_back(std::string(url.Text()) + "@" + property.GetName().Text());
  }
};

void SetTimes(const std::string& path, time_t time) {
  utimbuf times{time, time};
  utime(path.c_str(), &times);
}

class KFbxXRefCopyTest : public KitShadingFixture {
protected:
  void SetUp() override {
    KitShadingFixture::SetUp();
    KitXRefFolder() = tree.Path("src");
    copy = KFbxProcessorXRefCopy::Create(manager, "copy");
    ASSERT_NE(copy, nullptr);
    const KString out(tree.Path("out").c_str());
    copy->OutputDirectory.SetValue(&out, eKFbxString);
    texture = Make(eKFbxClass_KFbxFileTexture, "tex");
    manager->GetMessageRelay()->AddReceiver(&messages);
  }
  void TearDown() override {
    manager->GetMessageRelay()->RemoveReceiver(&messages);
    KitShadingFixture::TearDown();
  }
  bool Run(const std::string& references) {
    SetText(texture, "FileName", references);
    return copy->BeginProcess(nullptr) && copy->ProcessObject(texture);
  }
  void SetBool(KFbxProperty& property, bool value) { property.SetValue(&value, eKFbxBool); }

  KitTempTree tree;
  KFbxProcessorXRefCopy* copy = nullptr;
  KFbxObject* texture = nullptr;
  KitMessageLog messages;
};

// The copy cases: where each reference's copy goes and what the property lists.
TEST_F(KFbxXRefCopyTest, ReferencesAreCopiedUnderTheOutputFolder) {
  tree.Write("src/tex/a.png", "relative");
  tree.Write("x/a.png", "absolute x");
  tree.Write("y/a.png", "absolute y");
  tree.Write("x.png", "outside");
  const std::string x = tree.Path("x/a.png");
  const std::string y = tree.Path("y/a.png");
  struct CopyCase {
    std::string references;
    std::string listed;
    std::vector<std::pair<std::string, std::string>> files;  // under out/, content
  } cases[] = {
      {"tex/a.png", "tex/a.png", {{"tex/a.png", "relative"}}},
      {x, "a.png", {{"a.png", "absolute x"}}},
      // The same file name from two folders: the later copy wins.
      {x + "|" + y, "a.png|a.png", {{"a.png", "absolute y"}}},
      // A relative reference cannot climb out of the output folder.
      {"../x.png", "x.png", {{"x.png", "outside"}}},
      // Unresolved references stay as they are.
      {"missing.png|tex/a.png", "missing.png|tex/a.png", {{"tex/a.png", "relative"}}},
  };
  for (const CopyCase& c : cases) {
    std::filesystem::remove_all(tree.Path("out"));
    ASSERT_TRUE(Run(c.references)) << c.references;
    EXPECT_EQ(Text(texture, "FileName"), c.listed) << c.references;
    for (const auto& [file, content] : c.files)
      EXPECT_EQ(tree.Read("out/" + file), content) << c.references << " -> " << file;
  }
}

TEST_F(KFbxXRefCopyTest, ForceCopyTrackingFailuresAndMissingFiles) {
  const std::string source = tree.Write("src/a.png", "new");
  tree.Write("out/a.png", "old");
  SetTimes(source, 1000000);
  SetTimes(tree.Path("out/a.png"), 1000000);
  // ForceCopy off: same time and size, so no copy.
  SetBool(copy->ForceCopy, false);
  ASSERT_TRUE(Run("a.png"));
  EXPECT_EQ(tree.Read("out/a.png"), "old");
  // ForceCopy on: the file at the name was not written by the processor, so
  // it stays and the copy is reported; the processor's own copy is replaced.
  SetBool(copy->ForceCopy, true);
  SetText(texture, "FileName", "a.png");
  ASSERT_TRUE(copy->ProcessObject(texture));
  EXPECT_EQ(tree.Read("out/a.png"), "old");
  ASSERT_EQ(messages.texts.size(), 1u);
  messages.texts.clear();
  std::filesystem::remove(tree.Path("out/a.png"));
  ASSERT_TRUE(copy->ProcessObject(texture));
  tree.Write("src/a.png", "new");
  SetTimes(source, 1000000);
  ASSERT_TRUE(copy->ProcessObject(texture));
  EXPECT_EQ(tree.Read("out/a.png"), "new");
  EXPECT_TRUE(messages.texts.empty());
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("out/a.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000) << "CopyFileTimes";

  // A source that resolves to the destination itself is not copied.
  const KString folder(tree.Path("src").c_str());
  copy->OutputDirectory.SetValue(&folder, eKFbxString);
  ASSERT_TRUE(Run("a.png"));
  EXPECT_EQ(tree.Read("src/a.png"), "new");

  // Tracking keeps the first recorded value.
  const KString out(tree.Path("out").c_str());
  copy->OutputDirectory.SetValue(&out, eKFbxString);
  SetBool(copy->TrackUpdatedProperties, true);
  ASSERT_TRUE(Run(source));
  EXPECT_EQ(Text(texture, "FileName"), "a.png");
  SetText(texture, "FileName", source);
  ASSERT_TRUE(copy->ProcessObject(texture));
  copy->RevertPathModifications();
  EXPECT_EQ(Text(texture, "FileName"), source);
  EXPECT_EQ(copy->GetTrackedObjectCount(), 1);

  // An empty source is a failed copy: one message, the entry still renamed.
  tree.Write("src/empty.png", "");
  ASSERT_TRUE(Run("empty.png"));
  EXPECT_EQ(Text(texture, "FileName"), "empty.png");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "KFbxLogMsg:Error tex.FileName: Unable to copy copy \"" + tree.Path("src/empty.png") +
                                   "\" to \"" + tree.Path("out/empty.png") + "\".");

  KitMissingLog missing;
  copy->MissingUrlHandler = &missing;
  ASSERT_TRUE(Run("nothere.png|a.png"));
  EXPECT_EQ(missing.urls, (std::vector<std::string>{"nothere.png@FileName"}));
  copy->MissingUrlHandler = nullptr;

  // An empty output folder is refused.
  const KString none;
  copy->OutputDirectory.SetValue(&none, eKFbxString);
  EXPECT_FALSE(copy->Process(texture));
}

// What a copy may not write over or through: a link at the name (the user's
// own too), another user's link on the way to the name, a file of the user's
// with other bytes. Each is refused with the message, leaves the reference as
// it was and leaves nothing in the output folder; a file holding the
// source's bytes already is taken as the copy.
TEST_F(KFbxXRefCopyTest, CopiesGoNowhereTheProcessorDidNotMake) {
  const std::string source = tree.Write("src/tex/a.png", "picture");
  const std::string victim = tree.Write("victim/a.png", "victim's");
  const uid_t other = geteuid() == 0 ? 65534 : geteuid();
  struct GuardCase {
    const char* what;
    std::function<void()> plant;
    std::string reference;
    bool refused;
    std::string left;  // the file at out/<name> afterwards
  } cases[] = {
      {"own link at the name", [&] { std::filesystem::create_symlink(victim, tree.Path("out/tex/a.png")); },
       "tex/a.png", true, "victim's"},
      {"dangling link at the name",
       [&] { std::filesystem::create_symlink(tree.Path("victim/new.png"), tree.Path("out/tex/a.png")); }, "tex/a.png",
       true, ""},
      {"another user's folder link",
       [&] {
         std::filesystem::remove(tree.Path("out/tex"));
         std::filesystem::create_directories(tree.Path("victim/sub"));
         std::filesystem::create_directory_symlink(tree.Path("victim/sub"), tree.Path("out/tex"));
         lchown(tree.Path("out/tex").c_str(), other, other);
       },
       "tex/a.png", other != geteuid(), ""},
      {"the user's file", [&] { tree.Write("out/tex/a.png", "mine"); }, "tex/a.png", true, "mine"},
      {"the user's file, same bytes", [&] { tree.Write("out/tex/a.png", "picture"); }, "tex/a.png", false, "picture"},
      {"an absolute reference onto the user's file", [&] { tree.Write("out/a.png", "mine"); }, source, true, ""},
  };
  for (const GuardCase& c : cases) {
    if (!c.refused && std::string(c.what) == "another user's folder link") continue;  // not root: no other user
    std::filesystem::remove_all(tree.Path("out"));
    std::filesystem::remove_all(tree.Path("victim"));
    tree.Write("victim/a.png", "victim's");
    std::filesystem::create_directories(tree.Path("out/tex"));
    c.plant();
    messages.texts.clear();
    ASSERT_TRUE(Run(c.reference)) << c.what;
    EXPECT_EQ(tree.Read("victim/a.png"), "victim's") << c.what;
    EXPECT_FALSE(tree.Exists("victim/new.png")) << c.what;
    EXPECT_FALSE(tree.Exists("victim/sub/a.png")) << c.what;
    EXPECT_EQ(messages.texts.size(), c.refused ? 1u : 0u) << c.what;
    const bool absolute = c.reference == source;
    EXPECT_EQ(Text(texture, "FileName"), c.refused ? c.reference : absolute ? "a.png" : "tex/a.png") << c.what;
    if (absolute) EXPECT_EQ(tree.Read("out/a.png"), "mine") << c.what;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path("out")))
      if (!entry.is_directory() && entry.path().filename().string()[0] == '.') names.push_back(entry.path());
    EXPECT_TRUE(names.empty()) << c.what << ": " << (names.empty() ? "" : names[0]);
    if (!absolute && !c.left.empty()) EXPECT_EQ(tree.Read("out/tex/a.png"), c.left) << c.what;
  }
  // A copy that fails (an empty source) leaves no file behind.
  std::filesystem::remove_all(tree.Path("out"));
  tree.Write("src/empty.png", "");
  ASSERT_TRUE(Run("empty.png"));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("out/empty.png")));
  EXPECT_TRUE(std::filesystem::is_empty(tree.Path("out")));
}

// The user-library rule: absolute references only with
// "CopyAbsoluteUrlAssets", everything with "CopyAllAssets".
TEST_F(KFbxXRefCopyTest, UserLibraryDecidesPerAsset) {
  tree.Write("src/tex/a.png", "relative");
  const std::string absolute = tree.Write("x/a.png", "absolute");
  KFbxProcessorXRefCopyUserLibrary* user = KFbxProcessorXRefCopyUserLibrary::Create(manager, "user");
  ASSERT_NE(user, nullptr);
  EXPECT_FALSE(user->CopyAllAssets.GetBool());
  EXPECT_TRUE(user->CopyExternalAssets.GetBool());
  EXPECT_FALSE(user->CopyAbsoluteUrlAssets.GetBool());
  KFbxProperty file = texture->FindPropertyByName("FileName");
  struct RuleCase {
    bool all, external, absoluteUrls;
    std::string reference;
    bool copies;
  } cases[] = {
      {false, true, false, absolute, false},      {false, true, true, absolute, true},
      {true, false, false, absolute, true},       {false, true, false, "tex/a.png", true},
      {false, false, false, "tex/a.png", true},   {false, false, false, "tex/none.png", false},
      {true, false, false, "tex/none.png", true}, {true, true, true, "", false},
  };
  for (const RuleCase& c : cases) {
    SetBool(user->CopyAllAssets, c.all);
    SetBool(user->CopyExternalAssets, c.external);
    SetBool(user->CopyAbsoluteUrlAssets, c.absoluteUrls);
    SetText(texture, "FileName", c.reference);
    EXPECT_EQ(user->ShouldCopy(texture, file), c.copies) << c.reference << " " << c.all << c.external << c.absoluteUrls;
  }
  // A texture of a system library is not copied.
  KFbxLibrary* system = KFbxLibrary::Create(manager, "system");
  system->SetSystemLibrary(true);
  system->AddShadingObject(texture);
  SetBool(user->CopyAllAssets, false);
  SetBool(user->CopyExternalAssets, true);
  SetText(texture, "FileName", "tex/a.png");
  EXPECT_FALSE(user->ShouldCopy(texture, file));
  EXPECT_FALSE(user->ShouldCopy(texture, texture->RootProperty())) << "not an XRefUrl";
}

class KFbxShaderDependencyTest : public KitShadingFixture {
protected:
  void SetUp() override {
    KitShadingFixture::SetUp();
    shader = KFbxProcessorShaderDependency::Create(manager, "shader");
    ASSERT_NE(shader, nullptr);
    table = Make(eKFbxClass_KFbxBindingTable, "table");
  }
  KitTempTree tree;
  KitScopedEnv tmp{"TMPDIR", tree.root};
  KFbxProcessorShaderDependency* shader = nullptr;
  KFbxObject* table = nullptr;
};

TEST_F(KFbxShaderDependencyTest, CopiesIncludesOnceAndRewritesThem) {
  const std::string fx = tree.Write("a/fx.h", "#include \"lib/common.h\"\n#include <fx.h>\nbody a\n");
  tree.Write("a/lib/common.h", "#include \"../fx.h\"\ncommon\n");
  const std::string other = tree.Write("b/fx.h", "body b\n");
  SetText(table, "DescAbsoluteURL", fx + "|" + other);
  ASSERT_TRUE(shader->ProcessObject(table));
  const std::string root = shader->RootProcessPath.GetString().Text();
  ASSERT_EQ(root.rfind(tree.root + "/fbx.shader.temp.", 0), 0u) << root;
  EXPECT_EQ(Text(table, "DescAbsoluteURL"), root + "fx.h|" + root + "fx1.h|" + root + "common.h");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(root + "fx.h"), "#include \"common.h\"\n#include \"fx.h\"\nbody a\n");
  EXPECT_EQ(read(root + "common.h"), "#include \"fx.h\"\ncommon\n");
  EXPECT_EQ(read(root + "fx1.h"), "body b\n");
  struct stat info {};
  ASSERT_EQ(stat(root.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // An include that does not resolve is left as written.
  const std::string loose = tree.Write("c/loose.fx", "#include \"nowhere.h\"\n");
  SetText(table, "DescAbsoluteURL", loose);
  EXPECT_TRUE(shader->ProcessObject(table));
  EXPECT_EQ(read(root + "loose.fx"), "#include \"nowhere.h\"\n");
  // A nested include that cannot be copied (empty) fails the whole object
  // without touching the property.
  tree.Write("c/empty.h", "");
  const std::string broken = tree.Write("c/broken.fx", "#include \"empty.h\"\n");
  SetText(table, "DescAbsoluteURL", broken);
  EXPECT_FALSE(shader->ProcessObject(table));
  EXPECT_EQ(Text(table, "DescAbsoluteURL"), broken);
  // Longer than 5,242,880 bytes: collecting fails.
  const std::string big = tree.Write("c/big.fx", std::string(5242881, ' '));
  std::vector<KFbxProcessorShaderDependency::Include> includes;
  EXPECT_FALSE(shader->CollectIncludes(big.c_str(), includes));
  EXPECT_FALSE(shader->RewriteIncludes(big.c_str(), tree.Path("c/copy.fx").c_str(), includes));
  EXPECT_TRUE(shader->ProcessObject(nullptr)) << "not a binding table";

  shader->Cleanup();
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_TRUE(shader->RootProcessPath.GetString().IsEmpty());
}

// A link left at a copy's name in a working folder set from outside is not
// written through: the copy fails and the link's target is not made.
TEST_F(KFbxShaderDependencyTest, CopiesAreNewFilesNeverLinks) {
  const std::string fx = tree.Write("a/fx.h", "body\n");
  std::filesystem::create_directories(tree.Path("work"));
  std::filesystem::create_symlink(tree.Path("victim.h"), tree.Path("work/fx.h"));
  const KString path(tree.Path("work/").c_str());
  shader->RootProcessPath.SetValue(&path, eKFbxString);
  SetText(table, "DescAbsoluteURL", fx);
  EXPECT_FALSE(shader->ProcessObject(table));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("victim.h")));
  EXPECT_EQ(Text(table, "DescAbsoluteURL"), fx);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tree.Path("work")))
    ++entries;
  EXPECT_EQ(entries, 1) << "only the link";
}

TEST_F(KFbxShaderDependencyTest, CleanupLeavesAFolderSetFromOutside) {
  const std::string outside = tree.Path("mine/");
  tree.Write("mine/keep.txt", "keep");
  const KString path(outside.c_str());
  shader->RootProcessPath.SetValue(&path, eKFbxString);
  shader->Cleanup();
  EXPECT_TRUE(tree.Exists("mine/keep.txt"));
  shader->RootProcessPath.SetValue(&path, eKFbxString);
  shader->Delete();  // CleanupOnDestroy
  shader = nullptr;
  EXPECT_TRUE(tree.Exists("mine/keep.txt"));
  EXPECT_EQ(KFbxProcessorShaderDependency::HashPath(""), 0u);
  EXPECT_NE(KFbxProcessorShaderDependency::HashPath("a"), KFbxProcessorShaderDependency::HashPath("b"));
}

}  // namespace
