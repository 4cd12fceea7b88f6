// The command and widget items 15000500 to 15000644 driven through the data
// server as widgets drive them: for each id the state answered and, for the
// writable ones, the value written, the clamping and the items refreshed.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnDataControl.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "kernel/scenegraph/CsgSceneKernelLink.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

using namespace zp;

namespace {

// The application scene's side: one current view and the hooks recorded.
class ItemsTestScene : public CsgScene {
public:
  // Initialisers run in declaration order, so viewCamera is already built when ctx takes its
  // address. The kernel pointer is borrowed, and the kernel must outlive this scene.
  ItemsTestScene(CdnProject* project, CsgKernel* kernel) : CsgScene(project), kernel(kernel), ctx(&viewCamera) {}
  // With hasView off the kernel sees no current view at all; the end of the view test uses this to
  // prove that view items then neither answer nor act.
  CsgDrawContext* GetCurrentDrawContext() override { return hasView ? &ctx : nullptr; }
  void RedrawCurrentView() override { calls += "current "; }
  void RedrawViews() override { calls += "views "; }
  void CopyDisplayOptionsToAllViews() override { calls += "copy "; }
  // Unlike the other recorded hooks this one also does work: it hands the request back to the
  // kernel, so a validation asked for through an item really runs.
  void OnValidateWorldSpace() override {
    calls += "validate ";
    kernel->ValidateWorldSpace();
  }
  void OnCancelWorldSpace() override { calls += "cancel "; }
  void OnCommandHook() override { calls += "hook "; }
  void ReloadSelectedTextures() override { calls += "reload "; }

  CsgKernel* kernel;
  // Must stay declared before ctx, which keeps a pointer to it; members are also destroyed in
  // reverse, so the camera outlives the context.
  CsgCamera viewCamera;
  CsgDrawContext ctx;
  bool hasView = true;
  // Each hook appends its word and a trailing blank, so the text keeps both number and order of
  // calls. "copy views " means the options were copied first and all views redrawn after.
  std::string calls;
};

// The answered fields of a record, in one line.
std::string Describe(const CdnDataControl& r) {
  // Parts are appended in a fixed order: answered or not, enabled, visible, read-only, text,
  // number, checked, colour, range, list. The expected strings of all tests rely on this order, so
  // a new part or a swap here changes them.
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
  // Does not end the description: a record can be unanswered and still carry a flag, as in
  // "unanswered hidden" for a size field that its mode does not use.
  if (r.IsUnanswered()) add("unanswered");
  if (r.Has(CdnDataControl::kEnabled)) add(r.IsEnabled() ? "enabled" : "disabled");
  if (r.Has(CdnDataControl::kVisible)) add(r.IsVisible() ? "visible" : "hidden");
  if (r.HasReadOnly()) add(r.IsReadOnly() ? "ro" : "rw");
  if (r.HasText()) add("'" + r.GetText().ToUtf8() + "'");
  // A choice is read through the same integer as a plain number, so it is tested first and the two
  // are never both printed.
  if (r.HasChoice())
    add("choice=" + std::to_string(r.GetIntValue()));
  else if (r.HasIntValue())
    add("int=" + std::to_string(r.GetIntValue()));
  if (r.HasDoubleValue()) {
    // Six significant digits hide float and unit-conversion noise: 60.0 prints as "real=60" and
    // 1.5 as "real=1.5".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "real=%.6g", r.GetDoubleValue());
    add(buffer);
  }
  if (r.HasChecked()) add(r.IsChecked() ? "checked" : "unchecked");
  if (r.HasColour()) {
    const CdnDataColour& c = r.GetColour();
    add("rgb=" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue));
  }
  std::int32_t lo = 0, hi = 0;
  // The range is printed only if the record is flagged for it and the getter succeeds; lo and hi
  // are not read otherwise.
  if (r.Has(CdnDataControl::kIntRange) && r.GetIntRange(lo, hi))
    add("range=" + std::to_string(lo) + ".." + std::to_string(hi));
  double dlo = 0, dhi = 0;
  // The bounds are cut to whole numbers, so -100.0 to 100.0 prints as "range=-100..100". A
  // fractional bound would lose its fraction here.
  if (r.Has(CdnDataControl::kDoubleRange) && r.GetDoubleRange(dlo, dhi))
    add("range=" + std::to_string(int(dlo)) + ".." + std::to_string(int(dhi)));
  // A record that carries a list with no entries still prints "[]", which keeps an empty list
  // apart from no list.
  if (r.HasNamedValues() || !r.HasNoNamedValues()) {
    std::string list;
    for (auto it = r.NamedValuesBegin(); it != r.NamedValuesEnd(); ++it) {
      // A value that is not string data gives a null pointer from the cast and prints as "?", so
      // an unexpected type shows up as a mismatch and not as a crash.
      auto* s = dynamic_cast<CdnStringData*>(it->second.get());
      list += (list.empty() ? "" : "|") + std::to_string(it->first) + ":" + (s ? s->GetString().ToUtf8() : "?");
    }
    add("[" + list + "]");
  }
  return out;
}

// Wraps the item parameter in a type of its own, so that the variant can tell it from an integer
// value: Param{3} goes into the query's parameter, a bare 3 into the record's value.
struct Param {
  std::int32_t value;
};
using Input = std::variant<std::monostate, std::int32_t, double, bool, std::string, Param>;

