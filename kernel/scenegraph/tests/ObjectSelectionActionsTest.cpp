// The object and material actions and the selection actions: ownership,
// re-insertion under old ids, the delete-entities rules, the notify rule of
// the resets and the order of component restores.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "kernel/scenegraph/CsgKernelActions.h"
#include "kernel/scenegraph/CsgMappingActions.h"
#include "kernel/scenegraph/CsgPropertyActions.h"
#include "kernel/scenegraph/CsgSelectionActions.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <utility>
#include <vector>

using namespace zp;

namespace {

// Follows ownership of a tree through the undo history: the scene holds it while the addition is
// done, the action while it is undone. SgTestMesh::live counts the meshes in existence, so a leak
// leaves it too high and a second free too low.
TEST(SgObjectActions, AddUndoRedoKeepsTheIdAndDroppingFreesTheTreeOnce) {
  const int live = SgTestMesh::live;
  {
    SgTestKernel kernel;
    auto* group = new CsgGroup;
    auto* inner = new CsgGroup;
    inner->SetParent(group);
    MakeGridMesh("A", 1, 1)->SetParent(inner);
    MakeGridMesh("B", 1, 1)->SetParent(group);
    const std::int32_t id = kernel.Sg().AddObject(group, false, true);
    EXPECT_EQ(SgTestMesh::live, live + 2);
    kernel.Undo();
    EXPECT_EQ(kernel.Db().GetEntity(id), nullptr);
    // The whole tree leaves with its root. The count of 4 after redo is the two groups and the two
    // meshes.
    EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 0);
    kernel.Redo();
    EXPECT_EQ(kernel.Db().GetEntity(id), group);
    EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 4);
    kernel.Undo();
    // A new edit drops the redo history: the action frees its tree.
    kernel.Sg().AddMaterial(new CsgTexturableColorMaterial);
    EXPECT_EQ(SgTestMesh::live, live);
  }
  // Read after the kernel has gone: the tree was freed with the dropped action, and the kernel
  // must not free it again.
  EXPECT_EQ(SgTestMesh::live, live);
}

// Undo restores the id and the object but not the position. The children go from A, B to B and
// then to B, A.
TEST(SgObjectActions, DeletedChildComesBackAsTheLastChildUnderItsId) {
  SgTestKernel kernel;
  auto* group = new CsgGroup;
  auto* first = MakeGridMesh("A", 1, 1);
  first->SetParent(group);
  MakeGridMesh("B", 1, 1)->SetParent(group);
  kernel.Sg().AddObject(group, false, true);
  const std::int32_t id = first->GetId();
  kernel.Sg().DeleteObject(id);
  EXPECT_EQ(group->GetChildCount(), 1);
  EXPECT_EQ(kernel.Db().GetEntity(id), nullptr);
  kernel.Undo();
  EXPECT_EQ(kernel.Db().GetEntity(id), first);
  EXPECT_EQ(group->GetChild(1), first);
  // An id that names nothing: nothing happens, the action is still kept.
  const int undo = kernel.UndoCount();
  kernel.Sg().DeleteObject(MakeElementId(KindEntity, 500));
  EXPECT_EQ(kernel.UndoCount(), undo + 1);
}

