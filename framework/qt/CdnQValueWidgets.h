// Command-bound check box, group box, label, slider and colour button. Their
// Refresh reads the widget server's current record; InitFromCommand makes
// its own query. The check box, group box and colour button send only on
// user action; the slider sends its value changes once it has been
// refreshed with an integer; the label only shows.
#pragma once

#include "framework/qt/CdnQTWidget.h"

#include <QtGui/QColor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

class CdnQCheckBox : public QCheckBox, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQCheckBox(QWidget* parent = nullptr);
  ~CdnQCheckBox() override;

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;

protected slots:
  void clickPerso();

protected:
  QWidget* GetQWidget() override { return this; }
};

class CdnQGroupBox : public QGroupBox, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQGroupBox(QWidget* parent = nullptr);
  ~CdnQGroupBox() override;

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;

protected slots:
  void clickPerso();

protected:
  QWidget* GetQWidget() override { return this; }
};

class CdnQLabel : public QLabel, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQLabel(QWidget* parent = nullptr);
  ~CdnQLabel() override;

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;
  void setVisible(bool visible) override;

protected:
  QWidget* GetQWidget() override { return this; }
};

class CdnQSlider : public QSlider, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQSlider(QWidget* parent = nullptr);
  ~CdnQSlider() override;

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;
  void setVisible(bool visible) override;

protected slots:
  void updateDataInt(int value);

protected:
  QWidget* GetQWidget() override { return this; }

private:
  void ShowValue(int value);

  bool m_updating = false;
  bool m_notYetRefreshed = true;
};

class CdnQColorButton : public QToolButton, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQColorButton(QWidget* parent = nullptr);
  ~CdnQColorButton() override;

  // Colour with alpha 255; the icon becomes a 15 x 15 swatch of it.
  void SetButtonColour(int red, int green, int blue);
  const QColor& GetButtonColour() const { return m_colour; }

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;

signals:
  void colorChange(QColor& colour);

protected slots:
  // Opens the colour dialog; a picked colour is shown and sent.
  void performClick();

protected:
  QWidget* GetQWidget() override { return this; }

private:
  void ShowRecordColour(const CdnDataControl& record);

  QColor m_colour;
};
