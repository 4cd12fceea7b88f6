// CdnKeychainSecretStore: the secret store over the desktop keyring (Secret
// Service or KWallet through D-Bus). Each call waits for the keyring's
// answer in a local event loop, at most kTimeoutMs; without a Qt application
// object, without a keyring or on a time-out it answers kUnavailable.
#pragma once

#include "preferences/CdnSecretStore.h"

namespace zp {
inline namespace preferences {

class CdnKeychainSecretStore : public CdnSecretStore {
public:
  static constexpr int kTimeoutMs = 10000;

  ~CdnKeychainSecretStore() override;
  Result Read(const QString& service, const QString& key, QString& secret) override;
  Result Write(const QString& service, const QString& key, const QString& secret) override;
  Result Remove(const QString& service, const QString& key) override;
};

}  // namespace preferences
}  // namespace zp