// Deletes a tree by its root where one group must survive, then checks what stays linked, what
// undo selects and publishes, and that the nodes held by the deletion are freed with the kernel.
TEST(SgObjectActions, DeleteEntitiesRemovesEmptiedParentsAndRestoresSelected) {
  const int live = SgTestMesh::live;
  const int locators = SgTestLocator::live;
  {
    SgTestKernel kernel;
    NotificationRecorder recorder({CsgNotifier::kType});
    // G -> {H -> {A}, K -> {B, L}}: H empties, K keeps its locator.
    auto* g = new CsgGroup;
    auto* h = new CsgGroup;
    auto* k = new CsgGroup;
    h->SetParent(g);
    k->SetParent(g);
    MakeGridMesh("A", 1, 1)->SetParent(h);
    MakeGridMesh("B", 1, 1)->SetParent(k);
    auto* locator = new SgTestLocator;
    locator->SetParent(k);
    kernel.Sg().AddObject(g, false, true);
    kernel.Sg().DeleteEntities({g});
    // The undo entry is labelled with a single space, although the action's own display name is
    // "Delete objects".
    EXPECT_EQ(kernel.UndoLabels().back(), CdnString(u" "));
    // Of the six nodes only K is still in the database: G, H, both meshes and the locator have
    // left it.
    EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 1);
    EXPECT_EQ(kernel.Db().GetEntity(k->GetId()), k);
    // Leaving the database does not cut these parent links. The locator still hangs under K, which
    // is what keeps K from counting as emptied, and H still hangs under G.
    EXPECT_EQ(locator->GetParent(), k);
    EXPECT_EQ(h->GetParent(), g);
    // The addition and the deletion have published too; cleared so that the sequence below is that
    // of the undo alone.
    recorder.seen.clear();
    kernel.Undo();
    EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 6);
    // Every restored node ends selected; K never left.
    for (auto it = kernel.Db().GetEntityIterator(); !it.IsDone(); it.Next())
      EXPECT_EQ(it.Current()->IsSelected(), it.Current() != k);
    const std::vector<std::int32_t> subs = SceneGraphSubIds(recorder);
    // Guards the index subs.size() - 2 below, which would wrap round on a shorter list.
    ASSERT_GE(subs.size(), 2u);
    EXPECT_EQ(subs[subs.size() - 2], CsgAddEntityNotifier::kSubId);
    EXPECT_EQ(subs.back(), CsgSelectionChangedNotifier::kSubId);
    // Leaves the deletion done when the scope ends, so the removed nodes belong to the action and
    // not to the scene when the kernel is destroyed.
    kernel.Redo();
    EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 1);
  }
  // The done deletion on the undo stack freed what it held.
  EXPECT_EQ(SgTestMesh::live, live);
  EXPECT_EQ(SgTestLocator::live, locators);
}

TEST(SgObjectActions, DeleteEntitiesRedoRemovesWhatTheFirstRunRemoved) {
  SgTestKernel kernel;
  // G -> {P -> {M}}, G -> {Q -> {N}, L}: deleting M empties P, which stays
  // among G's children; deleting N empties Q while G keeps its locator.
  auto* g = new CsgGroup;
  auto* p = new CsgGroup;
  auto* q = new CsgGroup;
  p->SetParent(g);
  q->SetParent(g);
  auto* m = MakeGridMesh("M", 1, 1);
  m->SetParent(p);
  auto* n = MakeGridMesh("N", 1, 1);
  n->SetParent(q);
  (new SgTestLocator)->SetParent(g);
  kernel.Sg().AddObject(g, false, true);
  // One emptied group, then both, then the whole tree through its root. Each case undoes its
  // deletion at the end, so the next one starts again from all six nodes.
  const std::vector<std::vector<CdnEntity*>> cases = {{m}, {m, n}, {g}};
  for (const auto& nodes : cases) {
    kernel.Sg().DeleteEntities(nodes);
    const std::string done = DumpScene(kernel.Db(), kernel.Scene());
    // Compared apart from the dump, because an emptied group can be out of the database and still
    // be among G's children.
    const std::size_t children = static_cast<std::size_t>(g->GetChildCount());
    // The second round catches a redo that works once but leaves the action holding different
    // nodes for the next undo.
    for (int round = 0; round < 2; ++round) {
      kernel.Undo();
      EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 6);
      kernel.Redo();
      EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), done) << round;
      EXPECT_EQ(static_cast<std::size_t>(g->GetChildCount()), children) << round;
    }
    kernel.Undo();
    // Undo gives every node back selected; clear that for the next case.
    kernel.Scene().DeselectEntities({g, p, q, m, n}, false);
    // The entity count alone would not show a node put back under the wrong group, so the parent
    // links are checked as well.
    EXPECT_EQ(p->GetParent(), g);
    EXPECT_EQ(m->GetParent(), p);
    EXPECT_EQ(n->GetParent(), q);
  }
}

