// VexholmBatch: the local batch program of the client's local processing.
//
//   VexholmBatch --proxy <max pixels> --output <project> --infile <project>
//                --progress <status file> --fkp [--reffile <reference>]
//   VexholmBatch --runkp <project> --kpquality <level> --kpbbox <box>
//                --progress <progress file>
//
// Reads the input project, adds the computed mesh (a fixture mesh named
// "Batch Mesh", one triangle) and writes the output project (written beside it, then
// renamed into place). The status file is rewritten atomically at every
// step: three lines, a number, the fraction of the step done (0 to 1) and
// the step (1 to 5); the program ends with step 99 and fraction 1, also
// after a failure. Exit status 0 on success, 1 on a failure, 2 on a bad
// command line (the status file, when named, still reports the end).
//
// --runkp recomputes the mesh of the editor's intermediate project in place
// (level 1 to 9, an optional region "x0,y0,z0,x1,y1,z1"). Its progress file
// holds three lines, the stage count, the current stage and a message; the
// last stage is written only after the project was saved, so a failure ends
// below it.
//
// Test modes (environment): VEXHOLM_BATCH_MODE = "fail" (the output project
// removed: a failed computation leaves no result; still step 99), "crash" (aborts after step 2 without the end), "slow"
// (a second between steps); VEXHOLM_BATCH_RECORD = a file that receives the command line, one argument per line.
#include "database/elements/CdnDatabase.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/kernel/CsgSceneKernelLink.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgScene.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString g_statusPath;
bool g_slow = false;
constexpr int kKeyPointStages = 3;

