// The "3D Print..." command: the scene's mesh goes to a fresh OBJ file and
// the outside mesh editor is started on it, or its install page is opened.
// Nothing waits for the mesh editor.
#include "webpanel/CjsMeshEditorRegistry.h"
#include "webpanel/CjsPorts.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <cstdlib>

namespace zp {
inline namespace webpanel {

QString jsinterop::MakePrintExportPath(const QDateTime& now, int n1, int n2, QString* reason) const {
  // Only a folder of the user's own: in a shared one another user could
  // take the name first or put a link there.
  QString folder = m_privateFolder;
  if (folder.isEmpty()) {
    QString why;
    folder = GetTempFolder(&why);
    if (!why.isEmpty()) {
      if (reason) *reason = QStringLiteral("the folder ") + folder + QStringLiteral(" cannot be used: ") + why;
      return QString();
    }
  }
  QString name = now.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + QLatin1Char('_') + QString::number(n2) +
                 QLatin1Char('_') + QString::number(n1) + QStringLiteral(".obj");
  // Only the file name grows: a folder holding ".obj" stays as it is.
  while (QFileInfo::exists(folder + QDir::separator() + name))
    name.replace(QStringLiteral(".obj"), QStringLiteral("~.obj"), Qt::CaseSensitive);
  return folder + QDir::separator() + name;
}

bool jsinterop::Print3D(QString* problem) {
  const int n1 = std::rand() % 10001;
  const int n2 = std::rand() % 10001;
  QString reason;
  const QString path = MakePrintExportPath(QDateTime::currentDateTime(), n1, n2, &reason);
  // The file is made here, never one found in its place.
  QFile file(path);
  if (!path.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    reason = QStringLiteral("the file ") + path + QStringLiteral(" cannot be made: ") + file.errorString();
  if (!reason.isEmpty()) {
    const QString text =
        QStringLiteral("The mesh cannot be sent to the mesh editor: ") + reason + QStringLiteral(".");
    Log(text);
    if (problem) *problem = text;
    return false;
  }
  file.close();
  ExportSceneMeshObj(path);
  PrintWithMeshEditor(path);
  return true;
}

QString jsinterop::FindMeshEditor() { return CjsMeshEditorRegistry::Find(); }

void jsinterop::OpenPrintInstallPage() {
  // Always the production site, whatever the environment of this run.
  const QUrl url(CjsWebSettings::Load(m_organisation, false).siteHost + QStringLiteral("/3dprint-install"));
  if (m_panel)
    m_panel->OpenExternalUrl(url);
  else
    qWarning("jsinterop: no web panel installed; install page not opened");
}

void jsinterop::PrintWithMeshEditor(const QString& objPath) {
  const QString program = FindMeshEditor();
  if (program.isEmpty()) {
    OpenPrintInstallPage();
    return;
  }
  QProcess::startDetached(program, {QStringLiteral("--print"), objPath});
}

}  // namespace webpanel
}  // namespace zp
