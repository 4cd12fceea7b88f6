// The scene-graph kernel itself: its settings and option sets, units, object
// insertion and removal, bit vectors, and the selection and composite edits.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "imaging/model/CdnImageT.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Pins the values a freshly built kernel reports before any setter or project touches it, so a
// changed default shows up here.
TEST(SgKernel, SettingsStartFromTheirInitialValues) {
  SgTestKernel kernel;
  CsgKernel& k = kernel.Sg();
  EXPECT_EQ(k.GetTextureWidth(), 256);
  EXPECT_EQ(k.GetTextureHeight(), 256);
  EXPECT_EQ(k.GetTextureSizeIndex(), 4);
  EXPECT_EQ(k.GetSnapshotWidth(), 1600);
  EXPECT_EQ(k.GetSnapshotHeight(), 1200);
  // Exact comparison works because 1600.0 / 1200.0 and 4.0 / 3.0 round to the same double.
  EXPECT_EQ(k.GetSnapshotAspect(), 4.0 / 3.0);
  EXPECT_EQ(k.GetSnapshotFileName(), CdnString(u"snapshot.jpg"));
  EXPECT_EQ(k.GetTextureName(), CdnString(u"Texture"));
  EXPECT_EQ(k.GetTextureQuality(), 50);
  EXPECT_TRUE(k.GetMaterialOptionA());
  // Left open by the design; given a value here.
  EXPECT_FALSE(k.GetMaterialOptionB());
  EXPECT_EQ(k.GetEstimatedTexelCount(), 0);
  EXPECT_FALSE(k.GetThirdOptionEnabled());
  EXPECT_EQ(k.GetBlendingChoice(), 1);
  EXPECT_EQ(k.GetProjectionAxis(), 1);
  EXPECT_EQ(k.GetProjectionType(), 1);
  EXPECT_EQ(k.GetCurrentWorldSpace(), nullptr);
}

// Follows one square size through the two option sets: a commit copies working to committed, a
// revert copies committed back over working.
TEST(SgKernel, OptionSetCommitAndRevertThroughTheDataServer) {
  SgTestKernel kernel;
  CsgKernel& k = kernel.Sg();
  k.GetWorkingTextureExtractionOptions().SetSquareSize(300);
  kernel.Server().CommitItem(CsgKernel::kCommitSetItem);
  EXPECT_EQ(k.GetCommittedTextureExtractionOptions().GetSquareSize(), 300);
  // 512 reaches only the working set, so the revert has to bring back the committed 300.
  k.GetWorkingTextureExtractionOptions().SetSquareSize(512);
  kernel.Server().BeginItem(CsgKernel::kRevertSetItem);
  EXPECT_EQ(k.GetWorkingTextureExtractionOptions().GetSquareSize(), 300);
  // Other ids change nothing.
  k.GetWorkingTextureExtractionOptions().SetSquareSize(64);
  k.CommitItem(15000003);
  k.BeginItem(15000000);
  // The two sets must still differ: a stray commit would have made both 64, a stray revert both
  // 300.
  EXPECT_EQ(k.GetWorkingTextureExtractionOptions().GetSquareSize(), 64);
  EXPECT_EQ(k.GetCommittedTextureExtractionOptions().GetSquareSize(), 300);
  // An empty project: options back to their defaults, sizes kept.
  k.SetTextureSize(512, 128);
  k.SetCurrentWorldSpace(nullptr);
  // The test resets both sets itself through the returned references; the width of 512 then shows
  // that the texture size is stored apart from the options.
  k.GetCommittedTextureExtractionOptions() = CsgTextureExtractionOptions();
  k.GetWorkingTextureExtractionOptions() = CsgTextureExtractionOptions();
  EXPECT_EQ(k.GetWorkingTextureExtractionOptions().GetSquareSize(), CsgTextureExtractionOptions().GetSquareSize());
  EXPECT_EQ(k.GetTextureWidth(), 512);
}

