// The candidate axis lines the axis inference tries at an anchor point, seen
// by a camera on the +Z axis: which are dropped, and in which order the rest
// come.
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "toolcore/CfcSnapEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

using V = CdnVect3<double>;

// Joins the names with single spaces in list order, so one string comparison checks both which
// lines survive and their order; an empty list gives "".
std::string NamesOf(const std::vector<CfcColoredLine3D>& lines) {
  std::string names;
  for (const CfcColoredLine3D& line : lines)
    names += (names.empty() ? "" : " ") + line.name.ToUtf8();
  return names;
}

class AxisCandidates : public ::testing::Test {
protected:
  void SetUp() override {
    camera.GetTransform().SetTranslation(V(0, 0, 10));
    // The context is built on the camera's address, so `camera` is declared before `ctx` and
    // outlives it.
    ctx = std::make_unique<CsgDrawContext>(&camera);
  }
  // X, Y, Z and the XZ diagonal through the anchor and through a second
  // anchor beside it.
  void AddAxes(CfcSnapEvent& snap) const {
    snap.SetAnchorPoint(anchor);
    snap.AddAnchorPoint(V(5, 0, 0));
    // Makes the diagonal a unit vector: 0.5 + 0.5 = 1. It lies 45 degrees from both X and Z, so it
    // tells a nearly parallel line from one that is merely slanted.
    const double h = std::sqrt(0.5);
    snap.AddAxisThroughAnchors(V(1, 0, 0), CfcBgr(), CdnString("X"));
    snap.AddAxisThroughAnchors(V(0, 1, 0), CfcBgr(), CdnString("Y"));
    snap.AddAxisThroughAnchors(V(0, 0, 1), CfcBgr(), CdnString("Z"));
    snap.AddAxisThroughAnchors(V(h, 0, h), CfcBgr(), CdnString("XZ"));
  }

  const V anchor{0, 0, 0};
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
};

TEST_F(AxisCandidates, DroppedAndOrderedAtAnAnchor) {
  struct Case {
    const char* what;
    std::function<void(CfcSnapEvent&)> setUp;
    const char* names;
  };
  // LockOnPlane takes the point first and the normal second, SetWorkingPlane the other way round.
  // With normal (0, 1, 0) the Y axis has dot product 1 and is dropped; with (0, -1, 0) it is -1
  // and Y stays.
  const Case cases[] = {
      {"Z along the line of sight is dropped; of the tie X, Y the later goes first", [](CfcSnapEvent&) {}, "Y X XZ"},
      {"a line lock along X drops X", [](CfcSnapEvent& s) { s.LockOnLine(V(0, 0, 0), V(1, 0, 0)); }, "Y XZ"},
      {"a plane lock across X drops X", [](CfcSnapEvent& s) { s.LockOnPlane(V(0, 0, 0), V(1, 0, 0)); }, "Y XZ"},
      {"a working plane across Y drops Y", [](CfcSnapEvent& s) { s.SetWorkingPlane(V(0, 1, 0), V(0, 0, 0)); }, "X XZ"},
      {"the working plane's test is signed", [](CfcSnapEvent& s) { s.SetWorkingPlane(V(0, -1, 0), V(0, 0, 0)); },
       "Y X XZ"},
      {"no secondary candidates, no lines", [](CfcSnapEvent& s) { s.ClearSecondaryCandidates(); }, ""},
  };
  for (const Case& c : cases) {
    // A new snap event for each case keeps one case's lock or plane out of the next. The axes go
    // in before setUp, as the last case has to clear lines already added.
    CfcSnapEvent snap;
    AddAxes(snap);
    c.setUp(snap);
    EXPECT_EQ(NamesOf(snap.CollectAxisCandidates(anchor, ctx.get())), c.names) << c.what;
  }
}

// Adds no axis lines, so the lock by itself has to account for the candidate, and ClearCandidates
// has to remove it again.
TEST_F(AxisCandidates, LocksAreTheCandidatesAndAxesTheConstraint) {
  CfcSnapEvent snap;
  EXPECT_FALSE(snap.HasCandidates());
  snap.LockOnLine(V(0, 0, 0), V(1, 0, 0));
  EXPECT_TRUE(snap.HasCandidates());
  EXPECT_FALSE(snap.HasConstraint()) << "no axis line is followed";
  snap.ClearCandidates();
  EXPECT_FALSE(snap.HasCandidates());
}

}  // namespace