// Each member uses the ones above it: the kernel takes the preferences, the scene the kernel and
// its project, the link the scene. Declaration order is therefore construction order, and teardown
// runs the other way round.
struct ItemsScene {
  CdnPreferencesKernel preferences;
  SgTestKernel kernel{&preferences};
  ItemsTestScene scene{&kernel.Main().GetProject(), &kernel.Sg()};
  CsgSceneKernelLink link{&scene};

  // The two CsgDrawContext settings are static and survive from one test to the next. Setting them
  // here gives every test the same start, whatever an earlier one left behind.
  ItemsScene() {
    LoadKernelTestMessages();
    kernel.Sg().SetScene(&link);
    // High enough not to limit the sizes of the settings test; the texture size test lowers it to
    // 512 to make it the smaller limit.
    kernel.Sg().SetOpenGLMaxTextureSize(4096);
    CsgDrawContext::SetPickNearest(true);
    CsgDrawContext::SetApplyToAllViews(false);
  }
  // The link and the scene are destroyed before the kernel, so the kernel must let go of the link
  // first or it would hold a dangling pointer while it is torn down.
  ~ItemsScene() { kernel.Sg().SetScene(nullptr); }

  // Plays a widget sending its value. At most one of the four value branches applies; with a Param
  // the parameter is set and no value, and with monostate the record goes out with neither.
  void Write(std::int32_t id, const Input& in) {
    CdnDataControl r;
    r.InitQuery(id, -1, std::holds_alternative<Param>(in) ? std::get<Param>(in).value : -1);
    if (auto* i = std::get_if<std::int32_t>(&in)) r.SetIntValue(*i);
    if (auto* d = std::get_if<double>(&in)) r.SetDoubleValue(*d);
    if (auto* b = std::get_if<bool>(&in)) r.SetChecked(*b);
    if (auto* s = std::get_if<std::string>(&in)) r.SetText(CdnString::FromUtf8(*s));
    kernel.Apply(r);
  }
  // Asks as a widget does when it repaints: a fresh record without parameter is filled by the data
  // server and turned into text. Nothing is carried over from an earlier query.
  std::string State(std::int32_t id, bool wantsRange = false) {
    CdnDataControl r;
    r.InitQuery(id, -1, -1);
    // Ranges have to be asked for. Item 15000524 answers "int=99" without this flag and "int=99
    // range=1..99" with it.
    if (wantsRange) r.SetRefreshFlags(kRefreshRangeA);
    kernel.Server().Query(r);
    return Describe(r);
  }
  // Selection goes by id, so the node is added to the database first. Returning the same pointer
  // lets a test create, add and keep a node in one line.
  template <class Node> Node* Add(Node* node, bool select) {
    kernel.Db().AddEntity(node, false);
    if (select) kernel.Db().AddToSelection(node->GetId());
    return node;
  }
};

// One step of a table: what to write, then the state, refreshes and hooks expected. The type of
// the literal picks the input: 2 is an integer, 2.0 a real, true a check mark, {} nothing. Text is
// spelled std::string, because a bare literal could turn into a bool under older variant rules.
struct Row {
  std::int32_t id;
  Input input;  // monostate: state only
  const char* state;
  std::vector<std::int32_t> refreshed;
  // Left out, it still checks something: the row then demands that no hook was called.
  const char* calls = "";
};

void RunRows(ItemsScene& s, const std::vector<Row>& rows, bool wantsRange = false) {
  // All rows run on one scene, so each starts from the state the rows above left. Moving or
  // removing a row can change what later ones must expect.
  for (const Row& row : rows) {
    // Cleared per row, so that refreshes and hooks from the setup or from earlier rows do not
    // count for this one.
    s.kernel.refreshed.clear();
    s.scene.calls.clear();
    if (!std::holds_alternative<std::monostate>(row.input)) s.Write(row.id, row.input);
    // Refreshes and hooks are compared before the state is queried, so they reflect the write
    // alone. The order of the refreshed ids counts too, not just the set.
    EXPECT_EQ(s.kernel.refreshed, row.refreshed) << row.id;
    EXPECT_EQ(s.scene.calls, row.calls) << row.id;
    EXPECT_EQ(s.State(row.id, wantsRange), row.state) << row.id;
  }
}

