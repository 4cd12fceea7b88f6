// Platform layer of the threads: std::thread.
#include <cstring>
#include <system_error>
#include <thread>

#include "interchange/components/rmUtil/rmMutex.h"
#include "interchange/components/rmUtil/rmThread.h"

struct rmThreadState {
  rmThread::StartFunction function = nullptr;
  void* argument = nullptr;
  std::unique_ptr<rmRunList> runList;
  // Means started and not yet waited for; it stays true after the function has returned, until
  // wait() resets it.
  bool running = false;
  std::thread handle;
};

namespace {
// The new thread owns this block and does not touch rmThreadState, so the rmThread object may be
// destroyed while the thread still runs.
struct rmStartBlock {
  rmThread::StartFunction function;
  void* argument;
  std::unique_ptr<rmRunList> runList;
};

void rmThreadBody(std::unique_ptr<rmStartBlock> block) {
  if (block->function)
    block->function(block->argument);
  else if (block->runList)
    block->runList->runAll();
}
}  // namespace

rmThread::rmThread(StartFunction function, void* argument) : mState(std::make_unique<rmThreadState>()) {
  mState->function = function;
  mState->argument = argument;
}

rmThread::rmThread() : mState(std::make_unique<rmThreadState>()) { mState->runList = std::make_unique<rmRunList>(); }

rmThread::~rmThread() {
  // Destroying a joinable std::thread ends the program, so an unfinished wait is given up by
  // detaching.
  if (mState->running && mState->handle.joinable()) mState->handle.detach();
}

bool rmThread::running() const { return mState->running; }
rmRunList* rmThread::runList() { return mState->runList.get(); }

rmUtil::Error rmThread::start() {
  if (mState->running) return rmUtil::Error(1, "thread is already running");
  auto block = std::make_unique<rmStartBlock>();
  block->function = mState->function;
  block->argument = mState->argument;
  // The list moves to the new thread. Items must be added before start(), and runList() returns
  // null afterwards.
  block->runList = std::move(mState->runList);
  try {
    mState->handle = std::thread(rmThreadBody, std::move(block));
  } catch (const std::system_error& e) {
    return rmUtil::Error(1, "_beginthread() failed: %s", std::strerror(e.code().value()));
  }
  mState->running = true;
  return rmUtil::Error();
}

rmUtil::Error rmThread::wait() {
  if (!mState->running) return rmUtil::Error(2, "cannot wait for a stopped thread");
  rmUtil::Error status;
  try {
    mState->handle.join();
  } catch (const std::system_error& e) {
    const std::u16string text = rmWin32ErrorText(e.code().value());
    status = rmUtil::Error(1, u"WaitForSingleObject() failed: %S\n", text.c_str());
  }
  // Reset after a failed join as well, so a second wait() returns code 2.
  mState->running = false;
  return status;
}

bool rmThread::runDetached(StartFunction function, void* argument) {
  rmThread thread(function, argument);
  if (!thread.start().ok()) return false;
  // Nothing can wait for the thread from here on, so whatever argument points to must stay valid
  // until the function is done with it.
  thread.mState->handle.detach();
  thread.mState->running = false;
  return true;
}
