// CfcCloudAccess: the command handler's own cloud connection and the photo
// resolutions of mesh uploads. The connection is made on first use from the
// remote configuration (ADT_CONFIG, "RemoteConfig"/"VexholmConfigSuffix")
// and temporary storage credentials; while they cannot be had each request
// tries again, and credentials the storage refuses are asked for anew. GUI
// thread only.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zp {
inline namespace storage {
namespace cloud {
class CkvCloudConnection;
}  // namespace cloud
}  // namespace storage
}  // namespace zp

namespace zp {
inline namespace commands {

// "-" + the lower-cased value; empty for an empty value.
std::string CloudConfigSuffix(const QString& value);

struct CfcMeshTechResolutions {
  int maximum = 0;
  int base = 0;
  int proxy = 0;
  int proxyTexture = 0;
};

// base: the wizard's photo limit when above 0, else 3200000; proxy and
// proxyTexture default to base; overrideVeryHigh raises both to 30000000;
// maximum is the larger of the two.
CfcMeshTechResolutions ComputeMeshTechResolutions(int wizardLimit, std::optional<int> proxy,
                                                  std::optional<int> proxyTexture, bool overrideVeryHigh);

class CfcCloudAccess {
public:
  // Fills the key id, the secret and the bucket; false while they cannot be
  // had (signed out, service unreachable).
  using Credentials = std::function<bool(QString& keyId, QString& secret, QString& bucket)>;
  // Called once with the new connection (the proxy settings step).
  using Prepare = std::function<void(cloud::CkvCloudConnection&)>;

  CfcCloudAccess();
  ~CfcCloudAccess();
  CfcCloudAccess(const CfcCloudAccess&) = delete;
  CfcCloudAccess& operator=(const CfcCloudAccess&) = delete;

  void SetCredentials(Credentials credentials) { m_credentials = std::move(credentials); }
  void SetPrepare(Prepare prepare) { m_prepare = std::move(prepare); }
  // Installs a connection made elsewhere (a test's stand-in); owned.
  void Adopt(std::unique_ptr<cloud::CkvCloudConnection> connection);

  // The connection, made on the first call that gets credentials; null
  // while none can be had. Each call without a connection publishes the
  // configuration suffix again. Once the storage has refused the
  // connection's credentials, the next call asks for credentials again (once
  // for that connection) and, when they differ, replaces it (the refused one
  // lives on for its holders).
  // The secret is handed to the connection only, never logged.
  cloud::CkvCloudConnection* Get();
  bool HasConnection() const { return m_connection != nullptr; }

private:
  Credentials m_credentials;
  Prepare m_prepare;
  std::unique_ptr<cloud::CkvCloudConnection> m_connection;
  // Of the credentials m_connection was made with.
  QByteArray m_digest;
  // Credentials were asked for again since m_connection was refused.
  bool m_renewTried = false;
  // Connections whose credentials were refused, kept for their holders.
  std::vector<std::unique_ptr<cloud::CkvCloudConnection>> m_refused;
};

}  // namespace commands
}  // namespace zp