// Texture extraction, texture size and projection, snapshot: kernel settings
// only, nothing selected.
TEST(SgWidgetItems, SettingsItemsAnswerClampAndRefresh) {
  ItemsScene s;
  s.kernel.Sg().SetEstimatedTexelCount(1000000);
  // Several rows form chains. Item 15000532 picks the size mode and with it the visible field: 3
  // shows 15000530, 1 shows 15000636, 4 shows 15000637, 2 shows none. A hidden field still takes a
  // write and refreshes 15000538. The snapshot sides keep 4:3: a width of 1000 gives a height of
  // 750, a height of 900 gives a width of 1200. Writing 150 to 15000524 is held at 99.
  RunRows(s, {
                 {15000523, 0, "int=1", {15000523, 15000524}},
                 {15000524, 150, "int=99", {15000523}},
                 {15000525, 2, "choice=2", {15000525}},
                 {15000526, true, "checked", {}},
                 {15000527, true, "checked", {}},
                 {15000528, true, "hidden", {}},
                 {15000529, 1, "choice=1", {15000529}},
                 {15000532, 3, "choice=3", {15000531, 15000637, 15000636, 15000530, 15000538}},
                 {15000530, 300, "visible int=300", {15000538}},
                 {15000531, {}, "visible 'Square Size in pixels:'", {}},
                 {15000538, {}, "enabled '300x300\tpixels'", {}},
                 {15000533, {}, "[1:Best|3:Custom|4:Density]", {}},
                 {15000534, {}, "[0:List|1:Thumbnails]", {}},
                 {15000535, {}, "[0:Vertex Weighted|1:Use all shots |2:Area Weighted]", {}},
                 {15000536, {}, "[0:Smart|1:Linear|2:PSD (manual)]", {}},
                 {15000537, 2, "choice=2", {}},
                 {15000543, true, "checked", {}},
                 {15000544, false, "unchecked", {}},
                 {15000532, 1, "choice=1", {15000531, 15000637, 15000636, 15000530, 15000538}},
                 {15000636, 50, "visible int=50", {15000538}},
                 {15000637, 7, "unanswered hidden", {15000538}},
                 {15000531, {}, "visible '% of size estimation:'", {}},
                 {15000530, {}, "unanswered hidden", {}},
                 {15000532, 4, "choice=4", {15000531, 15000637, 15000636, 15000530, 15000538}},
                 {15000637, 20, "visible int=20", {15000538}},
                 {15000538, {}, "enabled '20x20\tpixels'", {}},
                 {15000532, 2, "choice=2", {15000531, 15000637, 15000636, 15000530, 15000538}},
                 {15000531, {}, "hidden", {}},
                 {15000538, {}, "enabled '1x1\tpixels'", {}},
                 {15000539, {}, "[1:32|2:64|3:128|4:256|5:512|6:1024|7:2048|8:Custom]", {}},
                 {15000540, 6, "choice=6", {15000541, 15000542}},
                 {15000541, {}, "disabled int=1024", {}},
                 {15000540, 8, "choice=8", {15000541, 15000542}},
                 {15000541, 300, "enabled int=300", {}},
                 {15000542, {}, "enabled int=1024", {}},
                 {15000545, std::string("Wall_TX"), "'Wall_TX'", {}},
                 {15000546, {}, "[1:Planar|2:Cubical|3:Cylindrical|4:Spherical]", {}},
                 {15000547, 3, "choice=3", {}},
                 {15000548, {}, "[1:Default|2: Z axis|3: Y axis|4: X axis|5:-Z axis|6:-Y axis|7:-X axis]", {}},
                 {15000549, 5, "choice=5", {}},
                 {15000582, std::string("shot.png"), "enabled 'shot.png'", {15000582}},
                 {15000583, 1000, "enabled int=1000", {15000584}},
                 {15000584, {}, "enabled int=750", {}},
                 {15000584, 900, "enabled int=900", {15000583}},
                 {15000583, {}, "enabled int=1200", {}},
                 {15000519, false, "unchecked", {}},
                 {15000520, true, "checked", {}},
                 {15000517, 2, "enabled choice=2", {}},
                 {15000574, {}, "'Distance :'", {}},
                 {15000573, {}, "disabled real=1", {}},
             });
  // The row above wrote true to 15000528 and got back only "hidden"; once the option is enabled
  // the same item answers its check mark.
  s.kernel.Sg().SetThirdOptionEnabled(true);
  EXPECT_EQ(s.State(15000528), "checked");
  EXPECT_EQ(s.State(15000524, true), "int=99 range=1..99");
  // Size mode 2 is still set from the table, so the field is hidden and gives no value, yet its
  // range is answered.
  EXPECT_EQ(s.State(15000530, true), "hidden range=1..10000");
  // Back in mode 1 the percentage is 50 again: the value written in the table survived the changes
  // to modes 4 and 2.
  s.Write(15000532, 1);
  EXPECT_EQ(s.State(15000636, true), "visible int=50 range=1..100");
  // Nothing is answered for the unregistered and unused ids.
  for (std::int32_t id : {15000503, 15000522, 15000608, 15000623, 15000635})
    EXPECT_EQ(s.State(id), "unanswered") << id;
}