// An item without a condition of its own must still get an answer, and that answer is enabled.
TEST(SgKernel, OtherItemsAnswerEnabled) {
  SgTestKernel kernel;
  CdnDataControl record;
  record.InitQuery(15000100, -1, -1);
  kernel.Sg().UpdateConditional(record);
  EXPECT_TRUE(record.IsEnabled());
  EXPECT_FALSE(record.IsUnanswered());
}

// One row of the unit table. The two directions use separate inputs, so a wrong factor cannot hide
// in a round trip that cancels it out.
struct UnitCase {
  int unit;
  double metres, display;  // ToDisplayUnits(metres) == display
  double input, back;      // FromDisplayUnits(input) == back
};

class SgKernelUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(SgKernelUnits, FactorsFollowTheDistanceUnitPreference) {
  const UnitCase c = GetParam();
  // Declared before the kernel, which takes its address, so it is destroyed after it. The unit is
  // set before the kernel is built.
  CdnPreferencesKernel preferences;
  preferences.GetPreferences().SetDistMeasurementUnits(c.unit);
  SgTestKernel kernel(&preferences);
  // The tolerance is relative to the expected value: for 1500 it is 1.5e-9.
  EXPECT_NEAR(kernel.Sg().ToDisplayUnits(c.metres), c.display, 1e-12 * std::abs(c.display));
  EXPECT_DOUBLE_EQ(kernel.Sg().FromDisplayUnits(c.input), c.back);
}

// Unit 0 multiplies by 1000, so 1.5 shows as 1500 and an entered 2 comes back as 0.002. Unit 4
// multiplies by 39.3701, so 0.0254 gives 1.00000054 rather than exactly 1. Unit 9 lies outside the
// run 0 to 6 and is expected to convert with factor 1, like unit 2.
INSTANTIATE_TEST_SUITE_P(Table, SgKernelUnits,
                         ::testing::Values(UnitCase{0, 1.5, 1500, 2, 0.002}, UnitCase{1, 1.5, 150, 2, 0.02},
                                           UnitCase{2, 1.5, 1.5, 2, 2}, UnitCase{3, 1500, 1.5, 2, 2000},
                                           // 39.3701, not 1 / 0.0254.
                                           UnitCase{4, 0.0254, 1.00000054, 1, 0.025399986284007407},
                                           UnitCase{5, 1, 3.28084, 1, 0.3047999902464003},
                                           UnitCase{6, 1609.34, 1.0000000000000002, 1, 1609.34},
                                           UnitCase{9, 1.5, 1.5, 2, 2}));

TEST(SgKernel, InsertionPublishesOnceAndRemovalOfNothingPublishesNothing) {
  SgTestKernel kernel;
  NotificationRecorder recorder({CsgNotifier::kType});
  std::vector<std::set<std::int32_t>> added;
  // Keeps the id set of each add notifier, so the test can count both the notifiers and the ids
  // inside them.
  recorder.answer = [&](CdnNotifier* n) {
    if (auto* a = dynamic_cast<CsgAddEntityNotifier*>(n)) added.push_back(a->GetIds());
  };
  auto* group = new CsgGroup;
  MakeGridMesh("A", 1, 1)->SetParent(group);
  MakeGridMesh("B", 1, 1)->SetParent(group);
  const std::int32_t id = kernel.Sg().AddObject(group, false, true);
  // A group with two children arrives as one notifier with three ids: the group, A and B.
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].size(), 3u);
  EXPECT_TRUE(added[0].count(id));
  // Re-inserting under a taken id inserts and publishes nothing.
  recorder.seen.clear();
  // The call still returns the id it was given, so the return value alone does not tell a caller
  // that nothing was inserted.
  EXPECT_EQ(kernel.Sg().InsertObject(group->GetChild(0), false, false, group->GetChild(0)->GetId()),
            group->GetChild(0)->GetId());
  EXPECT_EQ(recorder.Count(CsgNotifier::kType, 0), 0);
  // No entity has this id; the removal returns null and must stay silent although notification is
  // asked for.
  EXPECT_EQ(kernel.Sg().RemoveObject(MakeElementId(KindEntity, 999), true), nullptr);
  EXPECT_TRUE(recorder.seen.empty());
}

