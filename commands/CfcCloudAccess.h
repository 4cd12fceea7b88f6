// CfcCloudAccess: the command handler's own cloud connection and the photo
// resolutions of mesh uploads. The connection is made on first use from the
// remote configuration (ADT_CONFIG, "RemoteConfig"/"VexholmConfigSuffix")
// and temporary storage credentials; while they cannot be had each request
// tries again. A request the storage refuses for the credentials asks for
// new ones (once for the refused ones) and is made again with them. GUI
// thread only.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

  // The connection, made on the first call that gets credentials and kept;
  // null while none can be had. Each call without a connection publishes
  // the configuration suffix again. A request of the connection that the
  // storage refuses for its credentials asks Credentials for new ones (once
  // for the refused ones) and, when they differ, is made again with them.
  // The secret is handed to the connection only, never logged.
  cloud::CkvCloudConnection* Get();
  bool HasConnection() const { return m_connection != nullptr; }

private:
  void InstallRenewal(cloud::CkvCloudConnection& connection);

  Credentials m_credentials;
  Prepare m_prepare;
  std::unique_ptr<cloud::CkvCloudConnection> m_connection;
};

}  // namespace commands
}  // namespace zp