// Mode 1 with n = 10^6, 50 % and aspect 2: 1000 x 500, then within a limit
// of 512 (the preference here, the OpenGL limit after): 512 x 256.
TEST(SgWidgetItems, TextureSizeEstimateKeepsWithinTheSmallerLimit) {
  ItemsScene s;
  s.kernel.Sg().SetEstimatedTexelCount(1000000);
  // The estimate draws on two option sets: the aspect comes from the committed options, the size
  // mode and percentage from the working ones. Setting the aspect on the working set would not
  // exercise the same path.
  s.kernel.Sg().GetCommittedTextureExtractionOptions().SetAspect(2.0);
  s.kernel.Sg().GetWorkingTextureExtractionOptions().SetSizeMode(1);
  s.kernel.Sg().GetWorkingTextureExtractionOptions().SetPercentage(50);
  // The numbers fit width = sqrt(texels x share x aspect) = sqrt(1000000 x 0.5 x 2) = 1000 and
  // height = width / aspect = 500. The percentage thus scales the area, not the side.
  EXPECT_EQ(s.State(15000538), "enabled '1000x500\tpixels'");
  s.preferences.GetPreferences().SetMaxExtractTextureSize(512);
  EXPECT_EQ(s.State(15000538), "enabled '512x256\tpixels'");
  // Raises the preference again, so that the OpenGL limit set next is the smaller of the two and
  // must give the same 512x256 on its own.
  s.preferences.GetPreferences().SetMaxExtractTextureSize(4096);
  s.kernel.Sg().SetOpenGLMaxTextureSize(512);
  EXPECT_EQ(s.State(15000538), "enabled '512x256\tpixels'");
  // A tall texture is limited on its height.
  s.kernel.Sg().GetCommittedTextureExtractionOptions().SetAspect(0.25);
  // Unlimited this would be sqrt(1000000 x 1 x 0.25) = 500 wide and 500 / 0.25 = 2000 high.
  // Bringing the height down to 512 scales the width by the same factor, to 128.
  s.kernel.Sg().GetWorkingTextureExtractionOptions().SetPercentage(100);
  EXPECT_EQ(s.State(15000538), "enabled '128x512\tpixels'");
}

// The current view's display options; ApplyToAllViews copies them to every
// view instead of repainting the current one.
TEST(SgWidgetItems, ViewDisplayItemsToggleTheCurrentView) {
  ItemsScene s;
  CsgDrawContext& ctx = s.scene.ctx;
  // Known start values are needed because most rows toggle. What starts off must answer "checked"
  // after one write; 15000589 starts on, so its first write answers "unchecked" and disables
  // 15000591, and its second enables it again.
  ctx.SetDraw3dObjects(true);
  ctx.SetDrawingMode(2, false);
  // The braced list compiles only while all setters share one signature, void with a single bool;
  // a setter of another shape needs a call of its own.
  for (auto setter :
       {&CsgDrawContext::SetUseAlpha, &CsgDrawContext::SetDrawBackgroundImage, &CsgDrawContext::SetDrawLocators,
        &CsgDrawContext::SetDrawManualLocators, &CsgDrawContext::SetDrawLocatorLabels,
        &CsgDrawContext::SetDrawAutoLocators, &CsgDrawContext::SetDrawCameras, &CsgDrawContext::SetDrawGuidingLines,
        &CsgDrawContext::SetDrawSplats, &CsgDrawContext::SetDrawGrid, &CsgDrawContext::SetDrawDimensions,
        &CsgDrawContext::SetDrawAnimationPath, &CsgDrawContext::SetDrawNormals, &CsgDrawContext::SetDrawSmartEdges,
        &CsgDrawContext::SetBackFaceCulling, &CsgDrawContext::SetDrawTextures})
    (ctx.*setter)(false);
  s.scene.viewCamera.SetFieldOfView(40);
  // Param{0} acts as a click and flips the option, while 15000600 takes its parameter as the new
  // choice. A disabled number still accepts a write: 15000586 keeps 30 and shows it enabled once
  // 15000597 is on. Items 15000603, 15000601 and 15000602 each refresh the other two but not
  // themselves, since the clicked widget is the one that wrote.
  RunRows(s, {
                 {15000588, Param{0}, "enabled checked", {15000586, 15000587}, "current "},
                 {15000587, {}, "enabled 'Level'", {}},
                 {15000586, 30, "disabled int=30", {}, "current "},
                 {15000597, Param{0}, "checked", {15000631, 15000586}, "current "},
                 {15000586, {}, "enabled int=30", {}},
                 {15000589,
                  Param{0},
                  "unchecked",
                  {15000590, 15000591, 15000592, 15000603, 15000601, 15000602, 15000632},
                  "current "},
                 {15000591, {}, "disabled unchecked", {}},
                 {15000589,
                  Param{0},
                  "checked",
                  {15000590, 15000591, 15000592, 15000603, 15000601, 15000602, 15000632},
                  "current "},
                 {15000591, Param{0}, "enabled checked", {15000591}, "current "},
                 {15000592, Param{0}, "enabled checked", {15000592}, "current "},
                 {15000593, Param{0}, "checked", {15000595, 15000596, 15000594, 15000593}, "current "},
                 {15000594, Param{0}, "enabled checked", {}, "current "},
                 {15000595, Param{0}, "enabled checked", {}, "current "},
                 {15000596, Param{0}, "enabled checked", {}, "current "},
                 {15000598, Param{0}, "checked", {15000598, 15000631}, "current "},
                 {15000599, Param{0}, "checked", {}, "current "},
                 {15000600,
                  Param{3},
                  "choice=3",
                  {15000586, 15000632, 15000587, 15000588, 15000604, 15000600, 15000603, 15000601},
                  "current "},
                 {15000604, {}, "disabled unchecked", {}},
                 {15000603,
                  Param{0},
                  "enabled checked",
                  {15000586, 15000632, 15000587, 15000588, 15000601, 15000602, 15000604, 15000600},
                  "current "},
                 {15000601, {}, "enabled unchecked", {}},
                 {15000601,
                  Param{0},
                  "enabled checked",
                  {15000586, 15000632, 15000587, 15000588, 15000603, 15000602, 15000604, 15000600},
                  "current "},
                 {15000602,
                  Param{0},
                  "enabled checked",
                  {15000586, 15000632, 15000587, 15000588, 15000603, 15000601, 15000604, 15000600},
                  "current "},
                 {15000605, Param{0}, "checked", {15000605}, "current "},
                 {15000606, Param{0}, "checked", {15000606}, "current "},
                 {15000607, Param{0}, "checked", {}, "current "},
                 {15000609, true, "checked", {}, "current "},
                 {15000610, 1, "choice=1", {}, "current "},
                 {15000611, {}, "[0:Cull Back faces|1:Cull Front faces]", {}},
                 {15000612, 2, "choice=2", {}, "current "},
                 {15000613, {}, "[0:Back and Front|1:Front Fill|2:Back Fill]", {}},
                 {15000614, 1, "choice=1", {}, "current "},
                 {15000615, {}, "[0:Light only front faces|1:Light both faces]", {}},
                 {15000616, 4, "choice=4", {}, "current "},
                 {15000617,
                  {},
                  "[0:GL_ZERO|1:GL_ONE|2:GL_DST_COLOR|3:GL_ONE_MINUS_DST_COLOR|4:GL_SRC_ALPHA|"
                  "5:GL_ONE_MINUS_SRC_ALPHA|6:GL_DST_ALPHA|7:GL_ONE_MINUS_DST_ALPHA|8:GL_SRC_ALPHA_SATURATE]",
                  {}},
                 {15000618, 5, "choice=5", {}, "current "},
                 {15000619,
                  {},
                  "[0:GL_ZERO|1:GL_ONE|2:GL_SRC_COLOR|3:GL_ONE_MINUS_SRC_COLOR|4:GL_SRC_ALPHA|"
                  "5:GL_ONE_MINUS_SRC_ALPHA|6:GL_DST_ALPHA|7:GL_SRC_ALPHA_SATURATE]",
                  {}},
                 {15000622, 60.0, "real=60", {}, "current "},
                 {15000626, 90.0, "real=90", {}, "current "},
                 {15000630, 1.5, "real=1.5", {}, "current "},
                 {15000632, 40, "enabled int=40", {}, "current "},
                 {15000633, Param{0}, "checked", {15000633}, "current "},
             });
  // An exact comparison is fine here because 1.5 has an exact float representation.
  EXPECT_EQ(ctx.GetExpoLevel(), 1.5f);
  // The 90 degrees written through 15000626 arrive in the camera as pi / 2 radians about x.
  EXPECT_NEAR(s.scene.viewCamera.GetTransform().GetRotation().x, 1.5707963267948966, 1e-15);
  EXPECT_EQ(s.State(15000632, true), "enabled int=40 range=0..100");

  // Culling sets PickNearest; 15000620 clears it and turns culling off;
  // once more sets it and leaves culling off.
  RunRows(s, {
                 {15000590, Param{0}, "enabled checked", {15000620}, "current "},
                 {15000620, {}, "unchecked", {}},
                 {15000620, Param{0}, "checked", {15000590}, "current "},
                 {15000590, {}, "enabled unchecked", {}},
                 {15000620, Param{0}, "unchecked", {}, "current "},
                 {15000590, {}, "enabled unchecked", {}},
                 {15000621, true, "checked", {}, "copy views "},
             });
  // The flag is static and the last row switched it on; it would outlive this scene if it were not
  // cleared.
  CsgDrawContext::SetApplyToAllViews(false);
  // Without a current view nothing is answered or done.
  s.scene.hasView = false;
  RunRows(s, {{15000606, Param{0}, "unanswered", {}}});
  // The table switched the grid on through 15000606. Had the second click reached the context it
  // would have switched it off, so a grid still on proves that nothing was done.
  EXPECT_TRUE(ctx.GetDrawGrid());
}

