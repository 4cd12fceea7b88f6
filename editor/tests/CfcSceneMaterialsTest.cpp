// The application scene's own materials (made once, kept by the database
// across empties and loads, left out of saved files, taken back on delete),
// the file-texture reload mark and the scene-graph preferences that reach
// the draw contexts, the navigation settings and the texture flags.
#include "MenuWindowFixture.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcPhotoNavMaterial.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnQglPort.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "database/elements/CdnLocator.h"
#include "toolcore/CfcCameraTool.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>

using namespace zp;

namespace {

// Walks the iterator over everything the database holds, so the scene's own materials and those of
// a document are counted alike.
int MaterialCount(CdnDatabase* db) {
  int n = 0;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
    ++n;
  return n;
}

// Pairs a label for failure messages with a class check. The std::function lets lambdas of
// different types sit in one vector.
struct MaterialKind {
  const char* name;
  std::function<bool(CdnMaterial*)> is;
};

// Built on the first call and then shared by reference. The checks use dynamic_cast, which also
// accepts derived classes, so a kind listed here must not be a base class of another or it would
// be found twice.
const std::vector<MaterialKind>& SceneMaterialKinds() {
  static const std::vector<MaterialKind> kinds = {
      {"selection", [](CdnMaterial* m) { return dynamic_cast<CsgSelectionMaterial*>(m) != nullptr; }},
      {"wireframe", [](CdnMaterial* m) { return dynamic_cast<CsgWireframeMaterial*>(m) != nullptr; }},
      {"guiding lines", [](CdnMaterial* m) { return dynamic_cast<CsgGuidingLinesMaterial*>(m) != nullptr; }},
      {"tool", [](CdnMaterial* m) { return dynamic_cast<CsgToolMaterial*>(m) != nullptr; }},
      {"default", [](CdnMaterial* m) { return dynamic_cast<CsgDefaultMaterial*>(m) != nullptr; }},
      {"manipulator", [](CdnMaterial* m) { return dynamic_cast<CsgManipulatorMaterial*>(m) != nullptr; }},
      {"photo navigation", [](CdnMaterial* m) { return dynamic_cast<CfcPhotoNavMaterial*>(m) != nullptr; }},
      {"face normals", [](CdnMaterial* m) { return dynamic_cast<CsgFaceNormalsMaterial*>(m) != nullptr; }},
      {"camera", [](CdnMaterial* m) { return dynamic_cast<CsgCameraMaterial*>(m) != nullptr; }},
      {"locator", [](CdnMaterial* m) { return dynamic_cast<CsgLocatorMaterial*>(m) != nullptr; }},
  };
  return kinds;
}

}  // namespace

// The scene is declared after the project it points to, so it is destroyed first.
TEST(SceneMaterials, TenOwnMaterialsOutliveEmptyingAndLeaveOnDelete) {
  CdnProject project;
  CdnDatabase* db = project.GetCurrentDatabase();
  CfcScene scene(&project);
  ASSERT_TRUE(scene.CreateMaterials());
  // The second call has to report false and add nothing; the count of ten on the next line would
  // be higher if it had made another set.
  EXPECT_FALSE(scene.CreateMaterials()) << "made once";
  ASSERT_EQ(MaterialCount(db), 10);
  // The total alone would also be ten with one kind missing and another doubled, so each kind is
  // looked for separately and must turn up exactly once.
  for (const MaterialKind& kind : SceneMaterialKinds()) {
    int found = 0;
    for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next()) {
      if (!kind.is(it.Current())) continue;
      ++found;
      // These two flags carry the behaviour tested later: without FlagRemovedOnEmpty a material
      // stays through Empty(), and without FlagSaved it is left out of a saved document.
      EXPECT_FALSE(it.Current()->TestFlag(FlagRemovedOnEmpty)) << kind.name;
      EXPECT_FALSE(it.Current()->TestFlag(FlagSaved)) << kind.name;
    }
    EXPECT_EQ(found, 1) << kind.name;
  }
  EXPECT_NE(dynamic_cast<CsgSelectionMaterial*>(scene.GetSelectionMaterial()), nullptr);
  EXPECT_NE(dynamic_cast<CsgManipulatorMaterial*>(scene.GetManipulatorMaterial()), nullptr);
  EXPECT_NE(dynamic_cast<CsgFaceNormalsMaterial*>(scene.GetOverlayMaterial()), nullptr);
  // Both getters give the same object, so a change made through one shows through the other.
  EXPECT_EQ(scene.GetOverlayMaterial(), scene.GetFaceNormalsMaterial());
  EXPECT_NE(dynamic_cast<CsgToolMaterial*>(scene.GetToolMaterial()), nullptr);
  EXPECT_NE(dynamic_cast<CsgGuidingLinesMaterial*>(scene.GetGuidingLinesMaterial()), nullptr);
  EXPECT_NE(dynamic_cast<CsgWireframeMaterial*>(scene.GetWireframeMaterial()), nullptr);
  EXPECT_NE(scene.GetPhotoNavMaterial(), nullptr);
  CsgMaterial* defaults = scene.GetDefaultMaterial();
  EXPECT_NE(dynamic_cast<CsgDefaultMaterial*>(defaults), nullptr);

  // A document material goes with the empty; the scene's stay where they were.
  db->AddMaterial(new CsgTexturableColorMaterial, false);
  db->Empty();
  EXPECT_EQ(MaterialCount(db), 10);
  // Looking it up by id and comparing pointers shows that the very same object is still registered
  // under its old id, not an equal one made afresh.
  EXPECT_EQ(db->GetMaterial(defaults->GetId()), defaults);

  // Deleting has two sides: the database must drop its entries, and the scene must null its own
  // pointers so that no getter returns a deleted material.
  scene.DeleteMaterials();
  EXPECT_EQ(MaterialCount(db), 0) << "the database keeps no deleted material";
  EXPECT_EQ(scene.GetSelectionMaterial(), nullptr);
  EXPECT_EQ(scene.GetDefaultMaterial(), nullptr);
  EXPECT_EQ(scene.GetLocatorMaterial(), nullptr);
  scene.DeleteMaterials();  // nothing left to delete
}