// Bit i lives in word i / 32, counted down from the top bit: bit 0 is 0x80000000 of word 0, bit 32
// is the same bit of word 1, and bit 33 is 1 << 30 there.
TEST(SgKernel, BitVectorsCountFromTheMostSignificantBit) {
  CdnBitVector bits(33);
  EXPECT_EQ(bits.Words().size(), 2u);
  bits.Set(0, true);
  bits.Set(33, true);  // beyond the end: ignored
  bits.Set(32, true);
  EXPECT_EQ(bits.Words()[0], 0x80000000u);
  // Had the write to bit 33 not been ignored, this word would read 0xC0000000.
  EXPECT_EQ(bits.Words()[1], 0x80000000u);
  CdnBitVector wide(40);
  wide.Set(33, true);
  EXPECT_EQ(wide.Words()[1], 1u << 30);
  EXPECT_TRUE(wide.Get(33));
  // Reading past the end gives false instead of failing; mapping-group selection relies on this
  // when its vector is shorter than the group list.
  EXPECT_FALSE(wide.Get(45));
  EXPECT_TRUE(CdnBitVector(0).Words().empty());
}

TEST(SgKernel, DirectStoresTellTheNodeRefreshTheItemAndMarkTheDatabase) {
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 1, 1);
  kernel.Sg().AddObject(mesh, false, false);
  // Clears the modified mark, and the next line the refresh list, so that the checks below see
  // only the effects of the two stores.
  kernel.Db().NotifyChanged(false);
  kernel.refreshed.clear();
  kernel.Sg().StoreDoubleProperty(mesh, 15000001, 0.5);
  kernel.Sg().StoreNamedIntProperty(mesh, CdnString(u"Count"), 4);
  EXPECT_EQ(mesh->opacity.GetValue(), 0.5);
  // The ids appear in the order of the stores, and the named property is reported as 15000499 to
  // both the node and the data server.
  EXPECT_EQ(mesh->invalidated, (std::vector<std::int32_t>{15000001, 15000499}));
  EXPECT_EQ(kernel.refreshed, (std::vector<std::int32_t>{15000001, 15000499}));
  EXPECT_TRUE(kernel.Db().IsModified());
  CdnString text;
  kernel.Sg().StoreNamedStringProperty(mesh, CdnString(u"Label"), CdnString(u"x"));
  EXPECT_TRUE(kernel.Sg().GetNamedStringProperty(mesh, CdnString(u"Label"), text));
  EXPECT_EQ(text, CdnString(u"x"));
  // A property of another kind is a caller error: nothing is written.
  kernel.Sg().StoreIntProperty(mesh, 15000001, 3);
  EXPECT_EQ(mesh->opacity.GetValue(), 0.5);
}

// ------------------------------------------------------- composite edits

TEST(SgKernelComposite, ResetMappingGroupSelectionIsUndoneInOneStep) {
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 2, 1);
  kernel.Sg().AddObject(mesh, false, false);
  kernel.Sg().CreateMappingGroup(mesh, nullptr, {mesh->topo.GetFace(0)}, 1, 1);
  kernel.Sg().CreateMappingGroup(mesh, nullptr, {mesh->topo.GetFace(1)}, 1, 1);
  // The default-constructed vector has no bits and stands for no group selected; the other has one
  // bit for each of the two groups.
  CdnBitVector none, both(2);
  both.Set(0, true);
  both.Set(1, true);
  kernel.Sg().NewMappingGroupSelection(none, both);
  EXPECT_EQ(kernel.Scene().GetSelectedMappingGroups().size(), 2u);
  kernel.Sg().ResetMappingGroupSelection();
  EXPECT_TRUE(kernel.Scene().GetSelectedMappingGroups().empty());
  // The groups' flags and the database's selection are separate records, so both are checked.
  EXPECT_FALSE(kernel.Db().HasSelection(KindMappingGroup));
  // Takes back only the reset; the selection made before it is a step of its own and stays.
  kernel.Undo();
  EXPECT_EQ(kernel.Scene().GetSelectedMappingGroups().size(), 2u);
}