// A group that a deletion emptied stays among its parent's children while
// that deletion holds it; deleting the parent afterwards neither brings it
// back on undo nor frees it a second time.
TEST(SgObjectActions, DeletingAParentKeepsWhatAnEarlierDeletionHolds) {
  const int live = SgTestMesh::live;
  // Runs the same story with both ways of deleting the parent, DeleteObject and DeleteEntities.
  // The kernel lives inside the loop, so each run is completely torn down before the next.
  for (const bool wholeObject : {true, false}) {
    SCOPED_TRACE(wholeObject);
    SgTestKernel kernel;
    // G -> {P -> {M}, N}.
    auto* g = new CsgGroup;
    auto* p = new CsgGroup;
    p->SetParent(g);
    auto* m = MakeGridMesh("M", 1, 1);
    m->SetParent(p);
    auto* n = MakeGridMesh("N", 1, 1);
    n->SetParent(g);
    kernel.Sg().AddObject(g, false, true);
    kernel.Sg().DeleteEntities({m});
    // The test depends on this: P was emptied by the deletion of M and is out of the database, but
    // is still among G's children when G is deleted.
    ASSERT_EQ(kernel.Db().GetEntity(p->GetId()), nullptr);
    // The state after the first deletion only; the dump called second is the state after both. The
    // rounds below move between these two and the full tree.
    const std::string first = DumpScene(kernel.Db(), kernel.Scene());
    if (wholeObject)
      kernel.Sg().DeleteObject(g->GetId());
    else
      kernel.Sg().DeleteEntities({g});
    const std::string second = DumpScene(kernel.Db(), kernel.Scene());
    for (int round = 0; round < 2; ++round) {
      // Undoing a deletion selects what it restores; compare without that.
      kernel.Undo();
      kernel.Scene().DeselectEntities({g, n}, false);
      EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), first) << round;
      // Undoes the earlier deletion. Only now may P return, under its old id and with M inside it,
      // which brings the count to four: G, P, M and N.
      kernel.Undo();
      EXPECT_EQ(kernel.Db().GetEntity(p->GetId()), p) << round;
      EXPECT_EQ(m->GetParent(), p) << round;
      kernel.Scene().DeselectEntities({p, m}, false);
      EXPECT_EQ(kernel.Db().GetEntityIterator().Count(), 4) << round;
      // Two redos for the two undos, the deletion of M first and that of G after it.
      kernel.Redo();
      kernel.Redo();
      EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), second) << round;
    }
    // Both deletions stay done while the kernel goes: each node is freed once.
  }
  // A node held by both deletions would be freed twice and pull the count below its start; one
  // held by neither would leave it above.
  EXPECT_EQ(SgTestMesh::live, live);
}

// The material changes hands at every step: the database has it while it is added, and the undone
// addition or the done deletion keeps it otherwise. The same pointer must come back under the same
// id each time.
TEST(SgObjectActions, MaterialsKeepTheirIdAndAreFreedOnce) {
  SgTestKernel kernel;
  auto* material = new CsgTexturableColorMaterial;
  const std::int32_t id = kernel.Sg().AddMaterial(material);
  kernel.Undo();
  EXPECT_EQ(kernel.Db().GetMaterial(id), nullptr);
  kernel.Redo();
  EXPECT_EQ(kernel.Db().GetMaterial(id), material);
  kernel.Sg().DeleteMaterial(id);
  EXPECT_EQ(kernel.Db().GetMaterial(id), nullptr);
  kernel.Undo();
  EXPECT_EQ(kernel.Db().GetMaterial(id), material);
  kernel.Redo();
  // Left done on the stack: the sanitized run shows it freed at the end.
}

