// Persistence of a preference set in the two settings files (INI format, user
// scope, one file per application name under the set's organisation name).
#include "preferences/CdnPreferences.h"

#include "framework/CdnCacheManager.h"
#include "framework/CdnTempFiles.h"
#include "preferences/CdnSecretStore.h"
#include "preferences/CdnSettingsFileCheck.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSettings>
#include <QtGui/QColor>

#include <memory>
#include <type_traits>

namespace zp {
inline namespace preferences {

namespace {

const QString kPrefFile = QStringLiteral("ADT_PREF");
const QString kProxyFile = QStringLiteral("ADT_PROXY");
const QString kPrefGroupName = QStringLiteral("PrefKernel");
const QString kProxyGroupName = QStringLiteral("Proxy");
const QString kPasswordKey = QStringLiteral("ProxyPasswd");
// The scrambling key of the password's file form. Files written before the
// key became a setting were scrambled with the default.
const QString kScrambleKeySetting = QStringLiteral("ProxyPasswdKey");
const QByteArray kDefaultScrambleKey = QByteArrayLiteral("Zp7q");
constexpr int kScrambleKeyLength = 4;

QString KeyringService(const QString& organization) { return organization + QStringLiteral("/") + kProxyFile; }

template <class T> void ReadValue(QSettings& settings, const QString& key, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    value = settings.value(key, value).toBool();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    value = settings.value(key, value).toInt();
  } else if constexpr (std::is_same_v<T, double>) {
    value = settings.value(key, value).toDouble();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    // The codec codes are read without a default: a missing key gives 0.
    const bool codec = key == QLatin1String("QTCodecType") || key == QLatin1String("QTPreviewCodecType");
    value = codec ? settings.value(key).toUInt() : settings.value(key, value).toUInt();
  } else if constexpr (std::is_same_v<T, CdnString>) {
    value = CdnString(settings.value(key, value.ToQString()).toString());
  } else {
    const QColor held(value.red, value.green, value.blue);
    const QColor read = settings.value(key, held).template value<QColor>();
    value = CdnPreferences::Rgb(static_cast<std::uint8_t>(read.red()), static_cast<std::uint8_t>(read.green()),
                                static_cast<std::uint8_t>(read.blue()));
  }
}

template <class T> void WriteValue(QSettings& settings, const QString& key, const T& value) {
  if constexpr (std::is_same_v<T, CdnString>) {
    settings.setValue(key, value.ToQString());
  } else if constexpr (std::is_same_v<T, CdnColour>) {
    settings.setValue(key, QColor(value.red, value.green, value.blue, 255));
  } else {
    settings.setValue(key, value);
  }
}

QString Unscramble(const QString& stored, const QByteArray& key) {
  const QByteArray bytes = XorWithKey(QByteArray::fromBase64(stored.toLatin1()), key);
  const qsizetype end = bytes.indexOf('\0');
  return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

QString Scramble(const QString& password, const QByteArray& key) {
  return QString::fromLatin1(XorWithKey(password.toUtf8(), key).toBase64());
}

QByteArray NewScrambleKey() {
  QByteArray key(kScrambleKeyLength, '\0');
  for (char& c : key)
    c = static_cast<char>(QRandomGenerator::system()->bounded('!', '~' + 1));
  return key;
}

void AddMessage(CdnString& message, const QString& text) {
  if (!message.IsEmpty()) message += CdnString(u"\n");
  message += CdnString(text);
}

// Writes the file out and reports a failure into the status. A damaged file
// was refused before anything was set; the format error the settings library
// may still report here comes with the file written, which is kept private
// to the user (it holds project paths and the proxy's credentials). Made
// private at the settings folder's name path: the settings folder and a file
// there; a file behind the user's link is narrowed alone when the settings
// close, never the folder the link leads into.
void Finish(QSettings& settings, const QString& path, CdnSettingsStatus& status) {
  settings.sync();
  MakeSettingsFilePrivate(path);
  if (settings.status() != QSettings::AccessError) return;
  status.saved = false;
  AddMessage(status.message, QStringLiteral("The settings file %1 could not be written.").arg(settings.fileName()));
}

// Refuses a settings file that may hold what another user wrote (a link others
// could have placed, another user's file or folder) or that is damaged,
// before it is opened for the save: the file is left as it was.
bool Refuse(const QString& path, CdnSettingsStatus& status) {
  if (IsSettingsLinkOthersCouldPlace(path)) {
    status.saved = false;
    AddMessage(status.message,
               QStringLiteral("The settings file %1 is a link another user could have placed; it was not written "
                              "through.")
                   .arg(path));
    return true;
  }
  if (IsSettingsFileOthers(path)) {
    status.saved = false;
    AddMessage(status.message,
               QStringLiteral("The settings file %1 belongs to another user, or lies in another user's folder; it "
                              "was not written.")
                   .arg(path));
    return true;
  }
  if (!IsSettingsFileDamaged(path)) return false;
  status.saved = false;
  AddMessage(status.message, QStringLiteral("The settings file %1 is damaged and was left unchanged.").arg(path));
  return true;
}

}  // namespace

void CdnPreferences::LoadSettings() {
  {
    // A file another user may have written is read as one without keys.
    const std::unique_ptr<QSettings> settings = OpenUserSettings(m_organization, kPrefFile);
    settings->beginGroup(kPrefGroupName);
    for (const Field& field : GetFields()) {
      if (field.group != kPrefKernelGroup) continue;
      const QString key = QString::fromLatin1(field.key);
      std::visit([&](auto member) { ReadValue(*settings, key, this->*member); }, field.member);
    }
    settings->endGroup();
  }
  // An earlier run's default folder is this run's default: only a chosen one is kept.
  m_WorkingDir = WorkingFolderForSaved(m_WorkingDir);
  if (!(m_WorkingDir == GetTempDirectory(false))) SetTempDirectory(m_WorkingDir);
  GetCacheManager().SetMemoryPercentage(static_cast<std::int32_t>(m_CacheSize * 0.8));

  const std::unique_ptr<QSettings> settings = OpenUserSettings(m_organization, kProxyFile);
  settings->beginGroup(kProxyGroupName);
  for (const Field& field : GetFields()) {
    if (field.group != kProxyGroup || field.member == Member(&CdnPreferences::m_ProxyPasswd)) continue;
    const QString key = QString::fromLatin1(field.key);
    std::visit([&](auto member) { ReadValue(*settings, key, this->*member); }, field.member);
  }
  // A password in the file is newer than the keyring's: it is only written
  // there when the keyring could not be reached.
  if (settings->contains(kPasswordKey)) {
    const QByteArray key =
        settings->value(kScrambleKeySetting, QString::fromLatin1(kDefaultScrambleKey)).toString().toLatin1();
    m_ProxyPasswd = CdnString(Unscramble(settings->value(kPasswordKey).toString(), key));
  } else {
    QString secret;
    if (GetSecretStore().Read(KeyringService(m_organization), kPasswordKey, secret) == CdnSecretStore::Result::kOk)
      m_ProxyPasswd = CdnString(secret);
  }
  settings->endGroup();
}

CdnSettingsStatus CdnPreferences::SaveSettings() const {
  CdnSettingsStatus status;
  const QString prefPath = UserSettingsPath(m_organization, kPrefFile);
  if (!Refuse(prefPath, status)) {
    const std::unique_ptr<QSettings> settings = OpenUserSettings(m_organization, kPrefFile);
    settings->beginGroup(kPrefGroupName);
    for (const Field& field : GetFields()) {
      if (field.group != kPrefKernelGroup) continue;
      const QString key = QString::fromLatin1(field.key);
      std::visit([&](auto member) { WriteValue(*settings, key, this->*member); }, field.member);
    }
    settings->endGroup();
    Finish(*settings, prefPath, status);
  }

  const QString proxyPath = UserSettingsPath(m_organization, kProxyFile);
  if (Refuse(proxyPath, status)) return status;
  const std::unique_ptr<QSettings> opened = OpenUserSettings(m_organization, kProxyFile);
  QSettings& settings = *opened;
  settings.beginGroup(kProxyGroupName);
  for (const Field& field : GetFields()) {
    if (field.group != kProxyGroup || field.member == Member(&CdnPreferences::m_ProxyPasswd)) continue;
    const QString key = QString::fromLatin1(field.key);
    std::visit([&](auto member) { WriteValue(settings, key, this->*member); }, field.member);
  }
  const QString password = m_ProxyPasswd.ToQString();
  CdnSecretStore& store = GetSecretStore();
  const QString service = KeyringService(m_organization);
  const CdnSecretStore::Result stored =
      password.isEmpty() ? store.Remove(service, kPasswordKey) : store.Write(service, kPasswordKey, password);
  if (stored == CdnSecretStore::Result::kOk) {
    settings.remove(kPasswordKey);
  } else {
    QByteArray key = settings.value(kScrambleKeySetting).toString().toLatin1();
    if (key.size() != kScrambleKeyLength) {
      key = NewScrambleKey();
      settings.setValue(kScrambleKeySetting, QString::fromLatin1(key));
    }
    settings.setValue(kPasswordKey, password.isEmpty() ? QString() : Scramble(password, key));
    if (!password.isEmpty()) {
      status.passwordInFile = true;
      AddMessage(status.message, QStringLiteral("No keyring is available: the proxy password was saved scrambled, "
                                                "not encrypted, in %1.")
                                     .arg(settings.fileName()));
    }
  }
  settings.endGroup();
  Finish(settings, proxyPath, status);
  if (status.passwordInFile)
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return status;
}

}  // namespace preferences
}  // namespace zp
