/*
 * Sets the processing client up and gives its other operations their shared helpers for settings,
 * proxy, service notices, replies and user ids. The constructor reads the configuration but makes
 * no storage connection; until one is set, the access check and the status record report failure.
 * Init turns the stored preferences into a proxy request and passes it through ApplyProxySettings
 * to the connection. Notices take a similar path, from the web bridge's text through
 * ParseNoticeText into a map. The slots at the end pass problems and progress on as the client's
 * own signals, or start FinishUpload.
 */
#include "processing/CkvVexholmWebBlackBox.h"

#include "cloud/aws/SDBQueryExpression.h"
#include "framework/CdnSettingsFile.h"
#include "processing/CkvPhotoPreparation.h"
#include "processing/CkvProcessingPorts.h"
#include "cloud/storage/CkvCloudNames.h"
#include "framework/CdnReport.h"
#include "preferences/CdnPreferences.h"
#include "webpanel/Analytics.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include <ctime>
#include <random>
#include <memory>

namespace zp {
inline namespace processing {

namespace {
constexpr const char* kProgramVersion = "3.0.0.90";

// The program version without its build number ("3.0.0.90" gives "3.0.0").
QString ShortProgramVersion() {
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = QString::fromLatin1(kProgramVersion);
  const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
  // A version without a dot is returned whole.
  return dot < 0 ? version : version.left(dot);
}
}  // namespace

void TrackProcessingEvent(bool allowed, const char* action, const QString& label) {
  if (!allowed) return;
  QtAnalytics::GetInstance()->LogEvent("app.command", action, label.toStdString(), false);
}

CkvVexholmWebBlackBox::CkvVexholmWebBlackBox(QObject* parent, QObject* owner) : QObject(parent), m_owner(owner) {
  // The signals name this alias as their parameter type, and a queued connection can carry it only
  // once it is registered under that name.
  qRegisterMetaType<RequestReturnedMap>("RequestReturnedMap");
  m_progressTimer = new QTimer(this);
  // Each poll has to be armed anew, so a slow answer cannot let further polls pile up behind it.
  m_progressTimer->setSingleShot(true);
  connect(m_progressTimer, &QTimer::timeout, this, &CkvVexholmWebBlackBox::slotTimerUpdateProgress);
  cloud::ComputeCloudDomainNames();
  // A version set before the client was made is kept.
  if (cloud::GetClientVersion().IsEmpty()) cloud::SetClientVersion(CdnString(ShortProgramVersion()));
  const QString suffix =
      ReadSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("RemoteConfig"), QStringLiteral("VexholmConfigSuffix"));
  // A setting of "beta" gives "-beta"; without one the suffix is empty, with no lone dash.
  m_configSuffix = suffix.isEmpty() ? QString() : QStringLiteral("-") + suffix;
  cloud::SetCloudConfigSuffix(m_configSuffix.toStdString());
  m_storageSettings = ReadStorageSettings(
      ReadSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("Storage"), QStringLiteral("Endpoint")),
      ReadSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("Storage"), QStringLiteral("TrustedCaFile")));
}

// Starts from default settings and fills in the endpoint only after every check has passed, so a
// refused URL leaves no half-set endpoint.
aws::ConnectionSettings CkvVexholmWebBlackBox::ReadStorageSettings(const QString& endpoint, const QString& caFile) {
  aws::ConnectionSettings settings;
  settings.caFile = caFile.toStdString();
  const QUrl url(endpoint, QUrl::StrictMode);
  // The certificate file is already in the settings here, so it applies even when the endpoint is
  // empty or refused.
  if (endpoint.isEmpty() || !url.isValid() || url.host().isEmpty()) return settings;
  const QString scheme = url.scheme().toLower();
  // Judged from the text alone, without a name lookup: "localhost" in any letter case or a literal
  // loopback address. Another host name makes a null QHostAddress, which is not loopback, even if
  // it would resolve to this machine.
  const bool loopback =
      url.host().compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(url.host()).isLoopback();
  // Plain http only to this machine; anything else is refused and the public hosts stay.
  if (scheme != u"https" && !(scheme == u"http" && loopback)) return settings;
  settings.endpoint.scheme = scheme.toStdString();
  settings.endpoint.host = url.host().toStdString();
  // The port is 0 when the URL names none.
  settings.endpoint.port = url.port(0);
  return settings;
}