TEST(SceneMaterials, FileTexturesAreMarkedForReload) {
  CdnProject project;
  CdnDatabase* db = project.GetCurrentDatabase();
  CfcScene scene(&project);
  auto* first = new CsgFileTexture;
  // A second texture shows that the marking goes on past the first one it finds.
  auto* second = new CsgFileTexture;
  db->AddEntity(first, false);
  db->AddEntity(second, false);
  // A new texture starts without the mark, so the true values below can come only from
  // MarkFileTexturesStale().
  ASSERT_FALSE(first->IsReloadNeeded());
  scene.MarkFileTexturesStale();
  EXPECT_TRUE(first->IsReloadNeeded());
  EXPECT_TRUE(second->IsReloadNeeded());
}

// Runs the tests against the window of the base fixture. The tests change that window's live
// preferences, so a copy is taken in SetUp and written back in TearDown.
class SceneMaterialsWindow : public MenuWindowFixture {
protected:
  void SetUp() override {
    MenuWindowFixture::SetUp();
    // A skip in the base SetUp returns from that function only. Without this check the code below
    // would go on to use the window.
    if (IsSkipped()) return;
    preferences = window->GetEditorContext().Preferences();
    ASSERT_NE(preferences, nullptr);
    saved = std::make_unique<CdnPreferences>(*preferences);
    view = window->GetView();
    ASSERT_NE(view, nullptr);
    ctx = view->GetDrawContext();
  }
  void TearDown() override {
    // The copy is null when SetUp stopped early, and then preferences may be null too. The write
    // comes before the base TearDown because preferences points into the window's editor context.
    // It restores the preferences object and publishes no notifier.
    if (saved) *preferences = *saved;
    MenuWindowFixture::TearDown();
  }
  CfcScene& Scene() { return window->GetKernel()->Scene(); }
  // Changing a preference and announcing it are separate steps, so tests call the setter first and
  // then this. The notifier is a local and callers check the result at once, so subscribers must
  // have finished when Publish() returns.
  static void PublishChange(std::int32_t code) {
    CdnSgPrefsChangeNotifier changed;
    changed.GetCodes() = {code};
    CdnPublisher::Publish(&changed);
  }

  // The raw pointers here are borrowed from the window and are valid only between SetUp and
  // TearDown; the saved copy is the one thing the fixture owns.
  CdnPreferences* preferences = nullptr;
  std::unique_ptr<CdnPreferences> saved;
  Cfc3DView* view = nullptr;
  CsgDrawContext* ctx = nullptr;
};