// Materials: state from the first selected texturable colour material;
// transparency clamped with a refresh; renames of several in one step.
TEST(SgWidgetItems, MaterialItems) {
  ItemsScene s;
  auto* a = new CsgTexturableColorMaterial;
  a->SetName(CdnString(u"Brick"));
  // Red is the high byte: 0x10, 0x20, 0x30 come back as rgb=16,32,48.
  a->SetColor(0x102030);
  auto* b = new CsgTexturableColorMaterial;
  b->SetName(CdnString(u"Stone"));
  b->SetTransparency(0.5);
  s.kernel.Db().AddMaterial(a, false);
  s.kernel.Db().AddMaterial(b, false);
  auto* mesh = s.Add(new CsgMesh, false);
  mesh->SetName(CdnString(u"Wall"));
  CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateGrid(1.0f, 1, 1);
  // Both materials are in the database but neither is selected, and the name item answers from the
  // selection.
  EXPECT_EQ(s.State(15000504), "unanswered");
  s.kernel.Db().AddToSelection(a->GetId());
  // A value that had to be clamped refreshes its own item so that the widget shows the corrected
  // one: 1.5 becomes 1 and lists 15000506. The 0.5 after it is in range, so only the views are
  // redrawn.
  RunRows(s, {
                 {15000504, {}, "'Brick'", {}},
                 {15000505, {}, "visible rgb=16,32,48", {}},
                 {15000506, 1.5, "visible real=1", {15000506}, "views "},
                 {15000506, 0.5, "visible real=0.5", {}, "views "},
                 {15000507, -3.0, "visible real=-3", {}, "views "},
                 {15000508, {}, "enabled hidden", {}},
                 {15000509, {}, "disabled hidden", {}},
                 {15000510, {}, "visible ''", {}},
                 {15000511, {}, "visible ''", {}},
                 {15000521, {}, "visible ''", {}},
                 {15000513, 2, "enabled choice=2", {}},
                 {15000518, {}, "enabled [0:Brick|1:Stone]", {}},
             });
  EXPECT_EQ(a->GetTransparency(), 0.5);
  EXPECT_EQ(a->GetExposure(), -3.0);
  // Sends a colour record without a colour, which a table row cannot do because RunRows skips the
  // write for monostate. The states after it show that the other values are untouched.
  s.Write(15000505, std::monostate{});
  EXPECT_EQ(s.State(15000506, true), "visible real=0.5 range=0..1");
  EXPECT_EQ(s.State(15000507, true), "visible real=-3 range=-100..100");

  // The database puts the latest selected material first.
  s.kernel.Db().AddToSelection(b->GetId());
  // Hidden now means that the selected materials disagree: the first has exposure -3, the second
  // 0, and the value shown is that of the latest selected. Transparency is still 0.5 on both and
  // stays visible until one is set to 0.25.
  EXPECT_EQ(s.State(15000507), "hidden real=0");
  EXPECT_EQ(s.State(15000506), "visible real=0.5");
  b->SetTransparency(0.25);
  EXPECT_EQ(s.State(15000506), "hidden real=0.25");
  EXPECT_EQ(s.State(15000510), "hidden");
  const int steps = s.kernel.UndoCount();
  s.Write(15000504, std::string("Clay"));
  EXPECT_EQ(s.State(15000512), "int=" + std::to_string(b->GetId()));
  // One undo step per renamed material, hence two for the pair.
  EXPECT_EQ(s.kernel.UndoCount(), steps + 2);
  EXPECT_EQ(s.kernel.UndoLabels().back().ToUtf8(), "Change labels");
  EXPECT_EQ(b->GetName().ToUtf8(), "Clay");
  // Searching backwards from position 0 is a prefix test. The second material cannot be pinned to
  // plain "Clay", which the first one has taken, so only the start of its name is checked.
  EXPECT_EQ(a->GetName().ToUtf8().rfind("Clay", 0), 0u);
  // A single call to the action manager restores both names, although the rename added two steps
  // to the count.
  s.kernel.Main().GetActionManager().Undo();
  EXPECT_EQ(a->GetName().ToUtf8(), "Brick");
  EXPECT_EQ(b->GetName().ToUtf8(), "Stone");
}

