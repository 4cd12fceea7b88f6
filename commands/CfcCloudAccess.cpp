#include "commands/CfcCloudAccess.h"

#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "editor/CfcApp.h"
#include "processing/CkvVexholmWebBlackBox.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QSettings>

#include <algorithm>

namespace zp {
inline namespace commands {

std::string CloudConfigSuffix(const QString& value) {
  if (value.isEmpty()) return std::string();
  return (QStringLiteral("-") + value).toLower().toStdString();
}

CfcMeshTechResolutions ComputeMeshTechResolutions(int wizardLimit, std::optional<int> proxy,
                                                  std::optional<int> proxyTexture, bool overrideVeryHigh) {
  CfcMeshTechResolutions r;
  r.base = wizardLimit > 0 ? wizardLimit : 3200000;
  r.proxy = proxy.value_or(r.base);
  r.proxyTexture = proxyTexture.value_or(r.base);
  if (overrideVeryHigh) r.proxy = r.proxyTexture = 30000000;
  r.maximum = std::max(r.proxy, r.proxyTexture);
  return r;
}

CfcCloudAccess::CfcCloudAccess() = default;
CfcCloudAccess::~CfcCloudAccess() = default;

void CfcCloudAccess::Adopt(std::unique_ptr<cloud::CkvCloudConnection> connection) {
  m_connection = std::move(connection);
}

namespace {
QByteArray CredentialsDigest(const QString& keyId, const QString& secret) {
  return QCryptographicHash::hash((keyId + QLatin1Char('\n') + secret).toUtf8(), QCryptographicHash::Sha256);
}
}  // namespace

cloud::CkvCloudConnection* CfcCloudAccess::Get() {
  // Temporary credentials that the storage refused (the service replaced
  // them) give way to those issued now; a caller still holding the refused
  // connection keeps a valid one.
  if (m_connection && (!m_connection->CredentialsRefused() || m_renewTried)) return m_connection.get();
  // Asked once per refused connection: a service that cannot be reached or
  // hands out the same ones is not asked at every request.
  if (m_connection) m_renewTried = true;
  if (!m_connection) {
    const QString value = OpenClientSettings(QStringLiteral("ADT_CONFIG"))
                              ->value(QStringLiteral("RemoteConfig/VexholmConfigSuffix"), QString())
                              .toString();
    cloud::SetCloudConfigSuffix(CloudConfigSuffix(value));
  }
  QString keyId, secret, bucket;
  if (!m_credentials || !m_credentials(keyId, secret, bucket)) return m_connection.get();
  const QByteArray digest = CredentialsDigest(keyId, secret);
  if (m_connection && digest == m_digest) return m_connection.get();
  // The storage hosts the processing client uses: an endpoint of the
  // settings (a local service) in place of the public ones.
  const auto settings = OpenClientSettings(QStringLiteral("ADT_CONFIG"));
  auto connection = std::make_unique<cloud::CkvCloudConnection>(
      0, keyId.toStdString(), secret.toStdString(), CdnString(bucket), CdnString(), CdnString(),
      CkvVexholmWebBlackBox::ReadStorageSettings(settings->value(QStringLiteral("Storage/Endpoint")).toString(),
                                                 settings->value(QStringLiteral("Storage/TrustedCaFile")).toString()));
  if (m_connection) m_refused.push_back(std::move(m_connection));
  m_connection = std::move(connection);
  m_digest = digest;
  m_renewTried = false;
  if (m_prepare) m_prepare(*m_connection);
  return m_connection.get();
}

}  // namespace commands
}  // namespace zp
