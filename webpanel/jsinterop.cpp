// The bridge object: construction, environment, session state, the web log and
// small utilities. Requests: JsRequests.cpp; APIs: JsCommunityApi.cpp,
// JsTaveloreApi.cpp; account: JsAccount.cpp.
#include "webpanel/jsinterop.h"

#include "framework/CdnSettingsFile.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/Analytics.h"
#include "webpanel/CjsPorts.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/IJsInteropHost.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTextStream>
#include <QtCore/QtGlobal>

#include <unistd.h>

#include <memory>
#include <mutex>

namespace zp {
// The constructor sets up what the rest relies on: it resolves settings and ports, claims a
// private folder, decides whether logging is on, configures analytics and then loads the session.
// The private folder fixes the paths of the log and the session file, and without a folder both
// paths are empty. Log text passes through AppendLogLines, which masks secrets in each line before
// it is written. Temp folders that were handed out and held go into a process-wide list under a
// mutex, from which CjsRemoveTempFolders later clears them.
inline namespace webpanel {

namespace {
bool EnvironmentIsOne(const char* name) { return qEnvironmentVariable(name) == QStringLiteral("1"); }
}  // namespace

jsinterop::jsinterop(QObject* parent, const QString& programFolder) : jsinterop(parent, programFolder, Options()) {}

jsinterop::jsinterop(QObject* parent, const QString& programFolder, Options options)
    : QObject(parent), m_programFolder(programFolder) {
  // Read first, because it selects which settings are loaded and later turns logging on.
  m_staging = EnvironmentIsOne("Zelvo_Pindle_Staging");
  m_organisation = options.organisation;
  // Settings from the caller count only when they name a site host; otherwise they are loaded for
  // the organisation and environment.
  m_settings = options.settings && !options.settings->siteHost.isEmpty()
                   ? *options.settings
                   : CjsWebSettings::Load(m_organisation, m_staging);
  m_preferences = options.preferences;
  m_panel = options.panel;
  m_project = options.project;
  m_host = options.host;
  if (!m_project) m_project = m_host;
  SetWaitClock(options.waitClock);
  m_requestTimeout = options.requestTimeoutMs > 0 ? options.requestTimeoutMs : 30000;
  m_givenPrivateFolder = options.privateFolder;
  // Has to run before the logging decision below, since it sets m_logFile.
  EnsurePrivateFolder();
  if (m_staging) m_logging = true;
  m_allowAnalytics = true;
  SetAllowAnalytics();
  if (!m_logging && EnvironmentIsOne("Zelvo_Pindle_Logging")) m_logging = true;
  // With no usable private folder there is nowhere to log, so this overrides both staging and the
  // environment variable.
  if (m_logFile.isEmpty()) m_logging = false;
  QtAnalytics::SetEventLogUrl(m_settings.eventLogUrl.toStdString());
  QtAnalytics::SetClientIpProbe(m_settings.clientIpProbe.toStdString());
  QtAnalytics::SetAllowPlainLoopback(m_settings.allowPlainLoopback);
  QtAnalytics::SetPostTimeout(m_requestTimeout);
  // The lambda copies the preferences source instead of capturing this, so it does not depend on
  // the bridge's lifetime. It asks the source on each call, so a proxy changed later is picked up;
  // with no source it yields default settings.
  QtAnalytics::SetProxySource([source = m_preferences]() {
    QtAnalytics::ProxySettings p;
    if (!source) return p;
    const CdnPreferences prefs = source();
    p.server = prefs.GetProxyServer();
    p.host = prefs.GetProxyServerAddress().ToQString().toStdString();
    p.port = prefs.GetProxyServerPort();
    p.authentication = prefs.GetProxyAuthentication();
    p.login = prefs.GetProxyLogin().ToQString().toStdString();
    p.password = prefs.GetProxyPasswd().ToQString().toStdString();
    return p;
  });
  LoadSession();
}

jsinterop::~jsinterop() = default;

void jsinterop::SetHost(IJsInteropHost* host) {
  // The host also answers the thumbnail paths unless another port was given.
  if (!m_project || m_project == m_host) m_project = host;
  // Assigned last, because the test above needs the previous host: a project port equal to that
  // host moves along with it, while a separately supplied one stays.
  m_host = host;
}

void jsinterop::SetWaitClock(std::shared_ptr<CjsWaitClock> clock) {
  // A null clock is replaced by the event-loop one, so m_waitClock is never null after this call.
  m_waitClock = clock ? std::move(clock) : std::make_shared<CjsEventLoopWaitClock>();
}

QString CjsDefaultPrivateFolder() { return GetUserFolder(CdnString(u"ZelvoPindle-")).ToQString(); }

QString CjsDefaultTempFolder() { return GetUserFolder(CdnString(u"ZelvoPindleTemp-")).ToQString(); }

bool CjsIsReplacementTempFolder(const QString& folder) { return IsPrivateFolderReplacement(CdnString(folder)); }

// The reason is written on success as well as on failure, so callers must go by the return value.
bool CjsMakePrivateFolder(const QString& folder, QString* reason) {
  CdnString why;
  const bool made = MakePrivateFolder(CdnString(folder), &why);
  if (reason) *reason = why.ToQString();
  return made;
}

// The log and the session file hold tokens: they live in a folder only the
// user can enter, named for the user so that users of one machine never share it.
void jsinterop::EnsurePrivateFolder() {
  const QString folder = m_givenPrivateFolder.isEmpty() ? CjsDefaultPrivateFolder() : m_givenPrivateFolder;
  // A folder that cannot be made is passed on as an empty string, which leaves the log and session
  // paths empty.
  UsePrivateFolder(CjsMakePrivateFolder(folder, nullptr) ? folder : QString());
}

void jsinterop::UsePrivateFolder(const QString& folder) {
  m_privateFolder = folder;
  // Running copies share it: an earlier run's downloads go only when no
  // other copy holds it.
  if (!folder.isEmpty()) HoldTempFolder(CdnString(folder));
  m_logFile = folder.isEmpty() ? QString() : folder + QStringLiteral("/ZelvoPindle.log");
  m_sessionFile = folder.isEmpty() ? QString() : folder + QStringLiteral("/PindleSession.txt");
}

// Tries the folder again at sign-in time, so one that failed during construction can still be
// adopted. The folder name is filled in before the attempt, letting the caller report it on
// failure. Logging is not switched back on here.
bool jsinterop::CanKeepSignIn(QString* folder, QString* reason) {
  const QString wanted = m_givenPrivateFolder.isEmpty() ? CjsDefaultPrivateFolder() : m_givenPrivateFolder;
  if (folder) *folder = wanted;
  if (!CjsMakePrivateFolder(wanted, reason)) return false;
  if (m_privateFolder != wanted) UsePrivateFolder(wanted);
  return true;
}

void jsinterop::ReportSignInNotKept(const QString& folder, const QString& reason) {
  // This line is dropped when logging is off, which is why the problem also goes to the callback
  // or, without one, to qWarning.
  Log(QStringLiteral("Sign-in cannot be kept: the folder ") + folder + QStringLiteral(" cannot be used: ") + reason);
  if (m_signInProblem)
    m_signInProblem(folder, reason);
  else
    qWarning("jsinterop: a sign-in cannot be kept: the folder %s cannot be used: %s", qPrintable(folder),
             qPrintable(reason));
}

// A stored choice, including false, is kept. When the key is absent, true is written back so that
// the setting exists from then on.
void jsinterop::SetAllowAnalytics() {
  const std::unique_ptr<QSettings> settings = OpenUserSettings(m_organisation, QStringLiteral("ADT_ANALYTICS"));
  settings->beginGroup(QStringLiteral("UserSettings"));
  if (settings->contains(QStringLiteral("AllowAnalytics"))) {
    m_allowAnalytics = settings->value(QStringLiteral("AllowAnalytics")).toBool();
  } else {
    settings->setValue(QStringLiteral("AllowAnalytics"), true);
    m_allowAnalytics = true;
  }
}

namespace {

// A function-local static is built on first use and its initialisation is thread-safe, so it does
// not depend on the start-up order of other globals.
std::mutex& UsedTempFoldersMutex() {
  static std::mutex mutex;
  return mutex;
}

// The folders GetTempFolder handed out and held in this process.
QStringList& UsedTempFolders() {
  static QStringList folders;
  return folders;
}

}  // namespace

// The path is returned even when the folder could not be made or held, so a non-empty result alone
// does not prove that it is usable.
QString jsinterop::GetTempFolder(QString* reason) const {
  QString folder;
  // Held while the process runs, so that another copy's end leaves it; that
  // end may remove it between the making and the hold: it is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    folder = CjsDefaultTempFolder();
    if (!CjsMakePrivateFolder(folder, reason)) return folder;
    if (HoldTempFolder(CdnString(folder))) {
      std::lock_guard guard(UsedTempFoldersMutex());
      if (!UsedTempFolders().contains(folder)) UsedTempFolders() << folder;
      return folder;
    }
    // The folder still exists, so the hold did not fail through removal and making it again would
    // not help. A folder returned this way is not in the list.
    if (QFileInfo(folder).isDir()) break;
  }
  return folder;
}

bool CjsRemoveTempFolders() {
  QStringList folders;
  {
    // The list is copied so that the mutex is not held during the slow file system work below.
    std::lock_guard guard(UsedTempFoldersMutex());
    folders = UsedTempFolders();
  }
  bool all = true;
  for (const QString& folder : folders) {
    // Another running copy's use, or anything but the lock file (and the
    // marker), keeps it.
    if (!RemoveFolderWhenOnlyOwnLeft(CdnString(folder), {})) all = false;
    std::lock_guard guard(UsedTempFoldersMutex());
    // An entry goes only once its folder is gone; one that was kept stays listed and is tried
    // again on the next call.
    if (!QFileInfo::exists(folder)) UsedTempFolders().removeAll(folder);
  }
  return all;
}

bool jsinterop::GetInternetStatus() { return CheckInternetQuickly(false); }

void jsinterop::RunScript(const QString& script) {
  if (m_panel)
    m_panel->RunJavaScript(script);
  else
    qWarning("jsinterop: no web panel installed; page script dropped");
}

// Escapes text for use inside a quoted JavaScript string; the caller supplies the quotes. Angle
// brackets and ampersands are escaped too, so the text cannot close a script element or be read as
// markup.
QString jsinterop::ScriptString(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\\' || u == u'\'' || u == u'"') {
      out += QLatin1Char('\\');
      out += c;
    } else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == u'<' || u == u'>' || u == u'&') {
      out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out;
}

