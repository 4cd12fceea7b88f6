// The client's entry: the application object, the console banner, the scene
// manager with the hidden editor window, the command handler and the capture
// wizard; then the command line decides which window the user sees first.
#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "tools/CfcToolController.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QSettings>
#include <QtGui/QSurfaceFormat>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

bool ReadShowConsole() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  return settings->value(QStringLiteral("ShowConsole"), false).toBool();
}

}  // namespace

int main(int argc, char** argv) {
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  QSurfaceFormat::setDefaultFormat(format);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);

  // The console of the setting is the process's own error stream here (as
  // bytes: the stream may already carry Qt's narrow messages).
  if (ReadShowConsole()) {
    std::fputs("Application stderr output window\n", stderr);
    std::fputs("DO NOT CLOSE THIS WINDOW, ", stderr);
    std::fputs("it will terminate your application!\n", stderr);
    std::fflush(stderr);
  }

  InstallClientHooks();
  InstallEditorTools();
  CfcCommandHandler commandHandler;
  CdnKVSceneManager sceneManager;
  CdnKVWizard wizard;
  // A critical server notice ends the program before any window shows.
  if (wizard.QuitRequested()) return 0;

  // Qt has taken its own options out; the arguments are read as Unicode.
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  if (arguments.isEmpty()) {
    wizard.show();
  } else if (arguments.size() == 1) {
    wizard.hide();
    if (arguments.first().isEmpty()) {
      // Nothing to open: the wizard rather than no window at all.
      wizard.show();
    } else {
      sceneManager.ShowEditor();
      sceneManager.OpenProjectFile(CdnString(arguments.first()));
    }
  } else {
    wizard.show();
    wizard.AddCommandLinePhotos(arguments);
  }

  int code = 0;
  if (wizard.OnWizardEvent(QStringLiteral("START"))) code = QApplication::exec();
  // Problem 14 leaves the loop with status 0; nothing more is saved then.
  if (wizard.QuitRequested()) return 0;
  wizard.OnWizardEvent(QStringLiteral("CLOSE"));
  return code;
}