// The actions are only built, asked for their name and destroyed, never run. Their constructors
// and destructors therefore have to cope with the null pointers and empty lists given here.
TEST(SgActions, DisplayNames) {
  std::vector<CdnEntity*> none;
  CsgMappingGroup group;
  const std::pair<std::unique_ptr<CdnAction>, const char16_t*> cases[] = {
      {std::make_unique<CsgAddObjectAction>(nullptr, false, false), u"Add Object"},
      {std::make_unique<CsgAddMaterialAction>(nullptr), u"Add Object"},
      {std::make_unique<CsgDeleteObjectAction>(1), u"Remove Object"},
      {std::make_unique<CsgDeleteMaterialAction>(1), u"Remove Object"},
      {std::make_unique<CsgDeleteEntitiesAction>(none), u"Delete objects"},
      {std::make_unique<CsgResetTransformedSelectionAction>(none), u"Reset objects selection"},
      {std::make_unique<CsgResetMaterialSelectionAction>(std::vector<CdnElementNamed*>()), u"Reset objects selection"},
      {std::make_unique<CsgNewTransformedSelectionAction>(none, none), u"New objects selection"},
      {std::make_unique<CsgEditTransformedSelectionAction>(none, true), u"Edit objects selection"},
      {std::make_unique<CsgNewFacesSelectionAction>(nullptr, none, none, std::vector<std::int32_t>()),
       u"New faces selection"},
      {std::make_unique<CsgResetEdgesSelectionAction>(nullptr, none), u"Reset edges selection"},
      {std::make_unique<CsgNewVerticesSelectionAction>(nullptr, none, none, std::vector<std::int32_t>()),
       u"New vertices selection"},
      {std::make_unique<CsgNewMappingGroupSelectionAction>(CdnBitVector(), CdnBitVector()),
       u"New Mapping Group Selection"},
      {std::make_unique<CsgCreateMappingGroupAction>(nullptr, nullptr, nullptr, std::vector<CdnFace*>(), 1, 1),
       u"Create Mapping Group"},
      {std::make_unique<CsgTransformUVAction>(nullptr, nullptr, CsgUVOldValues()), u"Transform U V"},
      {std::make_unique<CsgInvertNormalsAction>(none, false), u"Invert faces normal"},
      {std::make_unique<CsgSetIntPropertyAction>(nullptr, 15000001, 1, 0), u"Set Int Property"},
      {std::make_unique<CsgSetTransformPropertyAction>(nullptr, 15000000, CsgTransformParams()),
       u"Set Transform Property"},
      {std::make_unique<CsgGlobalTransformAction>(nullptr, CsgTransformParams()), u"Global Transform"},
      {std::make_unique<CsgValidateWorldSpaceAction>(nullptr), u"Validate new WorldSpace"},
  };
  // Some names are shared: adding an object and adding a material both read "Add Object". The type
  // name in the message tells which action failed.
  for (const auto& [action, name] : cases)
    EXPECT_EQ(action->GetName(), CdnString(name)) << action->GetTypeName().ToUtf8();
}

// -------------------------------------------------------------- selection

TEST(SgSelectionActions, ResetPublishesAloneAndIsSilentInsideANewSelection) {
  SgTestKernel kernel;
  auto* a = MakeGridMesh("A", 1, 1);
  auto* b = MakeGridMesh("B", 1, 1);
  // Added selected, so there is an earlier selection for NewObjectsSelection to reset; b is added
  // unselected.
  kernel.Sg().AddObject(a, true, false);
  kernel.Sg().AddObject(b, false, false);
  NotificationRecorder recorder({CsgNotifier::kType, CdnSelectionChangeNotifier::kType});
  kernel.Sg().NewObjectsSelection({b});
  // Only the selection of b announces itself.
  EXPECT_EQ(recorder.Count(CdnSelectionChangeNotifier::kType), 1);
  EXPECT_FALSE(a->IsSelected());
  recorder.seen.clear();
  // The same kind of reset run as a step of its own publishes once, and its undo publishes once
  // more, which gives the total of 2.
  kernel.Sg().DoAction(new CsgResetTransformedSelectionAction({b}));
  EXPECT_EQ(recorder.Count(CdnSelectionChangeNotifier::kType), 1);
  kernel.Undo();
  EXPECT_EQ(recorder.Count(CdnSelectionChangeNotifier::kType), 2);
  EXPECT_TRUE(b->IsSelected());
}