// Cameras: focal length clamped to 2..200 mm, position and rotation (in
// degrees) of the single camera, renames one step per camera.
TEST(SgWidgetItems, CameraItems) {
  ItemsScene s;
  auto* camera = s.Add(new CsgCamera, true);
  camera->SetName(CdnString(u"Cam"));
  // The focal length item refreshes itself on every write, even for 35, which needs no clamping.
  // Position and rotation writes refresh 15000635 instead.
  RunRows(s, {
                 {15000501, 1.0, "enabled real=2", {15000501}},
                 {15000501, 500.0, "enabled real=200", {15000501}},
                 {15000501, 35.0, "enabled real=35", {15000501}},
                 {15000550, 1.5, "rw real=1.5", {15000635}},
                 {15000552, -2.0, "rw real=-2", {15000635}},
                 {15000554, 45.0, "rw real=45", {15000635}},
                 {15000556, {}, "rw 'Cam'", {}},
             });
  // 45 degrees in the item are pi / 4 radians in the camera; the position is passed on unchanged.
  EXPECT_NEAR(camera->GetTransform().GetRotation().y, 0.7853981633974483, 1e-15);
  EXPECT_EQ(camera->GetTransform().GetTranslation().z, -2.0);
  // A camera without a shot keeps its image-plane distance.
  const double plane = camera->GetImagePlaneDistance();
  s.Write(15000502, 7.0);
  EXPECT_EQ(camera->GetImagePlaneDistance(), plane);
  // Document kind 5 hides the image-plane item. The kind is put back at once because the checks
  // below expect the item to be answered.
  s.kernel.Db().SetDocumentKind(5);
  EXPECT_EQ(s.State(15000502), "hidden");
  s.kernel.Db().SetDocumentKind(0);

  auto* second = s.Add(new CsgCamera, true);
  second->SetName(CdnString(u"Other"));
  // With two cameras the focal length is not answered, while the name item shows the latest
  // selected one.
  EXPECT_EQ(s.State(15000501), "unanswered");
  EXPECT_EQ(s.State(15000556), "rw 'Other'");
  // The distance is written as a whole number, which equals the "%.6g" text only while the default
  // distance has no fraction.
  EXPECT_EQ(s.State(15000502), "enabled visible real=" + std::to_string(int(plane)));
  // One camera now differs from the other, and the item hides instead of showing either distance.
  second->SetImagePlaneDistance(plane + 1);
  EXPECT_EQ(s.State(15000502), "hidden");
  const int steps = s.kernel.UndoCount();
  s.Write(15000556, std::string("Pair"));
  EXPECT_EQ(s.kernel.UndoCount(), steps + 2);
  s.Write(15000550, 9.0);  // two selected: nothing
  // Still the 1.5 from the table: position items act on a single camera only, so the 9.0 went
  // nowhere.
  EXPECT_EQ(camera->GetTransform().GetTranslation().x, 1.5);
}

