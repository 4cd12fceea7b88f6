// The texture sub-kernel and its actions over the real scene: a texture for
// a mapping group written into the working folder, unused materials found
// and deleted, reload and change steps undone and redone, and texture files
// deleted only inside the working folder.
#include "AppKernelHarness.h"

#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "kernel/texture/CtxTextureActions.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgPrimitives.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace zp;

namespace {

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike to
// the caller.
QByteArray Bytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Null if the material is null, is of another type, or has no file texture; dynamic_cast passes a
// null pointer through, so callers need a single check.
CsgFileTexture* TextureOf(CdnMaterial* material) {
  auto* textured = dynamic_cast<CsgTexturableColorMaterial*>(material);
  return textured ? dynamic_cast<CsgFileTexture*>(textured->GetTexturableColor().GetTexture()) : nullptr;
}

// Each test starts with its own application and a cube whose faces share one mapping group,
// "Roof", which has no material yet. Texture file names in the tests derive from that group name.
class TextureKernel : public ::testing::Test {
protected:
  void SetUp() override {
    roof = app.Add(new CsgCube(2.0f, 1, 1, 1));
    app.K().SceneGraph().CreateMappingGroup(roof, nullptr, roof->GetFaces(), 1.0f, 1.0f);
    group = app.GroupOf(roof);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use group without
    // checking it again.
    ASSERT_NE(group, nullptr);
    app.K().SceneGraph().RenameMappingGroup(group, CdnString(u"Roof"));
  }
  // A textured material for the group, as the outside-edit reload makes it.
  std::int32_t CreateTexture(std::uint8_t red, bool dropUnused = true) {
    // The action group folds the new texture and the cleanup into a single undo step. Tests count
    // on this when they compare Steps() or undo one step per call.
    app.K().Main().BeginActionGroup(CdnString(u"Reload Texture from PSD"));
    const std::int32_t id =
        app.K().Texture().CreateTextureForMappingGroup(group->GetId(), MakeRgbaImage(4, 2, red, 0, 0));
    // Giving the group its new material leaves the former one without a user, and this call then
    // removes it. Pass dropUnused as false when earlier materials have to survive.
    if (dropUnused) app.K().Texture().DeleteUnusedMaterials();
    app.K().Main().EndActionGroup();
    return id;
  }
  // Null when the id is no longer in the database, so a deleted material can be told from a live
  // one.
  CsgMaterial* Material(std::int32_t id) { return dynamic_cast<CsgMaterial*>(app.Db().GetMaterial(id)); }