void jsinterop::NavigateTo(int page) {
  QString file;
  if (page == 0 || page == 2) file = QStringLiteral("content_home.html");
  if (page == 1) file = QStringLiteral("mycorner.html");
  const QUrl url = QUrl::fromLocalFile(m_programFolder + QStringLiteral("/Marketplace/display/en-US/") + file);
  if (m_panel)
    m_panel->LoadUrl(url);
  else
    qWarning("jsinterop: no web panel installed; page load dropped");
}

// Each path is followed by a semicolon, the last one too: two paths a and b give "a;b;". No
// project or no paths gives an empty result.
QString jsinterop::GetShotsFilePaths() {
  if (!m_project) {
    qWarning("jsinterop: no project access installed; no shot thumbnails");
    return QString();
  }
  QString result;
  const QStringList paths = m_project->ShotThumbnailPaths(4);
  // The bound repeats the number asked for, so a port that returns more is cut to four.
  for (int i = 0; i < paths.size() && i < 4; ++i)
    result += paths[i] + QLatin1Char(';');
  return result;
}

void jsinterop::test() { GetServiceVersion(); }

// ---- web log ----

void jsinterop::RememberSecret(const QString& value) {
  // Masking very short values would blot out ordinary log text: "12" would hit many timestamps.
  // RedactSecrets applies the same minimum of four.
  if (value.size() >= 4 && !m_secrets.contains(value)) m_secrets.append(value);
}

