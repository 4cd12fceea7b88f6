#pragma once
// The services a processing client talks to, on 127.0.0.1: the web stand-in
// and the cloud stand-in, each behind a relay, both relays writing one log.
// The member, the storage credentials and the bucket are set up by start().

#include "cloud/aws/ConnectionSettings.h"
#include "processing/standin/ProcessingRelay.h"
#include "cloud/standin/CloudStandIn.h"
#include "webpanel/CjsWebSettings.h"
#include "webpanel/standin/WebStandIn.h"

#include <memory>

namespace zp::processing::standin {

inline constexpr const char* kKeyId = "AKIDPROCESSING01";
inline constexpr const char* kSecret = "proc+stand/in=secret&01";
inline constexpr const char* kBucket = "photos";
inline constexpr const char* kSiteKey = "P4K8ZT2QW6NM9XR3LD7VB5HC1JS";
inline constexpr const char* kAppCode = "ZPD3AC";
inline constexpr const char* kSession = "sess-proc-51";
inline constexpr const char* kSecureSession = "secure-proc-52";

class ProcessingStandIns {
public:
  ProcessingStandIns();
  ~ProcessingStandIns();
  bool start();
  void stop();

  // The bridge's endpoints: every web address is the web relay.
  zp::CjsWebSettings webSettings() const;
  // The storage client's endpoint: the storage relay.
  aws::ConnectionSettings storageSettings() const;

  cloud::standin::CloudStandIn cloud{kKeyId, kSecret};
  webpanel::standin::WebStandIn web{kSiteKey, kAppCode};
  std::shared_ptr<RelayLog> log = std::make_shared<RelayLog>();
  Relay webRelay{"web", log};
  Relay storageRelay{"storage", log};
};

}  // namespace zp::processing::standin
