#include "preferences/CdnShortcut.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeySequence>

namespace zp {
inline namespace preferences {

CdnShortcut::CdnShortcut(std::int32_t id, const QString& name, const QString& text, std::int32_t kind,
                         const QString& group, const QString& description, const QString& icon)
    : m_id(id),
      m_name(name),
      m_kind(kind),
      m_group(group),
      m_description(description),
      m_icon(icon),
      m_keyboard(IsKeyboardText(text)),
      m_text(text),
      m_defaultText(text) {}

CdnShortcut::~CdnShortcut() = default;

QString CdnShortcut::MouseButtonText(std::int32_t button) {
  switch (button) {
    case 0: return QCoreApplication::translate("ShortCutUI", "Left Click");
    case 1: return QCoreApplication::translate("ShortCutUI", "Right Click");
    case 2: return QCoreApplication::translate("ShortCutUI", "Middle Click");
    case 3: return QCoreApplication::translate("ShortCutUI", "Mouse Wheel");
    default: return QString();
  }
}

bool CdnShortcut::IsKeyboardText(const QString& text) {
  for (std::int32_t button = 0; button < 4; ++button)
    if (text.contains(MouseButtonText(button), Qt::CaseInsensitive)) return false;
  return true;
}

QString CdnShortcut::GetDisplayText() const {
  if (!m_keyboard) return m_text;
  return QKeySequence::fromString(m_text, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

}  // namespace preferences
}  // namespace zp