QString jsinterop::RedactSecrets(QString text) const {
  static const QString kMask = QStringLiteral("[redacted]");
  QStringList values = m_secrets;
  // The current session values are added on each call, so a new sign-in is masked without being
  // registered first.
  values << m_sessionId << m_secureSessionId << m_settings.siteKey;
  if (m_preferences) values << m_preferences().GetProxyPasswd().ToQString();
  for (const QString& v : values) {
    if (v.size() < 4) continue;
    text.replace(v, kMask);
    // In URLs and forms a secret may appear percent-encoded, so that spelling is masked as well
    // when it differs.
    const QString encoded = PercentEncode(v);
    if (encoded != v) text.replace(encoded, kMask);
  }
  // Values of secret-bearing keys, in queries, forms, headers and XML replies;
  // a signed link's signature opens the file to whoever holds the link.
  static const QRegularExpression pairs(
      QStringLiteral("((?:^|[?&;,\\s\"])(?:session|securesession|clientid|password|passwd|oauth_token|"
                     "[a-z0-9_-]*signature|keyid|secret|authorization|x-session|x-secure-session)\\s*[=:]\\s*\"?)"
                     "[^&;,\\s\"<]+"),
      QRegularExpression::CaseInsensitiveOption);
  // Group 1 keeps the key and separator: "?session=abc123&x=1" becomes "?session=[redacted]&x=1".
  // A value already masked above comes out unchanged.
  text.replace(pairs, QStringLiteral("\\1") + kMask);
  static const QRegularExpression elements(QStringLiteral("<(keyID|secret)>[^<]*</\\1>"));
  text.replace(elements, QStringLiteral("<\\1>") + kMask + QStringLiteral("</\\1>"));
  return text;
}

