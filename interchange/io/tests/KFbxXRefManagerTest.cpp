/*
 * Runs the project table's lookups against a small folder tree on disk and checks the path helpers
 * beside it. The fixture builds the tree, registers proj1 and proj2 in a table of its own, and
 * gives a document whose address lies in docs. Lookups search the project folders, and with a
 * document passed also its folder and the .fbm folder beside it. The last test leaves the
 * fixture's table aside and goes through the one the manager owns, by way of the base's free
 * functions.
 */
#include "interchange/io/KFbxXRefManager.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KitIOTestFormats.h"

namespace {

// A folder tree:
//   proj1/ wood.jpg Texture01.jpg tex/ (a folder)
//   proj2/ Texture01.jpg notes
//   docs/  scene.fbx local.png scene.fbm/embedded.png
class KFbxXRefManagerTest : public KitIOTest {
protected:
  void SetUp() override {
    KitIOTest::SetUp();
    // The process id keeps test processes running at the same time out of each other's tree. The
    // removal below clears what an earlier process with the same id may have left.
    root = testing::TempDir() + "kitxref_" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    for (const char* folder : {"/proj1/tex", "/proj2", "/docs/scene.fbm"})
      std::filesystem::create_directories(root + folder);
    // Each stream is a temporary, so the file is written and closed by the end of its statement
    // and exists before a test looks for it.
    for (const char* file : {"/proj1/wood.jpg", "/proj1/Texture01.jpg", "/proj2/Texture01.jpg", "/proj2/notes",
                             "/docs/scene.fbx", "/docs/local.png", "/docs/scene.fbm/embedded.png"})
      std::ofstream(root + file) << "x";
    table.AddProject("first", (root + "/proj1").c_str());
    // Given with a trailing slash, which the table drops: GetProjectPath(1) is later expected to
    // end in /proj2.
    table.AddProject("second", (root + "/proj2/").c_str());
    document = KFbxDocument::Create(manager, "Doc");
    // The info object has to be attached before the address below can be set through it. The
    // source address is left unset, and tests rely on that to get empty source folders.
    document->SetDocumentInfo(KFbxDocumentInfo::Create(manager, ""));
    KString url((root + "/docs/scene.fbx").c_str());
    document->GetDocumentInfo()->DocumentUrl.SetValue(&url, eKFbxString);
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    KitIOTest::TearDown();
  }
  std::string P(const char* relative) const { return root + relative; }

