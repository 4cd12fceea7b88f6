// Shared fixtures of the interactive-layer tests: the Qt application object,
// a display check, modal dialogs and file dialogs answered from a timer, a
// data server part with scripted command states, an application window
// around it, and a GL context on a framebuffer object.
#pragma once

#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"

#include <QtCore/QString>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The process's QApplication (compatibility GL 2.1 default format, shared
// contexts, settings in a private temporary folder); offscreen when there is
// no X display.
QApplication* TestApp();
// True when real windows and GL contexts can be made (an X display).
bool HasDisplay();
// From now on answers the next modal dialog (polling every few ms): the
// handler gets the active modal widget and answers true when it handled it,
// which ends the watch. Returns the count of dialogs handled (0 or 1).
std::shared_ptr<int> AnswerModal(std::function<bool(QWidget*)> handler);

class QFileDialog;

// What AnswerFileDialog did with the file dialog it answered.
struct FileDialogAnswer {
  int answered = 0;
  // The fault in words: no file name field, or the dialog still up after the
  // answer (then cancelled); empty when the answer closed the dialog.
  std::string problem;
};
// Answers the next file dialog as a user types the path: into its file name
// field, then accept; an empty path cancels. QFileDialog::selectFile() leaves
// that field alone while it has the keyboard focus, which the dialog gives it
// as soon as the display activates it, and accepting with the field empty
// only opens the folder again. `look` sees the dialog before the answer. One
// dialog is answered; if it is still up afterwards it is cancelled, so the
// call that opened it returns.
std::shared_ptr<FileDialogAnswer> AnswerFileDialog(const QString& path, std::function<void(QFileDialog*)> look = {});

// Moves the pointer to a position of the widget with an event sent to it at
// once (QTest's move goes through the display server and, on a busy machine,
// may arrive after a press that follows it); a move during a drag carries the
// pressed buttons.
void MovePointer(QWidget* widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton);
// QTest's pointer move, waiting for it. With no button pressed QTest moves
// the display server's pointer (which tools may read through QCursor) and
// returns before the move has reached the widget, so on a busy machine a
// press that follows may arrive first. This waits (up to two seconds) until
// the widget or one inside it has the move, and sends the move itself when
// none comes (the pointer was there already, or another window took it).
// During a drag it is QTest's move, sent to the widget at once, and to a
// point outside the widget QTest's move without waiting.
void MouseMove(QWidget* widget, QPoint at);

// Scripted state of one command.
struct TestCommandState {
  bool answered = true;
  bool enabled = true;
  std::optional<bool> visible;
  std::optional<bool> readOnly;
  std::optional<std::int32_t> intValue;
  std::optional<double> doubleValue;
  std::optional<QString> text;
  std::optional<bool> checked;
  std::optional<std::int32_t> choice;
  std::optional<std::pair<std::int32_t, std::int32_t>> intRange;
  std::optional<CdnDataColour> colour;
  std::map<std::int32_t, QString> named;
};

class TestDataPart : public CdnDataServerPart {
public:
  void RegisterIds() override {}
  // Registers the id with the data server and scripts its state.
  TestCommandState& Command(std::int32_t id);
  void UpdateCommand(CdnDataControl& record) override;
  // Logs the record and stores the value it carries into the state.
  void ExecuteCommand(CdnDataControl& record) override;

  std::map<std::int32_t, TestCommandState> states;
  std::vector<CdnDataControl> executed;
  int queries = 0;
};

class TestApplication : public CdnApplication {
public:
  TestApplication();
  ~TestApplication() override;

  CdnWidgetServer* GetWidgetServer() override { return &widgetServer; }
  CdnDataServer* GetDataServer() override { return &dataServer; }
  void GetVersion(CdnVersionRecord& version) override { version = CdnVersionRecord{}; }
  bool QueryState(std::int32_t) override { return false; }
  bool QueryState2(std::int32_t, std::int32_t) override { return false; }
  QString GetFileFilter(std::int32_t kind) override;
  void WriteWindowSettings(const CdnString&, const CdnString&) override { ++windowWrites; }
  void ReadWindowSettings(const CdnString&, const CdnString&) override { ++windowReads; }

  CdnDataServer dataServer;
  CdnWidgetServer widgetServer;
  TestDataPart part;
  int windowWrites = 0;
  int windowReads = 0;
};

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

// A current compatibility GL context on an offscreen surface with a square
// framebuffer object bound; Valid() is false without a display.
class GLTestContext {
public:
  explicit GLTestContext(int size = 64);
  ~GLTestContext();
  bool Valid() const { return m_valid; }
  QOpenGLContext* Context() const { return m_context.get(); }
  // Clears to black and sets an orthographic view of [-2, 2] on both axes.
  void Begin();
  // Pixels whose red channel is above 127.
  int CountLitPixels();
  QImage Grab();

private:
  std::unique_ptr<QOffscreenSurface> m_surface;
  std::unique_ptr<QOpenGLContext> m_context;
  std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
  bool m_valid = false;
};
