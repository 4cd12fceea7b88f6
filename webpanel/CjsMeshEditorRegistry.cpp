#include "webpanel/CjsMeshEditorRegistry.h"

#include "framework/CdnSettingsFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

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
  for (const QSettings::Scope scope : {QSettings::SystemScope, QSettings::UserScope}) {
    auto settings =
        std::make_unique<QSettings>(QSettings::IniFormat, scope, kMeshEditorOrganisation, kMeshEditorApplication);
    // The user's file names a program to run: one another user may have
    // written (their file or folder, or a link they could have placed) is
    // not read.
    if (scope == QSettings::UserScope && IsSettingsFileOthers(settings->fileName())) continue;
    // The user scope alone: its fallback would read the system file again.
    settings->setFallbacksEnabled(false);
    if (MeshEditorEntryPresent(*settings)) {
      m_settings = std::move(settings);
      return true;
    }
  }
  return false;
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