// Node a is in both the old and the new selection. Undo must not clear it along with b just
// because it belongs to the new selection: {a} becomes {a, b} and then {a} again.
TEST(SgSelectionActions, NodeOfThePreviousSelectionIsSelectedAgainAfterUndo) {
  SgTestKernel kernel;
  auto* a = MakeGridMesh("A", 1, 1);
  auto* b = MakeGridMesh("B", 1, 1);
  kernel.Sg().AddObject(a, true, false);
  kernel.Sg().AddObject(b, false, false);
  kernel.Sg().NewObjectsSelection({a, b});
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());
  kernel.Undo();
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
}

// The node selection steps the tools take, undone step by step; the reset
// is two steps (the nodes, then the mapping groups).
TEST(SgSelectionActions, ToolSelectionStepsAreUndoneInTurn) {
  SgTestKernel kernel;
  auto* a = MakeGridMesh("A", 1, 1);
  auto* b = MakeGridMesh("B", 1, 1);
  kernel.Sg().AddObject(a, true, false);
  kernel.Sg().AddObject(b, false, false);
  // One row of the table: the call to make, the selection state expected after it, and how many
  // undo steps it takes to reverse.
  struct Step {
    const char* what;
    std::function<void(CsgKernel&)> run;
    bool a, b;  // selected afterwards
    int undoSteps;
  };
  const Step steps[] = {
      {"add b", [b](CsgKernel& k) { k.AddNodeToSelection(b); }, true, true, 1},
      {"remove a", [a](CsgKernel& k) { k.RemoveNodeFromSelection(a); }, false, true, 1},
      {"only a", [a](CsgKernel& k) { k.NewSelectionOf(a); }, true, false, 1},
      {"add b again", [b](CsgKernel& k) { k.AddNodeToSelection(b); }, true, true, 1},
      {"reset", [](CsgKernel& k) { k.ResetSelection(); }, false, false, 2},
  };
  std::vector<std::pair<bool, bool>> before;
  for (const Step& step : steps) {
    // Remembers the state each step starts from, which is what its undo must bring back. The pairs
    // for (a, b) are 10, 11, 01, 10 and 11, and the last step ends at 00.
    before.emplace_back(a->IsSelected(), b->IsSelected());
    step.run(kernel.Sg());
    EXPECT_EQ(a->IsSelected(), step.a) << step.what;
    EXPECT_EQ(b->IsSelected(), step.b) << step.what;
  }
  // Goes through the steps backwards. The test compares before it decrements, so i runs from 4
  // down to 0 and the unsigned index never wraps inside the body.
  for (std::size_t i = std::size(steps); i-- > 0;) {
    for (int u = 0; u < steps[i].undoSteps; ++u)
      ASSERT_GE(kernel.Undo(), 1) << "undo of " << steps[i].what;
    EXPECT_EQ(std::make_pair(a->IsSelected(), b->IsSelected()), before[i]) << "undo of " << steps[i].what;
  }
}

TEST(SgSelectionActions, EditWithNothingToChangeStillPublishes) {
  SgTestKernel kernel;
  auto* a = MakeGridMesh("A", 1, 1);
  kernel.Sg().AddObject(a, false, false);
  NotificationRecorder recorder({CsgNotifier::kType});
  kernel.refreshed.clear();
  auto* action = new CsgEditTransformedSelectionAction(a, false);
  // Node a is not selected, so deselecting it leaves the action with no nodes. It still runs,
  // publishes both notifications and refreshes the selection info item.
  EXPECT_TRUE(action->GetNodes().empty());
  kernel.Sg().DoAction(action);
  EXPECT_EQ(SceneGraphSubIds(recorder),
            (std::vector<std::int32_t>{CsgSelectionChangedNotifier::kSubId, CsgUpdateEntityNotifier::kSubId}));
  EXPECT_EQ(kernel.refreshed, std::vector<std::int32_t>{CsgKernel::kSelectionInfoItem});
}

