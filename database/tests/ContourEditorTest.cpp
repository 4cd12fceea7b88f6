/*
 * Drives the 2D contour editor through a small concrete subclass and checks each edit together
 * with its undo and redo. The fixture puts two unit squares in a fresh database, and the tests
 * edit them by id and compare lists of positions and marks. Contours are looked up by id again
 * after an edit, because deleting nodes puts a new object under the same id. Drags follow a begin,
 * move, end order, and the undo step appears only at the end.
 */
#include "database/contours/CdnContourEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace zp;

namespace {

using Editor = CdnContourEditor<CdnPolygon2D>;
using Nodes = std::vector<std::pair<CdnVect2<double>, int>>;

// The shot kernel's part: the database and undo manager of a kernel, and a
// CopyWithoutNodes that puts the copy in the contour's place (or refuses, as
// the shot kernel does unless exactly one shot is selected).
class TestEditor : public Editor {
public:
  // The actions find their editor through this context; a manager without one leaves the contours
  // alone, as the last test shows.
  TestEditor() { manager.SetContext(static_cast<CdnActionHandler*>(this)); }
  CdnDatabase* GetEditedDatabase() override { return &db; }
  CdnActionManager* GetEditingActionManager() override { return &manager; }
  // The base makes the copy; this override frees the old contour and stores the copy under its id.
  // Pointers to the old contour and iterators into it must not be used afterwards. Null tells the
  // caller that nothing was replaced, and a refused copy is freed here.
  CdnPolygon2D* CopyWithoutNodes(std::int32_t id, const std::vector<Iterator>& nodes) override {
    CdnPolygon2D* copy = Editor::CopyWithoutNodes(id, nodes);
    if (!copy || !replaces) {
      delete copy;
      return nullptr;
    }
    // The old contour has to go first, since AddContour refuses an id that is in use.
    delete RemoveContour(id);
    AddContour(copy, id);
    return copy;
  }

  CdnDatabase db{true};
  CdnActionManager manager{100};
  bool replaces = true;
};

class ContourEditor : public ::testing::Test {
protected:
  void SetUp() override {
    first = AddSquare(0);
    second = AddSquare(10);
  }
  // Node 1 gets mark 7 so that a test can see whether marks survive an edit, and the fill value
  // and mask mode let the deletion test see that the copy keeps them. Passing -1 leaves the choice
  // of the id to the editor.
  std::int32_t AddSquare(double x0) {
    auto* polygon = new CdnPolygon2D;
    polygon->SetFillValue(3);
    polygon->SetMaskMode(1);
    for (const auto& [x, y] : {std::pair(x0, 0.0), std::pair(x0 + 1, 0.0), std::pair(x0 + 1, 1.0), std::pair(x0, 1.0)})
      polygon->AddNode({x, y});
    polygon->GetNode(1)->mark = 7;
    return editor.AddContour(polygon, -1);
  }
  CdnPolygon2D* Contour(std::int32_t id) { return editor.GetEditableContour(id); }
  // The nodes are copied out, so a list taken before an edit stays valid when the contour is
  // changed or replaced.
  Nodes NodesOf(std::int32_t id) {
    Nodes out;
    for (const auto& node : Contour(id)->GetNodes())
      out.emplace_back(node.position, node.mark);
    return out;
  }
  // The contour shows after; one undo gives before, one redo after again.
  void ExpectUndoRedo(std::int32_t id, const Nodes& before, const Nodes& after) {
    // The edit under test must be the latest step, as a single undo has to reach it. The contour
    // is left in its edited state.
    EXPECT_EQ(NodesOf(id), after);
    editor.manager.Undo();
    EXPECT_EQ(NodesOf(id), before);
    editor.manager.Redo();
    EXPECT_EQ(NodesOf(id), after);
  }
  // The index may equal the node count: At(first, 4) on a square steps past the last node, which
  // is where an added node is appended.
  CdnPolygon2D::Iterator At(std::int32_t id, int index) {
    CdnPolygon2D::Iterator it = Contour(id)->GetNodesIterator();
    for (int i = 0; i < index; ++i)
      it.Next();
    return it;
  }

