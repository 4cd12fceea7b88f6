/*
 * Fills a combo box from the answer to a secondary query and keeps a value list beside the items,
 * so that a position can be turned into a command value and back. InitFromCommand loads choices
 * and selection, RefillList the choices alone, Refresh the selection. A change of the current item
 * goes through updateDataCoBox to Apply unless m_updating is set, which it is from construction
 * until the first load ends.
 */
#include "framework/qt/CdnQComboBox.h"

#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnQFlagGuard.h"

#include <QtGui/QIcon>

CdnQComboBox::CdnQComboBox(QWidget* parent) : QComboBox(parent) {}
CdnQComboBox::~CdnQComboBox() = default;

void CdnQComboBox::ApplyChoice(std::int32_t) { Apply(); }

void CdnQComboBox::ClearChoices() {
  m_values.clear();
  clear();
}

int CdnQComboBox::IndexOfValue(std::int32_t value) {
  // With the values 10, 20, 30 the value 20 gives index 1. With no list the value 2 gives index 2,
  // which matches StoreValue, where the bare index is then the choice.
  for (std::size_t i = 0; i < m_values.size(); ++i)
    if (m_values[i] == value) return static_cast<int>(i);
  return value;
}

void CdnQComboBox::AddChoice(std::int32_t value, const QString& text, const QVariant& userData) {
  m_values.push_back(value);
  // Inserting at count() appends, which keeps item i in step with m_values[i]. Qt selects the
  // first item put into an empty box and signals it, so the loads hold m_updating meanwhile.
  insertItem(count(), QIcon(), text, userData);
}

void CdnQComboBox::AddNamedValues(const CdnDataControl& record) {
  for (auto it = record.NamedValuesBegin(); it != record.NamedValuesEnd(); ++it) {
    const auto* text = dynamic_cast<const CdnStringData*>(it->second.get());
    AddChoice(it->first, text ? text->GetString().ToQString() : QString());
  }
}

void CdnQComboBox::InitFromCommand() {
  CdnQFlagGuard guard(m_updating);
  CdnDataControl choices;
  OwnQuery(choices, m_secondaryCommandId, GetExtra());
  ApplyVisible(choices);
  if (choices.IsUnanswered()) {
    setEnabled(false);
    ClearChoices();
  } else {
    ClearChoices();
    AddNamedValues(choices);
    CdnDataControl record;
    OwnQuery(record);
    ApplyVisible(record);
    if (record.IsUnanswered()) {
      setEnabled(false);
    } else {
      const std::int32_t choice = record.GetIntValue();
      setCurrentIndex(choice >= 0 ? IndexOfValue(choice) : 0);
      setEnabled(record.IsEnabled());
    }
    // Disconnecting first leaves one connection however often the box is initialised, so one
    // change runs the slot once.
    disconnect(this, &QComboBox::currentIndexChanged, this, &CdnQComboBox::updateDataCoBox);
    connect(this, &QComboBox::currentIndexChanged, this, &CdnQComboBox::updateDataCoBox);
  }
}

void CdnQComboBox::RefillList() {
  if (!m_widgetServer) return;
  CdnQFlagGuard guard(m_updating);
  const CdnDataControl& record = CurrentRecord();
  ClearChoices();
  ApplyVisible(record);
  AddNamedValues(record);
}

void CdnQComboBox::Refresh() {
  if (!m_widgetServer) return;
  CdnQFlagGuard guard(m_updating);
  const CdnDataControl& record = CurrentRecord();
  setEnabled(record.IsEnabled());
  ApplyVisible(record);
  if (record.IsEnabled()) setCurrentIndex(IndexOfValue(record.GetIntValue()));
}

bool CdnQComboBox::StoreValue() {
  const int index = currentIndex();
  if (index < 0 || !m_widgetServer) return false;
  std::int32_t choice = index;
  if (!m_values.empty()) {
    // An item inserted without AddChoice has no value: with two entries, index 2 is refused.
    if (static_cast<std::size_t>(index) >= m_values.size()) return false;
    choice = m_values[static_cast<std::size_t>(index)];
  }
  CurrentRecord().SetChoice(choice);
  return true;
}

void CdnQComboBox::setVisible(bool visible) {
  QComboBox::setVisible(visible);
  FollowCompanions(visible);
}

void CdnQComboBox::updateDataCoBox(int) {
  if (!m_updating) Apply();
}
