/*
 * Shows command values in five kinds of widget and returns what the user enters. InitFromCommand
 * works on a local record, while Refresh and StoreValue share the widget server's top record and
 * do nothing without a server. User changes go through Apply. The signal each widget listens to
 * decides whether setting a value from code could send it back, which is why only the slider needs
 * guard flags.
 */
#include "framework/qt/CdnQValueWidgets.h"

#include "framework/qt/CdnQFlagGuard.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QColorDialog>

// ---- check box

CdnQCheckBox::CdnQCheckBox(QWidget* parent) : QCheckBox(parent) {
  // clicked is emitted for user clicks but not for setCheckState, so a refresh sends nothing.
  connect(this, &QCheckBox::clicked, this, &CdnQCheckBox::clickPerso);
}
CdnQCheckBox::~CdnQCheckBox() = default;

void CdnQCheckBox::InitFromCommand() {
  InitChecked([this](bool checked) { setCheckState(checked ? Qt::Checked : Qt::Unchecked); });
}

void CdnQCheckBox::Refresh() {
  if (!m_widgetServer) return;
  const CdnDataControl& record = CurrentRecord();
  ApplyVisible(record);
  setEnabled(record.IsEnabled());
  // An unanswered record leaves the last check mark in place.
  if (!record.IsUnanswered() && record.HasChecked()) setCheckState(record.IsChecked() ? Qt::Checked : Qt::Unchecked);
}

bool CdnQCheckBox::StoreValue() {
  if (!m_widgetServer) return false;
  // A partially checked box counts as checked.
  CurrentRecord().SetChecked(checkState() != Qt::Unchecked);
  return true;
}

void CdnQCheckBox::clickPerso() { Apply(); }

// ---- group box

CdnQGroupBox::CdnQGroupBox(QWidget* parent) : QGroupBox(parent) {
  // QGroupBox emits clicked only when it is checkable.
  connect(this, &QGroupBox::clicked, this, &CdnQGroupBox::clickPerso);
}
CdnQGroupBox::~CdnQGroupBox() = default;

void CdnQGroupBox::InitFromCommand() {
  InitChecked([this](bool checked) { setChecked(checked); });
}

void CdnQGroupBox::Refresh() {
  if (!m_widgetServer) return;
  const CdnDataControl& record = CurrentRecord();
  setEnabled(record.IsEnabled());
  ApplyVisible(record);
  // Unlike the check box, an unanswered group box is unchecked, which in a checkable group box
  // also disables its children.
  if (record.IsUnanswered())
    setChecked(false);
  else if (record.HasChecked())
    setChecked(record.IsChecked());
}

bool CdnQGroupBox::StoreValue() {
  if (!m_widgetServer) return false;
  CurrentRecord().SetChecked(isChecked());
  return true;
}

void CdnQGroupBox::clickPerso() { Apply(); }

// ---- label

CdnQLabel::CdnQLabel(QWidget* parent) : QLabel(parent) {}
CdnQLabel::~CdnQLabel() = default;

void CdnQLabel::InitFromCommand() {
  CdnDataControl record;
  OwnQuery(record);
  ApplyVisible(record);
  // Only the initial query clears the text; in Refresh an unanswered record keeps the old one.
  if (record.IsUnanswered()) {
    setEnabled(false);
    setText(QString());
    return;
  }
  setEnabled(record.IsEnabled());
  if (record.HasText()) setText(record.GetText().ToQString());
}

void CdnQLabel::Refresh() {
  if (!m_widgetServer) return;
  const CdnDataControl& record = CurrentRecord();
  setEnabled(record.IsEnabled());
  ApplyVisible(record);
  if (!record.IsUnanswered() && record.HasText()) setText(record.GetText().ToQString());
}

bool CdnQLabel::StoreValue() {
  if (!m_widgetServer) return false;
  CurrentRecord().SetText(CdnString(text()));
  return true;
}

// ApplyVisible ends up here through the virtual setVisible, so companions follow the record's
// visibility too.
void CdnQLabel::setVisible(bool visible) {
  QLabel::setVisible(visible);
  FollowCompanions(visible);
}

