// CjsWaitClock: the pauses of the bridge (download retries, credential
// retries). The default runs a local event loop for the time, so the window
// and other requests go on; tests install one that records the pauses.
#pragma once

namespace zp {
inline namespace webpanel {

class CjsWaitClock {
public:
  virtual ~CjsWaitClock();
  // Returns after ms milliseconds (or at once for a test clock).
  virtual void Wait(int ms) = 0;
};

class CjsEventLoopWaitClock : public CjsWaitClock {
public:
  void Wait(int ms) override;
};

}  // namespace webpanel
}  // namespace zp
