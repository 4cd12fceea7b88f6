#include "webpanel/CjsMeshEditorRegistry.h"

#include "framework/CdnSettingsFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <sys/stat.h>

namespace zp {
inline namespace webpanel {

namespace {
const QString kMeshEditorOrganisation = QStringLiteral("Brinmark");
const QString kMeshEditorApplication = QStringLiteral("Norbeck");

bool MeshEditorEntryPresent(const QSettings& settings) {
  return settings.contains(QStringLiteral("Version")) || settings.contains(QStringLiteral("ExecPath"));
}
}  // namespace

bool CjsMeshEditorRegistry::Open() {
  Close();
  auto system = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope, kMeshEditorOrganisation,
                                            kMeshEditorApplication);
  system->setFallbacksEnabled(false);
  if (MeshEditorEntryPresent(*system)) {
    m_settings = std::move(system);
    return true;
  }
  // The user's file names a program to run: it is opened the one way the
  // client opens the user's settings, which reads and writes it at the name
  // its links were checked to lead to, and reads nothing (saying so) from a
  // file another user may have written. Without a file nothing is made.
  const QByteArray path = QFile::encodeName(UserSettingsPath(kMeshEditorOrganisation, kMeshEditorApplication));
  struct stat entry {};
  if (lstat(path.constData(), &entry) != 0) return false;
  auto user = OpenUserSettings(kMeshEditorOrganisation, kMeshEditorApplication);
  // The user scope alone: its fallback would read the system file again.
  user->setFallbacksEnabled(false);
  if (!MeshEditorEntryPresent(*user)) return false;
  m_settings = std::move(user);
  return true;
}

void CjsMeshEditorRegistry::Close() { m_settings.reset(); }

int CjsMeshEditorRegistry::ReadRegistryString(const QString& name, const QString& defaultText, QString& out) const {
  out = defaultText;
  if (!m_settings || !m_settings->contains(name)) return kNotFound;
  QString text = m_settings->value(name).toString();
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  out = text.left(511);  // a buffer of 512 wide characters with its NUL
  return kSuccess;
}

bool CjsMeshEditorRegistry::VersionQualifies(const QString& version) {
  bool isNumber = false;
  const int major = version.split(QLatin1Char('.'), Qt::KeepEmptyParts).first().toInt(&isNumber, 10);
  return isNumber && major >= 10;
}

QString CjsMeshEditorRegistry::Find() {
  CjsMeshEditorRegistry registry;
  if (!registry.Open()) return QString();
  QString version;
  const bool qualifies = registry.ReadRegistryString(QStringLiteral("Version"), QString(), version) == kSuccess &&
                         VersionQualifies(version);
  registry.Close();
  QString path;
  if (qualifies && registry.Open()) {
    QString execPath;
    if (registry.ReadRegistryString(QStringLiteral("ExecPath"), QString(), execPath) == kSuccess) path = execPath;
    registry.Close();
  }
  if (!path.isEmpty() && !QFileInfo::exists(path)) path.clear();
  return path;
}

}  // namespace webpanel
}  // namespace zp
