// A gate the tests of the strip's thumbnail decodes put in the workers'
// path: every decode waits in it until it is opened.
#pragma once

#include "editor/CfcThumbnailDecoder.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Holds every decode on its worker until opened; counts the decodes. The
// hook shares the state, so a worker still inside it outlives no gate.
class ThumbnailDecodeGate {
public:
  ThumbnailDecodeGate() : state(std::make_shared<State>()) {
    zp::CfcThumbnailDecoder::SetDecodeHook([s = state](int) {
      std::unique_lock lock(s->mutex);
      ++s->started;
      s->changed.notify_all();
      s->changed.wait(lock, [&] { return s->open; });
    });
  }
  ~ThumbnailDecodeGate() {
    Open();
    zp::CfcThumbnailDecoder::SetDecodeHook({});
  }
  void Open() {
    std::lock_guard lock(state->mutex);
    state->open = true;
    state->changed.notify_all();
  }
  // Waits until n decodes have started.
  bool WaitStarted(int n) {
    std::unique_lock lock(state->mutex);
    return state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->started >= n; });
  }
  int Started() {
    std::lock_guard lock(state->mutex);
    return state->started;
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
  };
  std::shared_ptr<State> state;
};
