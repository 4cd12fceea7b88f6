// CfcWebPanel: the editor's right-hand web panel as the window sees it: a
// widget, a page address and the size of its web view. The web form lives
// above the editor, so the program installs a factory; without one the
// panel is a plain widget that records the address and size it was given.
// GUI thread only.
#pragma once

#include "framework/CdnMissingHook.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QWidget;

namespace zp {
inline namespace editor {

class IfcWebPanel {
public:
  virtual ~IfcWebPanel() = default;

  // The panel's widget (owned by its Qt parent).
  virtual QWidget* GetWidget() = 0;
  virtual void SetUrl(const QString& url) = 0;
  virtual void ResizeView(int width, int height) = 0;

  using Factory = std::function<std::unique_ptr<IfcWebPanel>(QWidget* parent, const QString& programFolder)>;
  static void SetFactory(Factory factory);
  // The factory as a seam, for a program's start-up check.
  static const CdnSeam kSeam;
  // The installed factory's panel, else a plain one.
  static std::unique_ptr<IfcWebPanel> Create(QWidget* parent, const QString& programFolder);
};

// A panel made by the program around its web form: the widget and the two
// calls the window makes (the widget is owned by its Qt parent).
class CfcWidgetWebPanel : public IfcWebPanel {
public:
  CfcWidgetWebPanel(QWidget* widget, std::function<void(const QString&)> setUrl,
                    std::function<void(int, int)> resizeView);
  ~CfcWidgetWebPanel() override;

  QWidget* GetWidget() override;
  void SetUrl(const QString& url) override;
  void ResizeView(int width, int height) override;

private:
  struct Holder;
  std::unique_ptr<Holder> m_holder;
  std::function<void(const QString&)> m_setUrl;
  std::function<void(int, int)> m_resizeView;
};

// The panel without a web form: a plain widget.
class CfcPlainWebPanel : public IfcWebPanel {
public:
  explicit CfcPlainWebPanel(QWidget* parent);
  ~CfcPlainWebPanel() override;

  QWidget* GetWidget() override;
  void SetUrl(const QString& url) override { m_url = url; }
  void ResizeView(int width, int height) override { m_viewSize = QSize(width, height); }

  const QString& GetUrl() const { return m_url; }
  QSize GetViewSize() const { return m_viewSize; }

private:
  struct Holder;
  std::unique_ptr<Holder> m_holder;
  QString m_url;
  QSize m_viewSize;
};

}  // namespace editor
}  // namespace zp