TEST(SgSelectionActions, VertexResetClearsEveryKindAndUndoRestoresVerticesOnly) {
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 2, 2);
  kernel.Sg().AddObject(mesh, false, false);
  kernel.Sg().NewFacesSelection({mesh}, {0});
  std::vector<CdnVertex*> vertices;
  mesh->topo.GetSelectedVertices(vertices);
  // Selecting face 0 also selects its four corner vertices, so there is a vertex selection to
  // reset although no vertex was picked directly.
  ASSERT_EQ(vertices.size(), 4u);
  kernel.Sg().ResetVerticesSelection();
  std::vector<CdnFace*> faces;
  mesh->topo.GetSelectedFaces(faces);
  EXPECT_TRUE(faces.empty());
  EXPECT_FALSE(mesh->IsSelected());
  // Brings back the four vertices only. The face, although it was selected before the reset, stays
  // unselected, and no edge becomes selected.
  kernel.Undo();
  // Emptied first, so that the four counted below come from this query and not from the one before
  // the reset.
  vertices.clear();
  mesh->topo.GetSelectedVertices(vertices);
  EXPECT_EQ(vertices.size(), 4u);
  mesh->topo.GetSelectedFaces(faces);
  EXPECT_TRUE(faces.empty());
  std::vector<CdnEdge*> edges;
  mesh->topo.GetSelectedEdges(edges);
  EXPECT_TRUE(edges.empty());
}

struct EdgeOrderCase {
  // The edges picked by the second selection; the first selection is edge 3 in every case.
  std::vector<std::int32_t> targets;
  bool edgeThreeAfterUndo;
};

class SgEdgeSelectionOrder : public ::testing::TestWithParam<EdgeOrderCase> {};

// One target: the previous selection comes back first and the new edge is
// then cleared unless the previous selection held it; several: the new edges
// are cleared first.
TEST_P(SgEdgeSelectionOrder, PreviousSelectionIsRestoredBeforeOrAfter) {
  const EdgeOrderCase c = GetParam();
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 2, 2);
  kernel.Sg().AddObject(mesh, false, false);
  kernel.Sg().NewEdgesSelection({mesh}, {3});
  // The selection takes two lists of equal length, a mesh and an edge index for each pick, so the
  // mesh is repeated: targets {3, 5} go with {mesh, mesh}.
  std::vector<CdnEntity*> meshes(c.targets.size(), mesh);
  kernel.Sg().NewEdgesSelection(meshes, c.targets);
  kernel.Undo();
  EXPECT_EQ(mesh->topo.GetEdge(3)->selected != 0, c.edgeThreeAfterUndo);
}

// Edge 3 ends selected either way. With {3} it is restored and then spared by the clearing because
// the previous selection held it; with {3, 5} both edges are cleared first and edge 3 is restored
// afterwards.
INSTANTIATE_TEST_SUITE_P(Table, SgEdgeSelectionOrder,
                         ::testing::Values(EdgeOrderCase{{3}, true}, EdgeOrderCase{{3, 5}, true}));