// A load removes the document's "default material"s, never the scene's own
// default material; a save writes none of the scene's materials.
TEST_F(SceneMaterialsWindow, OwnMaterialsSurviveSavingAndLoading) {
  CdnDatabase* db = window->GetKernel()->Database();
  ASSERT_NE(db, nullptr);
  CsgMaterial* defaults = Scene().GetDefaultMaterial();
  ASSERT_NE(defaults, nullptr);
  // Taken before the save, so that the lookup after the load uses the id from before the round
  // trip.
  const std::int32_t id = defaults->GetId();
  // Removes the directory and the saved file when it goes out of scope, also when an assertion
  // ends the test early.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const CdnString path(QDir(dir.path()).filePath(QStringLiteral("materials.3dp")));
  CdnString text;
  // The document goes to the path for the later load and also into text, which the loop below
  // searches for material names.
  ASSERT_TRUE(db->SaveToFile(path, 2, -1, false, false, &text, false));
  // indexOf() gives -1 when the name occurs nowhere in the text.
  for (const char* name : {"Selection Material", "Default Material", "PhotoNav Material", "Locator Material"})
    EXPECT_EQ(text.ToQString().indexOf(QString::fromLatin1(name)), -1) << name;
  // Only the scene's ten materials remain after this. Ten again after the load means that it
  // neither removed one of them nor brought in a copy.
  db->Empty();
  ASSERT_TRUE(db->LoadDocument(path, -1, nullptr));
  EXPECT_EQ(db->GetMaterial(id), static_cast<CdnMaterial*>(defaults));
  EXPECT_EQ(MaterialCount(db), 10);
}

// Each scene-graph preference change reaches where it is used.
TEST_F(SceneMaterialsWindow, PreferenceChangesReachTheirSettings) {
  auto* texture = new CsgFileTexture;
  window->GetKernel()->Database()->AddEntity(texture, false);
  // One row of the table: set writes the preference, code is the number published for it, and
  // applied reads the place where the value has to arrive.
  struct Case {
    const char* name;
    std::int32_t code;
    std::function<void(CdnPreferences&)> set;
    std::function<bool()> applied;
  };
  // Meant for materials derived from CsgColorMaterialBase, since the cast result is used directly.
  const auto colourOf = [](CsgMaterial* m) { return dynamic_cast<CsgColorMaterialBase*>(m)->GetColor(); };
  // The rows run in order and build on each other. A switch is turned on and then off, so a
  // handler that ignored the preference would fail one of the two. The proxy size is a percentage
  // turned into a fraction and held between 0.01 and 1: 50 gives 0.5, 250 gives 1.0 and 0 gives
  // 0.01.
  const std::vector<Case> cases = {
      {"lock at nearest camera", 25, [](CdnPreferences& p) { p.SetLockAtNearestCam(true); },
       [] { return CfcCameraTool::s_lockAtNearestCamera; }},
      {"lock off again", 25, [](CdnPreferences& p) { p.SetLockAtNearestCam(false); },
       [] { return !CfcCameraTool::s_lockAtNearestCamera; }},
      {"plain zoom wheel", 26, [](CdnPreferences& p) { p.SetInvertZoomWheel(false); },
       [] { return !CfcCameraTool::s_invertZoomWheel; }},
      {"line and point size", 38,
       [](CdnPreferences& p) {
         // Code 38 covers both sizes, so both are set before the single publish. 2.5 and 6.0 have
         // exact float values, which allows the plain == below.
         p.SetGLLineSize(2.5);
         p.SetGLPointSize(6.0);
       },
       [this] { return ctx->GetLineWidth() == 2.5f && ctx->GetPointSize() == 6.0f; }},
      {"mesh thickness", 42, [](CdnPreferences& p) { p.SetMeshThickness(3.0); },
       [this] { return ctx->GetMeshThickness() == 3.0f; }},
      {"compression on", 40, [](CdnPreferences& p) { p.SetTextureCompression(true); },
       [] { return CdnQglPort::GetCompression(); }},
      {"compression off", 40, [](CdnPreferences& p) { p.SetTextureCompression(false); },
       [] { return !CdnQglPort::GetCompression(); }},
      {"proxy size 50 %", 35, [](CdnPreferences& p) { p.SetTextureProxySize(50); },
       [texture] { return CsgDrawContext::GetTextureScale() == 0.5 && texture->IsReloadNeeded(); }},
      {"proxy size above 100 % is 1", 35, [](CdnPreferences& p) { p.SetTextureProxySize(250); },
       [] { return CsgDrawContext::GetTextureScale() == 1.0; }},
      {"proxy size 0 is 0.01", 35, [](CdnPreferences& p) { p.SetTextureProxySize(0); },
       [] { return CsgDrawContext::GetTextureScale() == 0.01; }},
      {"guiding lines colour", 4, [](CdnPreferences& p) { p.SetGuidingLinesColor(CdnPreferences::Rgb(10, 20, 30)); },
       [&] {
         // Three different channel values would expose a swapped order: with red and blue
         // exchanged, red would read 30 instead of 10.
         const CdnColor c = colourOf(Scene().GetGuidingLinesMaterial());
         return c.red == 10 && c.green == 20 && c.blue == 30;
       }},
      {"tool colour", 5, [](CdnPreferences& p) { p.SetToolColor(CdnPreferences::Rgb(40, 50, 60)); },
       [&] {
         // The tool colour has two destinations, the scene's tool material and the colour shared
         // by the draw contexts, and both must follow.
         const CdnColor c = colourOf(Scene().GetToolMaterial());
         CdnColor shared;
         CsgDrawContext::GetToolColor(shared);
         return c.red == 40 && c.green == 50 && c.blue == 60 && shared.red == 40 && shared.blue == 60;
       }},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the reload mark checked by the 50 % row comes from that row
    // and is not left over from an earlier one.
    texture->SetReloadNeeded(false);
    c.set(*preferences);
    PublishChange(c.code);
    EXPECT_TRUE(c.applied()) << c.name;
  }
  // Restores what the other tests expect of the process-wide settings.
  CfcCameraTool::s_invertZoomWheel = true;
  // The last proxy row leaves the scale at 0.01. It is static, so it would carry over into later
  // tests in the same process.
  CsgDrawContext::SetTextureScale(1.0);
}