// Sets up a selected mesh, material and mapping group, then checks that selecting another mesh
// clears all three and that a single undo restores them.
TEST(SgKernelComposite, SelectOnlyIsOneNamedStep) {
  SgTestKernel kernel;
  auto* a = MakeGridMesh("A", 1, 1);
  auto* b = MakeGridMesh("B", 1, 1);
  kernel.Sg().AddObject(a, true, false);
  kernel.Sg().AddObject(b, false, false);
  auto* material = new CsgTexturableColorMaterial;
  kernel.Sg().AddMaterial(material);
  kernel.Scene().SelectMaterials({material}, false);
  kernel.Sg().CreateMappingGroup(a, nullptr, {a->topo.GetFace(0)}, 1, 1);
  CdnBitVector none, one(1);
  one.Set(0, true);
  kernel.Sg().NewMappingGroupSelection(none, one);
  // Taken after the whole setup, so the comparison at the end covers only what SelectOnly changed.
  const std::string before = DumpScene(kernel.Db(), kernel.Scene());
  const int undo = kernel.UndoCount();

  kernel.Sg().SelectOnly(b);
  // The label belongs to the whole step and differs from the object action's own name, "New
  // objects selection".
  EXPECT_EQ(kernel.UndoLabels().back(), CdnString(u"NewTransformedSelection"));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_FALSE(material->IsSelected());
  EXPECT_TRUE(kernel.Scene().GetSelectedMappingGroups().empty());
  // A single Undo call answers 3 while the undo count drops back to its earlier value, so the
  // parts were grouped in one step.
  EXPECT_EQ(kernel.Undo(), 3);
  EXPECT_EQ(kernel.UndoCount(), undo);
  EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), before);
}

// Mode 8 selects nothing and adds no undo step, mode 16 takes meshes and mode 32 locators.
TEST(SgKernelComposite, SelectAllOfModeTakesMeshesOrLocatorsOnly) {
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 1, 1);
  auto* locator = new SgTestLocator;
  kernel.Sg().AddObject(mesh, false, false);
  kernel.Sg().AddObject(locator, false, false);
  const int undo = kernel.UndoCount();
  kernel.Scene().mode = 8;
  kernel.Sg().SelectAllOfMode();
  EXPECT_EQ(kernel.UndoCount(), undo);
  kernel.Scene().mode = 16;
  kernel.Sg().SelectAllOfMode();
  EXPECT_TRUE(mesh->IsSelected());
  EXPECT_FALSE(locator->IsSelected());
  kernel.Scene().mode = 32;
  kernel.Sg().SelectAllOfMode();
  // The new mode replaces the selection instead of adding to it: the mesh chosen under mode 16 is
  // dropped.
  EXPECT_FALSE(mesh->IsSelected());
  EXPECT_TRUE(locator->IsSelected());
}

// An empty list must not leave an empty step on the undo stack.
TEST(SgKernelComposite, DeleteEntitiesOfNothingSubmitsNothing) {
  SgTestKernel kernel;
  kernel.Sg().DeleteEntities({});
  EXPECT_EQ(kernel.UndoCount(), 0);
}

