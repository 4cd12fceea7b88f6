#include "preferences/CdnSecretStore.h"

#include "preferences/CdnKeychainSecretStore.h"

namespace zp {
inline namespace preferences {

namespace {
// A store installed in place of the keychain (tests), for the process.
CdnSecretStore* g_injected = nullptr;
}  // namespace

CdnSecretStore::~CdnSecretStore() = default;

CdnSecretStore& GetSecretStore() {
  static CdnKeychainSecretStore keyring;
  return g_injected ? *g_injected : keyring;
}

void SetSecretStore(CdnSecretStore* store) { g_injected = store; }

}  // namespace preferences
}  // namespace zp