// ---- slider

CdnQSlider::CdnQSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // valueChanged also fires when code moves the slider; updateDataInt filters those changes out by
  // the two flags.
  connect(this, &QSlider::valueChanged, this, &CdnQSlider::updateDataInt);
}
CdnQSlider::~CdnQSlider() = default;

void CdnQSlider::ShowValue(int value) {
  {
    CdnQFlagGuard guard(m_updating);
    setValue(value);
  }
  // The first integer shown opens the way for sending; until then updateDataInt drops every
  // change.
  m_notYetRefreshed = false;
}

void CdnQSlider::InitFromCommand() {
  CdnDataControl record;
  OwnQuery(record);
  ApplyVisible(record);
  if (record.IsUnanswered()) {
    setEnabled(false);
    return;
  }
  setEnabled(record.IsEnabled());
  std::int32_t minimum = 0, maximum = 0;
  if (record.GetIntRange(minimum, maximum)) {
    // setRange can move the value and emit valueChanged: a slider at 0 given the range 10 to 50
    // jumps to 10. The range also has to precede ShowValue, since a value of 150 would be cut to
    // 99 by Qt's default range of 0 to 99.
    CdnQFlagGuard guard(m_updating);
    setRange(minimum, maximum);
  }
  if (record.HasIntValue()) ShowValue(record.GetIntValue());
}

void CdnQSlider::Refresh() {
  if (!m_widgetServer) return;
  const CdnDataControl& record = CurrentRecord();
  setEnabled(record.IsEnabled());
  ApplyVisible(record);
  if (!record.IsUnanswered() && record.HasIntValue()) ShowValue(record.GetIntValue());
}

bool CdnQSlider::StoreValue() {
  if (!m_widgetServer) return false;
  CurrentRecord().SetIntValue(value());
  return true;
}

void CdnQSlider::setVisible(bool visible) {
  QSlider::setVisible(visible);
  FollowCompanions(visible);
}

void CdnQSlider::updateDataInt(int) {
  if (!m_updating && !m_notYetRefreshed) Apply();
}

// ---- colour button

CdnQColorButton::CdnQColorButton(QWidget* parent) : QToolButton(parent) {
  connect(this, &QToolButton::clicked, this, &CdnQColorButton::performClick);
}
CdnQColorButton::~CdnQColorButton() = default;

void CdnQColorButton::SetButtonColour(int red, int green, int blue) {
  m_colour = QColor(red, green, blue, 255);
  QPixmap swatch(15, 15);
  swatch.fill(m_colour);
  setIcon(QIcon(swatch));
}

void CdnQColorButton::ShowRecordColour(const CdnDataControl& record) {
  const CdnDataColour& colour = record.GetColour();
  SetButtonColour(colour.red, colour.green, colour.blue);
}

void CdnQColorButton::InitFromCommand() {
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(15, 15));
  resize(15, 15);
  CdnDataControl record;
  OwnQuery(record);
  ShowRecordColour(record);
}

void CdnQColorButton::Refresh() {
  if (!m_widgetServer) return;
  const CdnDataControl& record = CurrentRecord();
  setEnabled(record.IsEnabled());
  ShowRecordColour(record);
}

bool CdnQColorButton::StoreValue() {
  if (!m_widgetServer) return false;
  // The braces fill the fields in their declared order, so blue, green, red here must match the
  // declaration of CdnDataColour. QColor components lie in 0 to 255, so the casts lose nothing.
  CurrentRecord().SetColour(CdnDataColour{static_cast<std::uint8_t>(m_colour.blue()),
                                          static_cast<std::uint8_t>(m_colour.green()),
                                          static_cast<std::uint8_t>(m_colour.red())});
  return true;
}

void CdnQColorButton::performClick() {
  // The dialog starts at white, not at the current colour, and returns an invalid colour when
  // cancelled; then nothing changes or is sent.
  const QColor picked = QColorDialog::getColor(Qt::white, this);
  if (!picked.isValid()) return;
  // Must precede Apply, because StoreValue reads m_colour.
  SetButtonColour(picked.red(), picked.green(), picked.blue());
  Apply();
}
