// The rectangle tracker's event rules and rectangle bookkeeping (no view).
#include "kernel/tracker/CdnToolRectTracker.h"

#include <gtest/gtest.h>

#include <array>

using namespace zp;

namespace {
// The x, y pair is passed again as the last pair, so these events carry no third position of their
// own.
CdnToolEvent TrackerEvent(std::uint32_t flags, int x, int y, int pressX, int pressY) {
  return CdnToolEvent(nullptr, flags, x, y, pressX, pressY, x, y);
}
std::array<int, 4> Corners(const CdnRect& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

// Shift and Alt must both be down with the left button. Dropping Alt or adding Ctrl or Meta
// refuses the event, while the kToolMouseEvent bit makes no difference.
TEST(RectTracker, AcceptsLeftDragWithShiftAndAltOnly) {
  const struct {
    std::uint32_t flags;
    bool accepted;
  } cases[] = {
      {kToolLeftButton | kToolShift | kToolAlt, true},
      {kToolLeftButton | kToolShift | kToolAlt | kToolMouseEvent, true},
      {kToolLeftButton | kToolShift | kToolAlt | kToolCtrl, false},
      {kToolLeftButton | kToolShift | kToolAlt | kToolMeta, false},
      {kToolLeftButton | kToolShift, false},
      {kToolRightButton | kToolShift | kToolAlt, false},
  };
  CdnToolRectTracker tracker;
  CdnTool& tool = tracker;
  for (const auto& c : cases) {
    CdnToolEvent event = TrackerEvent(c.flags, 0, 0, 0, 0);
    EXPECT_EQ(tool.AcceptsEvent(event), c.accepted) << c.flags;
    EXPECT_EQ(tool.GetCursorId(event), -1);
  }
}

TEST(RectTracker, KeepsCornersAsDraggedAndResetsOnRelease) {
  CdnToolRectTracker tracker;
  CdnTool& tool = tracker;
  EXPECT_FALSE(tool.GetFlag3());
  const std::uint32_t drag = kToolLeftButton | kToolShift | kToolAlt;
  CdnToolEvent press = TrackerEvent(drag, 50, 40, 50, 40);
  tool.OnButtonDown(press);
  EXPECT_EQ(Corners(tracker.current), (std::array<int, 4>{50, 40, 50, 40}));  // a click: zero size at the press point
  CdnToolEvent up_left = TrackerEvent(drag, 10, 5, 50, 40);
  tool.OnMouseDrag(up_left);
  // The press point stays in left/top and the pointer goes into right/bottom. Dragging from (50,
  // 40) to (10, 5) therefore leaves left 50 greater than right 10, and code that reads current has
  // to cope with reversed corners.
  EXPECT_EQ(Corners(tracker.current), (std::array<int, 4>{50, 40, 10, 5}));
  tool.OnButtonUp(up_left);
  // Release zeroes current and previous together, so neither carries a corner over into the next
  // drag.
  EXPECT_EQ(Corners(tracker.current), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Corners(tracker.previous), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(tool.GetFlag3());
}
