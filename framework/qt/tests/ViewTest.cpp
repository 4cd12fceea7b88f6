// The OpenGL view base: its rectangle and its one periodic timer.
#include "QtTestSupport.h"

#include "framework/CdnTool.h"
#include "framework/qt/CdnView.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
class TestView : public CdnView {
public:
  void SetCursorId(int id) override { cursor = id; }
  void OnTimer(std::int32_t id) override { fired.push_back(id); }
  std::vector<std::int32_t> fired;
  int cursor = -1;
};

class View : public ::testing::Test {
protected:
  void SetUp() override {
    // A QOpenGLWidget must never be shown on the offscreen platform.
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    view = std::make_unique<TestView>();
    view->resize(640, 480);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  std::unique_ptr<TestView> view;
};

TEST_F(View, RectangleIsTheWidgetsSize) {
  CdnWinRect rect{5, 5, 5, 5};
  EXPECT_EQ(view->GetViewRect(rect), (CdnWinRect{0, 0, 640, 480}));
  CdnWinRect fromEvent;
  CdnToolEvent event(view.get(), 0, 10, 10);
  event.GetViewRect(fromEvent);
  EXPECT_EQ(fromEvent, (CdnWinRect{0, 0, 640, 480}));
  CdnWinRect untouched{1, 2, 3, 4};
  CdnToolEvent noView(nullptr, 0, 0, 0);
  noView.GetViewRect(untouched);
  EXPECT_EQ(untouched, (CdnWinRect{1, 2, 3, 4}));
  EXPECT_EQ(view->Query(1, 2, 3), -1);
}

TEST_F(View, RestartingTheTimerReplacesItsId) {
  view->StartTimer(11, 50);
  view->StartTimer(1, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->fired.size() >= 3; }));
  for (std::int32_t id : view->fired)
    EXPECT_EQ(id, 1);
  view->StopTimer(99);
  const std::size_t count = view->fired.size();
  QTest::qWait(30);
  EXPECT_EQ(view->fired.size(), count);
}
}  // namespace