// Rulers in millimetres and degrees; an end point entered in world
// coordinates; several selected show the last ruler's name only.
TEST(SgWidgetItems, RulerItems) {
  ItemsScene s;
  s.preferences.GetPreferences().SetDistMeasurementUnits(0);
  auto* ruler = s.Add(new CsgDistanceRuler(1, 0, 0, 2.5, 0, 0), true);
  ruler->SetName(CdnString(u"Span"));
  // Points are in metres and lengths in millimetres: from x = 1 to x = 2.5 is 1.5, shown as 1500.
  // Moving the end to x = 4 gives 3000, and an end z of 2 gives 2000 in 15000570. Each end-point
  // write refreshes the four computed lengths.
  RunRows(s, {
                 {15000557, {}, "visible rw 'Span'", {}},
                 {15000558, {}, "visible real=1", {}},
                 {15000561, {}, "visible real=2.5", {}},
                 {15000566, {}, "visible ro real=1500", {}},
                 {15000567, {}, "visible ro 'mm'", {}},
                 {15000568, {}, "visible ro real=1500", {}},
                 {15000564, {}, "visible", {}},
                 {15000561, 4.0, "visible real=4", {15000566, 15000568, 15000569, 15000570}, "views "},
                 {15000566, {}, "visible ro real=3000", {}},
                 {15000563, 2.0, "visible real=2", {15000566, 15000568, 15000569, 15000570}, "views "},
                 {15000570, {}, "visible ro real=2000", {}},
             });
  // Editing the end point must leave the start where it was in world space.
  EXPECT_EQ(ruler->PointToWorld(ruler->GetFirstPoint()).x, 1.0);

  // The three points are (0,0,0), (1,0,0) and (0,1,0). The expected 90 degrees is the angle at the
  // first one; at either of the others it would be 45.
  auto* angle = s.Add(new CsgAngleRuler(0, 0, 0, 1, 0, 0, 0, 1, 0), false);
  angle->SetName(CdnString(u"Corner"));
  s.kernel.Db().ClearSelection(4);
  s.kernel.Db().AddToSelection(angle->GetId());
  // Items for a distance ruler's points stay visible here but carry no value, and a write to
  // 15000561 changes nothing, refreshes nothing and redraws nothing.
  RunRows(s, {
                 {15000564, {}, "enabled visible ro 'deg'", {}},
                 {15000565, {}, "visible ro real=90", {}},
                 {15000558, {}, "visible", {}},
                 {15000561, 4.0, "visible", {}},
             });
  s.kernel.Db().AddToSelection(ruler->GetId());
  // The last ruler in the database's selection order (latest first).
  EXPECT_EQ(s.State(15000557), "visible 'Corner'");
  // Measurements are hidden as soon as several rulers are selected; the name is what remains, and
  // writing it renames both, one undo step each.
  EXPECT_EQ(s.State(15000566), "hidden");
  const int steps = s.kernel.UndoCount();
  s.Write(15000557, std::string("Both"));
  EXPECT_EQ(s.kernel.UndoCount(), steps + 2);
}