TEST(SgKernelComposite, DuplicatedExtractedTextureOwnsItsOwnImage) {
  SgTestKernel kernel;
  auto* source = new CsgTexturableColorMaterial;
  source->SetName(CdnString(u"Skin"));
  auto* image = new CdnImageRGBA(2, 2, 1);
  auto* texture = new CsgFileTextureExtracted(image);
  CdnCollection<CdnShot*> shots;
  // A null shot is enough here, since only the number of copied entries is checked.
  shots.Append(nullptr);
  texture->SetShots(shots);
  texture->SetScales(2.0, 3.0);
  kernel.Sg().AddObject(texture, false, false);
  source->SetTexture(texture);
  kernel.Sg().AddMaterial(source);

  kernel.Sg().DuplicateMaterial(source);
  EXPECT_EQ(kernel.UndoLabels().back(), CdnString(u"Duplicate Material"));
  CsgTexturableColorMaterial* copy = nullptr;
  // The copy is found by elimination, as the database holds just the source and its duplicate.
  for (auto it = kernel.Db().GetMaterialIterator(); !it.IsDone(); it.Next())
    if (it.Current() != source) copy = dynamic_cast<CsgTexturableColorMaterial*>(it.Current());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), CdnString(u"Skin_2"));
  auto* copied = dynamic_cast<CsgFileTextureExtracted*>(copy->GetTexturableColor().GetTexture());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, texture);
  EXPECT_EQ(copied->GetShots().Count(), 1);
  EXPECT_EQ(copied->GetSecondScale(), 3.0);
  ASSERT_TRUE(copied->HasImage());
  EXPECT_NE(copied->GetImage(), image);
  EXPECT_EQ(copied->GetImage()->GetPixelKind(), PixelRGBA);
  // Different image pointers could still share pixels, so the copy is written to and the source is
  // read back.
  static_cast<CdnImageRGBA*>(copied->GetImage())->At(0, 0).red = 200;
  EXPECT_NE(image->At(0, 0).red, 200);
  // One undo takes the texture node and the material back.
  EXPECT_EQ(kernel.Undo(), 2);
  EXPECT_EQ(kernel.Db().GetMaterialIterator().Count(), 1);
}

TEST(SgKernelComposite, DuplicateObjectsCopiesMeshesWithTheirGroupsInOneStep) {
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 2, 1);
  kernel.Sg().AddObject(mesh, false, false);
  auto* material = new CsgTexturableColorMaterial;
  material->SetColor(0x0000FF);
  kernel.Sg().AddMaterial(material);
  kernel.Sg().CreateMappingGroup(mesh, material, {mesh->topo.GetFace(1)}, 2.0f, 0.5f);
  const std::string before = DumpScene(kernel.Db(), kernel.Scene());

  // The null entry must be passed over without spoiling the copy of the mesh. The vector is the
  // offset given to the copies, hence z = 4 below.
  kernel.Sg().DuplicateObjects({mesh, nullptr}, CdnVect3<double>(0, 0, 4));
  EXPECT_EQ(kernel.UndoLabels().back(), CdnString(u"Duplicate"));
  SgTestMesh* clone = nullptr;
  for (auto it = kernel.Db().GetEntityIterator(); !it.IsDone(); it.Next())
    if (it.Current() != mesh) clone = dynamic_cast<SgTestMesh*>(it.Current());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetTransform().GetTranslation().z, 4.0);
  EXPECT_TRUE(clone->IsSelected());
  // A face's owner is the id of its mapping group, so it leads from the cloned face to the cloned
  // group.
  const std::int32_t owner = clone->topo.GetFace(1)->GetOwner();
  CsgMappingGroup* group = kernel.Scene().manager.GetMappingGroup(owner);
  ASSERT_NE(group, nullptr);
  EXPECT_NE(owner, mesh->topo.GetFace(1)->GetOwner());
  EXPECT_EQ(group->GetMeshId(), clone->GetId());
  EXPECT_EQ(group->GetMode(), 2);
  EXPECT_EQ(group->GetVScale(), 0.5f);
  EXPECT_EQ(group->GetUVRatio(), 2.0f);
  EXPECT_EQ(group->GetName(), CdnString(u"M_MG_2"));
  // The material is duplicated as well, which is why the database holds two afterwards.
  EXPECT_NE(group->GetMaterialId(), material->GetId());
  EXPECT_EQ(kernel.Db().GetMaterialIterator().Count(), 2);
  // One undo takes it all back.
  kernel.Undo();
  EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), before);
}

