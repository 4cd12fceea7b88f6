// A computed capture made as the client makes one offline: a project of a
// few photos of the local batch program's test set, computed by the batch
// program with the engine's stand-in (a fixed small model: a textured bowl
// of 50 triangles as the project's compact mesh, its package in the
// project's data folder). Needs the program and sqlite3 (the stand-in's
// feature database); without them the caller skips.
#pragma once

#include "editor/CfcEditorKernel.h"
#include "kernel/application/CfckKernel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>

#include <cstdint>

namespace computed_capture {

// Why no capture can be computed here; empty when one can.
inline QString MissingTools() {
#ifndef DN_LOCAL_BATCH_PROGRAM
  return QStringLiteral("the local batch program is not built");
#else
  if (!QFileInfo(QStringLiteral(DN_LOCAL_BATCH_PROGRAM)).isExecutable())
    return QStringLiteral("no local batch program at " DN_LOCAL_BATCH_PROGRAM);
  if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
    return QStringLiteral("the engine's stand-in needs sqlite3");
  return QString();
#endif
}

// The project file's text (a gzip-compressed UTF-16 document), read with
// gzip.
inline QString ProjectText(const QString& path) {
  QProcess gzip;
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
  if (!gzip.waitForFinished(120000)) return QString();  // only a hang ends it
  const QByteArray bytes = gzip.readAllStandardOutput();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// Writes "<folder>/<title>.3dp" from the first `photos` photos of the test
// set (copied into the folder) and computes it. Returns the project's path,
// or empty with *why set.
inline QString MakeComputedCapture(const QString& folder, const QString& title, int photos, QString* why) {
#ifndef DN_LOCAL_BATCH_PROGRAM
  Q_UNUSED(folder);
  Q_UNUSED(title);
  Q_UNUSED(photos);
  *why = MissingTools();
  return QString();
#else
  const QString project = folder + QLatin1Char('/') + title + QStringLiteral(".3dp");
  const QDir source(QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/orbit"));
  const QStringList names = source.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name).mid(0, photos);
  if (names.size() != photos) {
    *why = QStringLiteral("the test photos are missing from ") + source.path();
    return QString();
  }
  if (!QDir().mkpath(folder)) {
    *why = QStringLiteral("cannot make ") + folder;
    return QString();
  }
  {
    zp::CfcEditorKernel kernel(nullptr);
    std::int32_t device = -1;
    for (const QString& name : names) {
      const QString photo = folder + QLatin1Char('/') + name;
      QFile::remove(photo);
      if (!QFile::copy(source.filePath(name), photo) ||
          kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Vexholm Orbit 640"), 65.5) <
              0) {
        *why = QStringLiteral("cannot add the photo ") + photo;
        return QString();
      }
    }
    if (!kernel.Main().SaveAs(CdnString(project), nullptr)) {
      *why = QStringLiteral("cannot write ") + project;
      return QString();
    }
  }
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VEXHOLM_COLMAP"),
                     QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"));
  environment.remove(QStringLiteral("VEXHOLM_BATCH_MODE"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM),
                {QStringLiteral("--proxy"), QStringLiteral("6000000"), QStringLiteral("--output"), project,
                 QStringLiteral("--infile"), project, QStringLiteral("--progress"),
                 folder + QStringLiteral("/status.txt"), QStringLiteral("--fkp")});
  // However long the load makes the run take; only a hang ends it.
  if (!program.waitForFinished(600000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
    program.kill();
    program.waitForFinished();
    *why = QStringLiteral("the batch program failed: ") + QString::fromLocal8Bit(program.readAllStandardError());
    return QString();
  }
  return project;
#endif
}

}  // namespace computed_capture