  std::string root;
  // Separate from the manager's own table, so projects added here are not seen by KFbxResolveXRef.
  KFbxXRefManager table;
  KFbxDocument* document = nullptr;
};

TEST_F(KFbxXRefManagerTest, ProjectsKeepTheirPlaceAndCleanedPaths) {
  EXPECT_EQ(table.GetProjectCount(), 2);
  EXPECT_EQ(std::string(table.GetProjectPath(1)), P("/proj2")) << "stored cleaned";
  // Adding a known name replaces the path in place: first keeps index 0 and the count does not
  // grow. The path is cleaned on the way in, so /scenes/./maps/ is stored as /scenes/maps.
  EXPECT_TRUE(table.AddProject("first", "note", "/scenes/./maps/"));
  EXPECT_TRUE(table.AddProject("First", "/other"));
  ASSERT_EQ(table.GetProjectCount(), 3) << "names differing in case are different projects";
  EXPECT_STREQ(table.GetProjectName(0), "first");
  EXPECT_STREQ(table.GetProjectPath(0), "/scenes/maps");
  EXPECT_STREQ(table.FindProjectPath("First"), "/other");
  EXPECT_EQ(table.FindProjectPath("third"), nullptr);
  // One below the first index and one past the last of three; both give null.
  for (int index : {-1, 3}) {
    EXPECT_EQ(table.GetProjectName(index), nullptr);
    EXPECT_EQ(table.GetProjectPath(index), nullptr);
  }
  EXPECT_TRUE(table.RemoveProject("first"));
  EXPECT_FALSE(table.RemoveProject("first"));
  EXPECT_STREQ(table.GetProjectName(0), "second") << "later entries move up";

  // A document project lies at the source side folder.
  EXPECT_FALSE(table.AddDocumentProject(nullptr));
  EXPECT_FALSE(table.AddDocumentProject(document)) << "no source file yet";
  KString source("/in/scene.fbx");
  document->GetDocumentInfo()->SrcDocumentUrl.SetValue(&source, eKFbxString);
  EXPECT_TRUE(table.AddDocumentProject(document));
  // The entry takes the document's name, and its path is the source file with the extension
  // exchanged: /in/scene.fbx gives /in/scene.fbm. That folder does not exist here, so being
  // registered does not depend on it.
  EXPECT_STREQ(table.FindProjectPath("Doc"), "/in/scene.fbm");
  EXPECT_TRUE(table.RemoveAllProjects());
  EXPECT_EQ(table.GetProjectCount(), 0);
}

// The flag picks the side folder, scene.fbm, in place of the folder holding the file. Both results
// end in a slash, so a file name can be appended directly. A null document or an unset address
// gives an empty text.
TEST_F(KFbxXRefManagerTest, DocumentFolders) {
  EXPECT_EQ(std::string(KFbxXRefManager::GetDocumentFolder(document, false).Text()), P("/docs/"));
  EXPECT_EQ(std::string(KFbxXRefManager::GetDocumentFolder(document, true).Text()), P("/docs/scene.fbm/"));
  EXPECT_EQ(KFbxXRefManager::GetSourceDocumentFolder(document, false), "");
  EXPECT_EQ(KFbxXRefManager::GetEmbeddedMediaFolder(document), "");
  EXPECT_EQ(KFbxXRefManager::GetDocumentFolder(nullptr, false), "");
  // The first argument is a folder with or without its trailing slash. From /a/b/ the shared part
  // is /a, so one step up and then c/d.png gives ../c/d.png.
  EXPECT_EQ(KFbxXRefManager::MakeRelativePath("/a/b/", "/a/c/d.png"), "../c/d.png");
  EXPECT_EQ(KFbxXRefManager::MakeRelativePath("/a/b", "/a/b/maps/d.png"), "maps/d.png");
}

// A relative path is tried as given and then by its bare name, so maps/wood.jpg is found as
// proj1/wood.jpg. An absolute path that exists comes back exactly as passed, even with /./ in it;
// a missing one is looked up again by bare name in the case that passes a document, and not in the
// one without.
TEST_F(KFbxXRefManagerTest, ResolvingAndFindingFiles) {
  enum Query { eResolve, eResolveWithDocument, eRelative, eFind, eFindWithDocument };
  struct Case {
    const char* what;
    Query query;
    std::string path;
    // Null accepts whatever extension a file has, an empty text asks for files without one, and
    // otherwise the leading dot is optional and case is ignored: .JPG matches Texture01.jpg.
    const char* extension;
    bool found;
    // A failed lookup writes this too: the bare name for a relative path, the path itself for an
    // absolute one, and an empty text from FindMatchingFile.
    std::string out;
  } cases[] = {
      {"empty path", eResolve, "", nullptr, false, ""},
      {"existing absolute path unchanged", eResolveWithDocument, P("/proj1/./wood.jpg"), nullptr, true,
       P("/proj1/./wood.jpg")},
      {"relative in a table folder", eResolve, "wood.jpg", nullptr, true, P("/proj1/wood.jpg")},
      {"bare-name retry", eRelative, "maps/wood.jpg", nullptr, true, P("/proj1/wood.jpg")},
      {"nowhere", eRelative, "maps/../stone.jpg", nullptr, false, "stone.jpg"},
      {"document folder first", eResolveWithDocument, "local.png", nullptr, true, P("/docs/local.png")},
      {"document side folder", eResolveWithDocument, "embedded.png", nullptr, true, P("/docs/scene.fbm/embedded.png")},
      {"missing absolute path without document", eResolve, "/gone/maps/wood.jpg", nullptr, false,
       "/gone/maps/wood.jpg"},
      {"missing absolute path found again", eResolveWithDocument, "/gone/maps/wood.jpg", nullptr, true,
       P("/proj1/wood.jpg")},
      {"prefix and extension", eFind, "tex", ".JPG", true, P("/proj1/Texture01.jpg")},
      {"any extension", eFind, "wo", nullptr, true, P("/proj1/wood.jpg")},
      {"files without extension", eFind, "no", "", true, P("/proj2/notes")},
      {"folders are never found", eFind, "tex", "", false, ""},
      {"document folders first", eFindWithDocument, "scene", "fbx", true, P("/docs/scene.fbx")},
      {"absolute name in its own folder", eFind, P("/proj2/text"), "jpg", true, P("/proj2/Texture01.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KString out;
    bool found = false;
    switch (c.query) {
      case eResolve: found = table.ResolvePath(c.path.c_str(), nullptr, out); break;
      case eResolveWithDocument: found = table.ResolvePath(c.path.c_str(), document, out); break;
      case eRelative: found = table.ResolveRelativePath(c.path.c_str(), out); break;
      // Matches the start of a file name, ignoring case: tex finds Texture01.jpg but passes over
      // the folder tex. An absolute prefix is searched in its own folder, which is why proj2/text
      // finds the copy in proj2 although proj1 holds one too.
      case eFind: found = table.FindMatchingFile(c.path.c_str(), c.extension, nullptr, out); break;
      case eFindWithDocument: found = table.FindMatchingFile(c.path.c_str(), c.extension, document, out); break;
    }
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(std::string(out.Text()), c.out);
  }
  // Null input returns before the output is written, unlike a lookup that runs and finds nothing.
  KString untouched("before");
  EXPECT_FALSE(table.FindMatchingFile(nullptr, nullptr, nullptr, untouched));
  EXPECT_FALSE(table.ResolveRelativePath(nullptr, untouched));
  EXPECT_EQ(untouched, "before");
}

// Rebasing takes the path relative to the old reference's folder and puts it under the new one's:
// /a/b/tex/x.jpg seen from /a/b/scene.fbx is tex/x.jpg, which gives /out/tex/x.jpg. The long cases
// have parts of 1500 to 3000 characters, so results must not be cut to a fixed length.
TEST_F(KFbxXRefManagerTest, PathUtilitiesHandleLongPaths) {
  struct Rebase {
    std::string path, oldReference, newReference;
    // False with the original path as output means that the new reference lacks a folder, as
    // scene.fbx does, or a file name, as /out/ does.
    bool result;
    std::string out;
  } rebases[] = {
      {"/a/b/tex/x.jpg", "/a/b/scene.fbx", "/out/scene.fbx", true, "/out/tex/x.jpg"},
      {"/a/b/tex/x.jpg", "/a/b/scene.fbx", "scene.fbx", false, "/a/b/tex/x.jpg"},
      {"/a/b/tex/x.jpg", "/a/b/scene.fbx", "/out/", false, "/a/b/tex/x.jpg"},
      {"x.jpg", "scene.fbx", "/out/scene.fbx", true, "/out/x.jpg"},
      {"/a/" + std::string(2000, 'd') + "/x.jpg", "/a/" + std::string(2000, 'd') + "/s.fbx", "/o/s.fbx", true,
       "/o/x.jpg"},
      {"/a/" + std::string(2000, 'd') + "/x.jpg", "/a/s.fbx", "/" + std::string(1500, 'o') + "/s.fbx", true,
       "/" + std::string(1500, 'o') + "/" + std::string(2000, 'd') + "/x.jpg"},
  };
  for (const Rebase& r : rebases) {
    KString out("untouched");
    EXPECT_EQ(KFbxRebasePath(out, r.path.c_str(), r.oldReference.c_str(), r.newReference.c_str()), r.result);
    EXPECT_EQ(std::string(out.Text()), r.out) << r.path.substr(0, 40);
  }
  KString out("untouched");
  // An empty path or a null reference leaves the output as it was, whereas the failing rows above
  // overwrite it with the path.
  EXPECT_FALSE(KFbxRebasePath(out, "", "/a", "/b/c"));
  EXPECT_FALSE(KFbxRebasePath(out, "/a/x", nullptr, "/b/c"));
  EXPECT_EQ(out, "untouched");

  // The dot in the folder x.y does not start an extension, so .fbm is appended here and not put in
  // place of y/scene.
  EXPECT_EQ(KFbxChangeExtension("/x.y/scene", ".fbm"), "/x.y/scene.fbm");
  EXPECT_EQ(KFbxChangeExtension("scene.fbx", ".fbm"), "scene.fbm");
  std::string longFolder = "/" + std::string(3000, 'f');
  EXPECT_EQ(std::string(KFbxChangeExtension((longFolder + "/scene.fbx").c_str(), ".fbm").Text()),
            longFolder + "/scene.fbm");
  // Exists nowhere, so the lookup fails and hands back the bare name: 1500 letters and the
  // extension, 1504 characters.
  std::string longName = std::string(1500, 'n') + "/" + std::string(1500, 'm') + ".jpg";
  EXPECT_FALSE(table.ResolvePath(longName.c_str(), nullptr, out));
  EXPECT_EQ(std::string(out.Text()), std::string(1500, 'm') + ".jpg") << "the bare name, in full";
}

TEST_F(KFbxXRefManagerTest, TemporaryNamesFollowTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied before setenv runs, since that may change or invalidate the text getenv returned.
  // Afterwards the old pointer serves just to tell whether the variable was set.
  std::string before = saved ? saved : "";
  setenv("TMPDIR", P("/proj2").c_str(), 1);
  KString name = KFbxTempFileName(nullptr, "kfbxreader");
  // Searching backwards from position 0 can match at the very start only, so this tests for a
  // prefix.
  EXPECT_EQ(std::string(name.Text()).rfind(P("/proj2/kfbxreader"), 0), 0u) << name.Text();
  EXPECT_TRUE(KFbxFileExists(name.Text())) << "made, so the name stays unique";
  // The first file still exists at this point, so the same folder and prefix must lead to a
  // different name.
  KString second = KFbxTempFileName(nullptr, "kfbxreader");
  EXPECT_NE(name, second);
  // A folder passed in wins over TMPDIR, which still points to proj2 here.
  KString inFolder = KFbxTempFileName(P("/proj1").c_str(), "k");
  EXPECT_EQ(std::string(inFolder.Text()).rfind(P("/proj1/k"), 0), 0u);
  setenv("TMPDIR", P("/missing").c_str(), 1);
  EXPECT_FALSE(KFbxTempFileName(nullptr, "k").IsEmpty()) << "the system's folder instead";
  std::remove(KFbxTempFileName(nullptr, "k").Text());
  // The environment is shared by the whole process, so it is put back for later tests. A variable
  // that was unset is removed again and not set to an empty text.
  if (saved)
    setenv("TMPDIR", before.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace

namespace {

// With the IO library linked every manager owns a table, and the base's
// resolution calls reach it.
TEST_F(KFbxXRefManagerTest, TheManagerOwnsATableThatTheBaseResolvesThrough) {
  KFbxXRefManager* own = manager->GetXRefManager();
  ASSERT_NE(own, nullptr);
  // The fixture's projects are in another table, so this one needs its own entry. With proj1 alone
  // registered here, the later search for Tex can't pick the copy in proj2.
  own->AddProject("first", P("/proj1").c_str());
  KString out;
  EXPECT_TRUE(KFbxResolveXRef(manager, "wood.jpg", nullptr, out));
  EXPECT_EQ(std::string(out.Text()), P("/proj1/wood.jpg"));
  EXPECT_TRUE(KFbxResolveXRef(manager, "local.png", document, out));
  EXPECT_EQ(std::string(out.Text()), P("/docs/local.png"));
  EXPECT_FALSE(KFbxResolveXRef(manager, "stone.jpg", nullptr, out));
  EXPECT_TRUE(KFbxFindXRefFile(manager, "Tex", "jpg", nullptr, out));
  EXPECT_EQ(std::string(out.Text()), P("/proj1/Texture01.jpg"));
  // Without a manager there is no table to ask, and the call returns false.
  EXPECT_FALSE(KFbxResolveXRef(nullptr, "wood.jpg", nullptr, out));
  EXPECT_TRUE(KFbxHasXRefHooks());
}

}  // namespace
