// One entry of the shortcut table: a command or tool chord known by a small
// id, with its current and default text ("Ctrl+S", "Alt+Left Click").
#pragma once

#include <QtCore/QString>

#include <cstdint>

namespace zp {
inline namespace preferences {

class CdnShortcut {
public:
  // Access kinds.
  enum Kind : std::int32_t { kEditable = 0, kFixed = 1, kPrivate = 3 };

  CdnShortcut(std::int32_t id, const QString& name, const QString& text, std::int32_t kind, const QString& group,
              const QString& description, const QString& icon);
  virtual ~CdnShortcut();

  // 0 "Left Click", 1 "Right Click", 2 "Middle Click", 3 "Mouse Wheel"
  // (translated, context "ShortCutUI"); empty for any other value.
  static QString MouseButtonText(std::int32_t button);
  // True when the text names none of the four mouse texts (any case).
  static bool IsKeyboardText(const QString& text);

  std::int32_t GetId() const { return m_id; }
  const QString& GetName() const { return m_name; }
  std::int32_t GetKind() const { return m_kind; }
  const QString& GetGroup() const { return m_group; }
  void SetGroup(const QString& group) { m_group = group; }
  const QString& GetDescription() const { return m_description; }
  const QString& GetIcon() const { return m_icon; }
  const QString& GetText() const { return m_text; }
  // The keyboard flag is fixed at construction and not recomputed.
  void SetText(const QString& text) { m_text = text; }
  const QString& GetDefaultText() const { return m_defaultText; }
  bool IsEditable() const { return m_kind == kEditable; }
  bool IsPrivate() const { return m_kind == kPrivate; }
  bool IsKeyboard() const { return m_keyboard; }
  // Keyboard entries: the text in the toolkit's native form; mouse entries:
  // the text as stored.
  QString GetDisplayText() const;

private:
  std::int32_t m_id;
  QString m_name;
  std::int32_t m_kind;
  QString m_group;
  QString m_description;
  QString m_icon;
  bool m_keyboard;
  QString m_text;
  QString m_defaultText;
};

}  // namespace preferences
}  // namespace zp
