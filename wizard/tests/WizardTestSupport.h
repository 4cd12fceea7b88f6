// Support of the wizard's tests: photos made by `convert` and tagged by
// `exiftool`, the client's objects built in the test process (command
// handler, scene manager with the hidden editor window, wizard) over private
// settings and a private working folder, a recorder of modal boxes that
// presses their buttons, and waiting on the event loop.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace wizard {
class CdnKVWizard;
}  // namespace wizard
}  // namespace zp

class QWidget;

// A JPEG of the given size (no Exif data); false on failure.
bool MakeTestPhoto(const QString& path, int width, int height);
// count JPEGs "<folder>/<prefix><i>.jpg" of the size; the paths made.
QStringList MakeTestPhotos(const QString& folder, const QString& prefix, int count, int width, int height);
// Photos of nothing in common (plasma textures of different seeds, 320 x 240),
// named <prefix><n>.jpg in the folder: no engine can join them.
QStringList MakeUnrelatedTestPhotos(const QString& folder, const QString& prefix, int count);
// A capture of three photos of 64 x 48 ("<prefix><i>.jpg" beside it)
// computed by the batch program with the engine's stand-in and saved at
// project, its mesh in its package: empty, or what failed.
std::string ComputeSmallCapture(const QString& project, const QString& prefix);
// Writes tags with exiftool ("-Make=X" ...); false on failure.
bool TagTestPhoto(const QString& path, const QStringList& assignments);

// The folder of the test process's own files (settings, working folder,
// cameradb.txt as the current folder).
const QTemporaryDir& TestRoot();
// The folder the test was started in (where it leaves its screenshots).
const QString& TestOutputFolder();

// Builds the client once per process (after writing the settings it needs:
// usage data off, the working folder in TestRoot); null without a display.
zp::CdnKVWizard* TestWizard();
// Before the first TestWizard: the internet check answers online, so the
// server notices are asked of the service named in the settings.
void SetTestWizardOnline(bool online);
zp::CdnDatabase* TestDatabase();
// Empties the project and the board.
void ResetTestCapture();
// Writes one value into a settings file of the client (INI, user scope).
void SetClientSetting(const QString& file, const QString& key, const QVariant& value);

// Every modal box shown from now on is recorded (title and text) and
// answered with its default button (else its first) until the recorder goes.
class ModalRecorder {
public:
  struct Box {
    QString title;
    QString text;
    int icon = 0;  // QMessageBox::Icon
  };
  ModalRecorder();
  ~ModalRecorder();
  std::vector<Box> boxes;
  // Runs while each box is still up, after it was recorded; a box it answers
  // itself (ClickModalBoxButton) is left as it answered.
  std::function<void()> onBox;

private:
  struct State;
  std::shared_ptr<State> m_state;
};

// Clicks the button of that role (a QMessageBox::StandardButton) of the
// message box up; false when none is up or it has no such button.
bool ClickModalBoxButton(int standardButton);

// What the program writes to its console stream (std::cout) while this lives.
class ConsoleCapture {
public:
  ConsoleCapture() : m_previous(std::cout.rdbuf(m_text.rdbuf())) {}
  ~ConsoleCapture() { std::cout.rdbuf(m_previous); }
  std::string Text() const { return m_text.str(); }

private:
  std::ostringstream m_text;
  std::streambuf* m_previous;
};

// Runs the event loop until done() or the time-out; done()'s last answer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
// Runs the event loop until done(), for a state the test makes sure comes (a
// job held until the test releases it, a window the window manager maps):
// however long the machine's load makes it take; only a hang ends it, after
// ten minutes.
bool WaitUntil(const std::function<bool()>& done);
// The twelve photos of the capture test: model A 4 landscape and 2 portrait,
// model B 3 with FocalLength only, 3 without Exif data at two sizes.
QStringList MakeTwelvePhotos(const QString& folder);
