// CdnSecretStore: where the client keeps secrets (the proxy password) out of
// its settings files: the user's keyring. The store is injectable so that
// tests and machines without a keyring can run the fallback path.
#pragma once

#include <QtCore/QString>

namespace zp {
inline namespace preferences {

class CdnSecretStore {
public:
  enum class Result {
    kOk,
    kNotFound,     // the keyring works but holds no entry under the name
    kUnavailable,  // no keyring reachable (or it refused); the caller falls back
  };

  virtual ~CdnSecretStore();
  // Entries are named by a service and a key. Read fills secret only on kOk.
  virtual Result Read(const QString& service, const QString& key, QString& secret) = 0;
  virtual Result Write(const QString& service, const QString& key, const QString& secret) = 0;
  // kOk also when there was no entry.
  virtual Result Remove(const QString& service, const QString& key) = 0;
};

// The process-wide store: the one given to SetSecretStore, else the user's
// keyring over D-Bus (CdnKeychainSecretStore). GUI thread only.
CdnSecretStore& GetSecretStore();
// Not owned; null brings back the keyring store.
void SetSecretStore(CdnSecretStore* store);

}  // namespace preferences
}  // namespace zp
