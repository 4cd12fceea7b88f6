/*
 * Makes one cloud connection on demand and keeps it for later calls. The credentials callback
 * serves twice, for the first connection and for each renewal, so it must stay usable as long as
 * the connection does. The prepare callback has to be set before the Get that makes the
 * connection, as it is not run later.
 */
#include "commands/CfcCloudAccess.h"

#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "editor/CfcApp.h"
#include "processing/CkvVexholmWebBlackBox.h"

#include <QtCore/QSettings>

#include <algorithm>

namespace zp {
inline namespace commands {

std::string CloudConfigSuffix(const QString& value) {
  if (value.isEmpty()) return std::string();
  // "Beta" becomes "-beta".
  return (QStringLiteral("-") + value).toLower().toStdString();
}

CfcMeshTechResolutions ComputeMeshTechResolutions(int wizardLimit, std::optional<int> proxy,
                                                  std::optional<int> proxyTexture, bool overrideVeryHigh) {
  CfcMeshTechResolutions r;
  r.base = wizardLimit > 0 ? wizardLimit : 3200000;
  r.proxy = proxy.value_or(r.base);
  r.proxyTexture = proxyTexture.value_or(r.base);
  // The base is left alone. Without the override, a limit of 0 and a proxy of 1000000 give base
  // and proxyTexture 3200000, proxy 1000000 and maximum 3200000.
  if (overrideVeryHigh) r.proxy = r.proxyTexture = 30000000;
  r.maximum = std::max(r.proxy, r.proxyTexture);
  return r;
}

CfcCloudAccess::CfcCloudAccess() = default;
// Defined here because the header only forward-declares the connection, and deleting it needs the
// full type.
CfcCloudAccess::~CfcCloudAccess() = default;

void CfcCloudAccess::Adopt(std::unique_ptr<cloud::CkvCloudConnection> connection) {
  // Destroys an earlier connection, so pointers Get returned before are no longer valid. An
  // adopted connection is not prepared; after a null one, Get makes its own.
  m_connection = std::move(connection);
  if (m_connection) InstallRenewal(*m_connection);
}

// The callback keeps this object's address. That holds because m_connection is owned here and,
// declared last, is destroyed before m_credentials.
void CfcCloudAccess::InstallRenewal(cloud::CkvCloudConnection& connection) {
  // Asked on this thread when the storage refuses the credentials (the
  // service issued new ones); the refused request is then made again. The
  // bucket stays the connection's.
  connection.SetRenewal([this](std::string& keyId, std::string& secret) {
    QString id, key, bucket;
    if (!m_credentials || !m_credentials(id, key, bucket)) return false;
    keyId = id.toStdString();
    secret = key.toStdString();
    return true;
  });
}

cloud::CkvCloudConnection* CfcCloudAccess::Get() {
  if (m_connection) return m_connection.get();
  const QString value = OpenClientSettings(QStringLiteral("ADT_CONFIG"))
                            ->value(QStringLiteral("RemoteConfig/VexholmConfigSuffix"), QString())
                            .toString();
  cloud::SetCloudConfigSuffix(CloudConfigSuffix(value));
  QString keyId, secret, bucket;
  if (!m_credentials || !m_credentials(keyId, secret, bucket)) return nullptr;
  // The storage hosts the processing client uses: an endpoint of the
  // settings (a local service) in place of the public ones.
  const auto settings = OpenClientSettings(QStringLiteral("ADT_CONFIG"));
  m_connection = std::make_unique<cloud::CkvCloudConnection>(
      0, keyId.toStdString(), secret.toStdString(), CdnString(bucket), CdnString(), CdnString(),
      CkvVexholmWebBlackBox::ReadStorageSettings(settings->value(QStringLiteral("Storage/Endpoint")).toString(),
                                                 settings->value(QStringLiteral("Storage/TrustedCaFile")).toString()));
  // Installed before the prepare step, so a request made there can already renew its credentials.
  InstallRenewal(*m_connection);
  if (m_prepare) m_prepare(*m_connection);
  return m_connection.get();
}

}  // namespace commands
}  // namespace zp
