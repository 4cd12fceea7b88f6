// CjsInternetStatus: whether the machine reaches the internet, asked of the
// operating system without any request (stands in for the Windows network list
// manager). Qt's network information backend answers when one is available;
// otherwise the answer is "a non-loopback interface is up and running with an
// address". Tests pin the answer with SetOverride.
#pragma once

#include <optional>

namespace zp {
inline namespace webpanel {

class CjsInternetStatus {
public:
  static bool IsConnected();
  // A fixed answer for tests; std::nullopt asks the system again.
  static void SetOverride(std::optional<bool> connected);
  // The fixed answer set for tests, if any.
  static std::optional<bool> Override();
};

}  // namespace webpanel
}  // namespace zp
