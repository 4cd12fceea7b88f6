#include "editor/CfcWebPanel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace zp {
inline namespace editor {

namespace {
IfcWebPanel::Factory& WebPanelFactorySlot() {
  static IfcWebPanel::Factory factory;
  return factory;
}
}  // namespace

void IfcWebPanel::SetFactory(Factory factory) { WebPanelFactorySlot() = std::move(factory); }

const CdnSeam IfcWebPanel::kSeam = {"the web panel factory (IfcWebPanel::SetFactory)", "main installs it",
                                    [] { return static_cast<bool>(WebPanelFactorySlot()); }};

std::unique_ptr<IfcWebPanel> IfcWebPanel::Create(QWidget* parent, const QString& programFolder) {
  if (const Factory& factory = WebPanelFactorySlot())
    if (std::unique_ptr<IfcWebPanel> panel = factory(parent, programFolder)) return panel;
  return std::make_unique<CfcPlainWebPanel>(parent);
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