  AppKernelHarness app;
  CsgCube* roof = nullptr;
  CsgMappingGroup* group = nullptr;
};

TEST_F(TextureKernel, GroupTextureIsWrittenAndTheFormerMaterialGoes) {
  // No group has this id, and the answer is -1 in place of a material id.
  EXPECT_EQ(app.K().Texture().CreateTextureForMappingGroup(12345, MakeRgbaImage(1, 1, 0, 0, 0)), -1);
  // Taken ahead of both reloads, so that undoing their two steps has to lead back to exactly this
  // state.
  const std::string before = app.Dump();
  const int steps = app.Steps();

  const std::int32_t first = CreateTexture(10);
  ASSERT_NE(first, -1);
  EXPECT_EQ(Material(first)->GetName().ToUtf8(), "Roof_TX");
  EXPECT_TRUE(Exists(app.work.FsPath("Roof_TX.png")));
  EXPECT_EQ(group->GetMaterialId(), first);
  EXPECT_EQ(app.Steps(), steps + 1);

  // A second reload makes a new material; the first one is no longer used.
  const std::int32_t second = CreateTexture(20);
  EXPECT_EQ(group->GetMaterialId(), second);
  // The cleanup inside the second reload has already removed the first material, which is why the
  // search below finds nothing.
  EXPECT_EQ(app.Db().GetMaterial(first), nullptr);
  ASSERT_NE(Material(second), nullptr);
  CdnCollection<CsgMaterial*> unused;
  app.K().Texture().FindUnusedMaterials(unused);
  EXPECT_EQ(unused.Count(), 0);
  // With nothing to delete the call answers false and records no step: the count below is still
  // the two reloads.
  EXPECT_FALSE(app.K().Texture().DeleteUnusedMaterials());
  EXPECT_EQ(app.Steps(), steps + 2);

  app.K().Main().UndoSteps(2);
  EXPECT_EQ(app.Dump(), before);
}

TEST_F(TextureKernel, DeletingAMaterialClearsEveryGroupUsingIt) {
  const std::int32_t id = CreateTexture(10);
  // A second group on one face uses the same material, so the deletion has two groups to clear.
  app.K().SceneGraph().CreateMappingGroup(roof, Material(id), {roof->GetFaces()[0]}, 1.0f, 1.0f);
  CsgMaterialMgr groups(&app.Db());
  ASSERT_EQ(groups.GetMappingGroupsOfMaterial(id).Count(), 2);
  const std::string before = app.Dump();
  CdnCollection<CsgMaterial*> list;
  // The list is explicit, so the material goes although two groups still use it;
  // DeleteUnusedMaterials would have passed it over.
  list.Append(Material(id));
  app.K().Texture().DeleteMaterials(list);
  EXPECT_EQ(app.Db().GetMaterial(id), nullptr);
  const CdnCollection<CsgMappingGroup*> all = groups.GetMappingGroups();
  for (CsgMappingGroup* g : all.Values()) {
    // -1 is the "no material" id. The mode has to fall back to 0 along with it, in both groups.
    EXPECT_EQ(g->GetMaterialId(), -1);
    EXPECT_EQ(g->GetMode(), 0);
  }
  // Files stay on disk; the step undoes as one.
  EXPECT_TRUE(Exists(app.work.FsPath("Roof_TX.png")));
  EXPECT_EQ(app.LastStep(), "Delete Materials");
  app.K().Main().UndoSteps(1);
  EXPECT_EQ(app.Dump(), before);
}

TEST_F(TextureKernel, ReloadReadsTheFileAndUndoRestoresWithoutWriting) {
  CsgMaterial* material = Material(CreateTexture(10));
  CsgFileTexture* texture = TextureOf(material);
  ASSERT_NE(texture, nullptr);
  // The file is edited outside the program.
  CdnPNGSaver saver;
  // The saver gets a bare pointer and the test keeps ownership of the image.
  std::unique_ptr<CdnImage> edited(MakeRgbaImage(4, 2, 99, 0, 0));
  ASSERT_TRUE(saver.Save(edited.get(), texture->GetFileName()));
  // Taken after the outside edit, so the later comparison shows whether reload, undo or redo wrote
  // to the file.
  const QByteArray onDisk = Bytes(texture->GetFileName().ToUtf8());

  // Set up after the texture exists, so the three notifications counted below are those of the
  // reload, its undo and its redo.
  NotificationRecorder changes({CtxTextureChangedNotifier::kType});
  const int steps = app.Steps();
  app.K().Texture().ReloadTexture(material);
  EXPECT_EQ(app.Steps(), steps + 1);
  EXPECT_EQ(RedOf(texture->GetImage()), 99);
  app.K().Main().UndoSteps(1);
  // The file still holds red 99 at this point, so the 10 can only come from an image the step kept
  // in memory.
  EXPECT_EQ(RedOf(texture->GetImage()), 10);
  app.K().Main().RedoSteps(1);
  EXPECT_EQ(RedOf(texture->GetImage()), 99);
  // A reload never writes the file.
  EXPECT_EQ(Bytes(texture->GetFileName().ToUtf8()), onDisk);
  EXPECT_EQ(changes.Count(CtxTextureChangedNotifier::kType, CtxTextureChangedNotifier::kSubId), 3);

  // Without a file texture: nothing.
  auto* plain = new CsgTexturableColorMaterial;
  // Adding the material is a step of its own. With the reload above that makes steps + 2, which
  // leaves none for the ReloadTexture call on the plain material.
  app.K().SceneGraph().AddMaterial(plain);
  app.K().Texture().ReloadTexture(plain);
  EXPECT_FALSE(app.K().Texture().SaveTextureImage(plain));
  EXPECT_EQ(app.Steps(), steps + 2);
}

// A texture holding a grey image (as read from a grey file) gets exactly that
// image back when its reload is undone, and the reloaded one on redo, though
// the file meanwhile holds another picture.
TEST_F(TextureKernel, UndoingAReloadGivesBackAGreyImage) {
  CsgMaterial* material = Material(CreateTexture(10));
  CsgFileTexture* texture = TextureOf(material);
  ASSERT_NE(texture, nullptr);
  using Grey = CdnImageT<CdnGrayT<unsigned char>>;
  auto* grey = new Grey(4, 2, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      grey->At(x, y).value = 77;
  // The texture takes over the grey image; the test must not delete it.
  texture->SetImage(grey);
  CdnPNGSaver saver;
  std::unique_ptr<CdnImage> edited(MakeRgbaImage(4, 2, 99, 0, 0));
  ASSERT_TRUE(saver.Save(edited.get(), texture->GetFileName()));
  app.K().Texture().ReloadTexture(material);
  EXPECT_EQ(RedOf(texture->GetImage()), 99);
  // The file now holds red 55, which neither undo nor redo may show. A redo that read the file
  // again would give 55, not the 99 seen when the reload first ran.
  std::unique_ptr<CdnImage> other(MakeRgbaImage(4, 2, 55, 0, 0));
  ASSERT_TRUE(saver.Save(other.get(), texture->GetFileName()));
  // The second round shows that the step still has both images after they have been swapped once
  // in each direction.
  for (int round = 0; round < 2; ++round) {
    app.K().Main().UndoSteps(1);
    // The cast checks the pixel type as well as the content: an image brought back as RGBA would
    // give null here.
    auto* back = dynamic_cast<Grey*>(texture->GetImage());
    ASSERT_NE(back, nullptr) << "round " << round;
    EXPECT_EQ(back->At(3, 1).value, 77);
    app.K().Main().RedoSteps(1);
    EXPECT_EQ(RedOf(texture->GetImage()), 99) << "round " << round;
  }
}

// Unlike a reload, which leaves the file alone, this action writes its image to the file when
// done, undone and redone.
TEST_F(TextureKernel, ChangeUsesItsImageAndWritesOnEveryStep) {
  CsgMaterial* material = Material(CreateTexture(10));
  CsgFileTexture* texture = TextureOf(material);
  const std::string file = texture->GetFileName().ToUtf8();
  NotificationRecorder changes({CtxTextureChangedNotifier::kType});
  app.K().Texture().DoAction(new CtxChangeTextureImageAction(material, MakeRgbaImage(4, 2, 50, 0, 0)));
  EXPECT_EQ(RedOf(texture->GetImage()), 50);
  texture->SetImage(nullptr);  // read back what was written
  EXPECT_EQ(RedOf(texture->GetImage()), 50);
  app.K().Main().UndoSteps(1);
  // Dropping the held image forces the next GetImage to load from the file, so the 10 shows that
  // undo wrote the old picture back to disk and did not just swap it in memory.
  texture->SetImage(nullptr);
  EXPECT_EQ(RedOf(texture->GetImage()), 10);
  app.K().Main().RedoSteps(1);
  texture->SetImage(nullptr);
  EXPECT_EQ(RedOf(texture->GetImage()), 50);
  // Do, undo and redo publish one change each; the direct SetImage(nullptr) calls publish none.
  EXPECT_EQ(changes.Count(CtxTextureChangedNotifier::kType), 3);

  // No replacement: nothing changes, nothing is published, still recorded.
  const int steps = app.Steps();
  app.K().Texture().DoAction(new CtxChangeTextureImageAction(material, nullptr));
  EXPECT_EQ(app.Steps(), steps + 1);
  EXPECT_EQ(changes.Count(CtxTextureChangedNotifier::kType), 3);
}

TEST_F(TextureKernel, FilesAreDeletedOnlyInsideTheWorkingFolder) {
  // Both kinds of slash in a material name turn into underscores in the file name. "../Outside"
  // thus becomes ".._Outside.png", a file inside the working folder and not one in its parent.
  const struct {
    const char16_t* name;
    const char* file;
  } cases[] = {{u"Plain", "Plain.png"}, {u"../Outside", ".._Outside.png"}, {u"a/b\\c", "a_b_c.png"}};
  // This file sits where "../Outside" would lead if the name were used as a path, so it must
  // outlive the deletion.
  const std::string outside = app.work.FsPath() + "/../Outside.png";
  std::ofstream(outside) << "keep";
  for (const auto& c : cases) {
    // The cleanup is off because each pass moves the group to a new material, and the earlier ones
    // would otherwise leave the scene before DeleteAllTextureFiles runs.
    const std::int32_t id = CreateTexture(10, false);
    CsgMaterial* material = Material(id);
    app.K().Main().RenameElement(id, CdnString(c.name));
    EXPECT_TRUE(app.K().Texture().SaveTextureImage(material)) << c.file;
    EXPECT_TRUE(Exists(app.work.FsPath(c.file))) << c.file;
  }
  // A file of the user's in the working folder that only bears a
  // material's name was not written by the program: it stays.
  const std::int32_t users = CreateTexture(10, false);
  // Renaming is not followed by SaveTextureImage here, in contrast to the loop above, so the
  // Holiday.png written next comes from the test alone.
  app.K().Main().RenameElement(users, CdnString(u"Holiday"));
  std::ofstream(app.work.FsPath("Holiday.png")) << "the user's";
  app.K().Texture().DeleteAllTextureFiles();
  for (const auto& c : cases)
    EXPECT_FALSE(Exists(app.work.FsPath(c.file))) << c.file;
  EXPECT_TRUE(Exists(outside));
  // The file lies outside the working folder, so the test removes it by itself.
  std::remove(outside.c_str());
  std::ifstream kept(app.work.FsPath("Holiday.png"));
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "the user's");
}

TEST(TextureWorkingFolder, TrailingSeparatorIsNotDoubled) {
  // Whether or not the preference ends in a slash, exactly one must stand between folder and file
  // name.
  for (const char* suffix : {"", "/"}) {
    AppKernelHarness app;
    app.preferences.GetPreferences().SetWorkingDir(CdnString::FromUtf8(app.work.FsPath() + suffix));
    auto* material = new CsgTexturableColorMaterial;
    material->SetName(CdnString(u"Wall_TX"));
    EXPECT_EQ(app.K().Texture().GetTextureFileName(material).ToUtf8(), app.work.FsPath() + "/Wall_TX.png");
    // The material was never added to a scene, so the test still owns it.
    delete material;
  }
}

}  // namespace
