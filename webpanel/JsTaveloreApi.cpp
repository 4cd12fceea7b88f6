// The tavelore web API: every request is signed through the community API
// and sent with the signature in its Authorization header; replies are XML.
// All query and form values are percent-encoded, in the signed URL and in the
// request alike, so that the service checks the same pairs it signed.
#include "webpanel/CjsCaptureCategories.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

namespace zp {
inline namespace webpanel {

QString jsinterop::Timestamp() const { return QString::number(QDateTime::currentSecsSinceEpoch()); }

static QString JsJoinPairs(const QList<std::pair<QString, QString>>& pairs) {
  QStringList parts;
  for (const auto& p : pairs)
    parts << p.first + QLatin1Char('=') + jsinterop::PercentEncode(p.second);
  return parts.join(QLatin1Char('&'));
}

QString jsinterop::TaveloreRequest(const QString& path, const QList<Pair>& pairs, bool post, int& status) {
  const QString base = m_settings.taveloreApiBase + path;
  const QString query = JsJoinPairs(pairs);
  const QString signingUrl = base + QLatin1Char('?') + query;
  const QString authorization = SignUrl(signingUrl, post ? QStringLiteral("POST") : QStringLiteral("GET"));
  QString reply;
  status = -1;
  bool answered = false;
  if (post)
    answered = HttpPostAuthorized(base, reply, status, authorization, 2, query.toLatin1());
  else
    answered = HttpPostAuthorized(signingUrl, reply, status, authorization, 0, QByteArray());
  if (!answered) {
    status = -1;
    return QString();
  }
  return reply;
}

static bool JsAnswered(const QString& reply, int status) { return !reply.isEmpty() && status == 200; }

QString jsinterop::MakeCallbackUrl(const QString& assetId, bool notifyByEmail) const {
  QString cb = QStringLiteral("mycorner://assetID=") + assetId + QStringLiteral("&sourceType=mobile_v3");
  if (notifyByEmail) cb = QStringLiteral("email://") + m_accountEmail + QLatin1Char(',') + cb;
  return cb;
}

QString jsinterop::CreateWith(const QList<Pair>& pairs, const QString& logName, const QString& logFields,
                              const QString& startTime) {
  int status = -1;
  const QString reply = TaveloreRequest(QStringLiteral("/tavelore"), pairs, true, status);
  const QString id = JsAnswered(reply, status) ? GetXmlValue(reply, QStringLiteral("taveloreid"), 0) : QString();
  if (!logName.isEmpty()) WriteLog(logName, !id.isEmpty(), logFields, id.isEmpty() ? reply : id, true, startTime);
  return id;
}

static QString JsStartTime() { return QDateTime::currentDateTime().toString(Qt::TextDate); }

QString jsinterop::CreateTavelore(const QString& assetId, const QString& sceneName, bool notifyByEmail) {
  const QString start = JsStartTime();
  return CreateWith({{QStringLiteral("scenename"), sceneName},
                     {QStringLiteral("callback"), MakeCallbackUrl(assetId, notifyByEmail)},
                     {QStringLiteral("meshquality"), QStringLiteral("7")},
                     {QStringLiteral("format"), QStringLiteral("obj")},
                     {QStringLiteral("clientID"), m_settings.siteKey},
                     {QStringLiteral("timestamp"), Timestamp()}},
                    QStringLiteral("VexholmAPI_V2_CreateTavelore"), QStringLiteral("Asset ID: ") + assetId, start);
}

QString jsinterop::CreateTaveloreFromReference(const QString& sceneName, int meshQuality, const QString& referenceId,
                                               bool useBoundingBox, const QString& meshBoundingBox) {
  QList<Pair> pairs{{QStringLiteral("scenename"), sceneName},
                    {QStringLiteral("meshquality"), QString::number(meshQuality)},
                    {QStringLiteral("format"), QStringLiteral("obj")},
                    {QStringLiteral("clientID"), m_settings.siteKey},
                    {QStringLiteral("timestamp"), Timestamp()}};
  if (!referenceId.isEmpty()) pairs.append({QStringLiteral("refPID"), referenceId});
  if (useBoundingBox) pairs.append({QStringLiteral("meshbbox"), meshBoundingBox});
  return CreateWith(pairs, QString(), QString(), QString());
}

QString jsinterop::CreateTaveloreWithCallback(const QString& assetId, const QString& sceneName, bool notifyByEmail,
                                              int meshQuality, const QString& referenceId, bool useBoundingBox,
                                              const QString& meshBoundingBox) {
  const QString start = JsStartTime();
  QList<Pair> pairs{{QStringLiteral("scenename"), sceneName},
                    {QStringLiteral("callback"), MakeCallbackUrl(assetId, notifyByEmail)},
                    {QStringLiteral("meshquality"), QString::number(meshQuality)},
                    {QStringLiteral("format"), QStringLiteral("obj")},
                    {QStringLiteral("refPID"), referenceId},
                    {QStringLiteral("clientID"), m_settings.siteKey},
                    {QStringLiteral("timestamp"), Timestamp()}};
  if (useBoundingBox) pairs.append({QStringLiteral("meshbbox"), meshBoundingBox});
  return CreateWith(pairs, QStringLiteral("VexholmAPI_V2_CreateTavelore"), QStringLiteral("Asset ID: ") + assetId,
                    start);
}

QString jsinterop::CreateRefinedTavelore(const QString& assetId, const QString& sceneName, bool notifyByEmail,
                                         const QString& referenceId) {
  const QString start = JsStartTime();
  return CreateWith(
      {{QStringLiteral("scenename"), sceneName},
       {QStringLiteral("callback"), MakeCallbackUrl(assetId, notifyByEmail)},
       {QStringLiteral("meshquality"), QStringLiteral("7")},
       {QStringLiteral("format"), QStringLiteral("obj")},
       {QStringLiteral("refPID"), referenceId},
       {QStringLiteral("clientID"), m_settings.siteKey},
       {QStringLiteral("timestamp"), Timestamp()}},
      QStringLiteral("VexholmAPI_V2_CreateManualStitchTavelore"),
      QStringLiteral("Ref PID: ") + referenceId + QLatin1Char('\t') + QStringLiteral("Asset ID: ") + assetId, start);
}

QString jsinterop::DecodeCredential(const QString& scrambled, const QString& clientId) {
  const QByteArray data = QByteArray::fromBase64(scrambled.toLatin1());
  const QByteArray key = clientId.toLatin1();
  if (key.isEmpty()) return QString::fromLatin1(data);
  QByteArray out(data.size(), '\0');
  for (qsizetype i = 0; i < data.size(); ++i)
    out[i] = static_cast<char>(data[i] ^ key[i % key.size()]);
  return QString::fromLatin1(out);
}

bool jsinterop::GetStorageCredentials(QString& keyId, QString& secret, QString& bucket, int retries) {
  const QString timestamp = Timestamp();
  for (int attempt = 0; attempt <= retries; ++attempt) {
    int status = -1;
    const QString reply = TaveloreRequest(QStringLiteral("/service/credentials"),
                                          {{QStringLiteral("env"), QString()},
                                           {QStringLiteral("clientID"), m_settings.siteKey},
                                           {QStringLiteral("timestamp"), timestamp}},
                                          false, status);
    // Refused (not signed in, the sign-in or its signature not accepted):
    // asked again at once it is refused again, so this need asks once.
    if (status == 401 || status == 403) return false;
    if (!JsAnswered(reply, status)) continue;
    const QString scrambledKey = GetXmlValue(reply, QStringLiteral("keyID"), 0);
    const QString scrambledSecret = GetXmlValue(reply, QStringLiteral("secret"), 0);
    bucket = GetXmlValue(reply, QStringLiteral("bucket"), 0);
    // Credentials without their secret or bucket open a connection that no
    // upload can use: such an answer is waited out like one without a key.
    if (!scrambledKey.isEmpty() && !scrambledSecret.isEmpty() && !bucket.isEmpty()) {
      keyId = DecodeCredential(scrambledKey, m_settings.siteKey);
      secret = DecodeCredential(scrambledSecret, m_settings.siteKey);
      RememberSecret(keyId);
      RememberSecret(secret);
      RememberSecret(scrambledKey);
      RememberSecret(scrambledSecret);
      return true;
    }
    m_waitClock->Wait(5000);
  }
  return false;
}

QString jsinterop::GetAppInfo(const QString& appName, const QString& appVersion) {
  int status = -1;
  QString reply = TaveloreRequest(QStringLiteral("/service/appinfo"),
                                  {{QStringLiteral("clientID"), m_settings.siteKey},
                                   {QStringLiteral("appname"), appName},
                                   {QStringLiteral("version"), appVersion},
                                   {QStringLiteral("timestamp"), Timestamp()}},
                                  false, status);
  if (!JsAnswered(reply, status)) return QString();
  reply.replace(QStringLiteral("<=>"), QStringLiteral("ZELVOPINDLE_SEPARATOR_INFO"));
  reply.replace(QStringLiteral("<a href="), QStringLiteral("ZELVOPINDLE_LINK_START"));
  reply.replace(QStringLiteral("</a>"), QStringLiteral("ZELVOPINDLE_LINK_END"));
  QString info = GetXmlValue(reply, QStringLiteral("appinfo"), 0);
  info.replace(QStringLiteral("ZELVOPINDLE_LINK_START"), QStringLiteral("<a href="));
  info.replace(QStringLiteral("ZELVOPINDLE_LINK_END"), QStringLiteral("</a>"));
  info.replace(QStringLiteral("ZELVOPINDLE_SEPARATOR_INFO"), QStringLiteral("<=>"));
  return info;
}

bool jsinterop::AddImages(const QString& taveloreId, const QString& storedName, int fileIndex, int width, int height,
                          const QString& fileName) {
  int status = -1;
  const QString reply =
      TaveloreRequest(QStringLiteral("/file"),
                      {{QStringLiteral("taveloreid"), taveloreId},
                       {QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("file[%1]").arg(fileIndex), QStringLiteral("local://") + storedName},
                       {QStringLiteral("filename[0]"), fileName},
                       {QStringLiteral("metadata_name[0][0]"), QStringLiteral("width")},
                       {QStringLiteral("metadata_name[0][1]"), QStringLiteral("height")},
                       {QStringLiteral("metadata_value[0][0]"), QString::number(width)},
                       {QStringLiteral("metadata_value[0][1]"), QString::number(height)},
                       {QStringLiteral("clientID"), m_settings.siteKey},
                       {QStringLiteral("timestamp"), Timestamp()}},
                      true, status);
  return JsAnswered(reply, status) && !GetXmlValue(reply, QStringLiteral("fileid"), 0).isEmpty();
}

bool jsinterop::AddFiles(const QString& taveloreId, const QString& storedName, int fileIndex, const QString& fileName,
                         const QString& fileType) {
  int status = -1;
  const QString reply =
      TaveloreRequest(QStringLiteral("/file"),
                      {{QStringLiteral("taveloreid"), taveloreId},
                       {QStringLiteral("type"), fileType},
                       {QStringLiteral("file[%1]").arg(fileIndex), QStringLiteral("local://") + storedName},
                       {QStringLiteral("filename[0]"), fileName},
                       {QStringLiteral("clientID"), m_settings.siteKey},
                       {QStringLiteral("timestamp"), Timestamp()}},
                      true, status);
  return JsAnswered(reply, status) && !GetXmlValue(reply, QStringLiteral("fileid"), 0).isEmpty();
}

// Started only when the service answered with a success status and no Error
// element: a time-out, a dropped connection or an error status is a failure,
// so that a tavelore that never started is never polled as if it had.
bool jsinterop::ProcessTavelore(const QString& taveloreId) {
  const QString start = JsStartTime();
  int status = -1;
  const QString reply = TaveloreRequest(
      QStringLiteral("/tavelore/") + PercentEncode(taveloreId),
      {{QStringLiteral("clientID"), m_settings.siteKey}, {QStringLiteral("timestamp"), Timestamp()}}, true, status);
  const bool hasError = HasXmlElement(reply, QStringLiteral("Error"));
  const bool ok = status >= 200 && status < 300 && !hasError;
  WriteLog(QStringLiteral("VexholmAPI_V2_Process_Tavelore"), ok, QStringLiteral("Tavelore ID: ") + taveloreId,
           hasError ? reply : (ok ? QString() : QStringLiteral("Status Code: ") + QString::number(status)), true,
           start);
  return ok;
}

QString jsinterop::GetTaveloreProgress(const QString& taveloreId, QString& progress, QString* reason,
                                       QString* endState) {
  if (reason) reason->clear();
  if (endState) endState->clear();
  int status = -1;
  const QString reply = TaveloreRequest(
      QStringLiteral("/tavelore/") + PercentEncode(taveloreId) + QStringLiteral("/progress"),
      {{QStringLiteral("clientID"), m_settings.siteKey}, {QStringLiteral("timestamp"), Timestamp()}}, false, status);
  if (!JsAnswered(reply, status)) return QString();
  progress = GetXmlValue(reply, QStringLiteral("progress"), 0);
  if (reason) *reason = GetXmlValue(reply, QStringLiteral("reason"), 0);
  if (endState) *endState = GetXmlValue(reply, QStringLiteral("endstate"), 0);
  const QString message = GetXmlValue(reply, QStringLiteral("progressmsg"), 0);
  // A job has ended: a page listing the member's assets shows their new
  // states at once. The end words are taken in any case, as the processing
  // client's poll takes them.
  const auto is = [&message](const char16_t* word) {
    return message.compare(QStringView(word), Qt::CaseInsensitive) == 0;
  };
  if (m_panel &&
      (is(u"DONE") || is(u"ERROR") || is(u"ISSUE") || !GetXmlValue(reply, QStringLiteral("endstate"), 0).isEmpty()))
    RunScript(QStringLiteral("if (window.panelJobEnded) panelJobEnded();"));
  return message;
}

void jsinterop::TellJobEnded(const QString& why) {
  if (m_panel) RunScript(QStringLiteral("if (window.panelJobEnded) panelJobEnded(") + JsonString(why) + ");");
}

QString jsinterop::GetServiceVersion() {
  int status = -1;
  const QString reply = TaveloreRequest(
      QStringLiteral("/version"),
      {{QStringLiteral("clientID"), m_settings.siteKey}, {QStringLiteral("timestamp"), Timestamp()}}, false, status);
  return JsAnswered(reply, status) ? GetXmlValue(reply, QStringLiteral("version"), 0) : QString();
}

// Links handed to the download are http(s) only.
static QString JsWebLinkOnly(const QString& link) {
  return CjsIsWebUrl(QUrl(link, QUrl::StrictMode)) ? link : QString();
}

QString jsinterop::GetTaveloreLink(const QString& taveloreId, const QString& format) {
  const QString start = JsStartTime();
  int status = -1;
  const QString reply = TaveloreRequest(QStringLiteral("/tavelore/") + PercentEncode(taveloreId),
                                        {{QStringLiteral("format"), format},
                                         {QStringLiteral("clientID"), m_settings.siteKey},
                                         {QStringLiteral("timestamp"), Timestamp()}},
                                        false, status);
  const QString link =
      JsAnswered(reply, status) ? JsWebLinkOnly(GetXmlValue(reply, QStringLiteral("scenelink"), 0)) : QString();
  WriteLog(QStringLiteral("VexholmAPI_V2_Get_Tavelore_DownloadLink"), !link.isEmpty(),
           QStringLiteral("Tavelore ID: ") + taveloreId, link.isEmpty() ? reply : link, true, start);
  return link;
}

QString jsinterop::GetFileLink(const QString& fileId, const QString& fileType) {
  int status = -1;
  const QString reply = TaveloreRequest(QStringLiteral("/file/") + PercentEncode(fileId),
                                        {{QStringLiteral("type"), fileType},
                                         {QStringLiteral("clientID"), m_settings.siteKey},
                                         {QStringLiteral("timestamp"), Timestamp()}},
                                        false, status);
  return JsAnswered(reply, status) ? JsWebLinkOnly(GetXmlValue(reply, QStringLiteral("filelink"), 0)) : QString();
}

// Why a chosen category is not written: the service answered without its
// name (a refusal for a member's limit keeps its own reason).
static QString UnnamedCategoryReason(const QString& categoryId, int status, const QString& limitReason) {
  if (status == 429 && !limitReason.isEmpty()) return limitReason;
  QString shown = categoryId;
  for (const CjsCaptureCategory& category : kCjsCaptureCategories)
    if (QString::number(category.id) == categoryId)
      shown = QStringLiteral("\"%1\" (%2)").arg(QString::fromUtf8(category.name), categoryId);
  return QCoreApplication::translate("jsinterop", "it names no category %1, the one chosen (answer %2)")
      .arg(shown)
      .arg(status);
}

QString jsinterop::BuildSceneDescription(const QString& title, const QString& description, const QString& tags,
                                         const QString& categoryId, const QString& parentAssetId,
                                         const QString& sceneStatus) {
  int status = -1;
  QString category = GetCategoryName(categoryId, status);
  if (category.isEmpty()) {
    // A category the user chose (its number) is never replaced by another:
    // no description, and the service's answer is the reason given.
    bool chosen = false;
    categoryId.toLongLong(&chosen);
    if (chosen) {
      if (status > 0) m_limitRefusal = UnnamedCategoryReason(categoryId, status, m_limitRefusal);
      return QString();
    }
    category = QStringLiteral("aircraft");
  }
  // Texts are JSON-encoded; the layout (member order, the blank before the
  // closing brace) is the service's.
  auto str = [](const QString& v) { return JsonString(v); };
  bool statusIsNumber = false;
  sceneStatus.toLongLong(&statusIsNumber);
  const QString version = QCoreApplication::applicationVersion().section(QLatin1Char('.'), 0, 1);
  QString text = QStringLiteral("{\"title\":") + str(title) + QStringLiteral(",\"description\":") + str(description) +
                 QStringLiteral(",\"tags\":") + str(tags) + QStringLiteral(",\"category\":") + str(category) +
                 QStringLiteral(",\"resolution\":\"0\",\"sceneStatus\":") +
                 (statusIsNumber ? sceneStatus : str(sceneStatus)) +
                 QStringLiteral(",\"sceneId\":\"0\",\"software\":\"PINDLE_DESKTOP_PC\",\"version\":") +
                 str(version.isEmpty() ? QStringLiteral("3.0") : version);
  if (!parentAssetId.isEmpty()) text += QStringLiteral(", \"parentAssetId\":") + str(parentAssetId);
  text += QStringLiteral(" }");
  return text;
}

}  // namespace webpanel
}  // namespace zp