struct NeighbourCase {
  int span;
  std::vector<int> valid;     // serials of the shots whose camera is valid
  int around;                 // serial of the shot asked about
  std::vector<int> expected;  // serials collected
};

class SgKernelNeighbours : public ::testing::TestWithParam<NeighbourCase> {};

// The expected ids are built from serials 1 to 8, so the test relies on a fresh database numbering
// shots from 1 in the order they are added.
TEST_P(SgKernelNeighbours, ShotsAroundAShot) {
  const NeighbourCase c = GetParam();
  SgTestKernel kernel;
  for (int serial = 1; serial <= 8; ++serial) {
    auto* shot = new CdnShot;
    CdnCamParam camera;
    camera.valid = std::find(c.valid.begin(), c.valid.end(), serial) != c.valid.end();
    shot->GetCamera().SetFrameParam(0, camera);
    kernel.Db().AddShot(shot, false);
  }
  std::set<std::int32_t> ids;
  kernel.Sg().CollectNeighbourShots(ids, MakeElementId(KindShot, c.around), c.span);
  std::set<std::int32_t> expected;
  for (int serial : c.expected)
    expected.insert(MakeElementId(KindShot, serial));
  EXPECT_EQ(ids, expected);
}

// The window reaches span / 2 serials to each side: span 3 around 4 gives 3 to 5, cut at the ends
// of the list. If some cameras are valid, only those shots are kept, and the centre can drop out:
// span 5 around 4 covers 2 to 6 and loses 4. Span 7 covers 1 to 7, so valid shot 8 stays out. With
// no valid camera the whole window is taken.
INSTANTIATE_TEST_SUITE_P(Table, SgKernelNeighbours,
                         ::testing::Values(NeighbourCase{3, {}, 4, {3, 4, 5}}, NeighbourCase{3, {}, 1, {1, 2}},
                                           NeighbourCase{3, {}, 8, {7, 8}}, NeighbourCase{3, {}, 9, {}},
                                           NeighbourCase{5, {2, 3, 5, 6, 7}, 4, {2, 3, 5, 6}},
                                           NeighbourCase{5, {4}, 4, {4}}, NeighbourCase{7, {1, 7, 8}, 4, {1, 7}}));

// A material name becomes a single file name: slashes and backslashes turn into underscores, and
// the name ".." gets a leading one, giving "_.." plus ".png". A folder with or without a trailing
// slash gives the same path.
TEST(SgKernelComposite, SnapshotPathStaysInTheWorkingFolder) {
  CdnPreferencesKernel preferences;
  SgTestKernel kernel(&preferences);
  CsgTexturableColorMaterial material;
  struct {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* path;
  } cases[] = {
      {u"/work/tx", u"Skin", u"/work/tx/Skin.png"},
      {u"/work/tx/", u"Skin", u"/work/tx/Skin.png"},
      {u"/work/tx", u"../../etc/passwd", u"/work/tx/.._.._etc_passwd.png"},
      {u"/work/tx", u"..", u"/work/tx/_...png"},
      {u"/work/tx", u"a\\b", u"/work/tx/a_b.png"},
  };
  for (const auto& c : cases) {
    // Set after the kernel was built and changed in each round, so the path must follow the
    // current preference.
    preferences.GetPreferences().SetWorkingDir(CdnString(c.folder));
    material.SetName(CdnString(c.name));
    EXPECT_EQ(kernel.Sg().GetTextureSnapshotPath(&material), CdnString(c.path)) << CdnString(c.name).ToUtf8();
  }
  // Real-valued texture images are written as EXR.
  auto* texture = new CsgFileTexture(new CdnImageRGBA32(1, 1, 1));
  material.SetTexture(texture);
  material.SetName(CdnString(u"Hdr"));
  EXPECT_EQ(kernel.Sg().GetTextureSnapshotPath(&material), CdnString(u"/work/tx/Hdr.exr"));
  // The material is a local that lives until the end of the test, so its texture is switched off
  // before the delete.
  material.GetTexturableColor().SetHasTexture(false);
  delete texture;
}

}  // namespace