// Removed locator nodes take their splats with them once the extraction is
// done; the others stay.
TEST_F(SceneMaterialsWindow, RemovedLocatorsLoseTheirSplats) {
  CdnDatabase* db = window->GetKernel()->Database();
  std::vector<std::int32_t> nodes;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      // Spreads 49 points evenly from -1 to 1 on both axes. The node for (i, j) ends up at index i
      // * 7 + j, so index 24 is i = 3, j = 3, the point at the origin.
      const CdnVect3<double> p(-1 + i / 3.0, -1 + j / 3.0, 0.0);
      auto* locator = new CdnLocator;
      locator->SetPosition(p);
      auto* node = new CsgLocator(db);
      // The node refers to its locator by id, so the locator has to be added first to have one.
      // The node's transform repeats the same position.
      node->SetLocatorId(db->AddLocator(locator, false));
      node->GetTransform().SetTranslation(p);
      nodes.push_back(db->AddEntity(node, false));
    }
  auto drawer = std::make_unique<CsgSplatDraw>(db);
  drawer->StartExtraction(true);
  // Extraction is not finished when StartExtraction() returns; it is driven on by polling. The
  // limit of 2000 rounds with 5 ms pauses ends the wait after roughly ten seconds instead of
  // hanging.
  for (int i = 0; i < 2000 && !drawer->IsDone(); ++i) {
    drawer->Poll();
    if (!drawer->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(drawer->IsDone());
  const std::size_t before = drawer->GetSplats().size();
  // Also keeps the unsigned before - 2 further down from wrapping round.
  ASSERT_GT(before, 2u);
  // Taken before the move, which leaves drawer null. The scene owns the object from then on, so
  // this pointer is good only while the scene keeps it.
  CsgSplatDraw* splats = drawer.get();
  Scene().SetSplatDrawer(std::move(drawer));
  const int refreshes = Scene().GetViewRefreshCount();
  CsgRemoveEntityNotifier removed;
  // A corner of the grid and its centre. The nodes themselves stay in the database; only the
  // message about their ids is sent.
  removed.GetIds() = {nodes[0], nodes[24]};
  CdnPublisher::Publish(&removed);
  EXPECT_EQ(splats->GetSplats().size(), before - 2);
  EXPECT_EQ(splats->FindSplat(nodes[0]), nullptr);
  EXPECT_NE(splats->FindSplat(nodes[1]), nullptr);
  // Two ids in one message cause a single view refresh, not one for each id.
  EXPECT_EQ(Scene().GetViewRefreshCount(), refreshes + 1);

  // The commands' selection update reaches the finished drawer.
  EXPECT_TRUE(Scene().UpdateSplatSelection(3));
  EXPECT_EQ(splats->GetSelectionFlag(), 3);
  // "SplatDrawMode" (code 34) chooses drawing by camera or by depth.
  for (int mode : {1, 0, 2}) {
    preferences->SetSplatDrawMode(mode);
    PublishChange(34);
    EXPECT_EQ(splats->IsDrawByCamera(), mode != 0) << mode;
  }
  preferences->SetSplatDrawMode(0);
}
