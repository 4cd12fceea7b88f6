/*
 * Runs timers keyed by integer id in a real Qt event loop and checks what their owner reports. A
 * small subclass records start notices and firings in two vectors, and a polling helper processes
 * events until a condition on firings or elapsed time holds. Each test creates the application
 * object before its first timer, because Qt timers depend on it.
 */
#include "framework/CdnTimersOwner.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <vector>

namespace {

QCoreApplication& App() {
  // Static because QCoreApplication keeps references to argc and argv for its whole life, which
  // outlasts this call.
  static int argc = 1;
  static char name[] = "framework_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives until exit
  return *QCoreApplication::instance();
}

class Owner : public CdnTimersOwner {
public:
  void OnTimer(std::int32_t id) override { fired.push_back(id); }
  void OnTimerStarted(std::int32_t id) override { started.push_back(id); }
  std::vector<std::int32_t> fired;
  std::vector<std::int32_t> started;
};

// Runs the event loop until the condition holds; false when a generous safety
// limit passes first (a hung timer, not a speed requirement).
template <class Cond> bool SpinUntil(Cond cond) {
  App();
  QDeadlineTimer limit(20000);
  while (!cond()) {
    if (limit.hasExpired()) return false;
    // The time bound hands control back, so a steady stream of events cannot keep the condition
    // and the limit from being checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace

TEST(CdnTimersOwner, TimersRepeatPerIdUntilStopped) {
  App();
  Owner owner;
  EXPECT_FALSE(owner.IsTimerActive(1));
  EXPECT_EQ(owner.GetElapsed(1), 0.0);
  owner.StartTimer(1, 1, false);
  owner.StartTimer(2, 1, false);
  EXPECT_TRUE(owner.IsTimerActive(1));
  EXPECT_EQ(owner.started, (std::vector<std::int32_t>{1, 2}));
  auto count = [&](int id) { return std::count(owner.fired.begin(), owner.fired.end(), id); };
  ASSERT_TRUE(SpinUntil([&] { return count(1) >= 3 && count(2) >= 3; }));
  owner.StopTimer(1);
  EXPECT_FALSE(owner.IsTimerActive(1));
  EXPECT_TRUE(owner.IsTimerActive(2));
  // Taken after the stop. While timer 2 goes on to six firings, timer 1 would have had time to
  // fire again.
  const auto firedOne = count(1);
  ASSERT_TRUE(SpinUntil([&] { return count(2) >= 6; }));
  EXPECT_EQ(count(1), firedOne);
  owner.StopTimer(99);  // no timer: nothing happens
}

TEST(CdnTimersOwner, RestartFlagDecidesWhetherARunningTimerStartsOver) {
  App();
  Owner owner;
  owner.StartTimer(5, 100000, false);
  // Lets at least 30 elapse first, so that a restart reads clearly lower than the saved value.
  ASSERT_TRUE(SpinUntil([&] { return owner.GetElapsed(5) >= 30; }));
  const double before = owner.GetElapsed(5);
  owner.StartTimer(5, 100000, false);  // left running: start time kept
  EXPECT_GE(owner.GetElapsed(5), before);
  EXPECT_EQ(owner.started.size(), 2u);  // told even when nothing changed
  owner.StartTimer(5, 100000, true);
  EXPECT_LT(owner.GetElapsed(5), before);
  EXPECT_TRUE(owner.IsTimerActive(5));
}

TEST(CdnTimersOwner, PrepareCreatesStoppedTimerOnceAndStopsARunningOne) {
  App();
  Owner owner;
  owner.PrepareTimer(3);
  owner.PrepareTimer(3);
  EXPECT_FALSE(owner.IsTimerActive(3));
  EXPECT_GE(owner.GetElapsed(3), 0.0);
  owner.StartTimer(3, 100000, false);
  EXPECT_TRUE(owner.IsTimerActive(3));
  owner.PrepareTimer(3);
  EXPECT_FALSE(owner.IsTimerActive(3));
  // One entry for one StartTimer call: the three PrepareTimer calls add none.
  EXPECT_TRUE(owner.started == std::vector<std::int32_t>{3});
}
