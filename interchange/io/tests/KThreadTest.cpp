/*
 * Follows KThread through starting, holding, waiting and closing, and checks the object a thread
 * gets for itself. The started threads run one entry that notes its current KThread, raises a flag
 * and then spins until the test lets it go. The test thus decides when a thread may end, and must
 * set release before a call that waits for it. The probe lives on the test's stack and has to
 * outlast the thread.
 */
#include "interchange/io/KThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct KThreadProbe {
  std::atomic<bool> ran{false};
  std::atomic<bool> release{false};
  // Plain pointers, written before ran is set; a test that has seen ran as true may read them
  // without a race.
  KThread* seenCurrent = nullptr;
  KThread* seenAgain = nullptr;
};

void KThreadProbeEntry(void* argument) {
  auto* probe = static_cast<KThreadProbe*>(argument);
  probe->seenCurrent = KThread::GetCurrent();
  probe->seenAgain = KThread::GetCurrent();
  probe->ran = true;
  while (!probe->release.load())
    std::this_thread::yield();
}

TEST(KThreadTest, StartsRunsAndEndsWithItsExitCodes) {
  KThreadProbe probe;
  KThread thread;
  EXPECT_EQ(thread.GetExitCode(), KThread::eNoThread);
  EXPECT_FALSE(thread.Wait());
  EXPECT_FALSE(thread.Close());
  ASSERT_TRUE(thread.Start(&KThreadProbeEntry, &probe));
  EXPECT_NE(thread.GetId(), 0u);
  EXPECT_FALSE(thread.Start(&KThreadProbeEntry, &probe)) << "one thread per object";
  // Waits until the entry has stored its pointers; it can't end yet because release is still
  // false.
  while (!probe.ran.load())
    std::this_thread::yield();
  EXPECT_EQ(thread.GetExitCode(), KThread::eRunning);
  EXPECT_EQ(probe.seenCurrent, &thread) << "the started thread finds its own object";
  EXPECT_EQ(probe.seenAgain, &thread);
  probe.release = true;
  EXPECT_TRUE(thread.Wait());
  // An ended thread keeps its exit code until Close gives up the handle; after that the object
  // reports eNoThread again.
  EXPECT_EQ(thread.GetExitCode(), KThread::eEnded);
  EXPECT_TRUE(thread.Close());
  EXPECT_FALSE(thread.HasHandle());
  EXPECT_EQ(thread.GetExitCode(), KThread::eNoThread);
}

TEST(KThreadTest, SuspendedStartWaitsForResume) {
  KThreadProbe probe;
  // Set in advance, so the entry returns by itself once it is resumed.
  probe.release = true;
  KThread thread;
  ASSERT_TRUE(thread.Start(&KThreadProbeEntry, &probe, true));
  // The thread is held at its latch: the entry cannot have run.
  EXPECT_FALSE(probe.ran.load());
  // A thread held at its start already counts as running. The hold is released once, so the second
  // Resume returns false.
  EXPECT_EQ(thread.GetExitCode(), KThread::eRunning);
  EXPECT_FALSE(thread.Suspend()) << "a running thread cannot be suspended";
  EXPECT_TRUE(thread.Resume());
  EXPECT_FALSE(thread.Resume());
  EXPECT_TRUE(thread.Wait());
  EXPECT_TRUE(probe.ran.load());
  EXPECT_TRUE(thread.Close());

  // Closing a thread never resumed lets it run to its end: nothing is killed.
  KThreadProbe never;
  // Close waits for the thread to finish, so with release unset it would not return.
  never.release = true;
  KThread closed;
  ASSERT_TRUE(closed.Start(&KThreadProbeEntry, &never, true));
  EXPECT_TRUE(closed.Close());
  EXPECT_TRUE(never.ran.load());
}

TEST(KThreadTest, PrioritiesAndAffinity) {
  KThreadProbe probe;
  KThread thread;
  EXPECT_FALSE(thread.SetPriority(0)) << "no thread yet";
  ASSERT_TRUE(thread.StartWith(&KThreadProbeEntry, &probe, 2, 0, true));
  // Starts outside the accepted range, so reading 2 below shows that GetPriority wrote it.
  int level = 9;
  ASSERT_TRUE(thread.GetPriority(level));
  EXPECT_EQ(level, 2);
  struct Case {
    int level;
    bool accepted;
    int after;
  } cases[] = {{4, false, 2}, {-4, false, 2}, {-3, true, -3}, {3, true, 3}, {0, true, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(thread.SetPriority(c.level), c.accepted) << c.level;
    thread.GetPriority(level);
    EXPECT_EQ(level, c.after) << c.level;
  }
  EXPECT_TRUE(thread.SetAffinity(0)) << "every processor of the process";
  // Must come before Wait, which would otherwise never return.
  probe.release = true;
  thread.Resume();
  thread.Wait();
  EXPECT_FALSE(thread.SetAffinity(0)) << "an ended thread";
  thread.Close();
  EXPECT_FALSE(thread.GetPriority(level));
}

TEST(KThreadTest, CurrentThreadIsAdoptedOnce) {
  KThread* first = nullptr;
  KThread* second = nullptr;
  // A thread the kit did not start; its object goes with it.
  std::thread foreign([&] {
    first = KThread::GetCurrent();
    second = KThread::GetCurrent();
    EXPECT_TRUE(first->HasHandle());
    EXPECT_NE(first->GetId(), 0u);
    EXPECT_EQ(first->GetExitCode(), KThread::eRunning);
    // Refused at once, since waiting here could not end.
    EXPECT_FALSE(first->Wait()) << "a thread does not wait for itself";
    EXPECT_FALSE(first->Resume());
    EXPECT_TRUE(first->SetPriority(-1));
  });
  foreign.join();
  EXPECT_NE(first, nullptr);
  // Compares addresses without reading through them, because the object ended with its thread at
  // the join.
  EXPECT_EQ(first, second);
  EXPECT_NE(KThread::GetCurrent(), nullptr);
  EXPECT_EQ(KThread::GetCurrent(), KThread::GetCurrent());
}

}  // namespace