CkvVexholmWebBlackBox::~CkvVexholmWebBlackBox() = default;

QString CkvVexholmWebBlackBox::ReadSetting(const QString& application, const QString& group, const QString& key) const {
  const std::unique_ptr<QSettings> settings = OpenUserSettings(GetProcessingPorts().organisation, application);
  settings->beginGroup(group);
  // A missing key gives an empty string, which the callers treat as not set.
  return settings->value(key, QString()).toString();
}

void CkvVexholmWebBlackBox::WriteSetting(const QString& application, const QString& group, const QString& key,
                                         const QString& value) const {
  const std::unique_ptr<QSettings> settings = OpenUserSettings(GetProcessingPorts().organisation, application);
  settings->beginGroup(group);
  settings->setValue(key, value);
  settings->endGroup();
  // Writes the value out at once rather than leaving it to a later flush.
  settings->sync();
}

// The order of the blocks decides which preference wins, as later ones overwrite mode and server.
// With a script and a manual server "proxy", port 8080, the result is mode 3 and "proxy:8080", and
// the script's address is gone. Detection alone gives mode 1 with an empty server.
CkvProxyRequest CkvVexholmWebBlackBox::MakeProxyRequest(const CdnPreferences& preferences) {
  CkvProxyRequest request;
  if (preferences.GetProxyAutomaticDetection()) request.mode = 1;
  if (preferences.GetProxyAutomaticScript()) {
    request.mode = 1;
    request.server = preferences.GetProxyAutomaticScriptAddress();
  }
  // Does not depend on the mode: authentication alone fills login and password and leaves mode 0.
  if (preferences.GetProxyAuthentication()) {
    request.login = preferences.GetProxyLogin();
    request.password = preferences.GetProxyPasswd();
  }
  if (preferences.GetProxyServer()) {
    request.mode = 3;
    request.server = CdnString(preferences.GetProxyServerAddress().ToQString() + QLatin1Char(':') +
                               QString::number(preferences.GetProxyServerPort()));
  }
  return request;
}

int CkvVexholmWebBlackBox::Init(const CdnPreferences& preferences, bool emitProblems,
                                cloud::CkvCloudConnection* connection) {
  // A given connection can be set up before it becomes the client's own; null means the one the
  // client holds.
  if (!connection) connection = m_storage.get();
  if (!m_owner || !connection) return 1;
  const CkvProxyRequest request = MakeProxyRequest(preferences);
  return ApplyProxySettings(emitProblems, request.mode, request.server, request.login, request.password, connection);
}

int CkvVexholmWebBlackBox::ApplyProxySettings(bool, int mode, const CdnString& server, const CdnString& login,
                                              const CdnString& password, cloud::CkvCloudConnection* connection) {
  if (!connection) connection = m_storage.get();
  if (!connection) return 1;
  connection->DetectProxy(mode, server, login, password);
  // Says that the request was handed to the connection, not that the proxy answers.
  return 0;
}

int CkvVexholmWebBlackBox::CheckStorageAccess(bool emitProblems) {
  if (!m_storage) return 1;
  std::string errorText;
  const int result = m_storage->TestAccess(errorText);
  if (emitProblems && result == 2) emit signalProblem(9);
  // Problem 14 hangs on the exact wording of the storage's message; any other text gives 10.
  // Results other than 1 and 2 raise no problem and are only returned.
  if (emitProblems && result == 1)
    emit signalProblem(errorText == "The difference between the request time and the current time is too large." ? 14
                                                                                                                 : 10);
  return result;
}

std::map<QString, QString> CkvVexholmWebBlackBox::GetServerNotice() {
  jsinterop* bridge = GetProcessingBridge();
  if (!bridge) return {};
  return ParseServerNotice(QStringLiteral("ZelvoPindle_") + bridge->GetSiteKey(), ShortProgramVersion());
}

std::map<QString, QString> CkvVexholmWebBlackBox::ParseServerNotice(const QString& applicationName,
                                                                    const QString& version) {
  jsinterop* bridge = GetProcessingBridge();
  // Tested here too because this method is public and can be called without GetServerNotice.
  if (!bridge) return {};
  return ParseNoticeText(bridge->GetAppInfo(applicationName, version));
}