void WriteKeyPointProgress(int current, const char* message) {
  if (g_statusPath.isEmpty()) return;
  QSaveFile file(g_statusPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  file.write(QByteArray::number(kKeyPointStages) + '\n' + QByteArray::number(current) + '\n' + message + '\n');
  file.commit();
  if (g_slow) QThread::msleep(1000);
}

// Six comma-separated numbers, or nothing (the whole scene).
bool IsRegionText(const QString& box) {
  if (box.isEmpty()) return true;
  const QStringList parts = box.split(QLatin1Char(','));
  if (parts.size() != 6) return false;
  for (const QString& part : parts) {
    bool number = false;
    part.toDouble(&number);
    if (!number) return false;
  }
  return true;
}

void WriteStatus(double fraction, int step) {
  if (g_statusPath.isEmpty()) return;
  QSaveFile file(g_statusPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  file.write(QByteArray("0\n") + QByteArray::number(fraction) + '\n' + QByteArray::number(step) + '\n');
  file.commit();
  if (g_slow) QThread::msleep(1000);
}

int Finish(int status, const char* message) {
  if (message) std::fprintf(stderr, "VexholmBatch: %s\n", message);
  WriteStatus(1.0, 99);
  return status;
}

bool Compute(const QString& input, const QString& output, QString& error, bool keyPoints = false) {
  CdnPreferencesKernel preferences;
  preferences.GetPreferences().SetWorkingDir(CdnString(QDir::tempPath() + QLatin1Char('/')));
  auto kernel = std::make_unique<CfckKernel>(&preferences);
  auto scene = std::make_unique<CsgScene>(&kernel->Main().GetProject());
  auto link = std::make_unique<CsgSceneKernelLink>(scene.get());
  kernel->SetScene(link.get());
  bool done = false;
  if (!kernel->Load(CdnString(input))) {
    error = QStringLiteral("cannot read the project ") + input;
  } else {
    if (keyPoints)
      WriteKeyPointProgress(1, "Computing mesh");
    else
      WriteStatus(0.5, 2);
    auto* mesh = new CsgMesh;
    mesh->SetName(CdnString(u"Batch Mesh"));
    CdnTopoMeshAPI faces(&mesh->GetTopoMesh());
    faces.MakeFace({new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0), new CdnVertex(0, 1, 0)});
    kernel->GetCurrentDatabase()->AddEntity(mesh, false);
    if (keyPoints)
      WriteKeyPointProgress(2, "Saving project");
    else
      WriteStatus(0.0, 4);
    // Written beside the output, then renamed over it.
    const QString partial = output + QStringLiteral(".partial");
    CdnString text;
    QFile::remove(partial);
    if (!kernel->Main().SaveTo(CdnString(partial), -65, &text, false)) {
      error = QStringLiteral("cannot write ") + partial;
    } else {
      QFile::remove(output);
      done = QFile::rename(partial, output);
      if (!done) error = QStringLiteral("cannot write ") + output;
    }
    QFile::remove(partial);
  }
  kernel->Main().ClearUndo();
  kernel->SetScene(nullptr);
  link.reset();
  scene.reset();
  kernel.reset();
  return done;
}

int RunKeyPoints(const QStringList& arguments) {
  QString project, level, box;
  bool hasBox = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (option == QLatin1String("--runkp") && hasValue) {
      project = arguments[++i];
    } else if (option == QLatin1String("--kpquality") && hasValue) {
      level = arguments[++i];
    } else if (option == QLatin1String("--kpbbox") && hasValue) {
      box = arguments[++i];
      hasBox = true;
    } else if (option == QLatin1String("--progress") && hasValue) {
      g_statusPath = arguments[++i];
    } else {
      std::fprintf(stderr, "VexholmBatch: unknown or incomplete option %s\n", qPrintable(option));
      return 2;
    }
  }
  const int quality = level.toInt();
  if (project.isEmpty() || quality < 1 || quality > 9 || !hasBox || !IsRegionText(box)) {
    std::fputs(
        "usage: VexholmBatch --runkp <project> --kpquality <1-9> --kpbbox <x0,y0,z0,x1,y1,z1 or empty> "
        "--progress <file>\n",
        stderr);
    return 2;
  }
  WriteKeyPointProgress(0, "Loading project");
  if (qgetenv("VEXHOLM_BATCH_MODE") == "fail") {
    std::fputs("VexholmBatch: the computation failed\n", stderr);
    return 1;
  }
  QString error;
  if (!Compute(project, project, error, true)) {
    std::fprintf(stderr, "VexholmBatch: %s\n", qPrintable(error));
    return 1;
  }
  WriteKeyPointProgress(kKeyPointStages, "Done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (const QByteArray record = qgetenv("VEXHOLM_BATCH_RECORD"); !record.isEmpty()) {
    QFile file(QString::fromLocal8Bit(record));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
      file.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
  }
  const QByteArray mode = qgetenv("VEXHOLM_BATCH_MODE");
  g_slow = mode == "slow";
  if (arguments.contains(QLatin1String("--runkp"))) return RunKeyPoints(arguments);
  QString output, input, proxy;
  bool fkp = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (option == QLatin1String("--fkp")) {
      fkp = true;
    } else if (option == QLatin1String("--proxy") && hasValue) {
      proxy = arguments[++i];
    } else if (option == QLatin1String("--output") && hasValue) {
      output = arguments[++i];
    } else if (option == QLatin1String("--infile") && hasValue) {
      input = arguments[++i];
    } else if (option == QLatin1String("--progress") && hasValue) {
      g_statusPath = arguments[++i];
    } else if (option == QLatin1String("--reffile") && hasValue) {
      ++i;
    } else {
      return Finish(2, qPrintable(QStringLiteral("unknown or incomplete option ") + option));
    }
  }
  bool proxyIsNumber = false;
  proxy.toLongLong(&proxyIsNumber);
  if (output.isEmpty() || input.isEmpty() || !proxyIsNumber || !fkp)
    return Finish(2,
                  "usage: VexholmBatch --proxy <pixels> --output <project> --infile <project> --progress <file> "
                  "--fkp [--reffile <reference>]");
  WriteStatus(0.0, 1);
  if (mode == "crash") {
    WriteStatus(0.5, 2);
    std::abort();
  }
  if (mode == "fail") {
    WriteStatus(0.5, 3);
    QFile::remove(output);
    return Finish(1, "the computation failed");
  }
  QString error;
  if (!Compute(input, output, error)) return Finish(1, qPrintable(error));
  WriteStatus(1.0, 5);
  return Finish(0, nullptr);
}
