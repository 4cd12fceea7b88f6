// CdnQComboBox: a combo box whose choices come from a secondary command (its
// named values, one item per key in ascending order) and whose value is the
// choice of its command. Item i carries value-list entry i.
#pragma once

#include "framework/qt/CdnQTWidget.h"

#include <QtWidgets/QComboBox>

#include <cstdint>
#include <vector>

class CdnQComboBox : public QComboBox, public CdnQTWidget {
  Q_OBJECT

public:
  explicit CdnQComboBox(QWidget* parent = nullptr);
  ~CdnQComboBox() override;

  // Runs Apply (the argument is not read).
  virtual void ApplyChoice(std::int32_t unused);
  virtual void ClearChoices();
  // Position of the first entry equal to the value; the value itself when the
  // list is empty or holds no such entry.
  virtual int IndexOfValue(std::int32_t value);
  void AddChoice(std::int32_t value, const QString& text, const QVariant& userData = QVariant());

  void InitFromCommand() override;
  void RefillList() override;
  void Refresh() override;
  // The value-list entry of the current item; with no value list the item
  // index. Nothing is sent without a current item or past the list's end.
  bool StoreValue() override;
  void setVisible(bool visible) override;

  const std::vector<std::int32_t>& GetValues() const { return m_values; }

protected slots:
  void updateDataCoBox(int index);

protected:
  QWidget* GetQWidget() override { return this; }

private:
  void AddNamedValues(const CdnDataControl& record);

  std::vector<std::int32_t> m_values;
  bool m_updating = true;
};