std::map<QString, QString> CkvVexholmWebBlackBox::ParseNoticeText(const QString& text) {
  std::map<QString, QString> notices;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Nothing is trimmed, so a line with a space before its "#" is not taken as a remark and is
    // stored if it contains "<=>".
    if (line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QStringLiteral("<=>"));
    // An empty line splits into one part and is dropped here. "a<=>b<=>c" has three parts and
    // stores b under a.
    if (parts.size() < 2) continue;
    notices[parts[0]] = parts[1];
  }
  return notices;
}

QString CkvVexholmWebBlackBox::GetReplyValue(RequestReturnedMap map, const char* key) {
  // An absent field and an empty one both come back empty, so GetReplyError takes a reply without
  // "error" as a success.
  return map.value(QString::fromLatin1(key));
}

bool CkvVexholmWebBlackBox::GetReplyError(RequestReturnedMap map, QString& error, int& code) {
  error = GetReplyValue(map, "error");
  if (error.isEmpty()) return false;
  bool number = false;
  const int value = GetReplyValue(map, "code").toInt(&number);
  code = number ? value : 0;
  return true;
}

void CkvVexholmWebBlackBox::GetIdentityTexts(QString& a, QString& b, QString& c, QString& d) const {
  a = m_firstMessageField;
  b = m_projectId;
  c = m_thirdIdentity;
  d = m_fourthIdentity;
}

bool CkvVexholmWebBlackBox::RecordClientStatus(const QString& projectId, const QString& status) {
  if (!m_storage) return false;
  std::map<std::string, std::string> attributes;
  m_storage->GetItemAttributes(projectId.toStdString(), "clientStatus", attributes, cloud::GetProjectsDomainName());
  const auto recorded = attributes.find("Status");
  // A recorded status counts as success without a write, so a repeated call does not undo what was
  // recorded since.
  if (recorded != attributes.end() && !recorded->second.empty()) return true;
  return m_storage->PutItemAttributes(projectId.toStdString(), "clientStatus", status.toStdString(), true,
                                      cloud::GetProjectsDomainName());
}

std::string CkvVexholmWebBlackBox::MakeUserQueryExpression(const QString& lowerCaseEmail) {
  return aws::sdb::equalsPredicate("email", lowerCaseEmail.toStdString());
}

// Looks the address up and makes an id only when none is found and isNew was set by the caller.
// The result is true in every case, so callers must look at isNew and userId instead.
bool CkvVexholmWebBlackBox::ResolveUserId(const QString& email, const QString& date, QString& userId, bool& isNew) {
  // RegisterUserProject stores addresses in lower case, so the query has to use the same form to
  // find them.
  const QString address = email.toLower();
  cloud::CkvCloudConnection::SelectResults found;
  // Without a connection found stays empty, and the address is treated as unknown.
  if (m_storage) m_storage->Query(found, MakeUserQueryExpression(address), false, cloud::GetUsersDomainName(), 0);
  if (!found.empty()) {
    // User records are stored under the user id, so the name of the first item found is the id. If
    // several match, the others are ignored.
    userId = QString::fromStdString(found.begin()->first);
    isNew = false;
  } else if (isNew) {
    // A generator of its own, seeded with the time in seconds: the same address
    // and date give the same id within one second, and the process-wide
    // generator is left alone.
    std::minstd_rand draw(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
    // The remainder lies between 0 and 32767. When isNew was false and nothing was found, this
    // branch is skipped and userId keeps its value.
    const QString seed = address + date + QString::number(draw() % 32768);
    userId = MakeContentId(seed.toUtf8());
  }
  return true;
}

void CkvVexholmWebBlackBox::OnUploadFinished(bool stopThreads) { FinishUpload(stopThreads); }

void CkvVexholmWebBlackBox::OnSignalProblem(int code) { emit signalProblem(code); }

void CkvVexholmWebBlackBox::OnSignalAddToProgressCurrent() {
  // Counted before the signal, so the first finished photo after a count of 0 reports 1.
  ++m_progressCurrent;
  emit signalProgress(m_progressCurrent, m_progressTotal);
}

}  // namespace processing
}  // namespace zp
