/*
 * Tests error values, threads and run lists. The thread tests hold the body on a semaphore, so the
 * thread is sure to be still running while a second start is refused, and the test signals before
 * it waits for the end. Run lists are driven both ways: by a thread that has no function of its
 * own, and directly through runAll.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "interchange/components/rmUtil/rmMutex.h"
#include "interchange/components/rmUtil/rmThread.h"

TEST(rmStatusTest, CodesTextsAndEquality) {
  EXPECT_FALSE(rmUtil::Error(0).hasMessage());
  EXPECT_EQ(rmUtil::Error(0).message(), "");
  EXPECT_EQ(rmUtil::Error(18).message(), "File does not exist");
  EXPECT_EQ(rmUtil::Error(19).message(), "Cannot become the parent of a root directory");
  EXPECT_EQ(rmUtil::Error(3, "at %d of %s", 5, "x").message(), "at 5 of x");
  // An explicitly empty text means no message; the code's own text does not take its place.
  EXPECT_FALSE(rmUtil::Error(3, "").hasMessage());
  EXPECT_NE(rmUtil::Error(3, static_cast<const char*>(nullptr)), rmUtil::Error(3, "x"));
  // Equality does not tell a text looked up from the code from the same text passed in.
  EXPECT_EQ(rmUtil::Error(3), rmUtil::Error(3, "End Of File"));
  rmUtil::Error a(4), b(7);
  a = b;
  EXPECT_EQ(a, b);
  a.swap(b);
  EXPECT_EQ(a.code, 7);
}

namespace {
// The semaphore starts at 0, so a body using this probe stops there until the test signals it.
struct rmThreadProbe {
  rmSemaphore go{0};
  std::atomic<int> runs{0};
};
void rmThreadProbeBody(void* p) {
  auto* probe = static_cast<rmThreadProbe*>(p);
  probe->go.wait();
  ++probe->runs;
}
void rmCountRun(void* p) { ++*static_cast<std::atomic<int>*>(p); }
}  // namespace

TEST(rmThreadTest, StartWaitAndRefusals) {
  rmThreadProbe probe;
  rmThread thread(rmThreadProbeBody, &probe);
  // Waiting on a thread that was never started returns code 2 at once instead of blocking. A
  // finished and waited-for thread counts as stopped again, hence the same code at the end.
  rmUtil::Error idle = thread.wait();
  EXPECT_EQ(idle.code, 2);
  EXPECT_EQ(idle.message(), "cannot wait for a stopped thread");
  ASSERT_TRUE(thread.start().ok());
  EXPECT_EQ(thread.start().code, 1);  // already running: refused, handle kept
  probe.go.signal();
  EXPECT_TRUE(thread.wait().ok());
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(thread.wait().code, 2);

  // A thread without a function runs its run list.
  std::atomic<int> count{0};
  rmThread listThread;
  rmAddBoundRunHandler(*listThread.runList(), &count, rmCountRun);
  rmAddBoundRunHandler(*listThread.runList(), &count, rmCountRun);
  ASSERT_TRUE(listThread.start().ok());
  EXPECT_TRUE(listThread.wait().ok());
  EXPECT_EQ(count.load(), 2);

  rmThreadProbe detached;
  ASSERT_TRUE(rmThread::runDetached(rmThreadProbeBody, &detached));
  detached.go.signal();
  // A detached run leaves no handle to wait on, and the probe lives on this stack. The test may
  // only go on once the body has made its last access to the probe, which is the increment.
  while (detached.runs.load() == 0)
    std::this_thread::yield();
}

namespace {
struct rmSelfRemover {
  rmRunList* list;
  rmRunItem* item;
  int runs = 0;
};
void rmRemoveSelf(void* p) {
  auto* r = static_cast<rmSelfRemover*>(p);
  ++r->runs;
  r->list->remove(r->item);  // released once its run ends
}
}  // namespace

TEST(rmThreadTest, RunListFindRemoveAndBusyItems) {
  rmRunList list;
  std::atomic<int> a{0}, b{0};
  rmAddBoundRunHandler(list, &a, rmCountRun);
  rmAddBoundRunHandler(list, &b, rmCountRun);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.find(&a), nullptr);  // bound handlers accept nothing
  ASSERT_NE(list.findActive(&a), nullptr);
  // The handler needs the address of self before its item exists, so the item is filled in by the
  // next line.
  rmSelfRemover self{&list, nullptr};
  self.item = rmAddBoundRunHandler(list, &self, rmRemoveSelf);
  // All three items run although one removes itself on the way: the count drops from 3 to 2, and a
  // and b are each raised once.
  list.runAll();
  EXPECT_EQ(self.runs, 1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(a.load() + b.load(), 2);
  // Matching goes by the bound pointer, so the item for b stays.
  list.removeMatching(&a);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.findActive(&a), nullptr);
  list.clear();
  EXPECT_EQ(list.count(), 0);
}
