#include "editor/CfcWebPanel.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace zp {
inline namespace editor {

namespace {
IfcWebPanel::Factory& WebPanelFactorySlot() {
  static IfcWebPanel::Factory factory;
  return factory;
}
// Keeps the keys typed in the panel with it: a key without Ctrl, Alt or Meta
// (the editor's one-key shortcuts) is claimed for the panel's focused widget
// before the window's shortcuts see it, in a field or elsewhere on the page.
// Lives as a child of the panel's widget.
class WebPanelKeyGuard : public QObject {
public:
  explicit WebPanelKeyGuard(QWidget* panel) : QObject(panel), m_panel(panel) { qApp->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !m_panel) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != m_panel && !m_panel->isAncestorOf(focus))) return false;
    event->accept();
    return true;
  }

private:
  QPointer<QWidget> m_panel;
};
}  // namespace

void IfcWebPanel::SetFactory(Factory factory) { WebPanelFactorySlot() = std::move(factory); }

const CdnSeam IfcWebPanel::kSeam = {"the web panel factory (IfcWebPanel::SetFactory)", "main installs it",
                                    [] { return static_cast<bool>(WebPanelFactorySlot()); }};

std::unique_ptr<IfcWebPanel> IfcWebPanel::Create(QWidget* parent, const QString& programFolder) {
  std::unique_ptr<IfcWebPanel> panel;
  if (const Factory& factory = WebPanelFactorySlot()) panel = factory(parent, programFolder);
  if (!panel) panel = std::make_unique<CfcPlainWebPanel>(parent);
  if (QWidget* widget = panel->GetWidget()) new WebPanelKeyGuard(widget);
  return panel;
}

struct CfcPlainWebPanel::Holder {
  QPointer<QWidget> widget;
};

CfcPlainWebPanel::CfcPlainWebPanel(QWidget* parent) : m_holder(std::make_unique<Holder>()) {
  m_holder->widget = new QWidget(parent);
  m_holder->widget->setObjectName(QStringLiteral("fcBrowser"));
  m_holder->widget->setMinimumSize(1, 1);
}

CfcPlainWebPanel::~CfcPlainWebPanel() = default;

QWidget* CfcPlainWebPanel::GetWidget() { return m_holder->widget; }

struct CfcWidgetWebPanel::Holder {
  QPointer<QWidget> widget;
};

CfcWidgetWebPanel::CfcWidgetWebPanel(QWidget* widget, std::function<void(const QString&)> setUrl,
                                     std::function<void(int, int)> resizeView)
    : m_holder(std::make_unique<Holder>()), m_setUrl(std::move(setUrl)), m_resizeView(std::move(resizeView)) {
  m_holder->widget = widget;
}

CfcWidgetWebPanel::~CfcWidgetWebPanel() = default;

QWidget* CfcWidgetWebPanel::GetWidget() { return m_holder->widget; }

// The calls reach the form only while its widget lives.
void CfcWidgetWebPanel::SetUrl(const QString& url) {
  if (m_holder->widget && m_setUrl) m_setUrl(url);
}

void CfcWidgetWebPanel::ResizeView(int width, int height) {
  if (m_holder->widget && m_resizeView) m_resizeView(width, height);
}

}  // namespace editor
}  // namespace zp