bool jsinterop::AppendLogLines(const QStringList& lines) {
  if (!m_logging) return false;
  QFile file(m_logFile);
  // Must be asked before opening, because append mode creates the file. Only a newly created log
  // gets owner-only permissions.
  const bool existed = file.exists();
  if (!file.open(QIODevice::Append | QIODevice::Text)) {
    // One failed open ends logging for this object, so later calls return at once instead of
    // retrying.
    m_logging = false;
    return false;
  }
  if (!existed) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  // Declared after the file, so it is destroyed first and flushes its buffer while the file is
  // still open.
  QTextStream out(&file);
  for (const QString& line : lines)
    out << RedactSecrets(line) << '\n';
  return true;
}

// A record reads: optional start time, current time, SUCCESS or ERROR, operation, fields and
// detail, separated by semicolons.
void jsinterop::WriteLog(const QString& operation, bool success, const QString& fields, const QString& detail,
                         bool banner, const QString& startTime) {
  if (!m_logging) return;
  QStringList lines;
  if (banner) {
    lines << QString();
    lines << QStringLiteral("****************") +
                 (m_staging ? QStringLiteral("Staging") : QStringLiteral("Production")) +
                 QStringLiteral("****************");
  }
  QString line;
  if (!startTime.isEmpty()) line += startTime + QLatin1Char(';');
  line += QDateTime::currentDateTime().toString(Qt::TextDate) + QLatin1Char(';');
  line += success ? QStringLiteral("SUCCESS") : QStringLiteral("ERROR");
  line += QLatin1Char(';') + operation + QLatin1Char(';') + fields + QLatin1Char(';') + detail;
  // Line breaks are removed so that a multi-line reply stays one record.
  line.remove(QLatin1Char('\n'));
  line.remove(QStringLiteral("<?xml version=\"1.0\"?>"));
  lines << line;
  AppendLogLines(lines);
}

void jsinterop::Log(const QString& text) { AppendLogLines({text}); }

void jsinterop::LogRequest(const QString& url, int method, const QByteArray& body) {
  if (!m_logging) return;
  QString name;
  if (method == 0) name = QStringLiteral("GET");
  if (method == 1) name = QStringLiteral("PUT");
  if (method == 2) name = QStringLiteral("POST");
  QStringList lines{QString(), name, url};
  // Only a POST body is logged, and only up to its first zero byte: the five bytes "ab\0cd" log as
  // "ab".
  if (method == 2) lines << QString::fromLatin1(body.constData(), qstrnlen(body.constData(), body.size()));
  AppendLogLines(lines);
}

// ---- utilities ----

QString JoinPathSegments(const QString& path, bool dropFirst) {
  // Empty parts are kept, so a leading slash yields an empty first segment. With dropFirst,
  // "a/b/c" gives "bc", but "/a/b" loses only that empty segment and gives "ab".
  QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
  if (dropFirst && !parts.isEmpty()) parts.removeFirst();
  return parts.join(QString());
}

// Uploads the folder's files one by one and registers those of a known type. The OBJ file's ids
// are set aside in the loop and registered after it, so the MTL and JPG files are registered
// first.
bool jsinterop::AddModelFilesToTavelore(const QString& assetId, const QString& taveLoreId, const QString& uploadUrl,
                                        const QString& folder) {
  const QDir dir(folder);
  QString objIds;
  QString objName;
  bool haveObj = false;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Unsorted)) {
    if (name.size() <= 3) continue;
    const QString path = dir.filePath(name);
    const QString ids = UploadFilesMultipart(uploadUrl, path);
    const QString ext = QFileInfo(name).suffix();
    if (ext.contains(QStringLiteral("obj"), Qt::CaseInsensitive)) {
      objIds = ids;
      objName = name;
      haveObj = true;
      continue;
    }
    QString type;
    if (ext.contains(QStringLiteral("mtl"), Qt::CaseInsensitive))
      type = QStringLiteral("MTL");
    else if (ext.contains(QStringLiteral("jpg"), Qt::CaseInsensitive))
      type = QStringLiteral("JPG");
    // Other extensions leave the type empty and are uploaded but not registered; "jpeg" is one of
    // them, as it does not contain "jpg".
    if (!type.isEmpty()) AddTaveLoreFile(assetId, name, taveLoreId, ids, type);
  }
  if (haveObj) AddTaveLoreFile(assetId, objName, taveLoreId, objIds, QStringLiteral("OBJ"));
  return true;
}

}  // namespace webpanel
}  // namespace zp
