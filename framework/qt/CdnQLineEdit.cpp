/*
 * Shows a command's value as text and stores edits as the kind in which the value came. Load
 * queries the command, takes over kind, enabled state and read-only look, and sets the text under
 * m_busy, so that its own textChanged does not reach Apply. returnAction serves editable fields,
 * forceSetText read-only ones, and StoreValue converts the text by m_valueKind.
 */
#include "framework/qt/CdnQLineEdit.h"

#include "framework/qt/CdnQFlagGuard.h"

#include <QtGui/QDoubleValidator>
#include <QtGui/QIntValidator>
#include <QtWidgets/QApplication>

CdnQLineEdit::CdnQLineEdit(QWidget* parent) : QLineEdit(parent), m_palette(palette()) {
  // editingFinished also fires on Return; listening to returnPressed as
  // well would send every Return twice.
  connect(this, &QLineEdit::editingFinished, this, &CdnQLineEdit::returnAction);
}

CdnQLineEdit::~CdnQLineEdit() = default;

void CdnQLineEdit::SetValueKind(std::int32_t kind) {
  m_valueKind = kind;
  if (kind == kInteger)
    setValidator(new QIntValidator(this));
  else if (kind == kReal)
    setValidator(new QDoubleValidator(this));
}

void CdnQLineEdit::ShowReadOnly(bool readOnly) {
  if (!qApp->styleSheet().isEmpty()) return;
  if (readOnly) {
    QPalette transparent = palette();
    // Alpha 0 makes the base invisible whatever the red says; the Disabled group keeps its own
    // brush.
    const QBrush clear(QColor(255, 0, 0, 0), Qt::SolidPattern);
    transparent.setBrush(QPalette::Active, QPalette::Base, clear);
    transparent.setBrush(QPalette::Inactive, QPalette::Base, clear);
    setPalette(transparent);
  } else {
    setPalette(m_palette);
  }
}

void CdnQLineEdit::Load(bool initial) {
  CdnQFlagGuard guard(m_busy);
  if (!initial) setText(QString());
  CdnDataControl record;
  OwnQuery(record);
  ApplyVisible(record);
  if (record.IsUnanswered()) {
    setEnabled(false);
    if (!initial) setText(QString());
    return;
  }
  setEnabled(record.IsEnabled());
  if (record.HasReadOnly()) {
    setReadOnly(record.IsReadOnly());
    if (record.IsReadOnly()) {
      disconnect(this, &QLineEdit::textChanged, this, &CdnQLineEdit::forceSetText);
      connect(this, &QLineEdit::textChanged, this, &CdnQLineEdit::forceSetText);
    }
  }
  ShowReadOnly(record.HasReadOnly() && record.IsReadOnly());
  if (record.HasIntValue()) {
    // The kind has to follow the record, since StoreValue later parses the text by it. An integer
    // in the record wins over a real, and a real over text.
    SetValueKind(kInteger);
    setText(QString::number(record.GetIntValue()));
  } else if (record.HasDoubleValue()) {
    SetValueKind(kReal);
    // Six significant digits: 1234.5678 shows as 1234.57.
    setText(QString::number(record.GetDoubleValue(), 'g', 6));
  } else if (record.HasText()) {
    m_valueKind = kText;
    setText(record.GetText().ToQString());
  } else {
    setText(QStringLiteral("Unknown"));
  }
}

void CdnQLineEdit::InitFromCommand() { Load(true); }
void CdnQLineEdit::Refresh() { Load(false); }

bool CdnQLineEdit::StoreValue() {
  if (!m_widgetServer) return false;
  CdnDataControl& record = CurrentRecord();
  switch (m_valueKind) {
    case kInteger: {
      bool ok = false;
      const int value = text().toInt(&ok);
      // Text that is no integer, such as an empty field, is stored as 0.
      record.SetIntValue(ok ? value : 0);
      break;
    }
    case kReal: record.SetDoubleValue(text().toDouble()); break;
    case kText: record.SetText(CdnString(text())); break;
    default: break;
  }
  return true;
}

void CdnQLineEdit::setVisible(bool visible) {
  QLineEdit::setVisible(visible);
  FollowCompanions(visible);
}

void CdnQLineEdit::returnAction() {
  if (m_busy || isReadOnly()) return;
  // Held during Apply, so that a further editingFinished, for instance from a loss of focus, does
  // not send again.
  CdnQFlagGuard guard(m_busy);
  if (m_widgetServer) Apply();
}

void CdnQLineEdit::forceSetText(const QString&) {
  if (!m_busy) Apply();
}
