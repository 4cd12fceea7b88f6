/*
 * Builds the QApplication the tests share and, on top of it, drives widgets, modal dialogs,
 * commands and OpenGL drawing without a user. The dialog helpers hang a repeating timer on qApp,
 * so they are armed after TestApp() and before the call that blocks in the dialog's event loop;
 * the result object they return is shared with the timer's lambda and filled in later.
 * TestDataPart answers queries from a map of scripted states, and an executed record writes its
 * value back into that map, so the next query shows it. GLTestContext sets itself up in its
 * constructor, and Begin(), Grab() and CountLitPixels() need Valid() to be true.
 */
#include "QtTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtGui/qopengl.h>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

#include <cstdlib>

QApplication* TestApp() {
  static QApplication* app = [] {
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // the same holds for the default format and the context sharing attribute below.
    if (!std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of this lambda.
    static int argc = 1;
    static char name[] = "framework_qt_tests";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    // Each test process keeps its settings files apart (tests run in parallel).
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    return created;
  }();
  return app;
}

bool HasDisplay() {
  TestApp();
  // Offscreen and any platform other than xcb answer false, which leaves GLTestContext invalid.
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

void MovePointer(QWidget* widget, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void MouseMove(QWidget* widget, QPoint at) {
  if (QTestPrivate::qtestMouseButtons != Qt::NoButton || !widget->rect().contains(at)) {
    QTest::mouseMove(widget, at);
    return;
  }
  // Notes the display server's move to the point reaching the widget.
  struct Watch : QObject {
    QWidget* widget = nullptr;
    QPoint global;
    bool seen = false;
    bool eventFilter(QObject* receiver, QEvent* event) override {
      // The filter sits on qApp and sees events for every object, the native window's included; a
      // match needs a widget receiver and the exact global point.
      if (event->type() == QEvent::MouseMove && receiver->isWidgetType() &&
          static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == global) {
        auto* target = static_cast<QWidget*>(receiver);
        if (target == widget || widget->isAncestorOf(target)) seen = true;
      }
      return false;
    }
  } watch;
  watch.widget = widget;
  watch.global = widget->mapToGlobal(at);
  // Read before the pointer is set: a pointer already at the point causes no new move, so the wait
  // would run its full two seconds. The loop is then skipped and MovePointer sends the event.
  const bool there = QCursor::pos() == watch.global;
  qApp->installEventFilter(&watch);
  QCursor::setPos(watch.global);
  QElapsedTimer clock;
  clock.start();
  while (!there && !watch.seen && clock.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  qApp->removeEventFilter(&watch);
  if (!watch.seen) MovePointer(widget, at);
}

std::shared_ptr<int> AnswerModal(std::function<bool(QWidget*)> handler) {
  auto handled = std::make_shared<int>(0);
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, handler, handled] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    // A handler that answers false is called again at the next tick, 5 ms later, so it can wait
    // for the dialog to reach some state.
    if (handler(modal)) {
      ++*handled;
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
  return handled;
}

std::shared_ptr<FileDialogAnswer> AnswerFileDialog(const QString& path, std::function<void(QFileDialog*)> look) {
  auto answer = std::make_shared<FileDialogAnswer>();
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  // The QPointer turns null when the dialog is deleted, so the tick after the answer can look at
  // it even if the caller has destroyed the dialog.
  auto answeredDialog = std::make_shared<QPointer<QFileDialog>>();
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    const auto finish = [timer] {
      timer->stop();
      timer->deleteLater();
    };
    // This branch runs one tick after the answer, once accept() has returned, and cancels a dialog
    // that is still visible.
    if (answer->answered > 0) {
      QFileDialog* dialog = *answeredDialog;
      if (dialog && dialog->isVisible()) {
        answer->problem = "the file dialog stayed up after the answer " + path.toStdString();
        dialog->reject();
      }
      finish();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    if (look) look(dialog);
    ++answer->answered;
    if (path.isEmpty()) {
      dialog->reject();
      finish();
      return;
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
      answer->problem = "the file dialog has no file name field";
      dialog->reject();
      finish();
      return;
    }
    *answeredDialog = dialog;
    name->setText(path);
    // QFileDialog declares accept() protected; through QDialog it is public, and the virtual call
    // still reaches QFileDialog's version.
    static_cast<QDialog*>(dialog)->accept();
  });
  timer->start();
  return answer;
}

TestCommandState& TestDataPart::Command(std::int32_t id) {
  // An id not seen before gets a default state, answered and enabled. The reference stays valid as
  // more commands are added, since std::map does not move its entries.
  RegisterCommandId(id);
  return states[id];
}

void TestDataPart::UpdateCommand(CdnDataControl& record) {
  ++queries;
  const auto it = states.find(record.GetCommandId());
  // An unknown id, or one scripted as not answered, leaves the record untouched, though the query
  // has been counted.
  if (it == states.end() || !it->second.answered) return;
  const TestCommandState& s = it->second;
  record.SetEnabled(s.enabled);
  record.SetOption(false);  // answers the record even when nothing else is set
  if (s.visible) record.SetVisible(*s.visible);
  if (s.readOnly) record.SetReadOnly(*s.readOnly);
  if (s.intValue) record.SetIntValue(*s.intValue);
  if (s.doubleValue) record.SetDoubleValue(*s.doubleValue);
  if (s.text) record.SetText(CdnString(*s.text));
  if (s.checked) record.SetChecked(*s.checked);
  if (s.choice) record.SetChoice(*s.choice);
  if (s.intRange) record.SetIntRange(s.intRange->first, s.intRange->second);
  if (s.colour) record.SetColour(*s.colour);
  if (!s.named.empty()) {
    record.ResetNamedValues();
    for (const auto& [key, text] : s.named)
      record.SetNamedString(key, CdnString(text));
  }
}

void TestDataPart::ExecuteCommand(CdnDataControl& record) {
  executed.push_back(record);
  TestCommandState& s = states[record.GetCommandId()];
  // A choice is also read through GetIntValue(), so it is tested first and is not stored as a
  // plain integer too.
  if (record.HasChoice())
    s.choice = record.GetIntValue();
  else if (record.HasIntValue())
    s.intValue = record.GetIntValue();
  if (record.HasDoubleValue()) s.doubleValue = record.GetDoubleValue();
  if (record.HasText()) s.text = record.GetText().ToQString();
  if (record.HasChecked()) s.checked = record.IsChecked();
  if (record.HasColour()) s.colour = record.GetColour();
}

// Both parts point at dataServer, which is declared before them and therefore destroyed after
// them.
TestApplication::TestApplication() {
  widgetServer.SetDataServer(&dataServer);
  part.SetDataServer(&dataServer);
}

TestApplication::~TestApplication() = default;

QString TestApplication::GetFileFilter(std::int32_t kind) {
  return kind == 0 ? QStringLiteral("Images (*.jpg *.png)") : QString();
}

GLTestContext::GLTestContext(int size) {
  if (!HasDisplay()) return;
  m_surface = std::make_unique<QOffscreenSurface>();
  m_surface->create();
  m_context = std::make_unique<QOpenGLContext>();
  if (!m_context->create() || !m_context->makeCurrent(m_surface.get())) return;
  m_fbo = std::make_unique<QOpenGLFramebufferObject>(size, size);
  m_valid = m_fbo->isValid() && m_fbo->bind();
}

GLTestContext::~GLTestContext() {
  // Deleting the framebuffer object needs its context current, so it is reset between
  // makeCurrent() and doneCurrent().
  if (m_context) m_context->makeCurrent(m_surface.get());
  m_fbo.reset();
  if (m_context) m_context->doneCurrent();
}

void GLTestContext::Begin() {
  glViewport(0, 0, m_fbo->width(), m_fbo->height());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // With the default size of 64 pixels, the 4 units across give 16 pixels per unit.
  glOrtho(-2, 2, -2, 2, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3d(1, 1, 1);
}

QImage GLTestContext::Grab() { return m_fbo->toImage(); }

int GLTestContext::CountLitPixels() {
  const QImage image = Grab();
  int lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qRed(image.pixel(x, y)) > 127) ++lit;
  return lit;
}