// Entities, show and hide, world space, mapping groups.
TEST(SgWidgetItems, EntityShowHideWorldSpaceAndMappingItems) {
  ItemsScene s;
  auto* mesh = s.Add(new CsgMesh, true);
  mesh->SetName(CdnString(u"Wall"));
  CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateGrid(1.0f, 2, 1);
  // Both meshes are made hideable, as the show and hide items below are to act on them.
  mesh->SetHideable(true);
  auto* other = s.Add(new CsgMesh, false);
  other->SetHideable(true);
  EXPECT_EQ(s.State(15000571), "'Wall'");
  EXPECT_EQ(s.State(15000572), "visible '2 faces'");
  EXPECT_EQ(s.State(15000579), "enabled '&Hide\tCtrl+H'");
  EXPECT_EQ(s.State(15000580), "enabled 'Show &only selected\tCtrl+Shift+H'");

  // Created only now, so that notifications from building the scene are not counted.
  NotificationRecorder shown({CsgNotifier::kType});
  s.Write(15000579, Param{0});
  EXPECT_FALSE(mesh->IsShown());
  EXPECT_EQ(s.State(15000579), "enabled 'S&how\tCtrl+H'");
  s.Write(15000579, Param{0});
  EXPECT_TRUE(mesh->IsShown());
  // Show only selected keeps the selected mesh and hides the other one; 15000581 then brings
  // everything back.
  s.Write(15000580, Param{0});
  EXPECT_TRUE(mesh->IsShown());
  EXPECT_FALSE(other->IsShown());
  s.Write(15000581, Param{0});
  EXPECT_TRUE(other->IsShown());
  // Four writes were made since the recorder started: hide, show, only selected, show all.
  EXPECT_EQ(shown.Count(CsgNotifier::kType, CsgShowHideTransformedNotifier::kSubId), 4);
  // Disagreement shows all.
  s.kernel.Db().AddToSelection(other->GetId());
  // One selected mesh is now shown and the other hidden. Flipping each would just swap them; the
  // expected result is that both are shown.
  other->SetShown(false);
  s.Write(15000579, Param{0});
  EXPECT_TRUE(mesh->IsShown() && other->IsShown());
  // Mode 128 disables both commands without changing their texts; 16 is restored for the checks
  // that follow.
  s.scene.SetSelectionMode(128);
  EXPECT_EQ(s.State(15000579), "disabled '&Hide\tCtrl+H'");
  EXPECT_EQ(s.State(15000580), "disabled 'Show &only selected\tCtrl+Shift+H'");
  s.scene.SetSelectionMode(16);
  EXPECT_EQ(s.State(15000572), "hidden");
  const int steps = s.kernel.UndoCount();
  // Two meshes are selected, so two steps are added. The latest selected takes "Part" and the
  // first mesh ends up as "Part_2", the name the mapping rows below expect.
  s.Write(15000571, std::string("Part"));
  EXPECT_EQ(s.kernel.UndoCount(), steps + 2);
  EXPECT_EQ(s.kernel.UndoLabels().back().ToUtf8(), "Change labels");

  // World space: distances in display units (cm here); below 0.001 the value
  // is ignored but the item still refreshes.
  s.preferences.GetPreferences().SetDistMeasurementUnits(1);
  auto* ws = s.Add(new CsgWorldSpace, false);
  s.kernel.Sg().SetCurrentWorldSpace(ws);
  // 250 cm is stored as 2.5. The rejected 0.0005 leaves that value alone but refreshes 15000573,
  // so the widget drops what was typed. Clicking 15000576 reaches the scene's cancel hook.
  RunRows(s, {
                 {15000573, 250.0, "enabled real=250", {15000575, 15000576, 15000577, 15000578, 15000573}},
                 {15000573, 0.0005, "enabled real=250", {15000573}},
                 {15000578, {}, "enabled checked", {}},
                 {15000577, {}, "disabled", {}},
                 {15000575, {}, "disabled", {}},
                 {15000576, Param{0}, "enabled checked", {}, "cancel "},
             });
  EXPECT_DOUBLE_EQ(ws->GetReferenceDistance(), 2.5);
  // Item 15000577, disabled in the table above, becomes available for document kind 5; the kind is
  // restored for the mapping part.
  s.kernel.Db().SetDocumentKind(5);
  EXPECT_EQ(s.State(15000577), "enabled checked");
  s.kernel.Db().SetDocumentKind(0);

  // Mapping groups of the selected mesh.
  auto* material = new CsgTexturableColorMaterial;
  material->SetName(CdnString(u"Brick"));
  s.kernel.Db().AddMaterial(material, false);
  // Both meshes were still selected from the rename. Only one may remain, since the mapping items
  // below describe the groups of that mesh.
  s.kernel.Db().ClearSelection(4);
  s.kernel.Db().AddToSelection(mesh->GetId());
  // u-to-v ratio 2 (the fourth argument), v scale 0.5: the u scale is 1.
  s.kernel.Sg().CreateMappingGroup(mesh, material, {mesh->GetTopoMesh().GetFace(0)}, 2.0f, 0.5f);
  s.preferences.GetPreferences().SetDistMeasurementUnits(2);
  // The group's first name is made from its mesh, "Part_2" plus "_MG". The u scale is the ratio
  // times the v scale, 2 x 0.5 = 1, and prints as 1.000000 with this unit setting.
  RunRows(s, {
                 {15000638, {}, "'Part_2_MG'", {}},
                 {15000639, {}, "visible '1.000000'", {}},
                 {15000640, {}, "visible '0.500000'", {}},
                 {15000641, {}, "visible 'Brick'", {}},
                 {15000642, {}, "visible 'Part_2'", {}},
                 {15000643, {}, "enabled visible", {}},
                 {15000638, std::string("Front"), "'Front'", {15000638}},
                 {15000643, Param{0}, "enabled visible", {15000643}, "views "},
                 {15000644, Param{0}, "enabled visible", {15000644}, "views "},
             });
  // The two group commands at the end of the table must leave the mesh selected and not pull in
  // the other one.
  EXPECT_TRUE(mesh->IsSelected());
  EXPECT_FALSE(other->IsSelected());
  // The scale texts depend on the display unit: the same u scale of 1 now reads 0.000001.
  s.preferences.GetPreferences().SetDistMeasurementUnits(0);
  EXPECT_EQ(s.State(15000639), "visible '0.000001'");
  // The material's mapping groups and the meshes that use it.
  const std::int32_t group = s.scene.GetFirstMappingGroupToEdit();
  s.kernel.Db().AddToSelection(material->GetId());
  // The list is keyed by the group's id and labelled "FaceGroup_" with that id, not with the name
  // "Front" given above.
  EXPECT_EQ(s.State(15000516), "enabled [" + std::to_string(group) + ":FaceGroup_" + std::to_string(group) + "]");
  // The meshes using the material are numbered from 0 instead of keyed by id. Only the first mesh
  // appears, as the other has no face in the group.
  EXPECT_EQ(s.State(15000514), "enabled [0:Part_2]");
}

}  // namespace
