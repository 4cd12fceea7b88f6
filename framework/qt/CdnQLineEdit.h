// CdnQLineEdit: a line edit bound to an integer, real or text command. An
// editable one sends on Return or when editing finishes; a read-only one
// sends every text that other code puts into it (a browse button, say).
#pragma once

#include "framework/qt/CdnQTWidget.h"

#include <QtGui/QPalette>
#include <QtWidgets/QLineEdit>

#include <cstdint>

class CdnQLineEdit : public QLineEdit, public CdnQTWidget {
  Q_OBJECT

public:
  enum ValueKind : std::int32_t { kInteger = 0, kReal = 1, kText = 2 };

  explicit CdnQLineEdit(QWidget* parent = nullptr);
  ~CdnQLineEdit() override;

  // 0 installs an integer validator, 1 a real one; others keep the validator.
  void SetValueKind(std::int32_t kind);
  std::int32_t GetValueKind() const { return m_valueKind; }
  // Read-only shows a transparent base; editable restores the palette of
  // construction. Nothing changes under an application style sheet.
  void ShowReadOnly(bool readOnly);

  void InitFromCommand() override;
  void Refresh() override;
  bool StoreValue() override;
  void setVisible(bool visible) override;

protected slots:
  virtual void returnAction();
  virtual void forceSetText(const QString& text);

protected:
  QWidget* GetQWidget() override { return this; }

private:
  void Load(bool initial);

  std::int32_t m_valueKind = kText;
  bool m_busy = false;
  QPalette m_palette;
};
