// A caller that tells the user itself why a project did not load (its own
// box with the file and CdnKernel::GetLoadFailure's reason) holds a
// CdnLoadFailureReport while it loads: the kernel then keeps the reason and
// shows no message of its own for a general failure. GUI thread only.
#pragma once

namespace zp {
inline namespace kernel_main {

class CdnLoadFailureReport {
public:
  CdnLoadFailureReport();
  ~CdnLoadFailureReport();
  CdnLoadFailureReport(const CdnLoadFailureReport&) = delete;
  CdnLoadFailureReport& operator=(const CdnLoadFailureReport&) = delete;

  // Whether a caller reports the failure of the load under way.
  static bool IsHeld();
};

}  // namespace kernel_main
}  // namespace zp
