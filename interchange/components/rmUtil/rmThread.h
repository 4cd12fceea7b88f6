#pragma once
// rmThread starts a function (or runs a run list) on a new thread; rmRunList
// is a singly linked list of handler items run in order. Both report through
// rmUtil::Error values.

#include <cstdint>
#include <memory>

#include "interchange/components/rmUtil/rmError.h"

class rmRunList;

// A handler of a run list item. Both tests answer false here.
class rmRunHandler {
public:
  virtual ~rmRunHandler() = default;
  virtual bool accepts(const void* value) const;
  virtual bool matches(const void* value) const;
  virtual void run() {}
};

// Calls a function on a target; matches its target.
class rmBoundRunHandler : public rmRunHandler {
public:
  using Function = void (*)(void* target);
  rmBoundRunHandler(void* target, Function function) : mTarget(target), mFunction(function) {}
  bool matches(const void* value) const override { return value == mTarget; }
  void run() override { mFunction(mTarget); }

private:
  void* mTarget;
  Function mFunction;
};

struct rmRunItem {
  rmRunItem* next = nullptr;
  std::unique_ptr<rmRunHandler> handler;
  rmRunList* owner = nullptr;
  rmRunItem* nested = nullptr;
  uint16_t busy = 0;
  bool deletePending = false;
  bool linked = false;
};

class rmRunList {
public:
  rmRunList() = default;
  ~rmRunList() { clear(); }
  rmRunList(const rmRunList&) = delete;
  rmRunList& operator=(const rmRunList&) = delete;

  // A new item at the head, owning the handler.
  rmRunItem* add(std::unique_ptr<rmRunHandler> handler);
  long count() const;
  rmRunItem* find(const void* value) const;
  rmRunItem* findActive(const void* value) const;
  void remove(rmRunItem* item);
  void removeMatching(const void* value);
  void clear();
  // Runs every item in order; an item removed while it runs is released
  // when its run ends.
  void runAll();

private:
  void release(rmRunItem* item);
  void unlink(rmRunItem* item);
  rmRunItem* mFirst = nullptr;
};

// Makes a bound handler for (target, function) and puts it first in the list.
rmRunItem* rmAddBoundRunHandler(rmRunList& list, void* target, rmBoundRunHandler::Function function);

struct rmThreadState;

class rmThread {
public:
  using StartFunction = void (*)(void* argument);
  rmThread(StartFunction function, void* argument);
  // No function: the thread runs its own run list.
  rmThread();
  virtual ~rmThread();
  rmThread(const rmThread&) = delete;
  rmThread& operator=(const rmThread&) = delete;

  // Starting a thread that runs is refused (code 1): its handle is kept.
  rmUtil::Error start();
  // Code 2 "cannot wait for a stopped thread" when not running.
  rmUtil::Error wait();
  bool running() const;
  rmRunList* runList();
  // Starts the function on a thread nobody waits for; true when it started.
  static bool runDetached(StartFunction function, void* argument);

private:
  std::unique_ptr<rmThreadState> mState;
};
