// Spin boxes bound to a real (CdnQSpinBoxDouble) or integer (CdnQSpinBox)
// command. They send on editingFinished, on every step (arrows, keys, wheel)
// and while the value is dragged with the mouse (one step per pixel, upward
// raises it), and never send a value equal to the last one sent or received.
#pragma once

#include "framework/qt/CdnQTWidget.h"

#include <QtCore/QPoint>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>

#include <cstdint>

class CdnQSpinBoxDouble : public QDoubleSpinBox, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQSpinBoxDouble(QWidget* parent = nullptr);
  ~CdnQSpinBoxDouble() override;

  void InitFromCommand() override;
  void Refresh() override;
  // Sends the value unless it equals the last one; always true.
  bool StoreValue() override;
  void stepBy(int steps) override;
  void setVisible(bool visible) override;

protected slots:
  void updateDataDouble();

protected:
  QWidget* GetQWidget() override { return this; }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void Load(bool initial);

  double m_lastValue = 0.0;
  bool m_updating = false;
  QPoint m_pointer;
};

class CdnQSpinBox : public QSpinBox, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQSpinBox(QWidget* parent = nullptr);
  ~CdnQSpinBox() override;

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;
  void stepBy(int steps) override;
  void setVisible(bool visible) override;

protected slots:
  void updateDataInt();

protected:
  QWidget* GetQWidget() override { return this; }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void Load(bool initial);

  std::int32_t m_lastValue = 0;
  bool m_updating = false;
  QPoint m_pointer;
};