// Undo of a new component selection gives back the selection it replaced,
// also when a new component was already in it: picking one of two selected
// faces, edges or vertices and undoing leaves both selected.
TEST(SgSelectionActions, UndoOfANewComponentSelectionRestoresTheOneItReplaced) {
  // The mode picks the component kind: 8 for faces, 4 for edges, 2 for vertices. Both lists hold
  // indices of that kind on the one mesh.
  struct Case {
    int mode;
    std::vector<std::int32_t> previous, targets;
    // The mesh then leaves the object selection, keeping its components.
    bool meshDeselected = false;
  };
  // For each kind the new selection lies inside the old one, is disjoint from it, or overlaps it,
  // as with faces {0, 1} and {1, 2}. The last three rows repeat one case of each kind with the
  // mesh deselected in between.
  const Case cases[] = {
      {8, {0, 1}, {1}},    {8, {0}, {1}},          {8, {0, 1}, {1, 2}},    {4, {3, 5}, {3}},
      {4, {3}, {5}},       {4, {3, 5}, {5, 6}},    {2, {2, 4}, {4}},       {2, {2}, {4}},
      {2, {2, 4}, {4, 5}}, {8, {0, 1}, {1}, true}, {4, {3, 5}, {3}, true}, {2, {2, 4}, {4, 5}, true},
  };
  for (const Case& c : cases) {
    SgTestKernel kernel;
    auto* mesh = MakeGridMesh("M", 2, 2);
    kernel.Sg().AddObject(mesh, false, false);
    kernel.Scene().mode = c.mode;
    // Makes a selection of the case's kind, repeating the mesh once for each index because the two
    // lists are matched by position.
    auto select = [&](const std::vector<std::int32_t>& indices) {
      const std::vector<CdnEntity*> meshes(indices.size(), mesh);
      if (c.mode == 8) kernel.Sg().NewFacesSelection(meshes, indices);
      if (c.mode == 4) kernel.Sg().NewEdgesSelection(meshes, indices);
      if (c.mode == 2) kernel.Sg().NewVerticesSelection(meshes, indices);
    };
    select(c.previous);
    if (c.meshDeselected) {
      // Mode 16 holds only for the reset; the component mode is put back before the second
      // selection is made.
      kernel.Scene().mode = 16;
      kernel.Sg().ResetObjectsSelection();
      kernel.Scene().mode = c.mode;
    }
    // Taken after the optional deselection, so undo must also leave the mesh out of the object
    // selection where it was out before.
    const std::string before = DumpScene(kernel.Db(), kernel.Scene());
    select(c.targets);
    const std::string after = DumpScene(kernel.Db(), kernel.Scene());
    for (int round = 0; round < 2; ++round) {
      kernel.Undo();
      EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), before) << c.mode << " " << c.targets.size() << " " << round;
      kernel.Redo();
      EXPECT_EQ(DumpScene(kernel.Db(), kernel.Scene()), after) << c.mode << " " << c.targets.size() << " " << round;
    }
  }
}

TEST(SgSelectionActions, ShortBitVectorDeselectsTheGroupsBeyondIt) {
  SgTestKernel kernel;
  auto* mesh = MakeGridMesh("M", 3, 1);
  kernel.Sg().AddObject(mesh, false, false);
  // The grid has three faces in a row and each gets its own group, so bit i of a vector stands for
  // group i.
  for (int f = 0; f < 3; ++f)
    kernel.Sg().CreateMappingGroup(mesh, nullptr, {mesh->topo.GetFace(f)}, 1, 1);
  // One vector covers all three groups, the other has a single bit and says nothing about groups 1
  // and 2.
  CdnBitVector all(3), first(1);
  for (int i = 0; i < 3; ++i)
    all.Set(i, true);
  first.Set(0, true);
  // The first argument is the selection being replaced, the second the new one. This call starts
  // from an empty vector and selects all three groups, so that the next call has something to
  // deselect.
  kernel.Sg().NewMappingGroupSelection(CdnBitVector(), all);
  kernel.Sg().NewMappingGroupSelection(all, first);
  const auto groups = kernel.Scene().manager.GetMappingGroups();
  EXPECT_TRUE((*groups.At(0))->IsSelected());
  EXPECT_FALSE((*groups.At(1))->IsSelected());
  EXPECT_FALSE((*groups.At(2))->IsSelected());
  // The selection kept by the database must agree with the flags on the groups: only group 0 is
  // left in it.
  EXPECT_EQ(kernel.Db().GetSelection(KindMappingGroup).Count(), 1);
}

}  // namespace
