// CdnShortcutManager: the table of keyboard and mouse shortcuts of the
// editor's commands and tools. The menu builder asks it for the QAction of a
// shortcut id, the tools ask whether a tool event matches an id, and the
// shortcut editor reassigns, clears and restores entries. The current texts
// are kept between runs in the INI settings file "ADT_SHORTCUT".
//
// Derived tables supply the default entries (FillDefaults) and navigation
// presets. GUI thread only.
#pragma once

#include "preferences/CdnShortcut.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QAction>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CdnCommandWidget;
class CdnToolEvent;

namespace zp {
inline namespace preferences {

class CdnShortcutManager {
public:
  CdnShortcutManager();
  CdnShortcutManager(const CdnShortcutManager&) = delete;
  CdnShortcutManager& operator=(const CdnShortcutManager&) = delete;
  virtual ~CdnShortcutManager();

  virtual void FillDefaults() = 0;
  // Rebinds navigation chords; nothing in the base.
  virtual void SelectNavigationPreset(std::int32_t preset);

  // Does nothing when the id is present. Private entries go to the group
  // "Private" and are not listed in the groups.
  void AddShortcut(std::int32_t id, const QString& name, const QString& text, const QString& group,
                   const QString& description, const QString& icon, std::int32_t kind);
  CdnShortcut* GetShortcut(std::int32_t id) const;
  // The lowest id whose current text equals the text exactly; null for none.
  CdnShortcut* FindShortcutByText(const QString& text) const;
  // Assigns the text. An editable holder of the same text loses it after the
  // user confirms (no question when quiet and the id is a navigation chord
  // 1 to 5); a fixed or private holder keeps it and the assignment fails.
  // True when the entry now has the text.
  bool SetShortcut(std::int32_t id, const QString& text, bool quiet);
  void ClearShortcut(std::int32_t id);

  // Where the actions made by GetAction go: their parent (normally the
  // editor window) and the command target that executes their command id.
  // Neither is owned.
  void SetActionOwner(QObject* parent, CdnCommandWidget* target);
  // The action of a shortcut id, made on first request (later calls return
  // it unchanged, whatever command they name); null when the id has no
  // entry. A command id of -1 executes nothing by itself.
  QAction* GetAction(std::int32_t shortcutId, std::int32_t commandId, std::int32_t subId);

  // An id without entry matches every event; otherwise modifiers and the
  // key or the buttons must agree exactly.
  bool Match(const CdnToolEvent& event, std::int32_t id) const;
  bool MatchesEvent(const CdnToolEvent& event, std::int32_t id) const { return Match(event, id); }

  // Settings file "ADT_SHORTCUT" (INI, user scope, the application's
  // settings organisation). Save writes "firstUse" and every entry by name; Load takes
  // the stored texts when "firstUse" is set, an empty text for a missing key.
  // Save writes nothing over a damaged file or through a link another user
  // could have placed, and then returns what the user is to be told (the
  // file and what to do); empty when it wrote.
  QString Save() const;
  void Load();

  const std::map<std::int32_t, std::unique_ptr<CdnShortcut>>& GetTable() const { return m_table; }
  const std::map<QString, std::vector<CdnShortcut*>>& GetGroups() const { return m_groups; }
  std::size_t GetCount() const { return m_table.size(); }

protected:
  // Updates the action made for the id, if any: key sequence of a keyboard
  // entry, text suffix " (chord)" of a mouse entry.
  void ApplyShortcut(std::int32_t id, const QString& newText, const QString& oldText);

private:
  std::map<std::int32_t, std::unique_ptr<CdnShortcut>> m_table;
  std::map<std::int32_t, QPointer<QAction>> m_actions;  // children of the action parent
  std::map<QString, std::vector<CdnShortcut*>> m_groups;
  QObject* m_actionParent = nullptr;
  CdnCommandWidget* m_actionTarget = nullptr;
};

}  // namespace preferences
}  // namespace zp
