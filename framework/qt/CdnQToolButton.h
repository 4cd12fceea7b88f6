// CdnQToolButton: a checkable tool button that works in one of two modes.
// Bound to a command state (RegisterCommand): it shows the command's checked
// value, or, radio-style, whether the command's choice equals its parameter,
// and sends the same on click. In direct command mode (SetCommandTarget): a
// click executes the command on the target, and the button takes the
// target's enabled and checked answers each time the application's idle
// timer fires. It may open a pop-up panel (CkvSubWidget).
#pragma once

#include "framework/qt/CdnQTWidget.h"

#include <QtGui/QImage>
#include <QtWidgets/QToolButton>

#include <cstdint>

class CkvSubWidget;

class CdnQToolButton : public QToolButton, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQToolButton(QWidget* parent = nullptr);
  ~CdnQToolButton() override;

  // Command-state mode.
  void RegisterCommand(std::int32_t commandId, std::int32_t parameter, std::int32_t extra) override;
  void InitFromCommand() override;
  // Only while the extra value still equals the one registered.
  void Refresh() override;
  bool StoreValue() override;

  // Direct command mode; the target is not owned.
  void SetCommandTarget(CdnCommandWidget* target, std::int32_t commandId, std::int32_t parameter);
  // The panel is not owned; it is hidden until the button is checked.
  void SetPopupPanel(CkvSubWidget* panel);
  void SetIconImage(const QIcon& icon);
  void UncheckUnlessHovered();

  CdnCommandWidget* GetCommandTarget() const { return m_target; }
  std::int32_t GetDirectCommandId() const { return m_directCommandId; }
  bool IsDirectMode() const { return m_directMode; }
  bool IsHovered() const { return m_hovered; }
  const QImage& GetIconImage() const { return m_image; }

public slots:
  void executeCommand();
  void validateWidget();
  void onIdle();
  void onClicking();

protected:
  QWidget* GetQWidget() override { return this; }
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void Load(bool initial);

  CdnCommandWidget* m_target = nullptr;
  std::int32_t m_directCommandId = -1;
  std::int32_t m_toolParameter = -1;  // direct parameter, or the registered parameter copy
  std::int32_t m_registeredExtra = -1;
  QImage m_image;
  CkvSubWidget* m_panel = nullptr;
  bool m_directMode = false;
  bool m_checkedKind = false;
  bool m_choiceKind = false;
  bool m_refreshing = false;
  bool m_hovered = false;
};