  TestEditor editor;
  std::int32_t first = 0, second = 0;
};

Nodes Shifted(Nodes nodes, double dx, double dy) {
  for (auto& [position, mark] : nodes)
    position = {position.x + dx, position.y + dy};
  return nodes;
}

TEST_F(ContourEditor, AddedContourIsTheOnlySelectedOne) {
  EXPECT_EQ(first, MakeElementId(KindContour, 1));
  // Adding a contour moves the selection to it, so after SetUp only the second square is selected.
  EXPECT_EQ((std::vector<std::int32_t>{second}), [&] {
    std::vector<std::int32_t> ids;
    for (auto it = editor.db.GetSelection(KindContour); !it.IsDone(); it.Next())
      ids.push_back(it.Current());
    return ids;
  }());
  // An id in use is refused with -1 and the polygon stays the caller's, so the unique_ptr can free
  // it.
  auto taken = std::make_unique<CdnPolygon2D>();
  EXPECT_EQ(editor.AddContour(taken.get(), first), -1);
}

TEST_F(ContourEditor, DragIsOneStepWhoseUndoAndRedoFollowTheAccumulatedMoves) {
  const Nodes a = NodesOf(first), b = NodesOf(second);
  // No contour has number 99; the drag passes over it and still moves the two squares.
  editor.BeginMoveContours({first, second, MakeElementId(KindContour, 99)});
  EXPECT_EQ(NodesOf(first), a);  // nothing moves at the start
  // The offsets are steps, not totals: 1 and then 2 put the squares 3 to the right, and one undo
  // takes back all 3.
  EXPECT_TRUE(editor.MoveContours(1, 0));
  EXPECT_EQ(NodesOf(first), Shifted(a, 1, 0));
  EXPECT_TRUE(editor.MoveContours(2, 0));
  EXPECT_EQ(editor.manager.GetUndoCount(), 0);
  EXPECT_TRUE(editor.EndMoveContours());
  EXPECT_EQ(editor.manager.GetUndoCount(), 1);
  EXPECT_EQ(NodesOf(first), Shifted(a, 3, 0));
  EXPECT_EQ(NodesOf(second), Shifted(b, 3, 0));
  editor.manager.Undo();
  EXPECT_EQ(NodesOf(first), a);
  EXPECT_EQ(NodesOf(second), b);
  editor.manager.Redo();
  EXPECT_EQ(NodesOf(second), Shifted(b, 3, 0));
}

TEST_F(ContourEditor, DragWithoutMovesRecordsAStepThatChangesNothing) {
  const Nodes a = NodesOf(first);
  editor.BeginMoveContours({first});
  EXPECT_TRUE(editor.EndMoveContours());
  EXPECT_EQ(editor.manager.GetUndoCount(), 1);
  ExpectUndoRedo(first, a, a);
}

TEST_F(ContourEditor, MovesAndEndsWithoutAPendingDragOfTheirKindDoNothing) {
  EXPECT_FALSE(editor.MoveContours(1, 1));
  EXPECT_FALSE(editor.EndMoveContours());
  // A pending node drag is not a contour drag: the contour calls return false and leave it
  // pending, so EndMoveContourNodes still succeeds. After that nothing is pending and the same
  // call fails.
  editor.BeginMoveContourNodes(first, {0});
  EXPECT_FALSE(editor.MoveContours(1, 1));
  EXPECT_FALSE(editor.EndMoveContours());
  EXPECT_TRUE(editor.EndMoveContourNodes());
  EXPECT_FALSE(editor.MoveContourNodes(1, 1));
  EXPECT_FALSE(editor.EndMoveContourNodes());
}

// Edge cases over do, undo and redo: each edit runs on the first square and
// gives the expected nodes; undo gives the square back, redo the edit again.
TEST_F(ContourEditor, EdgeCasesOverDoUndoRedo) {
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::function<Nodes(Nodes)> expected;
  };
  const std::vector<Case> cases = {
      {"node indices naming no node are skipped",
       [this] {
         // A square has nodes 0 to 3, so only node 0 moves, from (0, 0) to (1, 1); even the
         // largest int32 is passed over.
         editor.BeginMoveContourNodes(first, {-1, 4, 1000, std::numeric_limits<std::int32_t>::max(), 0});
         editor.MoveContourNodes(1, 1);
         editor.EndMoveContourNodes();
       },
       [](Nodes n) {
         n[0].first = {n[0].first.x + 1, n[0].first.y + 1};
         return n;
       }},
      {"only indices naming no node: nothing moves",
       [this] {
         editor.BeginMoveContourNodes(first, {-5, 99});
         editor.MoveContourNodes(3, 3);
         editor.EndMoveContourNodes();
       },
       [](Nodes n) { return n; }},
      {"whole-contour drag",
       [this] {
         editor.BeginMoveContours({first});
         editor.MoveContours(-2, 0.5);
         editor.EndMoveContours();
       },
       [](Nodes n) { return Shifted(n, -2, 0.5); }},
      {"node added at the end",
       [this] {
         editor.AddContourNode(first, At(first, 4), {5, 5});
       },
       [](Nodes n) {
         // A node added by the editor starts with mark 0.
         n.emplace_back(CdnVect2<double>{5, 5}, 0);
         return n;
       }},
      {"first and last nodes deleted (the copy keeps positions, not marks)",
       [this] {
         editor.DeleteContourNodes(first, {At(first, 0), At(first, 3)});
       },
       [](Nodes n) {
         return Nodes{{n[1].first, 0}, {n[2].first, 0}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves its square edited, so each case gets a new one. The lambdas read
    // first through this and so act on the new square.
    first = AddSquare(0);
    const Nodes before = NodesOf(first);
    c.edit();
    ExpectUndoRedo(first, before, c.expected(before));
  }
}

TEST_F(ContourEditor, NodeDragMovesOnlyTheListedNodesAndKeepsMarks) {
  const Nodes a = NodesOf(first);
  editor.BeginMoveContourNodes(first, {1, 3, 40});
  editor.MoveContourNodes(0, 2);
  editor.MoveContourNodes(0.5, 0);
  editor.EndMoveContourNodes();
  Nodes want = a;
  // The two moves add up to (0.5, 2) for nodes 1 and 3, and index 40 names no node. Node 1 must
  // still have its mark 7, as want starts as a copy of a.
  for (int i : {1, 3})
    want[i].first = {want[i].first.x + 0.5, want[i].first.y + 2};
  ExpectUndoRedo(first, a, want);
}

TEST_F(ContourEditor, AddedNodeIsUndoneAndRedoneFromSnapshots) {
  const Nodes a = NodesOf(first);
  editor.AddContourNode(first, At(first, 2), {5, 5});
  Nodes want = a;
  // The node goes in before the one the iterator stands on: it becomes index 2, and the old nodes
  // 2 and 3 become 3 and 4.
  want.insert(want.begin() + 2, {CdnVect2<double>{5, 5}, 0});
  ExpectUndoRedo(first, a, want);
}

TEST_F(ContourEditor, DeletingEveryNodeKeepsTheContourUnderItsIdAndUndoBringsThemBack) {
  const Nodes a = NodesOf(first);
  // Kept for comparing addresses only, since the edit frees this object. The copy is made while
  // the old contour still exists, so the two addresses differ.
  CdnPolygon2D* before = Contour(first);
  editor.DeleteContourNodes(first, {At(first, 0), At(first, 1), At(first, 2), At(first, 3)});
  ASSERT_NE(Contour(first), nullptr);
  EXPECT_NE(Contour(first), before);  // the copy took its place
  EXPECT_EQ(Contour(first)->GetNodeCount(), 0);
  EXPECT_EQ(Contour(first)->GetFillValue(), 3);
  EXPECT_EQ(Contour(first)->GetMaskMode(), 1);
  editor.manager.Undo();
  EXPECT_EQ(NodesOf(first), a);
  editor.manager.Redo();
  EXPECT_EQ(Contour(first)->GetNodeCount(), 0);
}

TEST_F(ContourEditor, DeletingSomeNodesKeepsTheOthersInOrder) {
  const Nodes a = NodesOf(second);
  // The iterator into the first square matches no node of the second, so only node 1 goes and
  // nodes 0, 2 and 3 stay.
  editor.DeleteContourNodes(second, {At(second, 1), At(first, 2)});  // the second names another contour
  const Nodes want = {{a[0].first, 0}, {a[2].first, 0}, {a[3].first, 0}};
  EXPECT_EQ(NodesOf(second), want);
}

TEST_F(ContourEditor, RefusedReplacementLeavesTheContourAndStillRecordsAStep) {
  editor.replaces = false;
  const Nodes a = NodesOf(first);
  editor.DeleteContourNodes(first, {At(first, 0)});
  EXPECT_EQ(editor.manager.GetUndoCount(), 1);
  ExpectUndoRedo(first, a, a);
}

TEST_F(ContourEditor, MissingContoursAndOtherKindsAreSkipped) {
  auto* polygon3d = new CdnPolygon3D;
  polygon3d->AddNode({1, 2, 3});
  const std::int32_t id3d = editor.db.AddContour(polygon3d, false);
  // None of these ids names a 2D polygon, so each call has to return without touching anything,
  // undo and redo included.
  for (std::int32_t id : {id3d, MakeElementId(KindContour, 77), kFirstElementId}) {
    SCOPED_TRACE(id);
    editor.AddContourNode(id, At(first, 0), {1, 1});
    editor.DeleteContourNodes(id, {});
    editor.BeginMoveContourNodes(id, {0});
    editor.MoveContourNodes(1, 1);
    editor.EndMoveContourNodes();
    editor.manager.Undo();
    editor.manager.Redo();
  }
  EXPECT_EQ(polygon3d->GetNodeCount(), 1);
  // A contour of another type is not handed out and stays in the database, so polygon3d can still
  // be read here.
  EXPECT_EQ(editor.RemoveContour(id3d), nullptr);
  EXPECT_EQ(editor.db.GetContour(id3d), polygon3d);
}

TEST_F(ContourEditor, ActionsWithoutAnEditorContextChangeNothing) {
  CdnActionManager bare(10);
  const Nodes a = NodesOf(first);
  bare.Do(new CdnAddContourNodeAction<CdnPolygon2D>(first, At(first, 0), {9, 9}));
  bare.Undo();
  bare.Redo();
  EXPECT_EQ(NodesOf(first), a);
}

}  // namespace
